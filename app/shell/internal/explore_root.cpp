#include "app/shell/internal/explore_root.hpp"

#include <variant>

#include "app/automation/automation_command_center.hpp"
#include "app/automation/run/test_execution.hpp"
#include "app/agent_bridge/agent_udi_extractor.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/exploration/action_resolver.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/planner_context.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/projects/project_settings.hpp"
#include "app/scheduler/scheduler_executor.hpp"
#include "app/shell/engine_services.hpp"
#include "app/suites/suite_service.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/exploration/authoring_device.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"
#include "base/text.hpp"
#include "base/user_defaults.hpp"

namespace quarnel::shell::internal {

namespace fs = std::filesystem;
using core::TargetPlatform;
using Done = std::monostate;

void Handoff::close() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  state_->changed.notify_all();
}

bool Handoff::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

bool isExploreFlowEnabled(const base::UserDefaults& defaults) {
  constexpr std::string_view key = "AgentExploreFlowEnabled";
  // The defaults read a whole number as a Bool too; here only a real Bool counts.
  if (defaults.integer(key)) return true;
  return defaults.boolean(key).value_or(true);
}

// MARK: the editor from the explore worker

std::vector<model::TestPtr> MainThreadExploreEditor::tests() const {
  return handoff_.call<std::vector<model::TestPtr>>(main_, [this] { return editor_.tests(); }).value_or(std::vector<model::TestPtr>{});
}

std::vector<std::string> MainThreadExploreEditor::testNames() const {
  return handoff_.call<std::vector<std::string>>(main_, [this] { return editor_.testNames(); })
      .value_or(std::vector<std::string>{});
}

model::TestPtr MainThreadExploreEditor::firstTestNamed(const std::string& name) const {
  // none because a main loop that has closed has no test to hand back: the caller sees "not found"
  return handoff_.call<model::TestPtr>(main_, [this, name] { return editor_.firstTestNamed(name); }).value_or(nullptr);
}

std::optional<base::Uuid> MainThreadExploreEditor::currentProjectId() const {
  return handoff_.call<std::optional<base::Uuid>>(main_, [this] { return editor_.currentProjectId(); }).value_or(std::nullopt);
}

std::optional<std::string> MainThreadExploreEditor::currentProjectName() const {
  return handoff_.call<std::optional<std::string>>(main_, [this] { return editor_.currentProjectName(); })
      .value_or(std::nullopt);
}

