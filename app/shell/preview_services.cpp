/*
 * Wires the preview's frames, input mode and run wait together so that a waiting run can judge the
 * connection by one snapshot read from the first two. The constructor works without an engine;
 * attach then points the input mode at the engine's shared target and listens to its connection
 * phase, and stop undoes the listening and ends the wait.
 */
#include "app/shell/preview_services.hpp"

#include "app/injection/analysis_view_model.hpp"
#include "app/injection/event_injection_mode.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/projects/platform_configuration.hpp"
#include "app/shell/engine_services.hpp"

namespace quarnel::shell {

PreviewServices::PreviewServices(base::Executor& main, base::Clock& clock, const projects::PlatformConfiguration& platforms)
    : analysis_(std::make_unique<injection::AnalysisViewModel>(main, clock)) {
  // The platform is asked for through the reference whenever the mode needs it, so `platforms`
  // must outlive the mode, which callers can share.
  injectionMode_ = injection::EventInjectionModeViewModel::create(
      {.mainExecutor = main, .currentPlatform = [&platforms] { return platforms.currentPlatform(); }});
  runWait_ = std::make_unique<RunConnectionWait>(RunConnectionWait::Dependencies{
      .main = main,
      .connection = [this] { return runConnection(); },
      .showAction =
          [this](const std::string& text) {
            // Empty before attach and again after stop; calling an empty std::function would
            // throw, so the text is dropped.
            if (showAction_) showAction_(text);
          },
  });
}

PreviewServices::~PreviewServices() = default;

void PreviewServices::attach(EngineServices& engine, std::function<void(const std::string&)> showAction) {
  showAction_ = std::move(showAction);
  injectionMode_->attach(engine.sharedActiveTarget());
  // Once the one connection road has bound a device, the input channel follows its kind.
  phaseSubscription_ = engine.previewConnection().connectionPhase.subscribe([this](const injection::ConnectionPhase& phase) {
    if (phase.kind == injection::ConnectionPhase::Kind::connected) injectionMode_->autoConnect();
  });
}

void PreviewServices::stop() {
  // Cleared before the wait is cancelled, so a status text sent during cancelling goes nowhere.
  showAction_ = nullptr;
  phaseSubscription_ = {};
  runWait_->cancel();
  analysis_->cancelScreenshotPolling();
}

RunConnection PreviewServices::runConnection() const {
  return {.hasFrame = analysis_->image.value() != nullptr,
          .mode = injectionMode_->activeMode.value(),
          .agentReady = injectionMode_->isAgentReady.value(),
          .agentAvailable = injectionMode_->isAgentAvailable.value()};
}

}  // namespace quarnel::shell
