/*
 * Drives the feedback center through its public calls and checks the JSON envelopes that reach the
 * results folder, along with the controller label and the activity snapshot that go with them.
 * Time moves by hand: the executor decides which timers and posted tasks run, the clock decides
 * what the time stamps say, so a test that needs both moves both. Several tests make the disk
 * refuse writes, or lower the process's file limit, to check that no envelope is lost. The last
 * group uses no center: it puts envelopes of chosen ages in the results folder, runs the start-up
 * recovery over them, and checks how one instance notices that another serves requests.
 */
#include "app/agent_bridge/agent_run_feedback_center.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_control_badge.hpp"
#include "app/agent_bridge/agent_services.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/explore_request.hpp"
#include "core/library_request.hpp"
#include "core/result_envelope_texts.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/small_volume.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using core::AgentRunResult;
using Status = core::AgentRunStatus;
using nlohmann::json;

using rig::kRequest;
// A second request id, for the tests that need two requests tracked side by side.
constexpr auto kOther = "0a0b0c0d-1111-4222-8333-444455556666";

using rig::envelopeJson;

// A request with just the fields these tests look at. Left without a client name, it makes the
// center fall back to the "CODING AGENT" label.
core::AgentRunRequest runRequest(const std::string& id, std::optional<std::string> client = std::nullopt) {
  core::AgentRunRequest request;
  request.requestId = id;
  request.projectName = "Shop";
  request.targetPlatform = "android";
  request.clientName = std::move(client);
  return request;
}

// Steps are numbered from 0 and take half a second each, whatever `duration` says, so a total
// taken from the steps would differ from one taken from the records. Failed steps alone carry an
// error message.
history::TestRunRecord record(const base::Uuid& testId, history::TestRunStatus status,
                              std::vector<history::StepStatus> steps, double duration = 2) {
  history::TestRunRecord r;
  r.testId = testId;
  r.testName = "T" + testId.string().substr(0, 4);
  r.status = status;
  r.duration = duration;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    history::StepResult step;
    step.stepIndex = static_cast<int>(i);
    step.stepTitle = "step " + std::to_string(i);
    step.status = steps[i];
    step.duration = 0.5;
    if (steps[i] == history::StepStatus::failed) step.errorMessage = "not found";
    r.stepResults.push_back(step);
  }
  return r;
}

