#include "app/agent_bridge/engine_target_devices.hpp"

#include "app/injection/active_target_coordination.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::agent_bridge {

EngineTargetDevices::EngineTargetDevices(Services services)
    : services_(services), listing_(std::make_unique<base::SerialQueue>("agent-preflight-devices")) {}

EngineTargetDevices::~EngineTargetDevices() {
  lifetime_.end();
  listing_.reset();  // joins a listing still under way
}

void EngineTargetDevices::refreshSimulators(std::function<void(std::vector<platform::SimulatorDevice>)> done) {
  listing_->post([this, alive = lifetime_.watch(), done = std::move(done)]() mutable {
    services_.simulators.refresh();
    auto list = services_.simulators.simulatorList();  // the published value belongs to the main loop
    services_.main.post([alive, list = std::move(list), done = std::move(done)]() mutable {
      if (alive) done(std::move(list));
    });
  });
}

std::optional<std::string> EngineTargetDevices::resolvedSimulatorUDID(const std::vector<platform::SimulatorDevice>& listed) {
  // The simulator commands address, resolved as the engine resolves it: the picked one, else
  // the last build's, else the only booted one of the wanted name or the only booted one. The
  // booted ones are read from the list the wait took a moment ago on the listing queue, rather
  // than by listing again here on the main loop.
  return services_.configuration.resolveSimulatorUDID(listed);
}

std::optional<std::string> EngineTargetDevices::pickedOrBuiltSimulatorUDID() {
  return services_.configuration.pickedOrBuiltSimulatorUDID();
}

std::optional<std::string> EngineTargetDevices::selectedSimulatorUDID() {
  return services_.connection.selectedSimulatorUDID.value();
}

void EngineTargetDevices::adoptSimulator(const platform::SimulatorDevice& simulator) {
  services_.configuration.activeSimulatorUDID = simulator.udid;
  services_.configuration.simulatorName = simulator.name;
  // The preview shows the simulator the agent named as the one picked (and the published
  // context follows it).
  services_.connection.selectedSimulatorUDID.set(simulator.udid);
}

void EngineTargetDevices::listEmulators(std::function<void(std::vector<std::string>, std::set<std::string>)> done) {
  // The tools (the emulator tool's list, adb's devices and each emulator's AVD name) run on the
  // listing queue; the manager's published list and claim holders are set on the main loop,
  // where the preview and the settings panel read and observe them.
  listing_->post([this, alive = lifetime_.watch(), done = std::move(done)]() mutable {
    auto avds = platform::ADBLocator::listAVDs(services_.runner);
    auto running = services_.emulators.runningAVDNames();
    services_.main.post([this, alive, avds = std::move(avds), running = std::move(running),
                         done = std::move(done)]() mutable {
      if (!alive) return;
      services_.emulators.publishAVDs(avds);
      services_.emulators.refreshClaimHolders();
      done(std::move(avds), std::move(running));
    });
  });
}

bool EngineTargetDevices::isConnected() {
  if (auto live = services_.connection.previewConnected()) return *live;
  return services_.activeTarget.current().has_value();
}

std::optional<std::string> EngineTargetDevices::activeTargetKey() {
  auto current = services_.activeTarget.current();
  if (!current) return std::nullopt;
  return current->key;
}

// The preview's own connect of the chosen simulator, as for an AVD below.
void EngineTargetDevices::connectSimulator(const platform::SimulatorDevice& simulator, std::function<void()> done) {
  services_.connection.connectSimulator(simulator, whileAlive(std::move(done)));
}

// The preview's own connect of the picked AVD: it boots that AVD when it does not run, also
// while another emulator runs, and binds it.
void EngineTargetDevices::connectEmulator(const std::string& avdName, std::function<void()> done) {
  services_.connection.selectedAVDName.set(avdName);
  services_.connection.connectEmulator(whileAlive(std::move(done)));
}

// A connect that ends after this layer is gone tells nobody.
std::function<void()> EngineTargetDevices::whileAlive(std::function<void()> done) {
  return [alive = lifetime_.watch(), done = std::move(done)] {
    if (alive) done();
  };
}

void EngineTargetDevices::selectPlatform(core::TargetPlatform platform) {
  services_.configuration.setCurrentPlatform(platform);
}

}  // namespace quarnel::agent_bridge
