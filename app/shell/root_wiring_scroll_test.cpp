// What the root hands the scroll road, seen through a whole run on the stand-in device: the
// remembered list bounds, their background re-check and what a rejection does to the run.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/testing/whole_application.hpp"
#include "app/automation/engine_state.hpp"
#include "app/automation/memory_validator.hpp"
#include "testing/android/standin_scroll_surfaces.hpp"

namespace quarnel::shell {
namespace {

using testing::InferenceBackend;

constexpr int kWidth = 540, kHeight = 1200;

// A title bar over a list of 60 rows filling the rest of the screen.
nlohmann::json settingsScenario() {
  std::vector<std::string> rows;
  for (int i = 1; i <= 60; ++i) rows.push_back("Row " + std::to_string(i));
  auto list = testing::android::scrollingListSurface("rows", rows, {0, 180, kWidth, 1020}, 90);
  nlohmann::json elements = list["elements"];
  elements.push_back({{"id", "title"}, {"text", "Settings"}, {"rect", {0, 0, kWidth, 170}}, {"fontSize", 40}});
  return {{"width", kWidth},
          {"height", kHeight},
          {"start", "list"},
          {"screens", {{"list", {{"elements", elements}, {"scrollSurfaces", {{"rows", list["surface"]}}}}}}}};
}

model::ToolboxItemPtr scrollDown(const std::string& list, const std::string& until) {
  auto scroll = std::make_shared<model::ScrollInteraction>();
  scroll->setPrompt(list);
  scroll->setUntil(until);
  scroll->setDirection(core::ScrollDirection::down);
  scroll->setSpeed(core::ScrollSpeed::normal);
  scroll->setRegionOfInterest(core::RegionOfInterest::all);
  scroll->setAiSegmentationMode(model::AISegmentationMode::none);
  scroll->setMemoryEnabled(true);
  return model::ToolboxItem::make("SCROLL", scroll);
}

// Remembered list bounds that the background re-check rejects while the run goes on: the run
// stops before its next swipe with the text that says why, pays for no second detection, and
// the test's next run finds the list afresh.
TEST_F(InferenceRuns, AScrollWhoseRememberedListTheRecheckRejectsStopsAndTheNextRunDetectsItAgain) {
  ApplicationServices app(inferenceInputs());
  const auto avd = defineLoginEmulator(0, settingsScenario());
  signIn(app);
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  fs::create_directories(shop);
  auto test = model::Test::make(base::Uuid::random(), "Find a row", {scrollDown("settings list", "Row 16")}, 0);
  app.projects().editor()->tests = {test};
  app.scheduling().scheduler().setProject(shop);

  // The stand-in answers the goal "not yet" and the first re-check "not that list". That one is
  // held until the run asks for its goal a second time, after its first swipe; that question
  // is answered once the re-check has handed its rejection to the engine, so the rejection
  // reaches the run while it waits for the AI, and is applied at the run's next check point.
  std::mutex mutex;
  std::condition_variable changed;
  int goalChecks = 0;
  bool rejected = false;
  std::atomic<int> detections = 0;
  // A record of the list's bounds on disk (its lock file stays when the record is forgotten).
  const auto remembered = [&] {
    const auto folder = shop / "visual_brain" / "scroll_lists";
    if (!fs::exists(folder)) return false;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == ".json") return true;
    return false;
  };
  const auto waitFor = [&](std::unique_lock<std::mutex>& lock, const std::function<bool()>& met) {
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), met)) << "the re-check and the run never met";
  };
  const auto recheck = automation::MemoryValidationService::scrollListPrompt("settings list");
  stand.respond("visualCheck", [&](const InferenceBackend::PromptRequest& prompt) {
    std::unique_lock lock(mutex);
    if (prompt.params.value("assertion", std::string()) == recheck) {
      if (rejected) return InferenceBackend::answer(R"({"boolValue":true})");  // the list found afresh
      waitFor(lock, [&] { return goalChecks >= 2; });
      rejected = true;
      changed.notify_all();
      return InferenceBackend::answer(R"({"boolValue":false,"reasoning":"The box frames the title bar."})");
    }
    const int asked = ++goalChecks;
    changed.notify_all();
    if (asked == 2) {
      waitFor(lock, [&] { return rejected; });
      lock.unlock();
      // Visual memory changes on the engine's strand only, and the strand is in this question.
      app.engine().memoryValidation().waitUntilHandedOver();
      EXPECT_TRUE(remembered());
    }
    // Once the list was found afresh, the row shows.
    return InferenceBackend::answer(detections >= 2 ? R"({"boolValue":true})" : R"({"boolValue":false})");
  });
  stand.respond("listIdentificationV2", [&](const InferenceBackend::PromptRequest& prompt) {
    ++detections;
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& tile : nlohmann::json::parse(prompt.params["tileMetadata"].get<std::string>()))
      if (tile["bbox"]["y"].get<double>() > 0.1) ids.push_back(tile["tileId"]);
    return InferenceBackend::answer(nlohmann::json{{"description", "the list"}, {"tileIds", ids}}.dump());
  });
  std::vector<std::string> texts;
  auto watch = app.engine().commandCenter().watchStatus(
      &automation::EngineStatus::lastAnalysisResult, [&](const std::optional<std::string>& text) {
        if (text) texts.push_back(*text);
      });

  auto stopped = trigger(app, test);
  EXPECT_NE(stopped.status, projects::ScheduleEvent::RunStatus::success);
  EXPECT_EQ(test->toolboxItems()[0]->runningStatus(), model::RunningStatus::failed);
  // The step says why it stopped: its condition was never looked for on the right list.
  EXPECT_EQ(test->toolboxItems()[0]->lastFailureReason(),
            "The remembered list bounds no longer fit this screen, so the scroll stopped before its UNTIL condition "
            "could be checked. Run the step again: it finds the list afresh.");
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Scroll memory validator rejected the recorded list bounds \u2014 aborting mid-batch to stop "
                      "credit waste. Next run will re-detect."),
            texts.end());
  EXPECT_EQ(detections, 1);
  EXPECT_EQ(goalChecks, 2);  // no question after the rejection
  EXPECT_FALSE(remembered());
  const auto serial = app.platform().emulators().serialForAVD(avd).value_or("");
  const auto swipes = [&] {
    int count = 0;
    for (const auto& command : android.shellCommands(serial, true))
      if (command.size() >= 2 && command[0] == "input" && command[1] == "swipe") ++count;
    return count;
  };
  EXPECT_EQ(swipes(), 1);

  auto again = trigger(app, test);
  EXPECT_EQ(again.status, projects::ScheduleEvent::RunStatus::success) << again.error.value_or("");
  EXPECT_EQ(detections, 2);
  EXPECT_TRUE(remembered());  // recorded afresh
  EXPECT_GE(swipes(), 1);
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