void MainThreadExploreEditor::saveTest(const model::TestPtr& test, std::size_t position) {
  // A failed save must not escape into the main loop: its text crosses back and is thrown here.
  auto failure = handoff_.call<std::optional<std::string>>(main_, [this, test, position]() -> std::optional<std::string> {
    try {
      editor_.saveTest(test, position);
      return std::nullopt;
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
  });
  if (failure && *failure) throw Error(**failure);
}

void MainThreadExploreEditor::editInPlace(const std::function<void(agent_bridge::AgentEditor&)>& edit) {
  handoff_.callToEnd<bool>(main_, [this, &edit] {
    edit(editor_);
    return true;
  });
}

bool MainThreadExploreEditor::addTest(const std::string& name) {
  return handoff_.call<bool>(main_, [this, name] { return editor_.addTest(name); }).value_or(false);
}

void MainThreadExploreEditor::deleteTest(const model::TestPtr& test) {
  handoff_.call<Done>(main_, [this, test] {
    editor_.deleteTest(test);
    return Done{};
  });
}

// MARK: the runner's collaborators

// One goal through the launcher, with the planner context of the project as it is now.
class ExploreRoot::GoalAuthoring final : public agent_bridge::GoalAuthoring {
 public:
  explicit GoalAuthoring(ExploreRoot& root) : root_(root) {}

  exploration::ExplorationGoalOutcome author(const std::string& userPrompt, const exploration::ExplorationGoal& goal,
                                             const model::TestPtr& hostTest,
                                             const std::shared_ptr<exploration::AuthoringSessionState>& session,
                                             std::vector<inference::CompletedGoalDTO> completedGoals,
                                             bool earlierGoalRan) override {
    // The planner's inventory is read from the documents on the main loop, where the window
    // edits them: the worker gets values, never reads a live test's names or steps itself.
    struct Inventory {
      std::vector<model::TestPtr> tests;
      std::vector<inference::ExistingTestDTO> existingTests;
      std::vector<inference::ExistingUDIDTO> availableUDIs;
    };
    auto& editor = root_.inputs_.editor;
    auto& library = root_.inputs_.library;
    const auto hostId = hostTest ? std::optional(hostTest->id()) : std::nullopt;
    auto inventory = root_.handoff_
                         .call<Inventory>(root_.inputs_.main,
                                          [&editor, &library, hostId] {
                                            Inventory made;
                                            made.tests = editor.tests();
                                            std::optional<exploration::AuthoringProject> project;
                                            if (auto id = editor.currentProjectId())
                                              project = exploration::AuthoringProject{*id, editor.currentProjectName().value_or("")};
                                            made.existingTests = exploration::buildExistingTestInventory(made.tests, hostId);
                                            made.availableUDIs = exploration::buildAvailableUserDefinedList(library.templates(), project);
                                            return made;
                                          })
                         .value_or(Inventory{});
    auto tests = std::move(inventory.tests);
    base::CancellationToken token;
    {
      std::lock_guard lock(mutex_);
      if (closed_) return exploration::GoalPartial{nullptr, "Session cancelled before build.", 0};
      current_ = token;
    }
    // A stop from the editor or the tracker cancels this goal; the state lives on the main loop.
    root_.handoff_.call<Done>(root_.inputs_.main, [session, token] {
      session->stopHandler = [token]() mutable { token.cancel(); };
      return Done{};
    });
    exploration::AuthoringSessionLauncher::Goal request{
        .originalUserPrompt = userPrompt,
        .goal = goal,
        .hostTest = hostTest,
        .sessionState = session,
        .existingTests = std::move(inventory.existingTests),
        .availableUDIs = std::move(inventory.availableUDIs),
        .completedGoalsThisSession = std::move(completedGoals),
        // The engine reaches other tests as the project held them when the goal began.
        .testLookup = [tests](const base::Uuid& id) -> model::TestPtr {
          for (const auto& test : tests)
            if (test && test->id() == id) return test;
          return nullptr;
        },
        .isFollowUpGoal = earlierGoalRan,
    };
    auto outcome = root_.launcher_->launchSession(std::move(request), token);
    std::lock_guard lock(mutex_);
    current_ = {};
    return outcome;
  }

  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    current_.cancel();
  }

 private:
  ExploreRoot& root_;
  std::mutex mutex_;
  bool closed_ = false;
  base::CancellationToken current_;
};

class ExploreRoot::SuiteFiling final : public agent_bridge::SuiteFiling {
 public:
  SuiteFiling(suites::SuiteService& suites, base::Executor& main, Handoff& handoff)
      : suites_(suites), main_(main), handoff_(handoff) {}

  void addToSuite(const base::Uuid& testId, const std::string& suiteName) override {
    handoff_.call<Done>(main_, [this, testId, suiteName] {
      std::optional<suites::Suite> suite;
      for (const auto& each : suites_.suites()) {
        if (base::equalIgnoringCase(each.name, suiteName)) {
          suite = each;
          break;
        }
      }
      if (!suite) suite = suites_.createSuite(suiteName, std::nullopt, std::nullopt);
      if (suite) suites_.addTests(testId, *suite);
      return Done{};
    });
  }

 private:
  suites::SuiteService& suites_;
  base::Executor& main_;
  Handoff& handoff_;
};

class ExploreRoot::CreditMeter final : public agent_bridge::CreditMeter {
 public:
  CreditMeter(costs::CostEstimationService& costs, base::Executor& main, Handoff& handoff)
      : costs_(costs), main_(main), handoff_(handoff) {}
  std::optional<double> creditsSpent() const override {
    return handoff_.call<double>(main_, [this] { return costs_.creditsSpent(); });
  }

 private:
  costs::CostEstimationService& costs_;
  base::Executor& main_;
  Handoff& handoff_;
};

// An answer's credits are booked on the main loop, which waits for the booking; once the loop
// is closing, the explore worker asks the service nothing more.
class ExploreRoot::ClosingPlanner final : public agent_bridge::ExplorePlanner {
 public:
  ClosingPlanner(agent_bridge::ExplorePlanner& planner, const Handoff& handoff) : planner_(planner), handoff_(handoff) {}
  inference::GoalDecompositionResponse decompose(const std::string& goal, TargetPlatform platform,
                                                 const std::vector<inference::ExistingTestDTO>& inventory) override {
    if (handoff_.closed()) throw Error("Quarnel is closing");
    return planner_.decompose(goal, platform, inventory);
  }
  std::optional<inference::DistillAuthoredTestResponse> distill(const exploration::ExplorationGoal& goal,
                                                                TargetPlatform platform, bool goalReached,
                                                                const std::vector<inference::DistillStepDTO>& steps) override {
    if (handoff_.closed()) return std::nullopt;
    return planner_.distill(goal, platform, goalReached, steps);
  }

