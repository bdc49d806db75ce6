// The window's device preview, made before the engine (which binds devices into it) and
// attached to the engine once that exists: the bound device's frames, the way input reaches it
// and the wait of the editor's runs for a usable connection. Made only where the process shows
// a window. Main executor only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/run_connection_wait.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"

namespace quarnel::injection {
class AnalysisViewModel;
class EventInjectionModeViewModel;
}  // namespace quarnel::injection
namespace quarnel::projects {
class PlatformConfiguration;
}

namespace quarnel::shell {

class EngineServices;

class PreviewServices {
 public:
  PreviewServices(base::Executor& main, base::Clock& clock, const projects::PlatformConfiguration& platforms);
  ~PreviewServices();
  PreviewServices(const PreviewServices&) = delete;
  PreviewServices& operator=(const PreviewServices&) = delete;

  // The input channel follows the engine's active target, and a waiting run starts at the
  // first one-second check that finds the connection usable; while it waits, `showAction`
  // writes the run's status line.
  void attach(EngineServices& engine, std::function<void(const std::string&)> showAction);
  // A run still waiting for its connection ends unrun; the preview stops asking the device.
  void stop();

  // The bound device's frames and whether one is connected.
  injection::AnalysisViewModel& analysis() { return *analysis_; }
  // How input reaches the bound device, and whether its channel is up.
  const std::shared_ptr<injection::EventInjectionModeViewModel>& injectionMode() const { return injectionMode_; }
  RunConnectionWait& runConnectionWait() { return *runWait_; }

 private:
  // The preview's state as a run's connection wait reads it.
  RunConnection runConnection() const;

  std::function<void(const std::string&)> showAction_;
  std::unique_ptr<injection::AnalysisViewModel> analysis_;
  std::shared_ptr<injection::EventInjectionModeViewModel> injectionMode_;
  std::unique_ptr<RunConnectionWait> runWait_;
  // On the engine's connection road; goes before it.
  base::Subscription phaseSubscription_;
};

}  // namespace quarnel::shell
