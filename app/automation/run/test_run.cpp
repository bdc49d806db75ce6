// One whole run of a stored test, the runtime scaffold around it, the end-of-run reset, and the
// runners of nested tests (user-defined steps and Run Test steps).
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/agent_device/agent_websocket_client.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/automation/drag/drag_engine.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/internal/step_texts.hpp"
#include "app/automation/run/internal/run_state.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/test_folder.hpp"
#include "app/vision/vision_records.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

// The analysis views of the outer step, put aside while a nested test draws its own.
struct SavedViews {
  std::optional<TileMap> visionMap;
  ImagePtr mask, edges, secondaryGrid;

  static SavedViews takeFrom(AutomationCommandCenter& engine) {
    SavedViews saved{engine.analysis().lastVisionMap, engine.analysis().lastSegmentationMask,
                     engine.analysis().lastSegmentationEdges, engine.analysis().lastSecondaryGridImage};
    clear(engine);
    return saved;
  }
  static void clear(AutomationCommandCenter& engine) {
    engine.update(&ScreenAnalysis::lastVisionMap, std::nullopt);
    if (engine.analysis().lastSegmentationMask) engine.update(&ScreenAnalysis::lastSegmentationMask, nullptr);
    if (engine.analysis().lastSegmentationEdges) engine.update(&ScreenAnalysis::lastSegmentationEdges, nullptr);
    if (engine.analysis().lastSecondaryGridImage) engine.update(&ScreenAnalysis::lastSecondaryGridImage, nullptr);
  }
  void restore(AutomationCommandCenter& engine) const {
    engine.update(&ScreenAnalysis::lastVisionMap, visionMap);
    engine.update(&ScreenAnalysis::lastSegmentationMask, mask);
    engine.update(&ScreenAnalysis::lastSegmentationEdges, edges);
    engine.update(&ScreenAnalysis::lastSecondaryGridImage, secondaryGrid);
  }
};

model::ToolboxItemPtr makeBuiltInStep(core::BuiltInCommand command, const std::string& prompt) {
  auto interaction = std::make_shared<model::BuiltInInteraction>();
  interaction->setCommand(command);
  interaction->setPrompt(prompt);
  model::ToolboxItem::Fields fields;
  fields.color = model::tileColor(model::InteractionKind::builtIn);
  fields.title = std::string(model::tileTitle(model::InteractionKind::builtIn));
  fields.interaction = std::move(interaction);
  auto step = model::ToolboxItem::make(std::move(fields));
  step->setPartOfTest(true);
  step->setSelfHealingEnabled(false);
  step->isRuntimeScaffold = true;
  return step;
}

}  // namespace

EngineContext& TestExecution::context() { return engine_; }

bool TestExecution::stopKeyHeld() const {
  const auto& held = engine_.dependencies().stopKeyHeld;
  return held && held();
}

TestExecution::TestExecution(AutomationCommandCenter& engine, Dependencies dependencies)
    : engine_(engine), dependencies_(std::move(dependencies)), runState_(std::make_unique<RunState>()) {}

TestExecution::~TestExecution() = default;

RunState& runStateOf(TestExecution& execution) { return *execution.runState_; }

std::string TestExecution::sleepInhibitReason(const model::Test& test) { return "Quarnel test run: " + test.name(); }

std::vector<std::string> TestExecution::parameterBindingDescriptions(const std::map<std::string, std::string>& values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const auto& [name, value] : values) texts.push_back("$" + name + "=" + value);
  return texts;
}

// --- Runtime scaffold ------------------------------------------------------------------------------

std::string TestExecution::appNameForBuiltInSteps(core::TargetPlatform platform,
                                                  const std::optional<std::string>& fallback) const {
  if (dependencies_.lastBuiltAppIdentifier) {
    if (const auto built = dependencies_.lastBuiltAppIdentifier(platform)) {
      const std::string name(base::trimmed(*built));
      if (!name.empty()) return name;
    }
  }
  if (fallback) {
    const std::string name(base::trimmed(*fallback));
    if (!name.empty()) return name;
  }
  return "{{APP_NAME}}";
}

