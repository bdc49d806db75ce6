#include "app/injection/active_target_coordinator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/agent_device/agent_build_products.hpp"
#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/agent_device/physical_device_service.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/injection/xcuitest_agent_injector.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "base/error.hpp"
#include "base/serial_queue.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/device_agent/standin_device_agent.hpp"
#include "testing/gate.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcode_tools/xcode_tools.hpp"

namespace quarnel::injection {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner coordinatorRunner;
const platform::DelayConfiguration coordinatorDelays;

using platform::ActiveTarget;
using Kind = ActiveTarget::Kind;
using Events = std::vector<std::string>;

// The worker's claims and the main loop's teardowns record into the same list.
std::mutex eventsMutex;
void record(Events& events, std::string event) {
  std::lock_guard lock(eventsMutex);
  events.push_back(std::move(event));
}

namespace ds = platform::direct_stream;
namespace fs = std::filesystem;
using AgentState = agent_device::AgentLifecycleService::AgentState;

// Claims that each test grants or refuses, recording the order of every claim and release.
// An activation off the main loop claims on its worker while the main loop may release a
// dropped target.
class RecordingClaims final : public TargetClaimBroking {
 public:
  explicit RecordingClaims(Events& events) : events_(events) {}
  int refusals = 0;                 // the next claims refused; negative: every claim
  std::multiset<std::string> held;  // counted by reference, as the device services do

  bool claim(Kind, const std::string& key, double timeout) override {
    record(events_, "claim " + key + " " + std::to_string(static_cast<int>(timeout)));
    std::lock_guard lock(mutex_);
    if (refusals != 0) {
      if (refusals > 0) --refusals;
      return false;
    }
    held.insert(key);
    return true;
  }
  std::function<void()> onRelease;  // runs just before a release is recorded

  void release(Kind, const std::string& key) override {
    if (onRelease) onRelease();
    record(events_, "release " + key);
    std::lock_guard lock(mutex_);
    if (auto found = held.find(key); found != held.end()) held.erase(found);
  }
  bool isHeld(Kind, const std::string& key) const override {
    std::lock_guard lock(mutex_);
    return held.contains(key);
  }
  std::string claimFailureReason(Kind) const override { return "simulator unavailable or claimed by another window"; }

 private:
  Events& events_;
  mutable std::mutex mutex_;
};

// The command center's members as the engine keeps them, recording what the coordinator does.
class RecordingCommandCenter final : public ActiveTargetCommandCenter {
 public:
  explicit RecordingCommandCenter(Events& events) : events_(events) {}

  std::shared_ptr<EventInjector> eventInjector() const override { return injector; }
  void setEventInjector(std::shared_ptr<EventInjector> next) override {
    if (onSetInjector) onSetInjector(*next);
    record(events_, "injector " + next->identity().description());
    injector = std::move(next);
  }
  std::shared_ptr<agent_device::AgentLifecycleService> agentLifecycleService() const override { return service; }
  void setAgentLifecycleService(std::shared_ptr<agent_device::AgentLifecycleService> next) override {
    service = std::move(next);
  }
  void setRequestFreshScreenshot(ScreenImageSource source) override { requestFreshScreenshot = std::move(source); }
  void setStreamOutageFallbackScreenshot(ScreenImageSource source) override {
    streamOutageFallbackScreenshot = std::move(source);
  }
  void setLastSentBundleID(std::optional<std::string> bundle) override { lastSentBundleID = std::move(bundle); }
  void resetForTargetSwitch() override {
    if (onReset) onReset();
    record(events_, "reset");
    requestFreshScreenshot = nullptr;
    streamOutageFallbackScreenshot = nullptr;
    lastSentBundleID.reset();
  }
  std::optional<std::string> resolveTargetBundleID() override { return bundleToResolve; }

  std::shared_ptr<EventInjector> injector = std::make_shared<NoOpEventInjector>();
  std::shared_ptr<agent_device::AgentLifecycleService> service;
  ScreenImageSource requestFreshScreenshot, streamOutageFallbackScreenshot;
  std::optional<std::string> lastSentBundleID;
  std::optional<std::string> bundleToResolve;
  std::function<void()> onReset;
  std::function<void(const EventInjector&)> onSetInjector;  // runs before the injector is recorded

 private:
  Events& events_;
};

class RecordingPreview final : public DevicePreview {
 public:
  bool connected = false;
  std::vector<ScreenImage> shown;
  int cancelledPolls = 0;
  std::weak_ptr<XCUITestAgentInjector> polling;

  std::function<void()> onConnectedCheck;

  bool isSimulatorConnected() const override {
    if (onConnectedCheck) onConnectedCheck();
    return connected;
  }
  void showImage(const ScreenImage& image) override { shown.push_back(image); }
  void cancelScreenshotPolling() override { ++cancelledPolls; }
  void startScreenshotPolling(std::weak_ptr<XCUITestAgentInjector> injector) override { polling = std::move(injector); }
};

// A frame source that starts at once and never delivers.
class IdleSource final : public ds::DeviceFrameSource {
 public:
  void start(FrameHandler, FailureHandler, StartCompletion completion) override { completion(nullptr); }
  void stop() override {}
  std::int64_t receivedPayloadCount() const override { return 0; }
  bool isSimulatorSource() const override { return true; }
  std::string transportStatusDescription() const override { return "idle"; }
};

class HandSleepSignal final : public ds::SystemSleepSignal {
 public:
  void subscribe(Handlers handlers) override { handlers_ = std::move(handlers); }
  void unsubscribe() override { handlers_ = {}; }
  Handlers handlers_;
};

const ActiveTarget kSimulator{Kind::simulator, "SIM-1", "iPhone 15"};
const ActiveTarget kPhone{Kind::physicalDevice, "UDID-9", "UDID-9"};

double secondsSince(const base::Clock& clock, base::Date start) {
  return std::chrono::duration<double>(clock.now() - start).count();
}

// Runs the main executor until the call `start` begins answers through the callback it is
// handed; false when no answer comes within a minute.
bool runUntilAnswered(base::IoContextExecutor& main, const std::function<void(std::function<void()>)>& start) {
  bool answered = false;
  start([&] {
    answered = true;
    main.stop();
  });
  main.postAfter(std::chrono::seconds(60), [&main] { main.stop(); });
  if (!answered) main.run();
  return answered;
}

class ActiveTargetCoordinatorTest : public ::testing::Test {
 protected:
  ActiveTargetCoordinatorTest() {
    android.defineAVD(avd);
    coordinator.onActivationStarted = [this] { record(events, "started"); };
    coordinator.onReconnectingChanged = [this](bool flag) { record(events, flag ? "reconnecting" : "reconnected"); };
    coordinator.installInjector = [this](const ActiveTarget& target) {
      record(events, "installer " + target.key);
      if (installFailure) throw AutomationError::targetNotReady(*installFailure);
    };
  }

  ActiveTargetCoordinator::Dependencies dependencies(base::Executor* mainExecutor = nullptr) {
    auto sourceMaker = [this](const char* kind) {
      return [this, kind](const std::string& device, int fps) -> ds::DeviceFrameSourceRef {
        record(events, std::string(kind) + " " + device + " " + std::to_string(fps));
        return std::make_shared<IdleSource>();
      };
    };
    return {
        .claims = claims,
        .com = com,
        .capture = capture,
        .router = router,
        .runner = coordinatorRunner,
        .delays = coordinatorDelays,
        .emulators = emulators,
        .mainExecutor = mainExecutor ? *mainExecutor : coordinatorExecutor,
        .clock = clock,
        .applyActiveTarget =
            [this](const ActiveTarget& target, const std::optional<std::string>&) {
              record(events, "apply " + target.key);
              if (onApply) onApply();
            },
        .makeSimulatorFrameSource = sourceMaker("idb"),
        .makeEmulatorFrameSource = sourceMaker("scrcpy"),
        .makeAgentLifecycleService = [this] { return makeAgentService(); },
        .preview = [this]() -> DevicePreview* { return hasPreview ? &preview : nullptr; },
        .bufferFamineGapFrame = [this](const ScreenImage& image) { famineFrames.push_back(image); },
        .isTestRunActiveHere = [this] { return testRunActive; },
        .defaultTargetInputs = [this] { return defaultInputs; },
        .pauseForPreview = {},
        .pollsScreencaps = [this](const ActiveTarget&) { return screencapsPolled; },
    };
  }

  virtual std::shared_ptr<agent_device::AgentLifecycleService> makeAgentService() { return nullptr; }

