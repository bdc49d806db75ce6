// The tap and scroll editors' memory rows over what a real run leaves behind: the engine runs a
// test on the stand-in Android device (real adb injector and screencap, the loopback inference
// backend), then an editor opened on the same project folder must find the files that run
// wrote, and its Clear must make the next run resolve the step afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/automation/run/test_execution.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/automation/visual_memory_records.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/ui/step_editors/step_editor.hpp"
#include "testing/android/standin_scroll_surfaces.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::ui::step_editors {
namespace {

namespace fs = std::filesystem;
using automation::BrainActionType;
using automation::TestExecution;
using automation::VisualBrainService;
using nlohmann::json;
using quarnel::testing::InferenceBackend;

constexpr int kWidth = 540, kHeight = 1200;

struct MemoryRowsOnARealRun : ::testing::Test, automation::rig::DeviceWorld {
  std::unique_ptr<TestExecution> execution;

  void boot(json screens, const std::string& first, bool realRecognition) {
    start(std::move(screens), first, kWidth, kHeight, realRecognition);
    TestExecution::Dependencies deps{.authoring = automation::rig::noAuthoring()};
    deps.currentPlatform = [] { return core::TargetPlatform::android; };
    execution = std::make_unique<TestExecution>(*engine, deps);
  }
  model::TestPtr testOf(const model::InteractionPtr& interaction) {
    auto test = model::Test::make(base::Uuid::random(), "Memory", {model::ToolboxItem::make("STEP", interaction)}, 0);
    test->setAutoScaffold(false);
    return test;
  }
  bool run(const model::TestPtr& test) {
    android.clearLog(serial);
    return onEngine([&] { return execution->runTest(test, nullptr, {}); });
  }
  // The sheet as the editor screen opens it on this project's folder.
  EditorSheet& open(const model::InteractionPtr& interaction) {
    sheet.open(interaction, {.projectPath = project});
    EXPECT_NE(sheet.editor(), nullptr);
    return sheet;
  }
  bool showsStoredMemory() const {
    const auto rows = sheet.editor()->rows();
    return std::any_of(rows.begin(), rows.end(), [](const EditorRow& row) { return row.kind == RowKind::memoryStored; });
  }

