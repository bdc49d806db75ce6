// The composition root: every process-wide service of the application made once, in the
// start-up order of the application shell, each handed its collaborators, and torn down again
// in the shut-down order. Nothing here decides behaviour; it makes the groups of services in
// order and connects them. Read the constructor top to bottom:
//
//   1. instances  (instance_services.hpp): the claims registry, the sweep of stale presence and
//      lock files, the cross-process bus, the authentication bridge, the hardware-claim watcher,
//      whose start reads the holders into the device lists (platform_services.hpp), made
//      between the registry and the start;
//   2. analytics and its "app_launched" event;
//   3. platform   (platform_services.hpp): the local-inference registry and the platform
//      configuration;
//   4. the environment's bootstrap document applied (a missing production document is fatal);
//   5. account    (account_services.hpp): sign-in, costs, inference, and the runtime
//      configuration, fetched by a launch task after the start-up has returned;
//   6. legacy data migrated and the data folders made;
//   7. devices    (platform_services.hpp): the device agent, builds, screen capture, sleep;
//   8. projects   (project_services.hpp): cloud sync, the stores, the editor, the run history;
//   9. preview    (preview_services.hpp), then the engine (engine_services.hpp) bound to it;
//  10. scheduling (scheduling_services.hpp), and the editor's runs connected to the engine;
//  11. agents     (agent_group.hpp), whose bridge startAgentServices() starts, posted last.
//
// Shut-down: the agents, the preview's waits, the engine's running test, then the hardware-claim
// watcher, the authentication bridge, the presence registry, the bus and the claims registry, in
// that order, then the sleep observer, cloud sync and the launch tasks; the groups are then
// destroyed in the reverse order of their making.
//
// Main executor only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/environment/environment.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/multi_instance_coordinator.hpp"
#include "app/projects/project_settings_view_model.hpp"
#include "app/projects/project_window.hpp"
#include "app/shell/editor_port.hpp"
#include "app/shell/launch_refused.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/secret_store.hpp"

namespace quarnel::environment {
class AnalyticsClient;
class AnalyticsService;
class CrashReporter;
}  // namespace quarnel::environment

namespace quarnel::automation {
class SleepInhibitor;
class TouchIndicators;
}  // namespace quarnel::automation

namespace quarnel::sync {
class CloudSyncViewModel;
}

namespace quarnel::platform::direct_stream {
class SystemSleepSignal;
}