// The order of the members matters. The temporary home comes first, so it is in place before the
// others are made and goes away last. The center comes last because it keeps references to the
// executor, the clock, the activity writer and the credits, and must be destroyed before them. It
// gets no identity probe, so runs here carry no app identity.
class FeedbackCenterTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  testing::ManualExecutor main;
  base::ManualClock clock{base::dateFromUnixSeconds(1'800'000'000)};
  IdleActivitySources sources;
  AgentActivityWriter activity{sources, clock, main};
  rig::CountedCredits credits;
  AgentRunFeedbackCenter center{main, clock, activity, credits};
};

TEST_F(FeedbackCenterTest, TrackingWritesAReceivedEnvelopeWithOnlyTheRequestsFields) {
  center.trackRunRequest(runRequest(kRequest, "claude-code"));
  auto envelope = envelopeJson(kRequest);
  EXPECT_EQ(envelope["status"], "received");
  EXPECT_EQ(envelope["terminal"], false);
  EXPECT_EQ(envelope["message"], "Run request received by Quarnel.");
  EXPECT_EQ(envelope["source"], "run_test");
  EXPECT_EQ(envelope["projectName"], "Shop");
  EXPECT_EQ(envelope["platform"], "android");
  // A key holding null would still count as contained, so this demands that fields without a value
  // are left out of the file altogether.
  for (auto key : {"progress", "queuePosition", "blocked", "tests", "summary", "validationIssues"}) {
    EXPECT_FALSE(envelope.contains(key)) << key;
  }
  EXPECT_EQ(center.agentControllerLabel.value(), "Claude Code");
}

TEST_F(FeedbackCenterTest, AFinalAnswerAFullDiskRefusedIsWrittenWhenThereIsRoomAgain) {
  center.trackRunRequest(runRequest(kRequest, "claude-code"));
  center.markRunStarted(kRequest, {});
  ASSERT_EQ(envelopeJson(kRequest)["status"], "running");
  // Mounting over the results folder hides the envelope written so far, so the next write creates
  // the first file on the small volume.
  testing::SmallVolume volume(core::AgentPaths::agentResultsDirectory(), 64 * 1024);
  if (!volume.mounted()) {
    if (volume.ranInAMountNamespace()) return;
    GTEST_SKIP() << volume.whyNotMounted();
  }
  // Starting a run that is already running is allowed and writes its envelope again, which is what
  // puts a "running" file on the volume before it fills up.
  center.markRunStarted(kRequest, {});  // the envelope now lives on the small volume
  volume.fill();
  center.completeRun(kRequest, std::nullopt, "The device went away.");
  EXPECT_EQ(center.unwrittenCount(), 1u);  // ENOSPC: the agent would see "running" for ever
  // Only the executor has to move, as the retry is a timer on it. A retry that fails must arm the
  // next one, or the second advance below would write nothing.
  main.advance(AgentRunFeedbackCenter::kWriteRetryInterval);
  EXPECT_EQ(center.unwrittenCount(), 1u);  // still full: tried again later
  volume.drain();
  main.advance(AgentRunFeedbackCenter::kWriteRetryInterval);
  EXPECT_EQ(center.unwrittenCount(), 0u);
  auto envelope = envelopeJson(kRequest);
  EXPECT_EQ(envelope["status"], "error");
  EXPECT_EQ(envelope["terminal"], true);
  EXPECT_EQ(envelope["message"], "The device went away.");
}

TEST_F(FeedbackCenterTest, TheBadgeShowsWhileARequestIsTracked) {
  // The slot is given the observable itself, so the badge has to follow tracking and ending
  // without being told of either.
  AgentControlBadgeSlot slot(center.agentControllerLabel);
  EXPECT_FALSE(slot.badge());
  center.trackRunRequest(runRequest(kRequest, "gemini_cli"));
  ASSERT_TRUE(slot.badge());
  EXPECT_EQ(slot.badge()->helpText(),
            "Gemini Cli is driving Quarnel right now — interacting with the editor or device mid-run can corrupt the "
            "session.");
  center.completeRun(kRequest, std::nullopt, "stopped");
  EXPECT_FALSE(slot.badge());
}

// Runs of separators make no empty parts ("OPEN.ai  codex" has two spaces and still gives single
// ones), and letters after the first are lowered, "OPEN" becoming "Open". The fallback label is
// for a missing or empty name; a name of nothing but separators gives an empty label instead.
TEST(ControllerLabel, CapitalisesEachPartOfTheClientName) {
  struct Case {
    std::optional<std::string> client;
    std::string want;
  };
  for (const auto& [client, want] : std::vector<Case>{{std::nullopt, "CODING AGENT"},
                                                      {"", "CODING AGENT"},
                                                      {"cursor", "Cursor"},
                                                      {"claude-code", "Claude Code"},
                                                      {"gemini_cli", "Gemini Cli"},
                                                      {"OPEN.ai  codex", "Open Ai Codex"},
                                                      {"-_.", ""}}) {
    SCOPED_TRACE(client.value_or("<none>"));
    EXPECT_EQ(controllerLabelForClient(client), want);
  }
}

TEST_F(FeedbackCenterTest, QueuedReportsCountTheRunsAheadAndTheHeartbeatRepeatsThem) {
  center.trackRunRequest(runRequest(kRequest));
  // One run ahead takes the singular "run", two take the plural. Neither report is deferrable, so
  // each is on disk as soon as the call returns.
  center.reportQueued(kRequest, 1);
  EXPECT_EQ(envelopeJson(kRequest)["message"], "Queued behind 1 run.");
  center.reportQueued(kRequest, 2);
  auto first = envelopeJson(kRequest);
  EXPECT_EQ(first["message"], "Queued behind 2 runs.");
  EXPECT_EQ(first["queuePosition"], 2);

  // The clock moves before the executor, so that the heartbeat fired by the second line stamps the
  // new time. With the executor alone moved, the envelope would be rewritten with the same
  // `updatedAt` and the comparison below would fail.
  clock.advance(std::chrono::seconds(20));
  main.advance(std::chrono::seconds(20));
  auto beat = envelopeJson(kRequest);
  EXPECT_EQ(beat["status"], "queued");
  EXPECT_EQ(beat["queuePosition"], 2);
  EXPECT_EQ(beat["message"], "Queued behind 2 runs.");
  EXPECT_NE(beat["updatedAt"], first["updatedAt"]);
  EXPECT_TRUE(center.heartbeatRunning());
}

TEST_F(FeedbackCenterTest, ABatchWritesEachRequestsNewestEnvelopeOnceWhenItEnds) {
  const std::string queued = "7B1D0E55-2C4F-4A8E-9D61-3F0A5B7C9E21";
  {
    // Four envelopes arise while the batch is open: "received" and "blocked" for one request,
    // "received" and "queued" for the other. The later one of each pair replaces the earlier,
    // which leaves two writes.
    auto batch = center.batchWrites();
    center.trackRunRequest(runRequest(kRequest));
    center.trackRunRequest(runRequest(queued));
    {
      // Closing the inner batch takes the depth from 2 to 1, and the flush waits for 0. That is
      // why neither file exists at the checks after it.
      auto inner = center.batchWrites();  // a nested batch leaves with the outer one
      center.reportQueued(queued, 1);
    }
    center.reportFailure(kRequest, Status::blocked, "No tests matched any tests in project 'Shop'.");
    EXPECT_FALSE(fs::exists(AgentRunResult::fileURL(kRequest)));
    EXPECT_FALSE(fs::exists(AgentRunResult::fileURL(queued)));
    // Memory runs ahead of the disk here: the request has ended and is no longer tracked although
    // its last envelope still waits in the batch.
    EXPECT_FALSE(center.isTracked(kRequest));
  }
  EXPECT_EQ(center.envelopeWrites(), 2u);  // one a request, not one a report
  EXPECT_EQ(envelopeJson(kRequest)["status"], "blocked");
  EXPECT_EQ(envelopeJson(kRequest)["terminal"], true);
  auto envelope = envelopeJson(queued);
  EXPECT_EQ(envelope["status"], "queued");
  EXPECT_EQ(envelope["queuePosition"], 1);
  EXPECT_EQ(envelope["message"], "Queued behind 1 run.");
  // Outside a batch every report goes straight to disk again.
  center.reportQueued(queued, 2);
  EXPECT_EQ(envelopeJson(queued)["queuePosition"], 2);
  EXPECT_EQ(center.envelopeWrites(), 3u);
}

TEST_F(FeedbackCenterTest, AHeartbeatAFullDiskRefusedRewritesItsEnvelopesWhenThereIsRoomAgain) {
  const std::vector<std::string> ids{std::string(kRequest), "7B1D0E55-2C4F-4A8E-9D61-3F0A5B7C9E21"};
  for (const auto& id : ids) center.trackRunRequest(runRequest(id));
  testing::SmallVolume volume(core::AgentPaths::agentResultsDirectory(), 64 * 1024);
  if (!volume.mounted()) {
    if (volume.ranInAMountNamespace()) return;
    GTEST_SKIP() << volume.whyNotMounted();
  }
  // The "received" envelopes were written before the mount and are hidden by it, so each request
  // reports once more to have a file on the volume.
  for (const auto& id : ids) center.reportQueued(id, 1);  // the envelopes now live on the small volume
  volume.fill();
  // Twenty seconds bring the heartbeat due, which rewrites both live envelopes together and not
  // through a report of their own. Each of the two has to be remembered separately when the disk
  // refuses it.
  clock.advance(std::chrono::seconds(20));
  main.advance(std::chrono::seconds(20));
  EXPECT_EQ(center.unwrittenCount(), 2u);  // ENOSPC: both heartbeat rewrites wait for a retry
  volume.drain();
  // Five seconds reach the retry but not the next heartbeat, which is twenty seconds after the
  // last. The envelopes therefore come back through the retry and not through an ordinary rewrite.
  main.advance(AgentRunFeedbackCenter::kWriteRetryInterval);
  EXPECT_EQ(center.unwrittenCount(), 0u);
  for (const auto& id : ids) EXPECT_EQ(envelopeJson(id)["status"], "queued") << id;
}

// A queue longer than the files a process may hold open is rewritten whole by the heartbeat: it
// holds one batch of envelopes open at a time, not the queue.
TEST_F(FeedbackCenterTest, AHeartbeatOverAQueueLongerThanTheOpenFileLimitRewritesEveryEnvelope) {
  // 2 * 256 + 10 = 522 requests, which takes two full batches and a third of 10, so a partly
  // filled batch is covered too.
  const std::size_t count = 2 * AgentRunFeedbackCenter::kHeartbeatBatch + 10;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) {
    ids.push_back(base::Uuid::random().string());
    center.trackRunRequest(runRequest(ids.back()));
    center.reportQueued(ids.back(), 1);
  }
  // The clock stood still while the queue was built, so this one stamp holds for every request in
  // it.
  const auto queuedAt = envelopeJson(ids.back())["updatedAt"];
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // Descriptors already open count against the limit as well, so the room is measured from the
  // present number. The directory iterator's own descriptor is in the count, which makes it at
  // most slightly generous.
  const auto open = static_cast<rlim_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
  rlimit room = before;
  // With n descriptors open, the limit becomes n + 256 + 64 = n + 320, while holding the whole
  // queue open would take n + 522. The assertion after it guards this gap should the batch size or
  // the count be changed.
  room.rlim_cur = open + AgentRunFeedbackCenter::kHeartbeatBatch + 64;  // a batch fits, the queue does not
  ASSERT_LT(room.rlim_cur, open + count);
  // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
  // soft limit back without special rights.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &room), 0);
  clock.advance(std::chrono::seconds(20));
  main.advance(std::chrono::seconds(20));
  // Put back before any expectation on the results, because the limit belongs to the whole process
  // and would otherwise carry over into the tests that run later.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_EQ(center.unwrittenCount(), 0u);
  // The empty retry list speaks for the whole queue; these three files are samples showing that a
  // newer stamp did reach the disk.
  for (const auto& id : {ids.front(), ids[AgentRunFeedbackCenter::kHeartbeatBatch], ids.back()}) {
    auto beat = envelopeJson(id);
    EXPECT_EQ(beat["status"], "queued") << id;
    EXPECT_NE(beat["updatedAt"], queuedAt) << id;
  }
}