  Events takeEvents() {
    std::lock_guard lock(eventsMutex);
    return std::exchange(events, {});
  }
  // Runs the main executor until the wake's re-activation has ended; false when it hangs.
  bool resume() {
    return runUntilAnswered(coordinatorExecutor, [this](std::function<void()> done) { coordinator.resumeAfterWake(std::move(done)); });
  }
  std::string reasonOf(EventInjector& injector, bool probe = false) {
    try {
      coordinator.validateActiveInjector(injector, probe);
      return "ok";
    } catch (const AutomationError& error) {
      return error.description();
    }
  }
  ActiveTarget emulator(const std::string& key) const { return {Kind::androidEmulator, key, "Android Emulator"}; }

  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  Events events;
  base::ManualClock clock;
  // The capture service's watchdog keeps timers on its executor, so the coordinator's posted
  // tasks run on one of their own that the tests drain.
  base::IoContextExecutor executor;
  base::IoContextExecutor coordinatorExecutor;
  RecordingClaims claims{events};
  RecordingCommandCenter com{events};
  RecordingPreview preview;
  bool hasPreview = false;
  std::vector<ScreenImage> famineFrames;
  base::SystemClock claimsClock;
  testing::TestInstance deviceClaimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& deviceClaims = deviceClaimsInstance.registry;
  platform::EmulatorLifecycleManager emulators{coordinatorRunner, deviceClaims, clock, executor};
  platform::PlatformCommandRouter router{coordinatorRunner, coordinatorDelays, clock};
  ds::ScreenCaptureService capture{{executor, clock, [] { return platform::TargetPlatform::iOS; }, {}, [](const std::string&, std::function<void()> done) { done(); }}};
  std::optional<std::string> installFailure;
  std::function<void()> onApply;
  bool testRunActive = false;
  bool screencapsPolled = false;
  DefaultTargetInputs defaultInputs;
  ActiveTargetCoordinator coordinator{dependencies()};
};

TEST_F(ActiveTargetCoordinatorTest, ClaimsTheNewTargetBeforeTearingDownThePreviousOne) {
  const std::string serial = android.addRunningDevice(avd);
  coordinator.activate(kSimulator, 20);
  EXPECT_EQ(takeEvents(), (Events{"started", "claim SIM-1 20", "reset", "injector unbound", "apply SIM-1",
                                  "installer SIM-1", "idb SIM-1 25"}));
  EXPECT_EQ(coordinator.current(), kSimulator);
  EXPECT_EQ(capture.directTargetKey(), "SIM-1");

  coordinator.activate(emulator(avd), 0);
  EXPECT_EQ(takeEvents(), (Events{"started", "claim " + avd + " 0", "reset", "injector unbound", "apply " + avd,
                                  "installer " + avd, "scrcpy " + serial + " 25", "release SIM-1"}));
  EXPECT_EQ(coordinator.current(), emulator(avd));
  EXPECT_EQ(capture.directTargetKey(), avd);
  EXPECT_FALSE(coordinator.isActivating());
}

TEST_F(ActiveTargetCoordinatorTest, TheSameDeviceUnderAnotherNameIsAlreadyBound) {
  coordinator.activate(kSimulator, 0);
  takeEvents();
  coordinator.activate({Kind::simulator, "SIM-1", "Renamed"}, 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(coordinator.current()->deviceName, "iPhone 15");
}

TEST_F(ActiveTargetCoordinatorTest, ARefusedClaimLeavesThePreviousTargetBound) {
  coordinator.activate(kSimulator, 0);
  takeEvents();
  claims.refusals = 1;
  try {
    coordinator.activate(emulator(avd), 0);
    FAIL() << "a refused claim must fail";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::targetNotReady);
    EXPECT_EQ(error.first(), "simulator unavailable or claimed by another window");
  }
  EXPECT_EQ(takeEvents(), (Events{"started", "claim " + avd + " 0"}));
  EXPECT_EQ(coordinator.current(), kSimulator);
  EXPECT_FALSE(coordinator.isActivating());
  EXPECT_EQ(capture.directTargetKey(), "SIM-1");
}

TEST_F(ActiveTargetCoordinatorTest, AFailedInstallReleasesBothClaimsAndUnbinds) {
  coordinator.activate(kSimulator, 0);
  takeEvents();
  installFailure = "ADB injector not ready for emulator " + avd;
  EXPECT_THROW(coordinator.activate(emulator(avd), 0), AutomationError);
  // Both claims go back after the second teardown, which stops any agent the installer left running.
  EXPECT_EQ(takeEvents(), (Events{"started", "claim " + avd + " 0", "reset", "injector unbound", "apply " + avd,
                                  "installer " + avd, "reset", "injector unbound", "release " + avd, "release SIM-1"}));
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_FALSE(coordinator.isActivating());
  EXPECT_TRUE(claims.held.empty());
  EXPECT_FALSE(capture.directSource());
}

TEST_F(ActiveTargetCoordinatorTest, ANeighbourFailingMidActivationLeavesNothingHeldAndLetsTheNextOneRun) {
  // Each case fails once at one place of the activation; the previous target is a simulator.
  std::string failAt;
  auto failOnce = [&failAt](const char* where) {
    if (failAt == where) {
      failAt.clear();
      throw std::runtime_error(std::string(where) + " failed");
    }
  };
  coordinator.onActivationStarted = [&] { failOnce("callback"); };
  com.onReset = [&] { failOnce("teardown"); };
  preview.onConnectedCheck = [&] { failOnce("preview wait"); };
  onApply = [&] { failOnce("platform configuration"); };
  hasPreview = true;

  struct Case {
    const char* where;
    bool claimed;  // the failure comes after the new target's claim
  };
  for (const Case& c : {Case{"callback", false}, Case{"teardown", true}, Case{"platform configuration", true},
                        Case{"preview wait", true}}) {
    SCOPED_TRACE(c.where);
    coordinator.deactivate();
    preview.connected = true;
    coordinator.activate(kSimulator, 0);
    preview.connected = false;
    failAt = c.where;
    try {
      coordinator.activate(emulator(avd), 0);
      ADD_FAILURE() << "the neighbour's failure must reach the caller";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), std::string(c.where) + " failed");
    }
    EXPECT_FALSE(coordinator.isActivating());
    if (c.claimed) {
      EXPECT_TRUE(claims.held.empty()) << "both claims are given back";
      EXPECT_EQ(coordinator.current(), std::nullopt);
      EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());
      EXPECT_FALSE(capture.directSource());
    } else {
      EXPECT_EQ(claims.held, std::multiset<std::string>{"SIM-1"}) << "nothing was claimed or torn down";
      EXPECT_EQ(coordinator.current(), kSimulator);
    }
    coordinator.activate(emulator(avd), 0);
    EXPECT_EQ(coordinator.current(), emulator(avd)) << "the next activation is not refused as in progress";
    EXPECT_EQ(claims.held, std::multiset<std::string>{avd});
  }
}

TEST_F(ActiveTargetCoordinatorTest, RefusesToSwitchDuringATestRunOrASecondActivation) {
  testRunActive = true;
  coordinator.activate(kSimulator, 0);  // a first binding is allowed during a run
  try {
    coordinator.activate(emulator(avd), 0);
    FAIL();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.first(), "cannot change target while a test run is active");
  }
  EXPECT_EQ(coordinator.current(), kSimulator);

  testRunActive = false;
  coordinator.onActivationStarted = [this] {
    try {
      coordinator.activate(kPhone, 0);
      ADD_FAILURE() << "a nested activation must be refused";
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.first(), "target activation already in progress");
    }
  };
  coordinator.activate(emulator(avd), 0);
  EXPECT_EQ(coordinator.current(), emulator(avd));
}

TEST_F(ActiveTargetCoordinatorTest, APhysicalDeviceOrAnEmulatorWithoutAnySerialBindsNoStream) {
  hasPreview = true;
  coordinator.activate(kPhone, 0);
  EXPECT_EQ(takeEvents().back(), "installer UDID-9") << "a physical device has no frame stream";
  EXPECT_FALSE(capture.directSource());
  EXPECT_EQ(clock.now(), base::Date{}) << "nor a preview wait";

  coordinator.activate(emulator(avd), 0);  // no emulator runs at all
  EXPECT_FALSE(capture.directSource());
  EXPECT_EQ(coordinator.current(), emulator(avd));
}

