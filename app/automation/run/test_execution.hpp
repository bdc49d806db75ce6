// The run engine: a stored test carried through a device step by step. `runTest` owns what
// exists once per run (the test-run claim, the idle-sleep inhibitor, the run id, the runtime
// scaffold and the teardown); `executeTestSteps` walks the top-level steps and chooses their
// branches; `executeStep` starts one step, hands it to the runner of its kind, finishes it,
// offers it to self-healing or marks it failed. Blocks, tests built at run time, repeat-until
// rounds, user-defined steps and Run Test steps call back into the same loop.
//
// Everything here runs on the engine's strand (the worker of the run, with its cancellation
// token) and blocks while the runners wait for screenshots, AI answers, input and pauses; every
// pause goes through the engine's clock. Edits of the running test from elsewhere (healing
// promotion, the editor) must be posted to that strand.
//
// Step indices: one depth-first numbering per run call, branch and scaffold steps counted like
// any other, shared by capture frames, healing and the run record; agent progress reports the
// top-level step's position in its test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/engine_hooks.hpp"
#include "app/model/model_enums.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/cancellation.hpp"
#include "base/uuid.hpp"
#include "core/target_platform.hpp"

namespace quarnel::instances {
class ClaimsRegistry;
}
namespace quarnel::model {
class Interaction;
class RunTestInteraction;
class Test;
class UserDefinedInteraction;
}  // namespace quarnel::model
namespace quarnel::platform {
struct DelayConfiguration;
}

namespace quarnel::automation {

class AutomationCommandCenter;
class EngineContext;
class DragEngine;
struct RunState;  // internal/run_state.hpp

// Keeps the machine from idle sleep while a run lasts. `begin` gives a hold that releases when
// it is destroyed, or nothing when the platform refused (the run goes on without one).
class SleepInhibitor {
 public:
  class Hold {
   public:
    virtual ~Hold() = default;
  };
  virtual ~SleepInhibitor() = default;
  virtual std::unique_ptr<Hold> begin(const std::string& reason) = 0;
};

// Where a run tells an agent which step it is on. `position` is the step's 1-based place among
// the test's top-level steps, `total` their number (runtime scaffold included).
class RunProgress {
 public:
  virtual ~RunProgress() = default;
  virtual void stepStarted(const model::Test& /*test*/, std::int64_t /*position*/, std::int64_t /*total*/,
                           const std::string& /*title*/) {}
};

// The self-healing transcript's run-record scopes, one per top-level run and per Run Test
// repetition; `reset` empties the shared transcript before a top-level run.
class RunRecordScopes {
 public:
  virtual ~RunRecordScopes() = default;
  virtual void reset() {}
  virtual base::Uuid beginRunRecordScope(const base::Uuid& /*testId*/) { return base::Uuid::random(); }
  virtual void endRunRecordScope(const base::Uuid& /*scope*/) {}
};

class TestExecution {
 public:
  using TestPtr = std::shared_ptr<model::Test>;
  using TestResolver = std::function<TestPtr(const base::Uuid&)>;

  // The tests being executed, outermost first, and their ids in the same order.
  struct ExecutionStack {
    std::vector<TestPtr> tests;
    std::vector<base::Uuid> ids;
  };

  // The switches of one step. The step list and blocks use the defaults with both callbacks;
  // exploration and self-healing suppress healing (and may leave a failed step unmarked).
  struct StepOptions {
    bool marksStepResult = true;
    bool stampsTestEndTime = true;
    bool suppressSelfHealing = false;
    std::function<void()> onStepCompleted;
    std::function<void()> onStepFailed;
  };

  // The step counter and run flags of one runner call, shared with its blocks.
  struct RunCounters {
    std::int64_t stepCounter = 0;
    bool anyStepCompleted = false;
    bool anyStepFailed = false;
  };

  struct Dependencies {
    // Whether an authoring session is under way: a test another runs then heals in full.
    const AuthoringActivity& authoring;
    // The claim through which other instances see the run; no claim without it.
    instances::ClaimsRegistry* claims = nullptr;
    std::shared_ptr<SleepInhibitor> sleepInhibitor;  // none: nothing held
    std::shared_ptr<RunProgress> progress;           // none: nothing reported
    std::shared_ptr<RunRecordScopes> runRecordScopes;
    // A new coordinator for each top-level run; none: failed steps are never healed.
    std::function<std::shared_ptr<SelfHealingCoordinator>(AutomationCommandCenter&)> makeHealingCoordinator;
    std::function<core::TargetPlatform()> currentPlatform;  // iOS when empty
    // The identifier of the app built last in this process for the platform, if any.
    std::function<std::optional<std::string>(core::TargetPlatform)> lastBuiltAppIdentifier;
    // The start delay of each test; the balanced default when empty.
    const platform::DelayConfiguration* delays = nullptr;
    // The drag step's engine; none because empty makes the program's one from the command center.
    std::shared_ptr<DragEngine> dragEngine;
  };

  TestExecution(AutomationCommandCenter& engine, Dependencies dependencies);
  ~TestExecution();
  TestExecution(const TestExecution&) = delete;
  TestExecution& operator=(const TestExecution&) = delete;

  AutomationCommandCenter& engine() { return engine_; }
  // The same engine as the roads see it (its clock, screen and state), for callers that need no
  // more than that.
  EngineContext& context();

