#include "app/automation/tap/tap_line_match.hpp"

#include <algorithm>
#include <utility>

#include "app/automation/tap/tap_text_match.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

using vision::OCRWordResult;

// Wider than any space between the words of one label: this many letters of the line's size.
constexpr double kLineGapLetters = 2.5;

double overlapShare(const base::NormalizedRect& a, const base::NormalizedRect& b) {
  const auto common = a.intersection(b);
  const double smaller = std::min(a.area(), b.area());
  return common && smaller > 0 ? common->area() / smaller : 0;
}

bool verticallyTogether(const base::NormalizedRect& a, const base::NormalizedRect& b) {
  const double overlap = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
  return overlap >= 0.5 * std::min(a.height, b.height);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A word of a tile's text: its box and where it stands in the text. The words are the letters
// and digits of the text (punctuation that touches them, the slash of "/order", is not theirs),
// in the text's order: a merged tile's text is its parts' texts joined, and its words theirs.
struct Placed {
  const OCRWordResult* word;
  std::size_t index;       // among the tile's words
  std::size_t begin, end;  // the space-separated part of the text the word stands in
};

struct Line {
  std::string text;
  base::NormalizedRect box;
};

// The lines of a tile's text, each as the part of the text it covers: the words on one row, cut
// where the gap between two words is wider than kLineGapLetters letters or where they do not
// follow one another in the text. A merged tile may carry one word twice (the text of a control
// and of its own text tile): the second is left out.
std::vector<Line> linesOf(const vision::OCRResult& result) {
  const std::string& text = result.text;
  std::vector<Placed> placed;
  std::vector<bool> repeated(result.wordRects.size(), false);
  std::size_t from = 0;
  for (std::size_t i = 0; i < result.wordRects.size(); ++i) {
    const auto& word = result.wordRects[i];
    const auto at = word.word.empty() ? std::string::npos : text.find(word.word, from);
    if (at == std::string::npos) return {};  // words that are not the text's: no lines to trust
    from = at + word.word.size();
    repeated[i] = !(word.rect.area() > 0) || std::any_of(placed.begin(), placed.end(), [&](const Placed& p) {
      return p.word->word == word.word && overlapShare(p.word->rect, word.rect) > 0.8;
    });
    if (repeated[i]) continue;
    std::size_t begin = at, end = from;
    while (begin > 0 && !isSpace(text[begin - 1])) --begin;
    while (end < text.size() && !isSpace(text[end])) ++end;
    placed.push_back({&word, i, begin, end});
  }
  std::vector<std::vector<Placed>> rows;
  for (const auto& p : placed) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const std::vector<Placed>& r) {
      return std::all_of(r.begin(), r.end(), [&](const Placed& q) { return verticallyTogether(q.word->rect, p.word->rect); });
    });
    if (row != rows.end()) {
      row->push_back(p);
    } else {
      rows.push_back({p});
    }
  }
  // Whether the words between two, in the text's order, are all repeated ones.
  const auto follows = [&](const Placed& a, const Placed& b) {
    if (b.index <= a.index) return false;
    for (std::size_t i = a.index + 1; i < b.index; ++i)
      if (!repeated[i]) return false;
    return true;
  };
  std::vector<Line> lines;
  for (auto& row : rows) {
    std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.word->rect.minX() < b.word->rect.minX(); });
    double letters = 0, width = 0;
    for (const auto& p : row) {
      letters += static_cast<double>(std::max<std::size_t>(1, base::graphemeCount(p.word->word)));
      width += p.word->rect.width;
    }
    const double gap = kLineGapLetters * width / letters;
    std::size_t first = 0;
    for (std::size_t i = 1; i <= row.size(); ++i) {
      const bool cut = i == row.size() || row[i].word->rect.minX() - row[i - 1].word->rect.maxX() > gap ||
                       !follows(row[i - 1], row[i]);
      if (!cut) continue;
      // Two words of one space-separated part ("v1.2.0" read as "v1", "2", "0") are one part.
      if (i < row.size() && row[i].begin == row[i - 1].begin) continue;
      base::NormalizedRect box = row[first].word->rect;
      for (std::size_t k = first; k < i; ++k) box = box.united(row[k].word->rect);
      lines.push_back({text.substr(row[first].begin, row[i - 1].end - row[first].begin), box});
      first = i;
    }
  }
  return lines;
}

}  // namespace

std::vector<LabelLine> wholeLabelLines(const std::vector<vision::GridTile>& tiles, const std::string& target) {
  std::vector<LabelLine> found;
  for (const auto& tile : tiles) {
    if (!tile.contour.ocrResult) continue;
    for (auto& line : linesOf(*tile.contour.ocrResult)) {
      if (!isWholeLabel(line.text, target)) continue;
      LabelLine place{tile, tile, isWholeLabel(tile.contour.ocrResult->text, target)};
      std::vector<vision::OCRWordResult> words;
      for (const auto& word : tile.contour.ocrResult->wordRects)
        if (overlapShare(line.box, word.rect) > 0.8 &&
            std::none_of(words.begin(), words.end(), [&](const auto& w) { return w.word == word.word && overlapShare(w.rect, word.rect) > 0.8; }))
          words.push_back(word);
      place.line.contour.boundingBox = line.box;
      place.line.contour.ocrResult = vision::OCRResult{line.box, line.text, std::move(words)};
      place.line.contour.sourceContours.reset();
      place.line.contour.keywords.reset();
      place.line.mergedContourCount = 1;
      place.line.isComposedOnlyOfOCRContours = true;
      auto same = std::find_if(found.begin(), found.end(), [&](const LabelLine& other) {
        return overlapShare(other.line.contour.boundingBox, line.box) >= 0.5;
      });
      if (same == found.end()) {
        found.push_back(std::move(place));
      } else if (tile.contour.boundingBox.area() < same->tile.contour.boundingBox.area()) {
        *same = std::move(place);
      }
    }
  }
  return found;
}

}  // namespace quarnel::automation
