/*
 * Drives the recorder with scripted healing, suite, platform, clock and id sources and checks the
 * records it makes, the file it saves and the order in which listeners are told. Most tests build
 * the same small tree of three steps, adjust its state and then ask for a record without saving
 * it. The tests that do save work in a temporary home and look at the runs file and at the log of
 * notifications. Fixture state has to be set before the recorder is asked for a record, since that
 * is when it is read.
 */
#include "app/history/run_recorder.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::history {
namespace {

namespace fs = std::filesystem;
using model::RunningStatus;
using testing::at;
using testing::tapStep;
using testing::uuidNumber;
using Outcome = LiveHealingIncident::Outcome;

// The recorder keeps references to these members, so they must live as long as any recorder made
// from them. Notifications from every recorder in a test go into the one list, told.
class RunRecorderTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  HistoryStorage storage;
  testing::ScriptedTranscript transcript;
  testing::FixedSuites suites;
  testing::FixedPlatform platform;
  testing::SequentialIds ids{0x20};
  base::Date now = at("2026-03-04T06:00:00Z");
  std::vector<std::string> told;

  // Each listener writes a distinct word with the names it was given, so one comparison of told
  // checks order, count and arguments together. The clock lambda reads now at call time, so a test
  // can change it after the recorder is built.
  RunRecorder recorder() {
    RunRecordedListeners listeners{
        [this](const TestRunRecord& record, const fs::path& folder) {
          told.push_back("feedback " + record.testName + " " + folder.filename().string());
        },
        [this] { told.push_back("context"); },
        [this](const fs::path& folder) { told.push_back("sync " + folder.filename().string()); },
    };
    return RunRecorder(storage, transcript, suites, platform, listeners, [this] { return now; }, ids.source());
  }

  // Two top-level steps, the first with one child.
  model::TestPtr finishedTest(RunningStatus first = RunningStatus::success, RunningStatus child = RunningStatus::success,
                              RunningStatus second = RunningStatus::success) {
    // The default tree has depth-first indexes 0 for Buy, 1 for its child Continue and 2 for the
    // receipt check. Start and end lie 12.5 seconds apart, a fraction that whole seconds could not
    // hold.
    auto nested = tapStep("Tap", "the Continue button", child);
    model::ToolboxItems steps{tapStep("Tap", "the Buy button", first, {nested}), tapStep("Assert", "a receipt shows", second)};
    auto test = model::Test::make(uuidNumber(0x10), "Checkout", steps, 0);
    test->setStartTime(at("2026-03-04T05:06:07Z"));
    test->setEndTime(at("2026-03-04T05:06:07Z") + std::chrono::milliseconds(12500));
    return test;
  }

  // Takes the same depth-first index as the recorded results, so index 1 is the nested child and
  // index 2 the second top-level step.
  const model::ToolboxItemPtr& step(const model::Test& test, int index) {
    if (index == 1) return test.toolboxItems()[0]->children()[0];
    return test.toolboxItems()[index == 0 ? 0 : 1];
  }
};

// Fills in suites, platform, transcript and capture id together, so one file comparison covers the
// full path from live state to disk.
TEST_F(RunRecorderTest, AFinishedTestWritesTheGoldenFile) {
  auto test = finishedTest(RunningStatus::success, RunningStatus::success, RunningStatus::failed);
  step(*test, 0)->lastRunDuration = 1.5;
  step(*test, 2)->setLastFailureReason("No receipt on https://shop/done");
  // Two suites hold the test, but the record has room for one name and takes the first, Smoke.
  suites.names[test->id()] = {"Smoke", "Nightly"};
  platform.platform = core::TargetPlatform::android;
  transcript.scope = uuidNumber(0x30);
  // The live incident marks step 1, the child, as healed. The coded record below is a separate
  // input, stored with the run, and both carry the scope 0x30 so that they are found.
  transcript.live = {{1, test->id(), uuidNumber(0x30), "Tapped the sheet's Continue", Outcome::healed, 0}};
  transcript.records[uuidNumber(0x30)] = {{R"({"id":"X","outcome":"healed"})"}};
  recorder().recordTestRun(*test, project, uuidNumber(0x31));
  EXPECT_EQ(*base::readFile(HistoryStorage::runsFile(test->id(), project)),
            quarnel::testing::readSourceFile("app/history/testdata/runs_recorded.json"));
  EXPECT_EQ(told, (std::vector<std::string>{"feedback Checkout Shop", "context", "sync Shop"}));
}