 private:
  agent_bridge::ExplorePlanner& planner_;
  const Handoff& handoff_;
};

class ExploreRoot::ClosingProposer final : public agent_bridge::SessionUdiProposer {
 public:
  ClosingProposer(agent_bridge::SessionUdiProposer& proposer, const Handoff& handoff)
      : proposer_(proposer), handoff_(handoff) {}
  std::optional<inference::ExtractSessionUDIsResponse> propose(TargetPlatform platform,
                                                              const std::vector<inference::SessionTestDTO>& tests) override {
    if (handoff_.closed()) return std::nullopt;
    return proposer_.propose(platform, tests);
  }

 private:
  agent_bridge::SessionUdiProposer& proposer_;
  const Handoff& handoff_;
};

// MARK: the root

ExploreRoot::ExploreRoot(ExploreRootInputs inputs) : inputs_(std::move(inputs)) {
  tracker_ = inputs_.engine.authoringSessions();
  // Connecting another device first stops the session running on the one it replaces.
  inputs_.engine.previewConnection().stopAuthoringSession = [tracker = std::weak_ptr(tracker_)] {
    if (auto running = tracker.lock()) running->stopRunningSession();
  };
  auto& main = inputs_.main;
  auto& engine = inputs_.engine;
  exploration::AuthoringSessionLauncher::Dependencies deps;
  deps.projectFolder = [this] {
    return handoff_.call<std::optional<fs::path>>(inputs_.main, [this] { return inputs_.projectFolder(); }).value_or(std::nullopt);
  };
  deps.currentPlatform = [this] {
    auto& configuration = inputs_.platformConfiguration;
    return handoff_.call<TargetPlatform>(inputs_.main, [&configuration] { return configuration.currentPlatform(); })
        .value_or(TargetPlatform::iOS);
  };
  deps.loadSettings = [this](const fs::path& folder) { return inputs_.settings.load(folder); };
  deps.build = [this](const projects::ProjectSettings& settings, TargetPlatform platform, const base::CancellationToken&) {
    build(settings, platform);
  };
  deps.connectDevice = [this](const projects::ProjectSettings& settings, TargetPlatform platform,
                              exploration::AuthoringSessionState& session, const base::CancellationToken&) {
    return connectDevice(settings, platform, session);
  };
  if (inputs_.screenStreaming) {
    deps.screenStreaming = [this] {
      return handoff_.call<bool>(inputs_.main, [this] { return inputs_.screenStreaming(); }).value_or(false);
    };
  }
  deps.resolveTargetBundleID = [this, &engine] {
    return handoff_.call<std::optional<std::string>>(engine.strand(), [&engine] {
      return engine.commandCenter().resolveTargetBundleID();
    }).value_or(std::nullopt);
  };
  deps.appNameForBuiltInSteps = [this, &engine](TargetPlatform platform, const std::optional<std::string>& stored) {
    return handoff_.call<std::string>(engine.strand(), [&engine, platform, stored] {
      return engine.testExecution().appNameForBuiltInSteps(platform, stored);
    }).value_or(stored.value_or(""));
  };
  deps.onEngine = [this, &engine](std::function<exploration::ExplorationGoalOutcome(automation::TestExecution&)> rounds) {
    // Rounds that have begun are waited for even past the close (which cancels them): they
    // write the session's state, which the worker finishes once this returns.
    auto outcome = handoff_.callToEnd<exploration::ExplorationGoalOutcome>(
        engine.strand(), [&engine, rounds = std::move(rounds)] { return rounds(engine.testExecution()); });
    if (!outcome) throw Error("the application is closing");
    return std::move(*outcome);
  };
  deps.inferenceClient = inputs_.inference;
  // Planner step groups come from the library; the resolver reads it on the engine's worker
  // through the main loop, where the library lives.
  auto& library = inputs_.library;
  deps.resolver = std::make_shared<exploration::ExplorationActionResolver>([this, &library, &main] {
    return handoff_.call<std::vector<model::UserDefinedTemplate>>(main, [&library] { return library.templates(); })
        .value_or(std::vector<model::UserDefinedTemplate>{});
  });
  deps.clock = &inputs_.clock;
  launcher_ = std::make_unique<exploration::AuthoringSessionLauncher>(std::move(deps));
  inferencePlanner_ = std::make_unique<agent_bridge::InferenceExplorePlanner>(*inputs_.inference);
  planner_ = std::make_unique<ClosingPlanner>(*inferencePlanner_, handoff_);
  editor_ = std::make_unique<MainThreadExploreEditor>(inputs_.editor, main, handoff_);
  authoring_ = std::make_unique<GoalAuthoring>(*this);
  filing_ = std::make_unique<SuiteFiling>(inputs_.suites, main, handoff_);
  credits_ = std::make_unique<CreditMeter>(inputs_.costs, main, handoff_);
}

