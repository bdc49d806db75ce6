/*
 * Checks how step and result reports from a test run end up in the request's result envelope. The
 * fixture tracks one run request and marks it started, so each test begins with a live envelope to
 * report into. Step reports are queued on a hand-driven main executor and show up only after it
 * runs, while a finished record is taken in directly. The envelope is then read back as JSON and
 * compared.
 */
#include "app/agent_bridge/agent_run_reporting.hpp"

#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/model/test.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

using nlohmann::json;
using rig::kRequest;

using rig::envelopeJson;

class RunReportingTest : public ::testing::Test, protected rig::FeedbackWorld {
 protected:
  // Bases are built before members, so the executor and feedback center already exist here.
  AgentRunReporting reporting{main, feedback};
  model::TestPtr test = model::Test::make(base::Uuid::random(), "Buy", {}, 0);

  RunReportingTest() {
    core::AgentRunRequest request;
    request.requestId = kRequest;
    request.projectName = "Shop";
    feedback.trackRunRequest(request);
    feedback.markRunStarted(kRequest, {test->id()});
  }

  history::TestRunRecord passedRecord() const {
    history::TestRunRecord record;
    // The same id the constructor marked as started, which ties this record to the tracked
    // request.
    record.testId = test->id();
    record.testName = "Buy";
    record.status = history::TestRunStatus::passed;
    record.duration = 3;
    history::StepResult step;
    step.stepIndex = 0;
    step.stepTitle = "Tap Buy";
    step.status = history::StepStatus::passed;
    record.stepResults.push_back(step);
    return record;
  }
};

TEST_F(RunReportingTest, StepsFromTheEngineWorkerReachTheEnvelopeOnTheMainExecutorAndARecordAtOnce) {
  std::thread engine([this] { reporting.stepStarted(*test, 2, 5, "Tap Buy"); });
  // Joining first means the report has certainly been made, so the missing progress below shows
  // queuing and not a slow thread.
  engine.join();
  EXPECT_FALSE(envelopeJson().contains("progress"));  // nothing is written off the main executor
  main.runDue();
  auto envelope = envelopeJson();
  EXPECT_EQ(envelope["status"], "running");
  EXPECT_EQ(envelope["progress"]["currentStep"], 2);
  EXPECT_EQ(envelope["progress"]["totalSteps"], 5);
  EXPECT_EQ(envelope["progress"]["lastStepTitle"], "Tap Buy");

  // The recorder tells of its record on the main executor: the result joins within the call.
  reporting.testRecorded(passedRecord(), home.root() / "Projects" / "Shop");
  // Only the id is given, so the "passed" expected below is not handed in by this call.
  feedback.completeRun(kRequest);
  envelope = envelopeJson();
  EXPECT_EQ(envelope["status"], "passed");
  // Stops the test before the indexing below: on a non-const array, indexing past the end adds
  // null entries instead of failing.
  ASSERT_EQ(envelope["tests"].size(), 1u);
  EXPECT_EQ(envelope["tests"][0]["testId"], test->id().string());
  EXPECT_EQ(envelope["tests"][0]["steps"][0]["title"], "Tap Buy");
}

TEST_F(RunReportingTest, ReportsAfterDetachingAreDropped) {
  reporting.stepStarted(*test, 1, 5, "Open");
  reporting.detach();  // the services go while a report is still queued
  reporting.stepStarted(*test, 2, 5, "Tap Buy");
  // Gives the step 1 report, queued before the detach, its chance to write. Without this the check
  // would hold even if detaching did nothing.
  main.runDue();
  EXPECT_FALSE(envelopeJson().contains("progress"));
}

}  // namespace
}  // namespace quarnel::agent_bridge