namespace quarnel::shell {

class AccountServices;
class AgentGroup;
class DeviceListServices;
class DeviceServices;
class EngineServices;
class InstanceServices;
class PlatformServices;
class PreviewServices;
class ProjectServices;
class SchedulingServices;
namespace internal {
class TrackedAuthoringSessions;
}  // namespace internal

// What the platform the application runs on provides, and where it keeps its data.
struct ApplicationInputs {
  // The application-support root ("…/Quarnel"). The environment's folder functions read the
  // same root from the environment (XDG_DATA_HOME), so both must agree.
  std::filesystem::path baseRoot = environment::applicationSupportRoot();
  // The main loop: view models, observables and completions live on it.
  std::shared_ptr<base::Executor> mainExecutor;
  std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>();
  // Where tokens are kept: the Secret Service, or memory only where none answers; required.
  std::shared_ptr<base::SecretStore> secretStore;
  std::shared_ptr<environment::HttpTransport> transport;
  // The backend's fixed endpoints (user pool, identity pool, websites); the published ones
  // unless replaced.
  environment::ServiceEndpoints serviceEndpoints;
  // The bootstrap document to apply; none loads the cached or bundled one of the selected
  // environment.
  std::optional<environment::BootstrapConfig> bootstrap;
  // This instance; none is the process's own.
  std::optional<instances::InstanceIdentity> identity;
  // The file-system probe of the locality precheck; none: statfs and the mount table.
  instances::FilesystemLocalityPrecheck::Probe probe;
  // Shows a refused second instance why it ends, and returns once the person dismissed it;
  // required.
  instances::FilesystemLocalityPrecheck::AlertPresenter presentAlert;
  // Sleep and wake notices; none: the sleep observer is not made.
  std::shared_ptr<platform::direct_stream::SystemSleepSignal> sleepSignal;
  // Product analytics and crash reports; none sends nothing.
  std::shared_ptr<environment::AnalyticsService> analyticsService;
  std::shared_ptr<environment::CrashReporter> crashReporter;
  environment::ApplicationBundle bundle = environment::ApplicationBundle::main();
  // The runtime configuration's 60-second refresh loop on a thread of its own; off, it is
  // fetched once by the launch task.
  bool runtimeConfigLoop = true;
  // Where the launch tasks go (the orphaned devices' shut-down, the bootstrap document's cache
  // write and fetch): none posts each to the main loop, to run once the launch has returned. A
  // window holds them until its first frame is on screen. The runtime configuration is not one
  // of them: it starts once the launch has returned, whatever the window does.
  std::function<void(std::function<void()>)> runAfterLaunch;
  // The one-time copy of an earlier build's data, run just before the data folders are made;
  // none copies nothing.
  std::function<void()> migrateLegacyData;
  // Where the iOS device agent's build ships.
  std::optional<std::filesystem::path> resourceDirectory;
  // Holds idle sleep off while a test runs; none: logind's inhibitor on the system bus.
  std::shared_ptr<automation::SleepInhibitor> sleepInhibitor;
  // Whether the tester holds the stop key (Escape) this moment (EngineInputs); required.
  std::function<bool()> stopKeyHeld;
  // The live touches of running tests, drawn over the device preview; none draws nothing.
  std::shared_ptr<automation::TouchIndicators> touchIndicators;
  // Makes the process's one test editor from the collaborators the root hands it; required.
  EditorFactory makeEditor;
  // The window's device preview: the bound device's screen, and the connection a run the
  // user starts waits for. Off where the process shows no window.
  bool devicePreview = false;
  // One pause of the device binding's wait for the preview's first frame (EngineInputs): the
  // window's nested event loop; none where the main loop cannot run work inside a task.
  std::function<void(base::Clock::Duration)> pauseForPreview;
  // Pixels a point of the tile grids the engine composes for the AI: the primary screen's
  // device pixel ratio, vision::ImageUtils::kNoScreenBackingScaleFactor in a process without a
  // screen (backingScaleFactorOf); required.
  std::optional<double> backingScaleFactor;
};

// The tile grids' backing scale factor for a process whose primary screen has this device
// pixel ratio, or none without a screen.
double backingScaleFactorOf(std::optional<double> primaryScreenPixelRatio);

// The services of later subsystems that a project window talks to. They are made by those
// subsystems' own roots; absent ones leave the window's matching slots empty.
struct LaterWindowServices {
  projects::WindowScheduling* scheduler = nullptr;
  projects::DueRunMonitor* scheduleMonitor = nullptr;
  projects::TriggerFileWatch* fileWatcher = nullptr;
  // none because the agents read the open project from the process's one editor (AgentGroup)
  projects::AgentContextSource* agentContextWriter = nullptr;
  // none because library requests edit the process's one editor (currentProjectEditor)
  projects::RunRequestEditorSource* runRequestWatcher = nullptr;
  projects::AgentImportWatch* agentImporter = nullptr;
  projects::AgentRunReports* agentFeedback = nullptr;
  std::function<void()> loadTemplates;
};

class ApplicationServices {
 public:
  // Starts everything; throws LaunchRefusedError when the coordinator or the environment
  // refuses the launch (nothing is left running then).
  explicit ApplicationServices(ApplicationInputs inputs, LaterWindowServices later = {});
  // Shuts down if that has not happened yet.
  ~ApplicationServices();
  ApplicationServices(const ApplicationServices&) = delete;
  ApplicationServices& operator=(const ApplicationServices&) = delete;

  // The termination steps; once.
  void shutDown();
  // What shutDown() stopped, in order (the names of the stopped services), for diagnostics.
  const std::vector<std::string>& shutDownSteps() const { return shutDownSteps_; }
  // The launch sequence's last task: the agent bridge starts (recovery of unfinished results,
  // the run-request watcher, the first activity snapshot).
  void startAgentServices();

  // Whether the backend declared an outage (the window's notice shows it): scheduled runs and
  // trigger files wait while it answers true. Main executor; none: never.
  void setOutageProbe(std::function<bool()> outageActive) { outageActive_ = std::move(outageActive); }
  bool outageActive() const { return outageActive_ && outageActive_(); }

