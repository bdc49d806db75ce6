/*
 * Scrolls a list in rounds until a condition holds, the list is used up, or the budget runs out.
 * Each round tests the goal first, then captures and analyses the screen, settles the list's
 * bounds, judges what the last batch moved and sends the next batch of gestures. The gestures come
 * from a fixed plan or, when direction or speed is automatic, from a scroll brain. Helpers return
 * an optional step: empty means carry on with the round, a value decides how it ends.
 * ScrollRoad::scrollUntil builds a new run object for each call and turns its result or error into
 * the step's outcome.
 */
#include "app/automation/scroll/scroll_until.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <vector>

#include "app/automation/engine_context.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/scroll/collection_inventory_service.hpp"
#include "app/automation/scroll/scroll_area.hpp"
#include "app/automation/scroll/scroll_batch.hpp"
#include "app/automation/scroll/scroll_helpers.hpp"
#include "app/automation/scroll/scroll_road.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "base/text.hpp"

namespace quarnel::automation::scroll {

namespace {

using core::ScrollDirection;
using core::ScrollSpeed;
using ImagePtr = std::shared_ptr<const vision::Image>;

// The share of equal bits in two 64-bit hashes. Three differing bits give 61/64 = 0.953 and four
// give 60/64 = 0.9375, so the 0.95 limit used below lies between three and four bits.
double similarity(std::uint64_t a, std::uint64_t b) { return double(64 - std::popcount(a ^ b)) / 64.0; }

std::string sortedEdges(const std::set<std::string>& edges) {
  std::string out;
  for (const auto& edge : edges) out += (out.empty() ? "" : "+") + edge;  // a set is sorted already
  return out;
}

ScrollDirection reversed(ScrollDirection direction) {
  switch (direction) {
    case ScrollDirection::up: return ScrollDirection::down;
    case ScrollDirection::down: return ScrollDirection::up;
    case ScrollDirection::left: return ScrollDirection::right;
    case ScrollDirection::right: return ScrollDirection::left;
    // Automatic has no opposite and comes back unchanged.
    default: return direction;
  }
}

InventoryScrollDirection inventoryDirectionOf(ScrollDirection direction) {
  if (direction == ScrollDirection::down) return InventoryScrollDirection::down;
  if (direction == ScrollDirection::up) return InventoryScrollDirection::up;
  // Left, right and automatic have no counterpart here and count as no direction.
  return InventoryScrollDirection::none;
}

// The format must take exactly one double: 0.8 with "%.1f%%" gives "80.0%". Text beyond the buffer
// is cut off, not overrun.
std::string percentText(double fraction, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, fraction * 100);
  return text;
}

// One call of scroll-until: its arguments and the state it keeps across iterations.
class ScrollUntilRun {
 public:
  ScrollUntilRun(EngineContext& engine, ScrollRoad& road, const ScrollRoad::Collaborators& with,
                 const std::string& description, ScrollDirection direction, const std::string& until,
                 core::RegionOfInterest region, ScrollSpeed speed, bool memoryEnabled,
                 const base::CancellationToken& token, const ScrollUntilServices& services)
      : engine_(engine),
        road_(road),
        with_(with),
        description_(description),
        direction_(direction),
        until_(until),
        region_(region),
        speed_(speed),
        memoryEnabled_(memoryEnabled),
        token_(token),
        services_(services),
        brainMode_(direction == ScrollDirection::auto_ || speed == ScrollSpeed::auto_),
        inventory_(inventoryServiceOf(engine)) {
    // The pointer then leads into this object, so the run has to stay where it was built. The
    // token, engine, road and collaborators are held by reference and must outlive it.
    if (!services_.delays) services_.delays = &defaultDelays_;
  }

  bool run() {
    start();
    while (true) {
      // A stop leaves at once, without the waiting and the last check that exitSequence does.
      if (token_.isCancelled() || stopKeyHeld()) return false;
      if (boundsRejected()) return false;
      // Set anew in each round, because checkGoal or judgeProgress may have moved on to another
      // surface.
      currentTarget_ = surfaces_ ? (*surfaces_)[surfaceIndex_].subTarget : until_;
      switch (checkGoal()) {
        case Goal::reached: return exitSequence(true, false);
        case Goal::missed: return exitSequence(false, false);
        case Goal::nextSurface: continue;  // the next sub-target is tested on the same screen
        case Goal::notYet: break;
      }

      // Rounds that merely pass from one surface to the next are not counted; they make no
      // capture.
      ++iteration_;
      ImagePtr screenshot;
      std::optional<ScrollScreenAnalysis> analysis;
      // The chain stops at the first helper that names a step. The analysis may be dereferenced
      // below because lookAtScreen returns empty only when it has filled it, and postBounds
      // returns a step in every case, so step is set at the switch.
      auto step = lookAtScreen(screenshot, analysis);
      if (!step) step = findListBounds(screenshot, *analysis);
      if (!step) step = postBounds(screenshot, *analysis);
      switch (*step) {
        case Step::next: continue;
        case Step::stop: return false;
        case Step::exit: return exitSequence(false, false);
        case Step::budgetExit: return exitSequence(false, true);
      }
    }
  }

