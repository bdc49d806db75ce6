#include "app/automation/scroll/collection_inventory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/automation/scroll/collection_targets.hpp"
#include "base/error.hpp"

namespace quarnel::automation::scroll {
namespace {

ExtractedCollectionItem row(std::optional<std::string> text, double x, double y, std::optional<std::string> type = {}) {
  ExtractedCollectionItem item;
  item.primaryText = std::move(text);
  item.itemType = std::move(type);
  item.boundingBox = {x, y, 0.2, 0.04};
  return item;
}

TEST(CollectionInventory, EmptyMergeChangesNothingAndNotifiesNoOne) {
  CollectionInventory inventory;
  int notified = 0;
  auto subscription = inventory.itemsObservable().subscribe([&](const auto&) { ++notified; });
  EXPECT_EQ(inventory.addExtractedItems({}, 1), 0);
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(inventory.items().empty());
}

TEST(CollectionInventory, DuplicateTestFollowsTextPositionAndCapture) {
  struct Case {
    const char* name;
    std::optional<std::string> existingText;
    double existingY;
    std::int64_t existingIteration;
    std::optional<std::string> newText;
    double newY;
    std::int64_t newIteration;
    std::optional<std::string> reason;  // nothing: not a duplicate
  };
  const Case cases[] = {
      {"same row on the next capture, far away", "Settings", 0.1, 1, "Settings", 0.8, 2,
       "Cross frame: text match (100%)"},
      {"same text, same capture, 0.2 apart", "Settings", 0.1, 1, "Settings", 0.3, 1, std::nullopt},
      {"same text, same capture, 0.05 apart", "Settings", 0.1, 1, "Settings", 0.15, 1,
       "Same frame: text (100%) + position"},
      {"letter case is ignored", "Wi-Fi", 0.1, 1, "wi-fi", 0.7, 2, "Cross frame: text match (100%)"},
      {"close spelling on another capture", "Bluetooth", 0.1, 1, "Bluetooth.", 0.7, 2,
       "Cross frame: text match (90%)"},
      {"partial text in place", "Order 1234", 0.1, 1, "Order 9876", 0.1, 1, "Position + partial text (60%)"},
      {"partial text far away", "Order 1234", 0.1, 1, "Order 9876", 0.5, 1, std::nullopt},
      {"partial text on another capture far away", "Order 1234", 0.1, 1, "Order 9876", 0.5, 2, std::nullopt},
      {"numbered neighbours on one screen", "Item 11", 0.1, 1, "Item 12", 0.175, 1, std::nullopt},
      {"numbered neighbours, partly alike", "Item 9", 0.1, 1, "Item 10", 0.175, 1, std::nullopt},
      {"one row read twice in one place", "Item 11", 0.1, 1, "Item 1l", 0.11, 1, "Same frame: text (85%) + position"},
      {"numbered rows on two captures", "Item 11", 0.1, 1, "Item 12", 0.175, 2, "Cross frame: text match (85%)"},
      {"no text close to no text", std::nullopt, 0.1, 1, "", 0.12, 1, "Position match (no text)"},
      {"no text close to text", "Settings", 0.1, 1, std::nullopt, 0.12, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CollectionInventory inventory;
    ASSERT_EQ(inventory.addExtractedItems({row(c.existingText, 0.1, c.existingY)}, c.existingIteration), 1);
    auto result = inventory.checkDuplicate(row(c.newText, 0.1, c.newY), c.newIteration);
    EXPECT_EQ(result.isDuplicate, c.reason.has_value());
    EXPECT_EQ(result.matchReason, c.reason);
    if (c.reason) {
      EXPECT_EQ(result.matchedIndex, inventory.items()[0].index);
    }
  }
}

TEST(CollectionInventory, MergeDropsRowsSeenAgainAndKeepsListOrderAcrossCaptures) {
  CollectionInventory inventory;
  EXPECT_EQ(inventory.addExtractedItems({row("Privacy", 0.1, 0.5), row("General", 0.1, 0.1)}, 2), 2);
  // An earlier capture merged late still comes first; "General" again is dropped.
  EXPECT_EQ(inventory.addExtractedItems({row("Wi-Fi", 0.1, 0.8), row("General", 0.1, 0.9)}, 1), 1);
  ASSERT_EQ(inventory.items().size(), 3u);
  EXPECT_EQ(inventory.items()[0].primaryText, "Wi-Fi");
  EXPECT_EQ(inventory.items()[1].primaryText, "General");
  EXPECT_EQ(inventory.items()[2].primaryText, "Privacy");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(inventory.items()[i].index, static_cast<std::int64_t>(i + 1));
}

std::vector<std::string> orderOf(std::vector<CollectionItem> items) {
  CollectionInventory::sortIntoInventoryOrder(items);
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(*item.primaryText);
  return names;
}

CollectionItem placed(const char* name, double x, double y) {
  CollectionItem item;
  item.primaryText = name;
  item.normalizedBounds = {x, y, 0.1, 0.03};
  return item;
}

TEST(CollectionInventory, RowsWithinToleranceReadLeftToRightOtherwiseTopToBottom) {
  EXPECT_EQ(orderOf({placed("right", 0.6, 0.30), placed("left", 0.1, 0.34)}),
            (std::vector<std::string>{"left", "right"}));
  EXPECT_EQ(orderOf({placed("right", 0.6, 0.30), placed("left", 0.1, 0.36)}),
            (std::vector<std::string>{"right", "left"}));
}

TEST(CollectionInventory, ChainedRowsGiveOneOrderWhateverTheInputOrder) {
  // 0.00 ~ 0.04 ~ 0.08 but 0.00 !~ 0.08: a pairwise comparison has no consistent answer here.
  std::vector<CollectionItem> items{placed("a", 0.5, 0.00), placed("b", 0.3, 0.04), placed("c", 0.1, 0.08),
                                    placed("d", 0.0, 0.12)};
  const std::vector<std::string> expected{"b", "a", "d", "c"};
  std::sort(items.begin(), items.end(), [](const auto& l, const auto& r) { return *l.primaryText < *r.primaryText; });
  do {
    EXPECT_EQ(orderOf(items), expected);
  } while (std::next_permutation(items.begin(), items.end(),
                                 [](const auto& l, const auto& r) { return *l.primaryText < *r.primaryText; }));
}

TEST(CollectionInventory, StructuralItemsAreNotCounted) {
  CollectionInventory inventory;
  inventory.addExtractedItems({row("A", 0.1, 0.1, "header"), row("B", 0.1, 0.2), row("C", 0.1, 0.3),
                               row("D", 0.1, 0.4, "separator"), row("E", 0.1, 0.5), row("F", 0.1, 0.6, "SeCtIoN")},
                              1);
  std::vector<std::int64_t> indices;
  for (const auto& item : inventory.items()) indices.push_back(item.index);
  EXPECT_EQ(indices, (std::vector<std::int64_t>{0, 1, 2, 0, 3, 0}));
}

TEST(CollectionInventory, ContainsItemMatchesPhrasesAndKeywords) {
  struct Case {
    const char* target;
    const char* itemText;
    bool expected;
  };
  const Case cases[] = {
      {"  \n ", "anything", false},
      {"dark mode", "Enable dark mode", true},
      {"settings icon", "Setting", true},
      {"notifications", "Notification", true},
      {"the logo", "Show the logo here", true},
      {"the logo", "Logo", false},
      {"hello", "hallo", false},
      {"bluetooth", "bluetoth", true},
      {"wifi network", "Network Wi-Fi", false},
      {"wi-fi network", "Network Wi-Fi", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    CollectionInventory inventory;
    inventory.addExtractedItems({row(c.itemText, 0.1, 0.1)}, 0);
    EXPECT_EQ(inventory.containsItem(c.target), c.expected);
  }
}

TEST(CollectionInventory, ClearEmptiesEverything) {
  CollectionInventory inventory;
  inventory.addExtractedItems({row("A", 0.1, 0.1)}, 0);
  inventory.setCollectionDescription("settings list");
  inventory.setScrollDirection(InventoryScrollDirection::down);
  int notified = 0;
  auto subscription = inventory.itemsObservable().subscribe([&](const auto&) { ++notified; });
  inventory.clear();
  EXPECT_TRUE(inventory.items().empty());
  EXPECT_EQ(inventory.collectionDescription(), "");
  EXPECT_EQ(inventory.scrollDirection(), InventoryScrollDirection::none);
  // A reset is news to whoever watches the items, also when there was nothing to clear.
  inventory.clear();
  EXPECT_EQ(notified, 2);
}

TEST(CollectionInventory, ItemJsonHasExactlyItsKeysAndRoundTrips) {
  CollectionInventory inventory;
  inventory.addExtractedItems({row("Paris", 0.1, 0.2)}, 3);
  const auto& item = inventory.items()[0];
  auto json = toJson(item);
  EXPECT_EQ(json.size(), 5u);  // id, index, normalizedBounds, capturedIteration, primaryText
  EXPECT_EQ(json["normalizedBounds"], nlohmann::json::parse("[[0.1,0.2],[0.2,0.04]]"));
  EXPECT_EQ(collectionItemFromJson(json), item);
  json["id"] = "not a uuid";
  EXPECT_THROW(collectionItemFromJson(json), Error);
}

TEST(CollectionInventory, WordsAndDistanceCountCharactersNotBytes) {
  EXPECT_EQ(words("wi-fi settings"), (std::vector<std::string>{"wi", "fi", "settings"}));
  EXPECT_EQ(words("Café — 24h!"), (std::vector<std::string>{"Café", "24h"}));
  EXPECT_EQ(levenshteinDistance("café", "cafe"), 1u);
  EXPECT_EQ(levenshteinDistance("", "abc"), 3u);
}

TEST(OrdinalTargets, GrammarTable) {
  using T = OrdinalTarget;
  struct Case {
    const char* prompt;
    std::optional<OrdinalTarget> expected;
  };
  const Case cases[] = {
      {"Tap the LAST ITEM", T{T::FirstOrLast{true}}},
      {"tap the last items", T{T::FirstOrLast{true}}},
      {"tap the first entry", T{T::FirstOrLast{false}}},
      {"tap the first ad", T{T::Typed{"ad", 1}}},
      {"tap the first ads", T{T::Typed{"ad", 1}}},
      {"tap the first address field", T{T::Typed{"ad", 1}}},
      {"tap the second username", T{T::Typed{"user", 2}}},
      {"tap the second sponsored post", T{T::Typed{"sponsored", 2}}},
      {"tap the 3rd ad", T{T::Typed{"ad", 3}}},
      {"tap the 2nd user", T{T::Typed{"user", 2}}},
      {"tap the 2nd row", T{T::Number{2}}},
      {"tap the 3rd item", T{T::Number{3}}},
      {"tap item #12", T{T::Number{12}}},
      {"tap the 0th item", T{T::Number{0}}},
      {"tap the 99999999999999999999th item", std::nullopt},
      {"tap the entry with text 'Paris'", T{T::Containing{"Paris"}}},
      {"tap the item containing Paris", std::nullopt},
      {"tap the third item", std::nullopt},
      // Spaces and digits of every script.
      {"tap the 2nd\u00a0ad", T{T::Typed{"ad", 2}}},
      {"tap the \u0663rd item", T{T::Number{3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    EXPECT_EQ(parseOrdinalTarget(c.prompt), c.expected);
  }
}

TEST(OrdinalTargets, CollectionPhrase) {
  EXPECT_EQ(parseCollectionDescription("tap the 2nd item in the settings list"), "settings list");
  EXPECT_EQ(parseCollectionDescription("scroll to the 3rd photo!"), "photos list");
  EXPECT_EQ(parseCollectionDescription("tap the 3rd button."), "buttons list");
  // The noun group needs one character before its keyword, so the optional "the" goes with it.
  EXPECT_EQ(parseCollectionDescription("open the 2nd message in the chat"), "the chat");
  EXPECT_EQ(parseCollectionDescription("tap Continue"), "visible tap continue list");
  EXPECT_EQ(parseCollectionDescription("tap the 2nd item in\u00a0the settings list"), "settings list");
}

TEST(OrdinalTargets, ResolveAgainstTheInventory) {
  CollectionInventory inventory;
  inventory.addExtractedItems({row("One", 0.1, 0.1), row("Two", 0.1, 0.2, "ad"), row("Three", 0.1, 0.3),
                               row("Four", 0.1, 0.4, "AD"), row("PARIS FRANCE", 0.1, 0.5)},
                              0);
  auto textOf = [&](const char* prompt) -> std::optional<std::string> {
    auto item = inventory.itemForTarget(prompt);
    return item ? item->primaryText : std::nullopt;
  };
  EXPECT_EQ(textOf("tap the 2nd ad"), "Four");
  EXPECT_EQ(textOf("tap the 3rd ad"), std::nullopt);
  EXPECT_EQ(textOf("tap the third user"), "Three");
  EXPECT_EQ(textOf("tap the 0th item"), std::nullopt);
  EXPECT_EQ(textOf("tap the last item"), "PARIS FRANCE");
  EXPECT_EQ(textOf("tap the entry with text 'Paris'"), "PARIS FRANCE");
  EXPECT_EQ(textOf("tap Continue"), std::nullopt);

  CollectionInventory headersOnly;
  headersOnly.addExtractedItems({row("A", 0.1, 0.1, "header"), row("B", 0.1, 0.5, "footer")}, 0);
  EXPECT_EQ(headersOnly.itemForTarget("tap the first item"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::automation::scroll
