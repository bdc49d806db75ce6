/*
 * Builds the models behind the program's window over a folder of the caller's, with local
 * replacements for probes, installer, devices and servers. A scene name becomes a state; the
 * constructor turns that state into defaults, projects, accounts and services, each made after
 * what it is handed, and near the end writes run history and costs. Outward effects, such as
 * opening a URL or quitting, add a line to one shared call list instead of happening. Later calls
 * change this world step by step or read its files and services back. Tool flags sit behind a
 * mutex that the probe closures share.
 */
#include "app/ui/qt/testing/fixture_shell.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <mutex>

#include <unistd.h>

#include "app/environment/auth_manager.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/testing/recording_auth_events.hpp"
#include "app/environment/testing/test_support.hpp"
#include "app/sync/cloud_sync_api_client.hpp"
#include "app/sync/cloud_sync_storage.hpp"
#include "app/sync/project_archiver.hpp"
#include "base/serial_queue.hpp"
#include "app/ui/account/account_view_model.hpp"
#include <nlohmann/json.hpp>

#include "app/capture/capture_storage.hpp"
#include "app/capture/streaming_video_encoder.hpp"
#include "app/vision/image.hpp"
#include "app/healing/healing_records.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/costs/cost_storage.hpp"
#include "app/projects/testing/activations.hpp"
#include "base/files.hpp"

namespace quarnel::ui::qt::testing {

using environment::AppUpdateInfo;

// Held by shared pointer, so a probe closure keeps it alive by itself. The mutex lets a probe read
// a tool flag while installAndroidTools changes it, whichever thread the probe runs on.
struct FixtureShell::Machine {
  std::mutex mutex;
  FixtureState state;
};

namespace {

// The offered 9.0.0 is above the 1.0.0 build 1 that the update coordinator is told is running, so
// the offer is newer at each severity.
AppUpdateInfo release(environment::AppUpdateSeverity severity) {
  AppUpdateInfo info;
  info.latestVersion = "9.0.0";
  info.latestBuild = 1;
  info.severity = severity;
  info.downloadUrl = "https://example.invalid/quarnel-9.0.0.tar.gz";
  info.releaseNotes = "Faster runs and a new look.";
  return info;
}

// The payload is public so that the fixture's setters can edit it in place. Readers get a copy
// from currentPayload, so a copy taken earlier does not change with it.
class FixtureConfig final : public shell::RuntimeConfigSource {
 public:
  FixtureConfig(std::optional<AppUpdateInfo> info, std::optional<environment::OutageInfo> outage, QStringList& calls)
      : calls_(calls) {
    payload.appUpdate = std::move(info);
    payload.outage = std::move(outage);
  }
  std::optional<environment::RuntimeConfigPayload> currentPayload() override { return payload; }
  // Completes synchronously: done runs before refresh returns, and the payload stays as the
  // setters left it.
  void refresh(std::function<void()> done) override {
    calls_ << "refresh configuration";
    done();
  }
  environment::RuntimeConfigPayload payload;

 private:
  // A reference to the fixture's own list, so this object must not be used once the fixture is
  // gone.
  QStringList& calls_;
};

class NoLauncher final : public shell::AppUpdateLauncher {
 public:
  explicit NoLauncher(QStringList& calls) : calls_(calls) {}
  // For the standard offer this records "install 9.0.0", and nothing is downloaded or run.
  void launchUpdate(const AppUpdateInfo& info) override { calls_ << "install " + QString::fromStdString(info.latestVersion); }

 private:
  QStringList& calls_;
};

class FixtureProbe final : public shell::LocalNetworkProbe {
 public:
  explicit FixtureProbe(std::function<void(shell::ProbeState, bool)>* slot) : slot_(slot) {}
  // Nothing is probed. The callback is parked in the fixture's slot, and a second start replaces
  // the first one's callback there.
  void start(std::function<void(shell::ProbeState, bool)> report) override { *slot_ = std::move(report); }
  void cancel() override {}

