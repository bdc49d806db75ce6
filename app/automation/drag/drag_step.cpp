// The drag step: its two modes, target resolution and the single movement.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/drag/drag_geometry.hpp"
#include "app/automation/drag/drag_images.hpp"
#include "app/automation/engine_context.hpp"
#include "app/automation/failure_classification.hpp"
#include "app/automation/internal/geometry_checks.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/inference/inference_client.hpp"
#include "app/model/action_interactions.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_records.hpp"
#include "app/vision/vision_service.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

using internal::finite;

// Gives two decimals, so 0.508 reads as 0.51. snprintf cuts the text off at the buffer's end,
// which matters because inject also formats points that failed its check and may hold huge or
// non-finite values.
std::string pointPair(const base::NormalizedPoint& a, const base::NormalizedPoint& b) {
  char text[160];
  std::snprintf(text, sizeof text, "(%.2f, %.2f) to (%.2f, %.2f)", a.x, a.y, b.x, b.y);
  return text;
}


// std::clamp hands a NaN back unchanged, so this cannot stand in for the finite check; inject
// makes that check first.
base::NormalizedPoint onScreen(const base::NormalizedPoint& p) {
  return {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
}

// The tile list is empty but not null, so a reader of the map can look through the tiles without
// testing the pointer.
std::optional<TileMap> imageOnly(ImagePtr image) {
  return TileMap{std::move(image), std::make_shared<const std::vector<vision::GridTile>>()};
}

// The screen's numbered tile grid, which the drag brain's AI target resolution needs to name
// a destination; nothing when the screen cannot be captured or read.
std::pair<ImagePtr, std::shared_ptr<const std::vector<vision::GridTile>>> targetGrid(
    EngineContext& engine, const base::CancellationToken& token) {
  const auto screenshot = engine.screen().captureScreenshot(token);
  if (!screenshot || screenshot->empty()) return {};
  try {
    // The pixels themselves: what their PNG would decode to, without encoding one.
    auto& vision = engine.visionService();
    // The order matters: contour detection works on the annotated image and the lines from text
    // recognition, and leaves its result in the service's detectContoursObservations, which the
    // grid is then built from.
    auto [annotated, lines] = vision.recognizeText(*screenshot);
    vision.detectContours(annotated, lines, {0, 0, 1, 1});
    auto [grid, tiles] =
        vision::ImageUtils::makeGridImageAsync(*screenshot, vision.detectContoursObservations.value(), 1000,
                                               engine.backingScaleFactor());
    // A grid without tiles counts as no grid. The caller tells the two outcomes apart by the null
    // image, and with it whether the failure gets a reason.
    if (!grid || !tiles || tiles->empty()) return {};
    return {std::make_shared<const vision::Image>(std::move(*grid)),
            std::make_shared<const std::vector<vision::GridTile>>(std::move(*tiles))};
  } catch (const std::exception& error) {
    base::log(base::LogLevel::info, base::LogTag::Automation, "DragStep", std::string("drag target grid failed: ") + error.what());
    return {};
  }
}

// How a target named by another element lies to it: on it, or just above, below, left or
// right of it.
enum class Relation { onto, above, below, leftOf, rightOf };

// What elementTargetOf makes of a target text: the words locateBox will ask about and the side
// that placeAt aims for.
struct ElementTarget {
  std::string element;  // the element as the AI is asked for it
  Relation relation = Relation::onto;
};

// "above 'Milk'" is the element 'Milk' and the place above it; "to the Done column" is the
// Done column itself.
ElementTarget elementTargetOf(const std::string& description) {
  std::string rest(base::trimmed(description));
  // Cuts one leading word, ignoring case, and trims again so that the next word stands at the
  // front. The words end in a blank, so "to " leaves "total" alone.
  const auto drop = [&](std::string_view word) {
    if (base::lowercased(rest).starts_with(word)) {
      rest = std::string(base::trimmed(std::string_view(rest).substr(word.size())));
      return true;
    }
    return false;
  };
  // These go first so that a relation behind them is found: "to below the 'Milk' row" becomes
  // "below the 'Milk' row", and the loop further down then leaves "the 'Milk' row" with
  // Relation::below.
  for (auto word : {"to ", "onto ", "into "}) drop(word);
  ElementTarget target{rest, Relation::onto};
  const std::pair<const char*, Relation> relations[] = {
      {"above ", Relation::above},     {"before ", Relation::above},       {"on top of ", Relation::above},
      {"below ", Relation::below},     {"under ", Relation::below},        {"after ", Relation::below},
      {"beneath ", Relation::below},   {"left of ", Relation::leftOf},     {"the left of ", Relation::leftOf},
      {"right of ", Relation::rightOf}, {"the right of ", Relation::rightOf}};
  for (const auto& [word, relation] : relations) {
    if (drop(word)) {
      target.relation = relation;
      // At most one relation is taken; a second one stays part of the element's text.
      break;
    }
  }
  target.element = rest.empty() ? std::string(base::trimmed(description)) : rest;
  return target;
}

// Where on the element's box the handle goes: its centre, or the quarter of it on the named
// side, kept in line with the handle across the other axis when the handle lies within the
// box's span (a row of a list is dragged straight up or down).
base::NormalizedPoint placeAt(const base::NormalizedRect& box, Relation relation, const base::NormalizedPoint& handle) {
  // For a box from 0.1 to 0.9 across, a handle at x 0.3 keeps 0.3, while one at 0.95 is brought to
  // the centre, 0.5. With the box from 0.4 to 0.6 down, "above" then gives y 0.45 and "below"
  // 0.55, both still on the element.
  const double x = handle.x >= box.minX() && handle.x <= box.maxX() ? handle.x : box.midX();
  const double y = handle.y >= box.minY() && handle.y <= box.maxY() ? handle.y : box.midY();
  switch (relation) {
    case Relation::above: return {x, box.minY() + box.height * 0.25};
    case Relation::below: return {x, box.maxY() - box.height * 0.25};
    case Relation::leftOf: return {box.minX() + box.width * 0.25, y};
    case Relation::rightOf: return {box.maxX() - box.width * 0.25, y};
    case Relation::onto: break;
  }
  return {box.midX(), box.midY()};
}

// A quoted name is an element, whatever words it holds ("the 'Groups' tab" is no drag up).
bool quotesAName(const std::string& description) {
  // It takes two marks to make a name. The single apostrophe in "the slider's end" does not count
  // as one.
  const auto open = description.find_first_of("'\"\u2018\u201C");
  return open != std::string::npos && description.find_first_of("'\"\u2019\u201D", open + 1) != std::string::npos;
}

}  // namespace

