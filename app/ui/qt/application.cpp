#include "app/ui/qt/application.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include <QClipboard>
#include <QEventLoop>
#include <QPointer>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>
#include <iostream>

#include "app/agent_bridge/agent_services.hpp"
#include "app/automation/automation_command_center.hpp"
#include "app/capture/capture_service.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/history/editor_run_data.hpp"
#include "app/history/history_storage.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/injection/analysis_view_model.hpp"
#include "app/injection/preview_connection_view_model.hpp"
#include "app/instances/claims_registry.hpp"
#include "app/instances/launch_guards.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/platform/simulator_discovery_service.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/project_window.hpp"
#include "app/scheduler/device_discovery.hpp"
#include "app/scheduler/scheduler_service.hpp"
#include "app/shell/account_services.hpp"
#include "app/shell/agent_group.hpp"
#include "app/shell/app_update.hpp"
#include "app/shell/application_services.hpp"
#include "app/shell/components.hpp"
#include "app/shell/desktop_root.hpp"
#include "app/shell/editor_runs.hpp"
#include "app/shell/engine_services.hpp"
#include "app/shell/instance_services.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/minimum_requirements.hpp"
#include "app/shell/outage.hpp"
#include "app/shell/permissions.hpp"
#include "app/shell/platform_services.hpp"
#include "app/shell/preview_services.hpp"
#include "app/shell/project_services.hpp"
#include "app/shell/scheduling_services.hpp"
#include "app/shell/update_launcher.hpp"
#include "app/suites/suite_service.hpp"
#include "app/sync/cloud_sync_view_model.hpp"
#include "app/ui/account/account_view_model.hpp"
#include "app/ui/account/login_view_model.hpp"
#include "app/ui/authoring/author_tests_view_model.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/prompt_enhancer/prompt_enhancer.hpp"
#include "app/ui/qt/account/account_forms_model.hpp"
#include "app/ui/qt/account/agent_integration_model.hpp"
#include "app/ui/qt/account/cloud_backups_model.hpp"
#include "app/ui/qt/account/local_support_card_model.hpp"
#include "app/ui/qt/agent_bridge/import_progress_panel.hpp"
#include "app/ui/qt/authoring/authoring_model.hpp"
#include "app/ui/qt/components/components_model.hpp"
#include "app/ui/qt/costs/cost_panels.hpp"
#include "app/ui/qt/editor/editor_screen_model.hpp"
#include "app/ui/qt/editor/editor_sheets_model.hpp"
#include "app/ui/qt/editor/healing_strip_model.hpp"
#include "app/ui/qt/editor/test_report_model.hpp"
#include "app/ui/qt/first_frame_start.hpp"
#include "app/ui/qt/history/history_panels.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "app/ui/qt/preview/device_preview_model.hpp"
#include "app/ui/qt/projects/project_settings_panel.hpp"
#include "app/ui/qt/scheduler/due_run_dialog.hpp"
#include "app/ui/qt/scheduler/scheduler_panels.hpp"
#include "app/ui/qt/shell/folder_panel.hpp"
#include "app/ui/qt/shell/project_screen_model.hpp"
#include "app/ui/qt/shell/schema_alert_model.hpp"
#include "app/ui/qt/shell/shell_model.hpp"
#include "app/ui/qt/shell/update_feed.hpp"
#include "app/ui/qt/shell/window_fitting.hpp"
#include "app/ui/qt/start_up_fonts.hpp"
#include "app/ui/qt/window_models.hpp"
#include "app/ui/qt/window_stop_key.hpp"
#include "base/clock.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