 private:
  std::function<void(shell::ProbeState, bool)>* slot_;
};

class NoPrompt final : public shell::LocalNetworkPrompt {
 public:
  void provoke() override {}
  void reset() override {}
  void openPrivacySettings() override {}
};

}  // namespace

// The state builds up down the function and each return hands back what was set so far, so a
// scene's place in the order decides what it holds. "sign-in", for example, returns with tools and
// permission but before any project is added, while "projects" also gets Shop and Banking. An
// unknown name gives nullopt.
std::optional<FixtureState> fixtureScene(const std::string& name) {
  FixtureState state;
  if (name == "requirements") return state;
  if (name == "requirements-linux") {
    state.mac = false;
    state.adb = true;
    return state;
  }
  if (name == "requirements-android") {
    state.iosEnabled = false;
    state.adb = true;
    return state;
  }
  // The scenes from here on have both Android tools and iOS switched off, so the Xcode answers no
  // longer belong to an enabled platform.
  state.adb = state.emulator = true;
  state.iosEnabled = false;
  if (name == "permissions") return state;
  state.granted = true;
  if (name == "sign-in") {
    state.signedIn = false;
    return state;
  }
  state.projects = {"Shop", "Banking"};
  // Finding the prefix at position 0 is a starts-with test, so each scene whose name begins with
  // "authoring" or "local-support" lands here without being listed.
  if (name == "projects" || name == "modal" || name == "section-card" || name == "glass" || name == "folder-panel" ||
      name.rfind("authoring", 0) == 0 || name.rfind("local-support", 0) == 0)
    return state;
  // The editor's scenes draw the editor screen over the projects state.
  if (name.rfind("editor", 0) == 0) return state;
  if (name == "project-open" || name == "project-settings" || name == "project-deletion" || name == "due-run" ||
      name == "agent-badge" || name == "agent-panels" || name == "agent-panels-due-run" || name == "account-backups") {
    state.openProject = "Shop";
    return state;
  }
  if (name == "history" || name == "test-analytics" || name.rfind("playback", 0) == 0 || name == "low-disk" ||
      name == "test-costs" || name == "suite-costs" || name == "cost-dashboard" || name == "cost-dashboard-empty" ||
      name == "healing" || name == "project-analytics" || name == "suite-edit" || name == "suite-edit-dashboard" ||
      name == "suite-analytics") {
    // Costs need the history runs as well, because writeCostRuns returns early when there is no
    // history test to charge. The spread is likewise written from within writeHistoryRuns, so
    // neither flag has an effect without historyRuns.
    state.openProject = "Shop";
    state.historyRuns = true;
    state.suiteSpread = name == "suite-analytics";
    state.lowDisk = name == "low-disk";
    state.costs = name == "test-costs" || name == "suite-costs" || name == "cost-dashboard" || name == "project-analytics";
    return state;
  }
  if (name == "update-optional" || name == "update-sheet" || name == "update-downloading") {
    state.update = release(environment::AppUpdateSeverity::recommended);
    // 9 << 20 is 9,437,184 and 20 << 20 is 20,971,520, so the download stands at 45 percent.
    if (name == "update-downloading") state.updateProgress = {shell::UpdateProgress::Phase::downloading, 9 << 20, 20 << 20, ""};
    return state;
  }
  if (name == "update-required" || name == "outage") {
    // The outage scene keeps the forced update, so both hold at once, and clearOutage then leaves
    // the update in the payload. The outage's title is only blanks, which makes this the scene for
    // a title with nothing to show.
    state.update = release(environment::AppUpdateSeverity::forced);
    if (name == "outage") state.outage = environment::OutageInfo{"  ", "We are restoring the test service."};
    return state;
  }
  return std::nullopt;
}

FixtureShell::FixtureShell(const FixtureState& state, const std::filesystem::path& folder, bool animations,
                           QObject* parent)
    : QObject(parent), machine_(std::make_shared<Machine>()) {
  machine_->state = state;
  // The scene's switches are written before the managers that receive these defaults are made, so
  // the values are already there when those are constructed.
  base::UserDefaults defaults(folder / "defaults.json");
  defaults.setBoolean(shell::MinimumRequirementsManager::kIOSEnabledKey, state.iosEnabled);
  defaults.setBoolean(shell::MinimumRequirementsManager::kAndroidEnabledKey, state.androidEnabled);
  defaults.setBoolean(shell::PermissionsManager::kLastGrantedKey, state.granted);

  shell::RequirementProbes probes;
  auto machine = machine_;
  // Takes a pointer to one of the state's bool members and reads it under the lock at the time of
  // the call, not when the probes are built. That is how installAndroidTools changes what the next
  // probe answers. It captures the shared pointer rather than this.
  auto has = [machine](bool FixtureState::*tool) {
    std::lock_guard lock(machine->mutex);
    return machine->state.*tool;
  };
  // The arguments are ignored. "xcode-select" answers for the xcode flag and any other command for
  // the license flag, with exit code 0 for true and 1 for false.
  probes.run = [has](const std::string& command, const std::vector<std::string>&) {
    if (command == "xcode-select") {
      return shell::RequirementProbes::CommandResult{has(&FixtureState::xcode) ? 0 : 1, "/Applications/Xcode.app"};
    }
    return shell::RequirementProbes::CommandResult{has(&FixtureState::license) ? 0 : 1, ""};
  };
  // Matched by the end of the path, so the folder in front may be any. A path with neither ending
  // is reported as missing.
  probes.fileExists = [has](const std::string& path) {
    if (path.ends_with("CommandLineTools/usr/bin/clang")) return has(&FixtureState::commandLineTools);
    if (path.ends_with("Contents/Developer/usr/bin/xcodebuild")) return has(&FixtureState::xcode);
    return false;
  };
  probes.applicationLocation = [has](const std::string&) {
    return has(&FixtureState::xcode) ? std::optional<std::string>("/Applications/Xcode.app") : std::nullopt;
  };
  probes.adbPath = [has] { return has(&FixtureState::adb) ? std::optional<std::string>("/sdk/adb") : std::nullopt; };
  probes.emulatorPath = [has] {
    return has(&FixtureState::emulator) ? std::optional<std::string>("/sdk/emulator") : std::nullopt;
  };
  // Copied once, unlike the tool flags: the host stays what the scene says for the fixture's whole
  // life.
  probes.hostIsMacOS = state.mac;
  shell::DesktopSeams seams;
  seams.openUrl = [this](const std::string& url) { calls_ << "open " + QString::fromStdString(url); };
  seams.copyText = [this](const std::string& text) { calls_ << "copy " + QString::fromStdString(text); };
  seams.track = [this](const std::string& event, const auto&) { calls_ << "track " + QString::fromStdString(event); };
  requirements_ = std::make_unique<shell::MinimumRequirementsManager>(main_, defaults, probes, seams);
  // Each probe the factory makes gets the address of the same slot, so grantPermission reaches
  // whichever probe was started last.
  permissions_ = std::make_unique<shell::PermissionsManager>(
      main_, defaults, [this] { return std::make_unique<FixtureProbe>(&probeReport_); }, std::make_unique<NoPrompt>());
  config_ = std::make_shared<FixtureConfig>(state.update, state.outage, calls_);
  updates_ = std::make_unique<shell::AppUpdateCoordinator>(
      main_, config_, std::make_shared<NoLauncher>(calls_), [] { return shell::AppVersion::fromShortVersion("1.0.0", 1); },
      std::make_shared<shell::UserDefaultsAppUpdateDismissalStore>(defaults));
  outages_ = std::make_unique<shell::OutageCoordinator>(main_, config_);
  schemaCenter_ = std::make_unique<model::SchemaCompatibilityCenter>(main_);
  schemaAlert_ = std::make_unique<SchemaAlertModel>(*schemaCenter_, config_, *updates_, main_);
  root_ = std::make_unique<shell::MainWindowRoot>(
      *requirements_, *permissions_, defaults,
      shell::MainWindowRoot::Seams{.track = [this](const std::string& event) { calls_ << "track " + QString::fromStdString(event); },
                                   .openNewInstance = [this] { calls_ << "new instance"; },
                                   .trackView = [this](std::string_view name) {
                                     // A string_view need not end in a null character, so its
                                     // length is passed along.
                                     calls_ << "view " + QString::fromUtf8(name.data(), qsizetype(name.size()));
                                   }});
  ShellSeams shellSeams;
  shellSeams.openUrl = [this](const QString& url) { calls_ << "open " + url; };
  shellSeams.copyText = [this](const QString& text) { calls_ << "copy " + text; };
  shellSeams.quit = [this] { calls_ << "quit"; };
  shellSeams.helpUrl = "https://example.invalid/docs";
  shellSeams.versionText = "Quarnel 1.0.0 (build 1)";
  shellSeams.animations = animations;
  // Set before the address goes into the seams, so the model is built with the scene's progress
  // already in place.
  updateProgress_.set(state.updateProgress);
  shellSeams.updateProgress = &updateProgress_;
  model_ = std::make_unique<ShellModel>(*requirements_, *permissions_, *updates_, *outages_, *root_, shellSeams);
  // Touches get a clock and an executor apart from main_, so a test can step them with
  // advanceTouchClock without moving anything else.
  touches_ = std::make_unique<shell::TouchIndicatorPublisher>(touchMain_, touchClock_);
  components_ = std::make_unique<ComponentsModel>(*touches_);

  // The project window over a projects root of its own.
  projectsRoot_ = folder / "Projects";
  std::filesystem::create_directories(projectsRoot_);
  projectFiles_ = std::make_unique<projects::ProjectFileManager>([root = projectsRoot_] { return root; }, nullptr);
  projects::ProjectManagerServices projectServices;
  projectServices.mainExecutor = &main_;
  projectServices.files = projectFiles_.get();
  projectServices.observeDidBecomeActive = projects::internal::neverActivated;
  projectServices.schemaCompatibility = schemaCenter_.get();
  projectServices.authoring = &authoring_;
  projectModel_ = projects::ProjectManagerViewModel::create(projectServices);
  editor_ = std::make_shared<projects::ProjectEditor>();
  // Each project is closed again after its creation, so that only openProject, when the scene
  // names one, is left open at the end.
  for (const auto& name : state.projects) {
    projectModel_->createProject(name, *editor_);
    projectModel_->closeProject(*editor_);
  }
  if (state.openProject) projectModel_->createProject(*state.openProject, *editor_);
  // Asked for after the last creation, so the list of available projects takes in all the folders
  // made above.
  projectModel_->refreshAvailableProjects();
  signedIn_.set(state.signedIn);
  projects::ProjectWindowPeers peers;
  peers.mainExecutor = &main_;
  peers.viewModel = projectModel_;
  peers.editor = editor_;
  peers.isAuthenticated = &signedIn_;
  peers.agentControllerLabel = &agentLabel_;
  presentation_ = std::make_unique<projects::ProjectManagerViewPresentation>(peers);
  // The account forms against the loopback backend through the real auth manager; the window
  // follows the manager's sign-in, as the program's does.
  backend_ = std::make_unique<environment::test::BackendFixture>();
  // Called before the auth manager and the sync client are made, so they start from the loopback
  // configuration. A fixture that sets a configuration of its own has to be made after this one,
  // or this call would replace it.
  backend_->configure();
  backend_->backend.addUser("ada@example.com", "correct horse 1");
  backend_->backend.addUser("new@example.com", "kept password 1", false);
  // The aliasing constructor with an empty owner yields a pointer to main_ that owns nothing.
  // Dropping the last copy deletes nothing, and main_ has to outlive everything that holds one.
  std::shared_ptr<base::Executor> main(std::shared_ptr<void>(), &main_);
  // One transport of the fixture's own for the sign-in and the sync calls, as the program's root
  // makes one for its graph.
  auto transport = environment::makeCurlTransport();
  auth_ = environment::QuarnelAuthManager::create(
      {transport, std::make_shared<base::SystemClock>(), main, std::make_shared<environment::test::RecordingAuthEvents>(),
       environment::makeProcessLocalRefreshLock(), &analytics_, backend_->secrets, backend_->endpoints});
  account_ = std::make_unique<account::AccountViewModel>(account::AccountServices{.auth = auth_, .main = &main_});
  accountForms_ = std::make_unique<AccountFormsModel>(*account_);
  // Only a true is passed on. A scene may start signed in while the auth manager has no session,
  // and forwarding its false would sign the window out. Lowering the flag is left to the signOut
  // seam below.
  authSubscription_ = auth_->isAuthenticatedObservable().subscribe([this](bool signedIn) {
    if (signedIn) signedIn_.set(true);
  });
  auto& cloud = backend_->backend;
  cloud.enableSync(folder / "Cloud");
  // The token expires 24 hours from now, given in whole seconds since the epoch. Sync gets this
  // one token through its idToken seam, so its calls do not depend on anybody signing in through
  // the forms.
  auto token = cloud.makeToken(cloud.subjectOf("ada@example.com"),
                               std::chrono::duration_cast<std::chrono::seconds>(
                                   (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                                   .count(),
                               "id");
  auto clock = std::make_shared<base::SystemClock>();
  // The network client gets an empty weak pointer where an auth manager would go, since the token
  // comes from the seam instead. The base URL is a copy of the origin taken here.
  auto api = std::make_shared<sync::CloudSyncAPIClient>(sync::CloudSyncAPIClient::Dependencies{
      .transport = transport,
      .networkClient =
          std::make_shared<environment::QuarnelNetworkClient>(transport, std::weak_ptr<environment::QuarnelAuthManager>{}),
      .clock = clock,
      .idToken = [token]() -> std::optional<std::string> { return token; },
      .baseUrl = [origin = cloud.origin()] { return origin; },
  });
  // The worker is assigned to syncWorker_ inside the initializer, so the fixture keeps a share of
  // the same queue that the service uses. The destructor needs it to wait for the last job.
  syncService_ = sync::CloudSyncService::create({
      .mainExecutor = main,
      .worker = syncWorker_ = std::make_shared<base::SerialQueue>("cloud sync"),
      .clock = clock,
      .apiClient = api,
      .archiver = std::make_shared<sync::ProjectArchiver>(),
      .storage = std::make_shared<sync::CloudSyncStorage>([folder] { return folder; }),
      .userRoot = [folder] { return folder; },
  });
  // Sync is told of a sign-in directly, whatever signedIn_ holds, so the backups do not need one
  // through the account forms.
  syncService_->handleAuthChange(true);
  cloudSync_ = std::make_unique<sync::CloudSyncViewModel>(
      syncService_, main, [this](const std::string& area, const std::string& code) {
        calls_ << "trackError " + QString::fromStdString(area + "/" + code);
      });
  cloudBackups_ = std::make_unique<CloudBackupsModel>(*cloudSync_);
  ProjectScreenSeams screenSeams;
  screenSeams.shown = [this] { calls_ << "shown"; };
  screenSeams.gone = [this] { calls_ << "gone"; };
  // Follows signedIn_ and not the auth manager, so the window shows the same demo address
  // whichever account signed in.
  screenSeams.accountEmail = [this]() -> std::optional<std::string> {
    if (!signedIn_.value()) return std::nullopt;
    return "demo@quarnel.test";
  };
  // The new value is dropped: the observer learns only that something changed and can ask
  // accountEmail for the current answer.
  screenSeams.observeAccountEmail = [this](std::function<void()> changed) {
    return signedIn_.subscribe([changed = std::move(changed)](bool) { changed(); });
  };
  // The flag goes down last, after the auth manager was asked to sign out and the forms were sent
  // back to the login. Since the subscription above ignores a false, the window would stay signed
  // in without that last line.
  screenSeams.signOut = [this] {
    calls_ << "sign out";
    auth_->signOut();
    account_->returnToLogin();
    signedIn_.set(false);
  };
  screenSeams.accountPanelShown = [this] { calls_ << "account shown"; };
  projectScreen_ = std::make_unique<ProjectScreenModel>(*presentation_, screenSeams);

  auto recordings = folder / "Recordings";
  // The lower-case "payments" makes the sorting visible: compared by bytes it comes after
  // "Settings", compared without case before it.
  for (const char* name : {"Checkout flow", "Onboarding", "payments", "Settings"}) std::filesystem::create_directories(recordings / name);
  folderPanel_ = std::make_unique<QtFolderPanel>(recordings);
  // Closing without a choice stores an empty answer. Otherwise only the folder's own name is kept,
  // so a choice of Recordings/Onboarding is answered as "Onboarding" and tests need not know the
  // temporary path.
  QObject::connect(folderPanel_.get(), &QtFolderPanel::closed, this, [this](const QString& chosen) {
    folderAnswer_ = chosen.isEmpty() ? QString() : QString::fromStdString(std::filesystem::path(chosen.toStdString()).filename().string());
  });

  EditorOverlaySeams overlaySeams;
  overlaySeams.storage = &historyStorage_;
  // The project is looked up at each call, so the overlays follow whichever one is open at that
  // moment and get nullopt when none is.
  overlaySeams.projectFolder = [this]() -> std::optional<std::filesystem::path> {
    const auto& project = projectModel_->project.value();
    if (!project) return std::nullopt;
    return project->path;
  };
  // Returns the list as it is at the call, so tests added by writeHistoryRuns or removed by
  // deleteTest show up without the seam being set again.
  overlaySeams.tests = [this] { return historyTests_; };
  overlaySeams.editorChanges = &editorChanges_;
  overlaySeams.now = [] { return std::chrono::system_clock::now(); };
  // Run history and captures are stored apart, so both are deleted here. Without an open project
  // there is nothing to delete, but done is still called, so a caller waiting for it can go on.
  overlaySeams.resetTestData = [this](const model::Test& test, std::function<void()> done) {
    calls_ << "reset " + QString::fromStdString(test.name());
    if (const auto& project = projectModel_->project.value()) {
      historyStorage_.deleteHistory(test.id(), project->path);
      capture::CaptureStorage::deleteCaptures(test.id(), project->path);
    }
    done();
  };
  overlaySeams.trackView = [this](std::string_view name) { calls_ << "view " + QString::fromUtf8(name.data(), qsizetype(name.size())); };
  // The bus works in a folder under the fixture's own, apart from instances that use another one.
  // Center, bus, storage and service are each made before the object that is handed them, so this
  // order has to stay.
  busCenter_ = std::make_unique<instances::DistributedNotificationCenter>(folder / "Bus", "fixture");
  bus_ = std::make_unique<instances::CrossProcessBus>(*busCenter_, instances::InstanceIdentity::make(::getpid()));
  suiteStorage_ = std::make_unique<suites::SuiteStorage>(nullptr, nullptr);
  suites_ = std::make_unique<suites::SuiteService>(suites::SuiteService::Services{
      &main_, suiteStorage_.get(), bus_.get(),
      [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
      [] { return std::chrono::system_clock::now(); }});
  overlaySeams.suites = suites_.get();
  // The save is only recorded and no file is written. An id that matches no history test adds no
  // line.
  overlaySeams.saveTestWithId = [this](const base::Uuid& id) {
    for (const auto& test : historyTests_)
      if (test->id() == id) calls_ << "save " + QString::fromStdString(test->name());
  };
  overlaySeams.deleteTest = [this](const model::TestPtr& test) {
    calls_ << "delete test " + QString::fromStdString(test->name());
    std::erase(historyTests_, test);
  };
  // Only recorded: the stored runs stay as they are, and done is called before the seam returns.
  overlaySeams.resetSuiteData = [this](const base::Uuid&, std::function<void()> done) {
    calls_ << "reset suite";
    done();
  };
  overlaySeams.resetProjectData = [this](std::function<void()> done) {
    calls_ << "reset project";
    if (const auto& project = projectModel_->project.value())
      for (const auto& test : historyTests_) historyStorage_.deleteHistory(test->id(), project->path);
    done();
  };
  costs_ = std::make_shared<costs::CostEstimationService>(std::make_shared<base::SystemClock>(),
                                                          [root = projectsRoot_] { return root; });
  overlaySeams.costFigures = costs_.get();
  CostDashboardHost::Seams dashboardSeams;
  dashboardSeams.mainExecutor = &main_;
  dashboardSeams.clock = std::make_shared<base::SystemClock>();
  dashboardSeams.globalAnalytics = [this] { return costs_->globalAnalytics(); };
  dashboardSeams.trackView = overlaySeams.trackView;
  dashboardSeams.dismiss = [this] { projectScreen_->dismissOverlay(QStringLiteral("costDashboard")); };
  costDashboards_ = std::make_unique<CostDashboardHost>(dashboardSeams);

  // The settings sheet's stand-in devices and folder picker.
  auto android = folder / "ShopAndroid";
  std::filesystem::create_directories(android / "app");
  // A minimal Android module with an application id to find. With pickedFolder_ set to
  // "ShopAndroid", the chooseDirectory seam below answers with the folder that holds it.
  base::writeFileAtomically(android / "app" / "build.gradle",
                            "android {\n  defaultConfig {\n    applicationId \"com.example.shop\"\n  }\n}\n");
  settingsStorage_ = std::make_unique<projects::ProjectSettingsStorage>(nullptr);
  ProjectSettingsHost::Seams settingsSeams;
  settingsSeams.presentation = presentation_.get();
  settingsSeams.editor = editor_.get();
  settingsSeams.settingsServices.mainExecutor = &main_;
  settingsSeams.settingsServices.storage = settingsStorage_.get();
  settingsSeams.settingsServices.bus = bus_.get();
  settingsSeams.settingsServices.observeDidBecomeActive = projects::internal::neverActivated;
  auto& devices = settingsSeams.settingsServices.devices;
  const std::vector<std::string> avds{"Pixel_7_API_34", "Tablet_API_33"};
  devices.avds.current = [avds] { return avds; };
  // The list is fixed for the fixture's life, so the observer has nothing to hear and an empty
  // subscription is enough.
  devices.avds.observe = [](std::function<void(const std::vector<std::string>&)>) { return base::Subscription(); };
  // One of the two emulators is reported as held by another instance and the other has no entry,
  // so the settings sheet meets both a taken and a free device.
  instances::ClaimHolderInfo holder{instances::ClaimKind::emulator, "Tablet_API_33", base::Uuid::random(), "Quarnel #4242",
                                    4242, {}, {}, {}};
  devices.emulatorHolders.current = [holder] { return projects::SettingsDeviceHolders{{"Tablet_API_33", holder}}; };
  devices.emulatorHolders.observe = [](std::function<void(const projects::SettingsDeviceHolders&)>) {
    return base::Subscription();
  };
  devices.listAVDs = [avds] { return avds; };
  // Both tools are required, and they are read under the lock at each call, so installAndroidTools
  // takes effect the next time the sheet asks.
  devices.androidToolsFound = [machine = machine_] {
    std::lock_guard lock(machine->mutex);
    return machine->state.adb && machine->state.emulator;
  };
  settingsSeams.trackView = overlaySeams.trackView;
  settingsSeams.chooseDirectory = [this, folder](const std::string& title) -> std::optional<std::string> {
    calls_ << "choose folder " + QString::fromStdString(title);
    // An empty pickedFolder_ plays the user who cancels the picker. Any other value is joined to
    // the fixture's folder; the request is recorded in both cases.
    if (pickedFolder_.empty()) return std::nullopt;
    return (folder / pickedFolder_).string();
  };
  projectSettings_ = std::make_unique<ProjectSettingsHost>(settingsSeams);

  schedulerStorage_ = std::make_unique<scheduler::SchedulerStorage>(nullptr);
  monitor_ = std::make_unique<scheduler::GlobalScheduleMonitor>(scheduler::GlobalScheduleMonitorCollaborators{
      main_, monitorClock_, *schedulerStorage_, [root = projectsRoot_] { return root; }, [] { return true; },
      [this] { return schedulerExecuting_; }});
  monitor_->onSwitchToProject = [this](const std::string& name) { calls_ << "switch to " + QString::fromStdString(name); };
  // The dialog and the monitor read the same schedulerExecuting_ at each call, so they agree on
  // whether a run is under way.
  dueRun_ = std::make_unique<DueRunDialog>(*monitor_, main_, [this] { return schedulerExecuting_; });
  importModel_ = std::make_unique<agent_bridge::AgentImportProgressModel>(main_, monitorClock_,
                                                                         [this] { calls_ << "cancel builds"; });
  importPanel_ = std::make_unique<ImportProgressPanel>(*importModel_);
  // The scene's value is set before the overlays model is made, and the seam is filled in before
  // the model receives the seams on the line after.
  lowDiskShedding_.set(state.lowDisk);
  overlaySeams.lowDiskShedActive = &lowDiskShedding_;
  editorOverlays_ = std::make_unique<EditorOverlaysModel>(overlaySeams);
  // Both writers come after the services, because the first uses the suites and the history
  // storage made above. The order between them matters too: the costs are charged to the first
  // test that writeHistoryRuns creates.
  if (state.historyRuns) writeHistoryRuns();
  if (state.costs) writeCostRuns();

  // The gates' statuses as the fixture describes them, at once.
  requirements_->statuses().set(shell::checkRequirements(probes));
  requirements_->setIOSEnabled(state.iosEnabled);
}

// Jobs on the sync queue work with objects the fixture owns, such as main_ and the loopback
// backend. Waiting here, before any member is destroyed, keeps a late job from reaching one that
// is already gone.
FixtureShell::~FixtureShell() {
  if (syncWorker_) syncWorker_->waitUntilIdle();
}

QString FixtureShell::backendCode() const { return QString::fromStdString(backend_->backend.confirmationCode()); }

int FixtureShell::backendCount(const QString& route) const {
  return static_cast<int>(backend_->backend.count(route.toStdString()));
}

QStringList FixtureShell::suiteNames() const {
  QStringList names;
  for (const auto& suite : suites_->suitesList.value()) names << QString::fromStdString(suite.name);
  return names;
}

// With two suites of the same name the first in the list wins; an unknown name gives an empty
// string. createSuite uses this to find a parent.
QString FixtureShell::suiteId(const QString& name) const {
  for (const auto& suite : suites_->suitesList.value())
    if (suite.name == name.toStdString()) return QString::fromStdString(suite.id.string());
  return {};
}

// The parent is given by name and looked up through suiteId, so it has to be created before its
// children. An empty result means that the service created no suite.
QString FixtureShell::createSuite(const QString& name, const QString& parentName) {
  std::optional<base::Uuid> parent;
  if (!parentName.isEmpty()) parent = base::Uuid::parse(suiteId(parentName).toStdString());
  auto suite = suites_->createSuite(name.toStdString(), suites::SuiteColor::lavender, parent);
  return suite ? QString::fromStdString(suite->id.string()) : QString();
}

// Read from the disk and not from the service, so a test sees what was really saved. No open
// project and an unreadable file both give an empty string.
QString FixtureShell::suitesFileText() const {
  const auto& project = projectModel_->project.value();
  if (!project) return {};
  auto text = base::readFile(suites::SuiteStorage::suitesFile(project->path));
  return text ? QString::fromStdString(*text) : QString();
}

// A suite without a parent does not match, so the search goes on past it to a later one of the
// same name.
QString FixtureShell::suiteParentName(const QString& name) const {
  for (const auto& suite : suites_->suitesList.value())
    if (suite.name == name.toStdString() && suite.parentId)
      if (auto parent = suites_->suite(*suite.parentId)) return QString::fromStdString(parent->name);
  return {};
}

// The index counts the steps of the first history test: at the start 0 is the Sign in tap and 1
// the basket. A step without children gives 0, so -1 is kept for a test or step that does not
// exist.
int FixtureShell::stepChildCount(int index) const {
  if (historyTests_.empty()) return -1;
  const auto steps = historyTests_.front()->toolboxItems();
  if (index < 0 || index >= static_cast<int>(steps.size())) return -1;
  return static_cast<int>(steps[static_cast<std::size_t>(index)]->children().size());
}

// Replaces the step's children as a whole, so calling it twice with true still leaves one tap, and
// false leaves none. An index out of range changes nothing and announces nothing.
void FixtureShell::setStepBranch(int index, bool present) {
  if (historyTests_.empty()) return;
  const auto steps = historyTests_.front()->toolboxItems();
  if (index < 0 || index >= static_cast<int>(steps.size())) return;
  model::ToolboxItems children;
  if (present) children.push_back(model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>()));
  steps[static_cast<std::size_t>(index)]->setChildren(children);
  // The step was changed in place through its shared pointer, which the overlays cannot notice. A
  // higher count gives their observable a new value and so tells them to look again.
  editorChanges_.set(editorChanges_.value() + 1);
}

// Deletes the picture from the first session folder that has it, and returns false when none does.
// The session file still names the frame afterwards, so a player meets a frame without its image.
bool FixtureShell::removeFrameFile(int index) {
  const auto& project = projectModel_->project.value();
  if (!project || historyTests_.empty()) return false;
  const auto folder = capture::CaptureStorage::testFolder(historyTests_.front()->id(), project->path);
  // With an error code the iterator over a missing folder is simply at its end, so a test without
  // captures gives false instead of an exception.
  std::error_code error;
  for (const auto& session : std::filesystem::directory_iterator(folder, error))
    if (std::filesystem::remove(session.path() / ("frame_" + std::to_string(index) + ".png"), error)) return true;
  return false;
}

// Counts only the first history test's runs as loaded from storage, so the runs that
// writeSuiteSpread stores for other tests are left out.
int FixtureShell::storedRunCount() const {
  const auto& project = projectModel_->project.value();
  if (!project || historyTests_.empty()) return 0;
  auto options = history::HistoryQueryOptions::defaults();
  options.testId = historyTests_.front()->id();
  return static_cast<int>(historyStorage_.loadRuns(options, project->path).size());
}

namespace {

// A phone screen of 270 x 585 with a title bar, a field and a button, tinted by the step.
QImage phoneScreen(QColor accent, const QString& label) {
  QImage image(270, 585, QImage::Format_RGB32);
  image.fill(QColor("#f2f2f7"));
  QPainter painter(&image);
  painter.fillRect(0, 0, 270, 60, accent);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 20, 270, 30), Qt::AlignCenter, label);
  // The shapes sit where writeHistoryRuns puts its touches. The field runs from y 200 to 240,
  // centre 220, and 220 / 585 is about 0.38; the button's centre is 410, and 410 / 585 is about
  // 0.70. Both are centred at x 135, which is 0.5 of 270. Moving a shape means changing its touch
  // as well.
  painter.fillRect(30, 200, 210, 40, Qt::white);
  painter.fillRect(60, 390, 150, 40, accent);
  return image;
}

// A picture for the video encoder: the image's pixels as BGRA rows.
std::shared_ptr<const vision::Image> videoFrame(const QImage& image) {
  // This format keeps a pixel as one 32-bit word with alpha on top, which a little-endian machine
  // stores as blue, green, red, alpha.
  const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
  cv::Mat pixels(bgra.height(), bgra.width(), CV_8UC4, const_cast<uchar*>(bgra.constBits()),
                 static_cast<std::size_t>(bgra.bytesPerLine()));
  // The matrix above only borrows the converted image's memory, and that image is gone when the
  // function returns, so the pixels are cloned first.
  return std::make_shared<const vision::Image>(vision::Image::fromPixels(pixels.clone()));
}

}  // namespace

// Gives the open project a test "Checkout", a passed run two hours old, a failed one an hour old
// with its recording and healing incidents, and two suites. Without an open project it writes
// nothing and leaves historyTests_ empty, which the methods that use the first history test check
// for.
void FixtureShell::writeHistoryRuns() {
  const auto& project = projectModel_->project.value();
  if (!project) return;
  auto tapStep = [](const char* prompt) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(prompt);
    return model::ToolboxItem::make("TAP", tap);
  };
  auto signIn = tapStep("the Sign in button");
  auto basket = tapStep("the basket");
  // The test and the session have fixed ids, so they are the same in every run of the fixture,
  // while the failed run and the frames get random ones.
  auto test = model::Test::make(base::Uuid::parse("6F1C2A34-5B6D-4E7F-8091-A2B3C4D5E6F7").value(), "Checkout",
                                {signIn, basket}, 0);
  historyTests_ = {test};
  // Cut to whole seconds, so each time derived from it falls on a full second too.
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());

  auto step = [](int index, const char* title, const char* description, history::StepStatus status,
                 std::optional<std::string> error = std::nullopt) {
    history::StepResult result;
    result.stepIndex = index;
    result.stepTitle = title;
    result.stepDescription = description;
    result.status = status;
    result.duration = 1.5;
    result.errorMessage = std::move(error);
    return result;
  };
  history::TestRunRecord passed;
  passed.testId = test->id();
  passed.testName = test->name();
  passed.timestamp = now - std::chrono::hours(2);
  passed.duration = 42;
  passed.status = history::TestRunStatus::passed;
  passed.platform = history::TargetPlatform::android;
  passed.stepResults = {step(0, "Open App", "Launch the shop", history::StepStatus::passed),
                        step(1, "Tap", "the Sign in button", history::StepStatus::passed),
                        step(2, "Check", "the basket shows 1 item", history::StepStatus::passed)};
  historyStorage_.saveRun(passed, project->path);

  // The failed run and its recording: three frames, a tap on each, the last at the failure.
  capture::CaptureSession session;
  session.id = base::Uuid::parse("0D9E8F7A-6B5C-4D3E-9F2A-1B0C9D8E7F6A").value();
  session.testId = test->id();
  session.testName = test->name();
  session.startTime = now - std::chrono::hours(1);
  session.endTime = session.startTime + std::chrono::seconds(8);
  session.finalStatus = capture::CaptureSessionStatus::failed;
  // The folder is derived from the session, so the session's id, test and start time are filled in
  // before this call.
  const auto folder = capture::CaptureStorage::sessionFolder(session, project->path);
  std::filesystem::create_directories(folder);
  struct Shot {
    int step;
    const char* title;
    const char* description;
    capture::CapturedFrameStatus status;
    double x, y;
    const char* accent;
  };
  const Shot shots[] = {{0, "Open App", "Launch the shop", capture::CapturedFrameStatus::afterStep, 0.5, 0.5, "#0a84ff"},
                        {1, "Tap", "the Sign in button", capture::CapturedFrameStatus::afterStep, 0.5, 0.7, "#0a84ff"},
                        {2, "Check", "the basket shows 1 item", capture::CapturedFrameStatus::onFailure, 0.5, 0.38,
                         "#ff453a"}};
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    capture::CapturedFrame frame;
    frame.id = base::Uuid::random();
    // The three frames fall 2, 5 and 8 seconds after the start, so the last one coincides with the
    // session's end. The recording below takes its timing from these values.
    frame.timestamp = session.startTime + std::chrono::seconds(2 + 3 * static_cast<int>(i));
    frame.stepIndex = shots[i].step;
    frame.stepTitle = shots[i].title;
    frame.stepDescription = shots[i].description;
    frame.status = shots[i].status;
    frame.imageFileName = "frame_" + std::to_string(i) + ".png";
    frame.touches = std::vector<capture::CapturedTouch>{{shots[i].x, shots[i].y, std::nullopt, std::nullopt}};
    phoneScreen(QColor(shots[i].accent), QString::fromUtf8(shots[i].title))
        .save(QString::fromStdString((folder / frame.imageFileName).string()));
    session.frames.push_back(frame);
  }
  // Its recording, written by the program's own encoder at the phone's size: a blank boot
  // screen first, then each step's screen from its frame's time to the next one's, the last to
  // the session's end. Every slot holds a picture, as when the screen keeps moving: the
  // player's decoder then meets the file's end only when it plays there, never while the tests
  // seek near the start (Debian's libav decoder can crash draining a file's last frames during
  // a seek).
  {
    capture::StreamingVideoEncoder encoder(folder / "recording.mp4", 25);
    QImage boot(270, 585, QImage::Format_ARGB32);
    boot.fill(QColor("#3a3a3c"));
    // Turns a span of time into a number of video pictures. Rounding to the nearest keeps a
    // product that lands just under a whole number from losing a picture.
    const auto slotsBetween = [&](base::Date from, base::Date to) {
      return static_cast<int>(std::lround(std::chrono::duration<double>(to - from).count() * encoder.fps()));
    };
    std::vector<std::pair<capture::StreamingVideoEncoder::Frame, int>> pictures{
        {videoFrame(boot), slotsBetween(session.startTime, session.frames[0].timestamp)}};
    for (std::size_t i = 0; i < std::size(shots); ++i) {
      const auto until = i + 1 < std::size(shots) ? session.frames[i + 1].timestamp : *session.endTime;
      // The last frame lies exactly at the session's end, so its span is 0 and only the lower
      // bound of 1 gives it a picture at all. At 25 pictures a second the boot screen gets 50, the
      // first two steps 75 each and the last step 1.
      pictures.emplace_back(videoFrame(phoneScreen(QColor(shots[i].accent), QString::fromUtf8(shots[i].title))),
                            std::max(1, slotsBetween(session.frames[i].timestamp, until)));
    }
    encoder.appendGapFrames(pictures);
    // The encoder has to be finished before it is asked whether a video came out. If none did, the
    // session names no video and keeps only its frame images.
    encoder.finalize();
    if (encoder.producedVideo()) session.videoFileName = "recording.mp4";
  }
  // Written after the frames and the video name were added, because the file holds the session as
  // it is at this moment.
  base::writeFileAtomically(folder / capture::kSessionFileName, capture::encodeSessionFile(session));

  // Starts as a copy, which carries over the test's id and name and the platform. The id is
  // replaced so that this counts as a run of its own, and the capture session's id ties it to the
  // recording made above.
  history::TestRunRecord failed = passed;
  failed.id = base::Uuid::random();
  failed.timestamp = session.startTime;
  failed.duration = 8;
  failed.status = history::TestRunStatus::failed;
  failed.captureSessionId = session.id;
  // Two incidents: the sign-in healed in two rounds with its recovery recorded, the basket not.
  healing::SelfHealingIncidentRecord healed;
  // The index counts the run's results, where 0 is "Open App". The Sign in tap is therefore 1 here
  // although it is step 0 of the test; failedStepId names that test step directly.
  healed.stepIndex = 1;
  healed.stepTitle = "Tap";
  healed.stepDescription = "the Sign in button";
  healed.roundsAttempted = 2;
  healed.healed = true;
  healed.ownerTestId = test->id();
  healed.failedStepId = signIn->id();
  healing::HealingStepDTO dismiss;
  dismiss.type = "tap";
  dismiss.title = "Dismiss";
  dismiss.description = "Not now";
  healed.recoverySteps = std::vector<healing::HealingStepDTO>{dismiss};
  // Unlike the first incident, this one names no owner test, no failed step and no recovery steps,
  // so a reader of incidents also meets a record with those left out.
  healing::SelfHealingIncidentRecord exhausted;
  exhausted.stepIndex = 2;
  exhausted.stepTitle = "Check";
  exhausted.roundsAttempted = 1;
  // The run record carries each incident as JSON text, so the records are dumped to strings here
  // and have to be parsed again by whoever shows them.
  failed.healingIncidents = {{healed.toJson().dump()}, {exhausted.toJson().dump()}};
  failed.stepResults = {step(0, "Open App", "Launch the shop", history::StepStatus::passed),
                        step(1, "Tap", "the Sign in button", history::StepStatus::passed),
                        step(2, "Check", "the basket shows 1 item", history::StepStatus::failed,
                             "The basket shows 0 items: the item added on the product page is not in the basket.")};
  historyStorage_.saveRun(failed, project->path);

  // Suites belong to a project, so the project is set before the first one is created.
  suites_->setProject(project->path);
  if (auto smoke = suites_->createSuite("Smoke", suites::SuiteColor::teal, std::nullopt)) {
    suites_->addTests(test->id(), smoke->id);
    // Without the spread Smoke holds only Checkout; with it three more tests join, which makes
    // four. Payments below stays empty in both cases.
    if (machine_->state.suiteSpread) writeSuiteSpread(smoke->id);
  }
  suites_->createSuite("Payments", suites::SuiteColor::amber, std::nullopt);
}