ExploreRoot::~ExploreRoot() {
  close();
}

void ExploreRoot::close() {
  // On the main loop, where the session state lives: the running session stops at its next
  // goal, and the goal in progress is cancelled.
  tracker_->stopRunningSession();
  authoring_->close();
  handoff_.close();
}

std::unique_ptr<agent_bridge::AgentExploreSessionRunner> ExploreRoot::makeRunner(agent_bridge::AgentRunFeedbackCenter& feedback,
                                                                                 agent_bridge::ContextRefresh& context) {
  // Recurring step runs of the session's tests become templates. The proposal request runs on
  // the explore worker; the extractor reads and edits the editor's tests, and saves into the
  // library, on the main loop through the editor's in-place hand-off.
  inferenceProposer_ = std::make_unique<agent_bridge::InferenceSessionUdiProposer>(*inputs_.inference);
  proposer_ = std::make_unique<ClosingProposer>(*inferenceProposer_, handoff_);
  extractorQueue_ = std::make_unique<base::SerialQueue>("agent-udi-extract");
  extractor_ = std::make_unique<agent_bridge::AgentUdiExtractor>(*proposer_, inputs_.library, context, inputs_.main,
                                                                 *extractorQueue_, inputs_.clock);
  sharedExtractor_.store(extractor_.get());
  agent_bridge::ExploreSessionInputs session{
      .feedback = feedback,
      .tracker = *tracker_,
      .planner = *planner_,
      .authoring = *authoring_,
      .suites = *filing_,
      .context = context,
      .extractor = extractor_.get(),
      .credits = credits_.get(),
      .editor = [editor = editor_.get()]() -> agent_bridge::ExploreEditor* { return editor; },
      // The platform only while the window's preview hands out its command center.
      .platform = [this]() -> std::optional<TargetPlatform> {
        auto& configuration = inputs_.platformConfiguration;
        return handoff_
            .call<std::optional<TargetPlatform>>(inputs_.main,
                                                 [&configuration]() -> std::optional<TargetPlatform> {
                                                   const auto& provider = configuration.currentCommandCenterProvider;
                                                   if (!provider || !provider()) return std::nullopt;
                                                   return configuration.currentPlatform();
                                                 })
            .value_or(std::nullopt);
      },
      .exploreFlowEnabled = [] { return isExploreFlowEnabled(base::UserDefaults::standard()); },
      .main = &inputs_.main,
      // The engine's callback is read on its strand, so it is swapped there.
      .linkExecutionStack = [this](agent_bridge::ExecutionStackCallback callback) { linkExecutionStack(std::move(callback), true); },
  };
  return std::make_unique<agent_bridge::AgentExploreSessionRunner>(std::move(session));
}

// The engine's callback is read on its strand, so it is swapped there. The runner's worker
// waits for the swap; the window's view model swaps from the main loop, which must never wait
// on a strand whose rounds may be waiting on the main loop, so it only posts (in order).
void ExploreRoot::linkExecutionStack(agent_bridge::ExecutionStackCallback callback, bool wait) {
  auto& engine = inputs_.engine;
  auto swap = [&engine, callback = std::move(callback)]() mutable {
    engine.commandCenter().setOnExecutionStackChanged(std::move(callback));
  };
  if (!wait) return engine.post(std::move(swap));
  handoff_.call<Done>(engine.strand(), [swap = std::move(swap)]() mutable {
    swap();
    return Done{};
  });
}

