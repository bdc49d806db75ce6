// Touch-target triangulation: the geometry of agreeing model boxes, and the engine's request
// that turns an answer into a direct hit, a hint for the grid path, or nothing.
#include "app/automation/tap/tap_triangulation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "app/automation/engine_context.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

// Each side is clamped before multiplying; otherwise a box with two negative sides would come out
// with a positive area.
double positiveArea(const base::NormalizedRect& rect) { return std::max(0.0, rect.width) * std::max(0.0, rect.height); }

// Width and height of the overlap; zero or negative when the two do not properly overlap.
std::pair<double, double> overlap(const base::NormalizedRect& a, const base::NormalizedRect& b) {
  return {std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()),
          std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY())};
}

base::NormalizedPoint centre(const base::NormalizedRect& rect) { return {rect.midX(), rect.midY()}; }

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

}  // namespace

// Rounds as printf does, so 0.856 with two decimals gives "0.86". The buffer holds 63 characters,
// and anything longer is cut off there.
std::string formatFixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string idListText(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

// The separator appears only between two non-empty texts; when one is empty the other comes back
// as it is, and two empty ones give an empty text.
std::string joinAnalysisText(const std::string& a, const std::string& b) {
  if (!a.empty() && !b.empty()) return a + " | " + b;
  return a.empty() ? b : a;
}

// The overlap as a share of the smaller box, the same whichever box comes first. A 0.1 by 0.1 box
// lying wholly in a 0.5 by 0.5 one gives 1, where intersection over union gives only 0.04.
double containment(const base::NormalizedRect& a, const base::NormalizedRect& b) {
  const auto [w, h] = overlap(a, b);
  // Both sides are tested before they are multiplied: for boxes apart on both axes the two are
  // negative and their product would look like a real overlap. The negated form also turns NaN
  // away.
  if (!(w > 0) || !(h > 0)) return 0;
  const double smaller = std::min(positiveArea(a), positiveArea(b));
  return smaller > 0 ? w * h / smaller : 0;
}

// Unlike containment, this falls when the sizes differ. Two 0.2 by 0.1 boxes shifted by 0.1 along
// x share 0.01 of a union of 0.03, which gives one third.
double intersectionOverUnion(const base::NormalizedRect& a, const base::NormalizedRect& b) {
  const auto [w, h] = overlap(a, b);
  if (!(w > 0) || !(h > 0)) return 0;
  const double inter = w * h;
  const double uni = positiveArea(a) + positiveArea(b) - inter;
  return uni > 0 ? inter / uni : 0;
}

// Small targets can be boxed side by side without touching, so boxes that fail the overlap test
// may still agree by size and nearness. Two 0.04 by 0.04 boxes with centres 0.05 apart on x have
// no overlap, but the limit is 1.5 * 0.04 = 0.06, so they agree. Agreement does not carry over: A
// with B and B with C says nothing of A with C.
bool boxesAgree(const base::NormalizedRect& a, const base::NormalizedRect& b, double iouThreshold) {
  if (intersectionOverUnion(a, b) >= iouThreshold) return true;
  const double areaA = positiveArea(a), areaB = positiveArea(b);
  if (!(areaA > 0) || !(areaB > 0)) return false;
  // The size limit keeps a small box from agreeing with a big one merely for being near it: areas
  // of 0.03 and 0.004 are 7.5 times apart and fail, however close the centres are.
  if (std::max(areaA, areaB) > 6.0 * std::min(areaA, areaB)) return false;
  return std::abs(a.midX() - b.midX()) <= 1.5 * std::max(a.width, b.width) &&
         std::abs(a.midY() - b.midY()) <= 1.5 * std::max(a.height, b.height);
}

// Takes its own copy because it sorts. An even count gives the mean of the middle two, so 0.2,
// 0.3, 0.5 and 0.9 give 0.4; an empty list gives 0. The values must not be NaN, which would break
// the sort's ordering; rectOf keeps such boxes out.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, so a point on
// the border shared by two neighbours falls in just one of them.
bool pointInRect(const base::NormalizedPoint& point, const base::NormalizedRect& rect) {
  return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

// Only finiteness is checked here. Sign and range pass through as they came, which is why the area
// helper clamps negative sides.
std::optional<base::NormalizedRect> rectOf(const inference::Rect& rect) {
  if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) || !std::isfinite(rect.height)) {
    return std::nullopt;
  }
  return base::NormalizedRect{rect.x, rect.y, rect.width, rect.height};
}