// Reads the project's path without checking that one is open, so it may only be called with an
// open project, as writeHistoryRuns does.
void FixtureShell::writeSuiteSpread(const base::Uuid& suiteId) {
  const auto& project = projectModel_->project.value();
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  struct Spread {
    const char* name;
    int runs, passed;
  };
  int index = 0;
  // The figures give pass rates of 90 and 70 percent, and one test without any run, for which
  // there is no rate to work out.
  for (const auto& [name, runs, passed] : {Spread{"Sign in", 10, 9}, Spread{"Search", 10, 7}, Spread{"Wishlist", 0, 0}}) {
    auto tap = std::make_shared<model::TapInteraction>();
    tap->setPrompt(name);
    // The index is raised before it is used, so the new tests get 1, 2 and 3, after Checkout's 0.
    auto test = model::Test::make(base::Uuid::random(), name, {model::ToolboxItem::make("TAP", tap)}, ++index);
    historyTests_.push_back(test);
    suites_->addTests(test->id(), suiteId);
    // A day apart each, all older than the Checkout runs, each test's failures its newest.
    for (int i = 0; i < runs; ++i) {
      history::TestRunRecord run;
      run.id = base::Uuid::random();
      run.testId = test->id();
      run.testName = name;
      // For "Sign in", with index 1 and 10 runs, the first run is 24 * 10 + 1 = 241 hours old and
      // the last 25. Runs below the passed count succeed, so the one failure is that newest run.
      // The index shifts each test by an hour, so no two tests share a time.
      run.timestamp = now - std::chrono::hours(24 * (runs - i) + index);
      run.duration = 20 + i;
      run.status = i < passed ? history::TestRunStatus::passed : history::TestRunStatus::failed;
      run.platform = history::TargetPlatform::android;
      historyStorage_.saveRun(run, project->path);
    }
  }
}

