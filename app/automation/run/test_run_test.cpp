// The run engine's step loop, gates, stops and nested runners over an engine whose injector
// records what it is asked to type (an input step is the step that passes, a typed "fail:<kind>"
// makes it throw that error), with a manual clock that keeps the pauses.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <future>
#include <chrono>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/memory_forgetting.hpp"
#include "app/automation/run/internal/run_state.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/agent_device/agent_websocket_client.hpp"
#include "app/injection/xcuitest_agent_injector.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/device_agent/standin_device_agent.hpp"

namespace quarnel::automation {
namespace {

using model::PreviousStepCondition;
using model::RunningStatus;
using model::ToolboxItemPtr;
using model::ToolboxItems;
using Kind = AutomationError::Kind;

// Types by recording; "fail:<kind>" throws that error, "cancel" cancels the run's token.
class ScriptedInjector final : public rig::StubInjector {
 public:
  // Texts that go on to fail are listed too, since each is recorded before anything is thrown.
  std::vector<std::string> typed;
  // Not owned. While it is null, "cancel" is typed like any other text.
  base::CancellationToken* cancelOnType = nullptr;
  std::map<std::string, int> failuresLeft;  // a text that fails this many times, then passes
  void type(const std::string& text) override {
    typed.push_back(text);
    // With a count of 2 the text throws on its first and second typing and passes on the third.
    // The count goes down before the throw, or it would fail for ever.
    if (auto left = failuresLeft.find(text); left != failuresLeft.end() && left->second > 0) {
      --left->second;
      throw AutomationError::validationFailed();
    }
    if (text == "cancel" && cancelOnType) cancelOnType->cancel();
    // Everything without the prefix passes, "cancel" included: that step succeeds, and it is the
    // next look at the token that ends the run. 5 is the length of "fail:".
    if (text.rfind("fail:", 0) != 0) return;
    const auto kind = text.substr(5);
    if (kind == "validation") throw AutomationError::validationFailed();
    if (kind == "notReady") throw AutomationError::targetNotReady("device gone");
    if (kind == "nested") throw AutomationError::nestedTestFailed();
    if (kind == "aborted") throw AutomationError::runAborted();
    if (kind == "cancelled") throw AutomationError::cancelled();
    if (kind == "checkpoint") throw AutomationError::memoryCheckpointFailed();
    // An error that is no AutomationError, for code that has to cope with other exceptions.
    if (kind == "foreign") throw std::runtime_error("something else");
  }
};

// Takes no pictures; it keeps the step indexes and session ends it is told of, so the tests can
// check how steps are numbered and how each run was closed.
class RecordingCapture final : public CaptureHooks {
 public:
  std::vector<std::int64_t> before, after, failures;
  std::vector<std::string> sessions;
  // Ends of the outer session and of nested ones are kept apart, so a nested end cannot pass for
  // the end of the run.
  std::vector<RunEnd> finished, nestedEnds;
  void startCaptureSession(const base::Uuid&, const std::string& name, const std::optional<std::filesystem::path>&,
                           ScreenshotSource) override {
    sessions.push_back(name);
  }
  void beginNestedCaptureSession(const base::Uuid&, const std::string& name,
                                 const std::optional<std::filesystem::path>&) override {
    // The prefix tells a nested session from an outer one of the same name in the shared list.
    sessions.push_back("nested " + name);
  }
  void captureBeforeStep(std::int64_t index, const std::string&, const std::string&, ScreenshotSource) override {
    before.push_back(index);
  }
  void captureAfterStep(std::int64_t index, const std::string&, const std::string&, ScreenshotSource) override {
    after.push_back(index);
  }
  void captureOnFailure(std::int64_t index, const std::string&, const std::string&, ScreenshotSource) override {
    failures.push_back(index);
  }
  void finishCaptureSession(RunEnd status) override { finished.push_back(status); }
  void endNestedCaptureSession(RunEnd status) override { nestedEnds.push_back(status); }
};

// Lists the names in the order the records arrive, so a nested test stands before the test that
// ran it.
class RecordingRuns final : public RunRecorder {
 public:
  std::vector<std::string> recorded;
  void recordTestRun(const model::Test& test, const std::optional<std::filesystem::path>&,
                     const std::optional<base::Uuid>&) override {
    recorded.push_back(test.name());
  }
};

// Stands in for the healing service. A test picks one answer, and every offered step gets it until
// the test picks another.
class ScriptedHealer final : public SelfHealingCoordinator {
 public:
  std::vector<std::int64_t> offered;
  enum class Answer { heal, decline, throwNotReady, throwUnavailable, throwAborted, throwValidation } answer = Answer::heal;
  bool heal(model::ToolboxItem& step, std::int64_t index, const std::exception&, model::Test&,
            const base::CancellationToken&) override {
    // Noted before the answer, so an offer that ends in a throw is counted as well.
    offered.push_back(index);
    switch (answer) {
      case Answer::heal:
        // A healer that reports success has to mark the step itself, as this one does before it
        // returns true.
        step.setRunningStatus(RunningStatus::success);
        return true;
      case Answer::decline:
        return false;
      case Answer::throwNotReady:
        throw AutomationError::targetNotReady("lost during healing");
      case Answer::throwUnavailable:
        throw AutomationError::evaluationUnavailable("The AI service did not answer.");
      case Answer::throwAborted:
        throw AutomationError::runAborted();
      case Answer::throwValidation:
        throw AutomationError::validationFailed();
    }
    // Reached only by a value outside the enumeration, as each named answer returns or throws
    // above.
    return false;
  }
};

class RecordingProgress final : public RunProgress {
 public:
  std::vector<std::string> reports;
  void stepStarted(const model::Test&, std::int64_t position, std::int64_t total, const std::string& title) override {
    // Gives texts such as "1/3 Type a", with the position already counted from 1 by the caller.
    reports.push_back(std::to_string(position) + "/" + std::to_string(total) + " " + title);
  }
};

// Builds the step the tests use most. Its condition says which branch of a parent it belongs to:
// `previousSucceeded` runs after the parent passed, `previousFailed` after it failed. The title,
// "Type " and the text, is what the stop messages quote.
ToolboxItemPtr typing(const std::string& text, ToolboxItems children = {},
                      PreviousStepCondition condition = PreviousStepCondition::previousSucceeded) {
  auto input = std::make_shared<model::InputInteraction>();
  input->setPrompt(text);
  input->setTitle("Type " + text);
  auto step = model::ToolboxItem::make("INPUT", input, std::move(children));
  step->setPreviousStepCondition(condition);
  return step;
}
// A step of a kind no runner serves: it fails with unsupportedInteraction, an ordinary failure.
ToolboxItemPtr unsupported(ToolboxItems children = {}) {
  auto interaction = std::make_shared<model::HealingAnnotationInteraction>();
  interaction->setTitle("Note");
  return model::ToolboxItem::make("NOTE", interaction, std::move(children));
}
// Changes the step it is given and hands the same one back, so it can be wrapped around a step
// inside a list of children.
ToolboxItemPtr onFailure(ToolboxItemPtr step) {
  step->setPreviousStepCondition(PreviousStepCondition::previousFailed);
  return step;
}

// Drives the step loop with recorders in place of capture, run records, healing and progress.
// googletest builds a new fixture for each test, so a cancelled token, a pressed stop key or a
// recorded list does not carry over.
struct RunEngine : ::testing::Test, rig::EngineWorld {
  std::shared_ptr<ScriptedInjector> injector = std::make_shared<ScriptedInjector>();
  std::shared_ptr<RecordingCapture> capture = std::make_shared<RecordingCapture>();
  std::shared_ptr<RecordingRuns> runs = std::make_shared<RecordingRuns>();
  std::shared_ptr<ScriptedHealer> healer = std::make_shared<ScriptedHealer>();
  std::shared_ptr<RecordingProgress> progress = std::make_shared<RecordingProgress>();
  std::unique_ptr<AutomationCommandCenter> engine;
  std::unique_ptr<TestExecution> execution;
  base::CancellationToken token;
  // Every test made by `makeTest`, by id; a Run Test step finds its test only through here.
  std::map<base::Uuid, TestExecution::TestPtr> library;
  // Given to the run in SetUp and changed later by a test, which relies on the run seeing the
  // change.
  rig::Authoring authoring;
  // The stop key, as the tester holds it: down from the look numbered `stopKeyDownFrom` on
  // (the first look is 1), counted across the whole engine.
  std::atomic<int> stopKeyLooks{0};
  // The highest int stands for a key that is not pressed, as no run gets to that many looks.
  int stopKeyDownFrom = std::numeric_limits<int>::max();

