#include "app/automation/scroll/collection_extraction.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/automation/scroll/collection_inventory_service.hpp"
#include "app/automation/testing/scroll_engine_world.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/screen_render/screen_render.hpp"

namespace quarnel::automation::scroll {
namespace {

using nlohmann::json;
using quarnel::testing::InferenceBackend;

vision::GridTile listTile(std::int64_t id, base::NormalizedRect box, std::optional<std::string> text = {}) {
  vision::GridTile t;
  t.id = id;
  t.contour.boundingBox = box;
  if (text) {
    vision::OCRResult ocr;
    ocr.text = *text;
    ocr.rect = box;
    t.contour.ocrResult = ocr;
  }
  return t;
}

vision::Image blankImage(int width, int height) {
  return vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, cv::Scalar(255, 255, 255, 255)));
}

TEST(CollectionExtraction, OffersTheTilesMeetingTheCollectionInGridOrder) {
  const std::vector<vision::GridTile> tiles{listTile(7, {0.1, 0.1, 0.8, 0.1}, "Wi-Fi"), listTile(3, {0.1, 0.45, 0.8, 0.1}),
                                            listTile(12, {0.1, 0.75, 0.8, 0.1}, "Privacy"), listTile(5, {0.1, 0.92, 0.8, 0.05})};
  auto request = CollectionItemExtractor::prepare(tiles, blankImage(40, 40), blankImage(20, 40), std::string(80, 'x'),
                                                  {0, 0.15, 1, 0.7});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->offeredIds, (std::vector<std::int64_t>{3, 7, 12}));
  auto metadata = json::parse(request->tileMetadata);
  ASSERT_EQ(metadata.size(), 3u);
  EXPECT_EQ(request->tileMetadata.rfind(R"([{"id":7,"x":0.1,"y":0.1,"width":0.8,"height":0.1,"ocr":"Wi-Fi"},{"id":3,)", 0),
            0u);
  EXPECT_FALSE(metadata[1].contains("ocr"));
  EXPECT_EQ(request->label, "extraction: '" + std::string(50, 'x') + "'");
  EXPECT_EQ(request->image.pixelWidth(), 60);  // the screenshot beside the grid

  EXPECT_FALSE(CollectionItemExtractor::prepare(tiles, blankImage(4, 4), blankImage(4, 4), "d", {0, 0.98, 1, 0.01}));
}

// The text a collection request carries is the tiles' records: a box held with a negative size
// goes out with its extent, and a list that cannot be written whole goes out as no tiles rather
// than with nulls where numbers belong.
TEST(CollectionExtraction, TileMetadataIsTheTilesRecordsOrNothing) {
  auto metadata = json::parse(tileMetadataJSON({listTile(4, {0.5, 0.5, -0.2, 0.1}, "Row")}));
  ASSERT_EQ(metadata.size(), 1u);
  EXPECT_DOUBLE_EQ(metadata[0]["width"].get<double>(), 0.2);
  EXPECT_DOUBLE_EQ(metadata[0]["x"].get<double>(), 0.5);

  const std::vector<std::vector<vision::GridTile>> unwritable{
      {listTile(1, {0.1, 0.1, 0.8, 0.1}), listTile(2, {0.1, std::nan(""), 0.8, 0.1})},
      {listTile(1, {0.1, 0.1, 0.8, 0.1}), listTile(2, {0.1, 0.3, std::numeric_limits<double>::infinity(), 0.1})},
      {listTile(1, {0.1, 0.1, 0.8, 0.1}, std::string("Caf\xC3", 4))},  // not UTF-8
  };
  for (const auto& tiles : unwritable) EXPECT_EQ(tileMetadataJSON(tiles), "[]");
}