  // The application became active (on Linux: its window became the active one): the hardware
  // claim watcher re-reads the device holders, the suites and the scheduler's events reload, and
  // every observer installed below hears it. Main executor.
  void applicationDidBecomeActive();
  // Calls `action` at every activation of the application until the subscription ends.
  [[nodiscard]] base::Subscription observeDidBecomeActive(std::function<void()> action);

  // The services of one main window, over this graph.
  projects::ProjectWindowServices windowServices();
  // The services of one project settings sheet, over this graph.
  projects::ProjectSettingsViewModelServices settingsServices();
  // A new main window showing the process's editor; the caller shows it.
  std::unique_ptr<projects::ProjectWindow> makeWindow();
  // The cloud-backup views' model of one window, over the process's sync service; a failed
  // backup is reported to product analytics.
  std::unique_ptr<sync::CloudSyncViewModel> makeCloudSyncModel();

  // The groups, in the order of their making.
  base::Executor& mainExecutor() { return *inputs_.mainExecutor; }
  // The process's one HTTP transport, which every service of this graph is handed.
  const std::shared_ptr<environment::HttpTransport>& transport() const { return inputs_.transport; }
  // Where the backend's fixed services are, for the window's links to the website.
  const environment::ServiceEndpoints& serviceEndpoints() const { return inputs_.serviceEndpoints; }
  InstanceServices& instances() { return *instances_; }
  environment::AnalyticsClient& analytics() { return *analytics_; }
  PlatformServices& platform() { return *platform_; }
  AccountServices& account() { return *account_; }
  DeviceServices& devices() { return *devices_; }
  ProjectServices& projects() { return *projects_; }
  // The window's device preview; none without ApplicationInputs::devicePreview.
  PreviewServices* preview() { return preview_.get(); }
  // The run engine: its worker (strand), command center, test execution and active target;
  // see engine_services.hpp for what runs where.
  EngineServices& engine() { return *engine_; }
  SchedulingServices& scheduling() { return *scheduling_; }
  AgentGroup& agents() { return *agents_; }

 private:
  void startAnalytics();
  // Hands `body` to the launch tasks; it runs on the main loop after the launch, unless the
  // graph has stopped or gone by then.
  void launchTask(const char* what, std::function<void()> body);
  void applyEnvironment();
  void makeDataFolders();
  void makeEngine();
  void makeScheduling();
  void makeAgents();
  void observeActivations();
  // Library requests edit the window's editor once a window offers one, the root's until then.
  std::shared_ptr<projects::ProjectEditor> currentProjectEditor() const;

  ApplicationInputs inputs_;
  LaterWindowServices later_;
  bool isShutDown_ = false;
  std::vector<std::string> shutDownSteps_;
  std::function<bool()> outageActive_;
  // Counts the activations; each one is told to every observer.
  base::Observable<std::uint64_t> activations_{0};
  std::vector<base::Subscription> activationObservers_;
  // The environment whose bootstrap document the launch task fetches anew; none: no refresh.
  std::optional<environment::QuarnelEnvironment> refreshBootstrapFor_;
  // Expires with the graph: a launch task left queued behind a launch that stopped runs nothing.
  std::shared_ptr<const bool> launchAlive_ = std::make_shared<const bool>(true);
  // The bundled document the launch used in place of a missing or broken cache; cached by the
  // launch task, ahead of its refresh.

  // Declared in the order of making, so that the groups are destroyed in the reverse order.
  std::unique_ptr<InstanceServices> instances_;
  // Before the rest, over the registry: the coordinator's start reads the holders into them.
  std::unique_ptr<DeviceListServices> deviceLists_;
  std::unique_ptr<environment::AnalyticsClient> analytics_;
  std::unique_ptr<PlatformServices> platform_;
  std::unique_ptr<AccountServices> account_;
  std::unique_ptr<DeviceServices> devices_;
  std::unique_ptr<ProjectServices> projects_;
  // Before the engine, which shows the bound device in it.
  std::unique_ptr<PreviewServices> preview_;
  // Before the scheduler that runs tests through it.
  std::unique_ptr<EngineServices> engine_;
  std::unique_ptr<SchedulingServices> scheduling_;
  // After the scheduler it runs agent requests through, so it goes first.
  std::unique_ptr<AgentGroup> agents_;
  // The agents' session tracker as the windows' project models count and stop its sessions.
  std::unique_ptr<internal::TrackedAuthoringSessions> authoringSessions_;
};

}  // namespace quarnel::shell