// Captures the screen afresh and asks the AI for the box of one element. An empty result covers
// both "not there" and "could not be asked"; where a reason is known it is left on the engine, so
// callers need only test the result.
std::optional<base::NormalizedRect> DragEngine::locateBox(const std::string& what, const base::CancellationToken& token) {
  const auto screenshot = engine_.screen().captureScreenshot(token);
  if (!screenshot || screenshot->empty()) return std::nullopt;
  if (!dependencies_.inference) {
    bookkeepingOf(engine_).aiUnavailableReason = "The AI service could not be asked: no AI service is configured.";
    return std::nullopt;
  }
  const auto platform = inferencePlatform(dependencies_.currentPlatform);
  // The loop has no end condition of its own: it is left by a return, and only a transient failure
  // with attempts remaining goes round again.
  for (int attempt = 0;; ++attempt) {
    try {
      const auto box = dependencies_.inference->boundingBoxLocalization(what, std::nullopt, std::nullopt, std::nullopt,
                                                                        screenshot.get(), platform, token);
      // The tournament's report stays the analysis text; the box goes to the log.
      base::log(base::LogLevel::info, base::LogTag::Automation,
                "DragStep", "drag target box for '" + std::string(base::firstGraphemes(what, 80)) + "': x=" + std::to_string(box.x) +
                    ", y=" + std::to_string(box.y) + ", w=" + std::to_string(box.width) +
                    ", h=" + std::to_string(box.height) + ", confidence=" + box.confidence);
      // The comparison with "none" is exact. The finite tests have to come before the clamps
      // below, because a NaN passes through std::clamp, and a box without area has no place to aim
      // at.
      const bool usable = box.confidence != "none" && std::isfinite(box.x) && std::isfinite(box.y) &&
                          std::isfinite(box.width) && std::isfinite(box.height) && box.width > 0 && box.height > 0;
      if (!usable) {
        // The AI's own explanation is stored now, so that failTarget later finds a reason and does
        // not replace it.
        if (box.userFacingReason) engine_.setPendingStepFailure(*box.userFacingReason);
        return std::nullopt;
      }
      // The origin is clamped and the intersection then trims the far sides: x 0.9 with width 0.3
      // ends at 1.0 and keeps a width of 0.1. If there is no overlap to return, the clamped box is
      // used as it is.
      const base::NormalizedRect rect{std::clamp(box.x, 0.0, 1.0), std::clamp(box.y, 0.0, 1.0), box.width, box.height};
      return rect.intersection(base::NormalizedRect{0, 0, 1, 1}).value_or(rect);
    } catch (const std::exception& error) {
      // Attempt 0 is followed by a pause of 1 second and attempt 1 by 2 seconds. Other errors, and
      // a transient one on the last attempt, fall through to the log and end the search.
      if (isTransientNetworkError(error) && attempt + 1 < kMaxAttempts) {
        (void)engine_.clock().sleepFor(std::chrono::seconds(attempt + 1), token);
        continue;
      }
      base::log(base::LogLevel::info, base::LogTag::Automation,
                "DragStep", "drag target box for '" + std::string(base::firstGraphemes(what, 80)) + "' failed: " + error.what());
      // A cancelled step is no failure of the AI, so nothing is recorded as one.
      if (!token.isCancelled()) {
        bookkeepingOf(engine_).aiUnavailableReason = aiUnavailableReason(error);
        bookkeepingOf(engine_).lastAIFailure = describeAIFailure(error);
      }
      return std::nullopt;
    }
  }
}

