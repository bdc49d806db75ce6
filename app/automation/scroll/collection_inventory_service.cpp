#include "app/automation/scroll/collection_inventory_service.hpp"

#include "app/automation/engine_context.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation::scroll {

CollectionInventoryService::CollectionInventoryService(EngineContext& engine) : engine_(engine), extractor_(engine) {}

CollectionInventoryService::~CollectionInventoryService() {
  for (auto& task : pending_) task.cancel.cancel();
  for (auto& task : pending_) {
    if (task.done.valid()) task.done.wait();
  }
  for (auto& done : abandoned_) done.wait();
}

std::optional<CollectionItem> CollectionInventoryService::itemForOrdinal(const std::string& prompt) const {
  if (!isEnabled) return std::nullopt;
  auto item = inventory_.itemForTarget(prompt);
  base::log(base::LogLevel::debug, base::LogTag::Automation,
            "CollectionInventoryService", "ordinal '" + prompt + "': " +
                (item ? (item->primaryText ? std::string(base::firstGraphemes(*item->primaryText, 20)) : "no text")
                      : "no item"));
  return item;
}

void CollectionInventoryService::ingestScreen(const std::string& prompt, const base::CancellationToken& token) {
  const std::string description = parseCollectionDescription(prompt);
  auto detection = identifyCollection(engine_, description, token);
  if (!detection) return;
  setCollection(description, InventoryScrollDirection::none);
  auto items = extractor_.extract(detection->tiles, *detection->gridImage, *detection->screenshot, description,
                                  detection->bounds, token);
  if (items.empty()) return;
  inventory_.addExtractedItems(items, 0);
  inventory_.logSummary();
}

void CollectionInventoryService::setCollection(const std::string& description, InventoryScrollDirection direction) {
  collectionDescription_ = description;
  inventory_.setCollectionDescription(description);
  inventory_.setScrollDirection(direction);
}

void CollectionInventoryService::reset() {
  // Cancelled tasks finish on their own and merge nothing; their futures wait in abandoned_
  // (a future of std::async would block here on destruction).
  releaseFinishedAbandoned();
  for (auto& task : pending_) task.cancel.cancel();
  for (auto& task : pending_) abandoned_.push_back(std::move(task.done));
  pending_.clear();
  inventory_.clear();
  collectionDescription_.clear();
}

void CollectionInventoryService::startExtraction(const std::vector<vision::GridTile>& tiles, const ImageRef& gridImage,
                                                 const ImageRef& screenshot,
                                                 const base::NormalizedRect& collectionBounds,
                                                 const std::string& description, std::int64_t iteration) {
  releaseFinishedAbandoned();
  if (!gridImage || !screenshot) return;
  auto request = CollectionItemExtractor::prepare(tiles, *gridImage, *screenshot, description, collectionBounds);
  if (!request) return;
  Pending task;
  base::CancellationToken cancel = task.cancel;
  EngineInbox& inbox = engine_.inbox();
  EngineContext& engine = engine_;
  scroll::CollectionInventory& inventory = inventory_;
  CollectionItemExtractor& extractor = extractor_;
  task.done = std::async(std::launch::async, [request = std::move(*request), cancel, &inbox, &engine, &inventory,
                                              &extractor, iteration] {
    auto items = extractor.extractInBackground(
        request,
        [&](bool answered, std::string account) {
          if (cancel.isCancelled()) return;
          inbox.post([&engine, answered, account] {
            engine.update(&EngineStatus::lastAnalysisResult,
                          answered ? "[" + engine.aiRequests().sourceTag() + "] " + account : account);
          });
        },
        cancel);
    if (items.empty() || cancel.isCancelled()) return;
    inbox.post([&inventory, cancel, items = std::move(items), iteration] {
      if (cancel.isCancelled()) return;
      inventory.addExtractedItems(items, iteration);
      std::string named;
      int count = 0;
      for (const auto& item : items) {
        if (!item.primaryText || count == 3) continue;
        named += std::string(count++ ? ", " : "") + "\"" + std::string(base::firstGraphemes(*item.primaryText, 20)) +
                 "\"" + (item.itemType ? " (" + *item.itemType + ")" : "");
      }
      base::log(base::LogLevel::debug, base::LogTag::Automation,
                "CollectionInventoryService", "extraction i" + std::to_string(iteration) + ": " + std::to_string(items.size()) + " items " + named);
    });
  });
  pending_.push_back(std::move(task));
}

void CollectionInventoryService::releaseFinishedAbandoned() {
  // A finished task's future lets go at once; one still running stays until it ends.
  std::erase_if(abandoned_, [](const std::future<void>& done) {
    return !done.valid() || done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
}

void CollectionInventoryService::awaitOldestExtraction() {
  if (pending_.empty()) return;
  pending_.front().done.wait();
  pending_.erase(pending_.begin());
  engine_.inbox().drain();
}

void CollectionInventoryService::awaitPendingExtractions() {
  if (!isEnabled || pending_.empty()) return;
  for (auto& task : pending_) task.done.wait();
  pending_.clear();
  engine_.inbox().drain();
  inventory_.logSummary();
}

bool CollectionInventoryService::hasSeenAllTargets(const std::vector<std::string>& targets) const {
  if (!isEnabled || targets.empty()) return false;
  for (const auto& target : targets) {
    if (!inventory_.containsItem(target)) return false;
  }
  return true;
}

std::optional<automation::CollectionInventory::OrdinalItem> CollectionInventoryService::ordinalItem(
    const std::string& prompt, const base::CancellationToken& token) {
  if (!isEnabled || !parseOrdinalTarget(prompt)) return std::nullopt;
  if (inventory_.items().empty()) ingestScreen(prompt, token);
  auto item = itemForOrdinal(prompt);
  if (!item) return std::nullopt;
  return OrdinalItem{item->index, item->primaryText, item->secondaryText, item->itemType, item->normalizedBounds};
}

void adoptItemScanTargets(EngineContext& engine, core::ScrollSearchType searchType,
                          const std::vector<std::string>& searchTargets, ItemScanSetup& setup) {
  if (setup.searchConfigured) return;
  setup.searchConfigured = true;
  auto& service = inventoryServiceOf(engine);
  if (!service.isEnabled) return;
  if (searchType == core::ScrollSearchType::itemScan) {
    std::vector<std::string> targets;
    for (const auto& target : searchTargets) {
      std::string trimmed(base::trimmed(target));
      if (!trimmed.empty()) targets.push_back(std::move(trimmed));
    }
    if (!targets.empty()) {
      setup.inventoryTargetCount.reset();
      setup.itemScanTargets = std::move(targets);
      setup.isInventoryBasedScroll = true;
      setup.inventoryDelegate = &service;
    }
  }
  // Whatever made the run count items, the diagnostic names what it counts or looks for.
  if (!setup.isInventoryBasedScroll) return;
  std::string text;
  if (setup.inventoryTargetCount) {
    text = "ordinal/count target=" + std::to_string(*setup.inventoryTargetCount);
  } else {
    text = "itemScan targets=[";
    for (std::size_t i = 0; i < setup.itemScanTargets.size(); ++i) text += (i ? ", " : "") + setup.itemScanTargets[i];
    text += "]";
  }
  base::log(base::LogLevel::info, base::LogTag::Automation, "CollectionInventoryService", text);
}

CollectionInventoryService& inventoryServiceOf(EngineContext& engine) {
  auto* service = dynamic_cast<CollectionInventoryService*>(&engine.collectionInventoryService());
  if (!service) throw Error("the engine's collection inventory is not the scroll engine's");
  return *service;
}

}  // namespace quarnel::automation::scroll