TEST_F(ActiveTargetCoordinatorTest, WaitsForThePreviewOnlyWhereTheMainLoopRunsMeanwhile) {
  hasPreview = true;
  // Without a pause that runs the main loop the preview cannot learn of the stream while the
  // activation blocks the loop: waiting would only ever run out the clock.
  coordinator.activate(kSimulator, 0);
  EXPECT_EQ(clock.now(), base::Date{}) << "a wait that cannot end early is not waited";
  coordinator.deactivate();

  // The main loop runs while the activation waits, so the stream's connection can arrive, in
  // polls of a fifth of a second, up to ten seconds.
  auto deps = dependencies();
  int pauses = 0;
  int connectAfter = 3;
  deps.pauseForPreview = [&](base::Clock::Duration pause) {
    EXPECT_EQ(pause, std::chrono::milliseconds(200));
    clock.advance(pause);
    if (++pauses == connectAfter) preview.connected = true;
  };
  ActiveTargetCoordinator pumping{deps};
  pumping.installInjector = [](const ActiveTarget&) {};
  pumping.activate(kSimulator, 0);
  EXPECT_EQ(pauses, 3);
  pumping.deactivate();

  const base::Date start = clock.now();
  pauses = 0;
  pumping.activate(kSimulator, 0);
  EXPECT_EQ(pauses, 0) << "a connected preview ends the wait at once";
  EXPECT_EQ(clock.now(), start);
  pumping.deactivate();

  preview.connected = false;
  pauses = 0;
  connectAfter = -1;  // never
  pumping.activate(kSimulator, 0);
  EXPECT_NEAR(secondsSince(clock, start), 10.0, 0.21) << "a stream that never comes is given up after ten seconds";
}

TEST_F(ActiveTargetCoordinatorTest, DeactivateAndReestablishTearDownThenRelease) {
  hasPreview = true;
  preview.connected = true;
  coordinator.activate(kSimulator, 0);
  takeEvents();
  coordinator.deactivate();
  EXPECT_EQ(takeEvents(), (Events{"reset", "injector unbound", "release SIM-1"}));
  EXPECT_EQ(preview.cancelledPolls, 2);
  coordinator.deactivate();
  EXPECT_EQ(takeEvents(), (Events{"reset", "injector unbound"}));

  coordinator.activate(kSimulator, 0);
  takeEvents();
  coordinator.reestablish({});
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_FALSE(capture.directSource());
  EXPECT_EQ(takeEvents(), Events{"reconnecting"}) << "the slow part runs in a posted task";
  coordinatorExecutor.runUntilIdle();
  EXPECT_EQ(takeEvents(), (Events{"reset", "injector unbound", "release SIM-1"}));

  // A deactivation before the drop's task runs does the drop's teardown and release itself.
  coordinator.activate(kSimulator, 0);
  coordinator.reestablish({});
  takeEvents();
  coordinator.deactivate();
  EXPECT_EQ(takeEvents(), (Events{"reset", "injector unbound", "release SIM-1"}));
  coordinatorExecutor.runUntilIdle();
  EXPECT_TRUE(events.empty()) << "the late task finds nothing left to do";
  EXPECT_TRUE(claims.held.empty());
}

TEST_F(ActiveTargetCoordinatorTest, AResumeRightAfterADropKeepsTheTargetItBindsWhenTheDropsTaskRuns) {
  defaultInputs.activeSimulatorUDID = "SIM-1";
  coordinator.activate(kSimulator, 0);
  takeEvents();
  coordinator.reestablish({});
  ASSERT_TRUE(resume());  // as the display-wake probe escalates
  const Events all = takeEvents();
  EXPECT_EQ(all.front(), "reconnecting");
  EXPECT_EQ(std::count(all.begin(), all.end(), "release SIM-1"), 1) << "the drop is released once";
  EXPECT_EQ(all.back(), "reconnected");
  // Everything posted so far runs; the resume's own guard timer is not waited out.
  ASSERT_TRUE(runUntilAnswered(coordinatorExecutor, [this](std::function<void()> done) { coordinatorExecutor.post(done); }));
  EXPECT_TRUE(events.empty()) << "the drop's teardown already ran";
  EXPECT_TRUE(coordinator.current());
  EXPECT_EQ(capture.directTargetKey(), "SIM-1");
  EXPECT_EQ(claims.held.count("SIM-1"), 1u);
}

TEST_F(ActiveTargetCoordinatorTest, TheSleepObserverDropsTheTargetBeforeSleepAndBindsItAgainAfterTheWake) {
  testing::ManualExecutor loop;
  ActiveTargetCoordinator windowCoordinator{dependencies(&loop)};
  windowCoordinator.installInjector = [this](const ActiveTarget& target) {
    record(events, "installer " + target.key);
  };
  windowCoordinator.onReconnectingChanged = [this](bool flag) {
    record(events, flag ? "reconnecting" : "reconnected");
  };
  HandSleepSignal signal;
  ds::SystemSleepObserver observer{{.mainExecutor = loop,
                                    .clock = clock,
                                    .signal = signal,
                                    .captureService = capture,
                                    .coordinator = [&]() -> ds::WakeRecoveryTarget* { return &windowCoordinator; }}};
  observer.start();
  defaultInputs.activeSimulatorUDID = "SIM-1";
  windowCoordinator.activate(kSimulator, 0);
  takeEvents();

  signal.handlers_.willSleep(nullptr);
  loop.advance(std::chrono::milliseconds(0));
  EXPECT_EQ(takeEvents(), (Events{"reconnecting", "reset", "injector unbound", "release SIM-1"}));
  EXPECT_FALSE(windowCoordinator.current());
  bool reconnected = false;
  windowCoordinator.onReconnectingChanged = [&](bool flag) {
    record(events, flag ? "reconnecting" : "reconnected");
    reconnected = !flag;
  };
  signal.handlers_.didWake();
  loop.advance(std::chrono::milliseconds(2900));
  EXPECT_TRUE(events.empty()) << "the wake settles for 3 seconds first";
  loop.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(loop.runUntil([&] { return reconnected; })) << "the re-activation answers on the main loop";
  EXPECT_EQ(takeEvents(), (Events{"claim SIM-1 0", "reset", "injector unbound", "apply SIM-1", "installer SIM-1",
                                  "idb SIM-1 25", "reconnected"}));
  EXPECT_EQ(windowCoordinator.current()->key, "SIM-1");
  EXPECT_EQ(capture.directTargetKey(), "SIM-1");
  observer.stop();
}

TEST_F(ActiveTargetCoordinatorTest, TheDefaultInstallerBindsAnAdbInjectorFallingBackToTheRunningEmulator) {
  const std::string other = testing::AndroidStandIn::uniqueAVDName("Other");
  android.defineAVD(other);
  const std::string serial = android.addRunningDevice(other);
  coordinator.installInjector = nullptr;
  hasPreview = true;
  preview.connected = true;

  coordinator.activate(emulator(avd), 0);  // avd itself does not run
  auto adb = std::dynamic_pointer_cast<ADBEventInjector>(com.injector);
  ASSERT_NE(adb, nullptr);
  EXPECT_EQ(adb->identity(), InjectorIdentity::emulator(avd));
  EXPECT_EQ(adb->boundSerial(), serial);
  EXPECT_TRUE(adb->deviceScreenSize());
  EXPECT_EQ(router.eventInjector.lock(), com.injector);
  EXPECT_EQ(takeEvents().back(), "scrcpy " + serial + " 25");
  EXPECT_EQ(reasonOf(*com.injector, true), "ok");

  // An emulator reads its stream; only a simulator's starving stream falls back to screenshots.
  EXPECT_FALSE(com.requestFreshScreenshot) << "a streaming emulator reads its stream while it flows";
  EXPECT_FALSE(com.streamOutageFallbackScreenshot);
  EXPECT_TRUE(android.screencaps(serial).empty());

  coordinator.deactivate();
  EXPECT_FALSE(adb->boundSerial()) << "the teardown unbinds the adb injector";
  EXPECT_FALSE(router.eventInjector.lock()->isDeviceAgentInjector());
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());
}

TEST_F(ActiveTargetCoordinatorTest, TheDefaultInstallerFailsWithoutAnEmulatorItCanBind) {
  coordinator.installInjector = nullptr;
  auto activationFailure = [this] {
    try {
      coordinator.activate(emulator(avd), 0);
      return std::string("activated");
    } catch (const AutomationError& error) {
      return error.first();
    }
  };
  EXPECT_EQ(activationFailure(), "no adb serial for emulator " + avd) << "no emulator runs";
  EXPECT_TRUE(claims.held.empty());
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());

}