TEST_F(RunRecorderTest, VerdictFollowsTheTestsFinalState) {
  using R = RunningStatus;
  struct Case {
    const char* name;
    R first, child, second;
    bool hardFailure;
    TestRunStatus want;
  };
  // The running case has a successful first step and still ends as cancelled, so partial success
  // does not count as a pass. The last case has only successful steps, so its failed verdict can
  // come from the hard failure alone.
  for (const auto& [name, first, child, second, hardFailure, want] : std::vector<Case>{
           {"all passed", R::success, R::success, R::success, false, TestRunStatus::passed},
           {"a step failed", R::success, R::success, R::failed, false, TestRunStatus::failed},
           {"the child on the taken branch failed", R::success, R::failed, R::success, false, TestRunStatus::failed},
           {"still running", R::success, R::running, R::notRunning, false, TestRunStatus::cancelled},
           {"never started", R::notRunning, R::notRunning, R::notRunning, false, TestRunStatus::cancelled},
           {"hard failure", R::success, R::success, R::success, true, TestRunStatus::failed},
       }) {
    SCOPED_TRACE(name);
    auto test = finishedTest(first, child, second);
    test->setEndedWithHardFailure(hardFailure);
    EXPECT_EQ(recorder().makeRecord(*test, std::nullopt).status, want);
  }
}

TEST_F(RunRecorderTest, StepsAreNumberedDepthFirstWithTheirOutcomes) {
  // The first step ends with a warning, which is recorded as failed and so keeps its message,
  // while its child never ran and is recorded as skipped.
  auto test = finishedTest(RunningStatus::warning, RunningStatus::notRunning, RunningStatus::success);
  step(*test, 1)->setLastFailureReason("an old reason");  // never ran: no message
  step(*test, 0)->setLastFailureReason("Button hidden");
  auto record = recorder().makeRecord(*test, std::nullopt);
  ASSERT_EQ(record.stepResults.size(), 3u);
  struct Want {
    int index;
    std::string description;
    StepStatus status;
    std::optional<std::string> message;
  };
  std::vector<Want> want{{0, "the Buy button", StepStatus::failed, "Button hidden"},
                         {1, "the Continue button", StepStatus::skipped, std::nullopt},
                         {2, "a receipt shows", StepStatus::passed, std::nullopt}};
  // Compares index, description, status and message by position, so a result that is numbered
  // correctly but stored out of order fails as well.
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(record.stepResults[i].stepIndex, want[i].index);
    EXPECT_EQ(record.stepResults[i].stepDescription, want[i].description);
    EXPECT_EQ(record.stepResults[i].status, want[i].status);
    EXPECT_EQ(record.stepResults[i].errorMessage, want[i].message);
  }
}

TEST_F(RunRecorderTest, HealingIncidentsOfThisRunAndTestMarkStepsAndGiveMessages) {
  // Step 0 succeeded while steps 1 and 2 failed, which lets the same healed outcome be seen on a
  // success and on a failure.
  auto test = finishedTest(RunningStatus::success, RunningStatus::failed, RunningStatus::failed);
  step(*test, 1)->setLastFailureReason("child reason");
  step(*test, 2)->setLastFailureReason("second reason");
  auto scope = uuidNumber(0x40);
  auto otherTest = uuidNumber(0x41);
  transcript.scope = scope;
  // For step 2 the entries of another scope and another test come before the matching one. The
  // recorder takes the first exhausted incident it finds, so if either filter were dropped, a
  // wrong message would turn up.
  transcript.live = {
      {0, test->id(), scope, "", Outcome::healed, 0},                       // success + healed
      {1, test->id(), scope, "", Outcome::healed, 0},                       // failed + healed
      {1, test->id(), scope, "", Outcome::exhausted, 6},                    // empty reasoning: the step's reason
      {2, test->id(), uuidNumber(0x42), "other scope", Outcome::exhausted, 6},
      {2, otherTest, scope, "other test", Outcome::exhausted, 6},
      {2, test->id(), scope, "Planner gave up: no receipt", Outcome::exhausted, 6},
  };
  auto record = recorder().makeRecord(*test, std::nullopt);
  ASSERT_EQ(record.stepResults.size(), 3u);
  EXPECT_EQ(record.stepResults[0].status, StepStatus::healed);
  EXPECT_TRUE(record.stepResults[0].healedByAI);
  EXPECT_EQ(record.stepResults[1].status, StepStatus::failed);
  // Step 1 has both a healed and an exhausted incident: it keeps its failed status, yet the healed
  // flag is set.
  EXPECT_TRUE(record.stepResults[1].healedByAI);
  EXPECT_EQ(record.stepResults[1].errorMessage, "child reason");
  EXPECT_EQ(record.stepResults[2].errorMessage, "Planner gave up: no receipt");
  EXPECT_FALSE(record.stepResults[2].healedByAI);

  transcript.scope.reset();  // no scope: every live incident of the test counts
  // The incident carries a scope id that matched nothing before; with no current scope it counts
  // because its owner is this test.
  transcript.live = {{2, test->id(), uuidNumber(0x42), "", Outcome::healed, 0}};
  EXPECT_TRUE(recorder().makeRecord(*test, std::nullopt).stepResults[2].healedByAI);
}

