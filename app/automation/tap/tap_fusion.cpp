// Reconciling the AI's grid pick with the triangulation hint: the grid tile confirmed, or a
// tile on the point fused from the grid's vote and the models' box centres; and the consensus
// box as a last resort when the grid gave nothing.
#include <algorithm>
#include <cmath>

#include "app/automation/engine_context.hpp"
#include "app/automation/tap/tap_road.hpp"
#include "app/automation/tap/tap_triangulation.hpp"

namespace quarnel::automation {

// Settles where to tap once the grid pass has picked a tile, and needs triangulationHint_ to be
// set. Without a consensus box the pick is returned as it came and the hint stays in place. Past
// that check the hint is used up on every path, and the result is either the pick with its own
// offset or a new box around the fused point with no offset.
std::pair<vision::GridTile, std::optional<base::NormalizedPoint>> TapRoad::verifyTileWithTriangulation(
    const vision::GridTile& tile, std::optional<base::NormalizedPoint> offset) {
  // A copy, because clearTriangulationHint() runs below while the box, centres and summary are
  // still read afterwards.
  const auto hint = *triangulationHint_;
  if (!hint.consensusRect) return {tile, offset};
  const std::string prefix =
      joinAnalysisText(hint.summary.value_or(""), engine_.status().lastAnalysisResult.value_or(""));
  const auto& box = tile.contour.boundingBox;
  const std::string c = formatFixed(containment(*hint.consensusRect, box), 2);
  const std::string id = std::to_string(tile.id);
  clearTriangulationHint();

  // When the box covered several tiles, the model centres cannot tell which of them is meant, so
  // they get no vote here.
  if (hint.spansSeveralTiles) {
    engine_.update(&EngineStatus::lastAnalysisResult,
                   prefix + " | [Verify] ambiguous container \u2192 grid pick " + id +
                       " is authoritative (box spanned tiles; model centers row-blind, not fused) \u2192 tapping grid "
                       "tile (containment=" +
                       c + ")");
    return {tile, offset};
  }
  if (!hint.modelCenters || hint.modelCenters->empty()) {
    engine_.update(&EngineStatus::lastAnalysisResult,
                   prefix + " | [Verify] no model centers to fuse \u2014 tapping grid tile " + id);
    return {tile, offset};
  }
  // An offset from the AI may lie outside the tile or not be a number at all.
  const auto clampUnit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; };
  // The offset is a fraction of the tile's box, and the middle is used when there is none. An
  // offset of (1.4, NaN) becomes (1.0, 0.5).
  const base::NormalizedPoint f = offset ? base::NormalizedPoint{clampUnit(offset->x), clampUnit(offset->y)}
                                         : base::NormalizedPoint{0.5, 0.5};
  std::vector<double> xs, ys;
  for (const auto& point : *hint.modelCenters) {
    xs.push_back(point.x);
    ys.push_back(point.y);
  }
  // The grid's vote is converted to the coordinates of the model centres: a box starting at 0.2
  // with width 0.1 and fraction 0.5 votes for x = 0.25. It counts as one voter among the centres.
  xs.push_back(box.minX() + box.width * f.x);
  ys.push_back(box.minY() + box.height * f.y);
  // Each axis takes its own median, so one stray voter does not drag the point: 0.30, 0.31 and
  // 0.70 give 0.31. The x and y may come from different voters, so the point can be one that
  // nobody voted for.
  const base::NormalizedPoint fused{median(xs), median(ys)};
  const std::string at = "(" + formatFixed(fused.x, 3) + ", " + formatFixed(fused.y, 3) + ")";

  // The picked tile's own box is tested first, since a tile from the narrowing may not be in the
  // map. With no map or an empty one there is nothing to veto with, and the fused point stands.
  if (const auto& map = engine_.analysis().lastVisionMap;
      map && map->tiles && !map->tiles->empty() && !pointInRect(fused, box)) {
    const bool onSomeTile = std::any_of(map->tiles->begin(), map->tiles->end(), [&](const vision::GridTile& other) {
      return pointInRect(fused, other.contour.boundingBox);
    });
    if (!onSomeTile) {
      engine_.update(&EngineStatus::lastAnalysisResult,
                     prefix + " | [Verify] fusion VETOED \u2014 fused point " + at +
                         " lands on NO detected contour (gap between elements); grid pick " + id +
                         " is the only voter anchored to a real element \u2192 tapping grid tile");
      return {tile, offset};
    }
  }
  const auto& consensus = *hint.consensusRect;
  // Keeps the size of the consensus box but centres it on the fused point: (0.5, 0.4) with size
  // 0.2 by 0.1 starts at (0.4, 0.35).
  const base::NormalizedRect fusedBox{fused.x - consensus.width / 2, fused.y - consensus.height / 2, consensus.width,
                                      consensus.height};
  // Changes only the wording of the status; the fused point is used whether or not the tile
  // agrees.
  const bool agrees = containment(consensus, box) >= kTileMatchContainment;
  engine_.update(&EngineStatus::lastAnalysisResult,
                 prefix + " | [Verify] tile+triangulation FUSED (" + std::to_string(xs.size()) +
                     " voters, grid\u2194tri containment=" + c + " \u2192 " +
                     (agrees ? "tile agrees" : "tile is a minority voter") + ") \u2192 tap " + at);
  // The offset has already been counted in the vote and was a fraction of the old box, so it must
  // not be applied to the new one.
  return {tileFromTriangulationBox(tile, fusedBox), std::nullopt};
}

// Builds a tile from the consensus box alone, with `source` serving as the tile to start from, not
// as a choice. Returns nothing, and leaves the hint untouched, when there is no box or no source;
// otherwise the hint is used up.
std::optional<vision::GridTile> TapRoad::triangulationFallbackTile(const vision::GridTile* source) {
  if (!triangulationHint_->consensusRect || !source) return std::nullopt;
  const auto hint = *triangulationHint_;
  clearTriangulationHint();
  engine_.update(&EngineStatus::lastAnalysisResult,
                 joinAnalysisText(hint.summary.value_or(""), engine_.status().lastAnalysisResult.value_or("")) +
                     " | [Verify] grid produced no usable tile \u2014 FALLBACK to triangulation bbox (mode=" +
                     hint.mode.value_or("") + ")");
  return tileFromTriangulationBox(*source, *hint.consensusRect);
}

}  // namespace quarnel::automation
