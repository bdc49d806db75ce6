// The shell's view models over a described machine, for the interaction tests and the
// snapshot program: no tools run, no address opens, nothing is sent.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/environment/analytics_client.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_manager_view_presentation.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/shell/app_update.hpp"
#include "app/shell/components.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/shell/outage.hpp"
#include "app/shell/permissions.hpp"
#include "app/shell/update_launcher.hpp"
#include "app/suites/suite_service.hpp"
#include "app/ui/qt/account/account_forms_model.hpp"
#include "app/ui/qt/account/cloud_backups_model.hpp"
#include "app/ui/qt/agent_bridge/import_progress_panel.hpp"
#include "app/ui/qt/components/components_model.hpp"
#include "app/ui/qt/costs/cost_panels.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "app/ui/qt/projects/project_settings_panel.hpp"
#include "app/ui/qt/scheduler/due_run_dialog.hpp"
#include "app/ui/qt/shell/folder_panel.hpp"
#include "app/ui/qt/shell/project_screen_model.hpp"
#include "app/ui/qt/shell/schema_alert_model.hpp"
#include "app/ui/qt/shell/shell_model.hpp"
#include "app/ui/qt/window_models.hpp"
#include "base/clock.hpp"
#include "base/serial_queue.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::environment {
class QuarnelAuthManager;
namespace test {
struct BackendFixture;
}
}  // namespace quarnel::environment
namespace quarnel::ui::account {
class AccountViewModel;
}
namespace quarnel::costs {
class CostEstimationService;
}

namespace quarnel::ui::qt::testing {

struct FixtureState {
  bool xcode = false, commandLineTools = false, license = false, adb = false, emulator = false;
  bool iosEnabled = true, androidEnabled = true;
  bool mac = true;  // false: a Linux machine, where the Xcode tools cannot exist
  bool granted = false;
  std::optional<environment::AppUpdateInfo> update;  // none: no update entry
  std::optional<environment::OutageInfo> outage;
  // What the update launcher reports.
  shell::UpdateProgress updateProgress;
  // The project window: signed in or not, the projects in its root, the one open (created last).
  bool signedIn = true;
  std::vector<std::string> projects;
  std::optional<std::string> openProject;
  // The open project's test "Checkout" with two stored runs, an older one that passed and a
  // newer one that failed with its capture session (frames with touches and the failure), in
  // the suite "Smoke"; a second suite "Payments" holds no test.
  bool historyRuns = false;
  // "Smoke" also holds tests whose pass rates sit on the colour thresholds, with runs enough to
  // fill more than the recent-activity list shows: "Sign in" 9 of 10 (0.9), "Search" 7 of 10
  // (0.7) and "Wishlist" never run.
  bool suiteSpread = false;
  // Capture is shedding frames for lack of disk space.
  bool lowDisk = false;
  // Recorded AI usage: both runs of "Checkout" (the failed one with a self-healing attempt), and
  // one run in the project "Banking".
  bool costs = false;
};

// Scenes by name: "requirements", "requirements-android", "requirements-linux" (Debian's adb
// found, no emulator, iOS switched on by hand), "permissions", "projects",
// "update-optional", "update-sheet", "update-required", "outage" (over a required update),
// "modal" and "section-card" (the projects state under the shared components' scenes),
// "sign-in" (signed out) and "project-open" (the project "Shop" open; "project-settings",
// "project-deletion", "due-run" and "agent-panels" are the same for the snapshots); "history",
// "test-analytics" and "playback" (the project open with the test's two runs), "low-disk"
// (the same while capture sheds frames); "test-costs", "suite-costs" and "cost-dashboard" (the
// history scene with recorded usage) and "cost-dashboard-empty" (nothing recorded);
// "suite-analytics" (the history scene with the suite's spread of pass rates);
// none for an unknown name.
std::optional<FixtureState> fixtureScene(const std::string& name);

class FixtureShell : public QObject {
  Q_OBJECT
 public:
  // Settings go to a file in `folder`.
  FixtureShell(const FixtureState& state, const std::filesystem::path& folder, bool animations = true,
               QObject* parent = nullptr);
  ~FixtureShell() override;