DragEngine::DragEngine(EngineContext& engine, Dependencies dependencies)
    : engine_(engine), dependencies_(std::move(dependencies)) {}

// escapeHeld may be unset, and is tested before it is called.
bool DragEngine::stopRequested(const base::CancellationToken& token) const {
  return token.isCancelled() || (dependencies_.escapeHeld && dependencies_.escapeHeld());
}

// The one place in these steps where a resolved pair of points becomes input. Bad points, a
// missing injector and a refused one all throw, in each case before the drag is sent; false is
// left for drags that could not be worked out.
void DragEngine::inject(const base::NormalizedPoint& from, const base::NormalizedPoint& to, double duration) {
  // The points come from AI answers and steps written by hand: a non-number never becomes a
  // swipe, and a point off the screen is pulled back onto it.
  if (!finite(from) || !finite(to)) {
    throw AutomationError::evaluationUnavailable("The drag points " + pointPair(from, to) +
                                                 " are not positions on the screen.");
  }
  const auto start = onScreen(from), end = onScreen(to);
  engine_.captureHooks().addDragIndicator(start, end);
  engine_.touchIndicators().showDrag(start, end);
  auto injector = engine_.eventInjector();
  if (!injector) throw AutomationError::targetNotReady("No event injector is installed for the active target.");
  // Validation comes after the lookup and before the drag, so an injector that does not belong to
  // the active target throws with no input sent.
  if (auto* coordinator = engine_.activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, false);
  injector->drag(start, end, duration);
  // Reached after the drag has returned; one that throws is not noted as input.
  engine_.noteInjectedInput();
}

// The stop check comes before any status text, so a step stopped at the start leaves the previous
// texts standing.
bool DragEngine::executeDragStep(const model::DragInteraction& step, const base::CancellationToken& token) {
  if (stopRequested(token)) return false;
  return step.mode() == core::DragMode::hardcoded ? performHardcodedDrag(step, token) : performAutoDrag(step, token);
}

bool DragEngine::performHardcodedDrag(const model::DragInteraction& step, const base::CancellationToken&) {
  if (!step.from() || !step.to()) {
    engine_.update(&EngineStatus::currentAction, "Drag failed: Missing from/to coordinates for hardcoded mode");
    engine_.update(&EngineStatus::lastAnalysisResult, "Hardcoded drag requires both 'from' and 'to' coordinates");
    return false;
  }
  // Written before the injection, so if inject throws, the status line still says which drag was
  // being tried.
  engine_.update(&EngineStatus::currentAction, "Dragging from " + pointPair(*step.from(), *step.to()));
  inject(*step.from(), *step.to(), step.duration());
  engine_.update(&EngineStatus::currentAction, "Drag complete");
  return true;
}