 private:
  // What an iteration does next: the next iteration, or the run's end (without success, with the
  // budget used up by failures, or stopped: cancelled, the stop key, the remembered bounds
  // rejected).
  enum class Step { next, exit, budgetExit, stop };
  // Where the goal stands before an iteration's capture.
  enum class Goal { notYet, reached, missed, nextSurface };

  // The re-check may have rejected the remembered bounds meanwhile (and forgotten them): every
  // further swipe and AI request would go on a region it judged wrong, so the run stops here and
  // the step's next run detects the list afresh.
  bool boundsRejected() {
    // Verdicts arrive as tasks in the inbox. Until they are drained, the set of rejected keys
    // tested next does not contain them.
    with_.inbox.drain();
    if (!memoryKey_ || !engine_.activeRun().invalidatedScrollMemoryKeys.contains(*memoryKey_)) return false;
    // Uses up the rejection, so it cannot stop a later run that has found new bounds.
    forgetInvalidation();
    engine_.update(&EngineStatus::lastAnalysisResult, kValidatorRejection);
    noteBoundsRejected();
    return true;
  }

  // A count or item-scan goal reads the inventory, which only the next capture feeds; any other
  // goal is checked on the screen, the current surface's sub-target first.
  Goal checkGoal() {
    if (setup_.inventoryTargetCount && inventory_.isEnabled) {
      // Items of the last screen may still be in extraction. Without the wait the count could fall
      // short and cost a needless batch.
      if (setup_.inventoryDelegate) inventory_.awaitPendingExtractions();
      return static_cast<std::int64_t>(itemCount()) >= *setup_.inventoryTargetCount ? Goal::reached : Goal::notYet;
    }
    if (setup_.isInventoryBasedScroll && !setup_.itemScanTargets.empty()) {
      if (setup_.inventoryDelegate) inventory_.awaitPendingExtractions();
      return inventory_.hasSeenAllTargets(setup_.itemScanTargets) ? Goal::reached : Goal::notYet;
    }
    // The flag marks a check of the whole condition. With several surfaces the current target is
    // just a part of it, so the flag is off here and on for the combined check below.
    if (!check(currentTarget_, !surfaces_)) return Goal::notYet;
    if (!surfaces_) return Goal::reached;
    if (surfaceIndex_ + 1 < surfaces_->size()) {
      advanceScrollSurface();
      return Goal::nextSurface;
    }
    // Each part was seen on its own surface; the condition as a whole still needs its own answer.
    if (check(until_, true)) return Goal::reached;
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "Each scroll surface reached its sub-target, but the combined goal \"" + until_ +
                       "\" was not met \u2014 the multi-surface split may be wrong.");
    // A reason set earlier is kept.
    if (!engine_.status().pendingStepFailureReason) {
      engine_.setPendingStepFailure("The scroll set each part but the combined result didn't match \"" + until_ +
                                    "\".");
    }
    return Goal::missed;
  }

  // The iteration's screenshot and its analysis; a failure of either costs one of the budget
  // and a second's pause before the next iteration, and ends the run once the budget is gone.
  std::optional<Step> lookAtScreen(ImagePtr& screenshot, std::optional<ScrollScreenAnalysis>& analysis) {
    screenshot = engine_.screen().captureScreenshot(token_);
    const auto png = screenshot ? vision::ImageUtils::pngData(*screenshot) : std::nullopt;
    if (png) analysis = analyzeScrollScreen(engine_, screenshot, region_, *png, token_);
    if (!png || !analysis) {
      // With a budget of 1 this failure is the last one allowed: it falls to 0 and the run ends as
      // used up by failures, which exitSequence may turn into an error.
      if (--remainingBudget_ < 1) {
        engine_.update(
            &EngineStatus::lastAnalysisResult,
            !png ? "Scroll aborted: the screen could not be captured repeatedly (capture stream failure), so the "
                   "scroll budget was consumed without scrolling."
                 : "Scroll aborted: the screen analysis pipeline failed repeatedly, so the scroll budget was "
                   "consumed without scrolling.");
        return Step::budgetExit;
      }
      (void)with_.clock.sleepFor(std::chrono::seconds(1), token_);
      return Step::next;
    }
    // Here the batches used up the budget, not failures, so the run ends plainly. checkGoal has
    // already tested the condition after the last batch, so its effect is not lost.
    if (remainingBudget_ < 1) return Step::exit;
    return std::nullopt;
  }

