/*
 * Checks the text form of the injection modes, then takes the view model through connecting,
 * disconnecting and agent state changes against a scripted coordinator. autoConnect and disconnect
 * post their work to an executor that runs only when a test calls runUntilIdle, so checks placed
 * before and after that call see different states. A test scripts the coordinator through its
 * public fields before the call under test, and reads back both what the model asked of it and
 * what the model now shows. attach has to come before a test invokes a callback such as
 * onAgentState, because attach installs it.
 */
#include "app/injection/event_injection_mode.hpp"

#include <gtest/gtest.h>

#include "app/injection/automation_error.hpp"

namespace quarnel::injection {
namespace {

using platform::ActiveTarget;
using CoordinatorAgentState = ActiveTargetCoordination::AgentState;

// A coordinator whose answers each test sets, recording what the model asked of it.
class ScriptedCoordinator final : public ActiveTargetCoordination {
 public:
  std::optional<ActiveTarget> currentTarget;
  // Set by the tests alone: activate below never raises it, so a test of the activating state has
  // to do so itself.
  bool activating = false;
  // Empty means that no default target can be found, which the model reports as "No device target
  // resolved".
  std::optional<ActiveTarget> defaultAnswer;
  std::optional<std::string> activationFailure;
  // One entry for each recorded activation, holding its claim timeout, so one comparison checks
  // both count and value: {0} is a single activation with a timeout of 0.
  std::vector<double> activations;
  int deactivations = 0;

  std::optional<ActiveTarget> current() const override { return currentTarget; }
  bool isActivating() const override { return activating; }
  std::optional<ActiveTarget> defaultTarget() override { return defaultAnswer; }
  // Records the request, announces the start, then fails or binds. A failing activation is
  // therefore still counted, the model has seen the start before the error reaches it, and the
  // current target stays as it was.
  void activate(const ActiveTarget& target, double claimTimeout) override {
    ++blockingCalls;
    activations.push_back(claimTimeout);
    if (onActivationStarted) onActivationStarted();
    if (activationFailure) throw AutomationError::targetNotReady(*activationFailure);
    currentTarget = target;
  }
  void deactivate() override {
    ++blockingCalls;
    ++deactivations;
    currentTarget.reset();
  }
  void validateActiveInjector(EventInjector&, bool) override {}

  // With `holdAnswers`, the asynchronous forms keep their answers for the test to give, as the
  // coordinator does while its worker binds; `blockingCalls` counts the forms that block.
  void activateAsync(const ActiveTarget& target, double claimTimeout,
                     std::function<void(std::exception_ptr)> done) override {
    ++asyncCalls;
    if (!holdAnswers) {
      // activate adds one itself, so the counter goes from 0 to -1 and back to 0; only a direct
      // call of the blocking form leaves it above zero.
      --blockingCalls;  // the in-place form below is the asynchronous one's
      return ActiveTargetCoordination::activateAsync(target, claimTimeout, std::move(done));
    }
    activations.push_back(claimTimeout);
    pendingActivation = std::move(done);
  }
  void deactivateAsync(std::function<void()> done) override {
    ++asyncCalls;
    if (!holdAnswers) {
      // Balances the increment that deactivate makes when it runs in place.
      --blockingCalls;
      return ActiveTargetCoordination::deactivateAsync(std::move(done));
    }
    // Counted apart from deactivations, which rises only when deactivate itself runs. A held
    // deactivation leaves currentTarget set.
    ++handedOffDeactivations;
    pendingDeactivation = std::move(done);
  }
  bool holdAnswers = false;
  int asyncCalls = 0;
  int blockingCalls = 0;
  int handedOffDeactivations = 0;
  // Holds one answer at a time; a second held activation would overwrite the first. It is empty
  // until a handoff, so its truth value tells a test whether one took place.
  std::function<void(std::exception_ptr)> pendingActivation;
  std::function<void()> pendingDeactivation;
};

// The kind of target decides the mode the tests expect: xcuiTestAgent for a simulator, adbInput
// for an Android emulator.
const ActiveTarget kModeSimulator{ActiveTarget::Kind::simulator, "SIM-1", "iPhone 15"};
const ActiveTarget kEmulator{ActiveTarget::Kind::androidEmulator, "Pixel_7", "Android Emulator"};

class EventInjectionModeTest : public ::testing::Test {
 protected:
  std::shared_ptr<EventInjectionModeViewModel> makeModel(bool unitTestHost = false) {
    // The model keeps a reference to the fixture's executor and a lambda over `this`, so it must
    // not outlive the fixture. The lambda reads the platform field at each call, not once at
    // creation.
    return EventInjectionModeViewModel::create({executor, [this] { return platform; }, unitTestHost});
  }