bool DragEngine::performAutoDrag(const model::DragInteraction& step, const base::CancellationToken& token) {
  // Tests for an empty string only: a blank such as " " passes and goes on to the capture.
  if (step.what().empty()) {
    engine_.update(&EngineStatus::currentAction, "Drag failed: 'what' field is required for auto mode");
    engine_.update(&EngineStatus::lastAnalysisResult, "Auto mode requires 'what' to specify the drag handle");
    return false;
  }
  // Clears what an earlier drag published, so that a step failing before its tournament does not
  // show someone else's candidates and matches.
  engine_.update(&DragDebug::tournamentCandidatesImage, nullptr);
  engine_.update(&DragDebug::tournamentDebugText, std::nullopt);
  engine_.update(&DragDebug::tournamentMatchImages, {});

  const auto region = step.regionOfInterest();
  const auto bounds = core::normalizedBounds(region);
  // The capture has to follow this wait, or the handle would be looked for in a screen still
  // moving. The one capture then serves both passes.
  engine_.screen().waitForStableScreen(bounds, kSettleTimeout, token);
  auto screenshot = engine_.screen().captureScreenshot(token);
  if (!screenshot) {
    engine_.update(&EngineStatus::currentAction, "Drag failed: No screenshot available");
    return false;
  }
  const bool wholeScreen = region == core::RegionOfInterest::all;
  ImagePtr search = screenshot;
  if (!wholeScreen) {
    // If masking yields nothing the search goes on over the full screenshot;
    // filterCandidatesToRegion still drops candidates outside the region.
    if (auto masked = engine_.screen().maskToRegion(screenshot, region)) search = masked;
  }

  CandidateRequest request;
  request.searchImage = search;
  request.what = step.what();
  if (!step.fromDescription().empty()) request.locationHint = step.fromDescription();
  if (!wholeScreen) {
    request.regionName = std::string(core::rawValue(region));
    request.regionBounds = bounds;
  }

  std::optional<HandleCandidate> champion;
  // A pass that finds no candidates, or whose tournament has no winner, leads to the next one; a
  // champion ends the loop at once.
  for (int pass = 1; pass <= kMaxPasses && !champion; ++pass) {
    engine_.update(&EngineStatus::currentAction,
                   "Multi-hypothesis round " + std::to_string(pass) + "/2: generating 2 candidates...");
    auto candidates = generateCandidateRound(pass, request, token);
    // The requests of a round may finish in either order. Sorting by id fixes who is A and who is
    // B in a match, and the colours given by list position.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    if (!wholeScreen) candidates = filterCandidatesToRegion(candidates, bounds);
    if (candidates.empty()) continue;

    engine_.update(&EngineStatus::currentAction,
                   "Running elimination tournament with " + std::to_string(candidates.size()) + " candidates...");
    const auto palette = makeCandidatePalette(*search);
    auto overview = candidatesOverview(candidates, *search);
    // Shows the candidates while the tournament runs; the plain search image stands in when no
    // overview could be drawn.
    engine_.update(&ScreenAnalysis::lastVisionMap, imageOnly(overview ? overview : search));
    TournamentDebugInfo info;
    info.candidates = candidates;
    // The tournament takes the report over and returns it filled in; info is moved from here, so
    // use filled afterwards.
    auto [winner, filled] = runSequentialTournament(candidates, *search, step.what(), palette, std::move(info), token);
    if (winner) {
      champion = winner;
      auto positions = renderHandlePositionsImage(*search, {{winner->position, winner->id, true}}, step.what());
      publishTournamentProgress(filled, *search);
      // Set after the progress is published, so the champion's marker is the picture this loop
      // leaves in the vision map.
      engine_.update(&ScreenAnalysis::lastVisionMap,
                     imageOnly(positions ? std::make_shared<const vision::Image>(std::move(*positions)) : search));
    } else {
      publishTournamentProgress(filled, *search);
    }
  }
  if (!champion) {
    engine_.update(&EngineStatus::currentAction, "Drag failed: No valid handle candidates found");
    return false;
  }
  return resolveDragTarget(step, champion->position, token);
}