  void SetUp() override {
    auto deps = dependencies();
    deps.captureHooks = capture;
    deps.runRecorder = runs;
    // The look is counted first and compared after. With `stopKeyDownFrom` at 2, the first look
    // gives 1 and finds the key up, the second gives 2 and finds it down, and it stays down from
    // then on.
    deps.stopKeyHeld = [this] { return ++stopKeyLooks >= stopKeyDownFrom; };
    engine = std::make_unique<AutomationCommandCenter>(std::move(deps));
    engine->setEventInjector(injector);
    // Ties the text "cancel" to the token that `run` passes along, so a step can cancel its own
    // run.
    injector->cancelOnType = &token;
    TestExecution::Dependencies run{.authoring = authoring};
    // The same healer is returned each time, so offers made in nested runs gather in one list.
    run.makeHealingCoordinator = [this](AutomationCommandCenter&) { return healer; };
    run.progress = progress;
    execution = std::make_unique<TestExecution>(*engine, std::move(run));
  }

  // Also registers the test. A test made in another way would look deleted to a Run Test step that
  // refers to it.
  TestExecution::TestPtr makeTest(const std::string& name, ToolboxItems steps) {
    auto test = model::Test::make(base::Uuid::random(), name, std::move(steps), 0);
    library[test->id()] = test;
    return test;
  }
  TestExecution::TestResolver resolver() {
    // An unknown id gives null, which is how the run learns that a referenced test is gone.
    return [this](const base::Uuid& id) -> TestExecution::TestPtr {
      auto found = library.find(id);
      return found == library.end() ? nullptr : found->second;
    };
  }
  // Calls the step loop directly, without the frame that `runTest` puts around it. Whatever the
  // result, both halves of the stack must be empty afterwards: an entry left behind by a failed
  // run would make a later run look circular.
  bool run(const TestExecution::TestPtr& test) {
    TestExecution::ExecutionStack stack;
    const bool result = execution->executeTestSteps(test, resolver(), stack, token);
    EXPECT_TRUE(stack.tests.empty());
    EXPECT_TRUE(stack.ids.empty());
    return result;
  }
  // The manual clock notes pauses without waiting, so the tests can check a two-second pause and
  // still finish at once.
  std::vector<double> pausesInSeconds() const {
    std::vector<double> seconds;
    for (auto pause : clock.pauses()) seconds.push_back(std::chrono::duration<double>(pause).count());
    return seconds;
  }
};

TEST_F(RunEngine, NumbersBranchStepsDepthFirstAndRunsOnlyTheChosenBranch) {
  // The indexes fall as a 0, a1 1, a1x 2, the note 3, b1 4, b2 5, c 6. The steps of the branch not
  // taken, "a-else" and "b-then", get none.
  auto test = makeTest("Branches", {typing("a", {typing("a1", {typing("a1x")}), onFailure(typing("a-else"))}),
                                    unsupported({typing("b-then"), onFailure(typing("b1")), onFailure(typing("b2"))}),
                                    typing("c")});
  // The run passes although the note failed, because that step has branches to deal with its
  // failure and later steps passed.
  EXPECT_TRUE(run(test));
  // Six texts against seven captured steps: the note fails without typing anything.
  EXPECT_EQ(injector->typed, (std::vector<std::string>{"a", "a1", "a1x", "b1", "b2", "c"}));
  EXPECT_EQ(capture->before, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(capture->failures, (std::vector<std::int64_t>{3}));
  // A skipped step keeps its status and is not marked as failed.
  EXPECT_EQ(test->toolboxItems()[0]->children()[1]->runningStatus(), RunningStatus::notRunning);
  EXPECT_EQ(test->toolboxItems()[1]->runningStatus(), RunningStatus::failed);
  EXPECT_FALSE(test->endedWithHardFailure());
  // Agents see top-level steps by their place in the test, never a branch step's counter.
  EXPECT_EQ(progress->reports, (std::vector<std::string>{"1/3 Type a", "2/3 Note", "3/3 Type c"}));
  EXPECT_EQ(capture->finished, (std::vector<CaptureHooks::RunEnd>{CaptureHooks::RunEnd::completed}));
  EXPECT_EQ(runs->recorded, (std::vector<std::string>{"Branches"}));
  EXPECT_EQ(pausesInSeconds().front(), 1.0);  // the start delay
}

// The program's log shows every step's start and its end, with the reason of a failure.
TEST_F(RunEngine, EveryStepsStartAndEndAreLoggedAtInfoLevel) {
  auto sink = std::make_shared<quarnel::testing::CapturingLogSink>();
  // The sink is global to the process, so the earlier one is kept and put back before the first
  // assertion that could leave the test early.
  auto previous = base::setLogSink(sink);
  auto test = makeTest("Logged", {typing("ada"), unsupported(), typing("after")});
  run(test);
  base::setLogSink(previous);
  std::vector<std::string> steps;
  for (const auto& line : sink->entries())
    if (line.rfind("[TestExecution] \u2139\uFE0F [StepExecution] step ", 0) == 0) steps.push_back(line);
  // Two lines each for "ada" and for the note. The note has no branches, so its failure halts the
  // run and "after" adds no lines.
  ASSERT_GE(steps.size(), 4u) << sink->lines();
  EXPECT_NE(steps[0].find("(ada) started in test 'Logged'"), std::string::npos) << steps[0];
  EXPECT_NE(steps[1].find("(ada) ended success"), std::string::npos) << steps[1];
  EXPECT_NE(steps[2].find(" started in test 'Logged'"), std::string::npos) << steps[2];
  auto failed = steps[3].find(" failed: ");
  ASSERT_NE(failed, std::string::npos) << steps[3];
  // " failed: " is 9 characters long, so anything beyond that is at least one character of reason.
  EXPECT_GT(steps[3].size(), failed + 9);  // with its reason
}

TEST_F(RunEngine, AFailingBlockStepEndsItsBlockButNotTheRun) {
  // The failure skips "a1z", the rest of its own block, and then "a2", the rest of the block
  // around it. The run picks up again at the next top-level step, "b".
  auto test = makeTest("Blocks", {typing("a", {typing("a1", {typing("a1x"), typing("fail:validation"), typing("a1z")}),
                                               typing("a2")}),
                                  typing("b")});
  EXPECT_TRUE(run(test));
  EXPECT_EQ(injector->typed, (std::vector<std::string>{"a", "a1", "a1x", "fail:validation", "b"}));
  // a, a1, a1x and the failing step take 0 to 3, which leaves 4 for "b".
  EXPECT_EQ(engine->activeRun().currentStepIndex, 4);  // the skipped steps take no index
}

// The stops: which text, whether the run pauses, how the session closes and whether the run is
// recorded.
struct StopCase {
  const char* name;
  // A function and not a list, because steps are shared objects that a run changes: each test
  // builds its own.
  ToolboxItems (*steps)();
  std::string text;
  // Whether the two-second pause that follows some stops is expected.
  bool pauses;
  CaptureHooks::RunEnd session;
  bool recorded;
  // Whether the failure is put down to the device and not to the app being tested.
  bool infrastructure;
};

// Joins the engine fixture with the table's rows, so each row runs with an engine, a token and
// recorders of its own.
class RunStops : public RunEngine, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RunStops, StopTheRunWithTheirTextAndFinish) {
  const auto& c = GetParam();
  auto test = makeTest("Stops", c.steps());
  EXPECT_FALSE(run(test));
  EXPECT_EQ(engine->status().currentAction.value_or(""), c.text);
  EXPECT_TRUE(test->endedWithHardFailure());
  EXPECT_EQ(test->endedWithInfrastructureFailure, c.infrastructure);
  // Steps that must not run are typed as "never...". Looking at the last text is enough, since
  // every row types at least one and the list is in order.
  EXPECT_EQ(injector->typed.back().rfind("never", 0), std::string::npos) << "a step after the stop ran";
  const auto pauses = pausesInSeconds();
  // Counts exact 2.0 pauses, so the start delay of one second does not get in the way.
  EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 2.0), c.pauses ? 1 : 0);
  EXPECT_EQ(capture->finished, std::vector<CaptureHooks::RunEnd>{c.session});
  EXPECT_EQ(runs->recorded.size(), c.recorded ? 1u : 0u);
}

