// The per-engine service behind ordinal targets and inventory-based scrolling: it parses a
// prompt's ordinal target and collection phrase, resolves the target against the inventory,
// fills the inventory from one look at the screen when an ordinal step finds it empty, and
// runs one background extraction per scanned scroll iteration, merging their items on the
// engine's strand.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/engine_hooks.hpp"
#include "app/automation/scroll/collection_extraction.hpp"
#include "app/automation/scroll/collection_inventory.hpp"
#include "app/automation/scroll/collection_targets.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::automation::scroll {

class CollectionInventoryService final : public automation::CollectionInventory {
 public:
  // At most this many background extractions wait at once; the scroll loop waits for the
  // oldest before it starts another.
  static constexpr std::size_t kMaxPendingExtractions = 3;

  explicit CollectionInventoryService(EngineContext& engine);
  // Cancels the extractions still running and waits for them.
  ~CollectionInventoryService() override;

  scroll::CollectionInventory& inventory() { return inventory_; }
  const scroll::CollectionInventory& inventory() const { return inventory_; }
  const std::string& collectionDescription() const { return collectionDescription_; }

  // Nothing while disabled.
  std::optional<CollectionItem> itemForOrdinal(const std::string& prompt) const;
  // Identifies the collection the prompt names on the current screen and merges its items with
  // capture iteration 0. Ignores isEnabled; callers check it.
  void ingestScreen(const std::string& prompt, const base::CancellationToken& token = {});
  void setCollection(const std::string& description, InventoryScrollDirection direction);
  void setScrollDirection(InventoryScrollDirection direction) { inventory_.setScrollDirection(direction); }
  // Cancels the pending extractions without waiting, empties the inventory and the phrase.
  void reset() override;

  // Starts the extraction of one captured scroll iteration beside the strand; its items are
  // merged when the engine next drains its inbox (awaitOldestExtraction and
  // awaitPendingExtractions drain it).
  void startExtraction(const std::vector<vision::GridTile>& tiles, const ImageRef& gridImage, const ImageRef& screenshot,
                       const base::NormalizedRect& collectionBounds, const std::string& description,
                       std::int64_t iteration);
  std::size_t pendingExtractionCount() const { return pending_.size(); }
  // Extractions a reset cancelled that are still held: only those not finished when last looked at.
  std::size_t abandonedExtractionCount() const { return abandoned_.size(); }
  void awaitOldestExtraction();
  // Waits for every pending extraction, merges what they found and logs the inventory.
  void awaitPendingExtractions();
  // False while disabled or for no targets; else whether the inventory matched every target.
  bool hasSeenAllTargets(const std::vector<std::string>& targets) const;

  // automation::CollectionInventory
  bool hasOrdinalTarget(const std::string& prompt) const override { return parseOrdinalTarget(prompt).has_value(); }
  std::optional<OrdinalItem> ordinalItem(const std::string& prompt, const base::CancellationToken& token) override;

 private:
  struct Pending {
    base::CancellationToken cancel;
    std::future<void> done;
  };

  EngineContext& engine_;
  scroll::CollectionInventory inventory_;
  CollectionItemExtractor extractor_;
  std::vector<Pending> pending_;
  // Cancelled by a reset and still finishing; let go once finished (at the next reset or
  // extraction), else waited for when the service goes.
  std::vector<std::future<void>> abandoned_;
  void releaseFinishedAbandoned();
  std::string collectionDescription_;
};

// What a scroll-until run counts or looks for, set up once per run from its list detection.
struct ItemScanSetup {
  bool searchConfigured = false;
  std::optional<std::int64_t> inventoryTargetCount;
  std::vector<std::string> itemScanTargets;
  bool isInventoryBasedScroll = false;
  CollectionInventoryService* inventoryDelegate = nullptr;
};

// The first call of a run: with the inventory enabled and an item-scan list, its non-blank
// targets become what the run must see, in place of a count. Later calls do nothing.
void adoptItemScanTargets(EngineContext& engine, core::ScrollSearchType searchType,
                          const std::vector<std::string>& searchTargets, ItemScanSetup& setup);

// The engine's inventory service (made on first use).
CollectionInventoryService& inventoryServiceOf(EngineContext& engine);

}  // namespace quarnel::automation::scroll