  // The list the run scrolls, found once: from memory when it holds bounds that still fit the
  // screen, else detected on it.
  std::optional<Step> findListBounds(const ImagePtr& screenshot, const ScrollScreenAnalysis& analysis) {
    // Also taken after a change of surface, since advanceScrollSurface puts the next bounds in
    // place itself.
    if (listBounds_) return std::nullopt;
    // Memory is asked first and detection runs only if it gave nothing. The memoryEnabled_ test
    // must stay in front, because recallBounds dereferences the key that exists only with memory
    // on.
    if (!(memoryEnabled_ && recallBounds(screenshot)) && !detectList(screenshot, analysis)) {
      engine_.update(&EngineStatus::lastAnalysisResult, kListDetectionFailed);
      return Step::exit;
    }
    engine_.update(&EngineStatus::currentFocusListBounds, listBounds_);
    return std::nullopt;
  }

  void start() {
    remainingBudget_ = brainMode_ ? kBrainModeBudget : kFixedModeBudget;
    if (brainMode_) brain_ = services_.makeBrain ? services_.makeBrain(engine_) : std::make_unique<AIAdaptiveScrollBrain>(engine_);
    inventoryDirection_ = brainMode_ ? InventoryScrollDirection::none : inventoryDirectionOf(direction_);
    engine_.update(&EngineStatus::currentFocusListBounds, std::nullopt);
    // The inventory belongs to the engine and outlives this run; items left from an earlier scroll
    // would otherwise count towards this goal.
    inventory_.reset();
    inventory_.setCollection(description_, inventoryDirection_);
    if (inventory_.isEnabled) {
      // "at least 20 items" sets a target of 20, and from then on the goal is met by counting
      // collected items instead of asking a visual check.
      if (auto count = parseOrdinalOrCountTarget(until_)) {
        setup_.inventoryTargetCount = *count;
        setup_.isInventoryBasedScroll = true;
        setup_.inventoryDelegate = &inventory_;
      }
    }
    if (memoryEnabled_) {
      memoryKey_ = ScrollRoad::scrollListMemoryKey(description_, until_, region_);
      // A rejection left over for the same key would stop this run in its first round, before it
      // had looked for the list.
      forgetInvalidation();
    }
  }

  // Failed and unavailable both send the loop on to the next capture.
  bool check(const std::string& condition, bool isOracle) {
    const auto outcome =
        engine_.evaluateVisualCheck(condition, /*memoryEnabled=*/false, isOracle, /*acceptRememberedFailure=*/true,
                                    /*screenshot=*/nullptr, /*recollectionStepIndex=*/std::nullopt, token_);
    // Both a pass and a fail are answers. scrollUntil needs the difference to tell a condition
    // that was absent from one that could not be evaluated.
    if (outcome.kind != automation::VisualCheckOutcome::Kind::unavailable) answered_ = true;
    return outcome.kind == automation::VisualCheckOutcome::Kind::passed;
  }

 public:
  // Whether any check of the condition got an answer; a scroll whose condition was never
  // evaluated has not found it absent.
  bool answeredAnyCheck() const { return answered_; }

 private:

  void noteBoundsRejected() {
    if (!engine_.status().pendingStepFailureReason) engine_.setPendingStepFailure(kBoundsRejectedReason);
  }

  bool stopKeyHeld() const { return services_.stopKeyHeld && services_.stopKeyHeld(); }

  // Needs memoryKey_ to be set, which both callers make sure of. The set is copied, changed and
  // written back through update, and only when the key was in it.
  void forgetInvalidation() {
    auto keys = engine_.activeRun().invalidatedScrollMemoryKeys;
    if (keys.erase(*memoryKey_)) engine_.update(&ActiveRun::invalidatedScrollMemoryKeys, std::move(keys));
  }

  std::size_t itemCount() const { return setup_.inventoryDelegate ? inventory_.inventory().items().size() : 0; }