TEST_F(FeedbackCenterTest, HeartbeatStopsAfterTheLastRequestEndedAndRestartsWithTheNext) {
  center.trackRunRequest(runRequest(kRequest));
  center.reportFailure(kRequest, Status::cancelled, "Cancelled by cancel_run while queued.");
  // Work that is already due runs first, so it does not simply write back the snapshot that is
  // removed next.
  main.runDue();
  fs::remove(core::AgentPaths::agentActivityFile());
  main.advance(std::chrono::seconds(20));
  EXPECT_TRUE(fs::exists(core::AgentPaths::agentActivityFile()));  // one last snapshot
  // The wake-up that finds nothing tracked writes its snapshot and schedules no further one.
  // Tracking another request has to start the heartbeat anew, as the end of the test checks.
  EXPECT_FALSE(center.heartbeatRunning());
  EXPECT_FALSE(center.agentControllerLabel.value().has_value());
  EXPECT_EQ(center.controllerName(), "CODING AGENT");

  center.trackRunRequest(runRequest(kOther));
  EXPECT_TRUE(center.heartbeatRunning());
}

TEST_F(FeedbackCenterTest, ANewerImportSupersedesOnlyTheImportsThatAreNotRunning) {
  center.trackImport(kRequest, "Shop", "iOS", std::nullopt);
  // The older import has not been started, so the newer one ends it with the status "imported" and
  // a message of its own, not as a failure.
  center.trackImport(kOther, "Shop", "iOS", std::nullopt);
  auto first = envelopeJson(kRequest);
  EXPECT_EQ(first["status"], "imported");
  EXPECT_EQ(first["message"], core::envelope_message::importSuperseded);
  EXPECT_FALSE(center.isTracked(kRequest));

  // Once its run has started, an import stays tracked when another arrives. The import that
  // follows reuses the id that was superseded above: an ended id can be taken in again.
  center.markRunStarted(kOther, {});
  center.trackImport(kRequest, "Shop", "iOS", std::nullopt);
  EXPECT_TRUE(center.isTracked(kOther));
  EXPECT_TRUE(center.isTracked(kRequest));
}