model::ToolboxItemPtr TestExecution::makeTerminateAppStep() {
  return makeBuiltInStep(core::BuiltInCommand::terminateApplication, "");
}

model::ToolboxItemPtr TestExecution::makeOpenAppStep(const std::string& appName) {
  return makeBuiltInStep(core::BuiltInCommand::openApplication, appName);
}

void TestExecution::insertRuntimeScaffold(model::Test& test, model::ToolboxItemPtr leadingTerminate,
                                          model::ToolboxItemPtr open, model::ToolboxItemPtr trailingTerminate) {
  auto steps = test.toolboxItems();
  steps.insert(steps.begin(), std::move(leadingTerminate));
  test.setToolboxItems(steps);
  steps.insert(steps.begin() + 1, std::move(open));
  test.setToolboxItems(steps);
  steps.push_back(std::move(trailingTerminate));
  test.setToolboxItems(std::move(steps));
}

void TestExecution::removeRuntimeScaffold(model::Test& test) {
  auto steps = test.toolboxItems();
  const auto removed = std::erase_if(steps, [](const auto& step) { return step->isRuntimeScaffold; });
  if (removed > 0) test.setToolboxItems(std::move(steps));
}

std::optional<std::string> TestExecution::projectAppIdentifier(bool isAndroid) const {
  const auto& project = engine_.activeRun().currentProjectPath;
  if (!project) return std::nullopt;
  projects::ProjectSettings settings;
  std::ifstream file(*project / "settings.json", std::ios::binary);
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    try {
      settings = projects::ProjectSettings::fromJson(nlohmann::json::parse(text.str()));
    } catch (const std::exception&) {
      settings = {};  // an unreadable file reads as the defaults, without a word
    }
  }
  auto identifier = isAndroid ? settings.applicationId : settings.bundleIdentifier;
  if (identifier && identifier->empty()) return std::nullopt;
  return identifier;
}

void TestExecution::endTestRun(const base::Uuid& runId) {
  auto& engine = engine_;
  if (engine.activeRun().currentTestRunId != runId) return;
  engine.update(&ActiveRun::currentTestRunId, std::nullopt);
  bookkeepingOf(engine).pendingTapInvalidations.clear();
  if (engine.activeRun().tapValidationSequence != 0) engine.update(&ActiveRun::tapValidationSequence, 0);
  if (engine.activeRun().highestValidatedTapSequence != 0) engine.update(&ActiveRun::highestValidatedTapSequence, 0);
  if (engine.tapDebug().lastTapValidationActionKey) engine.update(&TapDebug::lastTapValidationActionKey, std::nullopt);
  if (engine.hasCollectionInventoryService()) engine.collectionInventoryService().reset();
  engine.clearDebugImages();
}

void TestExecution::resetStepStatuses(const model::ToolboxItems& steps) {
  for (const auto& step : steps) {
    if (step->runningStatus() != model::RunningStatus::notRunning) step->setRunningStatus(model::RunningStatus::notRunning);
    if (step->lastFailureReason()) step->setLastFailureReason(std::nullopt);
    resetStepStatuses(step->children());
  }
}

// --- One whole run ---------------------------------------------------------------------------------