// Turns the target text into a point and carries the drag out. A percentage is measured on the
// track's box, a named element on its own box, and the rest goes to the drag brain. True can also
// mean that no input was needed.
bool DragEngine::resolveDragTarget(const model::DragInteraction& step, const base::NormalizedPoint& handle,
                                   const base::CancellationToken& token) {
  const auto& toDescription = step.toDescription();
  engine_.update(&EngineStatus::currentAction, "Resolving target: '" + toDescription + "'");
  DragTargetObservation observation;
  observation.from = handle;
  observation.toDescription = toDescription;
  std::optional<DragTargetDecision> decision;
  // Returns false so that a failing branch can return the call itself. An empty reason still sets
  // the two status texts but leaves the step's failure reason alone.
  const auto failTarget = [&](const std::string& why) {
    const std::string failed = "Drag failed: Could not resolve target '" + toDescription + "'";
    engine_.update(&EngineStatus::currentAction, failed);
    engine_.update(&EngineStatus::lastAnalysisResult, "Target resolution failed for: " + toDescription);
    // The status line keeps its fixed wording; what went wrong on the way is the step's reason,
    // unless the AI already said why in its own words.
    if (!why.empty() && !engine_.status().pendingStepFailureReason) engine_.setPendingStepFailure(failed + why);
    return false;
  };
  if (const auto percent = DragGeometry::percentOf(toDescription)) {
    // A percentage is a place on the control's track, not on the screen: the track's bounds
    // first, asked for as the handle was, then the point at the fraction along them.
    const auto track = locateBox("the whole track of " + step.what() +
                                     " (the bar it slides along, from one end to the other)",
                                 token);
    // A percentage without a track ends here and does not go on to the brain, as there is nothing
    // to measure the fraction along.
    if (!track) return failTarget(": the track of '" + step.what() + "' was not found on the screen");
    observation.trackBounds = track;
    decision = DragGeometry::pointOnTrack(toDescription, *percent, *track, handle);
  } else if (quotesAName(toDescription) || !DragGeometry::geometricTarget(toDescription, std::nullopt, handle)) {
    // A target named by what is on the screen: its box, asked for as the handle's was; the
    // brain's choice among the screen's tiles when no box comes back.
    const auto element = elementTargetOf(toDescription);
    if (const auto box = locateBox(element.element, token)) {
      // Marked as a tile target, so the test for a fallback below does not apply to an element
      // that was really located.
      decision = DragTargetDecision{placeAt(*box, element.relation, handle), DragTargetResolutionMethod::tileTarget,
                                    "AI located '" + element.element + "'"};
    } else {
      // Building the grid takes another capture and a full vision pass, so it is left until the
      // box request has come back empty.
      auto [grid, tiles] = targetGrid(engine_, token);
      observation.compositeImage = std::move(grid);
      observation.tiles = std::move(tiles);
    }
  }
  // Reached without a decision in two cases: a geometric text, for which no grid was made, and an
  // element that got no box.
  if (!decision) decision = engine_.dragBrain().resolveTarget(observation, token);
  if (!decision) {
    // Saying that no element was found is justified only if there was a grid to choose from.
    // Without one the reason stays empty.
    return failTarget(observation.compositeImage ? ": no element of that description was found on the screen" : "");
  }
  const auto target = decision->targetPoint;
  // Both axes must lie strictly within the tolerance. A slider target at the handle's own height
  // but elsewhere along the track is not reached.
  const bool atTarget = std::fabs(target.x - handle.x) < kAtTargetTolerance &&
                        std::fabs(target.y - handle.y) < kAtTargetTolerance;
  // A fallback that lands on the handle means that nothing was resolved, and must fail before the
  // next check could pass it as already there. A fallback farther away is dragged to like other
  // targets.
  if (atTarget && decision->resolutionMethod == DragTargetResolutionMethod::fallback) {
    engine_.update(&EngineStatus::currentAction,
                   "Drag failed: Could not resolve target '" + toDescription + "' (fallback to source position)");
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "Target resolution returned fallback: " + decision->reasoning.value_or("unknown"));
    return false;
  }
  // With an until condition, being at the target proves nothing about the condition, so such a
  // step goes on to dragUntil.
  if (atTarget && step.until().empty()) {
    engine_.update(&EngineStatus::currentAction, "Drag: Handle already at target position");
    return true;
  }
  if (!step.until().empty()) {
    return dragUntil(step.until(), step.what(), step.regionOfInterest(), handle, target, token);
  }
  engine_.update(&EngineStatus::currentAction, "Dragging '" + step.what() + "' to '" + toDescription + "'");
  inject(handle, target, step.duration());
  engine_.update(&EngineStatus::currentAction, "Drag complete");
  return true;
}

}  // namespace quarnel::automation