// The one test of whether a model's result counts as a vote: it must say found and carry a finite
// box. The filter, the clustering and the consensus all go through it, so they agree on which
// results are votes.
std::optional<base::NormalizedRect> voteBox(const inference::TouchTargetPerModelResult& result) {
  if (result.found != true || !result.bbox) return std::nullopt;
  return rectOf(*result.bbox);
}

std::vector<inference::TouchTargetPerModelResult> triangulationBoxesInRegion(
    const std::vector<inference::TouchTargetPerModelResult>& results, const base::NormalizedRect& region) {
  std::vector<inference::TouchTargetPerModelResult> inside;
  for (const auto& result : results) {
    // The centre decides, not the overlap: a box reaching far beyond the region still counts when
    // its middle is inside, and one that only cuts into it from outside does not.
    if (auto box = voteBox(result); box && pointInRect(centre(*box), region)) inside.push_back(result);
  }
  return inside;
}

// Finds the largest set of votes in which every pair agrees, trying each subset as a bit mask;
// among sets of equal size the one with the highest sum of pairwise overlaps wins. The work
// doubles with each vote, and the mask has 32 bits, so kMaxTriangulationVotes must stay small and
// below 32.
std::vector<inference::TouchTargetPerModelResult> clusterTriangulationBoxes(
    const std::vector<inference::TouchTargetPerModelResult>& results, double iouThreshold) {
  std::vector<std::size_t> voters;
  std::vector<base::NormalizedRect> boxes;
  // The cap counts votes with a box, not results, so results without one take up no place.
  // `voters` leads from a bit of the mask back to the index in `results`.
  for (std::size_t i = 0; i < results.size() && voters.size() < kMaxTriangulationVotes; ++i) {
    if (auto box = voteBox(results[i])) {
      voters.push_back(i);
      boxes.push_back(*box);
    }
  }
  const std::size_t n = boxes.size();
  if (n < 2) return {};
  // Only the half with i < j is filled, and the loops below read only that half.
  std::vector<std::vector<char>> agree(n, std::vector<char>(n, 0));
  std::vector<std::vector<double>> iou(n, std::vector<double>(n, 0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      agree[i][j] = boxesAgree(boxes[i], boxes[j], iouThreshold);
      iou[i][j] = intersectionOverUnion(boxes[i], boxes[j]);
    }
  }
  std::uint32_t bestMask = 0;
  int bestSize = 0;
  double bestScore = 0;
  for (std::uint32_t mask = 1; mask < (std::uint32_t{1} << n); ++mask) {
    const int size = std::popcount(mask);
    // A smaller set than the best can no longer win, but one of equal size has to go on, since its
    // score may be higher.
    if (size < 2 || size < bestSize) continue;
    bool ok = true;
    double score = 0;
    for (std::size_t i = 0; i < n && ok; ++i) {
      if (!(mask >> i & 1)) continue;
      for (std::size_t j = i + 1; j < n; ++j) {
        if (!(mask >> j & 1)) continue;
        // One pair that disagrees rules out the whole subset. If A agrees with B and B with C but
        // A not with C, the three fail and the pairs AB and BC compete on overlap.
        if (!agree[i][j]) {
          ok = false;
          break;
        }
        score += iou[i][j];
      }
    }
    if (!ok) continue;
    // Sizes below the best were skipped above, so the score only ever decides between equal sizes.
    // With pairs 0-1 at an overlap of 0.5 and 2-3 at 0.7, mask 3 is taken first and mask 12 then
    // replaces it. A full tie keeps the earlier mask, so the same votes in the same order give the
    // same cluster.
    if (size > bestSize || score > bestScore) {
      bestMask = mask;
      bestSize = size;
      bestScore = score;
    }
  }
  std::vector<inference::TouchTargetPerModelResult> cluster;
  for (std::size_t i = 0; i < n; ++i) {
    if (bestMask >> i & 1) cluster.push_back(results[voters[i]]);
  }
  return cluster;
}

// Takes the median of centres and sizes separately, so one stray vote moves the box little.
// Centres at x = 0.50, 0.52 and 0.60 with widths 0.10, 0.12 and 0.20 give a centre of 0.52 and a
// width of 0.12, so the left edge is 0.46. With fewer than two usable boxes `fallback` is
// returned.
base::NormalizedRect consensusBox(const std::vector<inference::TouchTargetPerModelResult>& cluster,
                                  const base::NormalizedRect& fallback) {
  std::vector<double> xs, ys, ws, hs;
  for (const auto& vote : cluster) {
    if (auto box = voteBox(vote)) {
      xs.push_back(box->midX());
      ys.push_back(box->midY());
      ws.push_back(box->width);
      hs.push_back(box->height);
    }
  }
  if (xs.size() < 2) return fallback;
  const double w = median(ws), h = median(hs);
  return {median(xs) - w / 2, median(ys) - h / 2, w, h};
}

