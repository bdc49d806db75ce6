#include "app/automation/scroll/collection_inventory.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "app/automation/scroll/collection_targets.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation::scroll {
namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, 23> kStopWords{
    "a",  "an",  "the", "of",      "in",    "on",   "at",    "with",    "and",     "to",   "is",  "are",
    "that", "this", "showing", "shows", "show", "image", "photo", "picture", "icon", "avatar", "logo"};

bool isStructural(const std::optional<std::string>& itemType) {
  if (!itemType) return false;
  const std::string type = base::lowercased(*itemType);
  return type == "header" || type == "footer" || type == "separator" || type == "section";
}

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

// Boxes that share some area; touching edges do not count.
bool overlapping(const base::NormalizedRect& a, const base::NormalizedRect& b) {
  const auto common = a.intersection(b);
  return common && common->width > 0 && common->height > 0;
}

// A similarity in whole percent, cut and not rounded, without the sign: "87".
std::string similarityPercent(double similarity) { return std::to_string(static_cast<int>(std::trunc(similarity * 100))); }

std::string stripPlural(std::string word) {
  if (base::graphemeCount(word) >= 4 && word.ends_with("s")) word.pop_back();
  return word;
}

bool keywordMatches(const std::string& keyword, const std::string& word) {
  const std::string k = stripPlural(keyword);
  const std::string w = stripPlural(word);
  if (k == w) return true;
  if (base::graphemeCount(k) < 6 || base::graphemeCount(w) < 6) return false;
  return base::equalIgnoringCase(k, w) || textSimilarity(k, w) >= 0.8;
}

