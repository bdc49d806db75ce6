#include "app/ui/editor/test_report_column.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/capture/testing/capture_fixtures.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "base/iso8601.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;
using model::RunningStatus;
using model::TestPtr;

// Runs as the engine would: it stamps the start, and the test ends the run with a verdict and
// the end stamp.
class StampingEngine final : public EditorRunEngine {
 public:
  void run(const TestPtr& test, const std::vector<TestPtr>&, std::function<void()> done) override {
    test->setStartTime(at("2026-03-04T05:00:00Z"));
    runs.push_back({test, std::move(done)});
  }
  void cancel() override {}
  bool isDeviceConnected() const override { return true; }
  std::string platformDisplayName() const override { return "Android"; }

  void finishLatest(RunningStatus status, const char* end) {
    auto [test, done] = runs.back();
    for (const auto& step : test->toolboxItems()) step->setRunningStatus(status);
    test->setEndTime(at(end));
    done();
  }
  static base::Date at(const char* iso) { return *base::parseIso8601(iso); }

  std::vector<std::pair<TestPtr, std::function<void()>>> runs;
};

TestPtr testWithOneTap(const std::string& name, std::int64_t index) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt("Pay");
  auto step = model::ToolboxItem::make("TAP", tap);
  step->setPartOfTest(true);
  return model::Test::make(base::Uuid::random(), name, {step}, index);
}

class ReportColumn : public ::testing::Test {
 protected:
  ReportColumn() : files_([this] { return home_.root() / "Projects"; }, nullptr) {
    model_ = DragDropViewModel::create({.mainExecutor = &main_, .files = &files_, .engine = &engine_, .filter = &filter_});
    folder_ = home_.root() / "Projects" / "Shop";
    fs::create_directories(folder_);
    model_->currentProject = projects::Project{base::Uuid::random(), "Shop", folder_, {}};
    model_->tests = {checkout_, login_};
    column_ = std::make_unique<TestReportColumn>(*model_, [](const model::Test&) { return true; });
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& row : column_->rows()) out.push_back(row.name);
    return out;
  }

  testing::TemporaryHome home_;
  testing::ManualExecutor main_;
  projects::ProjectFileManager files_;
  StampingEngine engine_;
  history::TestFilterService filter_;
  std::shared_ptr<DragDropViewModel> model_;
  fs::path folder_;
  TestPtr checkout_ = testWithOneTap("Checkout", 0);
  TestPtr login_ = testWithOneTap("Log in", 1);
  std::unique_ptr<TestReportColumn> column_;
};

TEST_F(ReportColumn, ARunOpensItItListsWhatRanAndTheTrashClosesIt) {
  EXPECT_FALSE(column_->shown());  // nothing has run since the project opened
  model_->runTest(checkout_);
  EXPECT_TRUE(column_->shown());
  EXPECT_EQ(names(), std::vector<std::string>{"Checkout"});
  EXPECT_FALSE(column_->rows()[0].finished);

  engine_.finishLatest(RunningStatus::failed, "2026-03-04T05:01:05Z");
  main_.runDue();
  ASSERT_EQ(names(), std::vector<std::string>{"Checkout"});  // the test that did not run stays out
  auto row = column_->rows()[0];
  EXPECT_TRUE(row.finished);
  EXPECT_EQ(row.durationLine, "Duration: 01:05");
  EXPECT_TRUE(row.showsHistoryAndAnalytics);
  EXPECT_FALSE(row.showsRecording);  // no capture of it in the project

  // A queued run lists every test, the one not reached yet with its clock.
  model_->runTests({login_});
  EXPECT_EQ(names(), (std::vector<std::string>{"Checkout", "Log in"}));
  engine_.finishLatest(RunningStatus::success, "2026-03-04T05:02:00Z");
  main_.runDue();
  EXPECT_EQ(names(), (std::vector<std::string>{"Checkout", "Log in"}));  // both ran since the last clearing

  column_->clear();
  EXPECT_FALSE(column_->shown());
  EXPECT_TRUE(column_->rows().empty());  // shown again before a run, it lists nothing
  EXPECT_EQ(checkout_->toolboxItems()[0]->runningStatus(), RunningStatus::notRunning);
}

TEST_F(ReportColumn, TheRecordingButtonFollowsTheCapturesOfTheOpenProject) {
  auto session = capture::testing::makeSession(StampingEngine::at("2026-03-04T05:00:00Z"), checkout_->id().string());
  auto stored = capture::testing::storeSession(folder_, session);
  model_->runTest(checkout_);
  engine_.finishLatest(RunningStatus::success, "2026-03-04T05:00:30Z");
  main_.runDue();
  EXPECT_TRUE(column_->rows()[0].showsRecording);

  model_->currentProject.reset();  // no project open: its folders are not asked
  EXPECT_FALSE(column_->rows()[0].showsRecording);

  model_->currentProject = projects::Project{base::Uuid::random(), "Shop", folder_, {}};
  fs::remove_all(stored);  // looked at afresh: a capture removed since takes the button away
  EXPECT_FALSE(column_->rows()[0].showsRecording);
}

}  // namespace
}  // namespace quarnel::ui::editor