// With two devices up adb refuses a query without a serial; the bind names the target's own
// emulator, so it measures that one's screen and not the other's.
TEST_F(ActiveTargetCoordinatorTest, TheDefaultInstallerMeasuresItsOwnOfTwoEmulators) {
  coordinator.installInjector = nullptr;
  const std::string other = testing::AndroidStandIn::uniqueAVDName("Other");
  const nlohmann::json tablet = {
      {"width", 1600}, {"height", 2560}, {"start", "home"}, {"launcher", "home"},
      {"screens", {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", nlohmann::json::array()}}}}}};
  android.defineAVD(other, {{"scenario", android.writeScenario("tablet.json", tablet)}});
  android.addRunningDevice(other);
  const std::string serial = android.addRunningDevice(avd);

  coordinator.activate(emulator(avd), 0);
  auto adb = std::dynamic_pointer_cast<ADBEventInjector>(com.injector);
  ASSERT_NE(adb, nullptr);
  EXPECT_EQ(adb->boundSerial(), serial);
  EXPECT_EQ(adb->deviceScreenSize(), (platform::PixelSize{1080, 2400}));
  coordinator.deactivate();
  EXPECT_TRUE(claims.held.empty());
}

// Runs the main executor until the asynchronous activation answers; `meanwhile` runs on it as
// its first task after the call, and tells whether the activation was still under way then.
struct OffMainActivation {
  std::exception_ptr failure;
  bool answered = false;
  bool activatingMeanwhile = false;
};

OffMainActivation activateOffMain(ActiveTargetCoordinator& coordinator, base::IoContextExecutor& main,
                                  const ActiveTarget& target, std::function<void()> meanwhile = {}) {
  OffMainActivation result;
  coordinator.activateAsync(target, 0, [&](std::exception_ptr failure) {
    result.failure = failure;
    result.answered = true;
    main.stop();
  });
  main.post([&] {
    result.activatingMeanwhile = coordinator.isActivating() && !result.answered;
    if (meanwhile) meanwhile();
  });
  // A hang shows as a failed test, not as a test that never ends.
  main.postAfter(std::chrono::seconds(60), [&main] { main.stop(); });
  if (!result.answered) main.run();
  return result;
}

std::string failureText(std::exception_ptr failure) {
  if (!failure) return "none";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  }
}

// The adb work of binding an emulator (its serial, the injector's measures) runs off the main
// loop: with an adb that takes over a second for each device listing, the main loop runs its
// tasks while the activation is still under way, and the target is bound as on the main loop.
TEST_F(ActiveTargetCoordinatorTest, AnActivationOffTheMainLoopLeavesItTurningWhileAdbIsSlow) {
  coordinator.installInjector = nullptr;
  const std::string serial = android.addRunningDevice(avd);
  hasPreview = true;
  preview.connected = true;
  android.slowDownDeviceListing(std::chrono::milliseconds(1200));

  const auto result = activateOffMain(coordinator, coordinatorExecutor, emulator(avd));
  ASSERT_TRUE(result.answered);
  EXPECT_EQ(failureText(result.failure), "none");
  EXPECT_TRUE(result.activatingMeanwhile) << "the main loop waited for the activation";
  EXPECT_FALSE(coordinator.isActivating());
  EXPECT_EQ(coordinator.current(), emulator(avd));
  auto adb = std::dynamic_pointer_cast<ADBEventInjector>(com.injector);
  ASSERT_NE(adb, nullptr);
  EXPECT_EQ(adb->boundSerial(), serial);
  EXPECT_EQ(capture.directTargetKey(), avd);
  EXPECT_EQ(takeEvents(), (Events{"started", "claim " + avd + " 0", "reset", "injector unbound", "apply " + avd,
                                  "injector emulator(" + avd + ")", "scrcpy " + serial + " 25"}));

  std::optional<bool> stopped;
  coordinator.deactivateAsync([&] { stopped = true; });
  EXPECT_EQ(stopped, true) << "nothing slow to wait for without an agent";
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_TRUE(claims.held.empty());
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());
}

// The re-activation after a wake binds through the asynchronous activation: with an adb that
// takes over a second for each device listing, the main loop runs its tasks meanwhile.
TEST_F(ActiveTargetCoordinatorTest, TheWakeReactivationLeavesTheMainLoopTurningWhileAdbIsSlow) {
  coordinator.installInjector = nullptr;
  const std::string serial = android.addRunningDevice(avd);
  android.slowDownDeviceListing(std::chrono::milliseconds(1200));
  defaultInputs.platform = platform::TargetPlatform::android;
  defaultInputs.runningAVDNames = {avd};
  bool activatingMeanwhile = false;
  bool secondAnswered = false;
  coordinatorExecutor.post([&] {
    activatingMeanwhile = coordinator.isActivating();
    // A second wake meanwhile leaves the first re-activation to bind the target.
    coordinator.resumeAfterWake([&] { secondAnswered = true; });
  });

  ASSERT_TRUE(resume());
  EXPECT_TRUE(activatingMeanwhile) << "the main loop waited for the re-activation";
  EXPECT_TRUE(secondAnswered);
  EXPECT_EQ(coordinator.current(), emulator(avd));
  EXPECT_EQ(capture.directTargetKey(), avd);
  const Events all = takeEvents();
  EXPECT_EQ(std::count(all.begin(), all.end(), "scrcpy " + serial + " 25"), 1) << "bound at the first attempt";
  EXPECT_EQ(std::count(all.begin(), all.end(), "reconnected"), 1);
  EXPECT_EQ(all.back(), "reconnected");
  coordinator.deactivate();
}

// The checks before each step run on the engine's thread while the window binds and drops
// targets on the main loop. Built with the race detector, a check that reads the bound target
// unguarded is reported here.
TEST_F(ActiveTargetCoordinatorTest, TheStepChecksReadTheBoundTargetWhileTheWindowRebindsIt) {
  NoOpEventInjector injector;
  std::atomic<bool> stop = false;
  std::atomic<int> checks = 0;
  std::thread engine([&] {
    while (!stop) {
      try {
        coordinator.validateActiveInjector(injector, false);
      } catch (const AutomationError&) {
        // Either way the no-op injector is refused: with a target bound or with none.
      }
      ++checks;
    }
  });
  for (int round = 0; round < 200 || checks < 200; ++round) {
    coordinator.activate(kSimulator, 0);
    coordinator.deactivate();
  }
  stop = true;
  engine.join();
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_TRUE(claims.held.empty());
}

// A deactivate asked for while the worker binds, and a failure on the worker, both end with
// nothing bound and no claim held; either way the answer names what happened.
TEST_F(ActiveTargetCoordinatorTest, AnActivationOffTheMainLoopEndsCleanOnADeactivateOrAFailure) {
  coordinator.installInjector = nullptr;
  android.addRunningDevice(avd);
  android.slowDownDeviceListing(std::chrono::milliseconds(300));
  auto result = activateOffMain(coordinator, coordinatorExecutor, emulator(avd), [this] { coordinator.deactivate(); });
  EXPECT_EQ(failureText(result.failure), "Target not ready: target deactivated while it was activated");
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_TRUE(claims.held.empty());
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());

  coordinator.installInjector = [](const ActiveTarget& target) {
    throw AutomationError::targetNotReady("ADB injector not ready for emulator " + target.key);
  };
  android.slowDownDeviceListing(std::chrono::milliseconds(0));
  result = activateOffMain(coordinator, coordinatorExecutor, emulator(avd));
  EXPECT_EQ(failureText(result.failure), "Target not ready: ADB injector not ready for emulator " + avd);
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_FALSE(coordinator.isActivating()) << "the next activation may run";
  EXPECT_TRUE(claims.held.empty());
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());

  claims.refusals = 1;
  result = activateOffMain(coordinator, coordinatorExecutor, emulator(avd));
  EXPECT_EQ(failureText(result.failure), "Target not ready: simulator unavailable or claimed by another window");
  EXPECT_TRUE(claims.held.empty());
}

TEST_F(ActiveTargetCoordinatorTest, ValidationNamesWhatIsWrongWithTheInstalledInjector) {
  android.addRunningDevice(avd);
  ADBEventInjector unboundADB{coordinatorRunner, coordinatorDelays, clock, router};
  NoOpEventInjector noOp;
  EXPECT_EQ(reasonOf(noOp), "Target not ready: no real event injector for active injector");
  unboundADB.setIdentity(InjectorIdentity::emulator(avd));
  EXPECT_EQ(reasonOf(unboundADB), "Injector mismatch: expected a bound active target, installed emulator(" + avd +
                                      ") injector installed with no active target");

  coordinator.installInjector = nullptr;
  coordinator.activate(emulator(avd), 0);
  auto& installed = dynamic_cast<ADBEventInjector&>(*com.injector);
  const std::string label = "emulator(" + avd + ")";
  EXPECT_EQ(reasonOf(installed, true), "ok");
  EXPECT_EQ(reasonOf(unboundADB), "Target not ready: ADB injector not ready for " + label);
  installed.setIdentity(InjectorIdentity::emulator("Other"));
  EXPECT_EQ(reasonOf(installed), "Injector mismatch: expected " + label + ", installed emulator(Other)");
  installed.setIdentity(InjectorIdentity::emulator(avd));
  installed.setBoundSerial("emulator-5999");  // a device that no longer answers
  EXPECT_EQ(reasonOf(installed, false), "ok") << "reachability is probed only when asked";
  EXPECT_EQ(reasonOf(installed, true), "Target not ready: emulator for " + label + " is not reachable (adb get-state)");
  capture.unbindDirectSource();
  EXPECT_EQ(reasonOf(installed), "Target not ready: direct capture stream not bound to the active target");
  claims.held.clear();
  EXPECT_EQ(reasonOf(installed), "Target not ready: active-target claim for " + label + " is no longer held");
}