TEST_F(FeedbackCenterTest, OperationsOnUntrackedIdsTouchNoFile) {
  center.writeResult(kRequest, Status::running, "x");
  center.reportQueued(kRequest, 1);
  center.updateProgress(base::Uuid::random(), 0, 1, "x");
  center.reportFailure(kRequest, Status::error, "x");
  center.completeRun(kRequest, "success", std::nullopt);
  center.reportImportOutcome(kRequest, "x");
  // Checking for the folder is stricter than checking for one file: a write for any id would have
  // had to create it. It also shows that making a center leaves the results folder alone.
  EXPECT_FALSE(fs::exists(core::AgentPaths::agentResultsDirectory()));
}

TEST_F(FeedbackCenterTest, ProgressNamesTheStepThatStarted) {
  center.trackRunRequest(runRequest(kRequest));
  center.markRunStarted(kRequest, {});
  // The random test id still finds its request, because a run started with an empty list of tests
  // takes any test. Step indexes count from 0 and the envelope from 1, so index 2 of 5 is reported
  // as step 3 of 5. Comparing the whole object also rules out further keys.
  center.updateProgress(base::Uuid::random(), 2, 5, "Tap Buy");
  auto envelope = envelopeJson(kRequest);
  EXPECT_EQ(envelope["status"], "running");
  EXPECT_EQ(envelope["message"], "Run in progress.");
  EXPECT_EQ(envelope["progress"],
            (json{{"currentStep", 3}, {"totalSteps", 5}, {"lastStepTitle", "Tap Buy"}, {"lastStepStatus", "running"}}));
}

// Each step start whose envelope cannot be written notes the write failure in its fixed words,
// and nothing else, and the run goes on.
TEST_F(FeedbackCenterTest, AProgressEnvelopeThatCannotBeWrittenIsNotedAndTheRunGoesOn) {
  center.trackRunRequest(runRequest(kRequest));
  center.markRunStarted(kRequest, {});
  const auto results = core::AgentPaths::agentResultsDirectory();
  // A plain file in the place of the folder makes each envelope write fail, and goes on doing so
  // during the retry.
  fs::remove_all(results);
  base::writeFileAtomically(results, "not a folder");  // no envelope can go under it
  // The sink is swapped in after the setup, so only the lines of the two step starts and the retry
  // are captured. It is swapped back before the first assertion, since a failing ASSERT leaves the
  // test at once.
  auto capture = std::make_shared<quarnel::testing::CapturingLogSink>();
  auto previous = base::setLogSink(capture);
  center.updateProgress(base::Uuid::random(), 0, 3, "Tap Buy");
  center.updateProgress(base::Uuid::random(), 1, 3, "Tap Pay");
  main.advance(AgentRunFeedbackCenter::kWriteRetryInterval);  // the retry fails again, quietly
  base::setLogSink(previous);
  const std::string prefix = std::string("\u274C [AgentFeedback] Failed to write result for ") + kRequest + ": ";
  const auto lines = capture->entries();
  const auto noted = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(prefix) != std::string::npos;
  });
  ASSERT_NE(noted, lines.end()) << capture->lines();
  // The line ends with the error's own description, nothing after it.
  EXPECT_EQ(noted->find(" \u2014 "), std::string::npos) << *noted;
  EXPECT_GT(noted->size(), noted->find(prefix) + prefix.size()) << *noted;
  // Counts lines that mention the request in any wording, not just those with the prefix. A
  // second, differently worded note for the same failure, or one from the retry, would push the
  // number past 2.
  const auto mentions = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find(kRequest) != std::string::npos;
  });
  EXPECT_EQ(mentions, 2) << "one note per failed step start:\n" << capture->lines();
  // Two writes failed but one entry waits: the waiting envelopes are kept by request id, so the
  // newer replaces the older.
  EXPECT_EQ(center.unwrittenCount(), 1u);
}