namespace {

// Makes one usage record for each entry in requests, so {1.25, 1.25} stands for two requests that
// cost 2.5 credits together. The model and token counts are the same in each; only the credits
// differ.
costs::InteractionCostRecord interaction(const char* type, const char* title, std::vector<double> requests,
                                         base::Date at) {
  costs::InteractionCostRecord record;
  record.id = base::Uuid::random();
  record.interactionType = type;
  record.interactionTitle = title;
  for (double credits : requests) {
    inference::AITokenUsage usage;
    usage.id = base::Uuid::random();
    usage.timestamp = at;
    usage.model = "vision-large";
    usage.inputTokens = 1200;
    usage.outputTokens = 80;
    usage.actualCreditsUsed = credits;
    record.requests.push_back(std::move(usage));
  }
  return record;
}

}  // namespace

void FixtureShell::writeCostRuns() {
  const auto& project = projectModel_->project.value();
  if (!project || historyTests_.empty()) return;
  const auto& test = historyTests_.front();
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  // Only fills in a record for the first history test. Storing it is left to the caller, which
  // lets the Banking run below change the record first.
  auto run = [&](base::Date at, std::vector<costs::InteractionCostRecord> interactions) {
    costs::TestRunCostRecord record;
    record.id = base::Uuid::random();
    record.testId = test->id();
    record.testName = test->name();
    record.timestamp = at;
    record.interactionCosts = std::move(interactions);
    return record;
  };
  // Two days ago: 4 credits; an hour ago: 3.5 with 1.25 spent on healing the failed check.
  costs::CostEstimationStorage::appendRun(
      run(now - std::chrono::hours(50), {interaction("Tap", "Tap the Sign in button", {1.5}, now - std::chrono::hours(50)),
                                         interaction("VisualAssert", "Check the basket shows 1 item", {1.25, 1.25},
                                                     now - std::chrono::hours(50))}),
      project->path);
  // The credits add up as 0.5 + 0.75 + 1.0 + 1.25 = 3.5. The healing request is an interaction of
  // its own type with the check's title, so it can be told apart from the check itself.
  costs::CostEstimationStorage::appendRun(
      run(now - std::chrono::hours(1),
          {interaction("Tap", "Tap the Sign in button", {0.5}, now - std::chrono::hours(1)),
           interaction("VisualAssert", "Check the basket shows 1 item", {0.75, 1.0}, now - std::chrono::hours(1)),
           interaction("SelfHealing", "Check the basket shows 1 item", {1.25}, now - std::chrono::hours(1))}),
      project->path);
  // Another project's usage, for the dashboard's breakdown by project.
  for (const auto& entry : std::filesystem::directory_iterator(projectsRoot_))
    if (entry.path().filename() == "Banking") {
      auto other = run(now - std::chrono::hours(30), {interaction("Input", "Type the amount", {0.25, 0.25, 0.5}, now)});
      // The record comes with Checkout's id and name, so both are replaced before it is stored
      // under the other project. Its three requests add up to 1 credit.
      other.testId = base::Uuid::random();
      other.testName = "Transfer";
      costs::CostEstimationStorage::appendRun(other, entry.path());
    }
}