TEST_F(RunRecorderTest, LongReasonsAreCutAtTwoThousandCharacters) {
  struct Case {
    std::string reason;
    std::string want;
  };
  // The letter e followed by a combining accent: two code points that form one grapheme. A cut by
  // bytes or code points would keep fewer than 2000 of these characters.
  std::string accented = "e\u0301";  // one character, three bytes
  std::string kept2000;
  for (int i = 0; i < 2000; ++i) kept2000 += accented;
  // The first case sits exactly on the limit and gets no ellipsis; the other two are one character
  // over it.
  for (const auto& [reason, want] : std::vector<Case>{
           {std::string(2000, 'x'), std::string(2000, 'x')},
           {std::string(2001, 'x'), std::string(2000, 'x') + "\u2026"},
           {kept2000 + accented, kept2000 + "\u2026"},
       }) {
    // Traces the length in bytes, as the reasons themselves run to thousands of characters.
    SCOPED_TRACE(reason.size());
    EXPECT_EQ(storedErrorMessage(reason), want);
  }
}

TEST_F(RunRecorderTest, ATestWithoutAStartTimeTakesTheRecordingTimeAndNoDuration) {
  auto test = finishedTest();
  // Only the start is removed and the end time stays, so the duration must be 0 rather than
  // something worked out from the end alone.
  test->setStartTime(std::nullopt);
  auto record = recorder().makeRecord(*test, std::nullopt);
  EXPECT_EQ(record.timestamp, now);
  EXPECT_EQ(record.duration, 0);
  // The optional is empty here, not false: the recorder sets it only for an infrastructure
  // failure.
  EXPECT_FALSE(record.infrastructureFailure);
  test->endedWithInfrastructureFailure = true;
  EXPECT_EQ(recorder().makeRecord(*test, std::nullopt).infrastructureFailure, std::optional<bool>(true));
}

TEST_F(RunRecorderTest, WithoutAProjectNothingIsWrittenAndNobodyIsTold) {
  auto test = finishedTest();
  recorder().recordTestRun(*test, std::nullopt, std::nullopt);
  EXPECT_TRUE(told.empty());
  // The fixture names the project folder but does not create it, so its absence shows that nothing
  // was saved there.
  EXPECT_FALSE(fs::exists(project));
}

TEST_F(RunRecorderTest, ASaveThatWaitsOutAnotherProcesssLockStillTellsEveryoneInOrder) {
  auto test = finishedTest();
  // A first recording, made while the lock is free, creates the file whose contents are compared
  // later. Its notifications are then cleared, so that told holds only those of the second.
  recorder().recordTestRun(*test, project, std::nullopt);
  auto file = HistoryStorage::runsFile(test->id(), project);
  auto before = *base::readFile(file);
  told.clear();
  testing::LockHeldElsewhere holder(instances::LockedFileStorage::lockFileFor(file));
  // Stops the test if the lock was not obtained, since the second save would then go through and
  // the checks below would mean nothing.
  ASSERT_TRUE(holder.held());
  auto started = std::chrono::steady_clock::now();
  recorder().recordTestRun(*test, project, std::nullopt);
  // The save really waits for the lock, so this test takes about five seconds. The unchanged file
  // shows that the second run was not stored, and the listeners are told all the same.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4900));
  EXPECT_EQ(*base::readFile(file), before);
  EXPECT_EQ(told, (std::vector<std::string>{"feedback Checkout Shop", "context", "sync Shop"}));
}

}  // namespace
}  // namespace quarnel::history
