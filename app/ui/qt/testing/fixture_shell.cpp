#include "app/ui/qt/testing/fixture_shell.hpp"

#include <mutex>

namespace quarnel::ui::qt::testing {

using environment::AppUpdateInfo;

struct FixtureShell::Machine {
  std::mutex mutex;
  FixtureState state;
};

namespace {

AppUpdateInfo release(environment::AppUpdateSeverity severity) {
  AppUpdateInfo info;
  info.latestVersion = "9.0.0";
  info.latestBuild = 1;
  info.severity = severity;
  info.downloadUrl = "https://example.invalid/quarnel-9.0.0.tar.gz";
  info.releaseNotes = "Faster runs and a new look.";
  return info;
}

class FixtureConfig final : public shell::RuntimeConfigSource {
 public:
  FixtureConfig(std::optional<AppUpdateInfo> info, std::optional<environment::OutageInfo> outage) {
    payload.appUpdate = std::move(info);
    payload.outage = std::move(outage);
  }
  std::optional<environment::RuntimeConfigPayload> currentPayload() override { return payload; }
  void refresh(std::function<void()> done) override { done(); }
  environment::RuntimeConfigPayload payload;
};

class NoLauncher final : public shell::AppUpdateLauncher {
 public:
  explicit NoLauncher(QStringList& calls) : calls_(calls) {}
  void launchUpdate(const AppUpdateInfo& info) override { calls_ << "install " + QString::fromStdString(info.latestVersion); }