// A run's or an exploration's terminal envelope carries the credits spent since its baseline;
// the live ones never do, nor a request that took no baseline.
TEST_F(FeedbackCenterTest, TerminalEnvelopesCarryTheCreditsSpentSinceTheBaseline) {
  core::AgentExploreRequest explore;
  explore.requestId = kRequest;
  explore.projectName = "Shop";
  core::AgentLibraryRequest library;
  library.requestId = kRequest;
  const base::Uuid test = base::Uuid::random();
  // One row is one request from intake to its terminal envelope. The rows can share an id because
  // each `finish` ends the request before the next row begins.
  struct Case {
    const char* name;
    std::optional<double> atStart;  // the meter when the request is taken in / the run starts
    std::optional<double> atEnd;
    std::function<void()> start;
    std::function<void()> finish;
    std::optional<double> spent;
  };
  // The meter stands at the row's `atStart` when the request is taken in and at 3.0 when the run
  // starts. The baseline must be the later value: the first row ends at 4.5 and expects 4.5 - 3.0
  // = 1.5, where a baseline from the intake would give 3.5.
  auto startRun = [&] {
    center.trackRunRequest(runRequest(kRequest));
    credits.spent = 3.0;  // what the account spent while the run waited counts nothing
    center.markRunStarted(kRequest, {test});
  };
  auto finishRun = [&] {
    center.recordTestResult(record(test, history::TestRunStatus::passed, {history::StepStatus::passed}), std::nullopt);
    center.completeRun(kRequest, std::nullopt, std::nullopt);
  };
  // An import takes no baseline by itself; the run started from it does, at 3.0. Ending at 3.25 it
  // reports 0.25.
  auto startImportRun = [&] {
    center.trackImport(kRequest, "Shop", "android", std::nullopt);
    credits.spent = 3.0;
    center.markRunStarted(kRequest, {test});
  };
  // An exploration has no separate start, so its baseline is the meter at intake: 12.25 - 10.0 =
  // 2.25.
  auto startExplore = [&] { center.trackExploreRequest(explore); };
  auto finishExplore = [&] {
    center.reportExploreOutcome(kRequest, Status::authored, "Authored 1 test.",
                                std::vector<AgentRunResult::AuthoredTestInfo>{{"A", "Checkout", 4, std::nullopt}},
                                std::nullopt);
  };
  // Zero and unknown are kept apart. An unchanged meter reports 0.0, and a total that fell from
  // 10.0 to 4.0 is held at 0.0 instead of going to -6.0. A baseline that could not be read, or a
  // request that takes none, leaves the key out.
  for (const auto& c : std::vector<Case>{
           {"run", 1.0, 4.5, startRun, finishRun, 1.5},
           {"run that fails to build", 1.0, 5.0, startRun,
            [&] { center.reportFailure(kRequest, Status::buildFailed, "Build failed: x"); }, 2.0},
           {"imported test's run", 1.0, 3.25, startImportRun, finishRun, 0.25},
           {"exploration", 10.0, 12.25, startExplore, finishExplore, 2.25},
           {"exploration blocked", 10.0, 10.0, startExplore,
            [&] { center.reportFailure(kRequest, Status::blocked, "No project."); }, 0.0},
           {"a total that went back", 10.0, 4.0, startExplore, finishExplore, 0.0},
           {"baseline unknown", std::nullopt, 4.0, startExplore, finishExplore, std::nullopt},
           {"library request", 1.0, 2.0, [&] { center.trackLibraryRequest(library); },
            [&] { center.reportLibraryOutcome(kRequest, Status::deleted, "Deleted.", std::nullopt, std::nullopt); },
            std::nullopt},
           {"import not run", 1.0, 2.0, [&] { center.trackImport(kRequest, "Shop", "android", std::nullopt); },
            [&] { center.reportImportOutcome(kRequest, "Imported."); }, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    credits.spent = c.atStart;
    c.start();
    center.updateProgress(test, 0, 1, "Tap Buy");  // a live envelope on the way, for the runs
    // The meter is moved before the heartbeat, so a difference is already there to report when the
    // live envelope is rewritten, and it must still be left out.
    credits.spent = c.atEnd;
    center.heartbeatTick();
    EXPECT_FALSE(envelopeJson(kRequest).contains("creditsSpent")) << "a live envelope carries none";
    c.finish();
    auto envelope = envelopeJson(kRequest);
    ASSERT_EQ(envelope["terminal"], true) << envelope.dump();
    if (c.spent) {
      // The default of -1.0 matches no row, so a missing key fails here. Comparing doubles exactly
      // works because the amounts are sums of quarters and halves, which binary holds without
      // rounding.
      EXPECT_EQ(envelope.value("creditsSpent", -1.0), *c.spent) << envelope.dump();
    } else {
      EXPECT_FALSE(envelope.contains("creditsSpent")) << envelope.dump();
    }
  }
}

// An imported test is announced in the activity snapshot as soon as it is tracked, not at the
// next heartbeat.
TEST_F(FeedbackCenterTest, TrackingAnImportRewritesTheActivitySnapshot) {
  const auto snapshot = core::AgentPaths::agentActivityFile();
  ASSERT_FALSE(fs::exists(snapshot));
  center.trackImport(kRequest, "Shop", "android", std::nullopt);
  // Runs what is due without moving time, so the heartbeat twenty seconds away cannot be what
  // writes the snapshot.
  main.runDue();
  EXPECT_TRUE(fs::exists(snapshot));
}

TEST_F(FeedbackCenterTest, MarkingARunTwiceKeepsOneActiveEntryAndTheLaterStart) {
  center.trackRunRequest(runRequest(kRequest));
  center.markRunStarted(kRequest, {});
  clock.advance(std::chrono::seconds(5));
  center.markRunStarted(kRequest, {});
  auto active = center.currentActiveRequest();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->kind, "run");
  // The clock moved five seconds between the two starts, so this tells the later start from the
  // first. One completion then has to clear the request, however often it was started.
  EXPECT_EQ(active->startedAt, clock.now());
  center.completeRun(kRequest, std::nullopt, std::nullopt);
  EXPECT_FALSE(center.currentActiveRequest());
}

// The snapshot lists the whole queue: were every start and end to rewrite it, a long queue
// would cost its length for each request. A change within a second of the last rewrite waits
// for that second's end and is written then, as things stand then.
TEST_F(FeedbackCenterTest, AStartAndAnEndCloseTogetherRewriteTheActivityOnceAtTheIntervalsEnd) {
  center.trackRunRequest(runRequest(kRequest));
  center.markRunStarted(kRequest, {});  // the first change is written at once
  auto started = core::AgentActivity::read();
  ASSERT_TRUE(started && started->active);
  EXPECT_EQ(started->active->requestId, kRequest);

  // No time has passed since the start was written, so this change falls within the interval.
  // Until the interval is over, the file goes on naming the ended run as active.
  center.completeRun(kRequest, std::nullopt, std::nullopt);
  main.runDue();
  auto meanwhile = core::AgentActivity::read();
  ASSERT_TRUE(meanwhile);
  EXPECT_TRUE(meanwhile->active) << "rewritten within the interval";

  main.advance(AgentActivityWriter::kRewriteInterval);
  auto ended = core::AgentActivity::read();
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->active);
}