namespace quarnel::ui::qt {

namespace {


// SIGINT and SIGTERM end the event loop like closing the last window, so the teardown runs:
// the handler only writes a byte, and the loop reads it.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
  char byte = 1;
  [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
}

std::unique_ptr<QSocketNotifier> quitOnTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return nullptr;
  auto notifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [] {
    char byte = 0;
    [[maybe_unused]] auto read = ::read(signalPipe[1], &byte, 1);
    QGuiApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return notifier;
}

// The project screen's seams over the graph, the account and the window's project model.
// The window's services that showing the screen starts (the templates' load, the schedule
// monitor, the file watcher's and the agent importer's leader elections and first scans, each
// with its files and log lines) wait for the first frame with the launch tasks: the landing, the
// usual first screen, shows none of them. A screen gone before then starts nothing.
ProjectScreenSeams projectScreenSeams(shell::ApplicationServices& services, ui::account::AccountViewModel& account,
                                      projects::ProjectWindow& window, const std::function<void(const char*)>& trace,
                                      const std::shared_ptr<FirstFrameTasks>& launchTasks) {
  ProjectScreenSeams screenSeams;
  auto& auth = services.account().auth();
  screenSeams.accountEmail = [&account] { return account.userEmail.value(); };
  screenSeams.observeAccountEmail = [&account](std::function<void()> changed) {
    return account.userEmail.subscribe([changed = std::move(changed)](const auto&) { changed(); });
  };
  screenSeams.signOut = [&account, &auth, &services] {
    services.analytics().track(environment::AnalyticsEvent::loggedOut);
    auth.signOut();
    account.returnToLogin();
  };
  screenSeams.accountPanelShown = [&services] { services.analytics().trackView("account"); };
  auto* projectWindow = &window;
  auto onScreen = std::make_shared<bool>(false);
  screenSeams.shown = [projectWindow, trace, launchTasks, onScreen] {
    trace("project screen");
    *onScreen = true;
    launchTasks->add([projectWindow, onScreen] {
      if (*onScreen) projectWindow->shown();
    });
  };
  screenSeams.gone = [projectWindow, onScreen] {
    *onScreen = false;
    projectWindow->gone();
  };
  auto& suites = services.projects().suiteService();
  screenSeams.selectedSuiteName = [&suites]() -> std::optional<std::string> {
    const auto& selected = suites.selectedSuiteId.value();
    if (!selected) return std::nullopt;
    auto suite = suites.suite(*selected);
    return suite ? std::optional(suite->name) : std::nullopt;
  };
  screenSeams.observeSuiteSelection = [&suites](std::function<void()> changed) {
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto selection = std::make_shared<base::Subscription>(suites.selectedSuiteId.subscribe([shared](const auto&) { (*shared)(); }));
    auto list = std::make_shared<base::Subscription>(suites.suitesList.subscribe([shared](const auto&) { (*shared)(); }));
    return base::Subscription([selection, list] {
      selection->cancel();
      list->cancel();
    });
  };
  return screenSeams;
}

// The editor's history overlays over the editor's open project and its tests.
EditorOverlaySeams editorOverlaySeams(shell::ApplicationServices& services,
                                      const std::shared_ptr<ui::editor::DragDropViewModel>& editor) {
  EditorOverlaySeams overlaySeams;
  overlaySeams.storage = &services.projects().historyStorage();
  overlaySeams.projectFolder = [editor]() -> std::optional<std::filesystem::path> {
    if (!editor->currentProject) return std::nullopt;
    return editor->currentProject->path;
  };
  overlaySeams.tests = [editor] { return editor->tests; };
  overlaySeams.resetTestData = [&services](const model::Test& test, std::function<void()> done) {
    services.projects().editorRunData().resetTestData(test, std::move(done));
  };
  overlaySeams.now = [] { return std::chrono::system_clock::now(); };
  overlaySeams.trackView = [&services](std::string_view name) { services.analytics().trackView(name); };
  overlaySeams.lowDiskShedActive = &services.projects().captureService().lowDiskShedActive;
  overlaySeams.costFigures = &services.account().costs();
  overlaySeams.saveTestWithId = [editor](const base::Uuid& id) { editor->saveTestWithId(id); };
  overlaySeams.suites = &services.projects().suiteService();
  overlaySeams.deleteTest = [editor](const model::TestPtr& test) { editor->deleteTest(test); };
  overlaySeams.resetSuiteData = [&services](const base::Uuid& suiteId, std::function<void()> done) {
    services.projects().editorRunData().resetSuiteData(suiteId, std::move(done));
  };
  overlaySeams.listedTests = [editor] { return editor->filteredTests(); };
  overlaySeams.editorChanges = &editor->changes;
  overlaySeams.resetProjectData = [&services](std::function<void()> done) {
    services.projects().editorRunData().resetProjectData(std::move(done));
  };
  return overlaySeams;
}

// The project settings sheet's seams: a new settings model at every presentation.
ProjectSettingsHost::Seams projectSettingsSeams(shell::ApplicationServices& services,
                                                projects::ProjectWindow& window, ui::editor::DragDropViewModel& editor,
                                                std::shared_ptr<shell::DirectoryPicker> settingsPicker,
                                                std::function<void(std::string_view)> trackView) {
  ProjectSettingsHost::Seams settingsSeams;
  settingsSeams.presentation = &window.presentation();
  settingsSeams.editor = &editor;
  settingsSeams.settingsServices = services.settingsServices();
  settingsSeams.trackView = std::move(trackView);
  settingsSeams.chooseDirectory = [settingsPicker](const std::string& title) {
    return settingsPicker->chooseDirectory(title, std::nullopt, false);
  };
  return settingsSeams;
}

// The scheduler modal's seams: a new scheduler model at each presentation.
SchedulerPanelSeams schedulerPanelSeams(shell::ApplicationServices& services, const std::shared_ptr<QtMainExecutor>& main,
                                        base::Clock& sheetsClock, projects::ProjectWindow& window,
                                        ProjectScreenModel& projectScreen, std::function<void(std::string_view)> trackView) {
  auto& scheduling = services.scheduling();
  auto& analytics = services.analytics();
  SchedulerPanelSeams schedulerSeams;
  schedulerSeams.scheduler = &scheduling.scheduler();
  schedulerSeams.mainExecutor = main.get();
  schedulerSeams.clock = &sheetsClock;
  schedulerSeams.inputs = [presentation = &window.presentation()] { return presentation->schedulerInputs(); };
  schedulerSeams.suites = &services.projects().suiteService();
  schedulerSeams.runEvent = [&scheduling](const projects::ScheduleEvent& event) {
    scheduling.scheduler().runEventNow(event, {});
  };
  // The tools run on the discovery's worker; the list comes back on the main loop, which goes
  // on answering (and the spinner turning) meanwhile.
  auto discovery = std::make_shared<scheduler::DeviceDiscovery>(
      scheduler::DeviceSources{.simulators = services.platform().simulators(),
                               .emulators = services.platform().emulators(),
                               .processRunner = services.platform().processRunner()},
      *main);
  schedulerSeams.discoverDevices = [discovery](core::TargetPlatform platform,
                                               std::function<void(std::vector<scheduler::DiscoveredDevice>)> done) {
    discovery->discover(platform, std::move(done));
  };
  schedulerSeams.track = [&analytics](const std::string& event, const std::map<std::string, std::string>& properties) {
    environment::AnalyticsProperties props;
    for (const auto& [key, value] : properties) props[key] = value;
    if (auto known = environment::analyticsEventFromRawValue(event)) analytics.track(*known, props);
  };
  schedulerSeams.trackView = std::move(trackView);
  schedulerSeams.dismiss = [&projectScreen] { projectScreen.dismissOverlay(QStringLiteral("scheduler")); };
  return schedulerSeams;
}

// The device preview pane over the engine's one connection road, when the graph has one; its
// feeds from the window's project and the running test go into `previewFeeds`.
std::unique_ptr<DevicePreviewModel> makeDevicePreview(shell::ApplicationServices& services,
                                                      const std::shared_ptr<QtMainExecutor>& main,
                                                      shell::MinimumRequirementsManager& requirements,
                                                      projects::ProjectWindow& window,
                                                      const std::shared_ptr<ui::editor::DragDropViewModel>& editor,
                                                      base::SerialQueue& previewInput, base::Clock& previewClock,
                                                      std::vector<base::Subscription>& previewFeeds,
                                                      ui::preview::RunAppSettling* appSettling) {
  std::unique_ptr<DevicePreviewModel> devicePreview;
  if (auto* preview = services.preview()) {
    auto& engineServices = services.engine();
    auto& commandCenter = engineServices.commandCenter();
    devicePreview = std::make_unique<DevicePreviewModel>(DevicePreviewModel::Dependencies{
        .main = *main,
        .analysis = preview->analysis(),
        .injectionMode = preview->injectionMode(),
        .connection = engineServices.previewConnection(),
        .emulators = services.platform().emulators(),
        .simulators = services.platform().simulators(),
        .configuration = services.platform().configuration(),
        .commandCenter = [&commandCenter]() -> automation::AutomationCommandCenter* { return &commandCenter; },
        .androidToolsFound = [] { return platform::ADBLocator::adbPath() && platform::ADBLocator::emulatorPath(); },
        .injections = previewInput,
        .injector = [&commandCenter]() -> std::shared_ptr<injection::EventInjector> { return commandCenter.eventInjector(); },
        .clock = previewClock,
        .requirements = &requirements,
        .authoring = &services.agents().windowAuthoring().tracker,
        .appSettling = appSettling,
    });
    auto* pane = devicePreview.get();
    // The picker follows the project the window opens.
    auto& shownProject = window.viewModel()->project;
    auto& connection = engineServices.previewConnection();
    auto projectShown = [&connection](const std::optional<projects::Project>& project) {
      connection.projectShown(project ? std::optional(project->path) : std::nullopt);
    };
    projectShown(shownProject.value());
    previewFeeds.push_back(shownProject.subscribe(projectShown));
    auto showFocus = [pane, &commandCenter](const auto&) {
      pane->setFocus(commandCenter.statusObservable().value().currentFocusROI,
                     commandCenter.statusObservable().value().currentFocusListBounds);
    };
    previewFeeds.push_back(commandCenter.watchStatus(&automation::EngineStatus::currentFocusROI, showFocus));
    previewFeeds.push_back(commandCenter.watchStatus(&automation::EngineStatus::currentFocusListBounds, showFocus));
    previewFeeds.push_back(
        commandCenter.watchStatus(&automation::EngineStatus::currentAction,
                                  [pane](const std::optional<std::string>& action) { pane->setRunAction(action); }));
    previewFeeds.push_back(editor->changes.subscribe(
        [pane, editor = editor.get()](std::uint64_t) { pane->setTestRunning(editor->currentRunningTest != nullptr); }));
  }
  return devicePreview;
}

// The run about to start tells the editor, on the main loop, which tests the engine executes
// (outermost first) and the transient test self-healing shows, for as long as it is the
// editor's current run; the hooks are the command center's, set on its strand before the run's
// own work is posted there.
void followRunOnEngine(shell::ApplicationServices& services, const std::shared_ptr<QtMainExecutor>& main,
                       const std::weak_ptr<ui::editor::DragDropViewModel>& editor) {
  auto model = editor.lock();
  if (!model) return;
  const auto generation = model->runGeneration;
  auto& engine = services.engine();
  engine.post([&center = engine.commandCenter(), main, editor, generation] {
    center.setOnExecutionStackChanged([main, editor, generation](const std::vector<model::TestPtr>& stack) {
      main->post([editor, generation, stack] {
        if (auto model = editor.lock()) model->showExecutingStack(stack, generation);
      });
    });
    center.setOnHealingTestChanged([main, editor, generation](const model::TestPtr& healing) {
      main->post([editor, generation, healing] {
        if (auto model = editor.lock()) model->showHealingTest(healing, generation);
      });
    });
  });
}

// The app under test settled before each run the window starts: the engine's lookups and pushes
// on its strand, the scheduler's execution read on the main loop.
std::unique_ptr<ui::preview::RunAppSettling> makeRunAppSettling(shell::ApplicationServices& services,
                                                                const std::shared_ptr<QtMainExecutor>& main) {
  auto& engine = services.engine();
  auto& commandCenter = engine.commandCenter();
  return std::make_unique<ui::preview::RunAppSettling>(ui::preview::RunAppSettling::Dependencies{
      .main = *main,
      .activeMode = [mode = services.preview() ? services.preview()->injectionMode() : nullptr] {
        return mode ? mode->activeMode.value() : injection::EventInjectionMode::xcuiTestAgent;
      },
      .onEngine = [&engine](std::function<void()> work) { engine.post(std::move(work)); },
      .resolveTargetBundleID = [&commandCenter] { return commandCenter.resolveTargetBundleID(); },
      // What the injector answers is not the run's business: the id counts as sent either way.
      .setTarget =
          [&commandCenter](const std::string& bundleID) {
            try {
              if (auto injector = commandCenter.eventInjector()) injector->setTarget(bundleID);
            } catch (const std::exception& error) {
              base::log(base::LogLevel::warn, base::LogTag::ActiveTarget, "Application", std::string("setTarget failed: ") + error.what());
            }
            commandCenter.setLastSentBundleID(bundleID);
          },
      .pushConfiguredApp = [&commandCenter](const std::string& entry) { commandCenter.pushConfiguredAppToAgent(entry); },
      .isScheduledExecution = [&services] { return services.scheduling().scheduler().isExecuting.value(); },
  });
}

// --- The launch's steps ---------------------------------------------------------------------

// Why this second instance may not run here, in a window of its own: the launch ends before
// any main window exists. Returns once the person pressed the button or closed the window.
void presentLaunchRefusal(const std::string& message, const std::string& informativeText) {
  std::cerr << message << "\n" << informativeText << "\n";
  QQmlApplicationEngine engine;
  engine.setInitialProperties({
      {QStringLiteral("message"), qs(message)},
      {QStringLiteral("informativeText"), qs(informativeText)},
      {QStringLiteral("buttonText"), qs(std::string(instances::FilesystemLocalityPrecheck::kAlertButton))},
  });
  engine.load(QUrl(QStringLiteral("qrc:/Quarnel/qml/LaunchRefusedAlert.qml")));
  if (engine.rootObjects().isEmpty()) return;
  QObject* alert = engine.rootObjects().first();
  QEventLoop shown;
  QObject::connect(alert, SIGNAL(dismissed()), &shown, SLOT(quit()));
  shown.exec();
}

// The composition root over Qt's main loop; none when a launch guard refused the start (why is
// on standard error). `editor` receives the process's one editor as the graph makes it;
// `frontWindow` is the main window once it is loaded, which a second launch brings forward.
std::unique_ptr<shell::DesktopRoot> makeGraph(const std::shared_ptr<QtMainExecutor>& main,
                                              std::shared_ptr<ui::editor::DragDropViewModel>& editor,
                                              const std::function<void(const QString&)>& openUrl,
                                              const std::function<void(const QString&)>& copyText,
                                              const std::function<void(const std::string&)>& trace,
                                              const std::shared_ptr<FirstFrameTasks>& launchTasks,
                                              const std::shared_ptr<QPointer<QQuickWindow>>& frontWindow,
                                              const WindowStopKey& stopKey) {
  try {
    return std::make_unique<shell::DesktopRoot>(shell::DesktopInputs{
        .mainExecutor = main,
        .makeEditor =
            [&editor](shell::EditorServices editorServices) {
              editor = ui::editor::DragDropViewModel::create(std::move(editorServices));
              return editor;
            },
        .openUrl = [openUrl](const std::string& url) { openUrl(qs(url)); },
        .copyText = [copyText](const std::string& text) { copyText(qs(text)); },
        .parseFeed = parseUpdateFeed,
        .quit = [] { QGuiApplication::quit(); },
        .presentAlert = presentLaunchRefusal,
        .bringToFront =
            [frontWindow] {
              QQuickWindow* window = *frontWindow;
              if (!window) return;
              window->show();
              window->raise();
              window->requestActivate();
            },
        // The binding's wait for the preview's first frame lets the window's events run.
        .pauseForPreview =
            [](std::chrono::nanoseconds pause) {
              QEventLoop nested;
              QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(pause), &nested,
                                 &QEventLoop::quit);
              nested.exec();
            },
        .windowKeys = stopKey.keys(),
        // The screen the window opens on; a process without one (no display) has none.
        .backingScaleFactor = shell::backingScaleFactorOf(
            QGuiApplication::primaryScreen() ? std::optional(QGuiApplication::primaryScreen()->devicePixelRatio())
                                             : std::nullopt),
        .trace = trace,
        .runAfterLaunch = [launchTasks](std::function<void()> task) { launchTasks->add(std::move(task)); },
    });
  } catch (const shell::LaunchRefusedError& refused) {
    std::cerr << refused.what() << "\n";
    return nullptr;
  }
}

// The shell's own models: the gates, the notices and the menus; the shared components; and
// the alert that loaders anywhere raise for a document newer than this build, which offers to
// look for an update.
struct ShellModels {
  ShellModels(shell::DesktopRoot& graph, QtMainExecutor& main, ShellSeams seams)
      : shell(graph.requirements(), graph.permissions(), graph.updates(), graph.outages(), graph.mainWindow(),
              std::move(seams)),
        components(graph.touches()),
        schemaAlert(graph.services().projects().schemaCompatibility(), graph.runtimeConfig(), graph.updates(), main) {}