// Containment is 1 both for a tile inside the box and for a box inside a big tile, so the score
// alone cannot tell a button from the card around it. Two or more tiles at the threshold are
// ambiguous whichever scores best; a single one must also pass the centre test below.
ConsensusTileMatch matchConsensusBoxToTiles(const base::NormalizedRect& box, const std::vector<vision::GridTile>& tiles) {
  const vision::GridTile* best = nullptr;
  double bestContainment = 0;
  std::vector<vision::GridTile> matching;
  for (const auto& tile : tiles) {
    const double c = containment(box, tile.contour.boundingBox);
    // The first tile becomes the best even with no overlap, and a tie keeps the earlier tile.
    if (!best || c > bestContainment) {
      best = &tile;
      bestContainment = c;
    }
    if (c >= kTileMatchContainment) matching.push_back(tile);
  }
  using Kind = ConsensusTileMatch::Kind;
  if (matching.size() >= 2) return {Kind::ambiguousContainer, std::move(matching), bestContainment};
  if (best && bestContainment >= kTileMatchContainment) {
    // A 0.1 by 0.04 box in the corner of a 0.8 by 0.3 card has containment 1, but the card's
    // centre lies outside the box, so it is a loose enclosure and not a hit.
    const auto kind = pointInRect(centre(best->contour.boundingBox), box) ? Kind::uniqueTightHit : Kind::looseEnclosure;
    return {kind, {*best}, bestContainment};
  }
  return {Kind::noMatch, {}, best ? bestContainment : 0};
}

vision::GridTile tileFromTriangulationBox(const vision::GridTile& templateTile, const base::NormalizedRect& rect) {
  vision::GridTile tile;
  tile.image = templateTile.image;
  tile.id = templateTile.id;
  tile.parentTileID = templateTile.parentTileID;
  tile.recursionDepth = templateTile.recursionDepth;
  // The fresh contour leaves the template's recognised text and other contour data behind, since
  // they describe the template's box and not this one; image, id, parent and depth carry over.
  tile.contour = vision::Contour{};
  tile.contour.boundingBox = rect;
  tile.mergedContourCount = 1;
  tile.isComposedOnlyOfOCRContours = false;
  tile.localBoundingBox = rect;
  tile.isFromTriangulationOverride = true;
  return tile;
}

// --- The engine's triangulation --------------------------------------------------------------

