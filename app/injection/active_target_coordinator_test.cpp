#include "app/injection/active_target_coordinator.hpp"

#include <gtest/gtest.h>

#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "app/platform/platform_command_router.hpp"

namespace quarnel::injection {
namespace {

using platform::ActiveTarget;
using Kind = ActiveTarget::Kind;
namespace ds = platform::direct_stream;

// Claims that each test grants or refuses, recording the order of every claim and release.
class RecordingClaims final : public TargetClaimBroking {
 public:
  explicit RecordingClaims(std::vector<std::string>& events) : events_(events) {}
  bool refuse = false;
  std::set<std::string> held;

  bool claim(Kind, const std::string& key, double timeout) override {
    events_.push_back("claim " + key + " " + std::to_string(static_cast<int>(timeout)));
    if (refuse) return false;
    held.insert(key);
    return true;
  }
  void release(Kind, const std::string& key) override {
    events_.push_back("release " + key);
    held.erase(key);
  }
  bool isHeld(Kind, const std::string& key) const override { return held.contains(key); }
  std::string claimFailureReason(Kind) const override { return "simulator is held by another window"; }

 private:
  std::vector<std::string>& events_;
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

const ActiveTarget kSimulator{Kind::simulator, "SIM-1", "iPhone 15"};
const ActiveTarget kEmulator{Kind::androidEmulator, "Pixel_7", "Android Emulator"};
const ActiveTarget kPhone{Kind::physicalDevice, "UDID-9", "UDID-9"};

class ActiveTargetCoordinatorTest : public ::testing::Test {
 protected:
  ActiveTargetCoordinatorTest() {
    coordinator.onActivationStarted = [this] { events.push_back("started"); };
    coordinator.onReconnectingChanged = [this](bool flag) { events.push_back(flag ? "reconnecting" : "reconnected"); };
  }

  ActiveTargetCoordinator::Dependencies dependencies() {
    return {
        .claims = claims,
        .capture = capture,
        .mainExecutor = coordinatorExecutor,
        .installInjector =
            [this](const ActiveTarget& target) {
              events.push_back("install " + target.key);
              if (installFailure) throw AutomationError::targetNotReady(*installFailure);
            },
        .releaseInjector = [this] { events.push_back("release injector"); },
        .installNoOpInjector = [this] { events.push_back("no-op"); },
        .applyActiveTarget = [this](const ActiveTarget& target) { events.push_back("apply " + target.key); },
        .frameSourceFactory =
            [this](const ActiveTarget& target) -> std::optional<ds::ScreenCaptureService::SourceFactory> {
          events.push_back("stream " + target.key);
          if (!hasStream) return std::nullopt;
          return [] { return std::make_shared<IdleSource>(); };
        },
        .waitForPreview = {},
        .isTestRunActiveHere = [this] { return testRunActive; },
        .defaultTargetInputs = [] { return DefaultTargetInputs{}; },
    };
  }

  std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

  std::vector<std::string> events;
  base::ManualClock clock;
  // The capture service's watchdog keeps timers on its executor, so the coordinator's posted
  // tasks run on one of their own that the tests drain.
  base::IoContextExecutor executor;
  base::IoContextExecutor coordinatorExecutor;
  RecordingClaims claims{events};
  ds::ScreenCaptureService capture{{executor, clock, [] { return platform::TargetPlatform::iOS; }, {}, {}}};
  std::optional<std::string> installFailure;
  bool hasStream = true;
  bool testRunActive = false;
  ActiveTargetCoordinator coordinator{dependencies()};
};

TEST_F(ActiveTargetCoordinatorTest, ClaimsTheNewTargetBeforeTearingDownThePreviousOne) {
  coordinator.activate(kSimulator, 20);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"started", "claim SIM-1 20", "release injector", "no-op",
                                                    "apply SIM-1", "install SIM-1", "stream SIM-1"}));
  EXPECT_EQ(coordinator.current(), kSimulator);
  EXPECT_EQ(capture.directTargetKey(), "SIM-1");

  coordinator.activate(kEmulator, 0);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"started", "claim Pixel_7 0", "release injector", "no-op",
                                                    "apply Pixel_7", "install Pixel_7", "stream Pixel_7",
                                                    "release SIM-1"}));
  EXPECT_EQ(coordinator.current(), kEmulator);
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
  claims.refuse = true;
  try {
    coordinator.activate(kEmulator, 0);
    FAIL() << "a refused claim must fail";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::targetNotReady);
    EXPECT_EQ(error.first(), "simulator is held by another window");
  }
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"started", "claim Pixel_7 0"}));
  EXPECT_EQ(coordinator.current(), kSimulator);
  EXPECT_FALSE(coordinator.isActivating());
  EXPECT_EQ(capture.directTargetKey(), "SIM-1");
}