  ShellModel shell;
  ComponentsModel components;
  SchemaAlertModel schemaAlert;
};

ShellSeams shellSeams(shell::DesktopRoot& graph, std::function<void(const QString&)> openUrl,
                      std::function<void(const QString&)> copyText) {
  ShellSeams seams;
  seams.openUrl = std::move(openUrl);
  seams.copyText = std::move(copyText);
  seams.helpUrl = qs(environment::docsURL(graph.services().serviceEndpoints()));
  seams.versionText = qs(shell::versionInfoText(environment::ApplicationBundle::main()));
  auto selected = environment::selectedEnvironment();
  if (!environment::isProduction(selected)) seams.environmentName = qs(std::string(environment::rawValue(selected)));
  seams.updateProgress = &graph.updateLauncher().progress();
  return seams;
}

std::filesystem::path homeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::current_path();
}

// The project screen over the window's own project model, with the account around it. The
// account service's calls block, so the account forms run them on a worker and answer on the
// main loop.
struct AccountModels {
  AccountModels(shell::ApplicationServices& services, projects::ProjectWindow& window,
                const std::shared_ptr<QtMainExecutor>& main, const std::function<void(const char*)>& trace,
                const std::shared_ptr<FirstFrameTasks>& launchTasks)
      : accountWork("sign-in"),
        account(ui::account::AccountServices{
            .auth = std::shared_ptr<environment::QuarnelAuthManager>(std::shared_ptr<void>(), &services.account().auth()),
            .main = main.get(),
            .background = [this](std::function<void()> work) { accountWork.post(std::move(work)); },
            .analytics = &services.analytics(),
        }),
        accountForms(account),
        projectScreen(window.presentation(), projectScreenSeams(services, account, window, trace, launchTasks)),
        cloudSync(services.makeCloudSyncModel()),
        cloudBackups(*cloudSync),
        localSupport(services.platform().localSupport()),
        agentIntegration(services.agents().aiIntegration()),
        folderPanel(homeFolder()) {}

