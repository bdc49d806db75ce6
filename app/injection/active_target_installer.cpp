// The default installer of the active target coordinator: the adb injector for an emulator,
// the device agent and its injector for a simulator or an iPhone, with the screenshot hooks
// that stand in where a frame stream is missing or starved.
#include "app/agent_device/agent_lifecycle_service.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/adb_event_injector.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/automation_error.hpp"
#include "app/injection/xcuitest_agent_injector.hpp"

namespace quarnel::injection {

using Kind = platform::ActiveTarget::Kind;
using AgentLifecycleService = agent_device::AgentLifecycleService;

namespace {

// A screenshot through the device's own tool, where no stream or only a starving one gives the
// screen: shown in the preview and, while a stream starves, kept to fill the video's gap.
ScreenImageSource toolScreenshot(std::function<std::optional<ScreenImage>()> screenshot,
                                 std::function<DevicePreview*()> preview,
                                 std::function<void(const ScreenImage&)> famine) {
  return [screenshot = std::move(screenshot), preview = std::move(preview),
          famine = std::move(famine)]() -> std::optional<ScreenImage> {
    auto image = screenshot();
    if (!image) return std::nullopt;
    if (auto* model = preview ? preview() : nullptr) model->showImage(*image);
    if (famine) famine(*image);
    return image;
  };
}

}  // namespace

void ActiveTargetCoordinator::installDefaultInjector(const Target& target, On on) {
  if (target.kind == Kind::androidEmulator) {
    installADBInjector(target, on);
  } else {
    installAgentInjector(target, on);
  }
}

// The serial lookup and the injector's binding ask adb several times: on the worker where there
// is one; only the installation itself changes the window's state.
void ActiveTargetCoordinator::installADBInjector(const Target& target, On on) {
  auto injector = std::make_shared<ADBEventInjector>(dependencies_.runner, dependencies_.delays,
                                                     dependencies_.clock, dependencies_.router);
  const auto serial = emulatorSerial(target.key);
  if (!serial) throw AutomationError::targetNotReady("no adb serial for emulator " + target.key);
  injector->setIdentity(InjectorIdentity::emulator(target.key));
  injector->setBoundSerial(*serial);
  if (!injector->bind()) throw AutomationError::targetNotReady("ADB injector not ready for emulator " + target.key);
  onMain(on, [&] { install(injector); });
  // No outage screenshot of its own: only a simulator's starving stream falls back to one.
}

// The agent's start (its build, launch and connection waits) and the app it is pointed at run on
// the worker where there is one; the service's making, the injector and its hooks on the main
// executor.
void ActiveTargetCoordinator::installAgentInjector(const Target& target, On on) {
  const bool device = target.kind == Kind::physicalDevice;
  std::shared_ptr<AgentLifecycleService> service;
  onMain(on, [&] {
    service = dependencies_.com.agentLifecycleService();
    if (!service) {
      service = dependencies_.makeAgentLifecycleService();
      dependencies_.com.setAgentLifecycleService(service);
    }
    // The service reports from its own threads; the window's callbacks live on the main loop.
    service->setOnStateChanged([this, weak = lifetime_.watch(),
                                &executor = dependencies_.mainExecutor](const AgentLifecycleService::AgentState& state) {
      executor.post([this, weak, state] {
        if (weak && onAgentState) onAgentState(state);
      });
    });
  });
  service->start(device ? AgentLifecycleService::AgentTarget::device(target.key)
                        : AgentLifecycleService::AgentTarget::simulator(target.key));

  const InjectorIdentity identity =
      device ? InjectorIdentity::device(target.key) : InjectorIdentity::simulator(target.key);
  if (service->state().kind != AgentLifecycleService::AgentState::Kind::running ||
      service->webSocketClient().state().kind != agent_device::AgentWebSocketClient::ConnectionStateKind::connected)
    throw AutomationError::targetNotReady("XCUITest agent failed to start for " + identity.description());

  auto injector = std::make_shared<XCUITestAgentInjector>(service->webSocketClient(), identity);
  std::optional<std::string> bundle;
  onMain(on, [&] {
    install(injector);

    // Held weakly: once the injector is replaced, the hooks answer with nothing.
    std::weak_ptr<XCUITestAgentInjector> weakInjector = injector;
    auto screenshot = [weakInjector]() -> std::optional<ScreenImage> {
      auto live = weakInjector.lock();
      return live ? live->screenshot() : std::nullopt;
    };
    if (device) {
      if (auto* model = dependencies_.preview ? dependencies_.preview() : nullptr)
        model->startScreenshotPolling(weakInjector);
      // An iPhone has no stream: every look is a fresh screenshot, with no video gap to fill.
      dependencies_.com.setRequestFreshScreenshot(toolScreenshot(screenshot, dependencies_.preview, {}));
    } else {
      dependencies_.com.setStreamOutageFallbackScreenshot(
          toolScreenshot(screenshot, dependencies_.preview, dependencies_.bufferFamineGapFrame));
    }
    bundle = dependencies_.com.resolveTargetBundleID();
  });

  if (bundle) {
    injector->setTarget(*bundle);
    onMain(on, [&] { dependencies_.com.setLastSentBundleID(bundle); });
  }
}

}  // namespace quarnel::injection