// The capture service restarts a stream that stopped answering; a step checked in that gap
// fails at once, as it does once the stream is simply gone: nothing is waited for.
TEST_F(ActiveTargetCoordinatorTest, AStepCheckedWhileTheStreamRestartsFailsAtOnce) {
  android.addRunningDevice(avd);
  coordinator.installInjector = nullptr;
  coordinator.activate(emulator(avd), 0);
  auto& installed = dynamic_cast<ADBEventInjector&>(*com.injector);
  ASSERT_EQ(reasonOf(installed), "ok");
  const std::string unbound = "Target not ready: direct capture stream not bound to the active target";

  capture.restartTransport("a test's restart");
  ASSERT_TRUE(capture.binding().restarting);
  ASSERT_FALSE(capture.binding().hasSource);
  const auto clockBefore = clock.now();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(reasonOf(installed), unbound);
  EXPECT_EQ(clock.now(), clockBefore) << "no wait on the engine's clock";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  capture.unbindDirectSource();
  EXPECT_EQ(reasonOf(installed), unbound);
  coordinator.deactivate();
}

// An emulator without a stream server shows its screen as polled screencaps: no stream is started
// for it, and its steps are not refused for one. Once the target is dropped the polling counts
// no more: a target with neither frames still fails.
TEST_F(ActiveTargetCoordinatorTest, AnEmulatorWhoseScreencapsArePolledNeedsNoStream) {
  const std::string serial = android.addRunningDevice(avd);
  coordinator.installInjector = nullptr;
  screencapsPolled = true;
  coordinator.activate(emulator(avd), 0);
  const Events polled = takeEvents();
  EXPECT_EQ(std::count(polled.begin(), polled.end(), "scrcpy " + serial + " 25"), 0);
  EXPECT_FALSE(capture.directTargetKey());
  auto installed = std::dynamic_pointer_cast<ADBEventInjector>(com.injector);
  ASSERT_NE(installed, nullptr);
  EXPECT_EQ(reasonOf(*installed, true), "ok");

  coordinator.deactivate();
  screencapsPolled = false;
  coordinator.activate(emulator(avd), 0);
  const Events streamed = takeEvents();
  EXPECT_EQ(std::count(streamed.begin(), streamed.end(), "scrcpy " + serial + " 25"), 1);
  installed = std::dynamic_pointer_cast<ADBEventInjector>(com.injector);
  ASSERT_NE(installed, nullptr);
  capture.unbindDirectSource();
  EXPECT_EQ(reasonOf(*installed), "Target not ready: direct capture stream not bound to the active target");
  coordinator.deactivate();

  // After a wake the polled emulator is bound again at the first attempt.
  screencapsPolled = true;
  defaultInputs.platform = platform::TargetPlatform::android;
  defaultInputs.runningAVDNames = {avd};
  ASSERT_TRUE(resume());
  EXPECT_EQ(coordinator.current(), emulator(avd));
  EXPECT_EQ(takeEvents().back(), "reconnected");
  coordinator.deactivate();
}