  // Remembered bounds that still fit the screen; a record that no longer fits is forgotten.
  bool recallBounds(const ImagePtr& screenshot) {
    const auto resolution = engine_.activeRun().currentResolution;
    auto memory = with_.memory.loadScrollBounds(*memoryKey_, resolution.width, resolution.height);
    if (!memory) return false;
    auto matched = with_.memory.matchScrollBounds(*memory, *screenshot);
    if (!matched) {
      with_.memory.forgetScrollBounds(*memoryKey_, resolution.width, resolution.height);
      return false;
    }
    engine_.update(&EngineStatus::currentAction, "Memory hit: scroll list bounds \u2014 using saved bounds (" +
                                                     percentText(matched->width, "%.1f%%") + "w x " +
                                                     percentText(matched->height, "%.1f%%") + "h)");
    engine_.update(&ActiveRun::memoryReplayOccurredThisRun, true);
    // The type is stored as text by detectList. A record without one counts as a general search.
    const bool itemScan = memory->searchType && *memory->searchType == "itemScan";
    adoptItemScanTargets(engine_, itemScan ? core::ScrollSearchType::itemScan : core::ScrollSearchType::general,
                         memory->searchTargets.value_or(std::vector<std::string>{}), setup_);
    // A missing flag counts as not confirmed. The run goes on with these bounds while the check
    // works in the background, and boundsRejected picks up a rejection in a later round.
    if (!memory->validated.value_or(false)) {
      road_.scheduleScrollListMemoryValidation(*memoryKey_, description_, screenshot, *matched);
    }
    listBounds_ = *matched;
    return true;
  }

  bool detectList(const ImagePtr& screenshot, const ScrollScreenAnalysis& analysis) {
    ScrollAreaQuery query;
    query.listDescription = description_;
    // A brain may scroll along either axis, so detection is not tied to the direction asked for.
    query.direction = brainMode_ ? ScrollDirection::auto_ : direction_;
    query.until = until_;
    query.screenshot = screenshot;
    query.regionScreenshot = analysis.regionScreenshot;
    query.gridImage = analysis.gridImage;
    query.tiles = analysis.tiles;
    std::optional<base::NormalizedRect> hint;
    // The hint is the smallest box around all tiles; without tiles it stays a default rectangle.
    for (const auto& tile : analysis.tiles) hint = hint ? hint->united(tile.contour.boundingBox) : tile.contour.boundingBox;
    query.hintBBox = hint.value_or(base::NormalizedRect{});
    auto result = findScrollArea(engine_, query, token_);
    if (!result) return false;
    // Has to come before the surface test, which reads setup_.
    adoptItemScanTargets(engine_, result->searchType, result->searchTargets, setup_);
    // With two or more surfaces each gets a full budget's worth, in one common sum: two surfaces
    // double it. This path returns before the recording below, so bounds of several surfaces are
    // not remembered.
    if (!setup_.isInventoryBasedScroll && result->surfaces.size() >= 2) {
      remainingBudget_ = (brainMode_ ? kBrainModeBudget : kFixedModeBudget) * static_cast<int>(result->surfaces.size());
      surfaces_ = result->surfaces;
      surfaceIndex_ = 0;
      listBounds_ = surfaces_->front().bounds;
      return true;
    }
    if (memoryEnabled_) {
      const auto resolution = engine_.activeRun().currentResolution;
      with_.memory.recordScrollBounds(
          *memoryKey_, description_, until_, result->bounds, resolution.width, resolution.height,
          std::string(core::rawValue(region_)), result->isFullPageScroll,
          result->searchType == core::ScrollSearchType::itemScan ? "itemScan" : "general", result->searchTargets,
          screenshot.get());
      road_.scheduleScrollListMemoryValidation(*memoryKey_, description_, screenshot, result->bounds);
    }
    listBounds_ = result->bounds;
    return true;
  }

  bool hasNextSurface() const { return surfaces_ && surfaceIndex_ + 1 < surfaces_->size(); }

  void advanceScrollSurface() {
    if (!hasNextSurface()) return;
    ++surfaceIndex_;
    listBounds_ = (*surfaces_)[surfaceIndex_].bounds;
    // Compared first so that unchanged bounds cause no update.
    if (engine_.status().currentFocusListBounds != listBounds_)
      engine_.update(&EngineStatus::currentFocusListBounds, listBounds_);
    forgetProgress();
  }