  ShellModel& model() { return *model_; }
  // The window's models this shell holds, for a scene to add its own to and publish.
  WindowModels windowModels() {
    return {.shell = model_.get(),
            .components = components_.get(),
            .schemaAlert = schemaAlert_.get(),
            .projectScreen = projectScreen_.get(),
            .account = accountForms_.get(),
            .cloudBackups = cloudBackups_.get(),
            .folderPanel = folderPanel_.get(),
            .editorOverlays = editorOverlays_.get(),
            .costDashboards = costDashboards_.get(),
            .projectSettings = projectSettings_.get(),
            .dueRunDialog = dueRun_.get(),
            .importProgress = importPanel_.get()};
  }
  ProjectScreenModel& projectScreen() { return *projectScreen_; }
  // The account forms over the real auth manager and the loopback backend, which knows
  // "ada@example.com" with the password "correct horse 1" (confirmed) and
  // "new@example.com" with "kept password 1" (not confirmed); every code is backendCode().
  AccountFormsModel& accountForms() { return *accountForms_; }
  Q_INVOKABLE QString backendCode() const;
  // Cloud backups of the projects root against the loopback backend's sync routes and object
  // store, with the real zip and unzip, signed in as "ada@example.com".
  CloudBackupsModel& cloudBackups() { return *cloudBackups_; }
  // Removes a project folder from this machine (its cloud backups stay).
  Q_INVOKABLE void removeLocalProject(const QString& name);
  // The schema-compatibility alert over a centre of the fixture's own.
  SchemaAlertModel& schemaAlert() { return *schemaAlert_; }
  // A loader met a test document of a newer format.
  Q_INVOKABLE void reportTooNewDocument();
  // The runtime configuration starts offering a recommended update (read at the next refresh).
  Q_INVOKABLE void offerUpdate();
  // The same release, offered as merely available (informational), at the next refresh.
  Q_INVOKABLE void offerInformationalUpdate();
  // The runtime configuration starts requiring this release, with these notes (read at the next
  // refresh).
  Q_INVOKABLE void requireRelease(const QString& version, int build, const QString& notes);
  // How often the backend answered a route ("POST AWSCognitoIdentityProviderService.SignUp").
  Q_INVOKABLE int backendCount(const QString& route) const;
  // The shared components; their touch indicators run on manual time (advanceTouchClock).
  ComponentsModel& components() { return *components_; }
  // Moves the touch indicators' clock and pruning loop forward by `ms`, in 10 ms steps.
  Q_INVOKABLE void advanceTouchClock(int ms);
  shell::MinimumRequirementsManager& requirements() { return *requirements_; }
  shell::AppUpdateCoordinator& updates() { return *updates_; }
  // Calls seen through the seams: "open <url>", "copy <text>", "track <event>", "new instance",
  // "shown", "gone", "sign out", "account shown", "refresh configuration".
  Q_INVOKABLE QStringList calls() const { return calls_; }
  // Installs the Android tools (the next refresh finds them).
  Q_INVOKABLE void installAndroidTools();
  Q_INVOKABLE void grantPermission();
  // Ends the outage in the configuration the coordinator reads at its next refresh.
  Q_INVOKABLE void clearOutage();
  // Announces another outage in that configuration, read at the next refresh.
  Q_INVOKABLE void setOutage(const QString& title, const QString& message);
  Q_INVOKABLE void refreshOutage() { outages_->refresh(); }
  // The update coordinator reads the configuration now rather than at its next poll.
  Q_INVOKABLE void refreshUpdate() { updates_->refresh(); }
  // The update launcher's report of a failed installation.
  Q_INVOKABLE void failUpdate(const QString& message) {
    updateProgress_.set({shell::UpdateProgress::Phase::failed, 0, std::nullopt, message.toStdString()});
  }
  // The projects in the window's root, by name, as the folders stand.
  Q_INVOKABLE QStringList projectFolders() const;
  // The editor's history overlays over the open project's tests.
  EditorOverlaysModel& editorOverlays() { return *editorOverlays_; }
  // The project settings sheet over the open project, with two AVDs (the second held by
  // another instance, "Quarnel #4242") and a directory picker that answers the folder
  // "ShopAndroid", whose Gradle file names "com.example.shop"; "" makes it cancel.
  ProjectSettingsHost& projectSettings() { return *projectSettings_; }
  projects::ProjectManagerViewPresentation& presentation() { return *presentation_; }
  Q_INVOKABLE void setPickedFolder(const QString& name) { pickedFolder_ = name.toStdString(); }
  // The open project's settings file as it stands on disk; "" while there is none.
  Q_INVOKABLE QString settingsFileText() const;
  // Whether the project of that name still has its folder.
  Q_INVOKABLE bool projectFolderExists(const QString& name) const;
  // The label of the coding agent driving the application; "" when none is.
  Q_INVOKABLE void setAgentController(const QString& label) {
    agentLabel_.set(label.isEmpty() ? std::nullopt : std::optional(label.toStdString()));
  }
  // The agent import's progress overlay over an import model of its own.
  ImportProgressPanel& importProgress() { return *importPanel_; }
  // Moves the import on as the importer and an Android build would: "detect", "parse",
  // "import", "build" (compiling), "install", "run" (completed, the countdown starts),
  // "buildFailed", "cancel".
  Q_INVOKABLE void advanceImport(const QString& step);
  // The due-run dialog over a schedule monitor of its own (no timer runs).
  DueRunDialog& dueRunDialog() { return *dueRun_; }
  // The monitor raises a prompt for the event "Nightly" of the project "Banking", targeting
  // two tests by name on "android" or "iOS".
  Q_INVOKABLE void raiseDueRun(const QString& platform);
  Q_INVOKABLE bool dueRunPending() const;
  // Whether a scheduled run holds the gate, as the dialog reads it.
  Q_INVOKABLE void setSchedulerExecuting(bool executing) { schedulerExecuting_ = executing; }
  // The global cost dashboard over the cost files of the projects root.
  CostDashboardHost& costDashboards() { return *costDashboards_; }
  // Records one more run of the history test costing `credits`, now.
  Q_INVOKABLE void recordCostRun(double credits);
  // The project's suites, by name, as the suite service holds them.
  Q_INVOKABLE QStringList suiteNames() const;
  // The id of the suite of that name, "" without one.
  Q_INVOKABLE QString suiteId(const QString& name) const;
  // The name of the parent of the suite of that name, "" for a top-level suite.
  Q_INVOKABLE QString suiteParentName(const QString& name) const;
  // A suite made through the suite service, under the suite of that name when one is given.
  Q_INVOKABLE QString createSuite(const QString& name, const QString& parentName);
  // The open project's suites file as it is on disk; "" without one.
  Q_INVOKABLE QString suitesFileText() const;
  // The number of branch steps under the history test's step at `index`.
  Q_INVOKABLE int stepChildCount(int index) const;
  // Gives the step at `index` of the first test a branch step (or takes its branch steps away),
  // as an edit elsewhere would, and announces the change as the editor does.
  Q_INVOKABLE void setStepBranch(int index, bool present);
  // The stored runs of the history test, as the storage reads them now.
  Q_INVOKABLE int storedRunCount() const;
  // Deletes the file of the recording's frame at `index`, as a person might; false when none was.
  Q_INVOKABLE bool removeFrameFile(int index);
  // The capture service's low-disk shedding starts or ends.
  Q_INVOKABLE void setLowDisk(bool shedding) { lowDiskShedding_.set(shedding); }
  // The folder picker's panel, browsing a "Recordings" folder with a few folders of its own.
  QtFolderPanel& folderPanel() { return *folderPanel_; }
  // Shows the panel without waiting, as the picker would ask for a project's folder.
  Q_INVOKABLE void presentFolderPanel(bool canCreateDirectories);
  // What the last close answered: the folder's name, "" when cancelled, none before.
  Q_INVOKABLE QVariant folderPanelAnswer() const { return folderAnswer_; }