// Adds one run with a single request, dated now, to the first history test's stored costs; earlier
// runs stay. Without an open project or a history test nothing is written.
void FixtureShell::recordCostRun(double credits) {
  const auto& project = projectModel_->project.value();
  if (!project || historyTests_.empty()) return;
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  costs::TestRunCostRecord record;
  record.id = base::Uuid::random();
  record.testId = historyTests_.front()->id();
  record.testName = historyTests_.front()->name();
  record.timestamp = now;
  record.interactionCosts = {interaction("Tap", "Tap the Sign in button", {credits}, now)};
  costs::CostEstimationStorage::appendRun(record, project->path);
}

// Each name plays the model's calls for one stage, meant to be sent in the order detect, parse,
// import, build, install, run; buildFailed and cancel end the sequence early. An earlier stage is
// not checked for, and an unknown name does nothing.
void FixtureShell::advanceImport(const QString& step) {
  using Android = platform::AndroidBuildState::Kind;
  auto& model = *importModel_;
  const std::string name = step.toStdString();
  if (name == "detect") {
    model.present();
    model.fileDetected("checkout.quarnel.json");
  } else if (name == "parse") {
    model.parsingStarted("checkout.quarnel.json");
    // The count is the same 2 that the run stage passes to testsStarting, so the panel speaks of
    // the same number throughout.
    model.testsParsed(2);
  } else if (name == "import") {
    model.importStarted("Shop");
  } else if (name == "build") {
    model.buildStarted((projectsRoot_ / "Shop").string(), "com.example.shop");
    // The emulator check is followed at once by the build state, so the stage ends with the build
    // as the current state.
    model.androidPipelineStateChanged({Android::checkingEmulator, std::nullopt});
    model.androidPipelineStateChanged({Android::buildingApp, std::nullopt});
    model.appendLog("> Task :app:compileDebugKotlin with a long line of build output that has to wrap inside the log "
                    "row rather than widen the card",
                    agent_bridge::AgentImportProgressModel::LogType::buildOutput);
  } else if (name == "install") {
    model.androidPipelineStateChanged({Android::installingApp, std::nullopt});
  } else if (name == "run") {
    model.androidPipelineStateChanged({Android::readyToRun, std::nullopt});
    model.buildCompleted("Shop", "Pixel_7_API_34");
    model.testsStarting(2, "Shop");
  } else if (name == "buildFailed") {
    model.reportBuildFailure("app/build.gradle: error: unresolved reference");
  } else if (name == "cancel") {
    model.cancel();
  }
}