  // --- One whole run ---------------------------------------------------------------------------
  // Claim, inhibitor, run id, tap-validation reset, injector check, scaffold, steps, scaffold
  // removal, end of the run state, inhibitor and claim released, on every way out. True when the
  // test did not end with a hard failure; false also when the injector check refused the run.
  bool runTest(const TestPtr& test, const TestResolver& resolveTest, const base::CancellationToken& token);
  // "Quarnel test run: " and the test's name.
  static std::string sleepInhibitReason(const model::Test& test);
  // "$name=value" per entry, in the map's order.
  static std::vector<std::string> parameterBindingDescriptions(const std::map<std::string, std::string>& values);

  // --- Step list, blocks and embedded tests ---------------------------------------------------
  // A top-level run when the stack is empty on entry, else nested. Never throws.
  bool executeTestSteps(const TestPtr& test, const TestResolver& resolveTest, ExecutionStack& stack,
                        const base::CancellationToken& token);
  // Runs the steps in order with the caller's counters; false at the first ordinary failure,
  // run-stopping failures and memory checkpoint failures are thrown on.
  bool executeStepBlock(const model::ToolboxItems& steps, RunCounters& counters, const TestPtr& test,
                        const TestResolver& resolveTest, ExecutionStack& stack, bool suppressSelfHealing,
                        const base::CancellationToken& token);
  // A test built at run time, already on the stack: the same loop without the run-wide services,
  // texts, records or closing pause. Never throws.
  bool executeEmbeddedTestSteps(const TestPtr& test, const TestResolver& resolveTest, ExecutionStack& stack,
                                bool suppressSelfHealing, const base::CancellationToken& token);
  // Rounds of the embedded runner until the test's last top-level step passes; never throws.
  bool executeRepeatUntilRounds(const TestPtr& test, std::int64_t maxRepeatIterations, bool suppressSelfHealing,
                                ExecutionStack& stack, const base::CancellationToken& token);
  static constexpr std::int64_t kMaxRepeatRounds = 25;
  // Removes the last entry of the test's id from both lists, then reports the stack.
  void popExecutionStack(ExecutionStack& stack, const model::Test& test);
  void pushExecutionStack(ExecutionStack& stack, const TestPtr& test);
  // Top-level steps and their direct children back to not running, times and failure flags
  // cleared; failure reasons and durations stay.
  static void resetTestRunState(model::Test& test);
  // Every step at every depth back to not run, without a failure reason. Durations are the
  // caller's: a run clears only the top level's and their direct children's.
  static void resetStepStatuses(const model::ToolboxItems& steps);

  // --- One step ----------------------------------------------------------------------------------
  // Returns the step's status when it completed (a healed step included); throws its error when
  // it failed, after finishing it.
  model::RunningStatus executeStep(const model::ToolboxItemPtr& step, std::int64_t stepIndex, const TestPtr& test,
                                   const TestResolver& resolveTest, ExecutionStack& stack, const StepOptions& options,
                                   const base::CancellationToken& token);
  // The step shows as running with no reason or duration; a top-level step of a test an agent
  // follows reports its position.
  void markStepStarted(model::ToolboxItem& step, const model::Test& test, std::int64_t index);

  // --- Runners of nested tests -----------------------------------------------------------------
  model::RunningStatus runUserDefinedStep(model::UserDefinedInteraction& instance, ExecutionStack& stack,
                                          const model::ToolboxItem& step, model::Test& test,
                                          const base::CancellationToken& token);
  model::RunningStatus runNestedTestStep(model::RunTestInteraction& interaction, const TestResolver& resolveTest,
                                         ExecutionStack& stack, const model::ToolboxItem& step, model::Test& test,
                                         const base::CancellationToken& token);

  // --- Runtime scaffold ----------------------------------------------------------------------------
  // The name the open-app step carries: the last build's identifier, else the fallback, else
  // "{{APP_NAME}}"; both trimmed.
  std::string appNameForBuiltInSteps(core::TargetPlatform platform, const std::optional<std::string>& fallback) const;
  static model::ToolboxItemPtr makeTerminateAppStep();
  static model::ToolboxItemPtr makeOpenAppStep(const std::string& appName);
  static void insertRuntimeScaffold(model::Test& test, model::ToolboxItemPtr leadingTerminate,
                                    model::ToolboxItemPtr open, model::ToolboxItemPtr trailingTerminate);
  static void removeRuntimeScaffold(model::Test& test);
  // The project settings' app identifier (Android's application id or iOS's bundle identifier);
  // nothing without a project, a readable settings file or the identifier.
  std::optional<std::string> projectAppIdentifier(bool isAndroid) const;
  // Releases the run state when `runId` still owns it.
  void endTestRun(const base::Uuid& runId);

 private:
  // The engine's stop key (EngineDependencies::stopKeyHeld), the one every road looks at.
  bool stopKeyHeld() const;
  double testStartDelay() const;
  model::RunningStatus dispatch(const model::ToolboxItemPtr& step, std::int64_t stepIndex, const TestPtr& test,
                                const TestResolver& resolveTest, ExecutionStack& stack,
                                const base::CancellationToken& token);
  DragEngine& dragEngine();

  AutomationCommandCenter& engine_;
  Dependencies dependencies_;
  // What the run keeps between its steps (the healing coordinator of the top-level run).
  std::unique_ptr<RunState> runState_;
  friend RunState& runStateOf(TestExecution& execution);
};

// The visual memory (see forgetVisualMemory, memory_forgetting.hpp) of every top-level step of
// the test before the one with `stepId`: self-healing forgets what may have led a run astray.
void forgetVisualMemoryBeforeStep(EngineContext& engine, const model::Test& test, const base::Uuid& stepId);

}  // namespace quarnel::automation