  base::IoContextExecutor executor;
  // Differs from the model's initial iOS, so a test can tell whether the platform has been copied.
  platform::TargetPlatform platform = platform::TargetPlatform::android;
  std::shared_ptr<ScriptedCoordinator> coordinator = std::make_shared<ScriptedCoordinator>();
};

TEST(EventInjectionModeText, RoundTripsExactlyTheThreeTexts) {
  EXPECT_EQ(rawValue(EventInjectionMode::cgEvent), "CGEvent");
  EXPECT_EQ(rawValue(EventInjectionMode::xcuiTestAgent), "XCUITest Agent");
  EXPECT_EQ(rawValue(EventInjectionMode::adbInput), "ADB Input");
  for (EventInjectionMode mode : kAllEventInjectionModes)
    EXPECT_EQ(eventInjectionModeFromRawValue(rawValue(mode)), mode);
  // Wrong case, a trailing space, the empty text and a mere prefix: parsing neither trims nor
  // folds case nor completes.
  for (std::string_view text : {"adb input", "ADB Input ", "", "XCUITest"})
    EXPECT_EQ(eventInjectionModeFromRawValue(text), std::nullopt) << text;
}

// The platform is still iOS although the fixture answers android, which shows that creating a
// model does not ask for the platform.
TEST_F(EventInjectionModeTest, StartsConnectingOnTheAgent) {
  auto model = makeModel();
  EXPECT_EQ(model->activeMode.value(), EventInjectionMode::xcuiTestAgent);
  EXPECT_EQ(model->agentStatus.value(), "Connecting\u2026");
  EXPECT_FALSE(model->isAgentAvailable.value());
  EXPECT_FALSE(model->isAgentReady.value());
  EXPECT_EQ(model->currentPlatform.value(), platform::TargetPlatform::iOS);
}

TEST_F(EventInjectionModeTest, OperationsBeforeAttachOnlyCopyThePlatformOrShowDisconnected) {
  auto model = makeModel();
  // Without a coordinator the platform is still copied, but the status line stays at its initial
  // text.
  model->autoConnect();
  EXPECT_EQ(model->currentPlatform.value(), platform::TargetPlatform::android);
  EXPECT_EQ(model->agentStatus.value(), "Connecting\u2026");
  // The status changes at once, before the executor runs and with no coordinator to deactivate.
  model->disconnect();
  EXPECT_EQ(model->agentStatus.value(), "Disconnected");
  executor.runUntilIdle();
  EXPECT_TRUE(coordinator->activations.empty());
}

TEST_F(EventInjectionModeTest, AutoConnectActivatesTheDefaultTargetWithASingleClaimAttempt) {
  auto model = makeModel();
  model->attach(coordinator);
  coordinator->defaultAnswer = kEmulator;
  model->autoConnect();
  EXPECT_TRUE(coordinator->activations.empty()) << "the connection runs in a posted task";
  EXPECT_EQ(model->agentStatus.value(), "Connecting\u2026");
  executor.runUntilIdle();
  // The timeout of 0 is what makes it a single claim attempt; a longer one would show up here as
  // another number.
  EXPECT_EQ(coordinator->activations, std::vector<double>{0});
  EXPECT_EQ(model->agentStatus.value(), "Connected");
  EXPECT_EQ(model->activeMode.value(), EventInjectionMode::adbInput);
  EXPECT_TRUE(model->isAgentAvailable.value());
  EXPECT_TRUE(model->isAgentReady.value());
}

TEST_F(EventInjectionModeTest, AutoConnectOnlySyncsWhileATargetIsBoundOrActivating) {
  struct Case {
    std::optional<ActiveTarget> current;
    bool activating;
    EventInjectionMode mode;
  };
  const ActiveTarget phone{ActiveTarget::Kind::physicalDevice, "UDID-9", "UDID-9"};
  // The last row has no bound target, only an activation under way: that alone is enough to keep
  // autoConnect from starting a second one.
  for (const Case& c : {Case{kEmulator, false, EventInjectionMode::adbInput},
                        Case{kModeSimulator, false, EventInjectionMode::xcuiTestAgent},
                        Case{phone, false, EventInjectionMode::xcuiTestAgent},
                        Case{std::nullopt, true, EventInjectionMode::xcuiTestAgent}}) {
    auto model = makeModel(/*unitTestHost=*/true);  // a sync happens before the host check
    auto fresh = std::make_shared<ScriptedCoordinator>();
    fresh->currentTarget = c.current;
    fresh->activating = c.activating;
    model->attach(fresh);
    // Both values are set wrong after attach, so the expected ones below can come only from the
    // sync that autoConnect performs.
    model->activeMode.set(EventInjectionMode::cgEvent);
    model->isReconnecting.set(true);
    model->autoConnect();
    // Gives a wrongly posted connect task the chance to run; without this the check for no
    // activations would pass even if one were queued.
    executor.runUntilIdle();
    EXPECT_TRUE(fresh->activations.empty());
    EXPECT_EQ(model->activeMode.value(), c.mode);
    EXPECT_EQ(model->agentStatus.value(), "Connected");
    EXPECT_TRUE(model->isAgentAvailable.value());
    EXPECT_TRUE(model->isAgentReady.value());
    EXPECT_FALSE(model->isReconnecting.value());
  }
}

TEST_F(EventInjectionModeTest, AutoConnectReportsTheUnitTestHostNoTargetAndFailures) {
  {
    auto model = makeModel(/*unitTestHost=*/true);
    model->attach(coordinator);
    // A default target is available, so the missing activation is due to the unit-test host flag
    // and not to a lack of targets.
    coordinator->defaultAnswer = kModeSimulator;
    model->autoConnect();
    executor.runUntilIdle();
    EXPECT_EQ(model->agentStatus.value(), "Auto-connect disabled under XCTest");
    EXPECT_TRUE(coordinator->activations.empty());
  }
  {
    auto model = makeModel();
    model->attach(coordinator);
    // The coordinator is shared by the three blocks, so the simulator left by the first one has to
    // be cleared.
    coordinator->defaultAnswer.reset();
    // Both flags start up to tell their handling apart: finding no target lowers only the ready
    // flag, whereas the failure in the next block leaves both down.
    model->isAgentAvailable.set(true);
    model->isAgentReady.set(true);
    model->autoConnect();
    executor.runUntilIdle();
    EXPECT_EQ(model->agentStatus.value(), "No device target resolved");
    EXPECT_TRUE(model->isAgentAvailable.value()) << "kept from before the connect";
    EXPECT_FALSE(model->isAgentReady.value());
  }
  {
    auto model = makeModel();
    model->attach(coordinator);
    coordinator->defaultAnswer = kModeSimulator;
    coordinator->activationFailure = "simulator is held by another window";
    model->autoConnect();
    executor.runUntilIdle();
    // The line is built from two prefixes and the coordinator's text: "Failed: " from the model,
    // "Target not ready: " from the error, then the reason.
    EXPECT_EQ(model->agentStatus.value(), "Failed: Target not ready: simulator is held by another window");
    EXPECT_FALSE(model->isAgentAvailable.value());
    EXPECT_FALSE(model->isAgentReady.value());
  }
}

TEST_F(EventInjectionModeTest, AConnectTaskFindingTheModelGoneDoesNothing) {
  auto model = makeModel();
  model->attach(coordinator);
  coordinator->defaultAnswer = kModeSimulator;
  model->autoConnect();
  // Drops the last strong reference while the connect task is still queued. If the task or a
  // callback held the model strongly, it would live on and the activation would be recorded.
  model.reset();
  executor.runUntilIdle();
  EXPECT_TRUE(coordinator->activations.empty());
  // The callbacks stay installed and find no model.
  coordinator->onAgentState(CoordinatorAgentState{CoordinatorAgentState::Kind::running, {}});
  coordinator->onActivationStarted();
  coordinator->onReconnectingChanged(true);
}

TEST_F(EventInjectionModeTest, DisconnectDeactivatesUnlessReconnectingOrActivating) {
  auto model = makeModel();
  model->attach(coordinator);
  coordinator->currentTarget = kModeSimulator;
  // A target is already bound, so this only syncs the model and posts no activation.
  model->autoConnect();

  // While reconnecting, disconnect must not deactivate, or it would drop the target that the
  // reconnection is trying to recover.
  coordinator->onReconnectingChanged(true);
  model->disconnect();
  executor.runUntilIdle();
  EXPECT_EQ(model->agentStatus.value(), "Reconnecting\u2026");
  EXPECT_FALSE(model->isAgentReady.value());
  EXPECT_EQ(coordinator->deactivations, 0) << "the target is left alone while reconnecting";

  // Lifts the first guard so that the activation is the only one left. The status keeps
  // "Reconnecting…" from the step before, which would expose a "Disconnected" written by mistake.
  coordinator->onReconnectingChanged(false);
  coordinator->activating = true;
  model->disconnect();
  executor.runUntilIdle();
  EXPECT_EQ(model->agentStatus.value(), "Reconnecting\u2026") << "nothing happens during an activation";
  EXPECT_EQ(coordinator->deactivations, 0);

  // With both guards lifted the same call goes through: the status changes immediately, the
  // deactivation count only after the executor has run.
  coordinator->activating = false;
  model->disconnect();
  EXPECT_EQ(model->agentStatus.value(), "Disconnected");
  EXPECT_EQ(coordinator->deactivations, 0) << "the deactivation runs in a posted task";
  executor.runUntilIdle();
  EXPECT_EQ(coordinator->deactivations, 1);
}

// The connect and the disconnect hand the device work to the coordinator's asynchronous forms:
// the main loop goes on while the target binds (the status stays "Connecting…"), and the answer
// that comes back later on it moves the status line.
TEST_F(EventInjectionModeTest, TheConnectAndTheDisconnectLeaveTheDeviceWorkOffTheMainLoop) {
  // Has to be set before the connect task runs, or the activation would be carried out in place
  // and no answer would be left to hold.
  coordinator->holdAnswers = true;
  auto model = makeModel();
  model->attach(coordinator);
  coordinator->defaultAnswer = kEmulator;
  model->autoConnect();
  executor.runUntilIdle();
  ASSERT_TRUE(coordinator->pendingActivation) << "the activation was not handed off";
  EXPECT_EQ(coordinator->blockingCalls, 0);
  EXPECT_EQ(model->agentStatus.value(), "Connecting\u2026");
  EXPECT_FALSE(model->isAgentReady.value());

  // The held form does not bind anything, so the test sets the state a finished activation would
  // leave before it gives the answer.
  coordinator->currentTarget = kEmulator;
  // A null exception pointer means success. The exchange empties the slot before the call, so the
  // later check of pendingActivation can be satisfied only by a new handoff.
  std::exchange(coordinator->pendingActivation, nullptr)(nullptr);
  EXPECT_EQ(model->agentStatus.value(), "Connected");
  EXPECT_EQ(model->activeMode.value(), EventInjectionMode::adbInput);
  EXPECT_TRUE(model->isAgentReady.value());

  // The answer to this deactivation is never given, so "Disconnected" below shows that the status
  // does not wait for it.
  model->disconnect();
  executor.runUntilIdle();
  EXPECT_EQ(coordinator->handedOffDeactivations, 1) << "the deactivation was not handed off";
  EXPECT_EQ(model->agentStatus.value(), "Disconnected");

  // A failure that comes back later becomes the status line, with both flags down.
  coordinator->currentTarget.reset();
  // Connects again only because the target was cleared by hand just above; with one still bound,
  // autoConnect would merely sync.
  model->autoConnect();
  executor.runUntilIdle();
  ASSERT_TRUE(coordinator->pendingActivation);
  // Raised after the handoff, so the false expected below must come from the failure answer and
  // not from the start of the connect.
  model->isAgentAvailable.set(true);
  std::exchange(coordinator->pendingActivation, nullptr)(
      std::make_exception_ptr(AutomationError::targetNotReady("no adb serial for emulator Pixel_7")));
  EXPECT_EQ(model->agentStatus.value(), "Failed: Target not ready: no adb serial for emulator Pixel_7");
  EXPECT_FALSE(model->isAgentAvailable.value());
  EXPECT_FALSE(model->isAgentReady.value());
  // Still zero after two activations and one deactivation, so none of them went through a blocking
  // form.
  EXPECT_EQ(coordinator->blockingCalls, 0);
}

TEST_F(EventInjectionModeTest, AgentStatesMoveTheStatusLine) {
  struct Case {
    CoordinatorAgentState state;
    const char* status;
    std::optional<bool> available;  // absent: left as it was
    std::optional<bool> ready;
  };
  using K = CoordinatorAgentState::Kind;
  // An absent flag marks one the state must not touch. Restarting, for example, lowers the
  // available flag but leaves the ready flag alone, while installing and starting do the reverse.
  const Case cases[] = {
      {{K::stopped, {}}, "Stopped", false, false},
      {{K::installing, {}}, "Installing agent\u2026", std::nullopt, false},
      {{K::starting, {}}, "Starting agent\u2026", std::nullopt, false},
      {{K::running, {}}, "Connected", true, true},
      {{K::restarting, {}}, "Reconnecting\u2026", false, std::nullopt},
      {{K::waitingForUnlock, {}}, "Unlock your iPhone to continue", false, false},
      {CoordinatorAgentState::failed("agent crashed"), "Failed: agent crashed", false, false},
  };
  for (const Case& c : cases) {
    // Each state runs from both starting values, since one alone could not tell "left as it was"
    // from "set". For restarting, ready must end false from false and true from true.
    for (bool before : {false, true}) {
      auto model = makeModel();
      model->attach(coordinator);
      model->isAgentAvailable.set(before);
      model->isAgentReady.set(before);
      coordinator->onAgentState(c.state);
      EXPECT_EQ(model->agentStatus.value(), c.status);
      EXPECT_EQ(model->isAgentAvailable.value(), c.available.value_or(before)) << c.status;
      EXPECT_EQ(model->isAgentReady.value(), c.ready.value_or(before)) << c.status;
      // Each pass has a fresh model whose flag starts false, so this also shows that no other
      // state raises it.
      EXPECT_EQ(model->isWaitingForUnlock.value(), c.state.kind == K::waitingForUnlock);
    }
  }
}

TEST_F(EventInjectionModeTest, AgentStatesAreIgnoredOnAdbInput) {
  auto model = makeModel();
  model->attach(coordinator);
  coordinator->currentTarget = kEmulator;
  // The target is bound already, so the sync takes effect within this call and the mode can be
  // checked without running the executor.
  model->autoConnect();
  ASSERT_EQ(model->activeMode.value(), EventInjectionMode::adbInput);
  // The state that would change the most is used: on the agent mode it would replace the status,
  // lower both flags and raise the waiting flag.
  coordinator->onAgentState(CoordinatorAgentState{CoordinatorAgentState::Kind::waitingForUnlock, {}});
  EXPECT_EQ(model->agentStatus.value(), "Connected");
  EXPECT_FALSE(model->isWaitingForUnlock.value());
  EXPECT_TRUE(model->isAgentReady.value());
}

TEST_F(EventInjectionModeTest, AnActivationStartClearsBothFlags) {
  auto model = makeModel();
  model->attach(coordinator);
  // Raises both flags first, which works because a new model starts in the agent mode; otherwise
  // the checks for false below would hold without the callback.
  coordinator->onAgentState(CoordinatorAgentState{CoordinatorAgentState::Kind::running, {}});
  coordinator->onActivationStarted();
  EXPECT_EQ(model->agentStatus.value(), "Connecting\u2026");
  EXPECT_FALSE(model->isAgentAvailable.value());
  EXPECT_FALSE(model->isAgentReady.value());
}

}  // namespace
}  // namespace quarnel::injection