TEST_F(ActiveTargetCoordinatorTest, ValidationWaitsEightSecondsForTheAgentAndIgnoresAPhysicalDevicesStream) {
  testing::StandInDeviceAgent agent;
  agent_device::AgentWebSocketClient client{"127.0.0.1", agent.port()};
  XCUITestAgentInjector injector{client, InjectorIdentity::device("UDID-9")};
  coordinator.activate(kPhone, 0);

  const base::Date start = clock.now();
  EXPECT_EQ(reasonOf(injector), "Target not ready: XCUITest agent not connected for device(UDID-9)");
  EXPECT_NEAR(secondsSince(clock, start), 8.0, 0.16);

  client.connect();
  for (int i = 0; i < 500 && client.state().kind != agent_device::AgentWebSocketClient::ConnectionStateKind::connected;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(reasonOf(injector), "ok") << "a physical device has no stream to check";
  client.disconnect();
}

TEST_F(ActiveTargetCoordinatorTest, ResumeAfterWakeTriesFourTimesThreeSecondsApart) {
  defaultInputs.activeSimulatorUDID = "SIM-1";
  claims.refusals = -1;
  ASSERT_TRUE(resume());
  EXPECT_EQ(secondsSince(clock, base::Date{}), 9.0) << "three pauses of 3 seconds";
  const Events all = takeEvents();
  EXPECT_EQ(std::count(all.begin(), all.end(), "claim SIM-1 0"), 4);
  EXPECT_EQ(std::count(all.begin(), all.end(), "reconnected"), 1);
  EXPECT_EQ(all.back(), "reconnected");
  EXPECT_EQ(coordinator.current(), std::nullopt);

  claims.refusals = 1;
  const base::Date start = clock.now();
  ASSERT_TRUE(resume());
  EXPECT_EQ(secondsSince(clock, start), 3.0);
  EXPECT_EQ(coordinator.current(), (ActiveTarget{Kind::simulator, "SIM-1", ""}));
  EXPECT_EQ(takeEvents().back(), "reconnected");
}

TEST_F(ActiveTargetCoordinatorTest, ResumeAfterWakeRetriesWhenTheStreamDoesNotComeUp) {
  defaultInputs.platform = platform::TargetPlatform::android;
  defaultInputs.runningAVDNames = {avd};  // listed, but adb knows no serial for it
  ASSERT_TRUE(resume());
  const Events all = takeEvents();
  EXPECT_EQ(std::count(all.begin(), all.end(), "installer " + avd), 4);
  EXPECT_EQ(all.back(), "reconnected");
  EXPECT_TRUE(claims.held.empty()) << "each failed attempt is deactivated";
  EXPECT_EQ(coordinator.current(), std::nullopt);
}

TEST_F(ActiveTargetCoordinatorTest, ResumeAfterWakeEndsAtOnceWhenThereIsNothingToDo) {
  // Each way of not binding says why in the log.
  struct Case {
    const char* name;
    std::function<void()> setUp;
    Events expected;
    const char* logged;
  };
  const Case cases[] = {
      {"already bound", [this] { coordinator.activate(kSimulator, 0), takeEvents(); }, {"reconnected"},
       "wake re-activation skipped: simulator(SIM-1) is already bound"},
      {"test run here",
       [this] {
         testRunActive = true;
         defaultInputs.activeSimulatorUDID = "SIM-1";
       },
       {"reconnected"}, "wake re-activation skipped: a test run holds this window's target"},
      {"no default target", [] {}, {"reconnected"}, "wake re-activation skipped: no default target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    coordinator.deactivate();
    testRunActive = false;
    defaultInputs = {};
    c.setUp();
    takeEvents();
    auto sink = std::make_shared<testing::CapturingLogSink>();
    auto previous = base::setLogSink(sink);
    bool finished = false;
    coordinator.resumeAfterWake([&] { finished = true; });
    base::setLogSink(previous);
    EXPECT_TRUE(finished) << "nothing to do answers at once";
    EXPECT_EQ(takeEvents(), c.expected);
    EXPECT_NE(sink->lines().find(c.logged), std::string::npos) << sink->lines();
  }

  coordinator.deactivate();
  auto sink = std::make_shared<testing::CapturingLogSink>();
  auto previous = base::setLogSink(sink);
  coordinator.onActivationStarted = [this] { coordinator.resumeAfterWake({}); };
  coordinator.activate(kSimulator, 0);
  base::setLogSink(previous);
  EXPECT_EQ(std::count(events.begin(), events.end(), "reconnected"), 0) << "an activation under way is left alone";
  EXPECT_NE(sink->lines().find("wake re-activation skipped: an activation is already under way"), std::string::npos);
}

TEST(ActiveTargetTestRunCheck, CountsOnlyThisInstancesTestRunClaims) {
  testing::TemporaryHome home;
  base::SystemClock claimsClock;
  testing::TestInstance mineInstance{home.root() / "Quarnel", claimsClock, "A"};
  testing::TestInstance theirsInstance{home.root() / "Quarnel", claimsClock, "B"};
  instances::ClaimsRegistry& mine = mineInstance.registry;
  instances::ClaimsRegistry& theirs = theirsInstance.registry;
  EXPECT_FALSE(isTestRunActiveHere(mine));
  auto run = theirs.tryAcquire(platform::ClaimKind::testRun, "run-1", platform::kDeviceClaimLeaseSeconds, {});
  auto sim = mine.tryAcquire(platform::ClaimKind::simulator, "SIM-1", platform::kDeviceClaimLeaseSeconds, {});
  EXPECT_FALSE(isTestRunActiveHere(mine));
  auto own = mine.tryAcquire(platform::ClaimKind::testRun, "run-2", platform::kDeviceClaimLeaseSeconds, {});
  EXPECT_TRUE(isTestRunActiveHere(mine));
  for (auto* claim : {run.get(), sim.get(), own.get()}) claim->release();
}

// Resolves a physical device's agent to the stand-in agent on loopback, as an mDNS browse would.
class LoopbackDiscovery final : public agent_device::ServiceDiscovery {
 public:
  static constexpr const char* kDevice = "00008110-ACTIVE-DEVICE-1";
  void start(const std::string&, Callbacks callbacks) override {
    callbacks.resolved({"127.0.0.1", agent_device::agentPortForTarget(kDevice)});
  }
  void cancel() override {}
};

// The agent path of the default installer against the stand-in Xcode tools and device agent.
// The agent's service keeps its own paced time for the runner it watches; the coordinator's
// waits stay on the manual clock.
// Nothing stale to sweep. A base of its own, so that it is set before the coordinator's rig
// starts its threads and put back after they end: a setenv beside their getenv can crash.
struct PkillFindsNothing {
  testing::ScopedEnvironment pkill{"QUARNEL_PKILL_PATH", "/bin/false"};
};

class ActiveTargetAgentTest : private PkillFindsNothing, public ActiveTargetCoordinatorTest {
 protected:
  ActiveTargetAgentTest() {
    const fs::path build = home.root() / "Resources" / "QuarnelAgentBuild";
    for (const char* platformName : {"iphonesimulator", "iphoneos"}) {
      fs::create_directories(build / (std::string("Debug-") + platformName) / "QuarnelAgentHost.app");
      std::ofstream(build / (std::string("Agent_") + platformName + "17.0.xctestrun")) << kTestRun;
    }
    tools.setScript({{"runners", {{{"stdout", {"QuarnelAgentUITests-Runner[{pid}:1] [CONN] Server READY"}}}}}});
    coordinator.installInjector = nullptr;
  }
  ~ActiveTargetAgentTest() override {
    // The service refers to this fixture's device services, which go before the base's members.
    com.injector.reset();
    if (com.service) com.service->stop();
    com.service.reset();
  }

  std::shared_ptr<agent_device::AgentLifecycleService> makeAgentService() override {
    agent_device::AgentLifecycleService::Dependencies deps;
    deps.simulators = &simulators;
    deps.devices = &devices;
    deps.runner = &coordinatorRunner;
    deps.clock = &agentClock;
    deps.resourceDirectory = home.root() / "Resources";
    deps.temporaryDirectory = home.root() / "tmp";
    deps.physicalDeviceHostname = [] { return std::optional<std::string>(); };
    deps.makeServiceDiscovery = [] { return std::make_unique<LoopbackDiscovery>(); };
    return std::make_shared<agent_device::AgentLifecycleService>(deps);
  }

  // The preview connection over this fixture's devices, capture and coordinator.
  PreviewConnectionViewModel::Dependencies connectionOver(platform::PlatformConfigurationService& configuration,
                                                          std::function<void(std::function<void()>)> onDeviceQueue) {
    return {
        .main = coordinatorExecutor,
        .onDeviceQueue = std::move(onDeviceQueue),
        .runner = coordinatorRunner,
        .configuration = configuration,
        .simulators = simulators,
        .emulators = emulators,
        .devices = devices,
        .capture = capture,
        .claims = claims,
        .instanceId = deviceClaims.identity().id,
        .coordinator = [this]() -> ActiveTargetCoordination* { return &coordinator; },
    };
  }

  static constexpr const char* kTestRun = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>TestConfigurations</key><array><dict><key>TestTargets</key><array><dict>
<key>BlueprintName</key><string>QuarnelAgentUITests</string></dict></array></dict></array></dict></plist>)";

  testing::XcodeToolsStandIn tools;
  testing::PacedClock agentClock;
  platform::SimulatorDiscoveryService simulators{coordinatorRunner, deviceClaims, agentClock, coordinatorExecutor};
  agent_device::PhysicalDeviceService devices{coordinatorRunner, deviceClaims, agentClock, coordinatorExecutor};
};

TEST_F(ActiveTargetAgentTest, InstallsTheAgentInjectorWithItsScreenshotFallbackAndBundle) {
  // Each udid derives the agent's port; no other test may listen on it.
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-1", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  std::vector<AgentState> states;
  coordinator.onAgentState = [&](const AgentState& state) { states.push_back(state); };
  hasPreview = true;
  preview.connected = true;
  com.bundleToResolve = "com.example.shop";

  coordinator.activate(target, 0);
  auto* injector = dynamic_cast<XCUITestAgentInjector*>(com.injector.get());
  ASSERT_NE(injector, nullptr);
  EXPECT_EQ(injector->identity(), InjectorIdentity::simulator(target.key));
  EXPECT_TRUE(router.eventInjector.lock()->isDeviceAgentInjector());
  EXPECT_EQ(com.lastSentBundleID, "com.example.shop");
  EXPECT_EQ(injector->lastTargetBundleID(), "com.example.shop");
  EXPECT_FALSE(com.requestFreshScreenshot) << "only a physical device asks for fresh screenshots";
  ASSERT_TRUE(com.streamOutageFallbackScreenshot);
  const auto image = com.streamOutageFallbackScreenshot();
  ASSERT_TRUE(image);
  EXPECT_EQ(preview.shown, std::vector<ScreenImage>{*image});
  EXPECT_EQ(famineFrames, std::vector<ScreenImage>{*image});
  EXPECT_EQ(capture.directTargetKey(), target.key);
  EXPECT_EQ(reasonOf(*com.injector), "ok");

  coordinatorExecutor.runUntilIdle();
  EXPECT_FALSE(states.empty());
  EXPECT_EQ(states.back().kind, AgentState::Kind::running) << "states reach the window on its own loop";

  const auto fallback = com.streamOutageFallbackScreenshot;
  coordinator.deactivate();
  EXPECT_EQ(com.service->state().kind, AgentState::Kind::stopped) << "a running, connected agent is stopped";
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());
  EXPECT_FALSE(fallback()) << "a released injector answers with nothing";
}

// The agent's start and stop run off the main loop: the activation answers on it once the agent
// runs and its injector is installed, and the asynchronous deactivate answers once the agent has
// stopped.
TEST_F(ActiveTargetAgentTest, TheAgentStartsAndStopsOffTheMainLoop) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-4", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;
  preview.connected = true;
  com.bundleToResolve = "com.example.shop";

  const auto result = activateOffMain(coordinator, coordinatorExecutor, target);
  ASSERT_TRUE(result.answered);
  EXPECT_EQ(failureText(result.failure), "none");
  EXPECT_TRUE(result.activatingMeanwhile);
  auto* injector = dynamic_cast<XCUITestAgentInjector*>(com.injector.get());
  ASSERT_NE(injector, nullptr);
  EXPECT_EQ(injector->lastTargetBundleID(), "com.example.shop");
  EXPECT_EQ(com.lastSentBundleID, "com.example.shop");
  EXPECT_EQ(coordinator.current(), target);
  ASSERT_EQ(com.service->state().kind, AgentState::Kind::running);

  // The teardown's order holds off the main loop too: the injector and the stream are unbound
  // only once the agent has stopped.
  std::optional<AgentState::Kind> agentAtUnbind;
  com.onSetInjector = [&](const EventInjector& next) {
    if (next.identity().isUnbound()) agentAtUnbind = com.service->state().kind;
  };
  bool stopped = false;
  coordinator.deactivateAsync([&] {
    stopped = true;
    coordinatorExecutor.stop();
  });
  EXPECT_EQ(coordinator.current(), std::nullopt) << "nothing is bound from the call on";
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::simulator(target.key)) << "unbound before the agent stopped";
  EXPECT_EQ(capture.directTargetKey(), target.key);
  coordinatorExecutor.postAfter(std::chrono::seconds(60), [this] { coordinatorExecutor.stop(); });
  if (!stopped) coordinatorExecutor.run();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(com.service->state().kind, AgentState::Kind::stopped);
  EXPECT_EQ(agentAtUnbind, AgentState::Kind::stopped);
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());
  EXPECT_FALSE(capture.directSource());
  com.onSetInjector = nullptr;
}