  base::SerialQueue accountWork;
  // Lives as long as the window; it follows sign-in and sign-out and moves the user-scoped
  // storage with them.
  ui::account::AccountViewModel account;
  AccountFormsModel accountForms;
  ProjectScreenModel projectScreen;
  // The account panel's cloud-backup card and the manage-backups modal.
  std::unique_ptr<sync::CloudSyncViewModel> cloudSync;
  CloudBackupsModel cloudBackups;
  // The account panel's local-inference card, shown where the capability check passes.
  LocalSupportCardModel localSupport;
  // The coding-client setup modal the account panel's "Configure" opens.
  AgentIntegrationModel agentIntegration;
  // The folder picker's panel in the window, for every `DirectoryPicker` the screens make;
  // browsing starts in the home folder.
  QtFolderPanel folderPanel;
};

// The editor screen over the process's one editor, its step editors' sheets, the test sheets,
// the prompt enhancer and its history overlays. The claims look runs on a queue of its own.
struct EditorModels {
  EditorModels(shell::ApplicationServices& services, base::UserDefaults& defaults,
               const std::shared_ptr<QtMainExecutor>& main,
               const std::shared_ptr<ui::editor::DragDropViewModel>& editor)
      : sheets({
            .viewModel = editor.get(),
            .mainExecutor = main.get(),
            .clock = &sheetsClock,
            .enhanceService = std::make_shared<ui::prompt_enhancer::InteractionEnhanceService>(*services.account().inferenceClient()),
            .platform = [&platforms = services.platform().configuration()] {
              return platforms.currentPlatform() == core::TargetPlatform::iOS ? inference::InferencePlatform::iOS
                                                                              : inference::InferencePlatform::android;
            },
            .analytics = &services.analytics(),
            .suites = &services.projects().suiteService(),
        }),
        claimsWork("editor-claims"),
        screen({
            .mainExecutor = main.get(),
            .background = &claimsWork,
            .viewModel = editor,
            .defaults = &defaults,
            .testRunHolderCount = [&claims = services.instances().claims()] { return claims.holders(instances::ClaimKind::testRun).size(); },
            .saveTemplate = [&services](const model::UserDefinedTemplate& saved) { services.scheduling().templates().saveTemplate(saved); },
            .now = [] { return base::SystemClock().now(); },
            .authoringTestId = &services.agents().windowAuthoring().tracker.activeAuthoringTestId,
        }),
        testReport(*editor, [&services](const model::Test& test) { return services.projects().editorRunData().hasRunHistory(test); }),
        screenModel(screen, *main),
        overlaySeams(editorOverlaySeams(services, editor)),
        overlays(overlaySeams) {
    sheets.followEditRequests(screen);
    sheets.followEmbeddedEdits(screenModel.editColumnSet());
    overlays.closeWhenScreenLeaves(screen.departures);
  }