// The pending schedule is put straight into the monitor's observable, so no schedule file is read
// and no clock has to reach a due time. It belongs to Banking, while the scenes with an open
// project open Shop, so the run is due in another project.
void FixtureShell::raiseDueRun(const QString& platform) {
  scheduler::PendingSchedule pending;
  pending.id = base::Uuid::random();
  pending.projectName = "Banking";
  pending.projectPath = projectsRoot_ / "Banking";
  pending.event.id = base::Uuid::random();
  pending.event.name = "Nightly";
  pending.event.target = projects::ScheduleTarget::testsByName({"Transfer", "Balance"});
  // Only the exact word "android" selects Android; any other text, also an empty one, means iOS.
  pending.event.targetPlatform = platform == QLatin1String("android") ? core::TargetPlatform::android : core::TargetPlatform::iOS;
  pending.detectedAt = std::chrono::system_clock::now();
  monitor_->pendingSchedule.set(pending);
}

bool FixtureShell::dueRunPending() const { return monitor_->pendingSchedule.value().has_value(); }

// Reads the saved file itself, so a change that was made in the sheet but not yet written does not
// show here.
QString FixtureShell::settingsFileText() const {
  const auto& project = projectModel_->project.value();
  if (!project) return {};
  auto text = base::readFile(projects::ProjectSettingsStorage::settingsFile(project->path));
  return text ? QString::fromStdString(*text) : QString();
}

