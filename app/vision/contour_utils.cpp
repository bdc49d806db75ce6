/*
 * Turns detected outlines into screen elements. processContours filters by size, drops a frame
 * that nearly matches the reference rectangle, removes noise in embedded images, then runs the
 * nested, proximal, single-child and text passes, each on the list the previous one returned.
 * Boxes are joined by ContourUtils::merge or mergeAll, which build a new Contour and keep the
 * originals as its sources. The passes share no state, but parent maps hold indices into one
 * particular list and must be rebuilt once that list is reordered or shortened.
 */
#include "app/vision/contour_utils.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace quarnel::vision {
namespace {

std::vector<Contour> selfOrSources(const Contour& c) {
  if (c.sourceContours) return *c.sourceContours;
  return {c};
}

// A lone result passes through unchanged and two missing ones give nothing, so a caller can fold a
// list starting from an empty value.
std::optional<OCRResult> joinTwo(const std::optional<OCRResult>& first, const std::optional<OCRResult>& second) {
  if (first && second) {
    OCRResult out{first->rect.united(second->rect), first->text + " " + second->text, first->wordRects};
    out.wordRects.insert(out.wordRects.end(), second->wordRects.begin(), second->wordRects.end());
    return out;
  }
  return first ? first : second;
}

}  // namespace

Contour ContourUtils::merge(const Contour& child, const Contour& parent) {
  Contour out;
  out.rawValue = parent.rawValue ? parent.rawValue : child.rawValue;
  out.boundingBox = parent.boundingBox.united(child.boundingBox);
  out.ocrResult = joinTwo(parent.ocrResult, child.ocrResult);
  // Both sides are replaced by their sources before joining, so repeated merges keep one flat list
  // with the parent's parts first.
  std::vector<Contour> parts = selfOrSources(parent);
  std::vector<Contour> childParts = selfOrSources(child);
  parts.insert(parts.end(), childParts.begin(), childParts.end());
  out.sourceContours = Contour::leaves(parts);
  return out;
}

// The list must not be empty, since front() is read unconditionally. Unlike merge, this keeps the
// first element's platform contour even when it is null and a later element has one.
Contour ContourUtils::mergeAll(const std::vector<Contour>& contours) {
  Contour out;
  out.rawValue = contours.front().rawValue;
  out.boundingBox = contours.front().boundingBox;
  std::vector<OCRResult> texts;
  for (const auto& c : contours) {
    out.boundingBox = out.boundingBox.united(c.boundingBox);
    if (c.ocrResult) texts.push_back(*c.ocrResult);
  }
  out.ocrResult = mergeOCRResults(texts);
  out.sourceContours = Contour::leaves(contours);
  return out;
}

std::optional<OCRResult> ContourUtils::mergeOCRResults(const std::vector<OCRResult>& results) {
  std::optional<OCRResult> out;
  for (const auto& r : results) out = joinTwo(out, r);
  return out;
}

// Two equal boxes become each other's parent, so following this map upwards can run in a circle:
// code that climbs it needs its own stop.
ParentMap ContourUtils::containmentParents(const std::vector<Contour>& contours) {
  ParentMap parents;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    std::optional<std::size_t> best;
    for (std::size_t j = 0; j < contours.size(); ++j) {
      if (j == i || !contours[j].boundingBox.contains(contours[i].boundingBox)) continue;
      // The strict comparison keeps the earliest of equally small containers.
      if (!best || contours[j].boundingBox.area() < contours[*best].boundingBox.area()) best = j;
    }
    if (best) parents[i] = *best;
  }
  return parents;
}

ChildrenMap ContourUtils::containmentChildren(const ParentMap& parents) {
  ChildrenMap children;
  for (const auto& [child, parent] : parents) children[parent].push_back(child);
  return children;
}

std::vector<Contour> HierarchicalMerger::sortedByAreaAscending(std::vector<Contour> contours) {
  std::stable_sort(contours.begin(), contours.end(), [](const Contour& a, const Contour& b) {
    return a.boundingBox.area() < b.boundingBox.area();
  });
  return contours;
}