  base::SystemClock sheetsClock;
  EditorSheetsModel sheets;
  base::SerialQueue claimsWork;
  ui::editor::EditorScreen screen;
  // Before the screen's model: the report column hears of a run first, so the strip that
  // follows the run measures itself with the report already in it.
  TestReportModel testReport;
  EditorScreenModel screenModel;
  EditorOverlaySeams overlaySeams;
  EditorOverlaysModel overlays;
};

// The editor's authoring of tests with AI, over the session loop an agent's explore request
// uses; its requests and goals block a worker of their own. The platform is read where the
// window lives and kept for the worker, which must not read the configuration itself.
struct AuthoringModels {
  AuthoringModels(shell::ApplicationServices& services, const std::shared_ptr<QtMainExecutor>& main,
                  ui::editor::DragDropViewModel& editor)
      : work("authoring"),
        loop(services.agents().windowAuthoring()),
        platform(std::make_shared<std::atomic<core::TargetPlatform>>(services.platform().configuration().currentPlatform())),
        authorTests(ui::authoring::AuthorTestsViewModel::create(ui::authoring::windowAuthorTestsServices(
            loop, main.get(), &work,
            [&platforms = services.platform().configuration(), platform = platform, mainThread = std::this_thread::get_id()] {
              if (std::this_thread::get_id() == mainThread) platform->store(platforms.currentPlatform());
              return platform->load();
            },
            // A command center only while the window's preview shows and hands it out.
            [&platforms = services.platform().configuration()] {
              const auto& provider = platforms.currentCommandCenterProvider;
              return provider && provider() != nullptr;
            }))),
        model(authorTests, editor.agentEditor(),
              {.tracker = &loop.tracker,
               .connectionPhase = &services.engine().previewConnection().connectionPhase,
               .iosBuilds = &services.devices().iosBuilds(),
               .androidBuilds = &services.devices().androidBuilds()}) {}