  // Hashes, edges and movement describe one list. Kept across a change of surface, they would
  // compare two different regions and could declare the new list finished before it was scrolled.
  // The budget is left alone, as the surfaces share it.
  void forgetProgress() {
    batch_.previousListHash.reset();
    consecutiveNoMovementCount_ = 0;
    batch_.previousState.reset();
    batch_.previousPlan.reset();
    lastBatchMovementPercent_.reset();
    batch_.previousDirection.reset();
    batch_.previousValue.reset();
    exploredEdges_.clear();
    screenHashHistory_.clear();
    checkedScreenRevisits_ = 0;
    batch_.lastBatchDirectionName.reset();
  }

  // How far the last batch moved the list, and whether that ends the run (three batches that
  // moved nothing, or a brain-planned sweep that saw every screen of the list).
  std::optional<Step> judgeProgress(const std::optional<std::uint64_t>& hash) {
    bool measured = false;
    bool moved = false;
    // The first batch on a list has nothing to be compared with, and a hash may be missing.
    // Neither case counts as standing still.
    if (!batch_.previousListHash || !hash) {
      consecutiveNoMovementCount_ = 0;
      lastBatchMovementPercent_.reset();
    } else {
      measured = true;
      const double s = similarity(*batch_.previousListHash, *hash);
      moved = s < 0.95;
      if (!moved) {
        ++consecutiveNoMovementCount_;
        // A batch that moved nothing is taken to have met the end of the list in its direction.
        if (batch_.lastBatchDirectionName) exploredEdges_.insert(*batch_.lastBatchDirectionName);
      } else {
        consecutiveNoMovementCount_ = 0;
      }
      // Four differing bits give 6, sixteen give 25.
      lastBatchMovementPercent_ = std::clamp(static_cast<int>((1 - s) * 100), 0, 100);
    }
    // The third still batch in a row ends this surface; a measured movement in between starts the
    // count again.
    if (consecutiveNoMovementCount_ >= 3) {
      if (!hasNextSurface()) return Step::exit;
      advanceScrollSurface();
      return Step::next;
    }
    if (brainMode_ && measured) {
      // The hash is present here, because measured is set only when both hashes exist.
      const bool found = std::any_of(screenHashHistory_.begin(), screenHashHistory_.end(),
                                     [&](std::uint64_t seen) { return similarity(seen, *hash) >= 0.95; });
      // Only a screen reached by moving counts as a revisit. A list that stood still matches its
      // own last hash and would otherwise look like a return. A new screen sets the count back to
      // 0.
      if (moved) checkedScreenRevisits_ = found ? checkedScreenRevisits_ + 1 : 0;
      if (!found) {
        // Keeps at most 64 distinct screens by dropping the oldest; one dropped counts as new if
        // it shows up again.
        if (screenHashHistory_.size() >= 64) screenHashHistory_.erase(screenHashHistory_.begin());
        screenHashHistory_.push_back(*hash);
      }
      // For example, edges "down" and "up" with one revisited screen end the sweep. Inventory
      // scrolls are left out, as their end is judged by the item count in postBounds.
      if (!setup_.isInventoryBasedScroll && isListExhausted(exploredEdges_, checkedScreenRevisits_)) {
        if (hasNextSurface()) {
          advanceScrollSurface();
          return Step::next;
        }
        engine_.update(&EngineStatus::lastAnalysisResult,
                       "Scrolled '" + description_ + "' across its full range (edges reached: " +
                           sortedEdges(exploredEdges_) + "; " + std::to_string(screenHashHistory_.size()) +
                           " screens checked) \u2014 '" + until_ + "' was not found anywhere on this surface.");
        engine_.setPendingStepFailure("Scrolled through all of \"" + description_ + "\" without ever seeing \"" + until_ +
                                      "\".");
        return Step::exit;
      }
    }
    return std::nullopt;
  }

