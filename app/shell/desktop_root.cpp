#include "app/shell/desktop_root.hpp"

#include <unistd.h>

#include <exception>
#include <system_error>
#include <utility>

#include "app/environment/analytics_client.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/instances/launch_guards.hpp"
#include "app/platform/direct_stream/logind_sleep_signal.hpp"
#include "app/platform/direct_stream/screen_saver_wake_signal.hpp"
#include "app/projects/project_window.hpp"
#include "app/shell/app_update.hpp"
#include "app/shell/account_services.hpp"
#include "app/shell/agent_group.hpp"
#include "app/shell/application_services.hpp"
#include "app/shell/instance_services.hpp"
#include "app/shell/components.hpp"
#include "app/shell/legacy_migration.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/shell/outage.hpp"
#include "app/shell/permissions.hpp"
#include "app/shell/second_launch.hpp"
#include "app/shell/update_installer.hpp"
#include "base/secret_store.hpp"
#include "base/x_key_state.hpp"

namespace quarnel::shell {

namespace {

void requireDesktopInput(bool present, const char* what) {
  if (!present) throw Error(std::string("DesktopRoot needs ") + what);
}

std::optional<AppVersion> runningVersion() { return AppVersion::fromBundle(environment::ApplicationBundle::main()); }

}  // namespace

DesktopRoot::DesktopRoot(DesktopInputs inputs)
    : inputs_(std::move(inputs)), defaults_(base::UserDefaults::standard()) {
  requireDesktopInput(inputs_.mainExecutor != nullptr, "a main executor");
  requireDesktopInput(static_cast<bool>(inputs_.makeEditor), "a test editor factory");
  requireDesktopInput(inputs_.openUrl && inputs_.copyText, "the desktop's opener and clipboard");
  requireDesktopInput(static_cast<bool>(inputs_.parseFeed), "an update feed reader");
  requireDesktopInput(static_cast<bool>(inputs_.quit), "a way to end the main loop");
  requireDesktopInput(static_cast<bool>(inputs_.presentAlert), "a way to show why a launch is refused");
  requireDesktopInput(static_cast<bool>(inputs_.bringToFront), "a way to bring the main window to the front");
  requireDesktopInput(static_cast<bool>(inputs_.pauseForPreview), "a pause that runs the main loop");
  requireDesktopInput(inputs_.windowKeys != nullptr, "the window's stop key");
  requireDesktopInput(inputs_.backingScaleFactor.has_value(), "the screen's backing scale factor");
  // The live touch indicators of running tests, drawn over the device preview.
  touches_ = std::make_unique<TouchIndicatorPublisher>(*inputs_.mainExecutor, touchClock_);
  makeServices();
  try {
    makeGates();
    makeUpdates();
    makeMainWindow();
    observeSecondLaunches();
    window_ = services_->makeWindow();
  } catch (...) {
    shutDown();
    throw;
  }
}

DesktopRoot::~DesktopRoot() { shutDown(); }

void DesktopRoot::trace(const char* step) const {
  if (inputs_.trace) inputs_.trace(step);
}

void DesktopRoot::makeServices() {
  trace("services");
  ApplicationInputs inputs;
  inputs.mainExecutor = inputs_.mainExecutor;
  inputs.secretStore = base::makeDefaultSecretStore();
  // The one HTTP transport of the process: the services and the update launcher share it.
  inputs.transport = environment::makeCurlTransport();
  inputs.touchIndicators = touches_->engineSide();
  // logind's sleep and wake: the engine drops its target before a system sleep and binds it
  // again after; without a system bus the listener says so once and the program goes on. The
  // screens' own sleep comes from the desktop's screen saver, else the display's power state:
  // after it the display wake probe checks the stream.
  inputs.sleepSignal = std::make_shared<platform::direct_stream::SleepSignalGroup>(
      std::vector<std::shared_ptr<platform::direct_stream::SystemSleepSignal>>{
          std::make_shared<platform::direct_stream::LogindSleepSignal>(*inputs_.mainExecutor),
          std::make_shared<platform::direct_stream::ScreenSaverWakeSignal>(*inputs_.mainExecutor)});
  // A held Escape stops a run: the X server's key state of the session where there is one
  // (whichever window has the keyboard), and the window's own key events, which are all a
  // session without an X server (Wayland) lets a program see.
  inputs.stopKeyHeld = base::stopKeySource(std::make_shared<base::XServerKeyState>(), inputs_.windowKeys);
  inputs.devicePreview = true;
  inputs.backingScaleFactor = inputs_.backingScaleFactor;
  inputs.pauseForPreview = inputs_.pauseForPreview;
  inputs.makeEditor = inputs_.makeEditor;
  inputs.presentAlert = inputs_.presentAlert;
  // The device agent's build ships among the bundle's resources ("QuarnelAgentBuild" or the
  // packed "QuarnelAgent.dat").
  inputs.resourceDirectory = inputs.bundle.resourcesDirectory;
  try {
    inputs.serviceEndpoints = environment::ServiceEndpoints::fromEnvironment();
  } catch (const std::exception& error) {
    throw LaunchRefusedError(error.what());
  }
  // Product analytics go to the configured ingestion endpoint over the process's transport,
  // breadcrumbs to the local crash report; both stay off without a project token.
  inputs.analyticsService =
      std::make_shared<environment::HttpAnalyticsService>(inputs.serviceEndpoints.analyticsEndpoint, inputs.transport);
  inputs.crashReporter =
      std::make_shared<environment::LocalCrashReporter>(environment::LocalCrashReporter::defaultFile());
  inputs.migrateLegacyData = [defaults = defaults_]() mutable { migrateLegacyDataIfNeeded(defaults); };
  inputs.runAfterLaunch = inputs_.runAfterLaunch;
  services_ = std::make_unique<ApplicationServices>(std::move(inputs));
}

// The requirement and local-network gates, in front of the project window.
void DesktopRoot::makeGates() {
  trace("view models");
  auto& analytics = services_->analytics();
  DesktopSeams desktop;
  desktop.openUrl = inputs_.openUrl;
  desktop.copyText = inputs_.copyText;
  desktop.track = [&analytics](const std::string& event, const std::vector<std::pair<std::string, std::string>>& properties) {
    environment::AnalyticsProperties props;
    for (const auto& [key, value] : properties) props[key] = value;
    if (auto known = environment::analyticsEventFromRawValue(event)) analytics.track(*known, props);
  };
  auto& main = *inputs_.mainExecutor;
  requirements_ = std::make_unique<MinimumRequirementsManager>(main, defaults_, RequirementProbes::system(), desktop);
  services_->agents().setRequirementsGate([requirements = requirements_.get()] { return requirements->finding(); });
  requirementsSubscription_ = requirements_->statuses().subscribe(
      [agents = &services_->agents()](const auto&) { agents->requirementsChanged(); });
  permissions_ = systemPermissionsManager(main, defaults_);
}

// Updates install below the install root the running program lives in; a program not
// installed that way says installation is not available. Once the new version is in place
// the loop ends, the services stop, and the process becomes the new version's program.
void DesktopRoot::makeUpdates() {
  auto& main = *inputs_.mainExecutor;
  runtimeConfig_ = std::make_shared<LiveRuntimeConfigSource>(main, services_->account().runtimeConfig());
  std::error_code noExecutable;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", noExecutable);
  FeedUpdateLauncher::Dependencies dependencies;
  dependencies.transport = services_->transport();
  dependencies.parseFeed = inputs_.parseFeed;
  dependencies.installer = std::make_shared<UpdateInstaller>(noExecutable ? std::nullopt : installRootOf(executable));
  dependencies.runningVersion = [] { return runningVersion(); };
  dependencies.relaunch = [this](const std::filesystem::path& program) {
    relaunchInto_ = program;
    inputs_.quit();
  };
  updateLauncher_ = std::make_shared<FeedUpdateLauncher>(main, std::move(dependencies));
  updates_ = std::make_unique<AppUpdateCoordinator>(main, runtimeConfig_, updateLauncher_, [] { return runningVersion(); },
                                                    std::make_shared<UserDefaultsAppUpdateDismissalStore>(defaults_));
  outages_ = std::make_unique<OutageCoordinator>(main, runtimeConfig_);
  // The outage the window announces also holds scheduled runs and trigger files back.
  services_->setOutageProbe([outages = outages_.get()] { return outages->outage().value().has_value(); });
}

void DesktopRoot::makeMainWindow() {
  auto& analytics = services_->analytics();
  mainWindow_ = std::make_unique<MainWindowRoot>(
      *requirements_, *permissions_, defaults_,
      MainWindowRoot::Seams{.track =
                                [&analytics](const std::string& event) {
                                  if (auto known = environment::analyticsEventFromRawValue(event)) analytics.track(*known);
                                },
                            .openNewInstance = [] { instances::NewQuarnelInstanceLauncher::launch(); },
                            .trackView = [&analytics](std::string_view name) { analytics.trackView(name); }});
}

// The primary's answer to a second launch: the instance with the smallest process id comes
// forward and starts a new, authorised instance.
void DesktopRoot::observeSecondLaunches() {
  trace("second-launch observer");
  auto baseRoot = environment::applicationSupportRoot();
  auto main = inputs_.mainExecutor;
  auto* mainWindow = mainWindow_.get();
  secondLaunchObserver_ = services_->instances().notificationCenter().addObserver(
      instances::secondLaunchNotificationName(),
      [main, mainWindow, baseRoot, bringToFront = inputs_.bringToFront](const instances::DistributedNotification& notice) {
        auto others = instances::RunningInstances::otherLivePids(baseRoot);
        if (!answersSecondLaunch(notice.object, instances::kBundleIdentifier, ::getpid(), others)) return;
        main->post([mainWindow, bringToFront] {
          bringToFront();
          mainWindow->openNewInstance();
        });
      });
  // Opening the program while it runs (the MCP server does, after writing a request) only
  // brings the primary's window forward.
  openObserver_ = services_->instances().notificationCenter().addObserver(
      instances::openAttemptNotificationName(),
      [main, baseRoot, bringToFront = inputs_.bringToFront](const instances::DistributedNotification& notice) {
        auto others = instances::RunningInstances::otherLivePids(baseRoot);
        if (!answersSecondLaunch(notice.object, instances::kBundleIdentifier, ::getpid(), others)) return;
        main->post(bringToFront);
      });
}

void DesktopRoot::applicationDidBecomeActive() {
  services_->applicationDidBecomeActive();
  updates_->applicationDidBecomeActive();
  outages_->applicationDidBecomeActive();
}

void DesktopRoot::shutDown() {
  if (isShutDown_ || !services_) return;
  isShutDown_ = true;
  if (secondLaunchObserver_) services_->instances().notificationCenter().removeObserver(*secondLaunchObserver_);
  secondLaunchObserver_.reset();
  if (openObserver_) services_->instances().notificationCenter().removeObserver(*openObserver_);
  openObserver_.reset();
  // The window's presence ends while the bus still runs; the view's own end later finds it
  // already gone.
  if (window_) window_->gone();
  services_->shutDown();
}

}  // namespace quarnel::shell
