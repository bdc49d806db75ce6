// The running list of the items of one on-screen collection (a list, grid, feed or chat) seen
// while scrolling it or looking at it once. Each capture's extracted items are merged: a row
// seen again after a scroll, or extracted twice from one screen, is recognised and dropped;
// the rest are kept in list order and the content items numbered 1, 2, 3... so that ordinal
// targets ("the 3rd item") and the scroll loop's "have we seen it" can be answered.
//
// Used on the engine strand only; merges of background extractions hop there first, so they
// never interleave. The capture iteration each item carries keeps the order independent of the
// order in which those merges arrive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/geometry.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::automation::scroll {

// Which way the collection is being scrolled; a record for observers, ordering ignores it.
enum class InventoryScrollDirection { down, up, none };

struct CollectionItem {
  base::Uuid id;
  // Position among the content items from 1; 0 for a structural item (header, separator...).
  std::int64_t index = 0;
  std::optional<std::string> primaryText, secondaryText, itemType, visualDescription;
  base::NormalizedRect normalizedBounds;
  std::optional<std::string> visualHash;  // never filled by the inventory
  // The scroll iteration whose capture produced the item; 0 for a single look.
  std::int64_t capturedIteration = 0;

  // Primary, secondary text and description, the absent ones skipped, joined by spaces and
  // lower-cased.
  std::string searchText() const;
  bool operator==(const CollectionItem&) const = default;
};

// "normalizedBounds" as [[x, y], [width, height]]; absent texts are left out.
nlohmann::json toJson(const CollectionItem& item);
// Throws quarnel::Error on a missing key, a wrong type or an id that is not a UUID.
CollectionItem collectionItemFromJson(const nlohmann::json& json);

// One item found on one captured screen, the input of a merge.
struct ExtractedCollectionItem {
  std::optional<std::string> primaryText, secondaryText, itemType, visualDescription;
  base::NormalizedRect boundingBox;
};

struct DeduplicationResult {
  bool isDuplicate = false;
  std::optional<std::int64_t> matchedIndex;  // the `index` of the item that matched
  std::optional<std::string> matchReason;
};

// Edit distance in user-perceived characters; insertion, deletion and substitution cost 1.
std::size_t levenshteinDistance(std::string_view a, std::string_view b);
// 1 - distance / the longer length in characters; 1 for two empty texts.
double textSimilarity(std::string_view a, std::string_view b);

// The maximal runs of Unicode letters and numbers ("wi-fi settings" gives wi, fi, settings).
std::vector<std::string> words(std::string_view text);

class CollectionInventory {
 public:
  static constexpr double textSimilarityThreshold = 0.8;
  static constexpr double centerDistanceThreshold = 0.08;
  // Boxes whose tops lie this close belong to one row and are read left to right.
  static constexpr double rowTolerance = 0.05;

  const std::vector<CollectionItem>& items() const { return items_.value(); }
  base::Observable<std::vector<CollectionItem>>& itemsObservable() { return items_; }
  const std::string& collectionDescription() const { return collectionDescription_.value(); }
  void setCollectionDescription(std::string description) { collectionDescription_.set(std::move(description)); }
  base::Observable<std::string>& collectionDescriptionObservable() { return collectionDescription_; }
  InventoryScrollDirection scrollDirection() const { return scrollDirection_.value(); }
  void setScrollDirection(InventoryScrollDirection direction) { scrollDirection_.set(direction); }
  base::Observable<InventoryScrollDirection>& scrollDirectionObservable() { return scrollDirection_; }

  // Merges one capture's items; returns how many were appended (an empty input changes nothing).
  int addExtractedItems(const std::vector<ExtractedCollectionItem>& extracted, std::int64_t iteration);
  DeduplicationResult checkDuplicate(const ExtractedCollectionItem& item, std::int64_t iteration) const;
  // Inventory order, then the content items renumbered from 1.
  void sortAndRenumber();
  // Whether some item's text matches the target phrase (as a phrase, or by all its keywords).
  bool containsItem(std::string_view target) const;
  void clear();
  void logSummary() const;
  // The item an ordinal prompt names ("the 3rd item", "the last entry", "the 2nd ad"), if any.
  std::optional<CollectionItem> itemForTarget(std::string_view prompt) const;

  // Inventory order: by capture iteration; within one, rows of boxes whose tops lie within
  // rowTolerance of the row's topmost box, top to bottom, each row left to right. Grouping
  // first keeps the order a strict weak one: comparing pairs "same row when within 0.05" is not
  // transitive (0.00 ~ 0.04 ~ 0.08), and sorting with such a comparison is undefined.
  static void sortIntoInventoryOrder(std::vector<CollectionItem>& items);

 private:
  base::Observable<std::vector<CollectionItem>> items_;
  base::Observable<std::string> collectionDescription_;
  base::Observable<InventoryScrollDirection> scrollDirection_{InventoryScrollDirection::none};
};

}  // namespace quarnel::automation::scroll