 private:
  QStringList& calls_;
};

class FixtureProbe final : public shell::LocalNetworkProbe {
 public:
  explicit FixtureProbe(std::function<void(shell::ProbeState, bool)>* slot) : slot_(slot) {}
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
  state.adb = state.emulator = true;
  state.iosEnabled = false;
  if (name == "permissions") return state;
  state.granted = true;
  if (name == "sign-in") {
    state.signedIn = false;
    return state;
  }
  state.projects = {"Shop", "Banking"};
  if (name == "projects" || name == "modal" || name == "section-card" || name == "glass" || name == "folder-panel" ||
      name.rfind("authoring", 0) == 0)
    return state;
  if (name == "project-open") {
    state.openProject = "Shop";
    return state;
  }
  if (name == "update-optional" || name == "update-sheet" || name == "update-downloading") {
    state.update = release(environment::AppUpdateSeverity::recommended);
    if (name == "update-downloading") state.updateProgress = {shell::UpdateProgress::Phase::downloading, 9 << 20, 20 << 20, ""};
    return state;
  }
  if (name == "update-required" || name == "outage") {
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
  base::UserDefaults defaults(folder / "defaults.json");
  defaults.setBoolean(shell::MinimumRequirementsManager::kIOSEnabledKey, state.iosEnabled);
  defaults.setBoolean(shell::MinimumRequirementsManager::kAndroidEnabledKey, state.androidEnabled);
  defaults.setBoolean(shell::PermissionsManager::kLastGrantedKey, state.granted);

  shell::RequirementProbes probes;
  auto machine = machine_;
  auto has = [machine](bool FixtureState::*tool) {
    std::lock_guard lock(machine->mutex);
    return machine->state.*tool;
  };
  probes.run = [has](const std::string& command, const std::vector<std::string>&) {
    if (command == "xcode-select") {
      return shell::RequirementProbes::CommandResult{has(&FixtureState::xcode) ? 0 : 1, "/Applications/Xcode.app"};
    }
    return shell::RequirementProbes::CommandResult{has(&FixtureState::license) ? 0 : 1, ""};
  };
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
  probes.hostIsMacOS = state.mac;
  shell::DesktopSeams seams;
  seams.openUrl = [this](const std::string& url) { calls_ << "open " + QString::fromStdString(url); };
  seams.copyText = [this](const std::string& text) { calls_ << "copy " + QString::fromStdString(text); };
  seams.track = [this](const std::string& event, const auto&) { calls_ << "track " + QString::fromStdString(event); };
  requirements_ = std::make_unique<shell::MinimumRequirementsManager>(main_, defaults, probes, seams);
  permissions_ = std::make_unique<shell::PermissionsManager>(
      main_, defaults, [this] { return std::make_unique<FixtureProbe>(&probeReport_); }, std::make_unique<NoPrompt>());
  config_ = std::make_shared<FixtureConfig>(state.update, state.outage);
  updates_ = std::make_unique<shell::AppUpdateCoordinator>(
      main_, config_, std::make_shared<NoLauncher>(calls_), [] { return shell::AppVersion::fromShortVersion("1.0.0", 1); },
      std::make_shared<shell::UserDefaultsAppUpdateDismissalStore>(defaults));
  outages_ = std::make_unique<shell::OutageCoordinator>(main_, config_);
  root_ = std::make_unique<shell::MainWindowRoot>(
      *requirements_, *permissions_, defaults,
      shell::MainWindowRoot::Seams{.track = [this](const std::string& event) { calls_ << "track " + QString::fromStdString(event); },
                                   .openNewInstance = [this] { calls_ << "new instance"; },
                                   .trackView = [this](std::string_view name) {
                                     calls_ << "view " + QString::fromUtf8(name.data(), qsizetype(name.size()));
                                   }});
  ShellSeams shellSeams;
  shellSeams.openUrl = [this](const QString& url) { calls_ << "open " + url; };
  shellSeams.copyText = [this](const QString& text) { calls_ << "copy " + text; };
  shellSeams.helpUrl = "https://example.invalid/docs";
  shellSeams.versionText = "Quarnel 1.0.0 (build 1)";
  shellSeams.animations = animations;
  updateProgress_.set(state.updateProgress);
  shellSeams.updateProgress = &updateProgress_;
  model_ = std::make_unique<ShellModel>(*requirements_, *permissions_, *updates_, *outages_, *root_, shellSeams);
  touches_ = std::make_unique<shell::TouchIndicatorPublisher>(touchMain_, touchClock_);
  components_ = std::make_unique<ComponentsModel>(*touches_);

  // The project window over a projects root of its own.
  projectsRoot_ = folder / "Projects";
  std::filesystem::create_directories(projectsRoot_);
  projectFiles_ = std::make_unique<projects::ProjectFileManager>([root = projectsRoot_] { return root; }, nullptr);
  projects::ProjectManagerServices projectServices;
  projectServices.mainExecutor = &main_;
  projectServices.files = projectFiles_.get();
  projectModel_ = projects::ProjectManagerViewModel::create(projectServices);
  editor_ = std::make_shared<projects::ProjectEditor>();
  for (const auto& name : state.projects) {
    projectModel_->createProject(name, *editor_);
    projectModel_->closeProject(*editor_);
  }
  if (state.openProject) projectModel_->createProject(*state.openProject, *editor_);
  projectModel_->refreshAvailableProjects();
  signedIn_.set(state.signedIn);
  projects::ProjectWindowPeers peers;
  peers.mainExecutor = &main_;
  peers.viewModel = projectModel_;
  peers.editor = editor_;
  peers.isAuthenticated = &signedIn_;
  presentation_ = std::make_unique<projects::ProjectManagerViewPresentation>(peers);
  ProjectScreenSeams screenSeams;
  screenSeams.signIn = [this](const std::string& email, const std::string& password,
                              std::function<void(std::optional<std::string>)> done) {
    calls_ << "sign in " + QString::fromStdString(email);
    // Answers on a later turn of the loop, as the account service does.
    main_.post([this, password, done = std::move(done)] {
      if (password != "correct horse") {
        done("Incorrect email or password.");
        return;
      }
      signedIn_.set(true);
      done(std::nullopt);
    });
  };
  screenSeams.shown = [this] { calls_ << "shown"; };
  screenSeams.gone = [this] { calls_ << "gone"; };
  screenSeams.accountEmail = [this]() -> std::optional<std::string> {
    if (!signedIn_.value()) return std::nullopt;
    return "demo@quarnel.test";
  };
  screenSeams.observeAccountEmail = [this](std::function<void()> changed) {
    return signedIn_.subscribe([changed = std::move(changed)](bool) { changed(); });
  };
  screenSeams.signOut = [this] {
    calls_ << "sign out";
    signedIn_.set(false);
  };
  screenSeams.accountPanelShown = [this] { calls_ << "account shown"; };
  projectScreen_ = std::make_unique<ProjectScreenModel>(*presentation_, screenSeams);

  auto recordings = folder / "Recordings";
  for (const char* name : {"Checkout flow", "Onboarding", "payments", "Settings"}) std::filesystem::create_directories(recordings / name);
  folderPanel_ = std::make_unique<QtFolderPanel>(recordings);
  QObject::connect(folderPanel_.get(), &QtFolderPanel::closed, this, [this](const QString& chosen) {
    folderAnswer_ = chosen.isEmpty() ? QString() : QString::fromStdString(std::filesystem::path(chosen.toStdString()).filename().string());
  });

  // The gates' statuses as the fixture describes them, at once.
  requirements_->statuses().set(shell::checkRequirements(probes));
  requirements_->setIOSEnabled(state.iosEnabled);
}

FixtureShell::~FixtureShell() = default;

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
  names.sort();
  return names;
}

void FixtureShell::installAndroidTools() {
  std::lock_guard lock(machine_->mutex);
  machine_->state.adb = machine_->state.emulator = true;
}

void FixtureShell::clearOutage() { static_cast<FixtureConfig&>(*config_).payload.outage.reset(); }

void FixtureShell::grantPermission() {
  if (probeReport_) probeReport_(shell::ProbeState::ready, true);
}

void FixtureShell::advanceTouchClock(int ms) {
  for (int done = 0; done < ms; done += 10) {
    touchClock_.advance(std::chrono::milliseconds(10));
    touchMain_.advance(std::chrono::milliseconds(10));
  }
}

}  // namespace quarnel::ui::qt::testing
