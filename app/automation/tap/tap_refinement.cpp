// Sub-region refinement and the final tap point: looking inside a chosen tile level by level,
// then deciding where in the tile the touch lands and handing it to the dispatch.
#include "app/automation/tap/tap_refinement.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "app/automation/engine_context.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_text_match.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "app/vision/recursive_segmentation.hpp"
#include "app/vision/vision_service.hpp"
#include "base/text.hpp"
#include "core/string_processor.hpp"

namespace quarnel::automation {
namespace {

// Narrows a chosen tile to one touch rectangle and sends the tap. refineAndTapRegion splits a tile
// while the segmentation service finds that worthwhile; tapAmongSubRegions and
// tapAISelectedSubRegion pick one part, which goes back into refineAndTapRegion with its siblings
// as the new universe, so the descent is a recursion through these three. When there is nothing
// more to split or no part can be picked, tapInTile chooses the rectangle, reports it and
// dispatches the tap. An offset is a fraction of one particular tile, so it is dropped or replaced
// whenever the descent moves into a sub-region.
base::NormalizedRect squareAround(const base::NormalizedPoint& point) {
  // The point becomes the middle of a 0.02 by 0.02 square: (0.5, 0.5) gives a square from 0.49 to
  // 0.51 on both axes.
  return {point.x - 0.01, point.y - 0.01, 0.02, 0.02};
}

base::NormalizedPoint centreOf(const base::NormalizedRect& rect) { return {rect.midX(), rect.midY()}; }

// A pause length from configuration: never negative, never a number that is not one, never
// long enough to look like a hang.
std::chrono::milliseconds boundedPause(double seconds) {
  // The finite test is needed because NaN compares false with 0 and would reach the integer cast
  // below. Infinity gives no pause here, not the five-second cap.
  if (!std::isfinite(seconds) || seconds <= 0) return std::chrono::milliseconds(0);
  // The cap comes before the multiplication, so the cast stays in range: 0.25 gives 250 ms, 12
  // gives 5000 ms. Fractions of a millisecond are cut off.
  return std::chrono::milliseconds(static_cast<long long>(std::min(seconds, 5.0) * 1000));
}

}  // namespace

NearestPoint nearestPoint(const std::vector<base::NormalizedPoint>& points, const base::NormalizedPoint& target,
                          const base::NormalizedRect& rect) {
  // The default result has kind noPoints and index 0, so a caller must look at the kind before it
  // uses the index.
  if (points.empty()) return {};
  // Squared distance paired with the point's place in the input, since sorting loses that place
  // and callers index their own list with it.
  std::vector<std::pair<double, std::size_t>> distances;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double dx = points[i].x - target.x, dy = points[i].y - target.y;
    distances.emplace_back(dx * dx + dy * dy, i);
  }
  std::stable_sort(distances.begin(), distances.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const double smallest = distances.front().first;
  // Comes before the tie rule because two infinite distances would compare as equal and be
  // reported as a tie.
  if (!std::isfinite(smallest)) return {NearestPoint::Kind::tooFar, distances.front().second, smallest, 0};
  // The 1e-9 margin applies to squared distances. Around x 0.1, points at 0.05 and 0.15 both give
  // 0.0025 and tie. This is tested before the radius, so two equally distant points tie even when
  // both are far away, and index 0 then says nothing about which point was meant.
  if (distances.size() >= 2 && distances[1].first <= smallest + 1e-9) {
    return {NearestPoint::Kind::tie, 0, smallest, distances[1].first};
  }
  // A tile of 0.4 by 0.2 gives a radius of 0.1, compared below as 0.01. A point 0.02 away (0.0004)
  // is within, one 0.2 away (0.04) is too far, and one exactly on the radius counts as within.
  const double radius = 0.25 * std::max(rect.width, rect.height);
  const auto kind = smallest <= radius * radius ? NearestPoint::Kind::within : NearestPoint::Kind::tooFar;
  return {kind, distances.front().second, smallest, 0};
}

std::pair<std::optional<vision::ColorRegion>, double> bestColorRegion(const std::vector<vision::ColorRegion>& regions,
                                                                      const base::NormalizedRect& rect) {
  const double tileArea = rect.width * rect.height;
  std::optional<vision::ColorRegion> best;
  double bestCoverage = 0;
  for (const auto& region : regions) {
    const auto overlap = region.boundingBox.intersection(rect);
    if (!overlap) continue;
    const double regionArea = region.boundingBox.area();
    // Written as !(x > 0) so that a NaN area is refused along with zero and negative ones; the
    // division below needs a positive tile area. The size limit drops backgrounds: for a 0.1 by
    // 0.1 tile, a 0.2 by 0.2 region has area 0.04, above the limit of 0.03, and is skipped
    // although it covers the whole tile.
    if (!(tileArea > 0) || !(regionArea > 0) || regionArea > 3 * tileArea) continue;
    const double coverage = overlap->area() / tileArea;
    // Coverage is the share of the tile, not of the region: a strip 0.031 wide and 0.1 high over a
    // 0.1 by 0.1 tile covers 0.31 and passes, one 0.029 wide does not. The strict comparison keeps
    // the earlier region on a draw.
    if (coverage >= 0.3 && (!best || coverage > bestCoverage)) {
      best = region;
      bestCoverage = coverage;
    }
  }
  return best ? std::pair{best, bestCoverage} : std::pair{std::optional<vision::ColorRegion>{}, 0.0};
}

std::optional<base::NormalizedRect> ocrSubstringRect(const vision::GridTile& tile, std::string_view target) {
  const auto& line = tile.contour.ocrResult;
  const auto quoted = core::StringProcessor::extractQuotedText(target);
  // Without quotes there is no telling which words of the instruction are the label, so "tap
  // password" gives nothing even on a line that reads "Password".
  if (!line || !quoted) return std::nullopt;
  // Lowered in every script, as the span itself is found: an accented label is no exception.
  const auto text = base::lowercased(line->text), wanted = base::lowercased(*quoted);
  // An empty quote has to be refused by itself, because find reports an empty string at position
  // 0. A line equal to the quote gives no span, which leaves tapInTile to its later choices: the
  // offset, or the whole tile.
  if (wanted.empty() || text == wanted || text.find(wanted) == std::string::npos) return std::nullopt;
  return line->rectFor(*quoted);
}

std::vector<vision::GridTile> numberNarrowedTiles(std::vector<vision::GridTile> subRegions,
                                                  const std::vector<vision::GridTile>& keptTiles) {
  for (const auto& kept : keptTiles) {
    // The whole record is copied and just its place in the hierarchy is rewritten, so the contour
    // and its recognised text stay with the tile. Tile 7 at depth 0 becomes 70 with parent 7 at
    // depth 1.
    auto tile = kept;
    tile.id = kept.id * 10;
    tile.parentTileID = kept.id;
    tile.recursionDepth = kept.recursionDepth + 1;
    tile.localBoundingBox = kept.contour.boundingBox;
    tile.isFromTriangulationOverride = false;
    subRegions.push_back(std::move(tile));
  }
  std::set<std::int64_t> seen;
  bool collides = false;
  // Once a duplicate is found the short circuit stops further inserts; the set serves no other
  // purpose.
  for (const auto& tile : subRegions) collides = collides || !seen.insert(tile.id).second;
  if (collides) {
    std::int64_t next = 1;
    // Sub-regions come first, kept tiles last. With parent 3 split into 30 to 41 and tile 4 kept
    // as 40, the thirteen tiles become 1 to 13. The parent ids set earlier are left alone, so
    // where a tile came from can still be read after renumbering.
    for (auto& tile : subRegions) tile.id = next++;
  }
  return subRegions;
}

std::optional<base::NormalizedPoint> finiteOffset(std::optional<base::NormalizedPoint> offset) {
  // One bad coordinate drops the whole point. Range is not checked: (1.4, -0.2) passes and is
  // clamped in tapInTile.
  if (!offset || !std::isfinite(offset->x) || !std::isfinite(offset->y)) return std::nullopt;
  return offset;
}

// --- The engine's refinement -------------------------------------------------------------------

namespace {

// The candidate whose centre is nearest the offset's point in the tile, when that point lies
// within one; nothing without an offset.
const vision::GridTile* subRegionAtOffset(const vision::GridTile& tile, const std::vector<vision::GridTile>& candidates,
                                          const std::optional<base::NormalizedPoint>& offset) {
  if (!offset) return nullptr;
  const auto& box = tile.contour.boundingBox;
  // Turns a fraction of the tile into a screen position: a tile starting at x 0.2 with width 0.4
  // and an offset of 0.5 gives x 0.4.
  const base::NormalizedPoint point{box.minX() + box.width * offset->x, box.minY() + box.height * offset->y};
  std::vector<base::NormalizedPoint> centres;
  for (const auto& candidate : candidates) centres.push_back(centreOf(candidate.contour.boundingBox));
  // What counts is the distance to a candidate's centre, and the radius comes from the parent
  // tile's box, not from the candidate's. A tie or a distant centre gives no snap, which leaves
  // the choice to the AI.
  const auto nearest = nearestPoint(centres, point, box);
  if (nearest.kind != NearestPoint::Kind::within) return nullptr;
  // The pointer refers into the caller's vector, so that vector must outlive its use and must not
  // be changed meanwhile.
  return &candidates[nearest.index];
}

}  // namespace

// The universe is the set the tile was picked from; splitting is judged against it. The result is
// that of the tap finally dispatched, however many levels down.
bool TapRoad::refineAndTapRegion(const vision::GridTile& tile, const std::vector<vision::GridTile>& universe,
                                 const std::string& target, int tapCount, bool recordToMemory,
                                 std::optional<base::NormalizedPoint> offset, const ImagePtr& screenshot,
                                 const base::CancellationToken& token) {
  // Cleaned on entry because AI offsets arrive here unchecked and subRegionAtOffset does
  // arithmetic on them without a test of its own.
  offset = finiteOffset(offset);
  const std::string id = std::to_string(tile.id);
  if (!vision::RecursiveSegmentationService::shouldRecurse(tile, universe)) {
    engine_.update(&EngineStatus::currentAction, "Tapping region " + id);
    return tapInTile(tile, target, tapCount, recordToMemory, offset, token);
  }
  engine_.update(&EngineStatus::currentAction, "Analyzing region " + id + " for sub-elements (" +
                                                   std::to_string(tile.mergedContourCount) + " contours)");
  vision::RecursiveSegmentationService segmentation;
  // A missing screenshot becomes an empty optional, so refinement is still tried without one.
  const auto subRegions = segmentation.refineTile(
      tile, universe, screenshot ? std::optional<vision::Image>(*screenshot) : std::nullopt);
  if (subRegions.empty()) {
    engine_.update(&EngineStatus::currentAction, "No sub-elements found, tapping region center");
    // The offset may be passed on because the tap stays in the tile it was measured in.
    return tapInTile(tile, target, tapCount, recordToMemory, offset, token);
  }
  engine_.update(&EngineStatus::currentAction, "Processing " + std::to_string(subRegions.size()) + " sub-regions...");
  auto gridImage = vision::ImageUtils::makeGridImage(subRegions, 1000, 35, engine_.backingScaleFactor());
  // The grid image is needed before any part is chosen, so a failure here ends the descent even
  // where a text match might have decided without it.
  if (!gridImage) {
    engine_.update(&EngineStatus::currentAction, "Could not process sub-regions, tapping region center");
    return tapInTile(tile, target, tapCount, recordToMemory, offset, token);
  }
  engine_.update(&EngineStatus::currentAction, "Found " + std::to_string(subRegions.size()) + " sub-regions");
  // Default-constructed pause settings for when none are supplied. Declared outside the choice
  // below so that they outlive the reference bound to them.
  const platform::DelayConfiguration balanced;
  const auto& delays = with_.delays ? *with_.delays : balanced;
  (void)with_.clock.sleepFor(boundedPause(delays.preGptSubTileDelay), token);  // cut short: done
  return tapAmongSubRegions(tile, subRegions, std::move(*gridImage), target, tapCount, recordToMemory, offset,
                            screenshot, token);
}

// The sub-region the target's quoted text matches exactly, else the one the offset falls on,
// else the one the AI picks among the text filter's candidates (all of them when it kept none).
bool TapRoad::tapAmongSubRegions(const vision::GridTile& tile, const std::vector<vision::GridTile>& subRegions,
                                 vision::Image gridImage, const std::string& target, int tapCount, bool recordToMemory,
                                 std::optional<base::NormalizedPoint> offset, const ImagePtr& screenshot,
                                 const base::CancellationToken& token) {
  // An instruction without quotes is used whole. It is put in quotes again for the filter, which
  // thus gets the same form either way.
  const std::string normalised = core::StringProcessor::extractQuotedText(target).value_or(target);
  // Text alone narrows to a sub-region only when exactly one is labelled with the target.
  auto found = decideByWholeLabel(with_.textFilter.filter(subRegions, "'" + normalised + "'"), normalised);
  if (found.exact) {
    const auto& match = *found.exact;
    engine_.update(&EngineStatus::currentAction, "OCR matched sub-region " + std::to_string(match.id));
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "[OCRFilter] Sub-tile exact match: tile " + std::to_string(match.id) + " ('" +
                       (match.contour.ocrResult ? match.contour.ocrResult->text : std::string("unknown")) + "')");
    // The offset is dropped because it was a fraction of the parent; applied to the smaller match
    // it would point somewhere else. The siblings become the universe for the next level.
    return refineAndTapRegion(match, subRegions, target, tapCount, recordToMemory, std::nullopt, screenshot, token);
  }
  std::vector<vision::GridTile> candidates = subRegions;
  vision::Image candidateImage = std::move(gridImage);
  if (!found.candidates.empty()) {
    // Candidates and picture must change together: the AI reads ids off the picture while the
    // offset is snapped among the candidates. If the smaller grid cannot be drawn, both stay at
    // the full set.
    if (auto image = vision::ImageUtils::makeGridImage(found.candidates, 1000, 35, engine_.backingScaleFactor())) {
      candidates = found.candidates;
      candidateImage = std::move(*image);
    }
  }
  // Tried before the AI, so a clear offset saves a request. The full set, not the filtered one, is
  // still passed on as the universe.
  if (const auto* snapped = subRegionAtOffset(tile, candidates, offset)) {
    engine_.update(&EngineStatus::currentAction, "Offset snapped to sub-region " + std::to_string(snapped->id));
    return refineAndTapRegion(*snapped, subRegions, target, tapCount, recordToMemory, std::nullopt, screenshot, token);
  }
  return tapAISelectedSubRegion(tile, subRegions, candidateImage, target, tapCount, recordToMemory, offset, screenshot,
                                token);
}