TEST_F(ActiveTargetCoordinatorTest, AFailedInstallReleasesBothClaimsAndUnbinds) {
  coordinator.activate(kSimulator, 0);
  takeEvents();
  installFailure = "ADB injector not ready for emulator Pixel_7";
  EXPECT_THROW(coordinator.activate(kEmulator, 0), AutomationError);
  EXPECT_EQ(takeEvents(),
            (std::vector<std::string>{"started", "claim Pixel_7 0", "release injector", "no-op", "apply Pixel_7",
                                      "install Pixel_7", "release Pixel_7", "release injector", "no-op",
                                      "release SIM-1"}));
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_FALSE(coordinator.isActivating());
  EXPECT_TRUE(claims.held.empty());
}

TEST_F(ActiveTargetCoordinatorTest, RefusesToSwitchDuringATestRunOrASecondActivation) {
  testRunActive = true;
  coordinator.activate(kSimulator, 0);  // a first binding is allowed during a run
  try {
    coordinator.activate(kEmulator, 0);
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
  coordinator.activate(kEmulator, 0);
  EXPECT_EQ(coordinator.current(), kEmulator);
}

TEST_F(ActiveTargetCoordinatorTest, APhysicalDeviceOrAnEmulatorWithoutSerialBindsNoStream) {
  coordinator.activate(kPhone, 0);
  EXPECT_EQ(takeEvents().back(), "install UDID-9") << "a physical device has no frame stream";
  EXPECT_FALSE(capture.directSource());
  hasStream = false;
  coordinator.activate(kEmulator, 0);
  EXPECT_FALSE(capture.directSource());
  EXPECT_EQ(coordinator.current(), kEmulator);
}

TEST_F(ActiveTargetCoordinatorTest, DeactivateAndReestablishTearDownThenRelease) {
  coordinator.activate(kSimulator, 0);
  takeEvents();
  coordinator.deactivate();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"release injector", "no-op", "release SIM-1"}));
  coordinator.deactivate();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"release injector", "no-op"}));

  coordinator.activate(kSimulator, 0);
  takeEvents();
  coordinator.reestablish();
  EXPECT_EQ(coordinator.current(), std::nullopt);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"reconnecting"}) << "the slow part runs in a posted task";
  coordinatorExecutor.runUntilIdle();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"release injector", "no-op", "release SIM-1"}));
}

TEST_F(ActiveTargetCoordinatorTest, ValidationNamesWhatIsWrongWithTheInstalledInjector) {
  platform::PlatformCommandRouter router{clock};
  ADBEventInjector adb{clock, router};
  NoOpEventInjector noOp;
  auto reasonOf = [&](const EventInjector& injector) -> std::string {
    try {
      coordinator.validateActiveInjector(injector);
      return "ok";
    } catch (const AutomationError& error) {
      return error.description();
    }
  };
  EXPECT_EQ(reasonOf(noOp), "Target not ready: no real event injector for active injector");
  adb.setIdentity(InjectorIdentity::emulator("Pixel_7"));
  EXPECT_EQ(reasonOf(adb), "Injector mismatch: expected a bound active target, installed emulator(Pixel_7) "
                           "injector installed with no active target");

  coordinator.activate(kEmulator, 0);
  EXPECT_EQ(reasonOf(adb), "ok");
  adb.setIdentity(InjectorIdentity::emulator("Other"));
  EXPECT_EQ(reasonOf(adb), "Injector mismatch: expected emulator(Pixel_7), installed emulator(Other)");
  adb.setIdentity(InjectorIdentity::emulator("Pixel_7"));
  capture.unbindDirectSource();
  EXPECT_EQ(reasonOf(adb), "Target not ready: direct capture stream not bound to the active target");
  claims.held.clear();
  EXPECT_EQ(reasonOf(adb), "Target not ready: active-target claim for emulator(Pixel_7) is no longer held");
}

TEST(DefaultActiveTarget, FollowsThePlatformConfiguration) {
  using Sim = DefaultTargetInputs::Simulator;
  using Android = platform::TargetPlatform;
  struct Case {
    const char* name;
    std::function<void(DefaultTargetInputs&)> setUp;
    std::optional<ActiveTarget> expected;
  };
  const Case cases[] = {
      {"one emulator", [](auto& in) { in.platform = Android::android, in.runningAVDNames = {"Pixel_7"}; }, kEmulator},
      {"two emulators", [](auto& in) { in.platform = Android::android, in.runningAVDNames = {"A", "B"}; },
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
       [](auto& in) { in.bootedSimulators = {Sim{"SIM-2", "x"}, Sim{"SIM-3", "y"}}; },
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

}  // namespace
}  // namespace quarnel::injection
