/*
 * Bridges the importer's callback-style requests to blocking pipeline and device calls. Builds and
 * device starts go through onWorker, which runs the blocking part on a serial queue and posts the
 * value back to the main executor. Pipeline exceptions become error text on the way, so a build's
 * caller gets one kind of answer. The remaining methods read or set the shared platform
 * configuration directly, and what a build or boot settles there decides which simulator later
 * calls find.
 */
#include "app/agent_bridge/platform_import_builds.hpp"

#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "base/error.hpp"
#include "base/executor.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::agent_bridge {

namespace {

// The pipelines' errors carry the text the agent and the user read as their message.
template <typename Built>
base::Expected<Built, std::string> failure(const std::exception& error) {
  return base::Unexpected<std::string>(std::string(error.what()));
}

}  // namespace

PlatformImportBuilds::PlatformImportBuilds(Services services)
    : services_(std::move(services)),
      worker_(std::make_unique<base::SerialQueue>("agent import builds")) {
  // Checked once here, so the build answers can call it without a test. The other callbacks may be
  // empty and are tested before each use.
  if (!services_.builtApp) throw Error("The agent's import builds need to be told where a built app is noted.");
}

PlatformImportBuilds::~PlatformImportBuilds() {
  // A build in progress stops at its next checkpoint; its answer finds nobody to tell.
  cancelBuilds();
  // Ended before the worker goes, so an answer already posted to the main executor, or posted
  // while the worker winds down, is dropped instead of reaching a destroyed object.
  lifetime_.end();
  worker_.reset();
}

// The lifetime is checked only when the answer is delivered, not before the work starts. Work may
// therefore run while this object is being torn down, which is why the callers' work captures
// services and copied arguments, never `this`.
template <typename T>
void PlatformImportBuilds::onWorker(std::function<T()> work, std::function<void(T)> done) {
  const auto alive = lifetime_.watch();
  worker_->post([&main = services_.main, alive, work = std::move(work), done = std::move(done)]() mutable {
    // Held by shared pointer because the posted closure is not mutable: its own captures are const
    // there, but the value behind the pointer can still be moved into `done`.
    auto value = std::make_shared<T>(work());
    main.post([alive, value, done = std::move(done)] {
      if (alive) done(std::move(*value));
    });
  });
}

void PlatformImportBuilds::buildIOS(const std::string& projectPath, const std::string& bundleIdentifier,
                                    const std::optional<std::string>& simulatorUDID,
                                    std::function<void(base::Expected<IOSBuilt, std::string>)> done) {
  using Outcome = base::Expected<IOSBuilt, std::string>;
  const auto alive = lifetime_.watch();
  onWorker<Outcome>(
      [&ios = services_.ios, projectPath, bundleIdentifier, simulatorUDID]() -> Outcome {
        try {
          auto result = ios.runPipeline(projectPath, bundleIdentifier, simulatorUDID);
          return IOSBuilt{result.appName, result.simulator.udid, result.simulator.name, result.simulator.iosVersion};
        } catch (const std::exception& error) {
          return failure<IOSBuilt>(error);
        }
      },
      [this, alive, done = std::move(done)](Outcome outcome) {
        // Noted before `done` runs, so whatever the importer starts from there already finds the
        // app recorded; the outcome is also moved away on the next line. A failed build notes
        // nothing.
        if (outcome && alive) services_.builtApp(core::TargetPlatform::iOS, outcome->appName);
        done(std::move(outcome));
      });
}

void PlatformImportBuilds::buildAndroid(const std::string& projectPath, const std::string& applicationId,
                                        std::function<void(base::Expected<AndroidBuilt, std::string>)> done) {
  using Outcome = base::Expected<AndroidBuilt, std::string>;
  const auto alive = lifetime_.watch();
  onWorker<Outcome>(
      [&android = services_.android, projectPath, applicationId]() -> Outcome {
        try {
          auto result = android.runPipeline(projectPath, applicationId);
          return AndroidBuilt{result.apkPath, result.applicationId};
        } catch (const std::exception& error) {
          return failure<AndroidBuilt>(error);
        }
      },
      [this, alive, done = std::move(done)](Outcome outcome) {
        // The id comes from the pipeline's result, not from the argument the build was asked with.
        if (outcome && alive) services_.builtApp(core::TargetPlatform::android, outcome->applicationId);
        done(std::move(outcome));
      });
}

// Android always goes through the worker, even if an emulator is already running. For iOS, `done`
// may run inside this very call, so a caller must have its state in order before asking.
void PlatformImportBuilds::ensureDeviceReady(core::TargetPlatform platform, std::function<void(bool)> done) {
  auto& configuration = services_.configuration;
  if (platform == core::TargetPlatform::android) {
    onWorker<bool>([&configuration] { return configuration.ensureAndroidEmulator(true); }, std::move(done));
    return;
  }
  // A simulator already meant answers at once; booting one happens on the worker, and the
  // simulator it booted becomes the active one back on the main executor.
  if (auto udid = configuration.resolveSimulatorUDID()) return done(true);
  const auto alive = lifetime_.watch();
  onWorker<std::optional<std::string>>(
      [&configuration] {
        auto booted = configuration.ensureSimulator(true);
        return booted;
      },
      [this, alive, done = std::move(done)](std::optional<std::string> booted) {
        // When no simulator could be booted, the active one is left as it was and the answer is
        // false.
        if (alive && booted) services_.configuration.activeSimulatorUDID = booted;
        done(booted.has_value());
      });
}

// Goes from the most to the least specific: the simulator the live preview drives, then the active
// one, then the one selected in the preview. An empty answer from the first two falls through to
// the next; the last is returned even when empty.
std::optional<std::string> PlatformImportBuilds::boundSimulatorUDID() {
  if (services_.currentBoundDevice) {
    if (auto bound = services_.currentBoundDevice()) return bound;
  }
  if (services_.configuration.activeSimulatorUDID) return services_.configuration.activeSimulatorUDID;
  if (services_.previewSelectedSimulator) return services_.previewSelectedSimulator();
  return std::nullopt;
}

std::optional<std::string> PlatformImportBuilds::lastIOSAppName() {
  // The build service's own last result: builds of scheduled and editor runs count as well.
  auto last = services_.ios.lastResult();
  // Until the service has a result there is no name to give.
  if (!last) return std::nullopt;
  return last->appName;
}

void PlatformImportBuilds::selectPlatform(core::TargetPlatform platform) {
  services_.configuration.setCurrentPlatform(platform);
}

// Overwrites whatever simulator was active. If the file's simulator was built on while another was
// active, the file's becomes the one boundSimulatorUDID returns, unless the live preview drives a
// different one.
void PlatformImportBuilds::adoptBuiltSimulator(const IOSBuilt& built) {
  services_.configuration.simulatorName = built.simulatorName;
  services_.configuration.activeSimulatorUDID = built.simulatorUDID;
  if (services_.selectPreviewSimulator) services_.selectPreviewSimulator(built.simulatorUDID);
}

// Both pipelines are told, because nothing here records which platform is building.
void PlatformImportBuilds::cancelBuilds() {
  services_.ios.cancel();
  services_.android.cancel();
}

}  // namespace quarnel::agent_bridge