// The AI names the sub-region on the candidates' grid and may suggest where in it to touch;
// without an answer that names one of the sub-regions the tile itself is tapped.
bool TapRoad::tapAISelectedSubRegion(const vision::GridTile& tile, const std::vector<vision::GridTile>& subRegions,
                                     const vision::Image& candidateImage, const std::string& target, int tapCount,
                                     bool recordToMemory, std::optional<base::NormalizedPoint> offset,
                                     const ImagePtr& screenshot, const base::CancellationToken& token) {
  engine_.update(&EngineStatus::currentAction, "AI analyzing " + std::to_string(subRegions.size()) + " sub-regions...");
  // The label is shortened by graphemes so that the cut does not split a character; the full
  // target is passed separately.
  const auto answer = with_.ai.requestSubTileIdentification(
      "itemId subTile: tile " + std::to_string(tile.id) + ", '" + std::string(base::firstGraphemes(target, 40)) + "'", target, tile,
      candidateImage, with_.ai.targetIsAndroid(), token);
  if (!answer) {
    engine_.update(&EngineStatus::currentAction, "AI analysis failed, using fallback");
    return tapInTile(tile, target, tapCount, recordToMemory, offset, token);
  }
  // Recorded before the ids are looked at, so the reason is kept whether or not a sub-region is
  // then found.
  if (answer->userFacingReason) engine_.setPendingStepFailure(*answer->userFacingReason);
  // Order follows subRegions, not the AI's list: an answer of 32, 30 picks 30 when 30 comes first.
  // The search covers the full set, including parts the text filter left off the picture.
  const auto chosen = std::find_if(subRegions.begin(), subRegions.end(), [&](const vision::GridTile& sub) {
    return std::find(answer->tileIds.begin(), answer->tileIds.end(), sub.id) != answer->tileIds.end();
  });
  if (chosen == subRegions.end()) {
    engine_.update(&EngineStatus::currentAction, "AI selection did not match available regions, using fallback");
    return tapInTile(tile, target, tapCount, recordToMemory, offset, token);
  }
  const auto thought = answer->thoughtProcess.value_or("");
  engine_.update(&EngineStatus::currentAction, "AI selected sub-region " + std::to_string(chosen->id) +
                                                   (thought.empty() ? std::string() : ": " + std::string(base::firstGraphemes(thought, 80))));
  // Starts empty so that the parent's offset does not leak into the chosen part; just the AI's own
  // suggestion for that part is carried down.
  std::optional<base::NormalizedPoint> next;
  if (answer->suggestedTouchOffset) next = base::NormalizedPoint{answer->suggestedTouchOffset->x, answer->suggestedTouchOffset->y};
  return refineAndTapRegion(*chosen, subRegions, target, tapCount, recordToMemory, next, screenshot, token);
}