TEST(CollectionExtraction, MapsAnswersOntoOfferedTilesOnly) {
  const std::vector<vision::GridTile> offered{listTile(3, {0.1, 0.2, 0.8, 0.1}, "Settings"), listTile(4, {0.1, 0.4, 0.8, 0.1})};
  std::vector<inference::AIExtractedItem> answered(4);
  answered[0].tileId = 99;
  answered[0].primaryText = "ghost";
  answered[1].tileId = 3;  // no text of its own: the tile's
  answered[2].tileId = 4;  // neither
  answered[3].tileId = 3;
  answered[3].primaryText = "Settings subtitle";
  answered[3].itemType = "row";
  auto items = CollectionItemExtractor::mapExtractedItems(answered, offered, {3, 4});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].primaryText, "Settings");
  EXPECT_DOUBLE_EQ(items[0].boundingBox.y, 0.2);
  EXPECT_EQ(items[1].primaryText, std::nullopt);
  EXPECT_EQ(items[2].itemType, "row");
}

TEST(CollectionExtraction, TileHelpers) {
  std::vector<vision::GridTile> tiles{listTile(1, {0, 0, 0.1, 1}), listTile(2, {0, 0, 0.3, 1}), listTile(3, {0, 0, 0.2, 1}),
                                      listTile(4, {0, 0, 0.25, 1}), listTile(5, {0, 0, 0.2, 1})};
  sortByContourAreaDescending(tiles);
  std::vector<std::int64_t> order;
  for (const auto& t : tiles) order.push_back(t.id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 4, 3, 5, 1}));
  EXPECT_EQ(contourBounds(tiles)[0], (base::NormalizedRect{0, 0, 0.3, 1}));
}

// A settings screen rendered with real fonts: rows the grid and Tesseract find.
std::shared_ptr<const vision::Image> settingsScreen() {
  quarnel::testing::Screen screen;
  screen.width = 540;
  screen.height = 1200;
  const char* rows[] = {"Network", "Bluetooth", "Display", "Sound", "Privacy"};
  for (int i = 0; i < 5; ++i) {
    quarnel::testing::ScreenElement row;
    row.text = rows[i];
    row.frame = {20, 250 + i * 140, 500, 110};
    row.shape = quarnel::testing::ElementShape::filledRectangle;
    row.fill = {225, 230, 240};
    row.fontSize = 34;
    screen.elements.push_back(row);
  }
  auto png = quarnel::testing::renderScreen(screen).png;
  return std::make_shared<const vision::Image>(*vision::ImageUtils::imageFromData(png));
}

// Answers the collection detection with every tile that read as text, and the extraction with
// one item per offered tile that has text.
void answerFromTileText(testing::ScrollEngineWorld& world) {
  world.respond("listIdentificationV2", [](const auto& prompt) {
    json ids = json::array();
    for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
      if (info.contains("ocr")) ids.push_back(info["id"]);
    }
    return InferenceBackend::answer(json{{"description", "settings"}, {"tileIds", ids}}.dump());
  });
  world.respond("collectionItemExtraction", [](const auto& prompt) {
    json items = json::array();
    for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
      if (info.contains("ocr")) items.push_back({{"tileId", info["id"]}, {"primaryText", info["ocr"]}});
    }
    return InferenceBackend::answer(json{{"items", items}}.dump());
  });
}

TEST(CollectionIdentification, FillsTheInventoryFromOneLookAndResolvesTheOrdinal) {
  testing::ScrollEngineWorld world(true);
  auto screen = settingsScreen();
  world.engine->setLatestScreenshot([screen] { return screen; });
  answerFromTileText(world);
  auto& service = inventoryServiceOf(*world.engine);
  EXPECT_TRUE(service.hasOrdinalTarget("tap the 3rd item"));
  auto third = world.onEngine([&] { return service.ordinalItem("tap the 3rd item", {}); });
  ASSERT_TRUE(third);
  EXPECT_EQ(third->primaryText, "Display");
  const auto bounds = third->bounds;
  // The third row (Display) spans 530 to 640 of 1200 pixels.
  EXPECT_NEAR(bounds.midY(), 585.0 / 1200, 0.03);
  EXPECT_EQ(service.inventory().items().size(), 5u);
  EXPECT_EQ(service.collectionDescription(), "items list");
  auto detection = world.prompts("listIdentificationV2");
  ASSERT_EQ(detection.size(), 1u);
  EXPECT_EQ(detection[0].params["reference"], "items list");
  world.main->runDue();
  EXPECT_EQ(
      world.engine->statusObservable().value().currentAction.value_or("").rfind("Found collection (5 items) at (", 0),
      0u);

  // Held items answer the next ordinal without another look.
  auto last = world.onEngine([&] { return service.ordinalItem("tap the last item", {}); });
  ASSERT_TRUE(last);
  EXPECT_GT(last->bounds.midY(), bounds.midY());
  EXPECT_EQ(world.prompts("listIdentificationV2").size(), 1u);
}