bool TestExecution::runTest(const TestPtr& test, const TestResolver& resolveTest, const base::CancellationToken& token) {
  auto& engine = engine_;
  // A Stop ends a command the device agent is still working on at once, wherever in the run
  // it was sent, instead of after the command's own 30-second time-out.
  const agent_device::CommandCancellationScope agentCommands(token);
  std::shared_ptr<instances::Claim> claim;
  if (dependencies_.claims) {
    const auto& identity = dependencies_.claims->identity();
    const std::string key = identity.id.string() + "-" + test->id().string() + "-" + base::Uuid::random().string();
    claim = dependencies_.claims->tryAcquire(
        instances::ClaimKind::testRun, key, 30,
        instances::ClaimPayload{{"instanceLabel", identity.label}, {"testName", test->name()},
                                {"testId", test->id().string()}});
  }
  std::unique_ptr<SleepInhibitor::Hold> hold;
  if (dependencies_.sleepInhibitor) hold = dependencies_.sleepInhibitor->begin(sleepInhibitReason(*test));
  const auto runId = base::Uuid::random();
  engine.update(&ActiveRun::currentTestRunId, runId);

  // Whatever happens from here on, the scaffold goes, the run state is released, then the
  // inhibitor and the claim, before the run returns: a scaffold removed later could strip the
  // next run's.
  struct Teardown {
    TestExecution& self;
    const TestPtr& test;
    base::Uuid runId;
    std::unique_ptr<SleepInhibitor::Hold>& hold;
    std::shared_ptr<instances::Claim>& claim;
    ~Teardown() {
      removeRuntimeScaffold(*test);
      self.endTestRun(runId);
      hold.reset();
      if (claim && !claim->releasedFlag()) claim->release();
    }
  } teardown{*this, test, runId, hold, claim};

  bookkeepingOf(engine).pendingTapInvalidations.clear();
  if (engine.activeRun().tapValidationSequence != 0) engine.update(&ActiveRun::tapValidationSequence, 0);
  if (engine.activeRun().highestValidatedTapSequence != 0) engine.update(&ActiveRun::highestValidatedTapSequence, 0);
  if (engine.tapDebug().lastTapValidationActionKey) engine.update(&TapDebug::lastTapValidationActionKey, std::nullopt);
  if (engine.activeRun().memoryReplayOccurredThisRun) engine.update(&ActiveRun::memoryReplayOccurredThisRun, false);
  for (const auto& step : test->toolboxItems()) {
    step->lastRunDuration.reset();
    for (const auto& child : step->children()) child->lastRunDuration.reset();
  }

  // A refused run leaves no record; the log says why.
  const auto refuse = [&](const std::string& reason) {
    base::log(base::LogLevel::info, base::LogTag::TestExecution,
              "TestRun", "test run not started, the active target refused: " + reason);
    const auto now = engine.clock().now();
    test->setStartTime(now);
    test->setEndTime(now);
    test->setEndedWithHardFailure(true);
    return false;
  };
  try {
    engine.syncAgentTargetApp(true);
    auto injector = engine.eventInjector();
    if (!injector) return refuse("no event injector is installed");
    // Once for the whole test, the device is asked whether it still answers; the checks before
    // each step's input only look at the installed injector.
    if (auto* coordinator = engine.activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, true);
  } catch (const std::exception& error) {
    return refuse(error.what());
  }
  // Every step, at every depth, starts this run as not run: the run record reads each step's
  // status, and a step the run never reaches would otherwise report the previous run's. A run
  // the target refused leaves the last run's statuses; a step deeper than the first level keeps
  // its last duration until the run reaches it.
  resetStepStatuses(test->toolboxItems());

  const auto platform =
      dependencies_.currentPlatform ? dependencies_.currentPlatform() : core::TargetPlatform::iOS;
  if (test->autoScaffold()) {
    const auto identifier = projectAppIdentifier(platform == core::TargetPlatform::android);
    const auto& steps = test->toolboxItems();
    if (std::none_of(steps.begin(), steps.end(), [](const auto& step) { return step->isRuntimeScaffold; })) {
      insertRuntimeScaffold(*test, makeTerminateAppStep(), makeOpenAppStep(appNameForBuiltInSteps(platform, identifier)),
                            makeTerminateAppStep());
    }
  }

  ExecutionStack stack;
  return executeTestSteps(test, resolveTest, stack, token);
}

