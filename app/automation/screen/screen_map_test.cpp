// The screen map against the stand-in device and the loopback backend's segmentation function:
// a rendered screen, a mask of two coloured blocks, the cache folder in the project.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/automation/run/step_runners.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/base64.hpp"
#include "base/sha256.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::InferenceBackend;

using rig::kHeight;
using rig::kWidth;

// A black mask with a red and a blue block: two regions.
testing::BackendResponse twoRegionMask() {
  cv::Mat pixels(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  cv::rectangle(pixels, cv::Rect(40, 200, 460, 200), cv::Scalar(0, 0, 255, 255), cv::FILLED);
  cv::rectangle(pixels, cv::Rect(40, 600, 460, 300), cv::Scalar(255, 0, 0, 255), cv::FILLED);
  const auto png = *vision::ImageUtils::pngData(vision::Image::fromPixels(pixels));
  return InferenceBackend::reply(200, json{{"success", true},
                                           {"maskBase64", base::encodeBase64(png)},
                                           {"mimeType", "image/png"},
                                           {"usage", {{"model", "seg-1"}, {"provider", "GPT"}, {"inputTokens", 1}, {"outputTokens", 2}}},
                                           {"credits", {{"used", 0.25}, {"remaining", 9}, {"creditToDollar", 0.01}}}}
                                          .dump());
}

// A black mask with a large blue block above a smaller red one, and a white block that no
// colour region holds: only its outline shows it.
testing::BackendResponse maskWithAnOutlinedBlock() {
  cv::Mat pixels(kHeight, kWidth, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  cv::rectangle(pixels, cv::Rect(40, 150, 460, 300), cv::Scalar(255, 0, 0, 255), cv::FILLED);
  cv::rectangle(pixels, cv::Rect(40, 550, 460, 200), cv::Scalar(0, 0, 255, 255), cv::FILLED);
  cv::rectangle(pixels, cv::Rect(40, 850, 460, 150), cv::Scalar(255, 255, 255, 255), cv::FILLED);
  const auto png = *vision::ImageUtils::pngData(vision::Image::fromPixels(pixels));
  return InferenceBackend::reply(200, json{{"success", true}, {"maskBase64", base::encodeBase64(png)}, {"mimeType", "image/png"}}.dump());
}

struct ScreenMap : ::testing::Test, rig::DeviceWorld {
  void SetUp() override {
    json screens{{"login", testing::android::scenarioScreen(testing::vision::loginScreen(0.5))}};
    start(screens, "login", kWidth, kHeight);
  }
  void generate(const std::string& key, model::AISegmentationMode mode) {
    onEngine([&] {
      engine->generateScreenMap(key, mode);
      return true;
    });
    main->runDue();
  }
  std::size_t segmentations() const {
    std::size_t count = 0;
    for (const auto& request : ai.stand.functionRequests())
      if (request.body.find("\"resolution\"") != std::string::npos) ++count;
    return count;
  }
};

TEST_F(ScreenMap, AFreshMapIsStoredUnderItsKeyAndReusedWhileTheScreenLooksTheSame) {
  ai.stand.scriptSegmentations({twoRegionMask()});
  const std::string key = std::string(32, 'k') + "-longer-than-the-folder-name";
  generate(key, model::AISegmentationMode::forceFresh);

  EXPECT_EQ(segmentations(), 1u);
  ASSERT_TRUE(engine->analysis().lastSegmentationResult);
  const auto map = *engine->analysis().lastSegmentationResult;  // a copy: the next map replaces it
  EXPECT_EQ(map.segmentationKey, key);
  EXPECT_EQ(map.regions.size(), 2u);
  EXPECT_TRUE(map.screenshotPHash);
  EXPECT_EQ(map.deviceResolution, (std::pair<double, double>{kWidth, kHeight}));
  EXPECT_TRUE(engine->analysis().lastSegmentationMask);
  EXPECT_TRUE(engine->analysis().lastAnnotatedImage);
  EXPECT_EQ(engine->analysis().lastSegmentationProvider, vision::AISegmentationProvider::gpt);
  EXPECT_EQ(engine->status().currentAction, "Screen map ready: 2 regions detected");
  const auto folder = project / ("segmentation_" + std::string(32, 'k'));
  for (const char* file : {"original.png", "segmentation_mask.png", "regions.json"})
    EXPECT_TRUE(fs::exists(folder / file)) << file;

  // The same screen again: the stored map, no request. A key sharing the first 32 characters
  // shares the folder.
  generate(std::string(32, 'k'), model::AISegmentationMode::auto_);
  EXPECT_EQ(segmentations(), 1u);
  ASSERT_TRUE(engine->analysis().lastSegmentationResult);
  EXPECT_EQ(engine->analysis().lastSegmentationResult->regions, map.regions);
  EXPECT_EQ(engine->status().currentAction, "Screen map ready: 2 regions (cached)");
}

// The stored map holds the colour regions and, merged in, the outlined element no colour region
// covers, smallest first.
TEST_F(ScreenMap, TheMapMergesTheMasksOutlinesIntoItsColourRegionsSmallestFirst) {
  ai.stand.scriptSegmentations({maskWithAnOutlinedBlock()});
  generate("login", model::AISegmentationMode::forceFresh);
  ASSERT_TRUE(engine->analysis().lastSegmentationResult);
  const auto regions = engine->analysis().lastSegmentationResult->regions;
  ASSERT_EQ(regions.size(), 3u);
  for (std::size_t i = 1; i < regions.size(); ++i) EXPECT_LE(regions[i - 1].pixelCount, regions[i].pixelCount);
  const auto outlined = std::find_if(regions.begin(), regions.end(), [](const auto& region) {
    return region.boundingBox.midY() > 0.7;
  });
  ASSERT_NE(outlined, regions.end());
  EXPECT_EQ(outlined->colorHex, "#FF0000");
  EXPECT_NEAR(outlined->boundingBox.midY(), 925.0 / kHeight, 0.02);
  EXPECT_EQ(engine->status().currentAction, "Screen map ready: 3 regions detected");
  // What is stored is what was computed.
  generate("login", model::AISegmentationMode::auto_);
  EXPECT_EQ(engine->analysis().lastSegmentationResult->regions, regions);
}

TEST_F(ScreenMap, AFailedSegmentationLeavesNoMapNotEvenTheEarlierOne) {
  ai.stand.scriptSegmentations({twoRegionMask()});
  generate("login", model::AISegmentationMode::forceFresh);
  ASSERT_TRUE(engine->analysis().lastSegmentationResult);

  ai.stand.scriptSegmentations({InferenceBackend::reply(503, "busy")});
  generate("login", model::AISegmentationMode::forceFresh);
  EXPECT_FALSE(engine->analysis().lastSegmentationResult);  // the earlier map is gone too
  EXPECT_FALSE(engine->analysis().lastSegmentationMask);
  EXPECT_EQ(engine->status().currentAction, "AI generating screen map...");
}

// A scroll step that asks for a fresh map drops the stored one first: when the fresh one fails,
// a later step that reuses maps finds none to reuse, since the stored one is of an older screen.
TEST_F(ScreenMap, AScrollStepAskingForAFreshMapForgetsTheStoredOneEvenWhenTheFreshOneFails) {
  const std::string prompt = "settings list";
  const auto key = base::sha256Hex(prompt);
  ai.stand.scriptSegmentations({twoRegionMask(), InferenceBackend::reply(503, "busy"), InferenceBackend::reply(503, "busy")});
  generate(key, model::AISegmentationMode::forceFresh);
  ASSERT_TRUE(engine->analysis().lastSegmentationResult);

  auto interaction = std::make_shared<model::ScrollInteraction>();
  interaction->setPrompt(prompt);
  interaction->setUntil("Privacy");
  interaction->setAiSegmentationMode(model::AISegmentationMode::forceFresh);
  auto step = model::ToolboxItem::make("Scroll", interaction);
  auto test = model::Test::make(base::Uuid::random(), "t", {step}, 0);
  base::CancellationToken token;
  const StepRun run{*step, *test, 0, false, token};
  onEngine([&] {
    try {
      runScrollStep(*engine, *interaction, run);
    } catch (...) {  // the list is not found on this screen; only the map is under test
    }
    return true;
  });
  main->runDue();
  EXPECT_EQ(segmentations(), 2u);
  EXPECT_FALSE(engine->analysis().lastSegmentationResult);

  generate(key, model::AISegmentationMode::auto_);
  EXPECT_EQ(segmentations(), 3u);  // asked again: nothing stored to reuse
  EXPECT_FALSE(engine->analysis().lastSegmentationResult);
}

}  // namespace
}  // namespace quarnel::automation