// Whatever a teardown still had queued on the worker has run once a later activation, refused
// at its claim, answers: the worker runs its tasks in turn, and a refused claim changes nothing.
void drainWorker(ActiveTargetCoordinator& coordinator, base::IoContextExecutor& main, RecordingClaims& claims) {
  claims.refusals = 1;
  const auto refused = activateOffMain(coordinator, main, ActiveTarget{Kind::simulator, "SIM-ELSEWHERE", "iPad"});
  EXPECT_EQ(failureText(refused.failure), "Target not ready: simulator unavailable or claimed by another window");
}

bool hasShutdown(const testing::StandInDeviceAgent& agent) {
  for (const auto& command : agent.receivedCommands())
    if (command.action == agent_device::AgentAction::shutdown) return true;
  return false;
}

// The drop before a sleep stops the device agent on the worker: the main loop turns while the
// agent shuts down, and the drop answers once the agent has stopped, its injector is unbound and
// the claim is given back.
TEST_F(ActiveTargetAgentTest, ADropStopsTheAgentOffTheMainLoopAndAnswersOnceTheTargetIsDown) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-7", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;
  preview.connected = true;
  coordinator.activate(target, 0);
  ASSERT_EQ(com.service->state().kind, AgentState::Kind::running);

  // At its shutdown the agent asks the main loop for a turn before it answers.
  std::atomic<int> mainTurned = -1;
  agent.setResponder([&](const std::string&, const std::optional<agent_device::AgentCommand>& command) {
    if (command && command->action == agent_device::AgentAction::shutdown) {
      auto turn = std::make_shared<std::promise<void>>();
      auto turned = turn->get_future();
      coordinatorExecutor.post([turn] { turn->set_value(); });
      mainTurned = turned.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }
    return testing::StandInDeviceAgent::defaultReply(command);
  });
  std::optional<std::string> atAnswer;
  ASSERT_TRUE(runUntilAnswered(coordinatorExecutor, [&](std::function<void()> done) {
    coordinator.reestablish([&, done] {
      atAnswer = std::string(rawValue(com.service->state().kind)) + ", " + com.injector->identity().description() +
                 (claims.isHeld(target.kind, target.key) ? ", held" : ", given back");
      done();
    });
  }));
  EXPECT_EQ(mainTurned, 1) << "the main loop waited for the agent's stop";
  EXPECT_EQ(atAnswer, "stopped, unbound, given back");
  EXPECT_EQ(coordinator.current(), std::nullopt);
}

// The display-wake probe escalates with a drop followed at once by a re-activation of the same
// simulator, whose worker starts before the drop's task runs. The command center keeps one agent
// service, so the drop's stop, queued on the worker behind the re-activation, would stop the
// agent the re-activation started: the re-activation takes the drop over instead, and its agent,
// injector and stream stay up once everything queued has run.
TEST_F(ActiveTargetAgentTest, TheWakeEscalationsDropNeverStopsTheAgentTheReactivationStarted) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-8", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;
  preview.connected = true;
  coordinator.activate(target, 0);
  ASSERT_EQ(com.service->state().kind, AgentState::Kind::running);
  defaultInputs.activeSimulatorUDID = target.key;

  bool dropAnswered = false;
  ASSERT_TRUE(runUntilAnswered(coordinatorExecutor, [&](std::function<void()> done) {
    coordinator.reestablish([&] { dropAnswered = true; });
    coordinator.resumeAfterWake(std::move(done));
  }));
  EXPECT_TRUE(dropAnswered);
  ASSERT_TRUE(coordinator.current());
  EXPECT_EQ(coordinator.current()->key, target.key);
  drainWorker(coordinator, coordinatorExecutor, claims);

  EXPECT_EQ(com.service->state().kind, AgentState::Kind::running) << "the drop stopped the new agent";
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::simulator(target.key));
  EXPECT_EQ(capture.directTargetKey(), target.key);
  EXPECT_EQ(claims.held.count(target.key), 1u);
  EXPECT_EQ(reasonOf(*com.injector), "ok");
}

// A synchronous activation while a deactivation's agent stop is under way on the worker waits for
// that stop to end, then binds; the deactivation's steps after the stop leave the new binding
// alone, and its answer comes once the activation has given its claim back.
TEST_F(ActiveTargetAgentTest, AnActivationDuringADeactivationsStopKeepsItsBinding) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-9", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;
  preview.connected = true;
  coordinator.activate(target, 0);
  ASSERT_EQ(com.service->state().kind, AgentState::Kind::running);

  // The first shutdown is answered only once the gate opens.
  testing::Gate shutdownAnswers;
  std::atomic<bool> holdShutdown = true;
  agent.setResponder([&](const std::string&, const std::optional<agent_device::AgentCommand>& command) {
    if (command && command->action == agent_device::AgentAction::shutdown && holdShutdown.exchange(false))
      shutdownAnswers.wait();
    return testing::StandInDeviceAgent::defaultReply(command);
  });
  testing::Gate::Opener opener{shutdownAnswers};
  bool deactivated = false;
  coordinator.deactivateAsync([&] { deactivated = true; });
  for (int i = 0; i < 1000 && !hasShutdown(agent); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(hasShutdown(agent));
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::simulator(target.key)) << "unbound before the agent stopped";

  // The activation's teardown lets the stop go on as it begins, then waits for it.
  com.onReset = [&] { shutdownAnswers.open(); };
  coordinator.activate(target, 0);
  com.onReset = nullptr;
  EXPECT_EQ(coordinator.current(), target);
  EXPECT_EQ(com.service->state().kind, AgentState::Kind::running);
  drainWorker(coordinator, coordinatorExecutor, claims);

  EXPECT_TRUE(deactivated);
  EXPECT_EQ(com.service->state().kind, AgentState::Kind::running);
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::simulator(target.key)) << "the late steps unbound it";
  EXPECT_EQ(capture.directTargetKey(), target.key);
  EXPECT_EQ(claims.held.count(target.key), 1u);
}

// Before a sleep the observer's hold is let go only once the target is down: the agent stopped,
// its injector unbound and its claim given back.
TEST_F(ActiveTargetAgentTest, TheSleepIsHeldUntilTheAgentHasStopped) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-10", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;
  preview.connected = true;
  coordinator.activate(target, 0);
  ASSERT_EQ(com.service->state().kind, AgentState::Kind::running);
  HandSleepSignal signal;
  ds::SystemSleepObserver observer{{.mainExecutor = coordinatorExecutor,
                                    .clock = clock,
                                    .signal = signal,
                                    .captureService = capture,
                                    .coordinator = [&]() -> ds::WakeRecoveryTarget* { return &coordinator; }}};
  observer.start();

  std::optional<std::string> atRelease;
  ASSERT_TRUE(runUntilAnswered(coordinatorExecutor, [&](std::function<void()> done) {
    ds::SleepHold hold(nullptr, [&, done](void*) {
      atRelease = std::string(rawValue(com.service->state().kind)) + ", " + com.injector->identity().description() +
                  (claims.isHeld(target.kind, target.key) ? ", held" : ", given back");
      done();
    });
    signal.handlers_.willSleep(std::move(hold));
  }));
  EXPECT_EQ(atRelease, "stopped, unbound, given back");
  EXPECT_TRUE(observer.reconnectOnWake());
  observer.stop();
}

// A claim goes back only once the agent started on its device has stopped: another window may
// bind the device as soon as it is free. So for the asynchronous deactivate, and for an
// activation off the main loop that fails once its agent runs.
TEST_F(ActiveTargetAgentTest, TheClaimGoesBackOnlyOnceTheAgentHasStopped) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-5", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;
  preview.connected = true;
  claims.onRelease = [this] {
    const bool stopped = com.service && com.service->state().kind == AgentState::Kind::stopped;
    record(events, stopped ? "agent stopped" : "agent running");
  };
  auto releases = [this] {
    Events seen;
    for (auto& event : takeEvents())
      if (event.starts_with("agent ") || event.starts_with("release ")) seen.push_back(event);
    return seen;
  };

  ASSERT_EQ(failureText(activateOffMain(coordinator, coordinatorExecutor, target).failure), "none");
  takeEvents();
  ASSERT_TRUE(runUntilAnswered(coordinatorExecutor,
                               [this](std::function<void()> done) { coordinator.deactivateAsync(std::move(done)); }));
  EXPECT_EQ(releases(), (Events{"agent stopped", "release " + target.key}));
  EXPECT_TRUE(claims.held.empty());

  // The preview fails its check once the agent runs and its injector is installed.
  preview.onConnectedCheck = [] { throw AutomationError::targetNotReady("preview gone"); };
  const auto failed = activateOffMain(coordinator, coordinatorExecutor, target);
  EXPECT_EQ(failureText(failed.failure), "Target not ready: preview gone");
  EXPECT_EQ(releases(), (Events{"agent stopped", "release " + target.key}));
  EXPECT_TRUE(claims.held.empty());
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());
  preview.onConnectedCheck = nullptr;
}