namespace {

// The step that ran a nested test fails for the reason of the nested step that failed: when no
// runner left a reason of its own, the first failed nested step's, named by its test.
void keepNestedFailureReason(AutomationCommandCenter& engine, const std::string& name, const model::Test& nested) {
  const auto& pending = engine.status().pendingStepFailureReason;
  if (pending && !pending->empty()) return;
  if (auto inner = nested.firstFailureReason()) engine.setPendingStepFailure("\u201c" + name + "\u201d failed: " + *inner);
}

// The test a Run Test step names; a step without one, a run without a resolver, a test that
// no longer exists and a test already on the stack (a circle) are validation failures. Each
// says which test it was and what became of it: the step ends at once, with no inner step to
// show for it, so its reason is all a person or an agent has to go on.
TestExecution::TestPtr referencedTest(AutomationCommandCenter& engine, const model::RunTestInteraction& interaction,
                                      const TestExecution::TestResolver& resolveTest,
                                      const TestExecution::ExecutionStack& stack) {
  const auto referencedId = interaction.referencedTestId();
  const std::string name(base::trimmed(interaction.referencedTestName().value_or("")));
  if (!referencedId) {
    // A step linked by name alone (an older file, a hand-written one) whose name found no test.
    engine.setPendingStepFailure(
        name.empty() ? "This Run Test step names no test to run. Pick the test it runs in the step."
                     : "The test '" + name +
                           "' that this step runs is not in the project: no test of that name is linked to the "
                           "step (it may have been renamed or deleted). Pick the test again in the step; "
                           "describe_project lists the project's tests by name.");
    throw AutomationError::validationFailed();
  }
  const std::string named = "The test '" + (name.empty() ? referencedId->string() : name) + "' that this step runs";
  if (!resolveTest) {
    engine.setPendingStepFailure(named + " could not be loaded: this run was started without the project's tests.");
    throw AutomationError::unsupportedInteraction();
  }
  const auto referenced = resolveTest(*referencedId);
  if (!referenced) {
    std::error_code error;
    const auto project = engine.activeRun().currentProjectPath;
    const auto folder = project ? projects::testFolderURL(*project, *referencedId) : std::filesystem::path();
    if (project && std::filesystem::exists(folder, error)) {
      engine.setPendingStepFailure(named + " could not be loaded: its folder " + folder.filename().string() +
                                   " is in the project, but no test could be read from it. Open the project in "
                                   "Quarnel to see what is wrong with it, or pick another test in the step.");
    } else {
      engine.setPendingStepFailure(named + " no longer exists in this project: it was deleted (no test has the id " +
                                   referencedId->string() + " now). Pick the test again in the step, or create it "
                                   "anew.");
    }
    throw AutomationError::validationFailed();
  }
  if (std::find(stack.ids.begin(), stack.ids.end(), *referencedId) != stack.ids.end()) {
    std::string chain;
    for (const auto& running : stack.tests) chain += running->name() + " \u2192 ";
    chain += referenced->name();
    base::log(base::LogLevel::warn, base::LogTag::TestExecution, "TestRun", "Circular test reference: " + chain);
    engine.setPendingStepFailure("Circular test reference: " + chain);
    throw AutomationError::validationFailed();
  }
  return referenced;
}

// What runs: a copy with the step's arguments bound, a copy when healing must switch a test to
// full-test healing, else the stored test itself.
TestExecution::TestPtr testToRun(const TestExecution::TestPtr& referenced,
                                 const std::map<std::string, std::string>& arguments, bool healing, bool stepMayHeal,
                                 const model::ToolboxItem& step) {
  TestExecution::TestPtr toRun;
  if (!arguments.empty()) {
    toRun = referenced->applyingParameters(arguments);
  } else if (healing && referenced->selfHealingMode() != model::SelfHealingMode::fullTest) {
    toRun = referenced->copy();
  } else {
    toRun = referenced;
  }
  if (healing) toRun->setSelfHealingMode(model::SelfHealingMode::fullTest);
  if (healing && stepMayHeal) {
    base::log(base::LogLevel::debug, base::LogTag::SelfHealing, "TestRun", "parent step '" + internal::titleOf(step) + "'");
  }
  return toRun;
}

std::string repetitionText(const std::string& name, std::int64_t repetition, std::int64_t repetitions) {
  return "Running referenced test: " + name + " (run " + std::to_string(repetition) + "/" +
         std::to_string(repetitions) + ")";
}

void announceNestedRun(AutomationCommandCenter& engine, const std::string& name,
                       const std::map<std::string, std::string>& arguments, std::int64_t repetitions) {
  engine.update(&EngineStatus::currentAction,
                "Running referenced test: " + name + (arguments.empty() ? "" : " (with parameters)"));
  if (!arguments.empty()) {
    std::string joined;
    for (const auto& text : TestExecution::parameterBindingDescriptions(arguments)) {
      joined += (joined.empty() ? "" : ", ") + text;
    }
    base::log(base::LogLevel::debug, base::LogTag::TestExecution, "TestRun", "running '" + name + "' with " + joined);
  }
  if (repetitions > 1) engine.update(&EngineStatus::currentAction, repetitionText(name, 1, repetitions));
}

// The repetitions of one Run Test step. A test run with arguments is a copy that is not in the
// project, so it goes on the stack here and runs as an embedded test; the stored test runs as a
// nested call of the step loop, which stacks it itself.
class NestedTestRun {
 public:
  struct Repetition {
    bool passed = false;
    bool cancelled = false;
    std::optional<base::Uuid> scope;
  };

