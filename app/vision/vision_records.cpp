/*
 * Locates text inside a recognised line, flattens merged screen elements and converts normalised
 * rectangles to and from JSON. The text search moves from measured boxes to an estimate: a single
 * word first, then a run of neighbouring words, then a share of the line's width. Nothing here
 * keeps state between calls.
 */
#include "app/vision/vision_records.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace quarnel::vision {

std::optional<NormalizedRect> OCRResult::rectFor(std::string_view needle) const {
  const std::string query = std::string(base::trimmed(base::lowercased(needle), base::TrimSet::whitespace));
  if (query.empty()) return std::nullopt;
  const std::string lowerText = base::lowercased(text);
  const std::size_t found = lowerText.find(query);
  if (found == std::string::npos) return std::nullopt;

  for (const auto& word : wordRects)
    if (base::lowercased(word.word) == query) return word.rect;

  if (wordRects.size() > 1) {
    // Words are joined with one space, so the query "sign in" matches the neighbours "Sign" and
    // "in". That query has 7 graphemes, so a run is given up once it is longer than 17.
    const std::size_t limit = base::graphemeCount(query) + 10;
    for (std::size_t start = 0; start < wordRects.size(); ++start) {
      std::string running;
      std::optional<NormalizedRect> box;
      for (std::size_t i = start; i < wordRects.size(); ++i) {
        if (!running.empty()) running += ' ';
        running += base::lowercased(wordRects[i].word);
        box = box ? box->united(wordRects[i].rect) : wordRects[i].rect;
        if (running == query) return box;
        if (base::graphemeCount(running) > limit) break;
      }
    }
  }

  const double n = static_cast<double>(base::graphemeCount(lowerText));
  if (n == 0) return std::nullopt;
  // find counts bytes; counting graphemes up to each offset makes a multi-byte character weigh
  // one. For "log" in "Catalog 2", s is 4/9 and e is 7/9.
  const double s = base::graphemeCount(std::string_view(lowerText).substr(0, found)) / n;
  const double e = base::graphemeCount(std::string_view(lowerText).substr(0, found + query.size())) / n;
  return NormalizedRect{rect.x + rect.width * s, rect.y, (e - s) * rect.width, rect.height};
}

namespace {
void appendLeaves(const std::vector<Contour>& contours, std::vector<Contour>& out) {
  for (const auto& c : contours) {
    // An empty source list counts as no sources and keeps the element itself; a merged element is
    // replaced by its sources, depth first.
    if (c.sourceContours && !c.sourceContours->empty())
      appendLeaves(*c.sourceContours, out);
    else
      out.push_back(c);
  }
}
}  // namespace

std::vector<Contour> Contour::leaves(const std::vector<Contour>& contours) {
  std::vector<Contour> out;
  appendLeaves(contours, out);
  return out;
}

}  // namespace quarnel::vision

void nlohmann::adl_serializer<quarnel::base::NormalizedRect>::to_json(nlohmann::json& json,
                                                                      const quarnel::base::NormalizedRect& r) {
  json = nlohmann::json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

void nlohmann::adl_serializer<quarnel::base::NormalizedRect>::from_json(const nlohmann::json& json,
                                                                        quarnel::base::NormalizedRect& r) {
  // A missing key or a string value throws, and fields read before it stay overwritten.
  r.x = json.at("x").get<double>();
  r.y = json.at("y").get<double>();
  r.width = json.at("width").get<double>();
  r.height = json.at("height").get<double>();
}