  // The gestures of the next batch: the fixed direction's, or the scroll brain's plan; a step
  // to take instead when the brain failed or gave up.
  std::optional<Step> planBatch(ScrollBatch& batch, std::optional<ScrollBrainDecision>& decision,
                                std::optional<InventoryScrollDirection>& wantedInventoryDirection,
                                const ImagePtr& screenshot, const ScrollScreenAnalysis& analysis, std::int64_t count) {
    const auto bounds = batch.gestureRect;
    if (!brainMode_) {
      batch.plan = fixedModePlan(speed_);
      batch.direction = direction_;
      batch.isExplicit = true;
    } else {
      engine_.update(&EngineStatus::currentAction, "Scroll analysis: searching for '" + currentTarget_ + "'");
      decision = brain_->decide(observation(screenshot, analysis, bounds), token_);
      if (!decision) {
        engine_.update(&EngineStatus::currentAction, "Scroll analysis failed (transient) \u2014 retrying next iter");
        // A brain that gives no decision costs one of the budget, like a failed capture, but
        // without the pause.
        if (--remainingBudget_ < 1) {
          engine_.update(
              &EngineStatus::lastAnalysisResult,
              "Scroll aborted: the scroll decision service failed repeatedly, so the scroll budget was consumed "
              "without scrolling.");
          return Step::budgetExit;
        }
        inventoryCountAtLastIteration_ = count;
        return Step::next;
      }
      if (decision->giveUp) {
        // Giving up concerns the current surface; the run ends only when no other is left.
        if (hasNextSurface()) {
          advanceScrollSurface();
          return Step::next;
        }
        engine_.update(&EngineStatus::lastAnalysisResult,
                       "Scroll brain swept '" + description_ + "' (edges: " + sortedEdges(exploredEdges_) +
                           ") \u2014 '" + until_ + "' was not found anywhere on this surface.");
        return Step::exit;
      }
      // The batch runs opposite to the direction the brain names. The inventory follows the
      // batch's direction, while the status text below shows the brain's.
      batch.direction = reversed(decision->direction);
      const auto wanted = inventoryDirectionOf(batch.direction);
      if (wanted != inventoryDirection_) {
        inventory_.setScrollDirection(wanted);
        // Handed back rather than stored here: postBounds takes it over once the batch has gone
        // through.
        wantedInventoryDirection = wanted;
      }
      batch.plan = decision->scrollPlan;
      // An empty plan would leave the batch nothing to do, and postBounds reads the first gesture
      // of the plan.
      if (batch.plan.empty()) batch.plan = {ScrollPlanGesture::of(ScrollSpeed::normal)};
      // After a batch that moved nothing, a plan of three gestures is cut to its first, so the
      // next screen is looked at sooner.
      if (consecutiveNoMovementCount_ >= 1 && batch.plan.size() >= 2) batch.plan.resize(1);
      std::string names;
      for (const auto& name : ScrollPlanGesture::speedNames(decision->scrollPlan)) names += (names.empty() ? "" : ",") + name;
      // Cut by graphemes, not bytes, so that a character is not split in the status text.
      const std::string reason =
          decision->reasoning ? std::string(base::firstGraphemes(*decision->reasoning, 80)) : "No reason provided";
      engine_.update(&EngineStatus::currentAction, "Scroll " + std::string(core::rawValue(decision->direction)) +
                                                       " plan=[" + names + "] \u2014 " + reason);
      // Points into the optional owned by postBounds, which lives until the batch has been
      // executed.
      batch.decision = &*decision;
      batch.isExplicit = false;
    }
    return std::nullopt;
  }