std::optional<vision::ColorRegion> TapRoad::segmentationRegionForTile(const vision::GridTile& tile) const {
  const auto& segmentation = engine_.analysis().lastSegmentationResult;
  if (!segmentation) return std::nullopt;
  // Works on the segmentation stored in the engine's analysis state, so the outcome depends on
  // what was last put there.
  return bestColorRegion(segmentation->regions, tile.contour.boundingBox).first;
}

// The first rule that applies wins: a colour region, the target's words, the quoted span, the
// offset, then the whole tile. An offset therefore counts only where neither colour nor text gave
// a place.
bool TapRoad::tapInTile(const vision::GridTile& tile, const std::string& target, int tapCount, bool recordToMemory,
                        std::optional<base::NormalizedPoint> offset, const base::CancellationToken& token) {
  offset = finiteOffset(offset);
  const auto& box = tile.contour.boundingBox;
  base::NormalizedRect tapRect = box;
  if (auto region = segmentationRegionForTile(tile)) {
    tapRect = squareAround(centreOf(region->boundingBox));
  } else if (auto words = vision::VisionService::targetWordsRect(tile, target)) {
    tapRect = *words;
  } else if (auto span = ocrSubstringRect(tile, target)) {
    tapRect = *span;
  } else if (offset) {
    const auto clampUnit = [](double v) { return v <= 0 ? 0.0 : std::min(v, 1.0); };
    // With a box from x 0.2 to 0.6, an offset of 1.4 is clamped to 1 and lands on the right edge
    // at 0.6.
    base::NormalizedPoint point{box.minX() + box.width * clampUnit(offset->x), box.minY() + box.height * clampUnit(offset->y)};
    std::vector<base::NormalizedPoint> anchors;
    if (tile.contour.sourceContours) {
      for (const auto& source : *tile.contour.sourceContours) {
        // A source with recognised text and no raw value is taken as text; the rest, such as
        // icons, may attract the point.
        if (!source.hasRawValue() && source.ocrResult) continue;  // text is not an anchor
        if (!(source.boundingBox.width * source.boundingBox.height > 0)) continue;
        anchors.push_back(centreOf(source.boundingBox));
      }
    }
    if (!anchors.empty()) {
      const auto nearest = nearestPoint(anchors, point, box);
      // Moves to an anchor only when one is clearly nearest and inside the radius; on a tie or a
      // distant anchor the clamped point stands.
      if (nearest.kind == NearestPoint::Kind::within) point = anchors[nearest.index];
    }
    tapRect = squareAround(point);
  }
  engine_.reportTap(tapRect);
  // A new screenshot is taken right before the dispatch, since the one used for refinement may
  // predate pauses and AI requests.
  return dispatchTap(tile, tapRect, target, tapCount, recordToMemory, engine_.screen().captureScreenshot(token), token);
}

}  // namespace quarnel::automation