// Works depth first from the elements without a container, so a child has its final form before
// its container takes it in: with A around B around C, C joins B and the result joins A. A
// container with two or more children keeps them separate. Survivors stay in input order.
std::vector<Contour> HierarchicalMerger::collapseSingleChildChains(const std::vector<Contour>& contours) {
  if (contours.empty()) return contours;
  const ParentMap parents = ContourUtils::containmentParents(contours);
  const ChildrenMap children = ContourUtils::containmentChildren(parents);
  std::vector<Contour> collapsed = contours;
  std::vector<bool> absorbed(contours.size(), false);
  std::vector<bool> done(contours.size(), false);

  std::function<void(std::size_t)> collapse = [&](std::size_t e) {
    if (done[e]) return;
    done[e] = true;
    auto it = children.find(e);
    if (it == children.end()) return;
    for (std::size_t child : it->second) collapse(child);
    if (it->second.size() == 1) {
      std::size_t child = it->second.front();
      collapsed[e] = ContourUtils::merge(collapsed[child], collapsed[e]);
      absorbed[child] = true;
    }
  };
  // Equal boxes that contain each other have no root above them, so neither they nor the elements
  // below them are reached, and they come out unchanged.
  for (std::size_t i = 0; i < contours.size(); ++i)
    if (!parents.contains(i)) collapse(i);

  std::vector<Contour> out;
  for (std::size_t i = 0; i < contours.size(); ++i)
    if (!absorbed[i]) out.push_back(collapsed[i]);
  return out;
}

namespace {

// A container with an area of at most 0.03 absorbs a child of whatever size; a larger one needs a
// child covering at least 0.6 of it. A 0.25 × 0.125 parent (0.03125) refuses a 0.25 × 0.0625 child
// (0.5) but takes a 0.25 × 0.078125 one (0.625).
bool absorbs(const Contour& child, const Contour& parent) {
  const double parentArea = parent.boundingBox.area();
  const double childArea = child.boundingBox.area();
  // The negated test also refuses a NaN parent area, not just zero and negative ones.
  if (!(parentArea > 0) || std::isnan(childArea)) return false;
  return parentArea <= 0.03 || childArea / parentArea >= 0.6;
}

}  // namespace

// A sweep records merges in pending and absorbed and leaves list untouched, so the indices in
// parents stay valid until it ends. A parent's box already encloses the child's, so merging
// doesn't change the containment either. A sweep that changes something removes at least one
// element, so the loop ends, with the result in ascending area order.
std::vector<Contour> HierarchicalMerger::mergeNestedContours(std::vector<Contour> list, std::int64_t levels) {
  if (list.empty()) return list;
  for (;;) {
    list = sortedByAreaAscending(std::move(list));
    const ParentMap parents = ContourUtils::containmentParents(list);
    std::set<std::size_t> absorbed;
    std::map<std::size_t, Contour> pending;
    bool changed = false;
    auto formOf = [&](std::size_t k) -> const Contour& {
      auto it = pending.find(k);
      return it != pending.end() ? it->second : list[k];
    };

    for (std::size_t i = 0; i < list.size(); ++i) {
      if (absorbed.contains(i)) continue;
      auto parentIt = parents.find(i);
      if (parentIt == parents.end()) continue;
      const std::size_t p = parentIt->second;
      // A parent absorbed earlier in this sweep takes nothing more; the child waits for the next
      // sweep, which finds its container anew. This also stops equal boxes from absorbing each
      // other.
      if (absorbed.contains(p)) continue;
      if (!absorbs(formOf(i), formOf(p))) continue;

      Contour merged = ContourUtils::merge(formOf(i), formOf(p));
      pending[p] = merged;
      absorbed.insert(i);
      changed = true;

      std::size_t current = p;
      // The merge above counts as the first level, so levels = 2 allows one more step up, and a
      // value of 1 or less allows none.
      for (std::int64_t remaining = levels - 1; remaining > 0; --remaining) {
        auto up = parents.find(current);
        if (up == parents.end() || absorbed.contains(up->second)) break;
        const std::size_t g = up->second;
        if (!absorbs(merged, formOf(g))) break;
        merged = ContourUtils::merge(merged, formOf(g));
        pending[g] = merged;
        absorbed.insert(current);
        current = g;
      }
    }

    for (auto& [index, form] : pending) list[index] = form;
    std::vector<Contour> next;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!absorbed.contains(i)) next.push_back(std::move(list[i]));
    list = std::move(next);
    if (!changed) return list;
  }
}