 private:
  struct Machine;
  std::shared_ptr<Machine> machine_;
  QStringList calls_;
  QtMainExecutor main_;
  std::unique_ptr<shell::MinimumRequirementsManager> requirements_;
  std::unique_ptr<shell::PermissionsManager> permissions_;
  std::shared_ptr<shell::RuntimeConfigSource> config_;
  std::unique_ptr<shell::AppUpdateCoordinator> updates_;
  std::unique_ptr<shell::OutageCoordinator> outages_;
  std::unique_ptr<shell::MainWindowRoot> root_;
  base::Observable<shell::UpdateProgress> updateProgress_;
  std::unique_ptr<ShellModel> model_;
  std::filesystem::path projectsRoot_;
  std::unique_ptr<projects::ProjectFileManager> projectFiles_;
  std::shared_ptr<projects::ProjectManagerViewModel> projectModel_;
  std::shared_ptr<projects::ProjectEditor> editor_;
  base::Observable<bool> signedIn_{false};
  base::Observable<std::optional<std::string>> agentLabel_;
  std::unique_ptr<projects::ProjectManagerViewPresentation> presentation_;
  std::unique_ptr<ProjectScreenModel> projectScreen_;
  std::unique_ptr<model::SchemaCompatibilityCenter> schemaCenter_;
  projects::internal::RecordingAuthoring authoring_;
  std::unique_ptr<SchemaAlertModel> schemaAlert_;
  std::unique_ptr<environment::test::BackendFixture> backend_;
  environment::AnalyticsClient analytics_;
  std::shared_ptr<environment::QuarnelAuthManager> auth_;
  std::unique_ptr<account::AccountViewModel> account_;
  std::unique_ptr<AccountFormsModel> accountForms_;
  base::Subscription authSubscription_;
  // The sync service's worker, kept to be waited for: a task still running there when the fixture
  // goes would post its outcome to `main_` and reach the backend after both are gone.
  std::shared_ptr<base::SerialQueue> syncWorker_;
  std::shared_ptr<sync::CloudSyncService> syncService_;
  std::unique_ptr<sync::CloudSyncViewModel> cloudSync_;
  std::unique_ptr<CloudBackupsModel> cloudBackups_;
  std::function<void(shell::ProbeState, bool)> probeReport_;
  quarnel::testing::ManualExecutor touchMain_;
  base::ManualClock touchClock_{base::Date{} + std::chrono::hours(1000)};
  std::unique_ptr<shell::TouchIndicatorPublisher> touches_;
  std::unique_ptr<ComponentsModel> components_;
  std::unique_ptr<QtFolderPanel> folderPanel_;
  QVariant folderAnswer_;
  history::HistoryStorage historyStorage_;
  base::Observable<bool> lowDiskShedding_{false};
  // The bus of the suites and the settings model; never started: the fixture is the only instance.
  std::unique_ptr<instances::DistributedNotificationCenter> busCenter_;
  std::unique_ptr<instances::CrossProcessBus> bus_;
  std::unique_ptr<suites::SuiteStorage> suiteStorage_;
  std::unique_ptr<suites::SuiteService> suites_;
  std::vector<model::TestPtr> historyTests_;
  base::Observable<std::uint64_t> editorChanges_{0};
  std::unique_ptr<EditorOverlaysModel> editorOverlays_;
  std::shared_ptr<costs::CostEstimationService> costs_;
  std::unique_ptr<CostDashboardHost> costDashboards_;
  std::unique_ptr<projects::ProjectSettingsStorage> settingsStorage_;
  std::unique_ptr<ProjectSettingsHost> projectSettings_;
  std::string pickedFolder_ = "ShopAndroid";
  base::SystemClock monitorClock_;
  std::unique_ptr<scheduler::SchedulerStorage> schedulerStorage_;
  std::unique_ptr<scheduler::GlobalScheduleMonitor> monitor_;
  bool schedulerExecuting_ = false;
  std::unique_ptr<DueRunDialog> dueRun_;
  std::unique_ptr<agent_bridge::AgentImportProgressModel> importModel_;
  std::unique_ptr<ImportProgressPanel> importPanel_;
  void writeHistoryRuns();
  void writeSuiteSpread(const base::Uuid& suiteId);
  void writeCostRuns();
};

}  // namespace quarnel::ui::qt::testing