  std::vector<model::InteractionPtr> saved;
  EditorSheet sheet{[this](const model::InteractionPtr& interaction) { saved.push_back(interaction); }};
};

TEST_F(MemoryRowsOnARealRun, TheTapEditorFindsTheRunsPositionAndClearingItMakesTheNextRunLookAgain) {
  auto login = quarnel::testing::android::scenarioScreen(quarnel::testing::vision::loginScreen(0.5));
  boot({{"login", login}}, "login", true);
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt("Log in");
  tap->setTapCount(1);
  tap->setMemoryEnabled(true);
  auto test = testOf(tap);

  ASSERT_TRUE(run(test));
  const auto key = VisualBrainService::actionMemoryKey(BrainActionType::tap, "Log in");
  const auto file = engine->visualBrain().actionFileURL(key, VisualBrainService::aspectBucket(kWidth, kHeight));
  ASSERT_TRUE(file && fs::exists(*file)) << "the run remembered the button's position";
  const auto firstTaps = taps();
  ASSERT_EQ(firstTaps.size(), 1u);

  auto& opened = open(tap);
  EXPECT_TRUE(showsStoredMemory()) << "the editor finds the file the run wrote";

  // Left alone, the memory is what the next run uses.
  ASSERT_TRUE(run(test));
  EXPECT_EQ(engine->status().currentAction.value_or("").rfind("Memory hit: 'Log in'", 0), 0u);
  EXPECT_EQ(taps(), firstTaps);

  opened.editor()->press("clear");
  EXPECT_FALSE(showsStoredMemory());
  EXPECT_FALSE(fs::exists(*file));
  EXPECT_TRUE(saved.empty()) << "Clear acts at once and closes nothing";

  // The same engine runs again: no memory hit, the button is found on the screen afresh and
  // its position remembered anew, which a freshly opened editor finds again.
  ASSERT_TRUE(run(test));
  EXPECT_NE(engine->status().currentAction.value_or("").rfind("Memory hit", 0), 0u)
      << engine->status().currentAction.value_or("");
  EXPECT_EQ(taps(), firstTaps);
  EXPECT_TRUE(fs::exists(*file)) << "remembered anew";
  open(tap);
  EXPECT_TRUE(showsStoredMemory());
}

// A title bar over a long list, which the stand-in scrolls.
json listScreens() {
  std::vector<std::string> rows;
  for (int i = 1; i <= 60; ++i) rows.push_back("Row " + std::to_string(i));
  auto list = quarnel::testing::android::scrollingListSurface("rows", rows, {0, 180, kWidth, 1020}, 90);
  json elements = list["elements"];
  elements.push_back({{"id", "title"}, {"text", "Settings"}, {"rect", {0, 0, kWidth, 170}}, {"fontSize", 40}});
  return {{"list", {{"elements", elements}, {"scrollSurfaces", {{"rows", list["surface"]}}}}}};
}

TEST_F(MemoryRowsOnARealRun, TheScrollEditorFindsTheRunsListBoundsAndClearingThemMakesTheNextRunIdentifyTheListAgain) {
  // The AI stand-in answers by what the device draws: a condition holds when its row shows, the
  // list is every tile below the title bar.
  auto answer = [this] {
    ai.stand.respond("visualCheck", [this](const auto& prompt) {
      const auto condition = prompt.params.value("assertion", std::string());
      bool shows = false;
      {
        quarnel::testing::android::StateLock lock;
        for (const auto& element : quarnel::testing::android::takeScreencap(serial).elements) shows |= element.text == condition;
      }
      return InferenceBackend::answer(json{{"boolValue", shows}}.dump());
    });
    ai.stand.respond("listIdentificationV2", [](const auto& prompt) {
      json ids = json::array();
      for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
        if (info["bbox"]["y"].template get<double>() > 0.15) ids.push_back(info["tileId"]);
      }
      return InferenceBackend::answer(json{{"description", "the list"}, {"tileIds", ids}}.dump());
    });
  };
  auto scroll = std::make_shared<model::ScrollInteraction>();
  scroll->setPrompt("settings list");
  scroll->setUntil("Row 14");
  scroll->setDirection(core::ScrollDirection::down);
  scroll->setSpeed(core::ScrollSpeed::normal);
  scroll->setRegionOfInterest(core::RegionOfInterest::all);
  scroll->setMemoryEnabled(true);
  auto test = testOf(scroll);
  // Each run starts on a fresh device at the top of the list; the project folder stays.
  auto runOnAFreshDevice = [&] {
    boot(listScreens(), "list", false);
    answer();
    return run(test);
  };

  ASSERT_TRUE(runOnAFreshDevice()) << test->toolboxItems()[0]->lastFailureReason().value_or("");
  ASSERT_EQ(aiCalls("listIdentificationV2"), 1u);
  const auto key = automation::scrollListMemoryKey("settings list", "Row 14", core::rawValue(core::RegionOfInterest::all));
  const auto files = VisualBrainService::memoryFiles(key, VisualBrainService::scrollListsDirName, project);
  ASSERT_FALSE(files.empty()) << "the run remembered the list's bounds";

  open(scroll);
  EXPECT_TRUE(showsStoredMemory()) << "the editor finds the file the run wrote";

  // Left alone, the remembered bounds replace the identification.
  ASSERT_TRUE(runOnAFreshDevice());
  EXPECT_EQ(aiCalls("listIdentificationV2"), 1u);

  open(scroll).editor()->press("clear");
  EXPECT_FALSE(showsStoredMemory());
  for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(saved.empty());

  ASSERT_TRUE(runOnAFreshDevice());
  EXPECT_EQ(aiCalls("listIdentificationV2"), 2u) << "the list was identified afresh";
  EXPECT_FALSE(VisualBrainService::memoryFiles(key, VisualBrainService::scrollListsDirName, project).empty());
}

}  // namespace
}  // namespace quarnel::ui::step_editors