  NestedTestRun(TestExecution& execution, RunRecordScopes* scopes, TestExecution::TestPtr toRun, bool pushed,
                bool healing, const TestExecution::TestResolver& resolveTest, TestExecution::ExecutionStack& stack,
                const base::CancellationToken& token)
      : execution_(execution),
        engine_(execution.engine()),
        scopes_(scopes),
        toRun_(std::move(toRun)),
        name_(toRun_->name()),
        pushed_(pushed),
        healing_(healing),
        resolveTest_(resolveTest),
        stack_(stack),
        token_(token) {}

  void pushIfCopied(const base::Uuid& referencedId) {
    if (!pushed_) return;
    stack_.tests.push_back(toRun_);
    stack_.ids.push_back(referencedId);
    engine_.notifyExecutionStackChanged(stack_.tests);
  }

  // One run in its own record scope, capture session and cost scope, the outer run's costs
  // suspended meanwhile; a run that was not cancelled leaves a run record.
  Repetition runOnce() {
    Repetition repetition;
    repetition.scope =
        scopes_ ? std::optional<base::Uuid>(scopes_->beginRunRecordScope(toRun_->id())) : std::nullopt;
    engine_.captureHooks().beginNestedCaptureSession(toRun_->id(), toRun_->name(),
                                                     engine_.activeRun().currentProjectPath);
    auto outerCosts = engine_.costScopes().suspendRun();
    engine_.costScopes().beginRun(*toRun_, base::Uuid::random(), true);

    repetition.passed = pushed_ ? execution_.executeEmbeddedTestSteps(toRun_, resolveTest_, stack_, !healing_, token_)
                                : execution_.executeTestSteps(toRun_, resolveTest_, stack_, token_);

    repetition.cancelled = engine_.activeRun().lastExecutionWasCancelled;
    if (repetition.cancelled) engine_.update(&ActiveRun::lastExecutionWasCancelled, false);
    engine_.captureHooks().endNestedCaptureSession(repetition.passed ? CaptureHooks::RunEnd::completed
                                                                     : CaptureHooks::RunEnd::failed);
    std::optional<double> nestedCredits;
    if (const auto& project = engine_.activeRun().currentProjectPath)
      nestedCredits = engine_.costScopes().finishRun(*project);
    engine_.costScopes().resumeRun(std::move(outerCosts));
    if (nestedCredits && *nestedCredits > 0) engine_.costScopes().rollUpNestedRun(*nestedCredits);
    if (!repetition.cancelled)
      engine_.runRecorder().recordTestRun(*toRun_, engine_.activeRun().currentProjectPath, std::nullopt);
    return repetition;
  }

  // A failed repetition ends the step: cancelled, or failed for the nested step's reason.
  [[noreturn]] void fail(const Repetition& repetition, model::Test& parent, const SavedViews& views) {
    popIfPushed();
    if (toRun_->endedWithInfrastructureFailure) parent.endedWithInfrastructureFailure = true;
    if (!repetition.cancelled) keepNestedFailureReason(engine_, name_, *toRun_);
    endScope(repetition);
    views.restore(engine_);
    if (repetition.cancelled) throw AutomationError::cancelled();
    throw AutomationError::nestedTestFailed();
  }

  void endScope(const Repetition& repetition) {
    if (repetition.scope && scopes_) scopes_->endRunRecordScope(*repetition.scope);
  }