// A deactivate asked for while the agent starts stops it once the activation has ended, off the
// main loop: the agent's states, which reach the window on its loop, come in while it stops, and
// the activation answers after the stop.
TEST_F(ActiveTargetAgentTest, ADeactivateDuringTheAgentsStartStopsItOffTheMainLoop) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-6", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  std::vector<AgentState::Kind> states;
  coordinator.onAgentState = [&](const AgentState& state) { states.push_back(state.kind); };
  std::optional<AgentState::Kind> lastStateAtTheAnswer;
  bool answered = false;
  coordinator.activateAsync(target, 0, [&](std::exception_ptr failure) {
    EXPECT_EQ(failureText(failure), "Target not ready: target deactivated while it was activated");
    if (!states.empty()) lastStateAtTheAnswer = states.back();
    answered = true;
    coordinatorExecutor.stop();
  });
  coordinatorExecutor.post([this] {
    ASSERT_TRUE(coordinator.isActivating());
    coordinator.deactivate();
  });
  coordinatorExecutor.postAfter(std::chrono::seconds(60), [this] { coordinatorExecutor.stop(); });
  coordinatorExecutor.run();
  ASSERT_TRUE(answered);
  EXPECT_EQ(lastStateAtTheAnswer, AgentState::Kind::stopped);
  EXPECT_EQ(com.service->state().kind, AgentState::Kind::stopped);
  EXPECT_TRUE(claims.held.empty());
  EXPECT_EQ(coordinator.current(), std::nullopt);
}

// The preview's Disconnect stops the device agent that the activation started, on the device
// queue and without waiting for it; the active target stays bound.
TEST_F(ActiveTargetAgentTest, ThePreviewsDisconnectStopsTheDeviceAgent) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-3", "iPhone 15"};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;
  preview.connected = true;
  coordinator.activate(target, 0);
  ASSERT_TRUE(com.service);
  ASSERT_EQ(com.service->state().kind, AgentState::Kind::running);

  platform::PlatformConfigurationService configuration{coordinatorRunner, router, simulators, emulators, deviceClaims};
  base::SerialQueue deviceQueue{"device"};
  auto dependencies = connectionOver(configuration, [&deviceQueue](std::function<void()> task) { deviceQueue.post(std::move(task)); });
  dependencies.agentLifecycle = [this] { return com.service; };
  PreviewConnectionViewModel connection(std::move(dependencies));
  connection.disconnect();
  EXPECT_EQ(connection.connectionPhase.value().kind, ConnectionPhase::Kind::disconnected);
  deviceQueue.waitUntilIdle();
  EXPECT_EQ(com.service->state().kind, AgentState::Kind::stopped);
  EXPECT_EQ(coordinator.current(), target) << "the disconnect leaves the active target in place";
  coordinatorExecutor.runUntilIdle();
}

// Made without the device agent's lifecycle, the connection says what it lacks.
TEST_F(ActiveTargetAgentTest, TheConnectionNeedsTheDeviceAgentsLifecycle) {
  platform::PlatformConfigurationService configuration{coordinatorRunner, router, simulators, emulators, deviceClaims};
  try {
    PreviewConnectionViewModel connection(connectionOver(configuration, [](std::function<void()>) {}));
    FAIL() << "made without the agent's lifecycle";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "PreviewConnectionViewModel needs the device agent's lifecycle");
  }
}

TEST_F(ActiveTargetAgentTest, APhysicalDeviceGetsScreenshotPollingAndFreshScreenshotsInsteadOfAStream) {
  const ActiveTarget target{Kind::physicalDevice, LoopbackDiscovery::kDevice, LoopbackDiscovery::kDevice};
  testing::StandInDeviceAgent agent(agent_device::agentPortForTarget(target.key));
  hasPreview = true;

  coordinator.activate(target, 0);
  auto injector = std::dynamic_pointer_cast<XCUITestAgentInjector>(com.injector);
  ASSERT_NE(injector, nullptr);
  EXPECT_EQ(injector->identity(), InjectorIdentity::device(target.key));
  EXPECT_EQ(preview.polling.lock(), injector);
  EXPECT_FALSE(com.streamOutageFallbackScreenshot);
  ASSERT_TRUE(com.requestFreshScreenshot);
  const auto image = com.requestFreshScreenshot();
  ASSERT_TRUE(image);
  EXPECT_EQ(preview.shown, std::vector<ScreenImage>{*image});
  EXPECT_TRUE(famineFrames.empty());
  EXPECT_FALSE(capture.directSource());
  EXPECT_FALSE(com.lastSentBundleID) << "no bundle to send";
  EXPECT_EQ(reasonOf(*com.injector), "ok");

  injector.reset();
  coordinator.deactivate();
  EXPECT_EQ(preview.polling.lock(), nullptr) << "the poll holds the injector weakly";
}

TEST_F(ActiveTargetAgentTest, AnAgentThatDoesNotConnectFailsTheActivationAndLeavesNothingBound) {
  const ActiveTarget target{Kind::simulator, "SIM-ACTIVE-2", "iPhone 15"};  // no agent listens
  try {
    coordinator.activate(target, 0);
    FAIL();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.first(), "XCUITest agent failed to start for simulator(SIM-ACTIVE-2)");
  }
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_TRUE(claims.held.empty());
  EXPECT_EQ(com.injector->identity(), InjectorIdentity::unbound());
  ASSERT_TRUE(com.service) << "the service stays with the command center";
  EXPECT_NE(com.service->state().kind, AgentState::Kind::stopped)
      << "an agent that is not running and connected keeps its own lifecycle at the teardown";
}

TEST(DefaultActiveTarget, FollowsThePlatformConfiguration) {
  using Sim = DefaultTargetInputs::Simulator;
  using Android = platform::TargetPlatform;
  const ActiveTarget pixel{Kind::androidEmulator, "Pixel_7", "Android Emulator"};
  struct Case {
    const char* name;
    std::function<void(DefaultTargetInputs&)> setUp;
    std::optional<ActiveTarget> expected;
  };
  const Case cases[] = {
      {"one emulator", [](auto& in) { in.platform = Android::android, in.runningAVDNames = {"Pixel_7"}; }, pixel},
      {"two emulators",
       [](auto& in) {
         in.platform = Android::android, in.runningAVDNames = {"A", "B"};
       },
       std::nullopt},
      {"mirrored iPhone", [](auto& in) { in.isiPhoneMirroringEnabled = true, in.physicalDeviceUDID = "UDID-9"; },
       kPhone},
      {"mirroring without iPhone",
       [](auto& in) { in.isiPhoneMirroringEnabled = true, in.activeSimulatorUDID = "SIM-1"; }, std::nullopt},
      {"bound simulator named by the list",
       [](auto& in) {
         in.activeSimulatorUDID = "SIM-1";
         in.bootedSimulators = {Sim{"SIM-2", "x"}};
         in.availableSimulators = {Sim{"SIM-2", "x"}, Sim{"SIM-1", "iPhone 15"}};
       },
       kSimulator},
      {"first booted, name from the configuration",
       [](auto& in) {
         in.bootedSimulators = {Sim{"SIM-2", "x"}, Sim{"SIM-3", "y"}};
       },
       ActiveTarget{Kind::simulator, "SIM-2", "iPhone"}},
      {"nothing booted", [](auto&) {}, std::nullopt},
  };
  for (const Case& c : cases) {
    DefaultTargetInputs inputs;
    inputs.simulatorName = "iPhone";
    c.setUp(inputs);
    EXPECT_EQ(defaultActiveTarget(inputs), c.expected) << c.name;
  }
}

// The injector a target needs is named by the identity kind of the same place in the order,
// the target's key as its payload.
TEST(ExpectedIdentityTest, EachTargetKindGivesItsIdentityKind) {
  const std::pair<ActiveTarget, InjectorIdentity> cases[] = {
      {kSimulator, InjectorIdentity::simulator(kSimulator.key)},
      {kPhone, InjectorIdentity::device(kPhone.key)},
      {ActiveTarget{Kind::androidEmulator, "Pixel_7", "Android Emulator"}, InjectorIdentity::emulator("Pixel_7")},
  };
  for (const auto& [target, identity] : cases) EXPECT_EQ(expectedIdentity(target), identity) << identity.description();
}

}  // namespace
}  // namespace quarnel::injection
