// Which kind of input injection a window uses, and the small model behind its connection
// indicator: a one-line status, whether the injection channel is up and ready, and the
// connect-to-default-target and disconnect commands. The model does no device work itself;
// it drives the window's active target coordinator and follows its callbacks.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/injection/active_target_coordination.hpp"
#include "app/platform/target_platform.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::injection {

enum class EventInjectionMode { cgEvent, xcuiTestAgent, adbInput };

inline constexpr std::array kAllEventInjectionModes{EventInjectionMode::cgEvent, EventInjectionMode::xcuiTestAgent,
                                                    EventInjectionMode::adbInput};

// "CGEvent", "XCUITest Agent" or "ADB Input".
std::string_view rawValue(EventInjectionMode mode);
// Exactly one of the three texts, case-sensitively.
std::optional<EventInjectionMode> eventInjectionModeFromRawValue(std::string_view text);

// Lives on the main executor; every operation, every posted task and every answer of the
// coordinator's asynchronous forms runs there, while the device work runs off it. Create it
// with `create`: the coordinator's callbacks and the connect task hold it weakly, so a model
// that is gone leaves them doing nothing.
class EventInjectionModeViewModel : public std::enable_shared_from_this<EventInjectionModeViewModel> {
 public:
  struct Dependencies {
    base::Executor& mainExecutor;
    // The platform of the window's platform configuration.
    std::function<platform::TargetPlatform()> currentPlatform;
    // True inside a unit-test host, where connecting to a real device must not happen.
    bool isUnitTestHost = false;
  };

  static std::shared_ptr<EventInjectionModeViewModel> create(Dependencies dependencies);

  base::Observable<EventInjectionMode> activeMode{EventInjectionMode::xcuiTestAgent};
  base::Observable<std::string> agentStatus{std::string("Connecting\u2026")};
  base::Observable<bool> isAgentAvailable{false};
  base::Observable<bool> isAgentReady{false};
  base::Observable<platform::TargetPlatform> currentPlatform{platform::TargetPlatform::iOS};
  base::Observable<bool> isWaitingForUnlock{false};
  base::Observable<bool> isReconnecting{false};
  static constexpr std::string_view logTag = "[EventInjection]";

  // Binds the model to the coordinator of a window's command center, held weakly, replacing
  // whatever callbacks the coordinator had.
  void attach(const std::shared_ptr<ActiveTargetCoordination>& coordinator);
  // Connects the default target unless one is active or activating; returns once the connect
  // task is posted.
  void autoConnect();
  // Deactivates the current target in a posted task, unless a reconnection or an activation
  // is under way.
  void disconnect();

 private:
  explicit EventInjectionModeViewModel(Dependencies dependencies);
  void syncFromCoordinator(const ActiveTargetCoordination& coordinator);
  void applyAgentState(const ActiveTargetCoordination::AgentState& state);
  void markActivationStarted();
  void connect(const std::shared_ptr<ActiveTargetCoordination>& coordinator);
  void activate(const std::shared_ptr<ActiveTargetCoordination>& coordinator, const platform::ActiveTarget& target);

  Dependencies dependencies_;
  std::weak_ptr<ActiveTargetCoordination> coordinator_;
};

}  // namespace quarnel::injection