  void popIfPushed() {
    if (pushed_) execution_.popExecutionStack(stack_, *toRun_);
  }

  // The next repetition starts from a test that has not run, with no analysis views.
  void prepareRepetition(std::int64_t repetition, std::int64_t repetitions) {
    engine_.update(&EngineStatus::currentAction, repetitionText(name_, repetition, repetitions));
    TestExecution::resetTestRunState(*toRun_);
    SavedViews::clear(engine_);
  }

 private:
  TestExecution& execution_;
  AutomationCommandCenter& engine_;
  RunRecordScopes* scopes_;
  const TestExecution::TestPtr toRun_;
  const std::string name_;
  const bool pushed_;
  const bool healing_;
  const TestExecution::TestResolver& resolveTest_;
  TestExecution::ExecutionStack& stack_;
  const base::CancellationToken& token_;
};

}  // namespace

// --- Nested tests ----------------------------------------------------------------------------------

model::RunningStatus TestExecution::runUserDefinedStep(model::UserDefinedInteraction& instance, ExecutionStack& stack,
                                                       const model::ToolboxItem& step, model::Test& test,
                                                       const base::CancellationToken& token) {
  auto& engine = engine_;
  const bool healing = AutomationCommandCenter::isHealingEnabled(step, test);
  auto nested = instance.expandedTest();
  if (healing) nested->setSelfHealingMode(model::SelfHealingMode::fullTest);
  engine.update(&EngineStatus::currentAction,
                "Running user defined: " + instance.originalTemplateName().value_or("User Defined"));
  const auto views = SavedViews::takeFrom(engine);
  pushExecutionStack(stack, nested);
  auto suspended = engine.costScopes().suspendStep();
  const bool passed = instance.repeatUntilLastStepPasses()
                          ? executeRepeatUntilRounds(nested, instance.maxRepeatIterations(), !healing, stack, token)
                          : executeEmbeddedTestSteps(nested, nullptr, stack, !healing, token);
  popExecutionStack(stack, *nested);
  engine.costScopes().resumeStep(std::move(suspended));
  views.restore(engine);
  if (passed) return model::RunningStatus::success;
  if (nested->endedWithInfrastructureFailure) test.endedWithInfrastructureFailure = true;
  keepNestedFailureReason(engine, instance.originalTemplateName().value_or("User Defined"), *nested);
  throw AutomationError::nestedTestFailed();
}

model::RunningStatus TestExecution::runNestedTestStep(model::RunTestInteraction& interaction,
                                                      const TestResolver& resolveTest, ExecutionStack& stack,
                                                      const model::ToolboxItem& step, model::Test& test,
                                                      const base::CancellationToken& token) {
  auto& engine = engine_;
  const auto referenced = referencedTest(engine, interaction, resolveTest, stack);
  // While a session writes tests with AI, the test this step runs heals in full whatever the
  // step says: the session learns from every failure it would otherwise just see.
  const bool stepMayHeal = AutomationCommandCenter::isHealingEnabled(step, test);
  const bool healing = stepMayHeal || dependencies_.authoring.isAuthoring();
  const auto& arguments = interaction.arguments();
  const auto toRun = testToRun(referenced, arguments, healing, stepMayHeal, step);
  // As many runs as the step asks for, at least one; a long series ends early at its first
  // failure or at Stop.
  const auto repetitions = std::max<std::int64_t>(interaction.runCount(), 1);
  announceNestedRun(engine, toRun->name(), arguments, repetitions);
  const auto views = SavedViews::takeFrom(engine);
  NestedTestRun run(*this, dependencies_.runRecordScopes.get(), toRun, !arguments.empty(), healing, resolveTest, stack,
                    token);
  run.pushIfCopied(*interaction.referencedTestId());

  for (std::int64_t repetition = 1;; ++repetition) {
    const auto outcome = run.runOnce();
    if (!outcome.passed) run.fail(outcome, test, views);
    run.endScope(outcome);
    if (repetition >= repetitions) {
      run.popIfPushed();
      views.restore(engine);
      return model::RunningStatus::success;
    }
    run.prepareRepetition(repetition + 1, repetitions);
  }
}

}  // namespace quarnel::automation
