// AI tile identification: the wide pass over the candidate grid, the narrowing of several
// named tiles into their sub-regions, the narrow pass, and the triangulation fallback.
#include <algorithm>

#include "app/automation/engine_context.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/tap/tap_refinement.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/recursive_segmentation.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

std::vector<std::int64_t> idsOf(const std::vector<vision::GridTile>& tiles) {
  std::vector<std::int64_t> ids;
  for (const auto& tile : tiles) ids.push_back(tile.id);
  return ids;
}

bool named(const std::vector<std::int64_t>& ids, std::int64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

std::optional<base::NormalizedPoint> offsetOf(const inference::CandidateTilesResponse& answer) {
  if (!answer.suggestedTouchOffset) return std::nullopt;
  return finiteOffset(base::NormalizedPoint{answer.suggestedTouchOffset->x, answer.suggestedTouchOffset->y});
}

// For status text only: 0 stands in when the answer named no tile, so it must not be used to look
// one up.
std::string firstId(const inference::CandidateTilesResponse& answer) {
  return std::to_string(answer.tileIds.empty() ? 0 : answer.tileIds.front());
}

}  // namespace

// An answer that picked nothing still shows that the service was reached, hence the `true`. Such
// entries are not merged with failures.
void TapRoad::noteAIAnswer(std::string said) { bookkeepingOf(engine_).tapAIAnswers.push_back({std::move(said), true}); }

// Records the last AI failure under the name of the stage it stopped, and does nothing if none is
// stored. If the entry before it is "A: timeout" and stage B also fails with "timeout", the two
// become "A and B: timeout".
void TapRoad::noteAIFailure(const std::string& stage) {
  const auto& failure = bookkeepingOf(engine_).lastAIFailure;
  if (!failure) return;
  auto& answers = bookkeepingOf(engine_).tapAIAnswers;
  // Stages that failed the same way in a row (an image upload both needed, refused for each)
  // are named together, so the service's own words stand once in the reason.
  const std::string how = ": " + failure->what;
  // `how` includes the colon and space, so cutting its length off the end leaves just the stage
  // names, ready for one more.
  if (!answers.empty() && answers.back().failed && answers.back().said.ends_with(how)) {
    auto& last = answers.back();
    last.said = last.said.substr(0, last.said.size() - how.size()) + " and " + stage + how;
    // A merged entry counts as reached if any of its stages got through.
    last.reached = last.reached || failure->reached;
    return;
  }
  answers.push_back({stage + how, failure->reached, true});
}

// Meant for when no returned id matched a candidate: a non-empty list is reported as unknown ids,
// an empty one as an abstention. The text goes to lastAnalysisResult, which the triangulation
// fallback puts in front of its own message, so call this before falling back.
void TapRoad::reportUnmatchedTileIds(const std::string& pass, const std::vector<std::int64_t>& returned,
                                     const std::vector<std::int64_t>& candidates) {
  if (!returned.empty()) {
    engine_.update(&EngineStatus::lastAnalysisResult, "[BEDROCK] " + pass + " hallucinated id(s) " +
                                                          idListText(returned) + " outside candidate set " +
                                                          idListText(candidates));
  } else {
    engine_.update(
        &EngineStatus::lastAnalysisResult,
        "[BEDROCK] " + pass + " pass abstained (no unique winner) among candidate set " + idListText(candidates));
  }
}