  Step postBounds(const ImagePtr& screenshot, const ScrollScreenAnalysis& analysis) {
    // A working copy: the widened band serves this round, while listBounds_ keeps the list's own
    // size.
    base::NormalizedRect bounds = *listBounds_;
    engine_.update(&EngineStatus::currentFocusListBounds, bounds);
    // Brain mode counts as vertical, since the direction is not yet decided at this point.
    const bool vertical = brainMode_ || (direction_ != ScrollDirection::left && direction_ != ScrollDirection::right);
    if (auto band = widenThinListBounds(vertical, bounds)) {
      bounds = *band;
      engine_.update(&EngineStatus::currentFocusListBounds, bounds);
    }

    // Progress of the last batch.
    const auto hash = vision::PerceptualHashService::pHash64(*screenshot, bounds);
    // Must run before the batch, which replaces the previous hash and direction it compares with.
    if (auto step = judgeProgress(hash)) return *step;

    // The list ended short of the wanted count.
    const auto count = static_cast<std::int64_t>(itemCount());
    if (setup_.isInventoryBasedScroll && setup_.inventoryTargetCount) {
      const auto target = *setup_.inventoryTargetCount;
      // All three signs are needed: the last batch moved nothing, the target is not met, and the
      // count has not grown. With a target of 20, a count of 12 in two rounds running and a list
      // that stands still, the run ends here.
      if (consecutiveNoMovementCount_ > 0 && count < target && count == inventoryCountAtLastIteration_) {
        engine_.update(&EngineStatus::lastAnalysisResult, "List has fewer items than target (" + std::to_string(count) +
                                                              " < " + std::to_string(target) +
                                                              ") \u2014 stopping scroll early.");
        return Step::exit;
      }
    }

    ScrollBatch batch;
    batch.gestureRect = bounds;
    batch.iterationListHash = hash;
    std::optional<ScrollBrainDecision> decision;
    std::optional<InventoryScrollDirection> wantedInventoryDirection;
    if (auto step = planBatch(batch, decision, wantedInventoryDirection, screenshot, analysis, count)) return *step;

    // Feed the inventory, then read rather than travel.
    if (setup_.inventoryDelegate) {
      // Numbers the captures handed to the inventory, starting at 1.
      ++ingestIteration_;
      if (inventory_.isEnabled) {
        // Waiting for the oldest extraction makes room before a new one starts and keeps the
        // number of pending ones bounded.
        if (inventory_.pendingExtractionCount() >= CollectionInventoryService::kMaxPendingExtractions) {
          inventory_.awaitOldestExtraction();
        }
        inventory_.startExtraction(analysis.tiles, analysis.gridImage, screenshot, bounds,
                                   inventory_.collectionDescription(), ingestIteration_);
      }
    }
    // Replaces the plan of either mode by a single slow gesture, so that successive screens
    // overlap and items are not skipped between captures.
    if (setup_.isInventoryBasedScroll) {
      const double m = std::min(bounds.width, bounds.height);
      // The shorter side decides: a list 0.25 high scrolls slowly, one 0.5 high and wider than
      // that very slowly.
      const auto speed = m < 0.3 ? ScrollSpeed::slow : ScrollSpeed::ultraSlow;
      double d = batch.plan.front().distanceFraction;
      if (!(d < 0.6)) d = 0.6;  // also a fraction that is not a number
      // Together the two limits keep the distance between 0.2 and 0.6: a planned 0.9 becomes 0.6
      // and 0.05 becomes 0.2.
      if (d <= 0.2) d = 0.2;
      batch.plan = {ScrollPlanGesture{speed, d}};
      engine_.update(&EngineStatus::currentAction, "Inventory scroll: " + std::string(core::rawValue(speed)) + ", " +
                                                       percentText(d, "%.0f%%") + " distance");
    }

    batch_.memoryKey = memoryKey_;
    // The budget makes a round trip: the batch works on its own copy, which is read back below
    // after a normal outcome.
    batch_.remainingBudget = remainingBudget_;
    batch_.stopKeyHeld = services_.stopKeyHeld;
    const auto outcome = executeScrollBatch(engine_, road_, batch, batch_, *services_.delays, token_);
    if (outcome == BatchOutcome::boundsRejected) noteBoundsRejected();
    if (outcome != BatchOutcome::nextIteration) return Step::stop;
    remainingBudget_ = batch_.remainingBudget;
    // The count from before this batch, so the next round can tell whether the batch brought new
    // items.
    inventoryCountAtLastIteration_ = count;
    if (wantedInventoryDirection) inventoryDirection_ = *wantedInventoryDirection;
    return Step::next;
  }

  ScrollBrainObservation observation(const ImagePtr& screenshot, const ScrollScreenAnalysis& analysis,
                                     const base::NormalizedRect& bounds) const {
    ScrollBrainObservation o;
    o.iterationIndex = iteration_;
    o.listDescription = description_;
    // With several surfaces this is the current part, not the whole condition.
    o.until = currentTarget_;
    o.regionOfInterest = region_;
    o.visibleOcrSnippets = ocrItemsIntersecting(analysis.ocrResults, bounds);
    const ImagePtr source = analysis.regionScreenshot ? analysis.regionScreenshot : screenshot;
    // Should the crop fail, the brain gets the uncropped source instead of no picture.
    auto crop = vision::ImageUtils::crop(*source, bounds.x, bounds.y, bounds.width, bounds.height);
    o.croppedListImage = crop ? std::make_shared<const vision::Image>(std::move(*crop)) : source;
    o.previousState = batch_.previousState;
    o.previousPlan = batch_.previousPlan;
    // Left empty without an inventory, which keeps "not counted" apart from a count of 0.
    if (setup_.inventoryDelegate) o.inventoryItemCount = static_cast<std::int64_t>(itemCount());
    o.inventoryTargetCount = setup_.inventoryTargetCount;
    o.listBounds = bounds;
    o.lastBatchMovementPercent = lastBatchMovementPercent_;
    o.consecutiveNoMovementCount = consecutiveNoMovementCount_;
    if (batch_.previousDirection) o.previousDirection = std::string(core::rawValue(*batch_.previousDirection));
    o.previousValue = batch_.previousValue;
    o.exploredEdges.assign(exploredEdges_.begin(), exploredEdges_.end());
    o.checkedScreenRevisits = checkedScreenRevisits_;
    return o;
  }