TEST(CollectionIdentification, AnAnswerWithoutTilesRecordsItsReason) {
  testing::ScrollEngineWorld world(true);
  auto screen = settingsScreen();
  world.engine->setLatestScreenshot([screen] { return screen; });
  world.respond("listIdentificationV2", [](const auto&) {
    return InferenceBackend::answer(R"({"description":"none","tileIds":[],"userFacingReason":" No list here "})");
  });
  auto found = world.onEngine([&] { return identifyCollection(*world.engine, "photos list"); });
  EXPECT_FALSE(found);
  world.main->runDue();
  EXPECT_EQ(world.engine->statusObservable().value().pendingStepFailureReason, "No list here");
  EXPECT_TRUE(world.prompts("collectionItemExtraction").empty());
}

// The step's screen map, when it has regions, is the grid the collection is chosen from: no
// contour detection runs, so the contours the vision service holds stay as they were.
TEST(CollectionIdentification, TheGridComesFromTheStepsScreenMapWhenItHasRegions) {
  testing::ScrollEngineWorld world(true);
  auto screen = settingsScreen();
  world.engine->setLatestScreenshot([screen] { return screen; });
  answerFromTileText(world);
  vision::SegmentationResult map;
  map.segmentationKey = "settings";
  map.deviceResolution = {540, 1200};
  map.regions = {{"#FF0000", {20.0 / 540, 250.0 / 1200, 500.0 / 540, 670.0 / 1200}, 335000, std::nullopt}};
  world.engine->update(&ScreenAnalysis::lastSegmentationResult, std::make_shared<const vision::SegmentationResult>(map));
  vision::Contour earlier;
  earlier.boundingBox = {0.01, 0.01, 0.02, 0.02};
  world.engine->visionService().detectContoursObservations.set({earlier});
  world.main->runDue();

  auto found = world.onEngine([&] { return identifyCollection(*world.engine, "settings list"); });
  ASSERT_TRUE(found);
  const auto contours = world.engine->visionService().detectContoursObservations.value();
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_EQ(contours[0].boundingBox, earlier.boundingBox);
}