// A direct triangulation hit is tapped without asking the AI. Otherwise the wide pass asks about
// the whole candidate image; a single named tile is tapped at once, while several are split into
// sub-regions and put to a second, narrow pass. Picks go through verifyTileWithTriangulation, and
// passes that match nothing end in the triangulation fallback. False means that nothing was tapped
// here or that refineAndTapRegion returned false.
bool TapRoad::identifyAndTapTile(const TriangulationOutcome& triangulation, const TileMap& candidateMap,
                                 const std::string& target, int tapCount, bool recordToMemory,
                                 const ImagePtr& screenshot, const base::CancellationToken& token) {
  // The tiles of the last vision map, as opposed to the candidates shown to the AI. Refinement and
  // segmentation work against this wider set, which stays empty if there is no map.
  std::vector<vision::GridTile> universe;
  if (const auto& map = engine_.analysis().lastVisionMap; map && map->tiles) universe = *map->tiles;
  if (triangulation.kind == TriangulationOutcome::Kind::directHit && triangulation.tile) {
    return refineAndTapRegion(*triangulation.tile, universe, target, tapCount, recordToMemory, std::nullopt, screenshot,
                              token);
  }
  const std::vector<vision::GridTile> candidates = candidateMap.tiles ? *candidateMap.tiles : std::vector<vision::GridTile>{};
  if (!candidateMap.image) return false;
  const bool android = with_.ai.targetIsAndroid();

  // The first candidate is only the tile the fallback box is built on, whatever it shows. With no
  // candidates or no consensus box this returns false.
  const auto fallback = [&]() -> bool {
    auto tile = triangulationFallbackTile(candidates.empty() ? nullptr : &candidates.front());
    if (!tile) return false;
    return refineAndTapRegion(*tile, universe, target, tapCount, recordToMemory, std::nullopt, screenshot, token);
  };
  // Uses up the triangulation hint when it holds a consensus box, so each path either ends here or
  // goes to the fallback, not both.
  const auto tapPick = [&](const vision::GridTile& tile, std::optional<base::NormalizedPoint> offset) {
    auto [chosen, chosenOffset] = verifyTileWithTriangulation(tile, offset);
    return refineAndTapRegion(chosen, universe, target, tapCount, recordToMemory, chosenOffset, screenshot, token);
  };

  const auto wide = with_.ai.requestItemIdentificationMultiTile("itemId multiTile: '" + std::string(base::firstGraphemes(target, 50)) + "'",
                                                                 target, *candidateMap.image, android, token);
  // A request that brought no answer ends the attempt without the triangulation fallback; an
  // answer that matches nothing does go there.
  if (!wide) {
    noteAIFailure("tile identification");
    return false;
  }
  // The reason is kept as a step failure only when the AI named no tile at all.
  if (wide->tileIds.empty() && wide->userFacingReason) engine_.setPendingStepFailure(*wide->userFacingReason);
  if (wide->thoughtProcess && !wide->thoughtProcess->empty()) {
    engine_.update(&EngineStatus::currentAction,
                   "AI identified region " + firstId(*wide) + ": " + std::string(base::firstGraphemes(*wide->thoughtProcess, 80)));
  }
  // Keeps the candidates' order, not the answer's. Ids that are not on the grid drop out, and an
  // id named twice yields one tile.
  std::vector<vision::GridTile> matching;
  for (const auto& tile : candidates) {
    if (named(wide->tileIds, tile.id)) matching.push_back(tile);
  }
  if (matching.empty()) {
    noteAIAnswer(wide->tileIds.empty() ? "tile identification chose no element"
                                       : "tile identification named no element on the screen");
    reportUnmatchedTileIds("wide", wide->tileIds, idsOf(candidates));
    return fallback();
  }
  // Counts the ids returned, not the tiles matched: an answer of 4 and 99 with only 4 on the grid
  // still goes on to the narrow pass. The wide answer's offset is used only here, where it can
  // belong to just one tile.
  if (wide->tileIds.size() < 2) return tapPick(matching.front(), offsetOf(*wide));

  vision::RecursiveSegmentationService segmentation;
  std::vector<vision::GridTile> refined, kept;
  const std::optional<vision::Image> full = screenshot ? std::optional<vision::Image>(*screenshot) : std::nullopt;
  for (const auto& tile : matching) {
    // A tile that should not be split, or whose split yields nothing, stays a candidate as a
    // whole, so narrowing loses none of the AI's choices.
    if (vision::RecursiveSegmentationService::shouldRecurse(tile, universe)) {
      auto subRegions = segmentation.refineTile(tile, universe, full);
      if (!subRegions.empty()) {
        refined.insert(refined.end(), subRegions.begin(), subRegions.end());
        continue;
      }
    }
    kept.push_back(tile);
  }
  std::vector<vision::GridTile> narrowed;
  // With nothing split, the matched tiles go to the second pass under their original ids.
  if (refined.empty()) {
    narrowed = matching;
  } else {
    // Named tiles can overlap and yield the same crop twice; duplicates are collapsed before
    // numbering so that the AI is not offered one element under two ids.
    const auto collapsed = segmentation.deduplicateTiles(refined);
    base::log(base::LogLevel::debug, base::LogTag::Automation,
              "TapIdentification", std::to_string(refined.size() - collapsed.size()) + " duplicate crop(s) collapsed");
    narrowed = numberNarrowedTiles(collapsed, kept);
  }
  // The image is drawn from the same list in which the narrow answer is looked up below. Any
  // change to `narrowed` after this point would make the AI's ids refer to other tiles.
  auto narrowedImage = vision::ImageUtils::makeGridImage(narrowed, 1000, 35, engine_.backingScaleFactor());
  if (!narrowedImage) return false;
  engine_.update(&EngineStatus::currentAction,
                 "AI narrowing down " + std::to_string(narrowed.size()) + " candidate regions...");
  const auto narrow = with_.ai.requestItemIdentificationSingleTile("itemId singleTile: '" + std::string(base::firstGraphemes(target, 50)) + "'",
                                                                    target, *narrowedImage, android, token);
  // No pick has been verified yet, so the hint is still there for the fallback, even though the
  // service failed.
  if (!narrow) {
    noteAIFailure("narrowing among " + std::to_string(narrowed.size()) + " candidates");
    return fallback();
  }
  if (narrow->userFacingReason) engine_.setPendingStepFailure(*narrow->userFacingReason);
  if (narrow->thoughtProcess && !narrow->thoughtProcess->empty()) {
    engine_.update(&EngineStatus::currentAction,
                   "AI selected region " + firstId(*narrow) + ": " + std::string(base::firstGraphemes(*narrow->thoughtProcess, 80)));
  }
  // If the answer names several tiles, the first in the list's order wins: with tiles 1, 2, 3 and
  // an answer of 3, 1, tile 1 is tapped. Ids are compared with the narrowed tiles, not with the
  // wide candidates.
  for (const auto& tile : narrowed) {
    if (named(narrow->tileIds, tile.id)) return tapPick(tile, offsetOf(*narrow));
  }
  noteAIAnswer(narrow->tileIds.empty() ? "narrowing among " + std::to_string(narrowed.size()) + " candidates chose none"
                                      : "narrowing named no element on the screen");
  reportUnmatchedTileIds("narrow", narrow->tileIds, idsOf(narrowed));
  return fallback();
}

}  // namespace quarnel::automation