  // The single way out for runs that were not stopped. It lets pending extractions finish first,
  // so the inventory is complete for whoever reads it next.
  bool exitSequence(bool succeeded, bool failuresConsumedBudget) {
    if (setup_.inventoryDelegate) inventory_.awaitPendingExtractions();
    if (succeeded) return true;
    bool finalCheckPassed = false;
    // The run may have ended on one surface while the condition as a whole holds, so it gets one
    // last check.
    if (surfaces_) finalCheckPassed = check(until_, true);
    // Failures that used up the budget say nothing about the list, so they become an error instead
    // of a plain false. A passed last check takes precedence.
    if (!finalCheckPassed && failuresConsumedBudget && remainingBudget_ <= 0) {
      throw AutomationError::evaluationUnavailable(kScrollBudgetReason);
    }
    return finalCheckPassed;
  }

  EngineContext& engine_;
  ScrollRoad& road_;
  const ScrollRoad::Collaborators& with_;
  const std::string description_;
  const ScrollDirection direction_;
  const std::string until_;
  const core::RegionOfInterest region_;
  const ScrollSpeed speed_;
  const bool memoryEnabled_;
  const base::CancellationToken& token_;
  ScrollUntilServices services_;
  // The fallback services_.delays points to when the caller gave no delays.
  platform::DelayConfiguration defaultDelays_;
  const bool brainMode_;
  CollectionInventoryService& inventory_;

  std::unique_ptr<ScrollBrain> brain_;
  int remainingBudget_ = 0;
  std::int64_t iteration_ = 0;
  std::optional<base::NormalizedRect> listBounds_;
  // Set exactly when memory is enabled.
  std::optional<std::string> memoryKey_;
  // Filled only when detection found two or more surfaces; surfaceIndex_ then stays within them.
  std::optional<std::vector<ResolvedScrollSurface>> surfaces_;
  std::size_t surfaceIndex_ = 0;
  std::string currentTarget_;
  ItemScanSetup setup_;
  InventoryScrollDirection inventoryDirection_ = InventoryScrollDirection::none;
  // What the batch reads and leaves (previous hash, decision fields, budget).
  ScrollRunState batch_;
  int consecutiveNoMovementCount_ = 0;
  // Empty when the last round had nothing to compare, as opposed to 0 for a list that stood still.
  std::optional<std::int64_t> lastBatchMovementPercent_;
  std::vector<std::uint64_t> screenHashHistory_;
  int checkedScreenRevisits_ = 0;
  std::set<std::string> exploredEdges_;
  std::int64_t inventoryCountAtLastIteration_ = 0;
  std::int64_t ingestIteration_ = 0;
  bool answered_ = false;
};

}  // namespace

}  // namespace quarnel::automation::scroll

namespace quarnel::automation {

bool ScrollRoad::scrollUntil(const std::string& description, core::ScrollDirection direction, const std::string& until,
                             core::RegionOfInterest regionOfInterest, core::ScrollSpeed speed, bool memoryEnabled,
                             const base::CancellationToken& token) {
  // makeBrain stays unset, so start() builds the AI brain if one is needed.
  scroll::ScrollUntilServices services;
  services.delays = with_.delays;
  services.stopKeyHeld = with_.stopKeyHeld;
  return scrollUntil(description, direction, until, regionOfInterest, speed, memoryEnabled, token, services);
}

bool ScrollRoad::scrollUntil(const std::string& description, core::ScrollDirection direction, const std::string& until,
                             core::RegionOfInterest regionOfInterest, core::ScrollSpeed speed, bool memoryEnabled,
                             const base::CancellationToken& token, const scroll::ScrollUntilServices& services) {
  // All progress lives in this local object, so nothing carries over from one call to the next
  // except what the engine, the memory and the inventory hold.
  scroll::ScrollUntilRun run(engine_, *this, with_, description, direction, until, regionOfInterest, speed,
                             memoryEnabled, token, services);
  bool reached = false;
  try {
    reached = run.run();
  } catch (const AutomationError& error) {
    // Other errors, among them the one exitSequence throws, go on to the caller.
    if (error.kind() == AutomationError::Kind::cancelled) return false;  // a stop, not a failure
    throw;
  }
  // The AI service could not be asked and the condition never got an answer: the step learnt
  // nothing about the screen, which is the infrastructure's failure, not the list's.
  if (!reached && !run.answeredAnyCheck() && bookkeepingOf(engine_).aiUnavailableReason && !token.isCancelled()) {
    engine_.failUnevaluated("The scroll's UNTIL condition", *bookkeepingOf(engine_).aiUnavailableReason);
  }
  return reached;
}

}  // namespace quarnel::automation