  base::SerialQueue work;
  agent_bridge::WindowAuthoring loop;
  std::shared_ptr<std::atomic<core::TargetPlatform>> platform;
  std::shared_ptr<ui::authoring::AuthorTestsViewModel> authorTests;
  AuthoringModel model;
};

// The hosts of the window's panels: the global cost dashboard over every project's cost files,
// the project settings sheet (a new settings model at every presentation), the due-run card
// over the one schedule monitor, the scheduler modal (a new scheduler model at each
// presentation), the scheduled run's progress and the agent import's progress over their one
// shared models.
struct PanelHosts {
  PanelHosts(shell::ApplicationServices& services, const std::shared_ptr<QtMainExecutor>& main,
             projects::ProjectWindow& window, ui::editor::DragDropViewModel& editor, AccountModels& account,
             EditorModels& editorModels)
      : costDashboards({.mainExecutor = main.get(),
                        .clock = std::make_shared<base::SystemClock>(),
                        .globalAnalytics = [&services] { return services.account().costs().globalAnalytics(); },
                        .trackView = editorModels.overlaySeams.trackView,
                        .dismiss = [&projectScreen = account.projectScreen] {
                          projectScreen.dismissOverlay(QStringLiteral("costDashboard"));
                        }}),
        projectSettings(projectSettingsSeams(
            services, window, editor,
            std::make_shared<shell::DirectoryPicker>(
                std::shared_ptr<shell::FolderPanel>(std::shared_ptr<void>(), &account.folderPanel)),
            editorModels.overlaySeams.trackView)),
        dueRun(services.scheduling().scheduleMonitor(), *main,
               [&scheduling = services.scheduling()] { return scheduling.scheduler().isExecuting.value(); }),
        schedulers(schedulerPanelSeams(services, main, editorModels.sheetsClock, window, account.projectScreen,
                                       editorModels.overlaySeams.trackView)),
        schedulerProgress(services.scheduling().runProgress()),
        importProgress(services.agents().bridge()->importProgress()) {}