std::vector<Contour> HierarchicalMerger::attachTextContours(const std::vector<Contour>& contours,
                                                            const std::vector<Contour>& textContours,
                                                            const ContourProcessingConfig& config) {
  std::vector<Contour> list = sortedByAreaAscending(contours);
  std::vector<Contour> remaining = textContours;

  // Smaller elements choose first, so a consumed line belongs to the tightest element around it
  // and is out of reach for larger ones.
  for (auto& u : list) {
    std::vector<Contour> contained;
    for (const auto& t : remaining)
      if (u.boundingBox.contains(t.boundingBox)) contained.push_back(t);
    if (contained.empty()) continue;
    std::vector<OCRResult> withText;
    for (const auto& t : contained)
      if (t.ocrResult) withText.push_back(*t.ocrResult);
    if (withText.empty()) continue;

    // Replaces text the element already had, rather than adding to it.
    u.ocrResult = ContourUtils::mergeOCRResults(withText);
    std::vector<Contour> sources = u.sourceContours.value_or(std::vector<Contour>{});
    sources.insert(sources.end(), contained.begin(), contained.end());
    u.sourceContours = std::move(sources);

    const double area = u.boundingBox.area();
    double coverage = 1;
    if (area > 0) {
      double sum = 0;
      for (const auto& t : contained) sum += t.boundingBox.area();
      coverage = sum / area;
    }
    // With the default limits, a 0.3 × 0.05 element (0.015) around a 0.2 × 0.03 line (0.006) has
    // coverage 0.4 and consumes it. A 0.3 × 0.0125 line gives 0.25 and stays available to larger
    // elements.
    if (area <= config.maxAbsorbingParentArea && coverage >= config.minChildCoverage) {
      std::erase_if(remaining, [&](const Contour& r) {
        return std::any_of(contained.begin(), contained.end(), [&](const Contour& c) { return c.uuid == r.uuid; });
      });
    }
  }

  if (config.propagateContainedText) {
    // Runs from small to large, so text an inner element has just received is passed on again and
    // can repeat further out, unless clearPropagatedText empties each giver as soon as it has been
    // read.
    for (std::size_t a = 0; a < list.size(); ++a) {
      Contour copy = list[a];
      for (std::size_t b = 0; b < list.size(); ++b) {
        if (b == a || !list[b].ocrResult || !copy.boundingBox.contains(list[b].boundingBox)) continue;
        copy.ocrResult = joinTwo(copy.ocrResult, list[b].ocrResult);
        if (config.clearPropagatedText) list[b].ocrResult.reset();
      }
      list[a].ocrResult = std::move(copy.ocrResult);
    }
  }

  list.insert(list.end(), remaining.begin(), remaining.end());
  return list;
}

std::size_t ProximalContourMerger::find(std::size_t k, std::vector<std::size_t>& parents) {
  if (parents[k] == k) return k;
  const std::size_t root = find(parents[k], parents);
  parents[k] = root;
  return root;
}

// Groups of one go through mergeAll too, so even an unjoined element leaves as a new Contour with
// the old one as its source.
std::vector<Contour> ProximalContourMerger::mergeGroups(const std::map<std::size_t, std::vector<Contour>>& groups) {
  std::vector<Contour> out;
  for (const auto& [root, members] : groups) out.push_back(ContourUtils::mergeAll(members));
  return out;
}