bool FixtureShell::projectFolderExists(const QString& name) const {
  return std::filesystem::exists(projectsRoot_ / name.toStdString());
}

// Returns without an answer: the choice arrives later through the closed signal, whose handler in
// the constructor stores it in folderAnswer_.
void FixtureShell::presentFolderPanel(bool canCreateDirectories) {
  shell::FolderPanelRequest request;
  request.title = "Choose a Recordings Folder";
  request.message = "Quarnel saves the screen recordings of test runs in this folder.";
  request.canCreateDirectories = canCreateDirectories;
  folderPanel_->present(request);
}

QStringList FixtureShell::projectFolders() const {
  QStringList names;
  for (const auto& entry : std::filesystem::directory_iterator(projectsRoot_))
    if (entry.is_directory()) names << QString::fromStdString(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted to make the result
  // comparable.
  names.sort();
  return names;
}

// Changes only what the probes will answer. Statuses that were already published stay as they are
// until the requirements are checked again.
void FixtureShell::installAndroidTools() {
  std::lock_guard lock(machine_->mutex);
  machine_->state.adb = machine_->state.emulator = true;
}

// Deletes the folder on disk without telling the project model, so the model's list may still name
// the project. A folder that does not exist is no error.
void FixtureShell::removeLocalProject(const QString& name) {
  std::filesystem::remove_all(projectsRoot_ / name.toStdString());
}

// No document is read: the error is made here and reported to the center as if loading that file
// had raised it.
void FixtureShell::reportTooNewDocument() {
  schemaCenter_->report(model::TooNewSchemaError("test", 9, 2, std::filesystem::path("/tmp/Checkout/test.json")));
}

void FixtureShell::offerUpdate() {
  // The cast holds because the constructor makes config_ a FixtureConfig. The change is made
  // silently, so it is seen when the configuration is next read.
  static_cast<FixtureConfig&>(*config_).payload.appUpdate = release(environment::AppUpdateSeverity::recommended);
}

void FixtureShell::offerInformationalUpdate() {
  static_cast<FixtureConfig&>(*config_).payload.appUpdate = release(environment::AppUpdateSeverity::informational);
}

void FixtureShell::requireRelease(const QString& version, int build, const QString& notes) {
  // Starts from the standard offer and replaces version, build and notes, so the download address
  // and the forced severity stay.
  auto info = release(environment::AppUpdateSeverity::forced);
  info.latestVersion = version.toStdString();
  info.latestBuild = build;
  info.releaseNotes = notes.toStdString();
  static_cast<FixtureConfig&>(*config_).payload.appUpdate = std::move(info);
}

void FixtureShell::clearOutage() { static_cast<FixtureConfig&>(*config_).payload.outage.reset(); }

void FixtureShell::setOutage(const QString& title, const QString& message) {
  static_cast<FixtureConfig&>(*config_).payload.outage = environment::OutageInfo{title.toStdString(), message.toStdString()};
}

void FixtureShell::grantPermission() {
  // The slot is empty until the permissions manager has started a probe, and before that the call
  // does nothing.
  if (probeReport_) probeReport_(shell::ProbeState::ready, true);
}

void FixtureShell::advanceTouchClock(int ms) {
  // Goes in steps of 10 ms, so work that falls due on the way meets a clock near its own time
  // instead of one already at the end. A rest counts as a full step: 25 moves both by 30. Zero or
  // less moves nothing.
  for (int done = 0; done < ms; done += 10) {
    // The clock moves before the executor, so a task run by the executor already reads the new
    // time.
    touchClock_.advance(std::chrono::milliseconds(10));
    touchMain_.advance(std::chrono::milliseconds(10));
  }
}

}  // namespace quarnel::ui::qt::testing