TEST_F(FeedbackCenterTest, CompletionStatusFollowsOutcomeErrorAndResults) {
  using TS = history::TestRunStatus;
  struct Case {
    const char* name;
    std::optional<std::string> outcome;
    std::optional<std::string> error;
    std::vector<TS> results;
    std::string status;
    std::string message;
  };
  // An error message decides first, even over outcome "success" and two passed tests. Without one,
  // a run that produced no results is an error as well, whatever its outcome says. A cancelled
  // test makes the run "cancelled" although another passed, and "partial" gives "warning" even at
  // 1/1.
  const std::vector<Case> cases{
      {"partial outcome", "partial", std::nullopt, {TS::passed}, "warning", "1/1 test passed."},
      {"no outcome, passed and cancelled", std::nullopt, std::nullopt, {TS::passed, TS::cancelled}, "cancelled",
       "1/2 tests passed."},
      {"failed outcome", "failed", std::nullopt, {TS::passed, TS::failed}, "failed", "1/2 tests passed."},
      {"error after results", "success", "device lost", {TS::passed, TS::passed}, "error", "device lost"},
      {"no results", "success", std::nullopt, {}, "error", std::string(core::envelope_message::noTestResults)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    center.trackRunRequest(runRequest(kRequest));
    center.markRunStarted(kRequest, {});
    for (auto status : c.results) center.recordTestResult(record(base::Uuid::random(), status, {}), std::nullopt);
    center.completeRun(kRequest, c.outcome, c.error);
    auto envelope = envelopeJson(kRequest);
    EXPECT_EQ(envelope["status"], c.status);
    EXPECT_EQ(envelope["message"], c.message);
    EXPECT_EQ(envelope["terminal"], true);
    // `tests` and `summary` come and go together and depend on the results alone: the row with an
    // error after two results still carries both.
    EXPECT_EQ(envelope.contains("tests"), !c.results.empty());
    EXPECT_EQ(envelope.contains("summary"), !c.results.empty());
    if (!c.results.empty()) EXPECT_EQ(envelope["summary"]["testsRun"], c.results.size());
    EXPECT_FALSE(center.isTracked(kRequest));
  }
}

class TraceTest : public FeedbackCenterTest {
 protected:
  fs::path project = home.root() / "Projects" / "Shop";

  // Gives the record a capture session and creates the folder the center will look for: the test's
  // id under "Captures", then a name ending in "_" and the first 8 characters of the session id.
  // The time stamp in front is free, as the lookup goes by the ending.
  history::TestRunRecord withCapture(history::TestRunRecord r) {
    r.captureSessionId = base::Uuid::random();
    fs::create_directories(project / "Captures" / r.testId.string() /
                           ("2026-12-16_10-00-00_" + r.captureSessionId->string().substr(0, 8)));
    return r;
  }
};

TEST_F(TraceTest, TheRequestsTracePointsAtTheFirstFailureItSaw) {
  using SS = history::StepStatus;
  using TS = history::TestRunStatus;
  struct Case {
    const char* name;
    bool firstFails;
    std::int64_t wantFailedIndex;
    int wantTest;  // whose folder the request's trace names
  };
  // In the first row A passes and is recorded first with a capture of its own, yet the trace must
  // name B, which failed at index 3. In the second, B's later pass must not displace A's failure
  // at index 1.
  for (const auto& c : std::vector<Case>{{"B fails at step 3", false, 3, 1}, {"A fails, B passes", true, 1, 0}}) {
    SCOPED_TRACE(c.name);
    center.trackRunRequest(runRequest(kRequest));
    center.markRunStarted(kRequest, {});
    auto a = withCapture(c.firstFails ? record(base::Uuid::random(), TS::failed, {SS::passed, SS::failed})
                                      : record(base::Uuid::random(), TS::passed, {SS::passed}));
    auto b = withCapture(c.firstFails
                             ? record(base::Uuid::random(), TS::passed, {SS::passed})
                             : record(base::Uuid::random(), TS::failed, {SS::passed, SS::passed, SS::passed, SS::failed}));
    center.recordTestResult(a, project);
    center.recordTestResult(b, project);
    center.completeRun(kRequest, std::nullopt, std::nullopt);
    auto envelope = envelopeJson(kRequest);
    EXPECT_EQ(envelope["status"], "failed");
    EXPECT_EQ(envelope["message"], "1/2 tests passed.");
    EXPECT_EQ(envelope["tests"][0]["testId"], a.testId.string());
    EXPECT_EQ(envelope["tests"][1]["testId"], b.testId.string());
    EXPECT_EQ(envelope["trace"]["failedStepIndex"], c.wantFailedIndex);
    const auto& owner = c.wantTest == 0 ? a : b;
    auto dir = envelope["trace"]["artifactsDir"].get<std::string>();
    EXPECT_TRUE(fs::path(dir).is_absolute());
    EXPECT_NE(dir.find(owner.testId.string()), std::string::npos);
    // The total adds the records' durations, 2 + 2 = 4. Adding up the steps would give 2.5 in the
    // first row (five steps) and 1.5 in the second (three).
    EXPECT_DOUBLE_EQ(envelope["summary"]["durationSeconds"].get<double>(), 4);
  }
}

TEST_F(TraceTest, StepIndexesOfATestTrace) {
  using SS = history::StepStatus;
  center.trackRunRequest(runRequest(kRequest));
  center.markRunStarted(kRequest, {});
  center.recordTestResult(
      withCapture(record(base::Uuid::random(), history::TestRunStatus::failed, {SS::passed, SS::failed, SS::skipped, SS::skipped})),
      project);
  center.completeRun(kRequest, std::nullopt, std::nullopt);
  // This is the trace inside the test's own entry, not the request's. Of four steps the last two
  // were skipped, so the last step reached is the failed one, index 1, and not index 3.
  auto trace = envelopeJson(kRequest)["tests"][0]["trace"];
  EXPECT_EQ(trace["failedStepIndex"], 1);
  EXPECT_EQ(trace["lastStepIndex"], 1);
}

TEST_F(FeedbackCenterTest, ResultsGoToTheRequestThatExpectsTheTestElseToOneThatTakesAny) {
  auto t1 = base::Uuid::random(), t2 = base::Uuid::random();
  center.trackRunRequest(runRequest(kRequest));
  center.markRunStarted(kRequest, {t1});
  // The running request expects t1 alone, so this result is dropped and not kept for later: the
  // second request starts afterwards and must end with a single test.
  center.recordTestResult(record(t2, history::TestRunStatus::passed, {}), std::nullopt);  // nobody takes it
  center.trackRunRequest(runRequest(kOther));
  center.markRunStarted(kOther, {});
  // Both requests could take t1 now. The one that names it goes before the one that takes
  // anything.
  center.recordTestResult(record(t1, history::TestRunStatus::passed, {}), std::nullopt);
  center.recordTestResult(record(t2, history::TestRunStatus::passed, {}), std::nullopt);
  center.completeRun(kRequest, std::nullopt, std::nullopt);
  center.completeRun(kOther, std::nullopt, std::nullopt);
  EXPECT_EQ(envelopeJson(kRequest)["tests"].size(), 1u);
  EXPECT_EQ(envelopeJson(kRequest)["tests"][0]["testId"], t1.string());
  EXPECT_EQ(envelopeJson(kOther)["tests"].size(), 1u);
  EXPECT_EQ(envelopeJson(kOther)["tests"][0]["testId"], t2.string());
}

// MARK: recovery

class RecoveryTest : public ::testing::Test {
 protected:
  // Declared before `results`, whose path has to be worked out with the temporary home already in
  // place.
  testing::TemporaryHome home;
  base::Date now = base::dateFromUnixSeconds(1'800'000'000);
  fs::path results = core::AgentPaths::agentResultsDirectory();

  // Writes an envelope as if it had been left behind `age` ago. Progress is set for finished ones
  // too, which gives the closing pass something to drop.
  fs::path envelope(const std::string& id, Status status, std::chrono::hours age) {
    AgentRunResult::Fields fields;
    fields.requestId = id;
    fields.source = "run_test";
    fields.status = status;
    fields.updatedAt = now - age;
    fields.projectName = "Shop";
    fields.progress = AgentRunResult::Progress{1, 2, "x", "running"};
    AgentRunResult(fields).write();
    auto file = results / (id + ".json");
    // Writing the file gave it the real present as its modification time, so that is set back as
    // well, to agree with `updatedAt` inside.
    fs::last_write_time(file, std::chrono::file_clock::from_sys(now - age));
    return file;
  }
};

TEST_F(RecoveryTest, ClosesLiveEnvelopesAndPrunesOldFinishedOnes) {
  auto running = envelope(kRequest, Status::running, std::chrono::hours(24));
  // Retention is 7 days: at 8 days this one goes, while the next, at 6 days, stays. The running
  // envelope is closed and not deleted, so each counter of the outcome stands at 1.
  auto old = envelope("00000000-0000-4000-8000-000000000008", Status::passed, std::chrono::hours(8 * 24));
  auto recent = envelope("00000000-0000-4000-8000-000000000006", Status::passed, std::chrono::hours(6 * 24));
  // Neither of these is an envelope the pass can read: one is not a JSON file, the other does not
  // parse. Both must survive and count neither as closed nor as deleted.
  base::writeFileAtomically(results / "notes.txt", "hello");
  base::writeFileAtomically(results / "damaged.json", "{not json");

  auto outcome = recoverInterruptedResults(now, true);
  EXPECT_EQ(outcome.closed, 1);
  EXPECT_EQ(outcome.deleted, 1);
  auto closed = json::parse(*base::readFile(running));
  EXPECT_EQ(closed["status"], "error");
  EXPECT_EQ(closed["terminal"], true);
  EXPECT_EQ(closed["message"], core::envelope_message::restartedDuringRun);
  // Closing rewrites the envelope it found: what identifies the request is kept, while the
  // progress of a run that no longer goes on is removed.
  EXPECT_EQ(closed["projectName"], "Shop");
  EXPECT_FALSE(closed.contains("progress"));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_EQ(*base::readFile(results / "damaged.json"), "{not json");
  EXPECT_TRUE(fs::exists(results / "notes.txt"));
}

TEST_F(RecoveryTest, LeavesLiveEnvelopesAloneWhileAnotherInstanceServesRequests) {
  auto running = envelope(kRequest, Status::running, std::chrono::hours(1));
  // The whole text is kept for comparison, so even a refreshed time stamp on the live envelope
  // would be noticed.
  auto before = *base::readFile(running);
  auto outcome = recoverInterruptedResults(now, false);
  EXPECT_EQ(outcome.closed, 0);
  EXPECT_EQ(*base::readFile(running), before);
}

// Two instances in one process, as the claims registry's own tests stand for several.
using Instance = quarnel::testing::RunningTestInstance;

TEST_F(RecoveryTest, AnInstanceHoldingTheWatcherOrImporterRoleServesRequests) {
  base::ManualClock clock{now};
  auto root = home.root() / "Quarnel";
  // Both instances share one root and one clock, which lets each see the claims of the other.
  Instance self{root, clock}, other{root, clock};
  EXPECT_FALSE(anotherInstanceServesAgentRequests(self.registry));
  auto own = self.registry.tryAcquire(instances::ClaimKind::singleton, std::string(kRunRequestWatcherRole), 30);
  ASSERT_TRUE(own);
  EXPECT_FALSE(anotherInstanceServesAgentRequests(self.registry));  // its own role does not count
  // Given up before the other instance claims anything, so the answer below can rest on the
  // other's role alone. That role is the importer's, not the watcher's: holding either one is
  // enough.
  own->release();
  auto importer = other.registry.tryAcquire(instances::ClaimKind::singleton, std::string(kTestImporterRole), 30);
  ASSERT_TRUE(importer);
  EXPECT_TRUE(anotherInstanceServesAgentRequests(self.registry));
  // Another instance's release is queued there: this one sees it once it has run.
  importer->release();
  EXPECT_TRUE(quarnel::testing::eventually([&] { return !anotherInstanceServesAgentRequests(self.registry); }));
}

}  // namespace
}  // namespace quarnel::agent_bridge