// A step without branches halts the run by failing. With branches an ordinary failure would go to
// them, but a lost target or an aborted run halts all the same. From inside a branch, a checkpoint
// failure or a lost target halts with a text of its own and no pause. Cancelled runs close as
// cancelled and leave no record.
INSTANTIATE_TEST_SUITE_P(
    Table, RunStops,
    ::testing::Values(
        StopCase{"StepWithoutChildren", [] { return ToolboxItems{typing("fail:validation"), typing("never")}; },
                 "TEST STOPPED: Step 'Type fail:validation' failed \u2014 execution halted", true,
                 CaptureHooks::RunEnd::failed, true, false},
        StopCase{"TargetNotReadyEvenWithBranches",
                 [] { return ToolboxItems{typing("fail:notReady", {onFailure(typing("never-else"))}), typing("never")}; },
                 "TEST STOPPED: Nested test 'Type fail:notReady' failed \u2014 execution halted", true,
                 CaptureHooks::RunEnd::failed, true, true},
        StopCase{"AbortedRun", [] { return ToolboxItems{typing("fail:aborted", {typing("x")}), typing("never")}; },
                 "TEST STOPPED: Nested test 'Type fail:aborted' failed \u2014 execution halted", true,
                 CaptureHooks::RunEnd::failed, true, false},
        StopCase{"CheckpointInBranch",
                 [] { return ToolboxItems{typing("a", {typing("fail:checkpoint")}), typing("never")}; },
                 "TEST STOPPED: Branch failed \u2014 execution halted", false, CaptureHooks::RunEnd::failed, true, false},
        StopCase{"InfrastructureInBranch",
                 [] { return ToolboxItems{typing("a", {typing("fail:notReady")}), typing("never")}; },
                 "TEST STOPPED: Nested test failed in branch \u2014 execution halted", false,
                 CaptureHooks::RunEnd::failed, true, true},
        StopCase{"CancelledStep", [] { return ToolboxItems{typing("cancel"), typing("never")}; },
                 "Test cancelled by user", false, CaptureHooks::RunEnd::cancelled, false, false},
        StopCase{"CancelledInBranch", [] { return ToolboxItems{typing("a", {typing("fail:cancelled")}), typing("never")}; },
                 "Test cancelled by user", false, CaptureHooks::RunEnd::cancelled, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunEngine, ACancelledRunIsNeitherHealedNorRecordedAsAFailedStep) {
  // Typing "cancel" passes and cancels the token, so the run is stopped at the start of "next",
  // before that text is typed.
  auto test = makeTest("Cancelled", {typing("cancel"), typing("next")});
  // Full Test mode would offer any ordinary failure to the healer, so an empty list of offers
  // shows that a cancelled step is kept from it.
  test->setSelfHealingMode(model::SelfHealingMode::fullTest);
  EXPECT_FALSE(run(test));
  // The second step met the cancelled token at its start: cancelled, not healed, no record.
  EXPECT_TRUE(healer->offered.empty());
  EXPECT_EQ(injector->typed, (std::vector<std::string>{"cancel"}));
  // The step that never acted is marked failed all the same, because it had been started when the
  // cancellation was found.
  EXPECT_EQ(test->toolboxItems()[1]->runningStatus(), RunningStatus::failed);
  EXPECT_TRUE(runs->recorded.empty());
  EXPECT_EQ(engine->status().currentAction.value_or(""), "Test cancelled by user");
}

TEST_F(RunEngine, AStepThatFailsBecauseTheRunWasCancelledEndsTheRunAsCancelled) {
  // The step's own error is an ordinary failure, raised after the token was cancelled.
  auto failing = typing("fail:validation");  // without branches: a step stop, were it not for the cancel
  auto test = makeTest("Cancelled mid-step", {typing("first"), failing, typing("never")});
  test->setSelfHealingMode(model::SelfHealingMode::fullTest);
  // Cancels and throws within one call, which the scripted injector cannot do: its "cancel" text
  // returns normally.
  struct CancellingInjector final : rig::StubInjector {
    base::CancellationToken& token;
    explicit CancellingInjector(base::CancellationToken& t) : token(t) {}
    void type(const std::string& text) override {
      if (text == "fail:validation") {
        token.cancel();
        throw AutomationError::validationFailed();
      }
    }
  };
  engine->setEventInjector(std::make_shared<CancellingInjector>(token));
  EXPECT_FALSE(run(test));
  // The cancelled token outranks the error. Without that rule this would read as a failed step, be
  // offered for healing and be recorded.
  EXPECT_EQ(engine->status().currentAction.value_or(""), "Test cancelled by user");
  EXPECT_TRUE(healer->offered.empty());
  EXPECT_TRUE(runs->recorded.empty());
  EXPECT_EQ(capture->finished, std::vector<CaptureHooks::RunEnd>{CaptureHooks::RunEnd::cancelled});
}

// A Stop while the device agent never answers the step's command ends the run at once, not
// after the command's 30-second time-out.
TEST_F(RunEngine, AStopEndsAnAgentCommandThatNeverAnswers) {
  quarnel::testing::StandInDeviceAgent agent;
  agent.setResponder([](const std::string&, const std::optional<agent_device::AgentCommand>& command) {
    // An empty reply leaves the `type` command unanswered, while all others get the default one,
    // so connecting works and only the step hangs.
    if (command && command->action == agent_device::AgentAction::type) return quarnel::testing::StandInDeviceAgent::Reply{};
    return quarnel::testing::StandInDeviceAgent::defaultReply(command);
  });
  agent_device::AgentWebSocketClient client("127.0.0.1", agent.port());
  client.connect();
  // Replaces the scripted injector with the one that really talks to an agent, since the wait for
  // the agent's answer is what is being tested.
  engine->setEventInjector(
      std::make_shared<injection::XCUITestAgentInjector>(client, injection::InjectorIdentity::simulator("SIM-1")));
  auto test = makeTest("Hangs", {typing("hello"), typing("never")});
  // On a thread of its own, because the run blocks in the command while this thread cancels it.
  auto running = std::async(std::launch::async, [&] { return execution->runTest(test, resolver(), token); });
  const auto typed = [&] {
    for (const auto& command : agent.receivedCommands())
      if (command.action == agent_device::AgentAction::type) return true;
    return false;
  };
  // Waits up to 2000 times 5 ms, ten seconds, for the command to arrive. Cancelling sooner would
  // stop the run at a check point before the command, and the pending wait would go untested.
  for (int i = 0; i < 2000 && !typed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(typed());
  const auto stoppedAt = std::chrono::steady_clock::now();
  token.cancel();
  // The five seconds only bound the wait, so that a run that hangs fails here; the real limit is
  // the half second below.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt, std::chrono::milliseconds(500));
  EXPECT_FALSE(running.get());
  // The abandoned command must also leave the client's list of pending requests, or it would go on
  // waiting for an answer nobody wants.
  EXPECT_EQ(client.pendingRequestCount(), 0u);
  EXPECT_EQ(engine->status().currentAction.value_or(""), "Test cancelled by user");
  client.disconnect();
}

TEST_F(RunEngine, EveryStepFailingInsideBranchesEndsAsAHardFailureWithoutAStopText) {
  // The note fails, but it has children, so it is no step stop. Its only child belongs to the
  // success branch and is skipped, which leaves a run in which nothing passed.
  auto test = makeTest("All failed", {unsupported({typing("then only")})});
  EXPECT_FALSE(run(test));
  EXPECT_TRUE(test->endedWithHardFailure());
  EXPECT_TRUE(injector->typed.empty());
  // The step's own failure text stays, since no stop replaced it. Only the start is compared, as
  // the reason follows it.
  EXPECT_EQ(engine->status().currentAction.value_or("").rfind("FAILED: 'Note' \u2014 ", 0), 0u);
  EXPECT_EQ(capture->finished, std::vector<CaptureHooks::RunEnd>{CaptureHooks::RunEnd::failed});
}

// --- Healing gates ------------------------------------------------------------------------------

// A healable step that fails with validationFailed: a Run Test step that names no test.
ToolboxItemPtr failingTap() {
  auto runTest = std::make_shared<model::RunTestInteraction>();
  runTest->setTitle("Tap");
  // Longer than the status line shows, so the gate test can check that it is cut to 40 characters.
  runTest->setPrompt(std::string(100, 'p'));
  return model::ToolboxItem::make("RUN TEST", runTest);
}

struct GateCase {
  const char* name;
  model::SelfHealingMode mode;
  // The step's own switch, which counts only in the per-step mode.
  bool stepToggle;
  // A child gives the step a branch, and a step with branches deals with its own failure.
  bool withChild;
  // Also the expected outcome: the scripted healer heals whatever it is offered, so an offered
  // step passes and the others throw.
  bool offered;
};
class HealingGates : public RunEngine, public ::testing::WithParamInterface<GateCase> {};

TEST_P(HealingGates, OfferAFailedStepOnlyAsTheModeAndBranchesAllow) {
  const auto& c = GetParam();
  auto step = failingTap();
  step->setSelfHealingEnabled(c.stepToggle);
  if (c.withChild) step->setChildren({typing("child")});
  auto test = makeTest("Gates", {step});
  test->setSelfHealingMode(c.mode);
  // `executeStep` is called without a run around it, so the healer that a run would have set up is
  // put in place by hand.
  runStateOf(*execution).selfHealingCoordinator = healer;
  TestExecution::ExecutionStack stack;
  try {
    // The index 4 has no meaning here beyond being recognisable: the same number must reach the
    // healer.
    execution->executeStep(step, 4, test, resolver(), stack, {}, token);
    // Getting past the call means the step passed, which only healing can bring about.
    EXPECT_TRUE(c.offered);
    EXPECT_EQ(step->runningStatus(), RunningStatus::success);
  } catch (const std::exception&) {
    EXPECT_FALSE(c.offered);
    EXPECT_EQ(step->runningStatus(), RunningStatus::failed);
    // The status quotes the first 40 of the prompt's 100 characters.
    EXPECT_EQ(engine->status().currentAction.value_or(""), "FAILED: 'Tap' \u2014 " + std::string(40, 'p'));
  }
  EXPECT_EQ(healer->offered, c.offered ? std::vector<std::int64_t>{4} : std::vector<std::int64_t>{});
}

// "Strict" has the step's switch on and "FullTest" has it off, so those two rows show that the
// mode overrules the switch. "WithBranch" allows healing in both ways and is still not offered.
INSTANTIATE_TEST_SUITE_P(Table, HealingGates,
                         ::testing::Values(GateCase{"Strict", model::SelfHealingMode::off, true, false, false},
                                           GateCase{"PerStepOff", model::SelfHealingMode::perStep, false, false, false},
                                           GateCase{"PerStepOn", model::SelfHealingMode::perStep, true, false, true},
                                           GateCase{"FullTest", model::SelfHealingMode::fullTest, false, false, true},
                                           GateCase{"WithBranch", model::SelfHealingMode::fullTest, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunEngine, HealingThatLosesTheTargetTurnsTheFailureIntoThatError) {
  auto step = failingTap();
  auto test = makeTest("Heal", {step});
  test->setSelfHealingMode(model::SelfHealingMode::fullTest);
  runStateOf(*execution).selfHealingCoordinator = healer;
  TestExecution::ExecutionStack stack;
  // The step's reason is the failure's description, as the healing transcript words it.
  struct Case {
    ScriptedHealer::Answer answer;
    Kind kind;
    std::string reason;
  };
  // These three say that going on is pointless or that no verdict could be had, so each takes the
  // place of the step's own validation failure, both in the error thrown and in the reason kept.
  const std::vector<Case> cases{
      {ScriptedHealer::Answer::throwNotReady, Kind::targetNotReady, "Target not ready \u2014 lost during healing"},
      {ScriptedHealer::Answer::throwUnavailable, Kind::evaluationUnavailable,
       "Evaluation unavailable \u2014 The AI service did not answer. The verdict could not be obtained (infrastructure), "
       "which is not evidence the condition was false."},
      {ScriptedHealer::Answer::throwAborted, Kind::runAborted,
       "Run aborted \u2014 a prior tap was rejected by background validation, so the run was halted."}};
  // The one step is run again for each case, so its reason has to be rewritten by every failure.
  for (const auto& c : cases) {
    healer->answer = c.answer;
    try {
      execution->executeStep(step, 0, test, resolver(), stack, {}, token);
      ADD_FAILURE() << "the step passed";
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.kind(), c.kind);
    }
    EXPECT_EQ(step->lastFailureReason().value_or(""), c.reason);
  }

  // A validation failure from the healer is no such news: the caller gets the kind of error the
  // step itself had raised.
  healer->answer = ScriptedHealer::Answer::throwValidation;
  try {
    execution->executeStep(step, 0, test, resolver(), stack, {}, token);
    ADD_FAILURE() << "the step passed";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), Kind::validationFailed);  // the step's own failure stands
  }
}

TEST_F(RunEngine, AnUnmarkedFailureKeepsTheStepRunningAndStillThrows) {
  auto step = typing("fail:validation");
  auto test = makeTest("Unmarked", {step});
  TestExecution::ExecutionStack stack;
  TestExecution::StepOptions options;
  // For a caller that judges the result itself: the step is not marked and no failure text is
  // shown, so the exception is the only sign of what happened.
  options.marksStepResult = false;
  options.suppressSelfHealing = true;
  EXPECT_THROW(execution->executeStep(step, 0, test, resolver(), stack, options, token), AutomationError);
  // Running, not failed: the status set at the step's start stays until the caller settles it.
  EXPECT_EQ(step->runningStatus(), RunningStatus::running);
  EXPECT_FALSE(engine->status().currentAction);
}

// A tap its re-check rejected, with no later confirmation outweighing it, fails the step that
// tapped and stops the run at the next step, before it acts; rejections a confirmation covers
// are dropped without failing anything.
TEST_F(RunEngine, ARejectedTapFailsTheStepThatTappedAndStopsTheRunBeforeTheNextStep) {
  // A run id makes this count as a test run. Without one the rejections would be dropped and the
  // step would act.
  engine->update(&ActiveRun::currentTestRunId, base::Uuid::random());
  auto earlier = typing("earlier");
  earlier->setRunningStatus(RunningStatus::success);
  // A confirmation covers every tap up to its number: the entry numbered 2 is dropped, while 3 and
  // 4 stand.
  engine->update(&ActiveRun::highestValidatedTapSequence, 2);
  const std::string key(64, 'a');
  std::vector<std::string> failed;
  // Each entry holds the tap's key, its place in the order of taps and the callback that fails the
  // step that made it.
  bookkeepingOf(*engine).pendingTapInvalidations = {
      {std::string(64, 'b'), 2, [] { ADD_FAILURE() << "a confirmed tap was failed"; }},
      {key, 3, [&] { failed.push_back("a"), earlier->setRunningStatus(RunningStatus::failed); }},
      {std::string(64, 'c'), 4, [&] { failed.push_back("c"); }}};
  auto step = typing("next");
  auto test = makeTest("Rejected", {step});
  TestExecution::ExecutionStack stack;
  try {
    execution->executeStep(step, 1, test, resolver(), stack, {}, token);
    ADD_FAILURE() << "the run went on";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::runAborted);
  }
  // Both uncovered taps fail their steps, in order; the stop does not end the work after the
  // first.
  EXPECT_EQ(failed, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(injector->typed.empty()) << "the next step acted on the wrong screen";
  EXPECT_EQ(earlier->runningStatus(), RunningStatus::failed);
  // The step that was about to begin is failed too, with a reason pointing to the earlier tap,
  // though nothing is wrong with the step itself.
  EXPECT_EQ(step->runningStatus(), RunningStatus::failed);
  EXPECT_NE(step->lastFailureReason().value_or("").find("re-check of an earlier tap"), std::string::npos);
  // The list is emptied, the covered entry included, so a rejection is dealt with once and does
  // not stop a later step again.
  EXPECT_TRUE(bookkeepingOf(*engine).pendingTapInvalidations.empty());
  EXPECT_EQ(engine->status().lastAnalysisResult.value_or(""),
            "Tap validator rejected a prior tap (key=aaaaaaaa, cccccccc) \u2014 aborting test. Originating step is "
            "marked failed.");
}

// Steps an exploration or an authoring session drives belong to no test run: a re-check's
// rejection stops nothing there, and the next step acts.
TEST_F(RunEngine, OutsideATestRunARejectedTapStopsNothing) {
  // The whole case rests on there being no run id, so it is checked first.
  ASSERT_FALSE(engine->activeRun().currentTestRunId);
  bookkeepingOf(*engine).pendingTapInvalidations = {
      {std::string(64, 'a'), 1, [] { ADD_FAILURE() << "a step was failed outside a run"; }}};
  auto step = typing("next");
  auto test = makeTest("Explored", {step});
  TestExecution::ExecutionStack stack;
  EXPECT_NO_THROW(execution->executeStep(step, 0, test, resolver(), stack, {}, token));
  EXPECT_FALSE(injector->typed.empty());
  // Dropped and not kept, or a test run started later would be stopped by a tap made before it.
  EXPECT_TRUE(bookkeepingOf(*engine).pendingTapInvalidations.empty());
}

// --- Nested tests -----------------------------------------------------------------------------

ToolboxItemPtr userDefined(const std::string& name, ToolboxItems steps, bool repeat, std::int64_t cap = 5) {
  // `name` serves twice: as the template's name, which the repeat-until reason quotes, and as the
  // title, which the stop text quotes.
  auto instance = std::make_shared<model::UserDefinedInteraction>();
  instance->setOriginalTemplateName(name);
  instance->setEmbeddedItems(std::move(steps));
  instance->setRepeatUntilLastStepPasses(repeat);
  // Used only with `repeat`, and clamped by the run, so a test may pass a cap outside the
  // permitted range.
  instance->setMaxRepeatIterations(cap);
  instance->setTitle(name);
  return model::ToolboxItem::make("USER DEFINED", instance);
}

ToolboxItemPtr runTestStep(const TestExecution::TestPtr& referenced, model::ParameterValues arguments = {}) {
  auto interaction = std::make_shared<model::RunTestInteraction>();
  // Links by id only. The referenced test is looked up when the step runs, so its steps may still
  // be changed after this.
  interaction->setReferencedTestId(referenced->id());
  interaction->setTitle("Run " + referenced->name());
  interaction->setArguments(std::move(arguments));
  return model::ToolboxItem::make("RUN TEST", interaction);
}

// The held stop key, handed to the engine alone, is looked at by every check point a run
// passes: each row's key goes down at the look of the check point it names (the step's own start
// is the look before), and the run ends there as its stop says, with nothing after it done. A
// step stopped at its start is never healed, even in Full Test mode; the rows inside a step run
// in Strict mode, where the stopped step's failure ends the run.
struct StopKeyCase {
  const char* name;
  ToolboxItems (*steps)();
  // Counted from 1 over the whole run, nested steps and checks inside a step included.
  int downFrom;  // the look at which the key is found down
  std::string text;
  CaptureHooks::RunEnd session;
  // All that may be typed before the stop; empty for a step that is stopped before it acts.
  std::vector<std::string> typed;
  model::SelfHealingMode healing = model::SelfHealingMode::off;
};
class HeldStopKey : public RunEngine, public ::testing::WithParamInterface<StopKeyCase> {};

TEST_P(HeldStopKey, StopsTheRunAtTheCheckPointWhereItIsFoundDown) {
  const auto& c = GetParam();
  auto test = makeTest("Held", c.steps());
  test->setSelfHealingMode(c.healing);
  // The count of looks starts at zero in each new fixture, so the row's number can be used as it
  // is.
  stopKeyDownFrom = c.downFrom;
  EXPECT_FALSE(run(test));
  EXPECT_EQ(engine->status().currentAction.value_or(""), c.text);
  EXPECT_EQ(injector->typed, c.typed);
  // Equality checks two things: the run got as far as the named check point, and it did not look
  // at the key again once it was found down.
  EXPECT_EQ(stopKeyLooks.load(), c.downFrom) << "the run went on looking after the key was down";
  EXPECT_TRUE(healer->offered.empty()) << "a step stopped by the key was healed";
  EXPECT_EQ(capture->finished, std::vector<CaptureHooks::RunEnd>{c.session});
  // A run that ended as cancelled leaves no record; one that ended as failed leaves one.
  EXPECT_EQ(runs->recorded.size(), c.session == CaptureHooks::RunEnd::cancelled ? 0u : 1u);
}

// The wait ends when the condition holds or the seconds are up. The row gives it 30, so that only
// the key can end it at the second look.
ToolboxItemPtr waitUntil(const std::string& condition, double seconds) {
  auto wait = std::make_shared<model::WaitToLoadInteraction>();
  wait->setTotalSeconds(seconds);
  wait->setUntil(condition);
  wait->setTitle("WAIT");
  return model::ToolboxItem::make("WAIT", wait);
}
ToolboxItemPtr scrollUntil(const std::string& until) {
  auto scroll = std::make_shared<model::ScrollInteraction>();
  scroll->setPrompt("the product list");
  scroll->setUntil(until);
  scroll->setTitle("Scroll");
  return model::ToolboxItem::make("SCROLL", scroll);
}
// One tap per round, repeated until `until` holds; the check before a tap is where the key is
// looked at.
ToolboxItemPtr tapUntil(const std::string& target, const std::string& until) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(target);
  tap->setUntil(until);
  tap->setTapCount(1);
  tap->setTitle("Tap");
  return model::ToolboxItem::make("TAP", tap);
}
ToolboxItemPtr dragUntil(const std::string& what, const std::string& until) {
  auto drag = std::make_shared<model::DragInteraction>();
  // The trailing underscore is there because `auto` is a C++ keyword.
  drag->setMode(core::DragMode::auto_);
  drag->setWhat(what);
  drag->setUntil(until);
  drag->setTitle("Drag");
  return model::ToolboxItem::make("DRAG", drag);
}

// In the first row look 1 is the start of "first" and look 2 that of "never". In the second, a, a1
// and "never" make three. The rows for one step spend look 1 on its start and look 2 inside it, so
// the step itself fails, and having no branches it halts the run as a failure and not as a
// cancellation.
INSTANTIATE_TEST_SUITE_P(
    Table, HeldStopKey,
    ::testing::Values(
        StopKeyCase{"AtAStepsStart", [] { return ToolboxItems{typing("first"), typing("never")}; }, 2,
                    "Test cancelled by user", CaptureHooks::RunEnd::cancelled, {"first"},
                    model::SelfHealingMode::fullTest},
        StopKeyCase{"AtAStepsStartInABranch",
                    [] { return ToolboxItems{typing("a", {typing("a1"), typing("never")}), typing("never")}; }, 3,
                    "Test cancelled by user", CaptureHooks::RunEnd::cancelled, {"a", "a1"},
                    model::SelfHealingMode::fullTest},
        // Looks: the step's start, the check before the first round, the two steps' starts, and
        // the check before the second round.
        StopKeyCase{"BeforeARepeatRound",
                    [] {
                      // The last step always fails, so that a second round comes due; had it
                      // passed, the loop would end before the fifth look.
                      return ToolboxItems{userDefined("Checkout", {typing("next"), typing("fail:validation")}, true),
                                          typing("never")};
                    },
                    5, "TEST STOPPED: Nested test 'Checkout' failed \u2014 execution halted",
                    CaptureHooks::RunEnd::failed, {"next", "fail:validation"}},
        StopKeyCase{"AtAWaitCheckpoint", [] { return ToolboxItems{waitUntil("the cart is empty", 30), typing("never")}; },
                    2, "TEST STOPPED: Step 'WAIT' failed \u2014 execution halted", CaptureHooks::RunEnd::failed, {}},
        StopKeyCase{"AtAScrollLoopTop", [] { return ToolboxItems{scrollUntil("the Save button"), typing("never")}; },
                    2, "TEST STOPPED: Step 'Scroll' failed \u2014 execution halted", CaptureHooks::RunEnd::failed, {}},
        StopKeyCase{"AtARepeatUntilTap", [] { return ToolboxItems{tapUntil("Next", "the last page"), typing("never")}; },
                    2, "TEST STOPPED: Step 'Tap' failed \u2014 execution halted", CaptureHooks::RunEnd::failed, {}},
        StopKeyCase{"AtADragsStart", [] { return ToolboxItems{dragUntil("the slider", "it shows 50"), typing("never")}; },
                    2, "TEST STOPPED: Step 'Drag' failed \u2014 execution halted", CaptureHooks::RunEnd::failed, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Let go, the key stops nothing: the next run of the same test runs every step.
TEST_F(RunEngine, ARunAfterTheStopKeyWasReleasedRunsNormally) {
  auto test = makeTest("Again", {typing("first"), typing("second")});
  // The first run types "first" and is stopped at the start of "second".
  stopKeyDownFrom = 2;
  EXPECT_FALSE(run(test));
  // Only the threshold is reset. The count of looks goes on from the first run, which does no harm
  // as the threshold is now out of reach.
  stopKeyDownFrom = std::numeric_limits<int>::max();
  injector->typed.clear();
  EXPECT_TRUE(run(test));
  EXPECT_EQ(injector->typed, (std::vector<std::string>{"first", "second"}));
  // The second run has to clear the flag that the stopped one left on the same test.
  EXPECT_FALSE(test->endedWithHardFailure());
}

// While a session writes tests with AI, the test a Run Test step runs heals in full though
// neither the step nor either test asks for healing; outside a session it fails as it is.
TEST_F(RunEngine, ANestedTestHealsInFullWhileAnAuthoringSessionIsUnderWay) {
  for (const bool authoringNow : {false, true}) {
    SCOPED_TRACE(authoringNow ? "authoring" : "no session");
    healer->offered.clear();
    authoring.authoring = authoringNow;
    // New tests in each pass, so no status or reason is left over from the one before.
    auto inner = makeTest("Inner", {failingTap()});
    inner->setSelfHealingMode(model::SelfHealingMode::off);
    auto outer = makeTest("Outer", {runTestStep(inner)});
    outer->setSelfHealingMode(model::SelfHealingMode::off);
    runStateOf(*execution).selfHealingCoordinator = healer;
    // The inner test's only step cannot pass unhealed, so the outer run passes exactly when
    // healing was allowed.
    EXPECT_EQ(run(outer), authoringNow);
    EXPECT_EQ(healer->offered.size(), authoringNow ? 1u : 0u);
    EXPECT_EQ(inner->selfHealingMode(), model::SelfHealingMode::off) << "the stored test keeps its own mode";
  }
  authoring.authoring = false;
}

std::size_t count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST_F(RunEngine, ARepeatingUserDefinedStepPassesInTheRoundItsLastStepPasses) {
  // "check" fails in rounds one and two and passes in the third, so "next" is typed three times.
  injector->failuresLeft["check"] = 2;
  auto group = userDefined("Checkout", {typing("next"), typing("check")}, true);
  auto test = makeTest("Outer", {group});
  EXPECT_TRUE(run(test));
  EXPECT_EQ(count(injector->typed, "next"), 3u);
  EXPECT_EQ(group->runningStatus(), RunningStatus::success);
  // The instance's own steps never run: each run works on copies.
  const auto& instance = static_cast<const model::UserDefinedInteraction&>(*group->interaction());
  // Position 1 is "check", the step that failed twice and then passed; its original shows none of
  // that.
  EXPECT_EQ(instance.embeddedItems()[1]->runningStatus(), RunningStatus::notRunning);
}

struct RoundCase {
  const char* name;
  // The cap as the author wrote it, before clamping; `rounds` holds what comes of it.
  std::int64_t cap;
  bool progress;  // the first step passes every round
  std::size_t rounds;
};
class RepeatRounds : public RunEngine, public ::testing::WithParamInterface<RoundCase> {};

TEST_P(RepeatRounds, EndAtTheClampedCapOrWhenTwoRoundsInARowMadeNoProgress) {
  const auto& c = GetParam();
  // The variant without progress gives its failing first step a child. With branches its failure
  // does not end the round, so the last step is reached as well and the round counts as one where
  // nothing passed.
  auto first = c.progress ? typing("next") : typing("fail:validation", {typing("x")}, PreviousStepCondition::previousSucceeded);
  auto group = userDefined("Checkout", {first, typing("fail:validation")}, true, c.cap);
  auto test = makeTest("Outer", {group, typing("after")});
  EXPECT_FALSE(run(test));  // a failed user-defined step is a failed nested test: the run stops
  EXPECT_EQ(count(injector->typed, "after"), 0u);
  EXPECT_EQ(group->runningStatus(), RunningStatus::failed);
  // With progress only the last step types this text, once a round. Without it both steps do: two
  // rounds give four.
  EXPECT_EQ(count(injector->typed, "fail:validation"), c.rounds * (c.progress ? 1 : 2));
  // The reason names the rounds really run: a cap of 100 is reported as 25.
  EXPECT_EQ(group->lastFailureReason().value_or(""), "Repeat-until: the last step of \u201cCheckout\u201d did not pass after " +
                                                         std::to_string(c.rounds) + " round(s).");
}

// A cap of 0 is raised to 1 and one of 100 lowered to 25, while 5 stays. The last row has the same
// cap of 5 but ends after two rounds without progress.
INSTANTIATE_TEST_SUITE_P(Table, RepeatRounds,
                         ::testing::Values(RoundCase{"CapZeroIsOneRound", 0, true, 1},
                                           RoundCase{"CapFive", 5, true, 5},
                                           RoundCase{"CapAboveTheLimit", 100, true, 25},
                                           RoundCase{"StallsAfterTwoRounds", 5, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunEngine, ARunTestStepWithArgumentsRunsACopyAndTheStoredTestKeepsItsParameter) {
  auto login = makeTest("Login", {typing("$plan")});
  // Two steps run the one stored test with different arguments. Had the first written "pro" into
  // it, the second would find no "$plan" left to fill in.
  auto outer = makeTest("Outer", {runTestStep(login, {{"plan", "pro"}}), runTestStep(login, {{"plan", "free"}})});
  EXPECT_TRUE(run(outer));
  EXPECT_EQ(injector->typed, (std::vector<std::string>{"pro", "free"}));
  EXPECT_EQ(login->toolboxItems()[0]->interaction()->prompt(), "$plan");
  EXPECT_EQ(login->toolboxItems()[0]->runningStatus(), RunningStatus::notRunning);
  // Every nested run is recorded under the stored test's name, ahead of the outer run, which ends
  // last.
  EXPECT_EQ(runs->recorded, (std::vector<std::string>{"Login", "Login", "Outer"}));
  EXPECT_EQ(capture->nestedEnds.size(), 2u);
}

// A Run Test step runs its test as often as its count says (at least once), each run with its
// own capture session and run record, however large the count.
TEST_F(RunEngine, ARunTestStepRunsItsTestAsOftenAsItsCountSays) {
  // Counts below 1 are raised to 1. The 101 shows that the limit of 25 on repeat rounds does not
  // apply to this count.
  for (const auto& [runCount, runsWanted] : std::vector<std::pair<std::int64_t, std::size_t>>{
           {-2, 1}, {0, 1}, {1, 1}, {3, 3}, {101, 101}}) {
    SCOPED_TRACE(runCount);
    injector->typed.clear();
    runs->recorded.clear();
    capture->nestedEnds.clear();
    auto inner = makeTest("Inner", {typing("go")});
    auto step = runTestStep(inner);
    // The cast holds because `runTestStep` puts this type of interaction into the step.
    static_cast<model::RunTestInteraction&>(*step->interaction()).setRunCount(runCount);
    auto outer = makeTest("Outer", {step, typing("after")});
    EXPECT_TRUE(run(outer));
    EXPECT_EQ(count(injector->typed, "go"), runsWanted);
    // The count belongs to the Run Test step, so what follows it still runs once.
    EXPECT_EQ(count(injector->typed, "after"), 1u);
    EXPECT_EQ(count(runs->recorded, "Inner"), runsWanted);
    EXPECT_EQ(capture->nestedEnds.size(), runsWanted);
  }
}

TEST_F(RunEngine, ATestThatRunsItselfThroughAnotherIsRefused) {
  // Each test needs the other's id, so A is made empty and gets its steps once B exists.
  auto a = makeTest("A", {});
  auto b = makeTest("B", {runTestStep(a)});
  a->setToolboxItems({runTestStep(b), typing("never")});
  EXPECT_FALSE(run(a));
  // The refusal falls on the step that would close the circle, the one in B, and its reason spells
  // out the whole path.
  EXPECT_EQ(b->toolboxItems()[0]->lastFailureReason().value_or(""), "Circular test reference: A \u2192 B \u2192 A");
  // The stop text names the outer run's own step, "Run B", not the step inside B.
  EXPECT_EQ(engine->status().currentAction.value_or(""),
            "TEST STOPPED: Nested test 'Run B' failed \u2014 execution halted");
  EXPECT_TRUE(injector->typed.empty());
  // A refusal is a failure; taking it for a cancellation would leave the run without a record.
  EXPECT_FALSE(engine->activeRun().lastExecutionWasCancelled);
}

// A Run Test step whose test is not there ends at once with no inner step: its reason names the
// test and says what became of it.
TEST_F(RunEngine, ARunTestStepWhoseTestIsGoneSaysWhichTestAndWhatBecameOfIt) {
  const auto project = home.root() / "Projects" / "Shop";
  std::filesystem::create_directories(project);
  // The run looks into the project folder to tell a deleted test from an unreadable one, so there
  // has to be one.
  engine->configureProjectDirectory(project);
  const auto unreadable = base::Uuid::random();
  // A folder of the right name with nothing in it: the test is there but cannot be read.
  std::filesystem::create_directories(project / ("test_" + unreadable.string()));
  // An id with neither a folder nor an entry in the library, which the run takes for a deleted
  // test.
  const auto deleted = base::Uuid::random();
  struct Case {
    const char* name;
    std::optional<base::Uuid> id;
    // Missing in some rows, where the reason falls back on the id or says that no test is named.
    std::optional<std::string> testName;
    std::string reason;
  };
  for (const auto& c : std::vector<Case>{
           {"linked by a name no test has", std::nullopt, "Log in",
            "The test 'Log in' that this step runs is not in the project: no test of that name is linked to the step "
            "(it may have been renamed or deleted). Pick the test again in the step; describe_project lists the "
            "project's tests by name."},
           {"naming nothing", std::nullopt, std::nullopt,
            "This Run Test step names no test to run. Pick the test it runs in the step."},
           {"deleted", deleted, "Log in",
            "The test 'Log in' that this step runs no longer exists in this project: it was deleted (no test has the "
            "id " + deleted.string() + " now). Pick the test again in the step, or create it anew."},
           {"deleted, its name unknown", deleted, std::nullopt,
            "The test '" + deleted.string() + "' that this step runs no longer exists in this project: it was "
            "deleted (no test has the id " + deleted.string() + " now). Pick the test again in the step, or create "
            "it anew."},
           {"not loadable", unreadable, "Sign up",
            "The test 'Sign up' that this step runs could not be loaded: its folder test_" + unreadable.string() +
                " is in the project, but no test could be read from it. Open the project in Quarnel to see what is "
                "wrong with it, or pick another test in the step."},
       }) {
    SCOPED_TRACE(c.name);
    auto interaction = std::make_shared<model::RunTestInteraction>();
    // Id and name are set only when the row has them, as a step with no link differs from one
    // whose link leads nowhere.
    if (c.id) interaction->setReferencedTestId(*c.id);
    if (c.testName) interaction->setReferencedTestName(*c.testName);
    auto step = model::ToolboxItem::make("RUN TEST", interaction);
    auto outer = makeTest("Outer", {step, typing("after")});
    EXPECT_FALSE(run(outer));
    EXPECT_EQ(step->runningStatus(), RunningStatus::failed);
    EXPECT_EQ(step->lastFailureReason().value_or(""), c.reason);
    // The reason is passed up unchanged, so the outer test explains its failure without anyone
    // opening the step.
    EXPECT_EQ(outer->firstFailureReason().value_or(""), c.reason);
    injector->typed.clear();
  }
}

TEST_F(RunEngine, ACancelledNestedTestCancelsTheOuterRunWithoutRecords) {
  // The inner run stops at the start of its second step. The Run Test step must pass that on as a
  // cancellation, because a plain failure would record the outer run as failed.
  auto inner = makeTest("Inner", {typing("cancel"), typing("never")});
  auto outer = makeTest("Outer", {runTestStep(inner), typing("never")});
  EXPECT_FALSE(run(outer));
  EXPECT_EQ(engine->status().currentAction.value_or(""), "Test cancelled by user");
  // Neither run is recorded, the inner one included.
  EXPECT_TRUE(runs->recorded.empty());
  EXPECT_FALSE(engine->activeRun().lastExecutionWasCancelled);  // the Run Test step read and cleared it
  EXPECT_EQ(capture->finished, std::vector<CaptureHooks::RunEnd>{CaptureHooks::RunEnd::cancelled});
}

// --- Forgetting visual memory ---------------------------------------------------------------------

TEST_F(RunEngine, ForgetsTheMemoriesOfTheStepsBeforeAFailingOneOnTheCurrentAspect) {
  const auto project = home.root() / "Projects" / "Shop";
  std::filesystem::create_directories(project);
  engine->configureProjectDirectory(project);
  // Memories are kept by screen shape, so the engine needs a current size: 540 by 1200, an aspect
  // of 0.45.
  engine->update(&ActiveRun::currentResolution, {540, 1200});
  auto& brain = engine->visualBrain();
  // The key joins the kind of action and the prompt, so a tap and an assertion with the same
  // prompt differ.
  const auto tapKey = [](const std::string& prompt) {
    return VisualBrainService::actionMemoryKey(BrainActionType::tap, prompt);
  };
  // `ASSERT_TRUE` returns from this lambda only; the test goes on after a failed write, and the
  // checks below then fail.
  const auto remember = [&](const std::string& prompt, double width, double height) {
    BrainMemorizedAction record;
    record.description = prompt;
    record.deviceResolution = {width, height};
    ASSERT_TRUE(brain.recordAction(tapKey(prompt), record));
  };
  const auto remembered = [&](const std::string& prompt, double width, double height) {
    return brain.loadAction(tapKey(prompt), width, height).has_value();
  };
  const auto tapStep = [](const std::string& prompt) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(prompt);
    return model::ToolboxItem::make("TAP", tap);
  };
  remember("Continue", 540, 1200);
  // An aspect of 1.0 against 0.45, under the same key: it must outlive the forgetting further
  // down.
  remember("Continue", 1200, 1200);  // another aspect: not this device's memory
  remember("Pay", 540, 1200);
  // Shares its prompt with the first tap, to show that forgetting the tap leaves the assertion
  // alone.
  brain.recordAssert(VisualBrainService::actionMemoryKey(BrainActionType::visualAssert, "Continue"), "Continue", true,
                     nullptr, 540, 1200);
  auto failing = tapStep("Pay");
  auto test = makeTest("Memory", {tapStep("Continue"), typing("x"), failing});

  // Neither call may forget anything. An id that is not in the test must not be read as "all steps
  // come before it".
  forgetVisualMemoryBeforeStep(*engine, *test, test->toolboxItems()[0]->id());  // the first step: nothing before it
  forgetVisualMemoryBeforeStep(*engine, *test, base::Uuid::random());           // not in the test
  EXPECT_TRUE(remembered("Continue", 540, 1200));

  // Steps strictly before "Pay" are covered: the tap on "Continue" and the typing between them.
  forgetVisualMemoryBeforeStep(*engine, *test, failing->id());
  EXPECT_FALSE(remembered("Continue", 540, 1200));
  EXPECT_TRUE(remembered("Continue", 1200, 1200));
  EXPECT_TRUE(remembered("Pay", 540, 1200));  // the failing step's own memory is healing's to forget
  // A tap and a visual assertion of the same prompt keep apart memories.
  EXPECT_TRUE(brain.loadAssert(VisualBrainService::actionMemoryKey(BrainActionType::visualAssert, "Continue"), 540, 1200));
  // Takes one interaction and forgets its own memory, which the call for earlier steps had left in
  // place.
  forgetVisualMemory(*engine, *failing->interaction());
  EXPECT_FALSE(remembered("Pay", 540, 1200));
}

}  // namespace
}  // namespace quarnel::automation
