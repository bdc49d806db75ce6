// Binds at most one target to a window: claims it against every other window and instance
// before the previous target is torn down, installs its injector, binds its frame stream, and
// checks before each step that the installed injector still belongs to the bound target.
// Confined to the main executor; operations block it while devices work.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/injection/active_target_coordination.hpp"
#include "app/injection/event_injector.hpp"
#include "app/injection/target_claim_broker.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/target_platform.hpp"

namespace quarnel::injection {

// What the platform configuration and the device services say about the targets in reach.
struct DefaultTargetInputs {
  struct Simulator {
    std::string udid;
    std::string name;
  };
  platform::TargetPlatform platform = platform::TargetPlatform::iOS;
  bool isiPhoneMirroringEnabled = false;
  std::optional<std::string> physicalDeviceUDID;
  std::optional<std::string> activeSimulatorUDID;
  std::string simulatorName;
  std::vector<Simulator> bootedSimulators;
  std::vector<Simulator> availableSimulators;
  std::set<std::string> runningAVDNames;
};

// The only running emulator on Android; the mirrored iPhone; else the bound or first booted
// simulator. Absent when none can be told.
std::optional<platform::ActiveTarget> defaultActiveTarget(const DefaultTargetInputs& inputs);

// The injector identity a target's injector must carry.
InjectorIdentity expectedIdentity(const platform::ActiveTarget& target);

class ActiveTargetCoordinator final : public ActiveTargetCoordination {
 public:
  using Target = platform::ActiveTarget;

  struct Dependencies {
    TargetClaimBroking& claims;
    platform::direct_stream::ScreenCaptureService& capture;
    base::Executor& mainExecutor;
    // Installs the target's injector into the window's command center; fails with
    // AutomationError when the target's injection channel does not come up.
    std::function<void(const Target&)> installInjector;
    // The command center's side of a teardown before the stream goes: reset for a target
    // switch, stop the preview's screenshot polling and a running agent, unbind an adb injector.
    std::function<void()> releaseInjector;
    // After the stream went: clear the command router's caches and install the no-op injector.
    std::function<void()> installNoOpInjector;
    // Records a newly bound target in the platform configuration.
    std::function<void(const Target&)> applyActiveTarget;
    // The frame source of a target; absent when it has none to bind (a physical device, an
    // emulator without an adb serial).
    std::function<std::optional<platform::direct_stream::ScreenCaptureService::SourceFactory>(const Target&)>
        frameSourceFactory;
    // Waits, bounded, for the preview to show the bound stream. Absent: no preview.
    std::function<void()> waitForPreview;
    // True while this instance holds a test-run claim.
    std::function<bool()> isTestRunActiveHere;
    std::function<DefaultTargetInputs()> defaultTargetInputs;
  };

  explicit ActiveTargetCoordinator(Dependencies dependencies);

  std::optional<Target> current() const override { return current_; }
  bool isActivating() const override { return isActivating_; }
  std::optional<Target> defaultTarget() override;
  void activate(const Target& target, double claimTimeout) override;
  void deactivate() override;

  // Fails with AutomationError when `injector` is not the bound target's, the claim is gone,
  // the injector is no real one, or the frame stream is not bound to the target.
  void validateActiveInjector(const EventInjector& injector) const;

  // Drops the target for reconnection; the teardown and the claim's release run in a posted
  // task, so the coordinator must outlive the tasks of its executor (the command center that
  // owns it lives as long as its window).
  void reestablish();

 private:
  void tearDownInjection();
  void bindFrameStream(const Target& target);

  Dependencies dependencies_;
  std::optional<Target> current_;
  bool isActivating_ = false;
};

}  // namespace quarnel::injection