void putOptional(json& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}
std::optional<std::string> storedText(const json& in, const char* key) {
  auto found = in.find(key);
  if (found == in.end() || found->is_null()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::string CollectionItem::searchText() const {
  std::string joined;
  for (const auto* part : {&primaryText, &secondaryText, &visualDescription}) {
    if (!*part) continue;
    if (!joined.empty()) joined += ' ';
    joined += **part;
  }
  return base::lowercased(joined);
}

json toJson(const CollectionItem& item) {
  json out{{"id", item.id.string()},
           {"index", item.index},
           {"normalizedBounds",
            json::array({json::array({item.normalizedBounds.x, item.normalizedBounds.y}),
                         json::array({item.normalizedBounds.width, item.normalizedBounds.height})})},
           {"capturedIteration", item.capturedIteration}};
  putOptional(out, "primaryText", item.primaryText);
  putOptional(out, "secondaryText", item.secondaryText);
  putOptional(out, "itemType", item.itemType);
  putOptional(out, "visualDescription", item.visualDescription);
  putOptional(out, "visualHash", item.visualHash);
  return out;
}

CollectionItem collectionItemFromJson(const json& in) {
  try {
    CollectionItem item;
    auto id = base::Uuid::parse(in.at("id").get<std::string>());
    if (!id) throw Error("collection item: \"id\" is not a UUID");
    item.id = *id;
    item.index = in.at("index").get<std::int64_t>();
    const json& bounds = in.at("normalizedBounds");
    item.normalizedBounds = {bounds.at(0).at(0).get<double>(), bounds.at(0).at(1).get<double>(),
                             bounds.at(1).at(0).get<double>(), bounds.at(1).at(1).get<double>()};
    item.capturedIteration = in.at("capturedIteration").get<std::int64_t>();
    item.primaryText = storedText(in, "primaryText");
    item.secondaryText = storedText(in, "secondaryText");
    item.itemType = storedText(in, "itemType");
    item.visualDescription = storedText(in, "visualDescription");
    item.visualHash = storedText(in, "visualHash");
    return item;
  } catch (const json::exception& error) {
    throw Error(std::string("collection item: ") + error.what());
  }
}

std::size_t levenshteinDistance(std::string_view a, std::string_view b) {
  const auto left = base::graphemes(a);
  const auto right = base::graphemes(b);
  std::vector<std::size_t> previous(right.size() + 1), current(right.size() + 1);
  for (std::size_t j = 0; j <= right.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= left.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= right.size(); ++j) {
      const std::size_t substitution = previous[j - 1] + (left[i - 1] == right[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
    }
    std::swap(previous, current);
  }
  return previous[right.size()];
}

double textSimilarity(std::string_view a, std::string_view b) {
  const std::size_t longer = std::max(base::graphemeCount(a), base::graphemeCount(b));
  if (longer == 0) return 1.0;
  return 1.0 - static_cast<double>(levenshteinDistance(a, b)) / static_cast<double>(longer);
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (offset < length) {
    const std::int32_t start = offset;
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, length, c);
    const bool letterOrNumber = c >= 0 && (u_isUAlphabetic(c) || u_getIntPropertyValue(c, UCHAR_GENERAL_CATEGORY_MASK) &
                                                                      (U_GC_L_MASK | U_GC_N_MASK));
    if (letterOrNumber) {
      current.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

int CollectionInventory::addExtractedItems(const std::vector<ExtractedCollectionItem>& extracted,
                                           std::int64_t iteration) {
  int appended = 0;
  for (const auto& item : extracted) {
    if (checkDuplicate(item, iteration).isDuplicate) continue;
    CollectionItem added;
    added.id = base::Uuid::random();
    added.primaryText = item.primaryText;
    added.secondaryText = item.secondaryText;
    added.itemType = item.itemType;
    added.visualDescription = item.visualDescription;
    added.normalizedBounds = item.boundingBox;
    added.capturedIteration = iteration;
    auto next = items();
    next.push_back(std::move(added));
    items_.set(std::move(next));
    ++appended;
  }
  if (appended > 0) sortAndRenumber();
  return appended;
}

DeduplicationResult CollectionInventory::checkDuplicate(const ExtractedCollectionItem& item,
                                                        std::int64_t iteration) const {
  const double cx = item.boundingBox.midX();
  const double cy = item.boundingBox.midY();
  auto duplicate = [](const CollectionItem& existing, std::string reason) {
    return DeduplicationResult{true, existing.index, std::move(reason)};
  };
  const base::NormalizedRect& box = item.boundingBox;
  for (const auto& existing : items()) {
    const double d = std::hypot(cx - existing.normalizedBounds.midX(), cy - existing.normalizedBounds.midY());
    const bool close = d <= centerDistanceThreshold;
    const bool otherCapture = existing.capturedIteration != iteration;
    if (hasText(item.primaryText) && hasText(existing.primaryText)) {
      const std::string a = base::lowercased(*item.primaryText);
      const std::string b = base::lowercased(*existing.primaryText);
      const double s = a == b ? 1.0 : textSimilarity(a, b);
      // Adjacent rows of one screen lie within the centre distance of each other, and numbered
      // rows ("Item 11", "Item 12") read alike: one capture shows one row once, so two
      // different texts in boxes that do not overlap are two rows.
      const bool apartOnOneScreen = !otherCapture && s < 1.0 && !overlapping(box, existing.normalizedBounds);
      if (s >= textSimilarityThreshold) {
        if (otherCapture) return duplicate(existing, "Cross frame: text match (" + similarityPercent(s) + "%)");
        if (close && !apartOnOneScreen) return duplicate(existing, "Same frame: text (" + similarityPercent(s) + "%) + position");
      } else if (close && s >= 0.5 && !apartOnOneScreen) {
        return duplicate(existing, "Position + partial text (" + similarityPercent(s) + "%)");
      }
      continue;
    }
    if (close && !hasText(item.primaryText) && !hasText(existing.primaryText)) {
      return duplicate(existing, "Position match (no text)");
    }
  }
  return {};
}

void CollectionInventory::sortIntoInventoryOrder(std::vector<CollectionItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const CollectionItem& a, const CollectionItem& b) {
    if (a.capturedIteration != b.capturedIteration) return a.capturedIteration < b.capturedIteration;
    return a.normalizedBounds.minY() < b.normalizedBounds.minY();
  });
  auto rowStart = items.begin();
  while (rowStart != items.end()) {
    auto rowEnd = rowStart + 1;
    while (rowEnd != items.end() && rowEnd->capturedIteration == rowStart->capturedIteration &&
           rowEnd->normalizedBounds.minY() - rowStart->normalizedBounds.minY() <= rowTolerance) {
      ++rowEnd;
    }
    std::stable_sort(rowStart, rowEnd, [](const CollectionItem& a, const CollectionItem& b) {
      return a.normalizedBounds.minX() < b.normalizedBounds.minX();
    });
    rowStart = rowEnd;
  }
}

void CollectionInventory::sortAndRenumber() {
  auto sorted = items();
  sortIntoInventoryOrder(sorted);
  items_.set(sorted);
  std::int64_t counter = 0;
  for (auto& item : sorted) item.index = isStructural(item.itemType) ? 0 : ++counter;
  items_.set(std::move(sorted));
}

bool CollectionInventory::containsItem(std::string_view target) const {
  const std::string t = base::lowercased(base::trimmed(target));
  if (t.empty()) return false;
  std::vector<std::string> keywords;
  for (auto& word : words(t)) {
    if (base::graphemeCount(word) < 2) continue;
    if (std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end()) continue;
    keywords.push_back(std::move(word));
  }
  const bool multiWord = t.find(' ') != std::string::npos;
  for (const auto& item : items()) {
    const std::string x = item.searchText();
    if (x.empty()) continue;
    const bool phrase = x.find(t) != std::string::npos;
    if (multiWord && phrase) return true;
    if (keywords.empty()) {
      if (phrase) return true;
      continue;
    }
    const auto itemWords = words(x);
    const bool all = std::all_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
      return std::any_of(itemWords.begin(), itemWords.end(),
                         [&](const std::string& word) { return keywordMatches(keyword, word); });
    });
    if (all) return true;
  }
  return false;
}

void CollectionInventory::clear() {
  // A reset is news to whoever watches the items, also when there was nothing to clear.
  items_.publish({});
  collectionDescription_.set("");
  scrollDirection_.set(InventoryScrollDirection::none);
}

void CollectionInventory::logSummary() const {
  for (const auto& item : items()) {
    char line[96];
    std::string text(base::firstGraphemes(item.primaryText.value_or(""), 30));
    if (item.index != 0) {
      std::snprintf(line, sizeof line, "%3lld ", static_cast<long long>(item.index));
    } else {
      line[0] = '\0';
    }
    std::string entry = line + text;
    std::snprintf(line, sizeof line, " (%.2f, %.2f) i%lld", item.normalizedBounds.midX(), item.normalizedBounds.midY(),
                  static_cast<long long>(item.capturedIteration));
    base::log(base::LogLevel::debug, base::LogTag::Automation, "CollectionInventory", "inventory: " + entry + line);
  }
}

std::optional<CollectionItem> CollectionInventory::itemForTarget(std::string_view prompt) const {
  auto target = parseOrdinalTarget(prompt);
  if (!target) return std::nullopt;
  std::vector<const CollectionItem*> content;
  for (const auto& item : items()) {
    if (item.index >= 1) content.push_back(&item);
  }
  auto byIndex = [&](std::int64_t n) -> std::optional<CollectionItem> {
    for (const auto* item : content) {
      if (item->index == n) return *item;
    }
    return std::nullopt;
  };
  if (auto* number = std::get_if<OrdinalTarget::Number>(&target->value)) return byIndex(number->n);
  if (auto* edge = std::get_if<OrdinalTarget::FirstOrLast>(&target->value)) {
    if (content.empty()) return std::nullopt;
    return edge->isLast ? *content.back() : *content.front();
  }
  if (auto* typed = std::get_if<OrdinalTarget::Typed>(&target->value)) {
    if (content.empty()) return std::nullopt;
    const std::string wanted = base::lowercased(typed->itemType);
    std::vector<const CollectionItem*> ofType;
    for (const auto* item : content) {
      if (item->itemType && base::lowercased(*item->itemType) == wanted) ofType.push_back(item);
    }
    if (ofType.empty()) return byIndex(typed->n);
    if (typed->n <= 0 || typed->n > static_cast<std::int64_t>(ofType.size())) return std::nullopt;
    return *ofType[static_cast<std::size_t>(typed->n - 1)];
  }
  const auto& containing = std::get<OrdinalTarget::Containing>(target->value);
  const std::string needle = base::lowercased(containing.text);
  for (const auto& item : items()) {
    if (item.searchText().find(needle) != std::string::npos) return item;
  }
  return std::nullopt;
}

}  // namespace quarnel::automation::scroll