  CostDashboardHost costDashboards;
  ProjectSettingsHost projectSettings;
  DueRunDialog dueRun;
  SchedulerHost schedulers;
  SchedulerProgressPanel schedulerProgress;
  ImportProgressPanel importProgress;
};

// The device preview pane over the engine's one connection road: the bound device's screen,
// the quick-connect and status panels, and the remote control, whose input goes through the
// engine's injector on a queue of its own. While a test runs the pane shows its focus and
// status line, and takes no input. No pane when the graph has no preview.
struct PreviewPane {
  PreviewPane(shell::ApplicationServices& services, const std::shared_ptr<QtMainExecutor>& main,
              shell::MinimumRequirementsManager& requirements, projects::ProjectWindow& window,
              const std::shared_ptr<ui::editor::DragDropViewModel>& editor)
      : input("preview-input"),
        settling(makeRunAppSettling(services, main)),
        model(makeDevicePreview(services, main, requirements, window, editor, input, clock, feeds, settling.get())),
        services_(services) {
    if (!model) return;
    services.projects().editorRuns().setAppSettling([&services, main, settling = settling.get(), editor = std::weak_ptr(editor)](
                                   const model::TestPtr& test, std::function<void()> start) {
      followRunOnEngine(services, main, editor);
      settling->settle(test, std::move(start));
    });
  }
  // none because the pane goes: the editor's runs wait for its settling no more
  ~PreviewPane() { services_.projects().editorRuns().setAppSettling(nullptr); }

  base::SystemClock clock;
  base::SerialQueue input;
  // Before a run: the app under test, asked of the tester when nothing tells it.
  std::unique_ptr<ui::preview::RunAppSettling> settling;
  // The pane's feeds from the window's project and the running test; cleared before teardown.
  std::vector<base::Subscription> feeds;
  std::unique_ptr<DevicePreviewModel> model;
  shell::ApplicationServices& services_;
};

// The self-healing the step rows show during a run: the transcript's strip, copied off the
// engine's strand, and each step's own switch.
struct HealingModels {
  HealingModels(shell::ApplicationServices& services, const std::shared_ptr<QtMainExecutor>& main,
                ui::editor::DragDropViewModel& editor)
      : feed(services.projects().healingTranscript(),
             [&engine = services.engine()](std::function<void()> work) { engine.post(std::move(work)); }, *main),
        model(feed, editor) {}

  healing::HealingWindowFeed feed;
  HealingStripModel model;
};

// Every model the window's QML reads.
void exposeToWindow(QQmlApplicationEngine& engine, ShellModels& shellModels, AccountModels& account,
                    EditorModels& editorModels, AuthoringModels& authoring, PanelHosts& panels, PreviewPane& preview,
                    HealingModels& healing) {
  WindowModels{
      .shell = &shellModels.shell,
      .components = &shellModels.components,
      .schemaAlert = &shellModels.schemaAlert,
      .projectScreen = &account.projectScreen,
      .account = &account.accountForms,
      .cloudBackups = &account.cloudBackups,
      .localSupport = &account.localSupport,
      .agentIntegration = &account.agentIntegration,
      .folderPanel = &account.folderPanel,
      .editorSheets = &editorModels.sheets,
      .editorOverlays = &editorModels.overlays,
      .editorScreen = &editorModels.screenModel,
      .testReport = &editorModels.testReport,
      .costDashboards = &panels.costDashboards,
      .projectSettings = &panels.projectSettings,
      .dueRunDialog = &panels.dueRun,
      .schedulers = &panels.schedulers,
      .schedulerProgress = &panels.schedulerProgress,
      .importProgress = &panels.importProgress,
      .devicePreview = preview.model.get(),
      .authoring = &authoring.model,
      .healingStrip = &healing.model,
  }
      .publish(engine);
}

// How long the start's second half waits for a first frame that does not come.
constexpr std::chrono::milliseconds kFirstFrameWait{1000};

// Loads the main window; none when it did not load.
QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, const std::function<void(const char*)>& trace) {
  engine.load(QUrl(QStringLiteral("qrc:/Quarnel/qml/MainWindow.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  trace("main windows");
  configureMainWindows(QGuiApplication::topLevelWindows());
  return qobject_cast<QQuickWindow*>(engine.rootObjects().first());
}

}  // namespace

// Offscreen without a display has no OpenGL, and Qt Quick falls back to its software renderer
// when it finds none; choosing that renderer up front changes no pixel and lets the window know
// before its first frame that shader effects will not be drawn.
static void chooseSoftwareRendererWithoutDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string_view(platform) == "offscreen" && !set("DISPLAY") && !set("WAYLAND_DISPLAY") &&
      !set("QT_QUICK_BACKEND"))
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void chooseOffscreenWithoutDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
}