// The size limits apply to the union of a pair, not to the whole group: three boxes 0.3 wide, each
// overlapping the next by 0.05, join into one 0.8 wide despite a limit of 0.75. A joined box may
// reach new neighbours, so rounds repeat until no group has two members.
std::vector<Contour> ProximalContourMerger::merge(const std::vector<Contour>& contours,
                                                  const ContourProcessingConfig& config, double horizontalGap,
                                                  double verticalGap) {
  std::vector<Contour> list = contours;
  for (;;) {
    const std::size_t n = list.size();
    std::vector<std::size_t> parents(n);
    for (std::size_t k = 0; k < n; ++k) parents[k] = k;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) {
        const NormalizedRect& a = list[i].boundingBox;
        const NormalizedRect& b = list[j].boundingBox;
        const NormalizedRect u = a.united(b);
        if (u.width >= config.proximalMaxMergedWidth) continue;
        // Both boxes grow by the gap on each side, so elements up to twice the gap apart can join.
        const NormalizedRect ga{a.x - horizontalGap, a.y - verticalGap, a.width + 2 * horizontalGap, a.height + 2 * verticalGap};
        const NormalizedRect gb{b.x - horizontalGap, b.y - verticalGap, b.width + 2 * horizontalGap, b.height + 2 * verticalGap};
        if (!ga.intersects(gb) || a.contains(b) || b.contains(a)) continue;
        if (u.height >= config.proximalMaxMergedHeight) continue;
        const std::size_t ri = find(i, parents), rj = find(j, parents);
        if (ri != rj) parents[rj] = ri;
      }
    }
    // Keyed by the smallest member index, so the groups keep the order of their first members.
    std::map<std::size_t, std::vector<Contour>> groups;
    // A root need not be its group's smallest index: after 0 and 3 join, joining 1 and 3 puts 0
    // under 1. emplace keeps the first k seen for a root, which is the smallest.
    std::map<std::size_t, std::size_t> firstMemberOfRoot;
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t root = find(k, parents);
      auto [it, inserted] = firstMemberOfRoot.emplace(root, k);
      groups[it->second].push_back(list[k]);
    }
    const std::size_t groupCount = groups.size();
    list = mergeGroups(groups);
    if (groupCount == n) return list;
  }
}

std::vector<Contour> ContourUtils::processContours(const std::vector<Contour>& detected,
                                                   const std::vector<Contour>& textContours,
                                                   const std::vector<EmbeddedImageDetection::Prediction>& embeddedImages,
                                                   const ContourProcessingConfig& config, double imagePixelWidth,
                                                   double imagePixelHeight, const NormalizedRect& referenceRect) {
  std::vector<Contour> sized;
  for (const auto& c : detected) {
    const double w = c.boundingBox.width, h = c.boundingBox.height;
    if (std::isnan(w) || std::isnan(h)) continue;
    if (w >= config.minWidth && w <= config.maxWidth && h >= config.minHeight && h <= config.maxHeight)
      sized.push_back(c);
  }

  std::vector<Contour> framed;
  // Negative sides count as zero, so two of them can't multiply into a positive area.
  const double referenceArea = std::max(0.0, referenceRect.width) * std::max(0.0, referenceRect.height);
  for (const auto& c : sized) {
    auto overlap = c.boundingBox.intersection(referenceRect);
    bool dropped = false;
    if (overlap && overlap->width > 0 && overlap->height > 0) {
      const double a = overlap->area();
      const double u = c.boundingBox.area() + referenceArea - a;
      if (u > 0 && a / u >= 0.9) {
        int centres = 0;
        // Counts over sized rather than framed, so a contour dropped earlier still counts as
        // content of the next one.
        for (const auto& other : sized) {
          if (other.uuid == c.uuid) continue;
          const NormalizedRect& b = other.boundingBox;
          const NormalizedRect& box = c.boundingBox;
          if (b.midX() >= box.minX() && b.midX() <= box.maxX() && b.midY() >= box.minY() && b.midY() <= box.maxY())
            ++centres;
        }
        dropped = centres >= 2;
      }
    }
    if (!dropped) framed.push_back(c);
  }

  std::vector<Contour> list =
      EmbeddedImageNoiseReducer::filterContours(framed, embeddedImages, imagePixelWidth, imagePixelHeight);
  // Text attaches last, to boxes that no longer change. The zero gaps limit proximal joining to
  // elements that overlap or touch.
  list = HierarchicalMerger::mergeNestedContours(std::move(list), config.maxAbsorptionLevels);
  if (config.proximalMergingEnabled) list = ProximalContourMerger::merge(list, config, 0, 0);
  list = HierarchicalMerger::collapseSingleChildChains(list);
  return HierarchicalMerger::attachTextContours(list, textContours, config);
}

}  // namespace quarnel::vision