agent_bridge::WindowAuthoring ExploreRoot::windowAuthoring() {
  return agent_bridge::WindowAuthoring{
      .tracker = *tracker_,
      .planner = *planner_,
      .authoring = *authoring_,
      .linkExecutionStack = [this](agent_bridge::ExecutionStackCallback callback) { linkExecutionStack(std::move(callback), false); },
      .extractSessionTemplates =
          [this](const std::vector<model::TestPtr>& tests, TargetPlatform platform) {
            auto* extractor = sharedExtractor_.load();
            if (!extractor) return;
            auto project = editor_->currentProjectId();
            auto name = editor_->currentProjectName().value_or("");
            extractor->extractNow(tests, platform, project, name,
                                  [this](const std::function<void(agent_bridge::AgentEditor&)>& edit) { editor_->editInPlace(edit); });
          },
  };
}

void ExploreRoot::build(const projects::ProjectSettings& settings, TargetPlatform platform) {
  using Built = base::Expected<scheduler::RunPreparation::BuiltApp, std::string>;
  auto& preparation = inputs_.engine.runPreparation();
  auto built = handoff_.await<Built>(inputs_.main, [&preparation, settings, platform](std::function<void(Built)> done) {
    // A token nobody cancels: an exploration stops between its own steps, not inside the build.
    preparation.build(settings, platform, base::CancellationToken(), std::move(done));
  });
  if (!built) throw Error("the application is closing");
  if (!*built) throw Error(built->error());
}

// The device of an authoring session, chosen by the session's own rules (the project's AVD, a
// running one, the first listed; on iOS the bound simulator), then connected through the
// preview's own connects, which make it the engine's target. Nothing is booted for the
// purpose but the chosen AVD: a session drives the device the tester sees.
bool ExploreRoot::connectDevice(const projects::ProjectSettings& settings, TargetPlatform platform,
                                exploration::AuthoringSessionState& session) {
  // Called only while the preview streams no device: a bound target without a screen is
  // connected again, which also restarts its stream.
  auto& engine = inputs_.engine;
  auto& connection = engine.previewConnection();
  std::optional<bool> connected;
  if (platform == TargetPlatform::android) {
    // The device lists are published where the window reads them: on the main executor.
    auto& emulators = inputs_.emulators;
    const auto& runner = inputs_.runner;
    auto avd = handoff_.call<std::optional<std::string>>(inputs_.main, [&emulators, &runner, &settings] {
      emulators.publishAVDs(platform::ADBLocator::listDevices(runner));
      emulators.refreshClaimHolders();
      return exploration::chooseAuthoringAVD(settings, emulators.runningAVDNames(), emulators.availableAVDNames());
    });
    if (!avd) return false;
    if (!*avd) {
      session.showActivity(std::string(exploration::kNoEmulatorToConnect));
      return false;
    }
    session.showActivity(std::string(exploration::kConnectingEmulator));
    connected = handoff_.await<bool>(inputs_.main, [&connection, name = **avd](std::function<void(bool)> done) {
      connection.selectedAVDName.set(name);
      connection.connectEmulator([done = std::move(done)] { done(true); });
    });
  } else {
    auto& configuration = inputs_.platformConfiguration;
    auto udid = handoff_.call<std::optional<std::string>>(inputs_.main,
                                                          [&configuration] { return configuration.resolveSimulatorUDID(); });
    if (!udid) return false;
    if (!*udid) {
      session.showActivity(std::string(exploration::kNoSimulatorToConnect));
      return false;
    }
    session.showActivity(std::string(exploration::kConnectingSimulator));
    auto& simulators = inputs_.simulators;
    auto simulator = handoff_.call<std::optional<platform::SimulatorDevice>>(inputs_.main, [&simulators, &udid] {
      simulators.refresh();
      return exploration::locateBoundSimulator(**udid, simulators.simulatorList());
    });
    if (!simulator) return false;
    if (!*simulator) {
      session.showActivity(std::string(exploration::kBoundSimulatorNotListed));
      return false;
    }
    connected = handoff_.await<bool>(inputs_.main, [&connection, device = **simulator](std::function<void(bool)> done) {
      connection.connectSimulator(device, [done = std::move(done)] { done(true); });
    });
  }
  // As in the live preview, a device that cannot be taken shows where devices are shown (the
  // connection phase); the goal goes on, and waits for the screen in case the preview still
  // takes the device in its own time.
  return connected.has_value();
}

}  // namespace quarnel::shell::internal