TEST(ItemScanTargets, TheFirstItemScanResultOfARunSetsWhatMustBeSeen) {
  testing::ScrollEngineWorld world;
  auto& service = inventoryServiceOf(*world.engine);
  ItemScanSetup setup;
  setup.inventoryTargetCount = 4;
  adoptItemScanTargets(*world.engine, core::ScrollSearchType::itemScan, {" Milk ", "", "Eggs\n"}, setup);
  EXPECT_EQ(setup.itemScanTargets, (std::vector<std::string>{"Milk", "Eggs"}));
  EXPECT_TRUE(setup.isInventoryBasedScroll);
  EXPECT_EQ(setup.inventoryTargetCount, std::nullopt);
  EXPECT_EQ(setup.inventoryDelegate, &service);

  ItemScanSetup disabled;
  service.isEnabled = false;
  adoptItemScanTargets(*world.engine, core::ScrollSearchType::itemScan, {"Milk"}, disabled);
  service.isEnabled = true;
  adoptItemScanTargets(*world.engine, core::ScrollSearchType::itemScan, {"Milk"}, disabled);
  EXPECT_TRUE(disabled.itemScanTargets.empty());
  EXPECT_FALSE(disabled.isInventoryBasedScroll);

  ItemScanSetup general;
  general.inventoryTargetCount = 4;
  adoptItemScanTargets(*world.engine, core::ScrollSearchType::general, {"Milk"}, general);
  adoptItemScanTargets(*world.engine, core::ScrollSearchType::itemScan, {"  ", ""}, general);
  EXPECT_EQ(general.inventoryTargetCount, 4);
  EXPECT_FALSE(general.isInventoryBasedScroll);

  // A run that counts items keeps its count on a general answer, and the diagnostic names what
  // each kind of run looks for.
  auto capture = std::make_shared<quarnel::testing::CapturingLogSink>();
  auto previous = base::setLogSink(capture);
  ItemScanSetup counting;
  counting.inventoryTargetCount = 4;
  counting.isInventoryBasedScroll = true;
  adoptItemScanTargets(*world.engine, core::ScrollSearchType::general, {"Milk"}, counting);
  ItemScanSetup scanning;
  adoptItemScanTargets(*world.engine, core::ScrollSearchType::itemScan, {"Milk", "Eggs"}, scanning);
  base::setLogSink(previous);
  EXPECT_EQ(counting.inventoryTargetCount, 4);
  EXPECT_TRUE(counting.itemScanTargets.empty());
  EXPECT_NE(capture->lines().find("ordinal/count target=4"), std::string::npos) << capture->lines();
  EXPECT_NE(capture->lines().find("itemScan targets=[Milk, Eggs]"), std::string::npos) << capture->lines();
}

TEST(CollectionInventoryBackground, MergesEachIterationAndAResetDropsWhatIsStillRunning) {
  testing::ScrollEngineWorld world;
  world.respond("collectionItemExtraction", [](const auto& prompt) {
    json items = json::array();
    for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
      items.push_back({{"tileId", info["id"]}, {"primaryText", info["ocr"]}});
    }
    return InferenceBackend::answer(json{{"items", items}}.dump());
  });
  auto image = std::make_shared<const vision::Image>(blankImage(20, 40));
  auto& service = inventoryServiceOf(*world.engine);
  world.onEngine([&] {
    // The second capture scrolled by one row: Bluetooth is seen again, Display is new.
    service.startExtraction({listTile(1, {0, 0.2, 1, 0.1}, "Network"), listTile(2, {0, 0.4, 1, 0.1}, "Bluetooth")}, image,
                            image, {0, 0, 1, 1}, "settings list", 1);
    service.startExtraction({listTile(1, {0, 0.2, 1, 0.1}, "Bluetooth"), listTile(2, {0, 0.4, 1, 0.1}, "Display")}, image,
                            image, {0, 0, 1, 1}, "settings list", 2);
    EXPECT_EQ(service.pendingExtractionCount(), 2u);
    service.awaitPendingExtractions();
    return 0;
  });
  std::vector<std::string> texts;
  for (const auto& item : service.inventory().items()) texts.push_back(*item.primaryText);
  EXPECT_EQ(texts, (std::vector<std::string>{"Network", "Bluetooth", "Display"}));
  EXPECT_TRUE(service.hasSeenAllTargets({"display", "network"}));
  EXPECT_FALSE(service.hasSeenAllTargets({}));

  world.onEngine([&] {
    service.startExtraction({listTile(1, {0, 0.2, 1, 0.1}, "Sound")}, image, image, {0, 0, 1, 1}, "settings list", 3);
    service.reset();
    EXPECT_EQ(service.pendingExtractionCount(), 0u);
    return 0;
  });
  EXPECT_TRUE(service.inventory().items().empty());
  // The cancelled extraction is let go once it has finished, not kept for the service's life.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::size_t held = 1;
  while (held > 0 && std::chrono::steady_clock::now() < deadline) {
    held = world.onEngine([&] {
      service.reset();
      return service.abandonedExtractionCount();
    });
    if (held > 0) std::this_thread::yield();
  }
  EXPECT_EQ(held, 0u);
}

}  // namespace
}  // namespace quarnel::automation::scroll