int runApplication(int argc, char** argv, LaunchOptions options) {
  auto trace = [&](const char* step) {
    if (options.trace) options.trace(step);
  };
  chooseOffscreenWithoutDisplay();

  // A plain second launch tells the running instance and ends before any window exists.
  trace("second-launch guard");
  if (instances::enforceSingleLaunch([] {})) return 0;

  chooseSoftwareRendererWithoutDisplay();
  StartUpFonts fonts;
  QGuiApplication app(argc, argv);
  fonts.applicationMade();
  // Qt's font database is done with before the application goes, however the start ends.
  const auto fontsBeforeApplication = qScopeGuard([&fonts] { fonts.ready(); });
  QGuiApplication::setApplicationName(QStringLiteral("Quarnel"));
  QGuiApplication::setQuitOnLastWindowClosed(true);
  auto main = std::make_shared<QtMainExecutor>();
  auto terminationNotifier = quitOnTerminationSignals();
  // The window's engine is made before the composition root, so that its type loader reads the
  // main window's and the gate's compiled files on its own thread while the root is made on this
  // one (bench/README.md); it goes before the models it shows, as if made after them.
  std::optional<QQmlApplicationEngine> engine(std::in_place);
  for (const auto* file : {"qrc:/Quarnel/qml/MainWindow.qml", "qrc:/Quarnel/qml/RequirementsGate.qml"})
    new QQmlComponent(&*engine, QUrl(QString::fromLatin1(file)), QQmlComponent::Asynchronous, &*engine);

  auto openUrl = options.openUrl ? options.openUrl : [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
  auto copyText = options.copyText ? options.copyText : [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  // The one editor of the process; the window's editor screen draws this very object.
  std::shared_ptr<ui::editor::DragDropViewModel> editor;
  // The launch tasks (the orphaned devices' shut-down, the first fetches, which load the HTTP
  // module) wait for the first frame instead of competing with it.
  auto launchTasks = std::make_shared<FirstFrameTasks>(main);
  auto frontWindow = std::make_shared<QPointer<QQuickWindow>>();
  // Escape held in the window stops a running test (the root adds the X server's key state).
  WindowStopKey stopKey(std::make_shared<base::WindowKeyState>());
  auto graph = makeGraph(main, editor, openUrl, copyText, options.trace, launchTasks, frontWindow, stopKey);
  if (!graph) return 1;
  auto& services = graph->services();
  auto& window = graph->window();
  // Becoming active asks the backend anew (the update and outage checks); the activation that
  // comes with the window's first showing waits for its first frame, with the launch tasks.
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, [&graph, launchTasks](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) launchTasks->add([&graph] { graph->applicationDidBecomeActive(); });
  });

  ShellModels shellModels(*graph, *main, shellSeams(*graph, openUrl, copyText));
  AccountModels account(services, window, main, trace, launchTasks);
  EditorModels editorModels(services, graph->defaults(), main, editor);
  AuthoringModels authoring(services, main, *editor);
  PanelHosts panels(services, main, window, *editor, account, editorModels);
  PreviewPane preview(services, main, graph->requirements(), window, editor);
  HealingModels healing(services, main, *editor);

  const auto engineBeforeModels = qScopeGuard([&engine] { engine.reset(); });

  fonts.ready();
  trace("window");
  exposeToWindow(*engine, shellModels, account, editorModels, authoring, panels, preview, healing);
  auto* mainWindow = loadMainWindow(*engine, trace);
  if (!mainWindow) return 1;
  *frontWindow = mainWindow;

  // What the first screen does not show starts once its first frame is on screen: the launch
  // tasks, the agent services, then the window's own layers ("firstFrameShown"). A window that is never drawn
  // holds neither back for more than a moment.
  if (options.trace) onFirstFrameSwapped(*mainWindow, [trace] { trace("first frame"); });
  startAfterFirstFrame(*mainWindow, kFirstFrameWait, [&services, trace, mainWindow, launchTasks](bool shown) {
    trace(shown ? "after first frame" : "no first frame yet");
    launchTasks->release();
    trace("agent services");
    services.startAgentServices();
    trace("running");
    mainWindow->setProperty("firstFrameShown", true);
  });

  int status = QGuiApplication::exec();

  // Teardown: the window's own feeds first, then the graph in its shut-down order.
  trace("teardown");
  preview.feeds.clear();
  graph->shutDown();
  trace("stopped");
  if (const auto& relaunchInto = graph->relaunchInto()) {
    // The installer checked the archive's signature before this program was unpacked.
    ::execv(relaunchInto->c_str(), argv);
    std::cerr << "Could not start the updated Quarnel at " << relaunchInto->string() << ": " << std::strerror(errno)
              << "\n";
  }
  return status;
}

}  // namespace quarnel::ui::qt