TriangulationOutcome TapRoad::triangulateTouchTarget(const std::string& prompt, const vision::Image& screenshot,
                                                     const base::NormalizedRect& focus,
                                                     const base::CancellationToken& token) {
  // The last request's hint goes first, because the early returns below write none of their own.
  clearTriangulationHint();
  // The label is cut to 40 graphemes, while the prompt goes out whole. The focus region is not
  // sent; it is applied to the votes in the answer.
  const auto answer = with_.ai.requestTouchTargetTriangulation("triangulation: '" + std::string(base::firstGraphemes(prompt, 40)) + "'", prompt,
                                                                screenshot, with_.ai.targetIsAndroid(), token);
  // No answer at all is noted as a failure; an answer that settles nothing is noted as an answer
  // further down.
  if (!answer) {
    noteAIFailure("touch-target triangulation");
    return {};
  }
  const auto consensusFromService = answer->consensusBbox ? rectOf(*answer->consensusBbox) : std::nullopt;
  // The mode is required as well, since the messages and outcomes below read it unchecked.
  if (!consensusFromService || !answer->mode) {
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "[Triangulation] no consensus (" + std::to_string(answer->modelsResponding) + "/" +
                       std::to_string(answer->perModelResults.size()) + " responding) \u2014 falling through to grid");
    noteAIAnswer("touch-target triangulation found no consensus (" + std::to_string(answer->modelsResponding) +
                 (answer->modelsResponding == 1 ? " model" : " models") + " responding)");
    return {};
  }
  // The in-region votes are a subset of these, so the subtraction in the message cannot wrap. With
  // five results, four boxes and one of them in the region, it reports 3 outside and 1 left.
  std::size_t votes = 0;
  for (const auto& result : answer->perModelResults) votes += voteBox(result) ? 1 : 0;
  const auto inRegion = triangulationBoxesInRegion(answer->perModelResults, focus);
  if (inRegion.size() < 2) {
    engine_.update(&EngineStatus::lastAnalysisResult,
                   "[Triangulation] " + std::to_string(votes - inRegion.size()) + " vote(s) outside ROI, " +
                       std::to_string(inRegion.size()) +
                       " in-ROI box(es) left (<2 needed) \u2014 no trustworthy consensus, falling through to grid");
    noteAIAnswer("touch-target triangulation placed fewer than two boxes in the step's region");
    return {};
  }
  const auto cluster = clusterTriangulationBoxes(inRegion, kTriangulationIoUThreshold);
  if (cluster.size() < 2) {
    engine_.update(&EngineStatus::lastAnalysisResult, "[Triangulation] " + std::to_string(inRegion.size()) +
                                                          " in-ROI vote(s) but no 2 converge (IoU < " +
                                                          formatFixed(kTriangulationIoUThreshold, 2) +
                                                          ") \u2014 brains didn't agree, falling through to grid");
    noteAIAnswer("the models of touch-target triangulation did not agree on one place");
    return {};
  }
  // The box is worked out again from the in-region cluster, so votes outside the region have no
  // pull on it.
  const auto consensus = consensusBox(cluster, *consensusFromService);
  std::vector<base::NormalizedPoint> centres;
  // Reading voteBox unchecked holds because clustering keeps only votes that have a box.
  for (const auto& vote : cluster) centres.push_back(centre(*voteBox(vote)));

  std::optional<std::pair<double, double>> screenSize;
  if (auto frame = engine_.latestScreenshot()) {
    screenSize = std::pair{double(frame->pixelWidth()), double(frame->pixelHeight())};
  }
  const auto focusRect = paddedTargetRect(screenSize, consensus, {0, 0, 1, 1});
  // The focus moves once the models agree, whether or not a tile is then hit, and is written only
  // when it differs.
  if (engine_.status().currentFocusROI != focusRect) engine_.update(&EngineStatus::currentFocusROI, focusRect);

  // With no vision map the list stays empty, which ends in no match rather than an error.
  std::vector<vision::GridTile> tiles;
  if (const auto& map = engine_.analysis().lastVisionMap; map && map->tiles) tiles = *map->tiles;
  const auto match = matchConsensusBoxToTiles(consensus, tiles);
  const std::string models = joined(answer->contributingModels, ",");
  using Kind = ConsensusTileMatch::Kind;
  // Only one tile whose centre lies in the box is tapped straight away; the other kinds leave the
  // choice to the grid.
  if (match.kind == Kind::uniqueTightHit) {
    const auto& tile = match.tiles.front();
    engine_.update(&EngineStatus::lastAnalysisResult, "[Triangulation] direct hit on tile " + std::to_string(tile.id) +
                                                          " (containment=" + formatFixed(match.containment, 2) +
                                                          ") \u2014 mode=" + *answer->mode + " cluster=[" + models +
                                                          "]");
    return {TriangulationOutcome::Kind::directHit, tile, *answer->mode, answer->contributingModels};
  }
  std::string message;
  if (match.kind == Kind::ambiguousContainer) {
    std::vector<std::string> ids;
    for (const auto& tile : match.tiles) ids.push_back(std::to_string(tile.id));
    message = "[Triangulation] consensus box matches " + std::to_string(match.tiles.size()) + " tiles [" +
              joined(ids, ",") + "] \u2014 \"which tile?\" still open, grid decides (authoritative; box spans tiles)";
    triangulationHint_->spansSeveralTiles = true;
  } else {
    // A loose enclosure comes here too, so this message can show a containment as high as 1.00.
    message = "[Triangulation] bbox produced but no contour matched (best containment=" + formatFixed(match.containment, 2) +
              ") \u2014 mode=" + *answer->mode + " cluster=[" + models + "] \u2014 verifying via grid";
  }
  triangulationHint_->consensusRect = consensus;
  triangulationHint_->mode = *answer->mode;
  triangulationHint_->modelCenters = std::move(centres);
  triangulationHint_->summary = message;
  noteAIAnswer("touch-target triangulation agreed on a box (" + std::to_string(cluster.size()) +
               " models) that does not single out one element");
  engine_.update(&EngineStatus::lastAnalysisResult, message);
  return {TriangulationOutcome::Kind::fallThroughVerify, std::nullopt, *answer->mode, answer->contributingModels};
}

}  // namespace quarnel::automation
