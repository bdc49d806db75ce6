// What the program's root hands project management and the launch, proven on the whole graph:
// a running authoring session seen by the project window, the too-new notice of a test saved by
// a newer build, the built-in bootstrap check, the file watcher's election before any window,
// the Linux wording of a refused second instance, a failed backup's report, the preview's
// reset when the project changes and a stream famine handed to the recorder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/testing/whole_application.hpp"
#include "app/capture/capture_service.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/direct_stream/pixel_buffer.hpp"
#include "app/projects/local_project_deletion.hpp"
#include "app/sync/cloud_sync_view_model.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/gate.hpp"

namespace quarnel::shell {
namespace {

// A second project beside "Shop", with one test.
fs::path writeProjectNamed(const projects::ProjectFileManager& files, const std::string& name) {
  fs::path folder = projects::currentProjectsRoot() / name;
  auto test = model::Test::make(base::Uuid::random(), "Pay", {}, 0);
  projects::Project project{base::Uuid::random(), name, folder, {test}};
  files.saveData(project.encoded(), folder / "metadata.json");
  projects::writeTestFolder(*test, folder, files);
  return folder;
}

// The project window of the root, with the process's editor.
class ProjectWindowOfTheRoot : public WholeApplication {
 protected:
  // Opens the named project in the window as its open-project dialog does, and waits for it.
  void open(ApplicationServices& app, projects::ProjectWindow& window, const std::string& name) {
    window.viewModel()->refreshAvailableProjects();
    bool done = false;
    window.viewModel()->loadProject(name, app.projects().editor(), true, [&done] { done = true; });
    ASSERT_TRUE(main->runUntil([&done] { return done; }));
    ASSERT_TRUE(window.viewModel()->project.value());
    ASSERT_EQ(window.viewModel()->project.value()->name, name);
  }

  // A session of the window's authoring, registered with the root's tracker as its owner does.
  std::shared_ptr<exploration::AuthoringSessionState> startSession(ApplicationServices& app) {
    auto session = exploration::AuthoringSessionState::make(app.agents().windowAuthoring().tracker, main.get());
    session->stopHandler = [this] { ++stopsHandled; };
    session->markStarted();
    main->runDue();
    return session;
  }

  int stopsHandled = 0;
};

TEST_F(ProjectWindowOfTheRoot, SwitchingOrClosingTheProjectStopsTheRunningAuthoringSession) {
  backend.addUser("ada@example.com", "correct horse", true);
  ApplicationServices app(inputs());
  writeProject(app.projects().projectFiles());
  writeProjectNamed(app.projects().projectFiles(), "Bank");
  auto window = app.makeWindow();
  window->shown();
  auto signIn = std::async(std::launch::async, [&] { app.account().auth().signIn("ada@example.com", "correct horse"); });
  ASSERT_TRUE(main->runUntil([&] { return app.account().auth().isAuthenticatedObservable().value(); }));
  signIn.get();
  const auto& editor = *app.projects().editor();
  open(app, *window, "Shop");

  // Opening another project asks the session running on the first to stop.
  auto session = startSession(app);
  EXPECT_TRUE(window->viewModel()->isUserBusyPlaying(editor));
  open(app, *window, "Bank");
  main->runDue();
  EXPECT_TRUE(session->stopRequested());
  EXPECT_EQ(session->activityLabel.value(), "Stopping\u2026");
  EXPECT_EQ(stopsHandled, 1);
  session->markFinished();
  main->runDue();
  EXPECT_FALSE(window->viewModel()->isUserBusyPlaying(editor));

  // Signing out closes the project, and the session started since stops with it.
  session->markStarted();
  session->stopHandler = [this] { ++stopsHandled; };  // the end of a session drops its handler
  main->runDue();
  EXPECT_TRUE(window->viewModel()->isUserBusyPlaying(editor));
  app.account().auth().signOut();
  ASSERT_TRUE(main->runUntil([&] { return !window->viewModel()->project.value().has_value(); }));
  main->runDue();
  EXPECT_TRUE(session->stopRequested());
  EXPECT_EQ(stopsHandled, 2);
  session->markFinished();
  main->runDue();
  window->gone();
}

TEST_F(ProjectWindowOfTheRoot, DeletingTheProjectDuringAuthoringIsRefusedAndKeepsItsFolder) {
  ApplicationServices app(inputs());
  const fs::path folder = writeProject(app.projects().projectFiles());
  auto window = app.makeWindow();
  open(app, *window, "Shop");
  auto& editor = *app.projects().editor();

  auto session = startSession(app);
  try {
    window->viewModel()->deleteProject("delete Shop", editor);
    FAIL() << "the project was deleted while an authoring session ran";
  } catch (const projects::LocalProjectDeletionError& refused) {
    EXPECT_STREQ(refused.what(), "Stop test playback or authoring before deleting this project.");
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(window->viewModel()->project.value());

  // Once the session has ended, the same confirmation deletes it.
  session->markFinished();
  main->runDue();
  window->viewModel()->deleteProject("delete Shop", editor);
  EXPECT_FALSE(fs::exists(folder));
}

// The window's update alert over a presenter that keeps what it was told to draw.
class DrawnAlert final : public model::SchemaCompatibilityPresenter {
 public:
  void show(const model::SchemaCompatibilityAlertContent& content) override { shown = content; }
  void hide() override { shown.reset(); }
  std::optional<model::SchemaCompatibilityAlertContent> shown;
};
class NoUpdateCheck final : public model::UpdateCheck {
 public:
  void refetchRuntimeConfiguration(std::function<void()> done) override { done(); }
  void reevaluateUpdateState() override {}
};

TEST_F(ProjectWindowOfTheRoot, ATestSavedByANewerBuildLeavesTheProjectAndRaisesTheUpdateAlert) {
  ApplicationServices app(inputs());
  const fs::path folder = writeProject(app.projects().projectFiles());
  auto newer = model::Test::make(base::Uuid::random(), "From the future", {}, 1);
  projects::writeTestFolder(*newer, folder, app.projects().projectFiles());
  const fs::path record = projects::testFolderURL(folder, newer->id()) / "metadata.json";
  auto document = nlohmann::json::parse(base::readFile(record).value());
  document["schemaVersion"] = 99;
  base::writeFileAtomically(record, document.dump());

  DrawnAlert drawn;
  NoUpdateCheck updates;
  model::SchemaCompatibilityAlert alert(app.projects().schemaCompatibility(), drawn, updates, *main);
  auto window = app.makeWindow();
  open(app, *window, "Shop");
  main->runDue();

  ASSERT_EQ(app.projects().editor()->tests.size(), 1u);
  EXPECT_EQ(app.projects().editor()->tests[0]->name(), "Log in");
  ASSERT_TRUE(drawn.shown) << "the too-new test was dropped without a word";
  EXPECT_EQ(drawn.shown->title, "Update Quarnel to open this file");
  EXPECT_NE(drawn.shown->message.find("99"), std::string::npos) << drawn.shown->message;
}

// The launch without a document handed in: the bundle's built-in production document is
// checked, loaded and applied, and a build without a usable one stops with its named message.
class LaunchDocument : public WholeApplication {
 protected:
  LaunchDocument() {
    fs::create_directories(bundleFolder);
    environment::ApplicationBundle bundle = environment::ApplicationBundle::fromBuild();
    bundle.resourcesDirectory = bundleFolder;
    environment::ApplicationBundle::setMain(bundle);
    environment::BootstrapConfigClient::setFatalHandler([](const std::string& message) { throw std::runtime_error(message); });
  }
  ~LaunchDocument() override {
    environment::BootstrapConfigClient::setFatalHandler(nullptr);
    environment::ApplicationBundle::setMain(environment::ApplicationBundle::fromBuild());
  }
  ApplicationInputs launchInputs() {
    ApplicationInputs in = inputs();
    in.bootstrap.reset();
    return in;
  }
  fs::path bundleFolder = home.root() / "Bundle";
};

TEST_F(LaunchDocument, ABuildWithoutAUsableProductionDocumentStopsWithItsMessage) {
  auto malformed = nlohmann::json::parse(bootstrapDocument(backend.origin()));
  malformed["endpoints"]["httpApiBaseUrl"] = "not a url";
  struct Case {
    const char* what;
    std::optional<std::string> bundled;
    const char* message;
  };
  for (const auto& [what, bundled, message] : std::vector<Case>{
           {"no built-in document", std::nullopt, "The application bundle holds no bootstrap-prod.json. Build is broken."},
           {"one that cannot be applied", malformed.dump(),
            "QuarnelConfig.configure(from:) failed for env=prod: Bootstrap field 'endpoints.httpApiBaseUrl' is not a "
            "valid URL."},
       }) {
    SCOPED_TRACE(what);
    fs::remove(bundleFolder / "bootstrap-prod.json");
    if (bundled) std::ofstream(bundleFolder / "bootstrap-prod.json") << *bundled;
    try {
      ApplicationServices app(launchInputs());
      ADD_FAILURE() << "the launch went on";
    } catch (const std::runtime_error& stopped) {
      EXPECT_STREQ(stopped.what(), message);
    }
    // Nothing of the graph is left running.
    EXPECT_FALSE(sleepSignal->subscribed);
    const auto records = instances::RunningInstances::folder(home.dataHome() / "Quarnel");
    std::error_code error;
    EXPECT_TRUE(!fs::exists(records, error) || fs::is_empty(records, error));
  }
}

TEST_F(LaunchDocument, TheBuiltInDocumentIsAppliedAndCachedForTheNextLaunch) {
  std::ofstream(bundleFolder / "bootstrap-prod.json") << bootstrapDocument(backend.origin());
  ApplicationServices app(launchInputs());
  // Applied: the sign-in goes to the document's user pool at the loopback backend.
  EXPECT_EQ(environment::QuarnelConfig::userPoolId(), "us-east-1_Loopback");
  // Cached by the launch itself, before any launch task ran.
  const fs::path cache = environment::BootstrapConfigClient::cacheURL(environment::QuarnelEnvironment::prod);
  ASSERT_TRUE(fs::exists(cache));
  auto cached = nlohmann::json::parse(base::readFile(cache).value());
  EXPECT_EQ(cached["aws"]["userPoolId"], "us-east-1_Loopback");
  app.shutDown();
}

// The launch tasks' bodies, in the order they started, as the log tells them.
std::vector<std::string> launchTasksStarted(const testing::CapturingLogSink& sink) {
  std::vector<std::string> started;
  const std::string mark = "Launch task: ";
  for (const auto& line : sink.entries())
    if (auto at = line.find(mark); at != std::string::npos) started.push_back(line.substr(at + mark.size()));
  return started;
}

// The launch only makes its tasks: the local support's resume, the shut-down of an emulator an
// earlier run left behind, the bootstrap refresh and the runtime configuration start, in that
// order, once the launch has returned, and none of them at all behind a launch that stopped on
// its bootstrap document.
TEST_F(LaunchDocument, TheLaunchTasksStartInTheirOrderOnlyOnceTheLaunchHasReturned) {
  auto sink = std::make_shared<testing::CapturingLogSink>();
  auto previous = base::setLogSink(sink);
  const auto orphan = testing::AndroidStandIn::uniqueAVDName("Orphan");
  android.defineAVD(orphan);
  android.startEmulatorProcess(orphan);
  ASSERT_TRUE(android.waitForDevice(orphan));
  platform::BootLedger::record("avd-" + orphan);
  std::ofstream(bundleFolder / "bootstrap-prod.json") << bootstrapDocument(backend.origin());
  {
    ApplicationServices app(launchInputs());
    EXPECT_TRUE(launchTasksStarted(*sink).empty());
    EXPECT_EQ(backend.count("GET /.well-known/quarnel-config-prod.json"), 0);
    EXPECT_EQ(backend.count("GET /runtime-config.json"), 0);
    EXPECT_FALSE(platform::BootLedger::entries("avd-").empty());

    main->runDue();
    EXPECT_EQ(launchTasksStarted(*sink),
              (std::vector<std::string>{"resume local support", "shut down orphaned devices", "refresh the bootstrap document"}));
    EXPECT_TRUE(main->runUntil([&] { return platform::BootLedger::entries("avd-").empty(); }));
    EXPECT_TRUE(eventually([&] { return backend.count("GET /.well-known/quarnel-config-prod.json") == 1; }));
    EXPECT_TRUE(eventually([&] { return backend.count("GET /runtime-config.json") >= 1; }));
    app.shutDown();
  }

  auto broken = nlohmann::json::parse(bootstrapDocument(backend.origin()));
  broken["endpoints"]["httpApiBaseUrl"] = "not a url";
  std::ofstream(bundleFolder / "bootstrap-prod.json", std::ios::trunc) << broken.dump();
  std::ofstream(environment::BootstrapConfigClient::cacheURL(environment::QuarnelEnvironment::prod), std::ios::trunc)
      << broken.dump();
  const auto before = launchTasksStarted(*sink).size();
  const auto runtimeConfigAsked = backend.count("GET /runtime-config.json");
  EXPECT_THROW({ ApplicationServices stopped(launchInputs()); }, std::runtime_error);
  main->runDue();
  EXPECT_EQ(launchTasksStarted(*sink).size(), before);
  EXPECT_EQ(backend.count("GET /.well-known/quarnel-config-prod.json"), 1);
  EXPECT_EQ(backend.count("GET /runtime-config.json"), runtimeConfigAsked);
  base::setLogSink(previous);
}

// The runtime configuration starts beside the bootstrap document's refresh, not behind it: the
// website holds its bootstrap answer back until the runtime configuration has been asked for,
// which a launch that queued the two would only do once the bootstrap fetch had given up.
TEST_F(LaunchDocument, TheRuntimeConfigurationsFirstFetchDoesNotWaitForTheBootstrapFetch) {
  std::ofstream(bundleFolder / "bootstrap-prod.json") << bootstrapDocument(backend.origin());
  auto refreshed = nlohmann::json::parse(bootstrapDocument(backend.origin()));
  refreshed["meta"]["generatedAt"] = "2026-03-03T00:00:00Z";
  testing::Gate runtimeConfigAsked;
  backend.addRoute("GET /.well-known/quarnel-config-prod.json",
                   [&runtimeConfigAsked, body = refreshed.dump()](const testing::BackendRequest&) {
                     runtimeConfigAsked.wait();
                     return testing::BackendResponse{200, body, "application/json", {}, {}};
                   });
  backend.clearResponse("GET /runtime-config.json");
  backend.addRoute("GET /runtime-config.json", [&runtimeConfigAsked](const testing::BackendRequest&) {
    runtimeConfigAsked.open();
    return testing::BackendResponse{
        200, R"({"schemaVersion":1,"lastUpdated":"2026-03-03","updatedBy":"ops","overrides":{}})", "application/json", {}, {}};
  });
  ApplicationServices app(launchInputs());
  testing::Gate::Opener opener{runtimeConfigAsked};
  main->runDue();
  const fs::path cache = environment::BootstrapConfigClient::cacheURL(environment::QuarnelEnvironment::prod);
  EXPECT_TRUE(eventually([&] {
    auto payload = app.account().runtimeConfig()->currentPayload();
    return payload && payload->lastUpdated == "2026-03-03";
  }));
  // The held-back bootstrap answer arrived within its fetch's time and was cached.
  EXPECT_TRUE(eventually([&] {
    auto cached = base::tryParseJson(base::readFile(cache).value_or(""));
    return cached && cached->value("/meta/generatedAt"_json_pointer, std::string()) == "2026-03-03T00:00:00Z";
  }));
  app.shutDown();
}

// The runtime configuration starts as the launch returns, not with the tasks a window holds until
// its first frame: its fetch has gone out, and the outage notice it carries is held for the update
// and outage checks that start with the window, while the bootstrap document's launch task still
// waits.
TEST_F(LaunchDocument, TheRuntimeConfigurationStartsWhileTheWindowHoldsItsLaunchTasks) {
  std::ofstream(bundleFolder / "bootstrap-prod.json") << bootstrapDocument(backend.origin());
  backend.setRuntimeConfig(testing::BackendResponse{
      200,
      R"({"schemaVersion":1,"lastUpdated":"2026-03-03","updatedBy":"ops","overrides":{},)"
      R"("outage":{"message":"Down for maintenance"}})",
      "application/json",
      {},
      {}});
  std::vector<std::function<void()>> held;
  ApplicationInputs in = launchInputs();
  in.runAfterLaunch = [&held](std::function<void()> task) { held.push_back(std::move(task)); };
  ApplicationServices app(std::move(in));
  main->runDue();
  EXPECT_TRUE(eventually([&] {
    auto payload = app.account().runtimeConfig()->currentPayload();
    return payload && payload->outage && payload->outage->message == "Down for maintenance";
  }));
  EXPECT_EQ(backend.count("GET /runtime-config.json"), 1);
  // The bootstrap document's refresh is a launch task the window has not let go yet.
  EXPECT_FALSE(held.empty());
  app.shutDown();
}

// A schedule file dropped for a project before any window shows is imported by this instance
// as the file watcher's leader, and one for a project that does not exist is set aside.
TEST_F(WholeApplication, TheFileWatcherTakesTheLeadAtLaunchBeforeAnyWindow) {
  ApplicationServices app(inputs());
  const fs::path shop = writeProject(app.projects().projectFiles());
  const fs::path drops = environment::userDataRoot() / "Schedules";
  fs::create_directories(drops);
  projects::ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = "Nightly";
  event.isEnabled = true;
  event.target = projects::ScheduleTarget::allSuites();
  event.trigger = projects::ScheduleTrigger::onRequest();
  event.createdAt = clock->now();
  nlohmann::json shopFile = {{"projectName", "Shop"}, {"events", nlohmann::json::array({event.toJson()})}};
  std::ofstream(drops / "shop.schedule.json") << shopFile.dump();
  std::ofstream(drops / "gone.schedule.json") << nlohmann::json{{"projectName", "Gone"}, {"events", nlohmann::json::array()}}.dump();

  const fs::path processed = environment::userDataRoot() / "Processed";
  auto holds = [](const fs::path& folder, const std::string& ending) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    for (const auto& entry : fs::directory_iterator(folder, error))
      if (entry.path().filename().string().ends_with(ending)) return true;
    return false;
  };
  EXPECT_TRUE(main->runUntil([&] { return holds(processed / "success", "shop.schedule.json"); }));
  EXPECT_TRUE(main->runUntil([&] { return holds(processed / "failed", "gone.schedule.json"); }));
  EXPECT_NE(base::readFile(shop / "Schedules" / "schedules.json").value_or("").find("Nightly"), std::string::npos);
  app.shutDown();
}

// A second instance whose support folder is on a network share is told so, and what to do
// about it, in Linux's terms.
TEST_F(WholeApplication, ARefusedSecondInstanceIsToldWhyInLinuxTerms) {
  testing::ScopedEnvironment authorized("QUARNEL_AUTHORIZED_BY_PRIMARY_PID", "1");
  ApplicationInputs in = inputs();
  in.probe = [](const fs::path&) { return instances::FileSystemFacts{0, "nfs4"}; };
  EXPECT_THROW(ApplicationServices app(std::move(in)), LaunchRefusedError);
  ASSERT_EQ(refusalAlerts.size(), 1u);
  EXPECT_EQ(refusalAlerts[0],
            "Quarnel cannot open a second window here.|The Quarnel support folder is on a filesystem (support folder is "
            "on nfs4; flock not honored cross-host) that does not coordinate file locks across processes. Move the "
            "support folder to a local ext4 or Btrfs volume to use multiple Quarnel windows.");
}

// A backup the person asks for that fails is reported to product analytics (its breadcrumb in
// the crash report is what this instance writes of it).
TEST_F(WholeApplication, AFailedBackupIsReportedToAnalytics) {
  ApplicationInputs in = inputs();
  in.bundle.infoDictionary["MIXPANEL_TOKEN"] = "loopback-token";
  in.analyticsService = std::make_shared<environment::HttpAnalyticsService>(backend.origin() + "/track", in.transport, false);
  const fs::path report = home.root() / "crash-report.log";
  in.crashReporter = std::make_shared<environment::LocalCrashReporter>(report);
  ApplicationServices app(std::move(in));
  const fs::path shop = writeProject(app.projects().projectFiles());

  auto cloudSync = app.makeCloudSyncModel();
  bool done = false;
  cloudSync->backupNow(shop, [&done] { done = true; });  // signed out: the service refuses
  ASSERT_TRUE(main->runUntil([&done] { return done; }));
  ASSERT_TRUE(cloudSync->errorMessage.value());
  EXPECT_EQ(cloudSync->errorMessage.value()->rfind("Backup failed: ", 0), 0u);
  const std::string written = base::readFile(report).value_or("");
  EXPECT_NE(written.find("backup_failed"), std::string::npos) << written;
  EXPECT_NE(written.find("cloudsync"), std::string::npos) << written;
  app.shutDown();
}

// The preview shows nothing of the device the previous project streamed once another opens.
TEST_F(ProjectWindowOfTheRoot, OpeningAnotherProjectClearsThePreviewsFrame) {
  ApplicationInputs in = inputs();
  in.devicePreview = true;
  ApplicationServices app(std::move(in));
  writeProject(app.projects().projectFiles());
  writeProjectNamed(app.projects().projectFiles(), "Bank");
  auto window = app.makeWindow();
  window->shown();
  open(app, *window, "Shop");

  // A frame of the bound device, as its stream delivers it.
  auto frame = std::make_shared<platform::direct_stream::PixelBuffer>();
  frame->width = 2;
  frame->height = 2;
  frame->bgra.assign(16, 0x80);
  app.devices().screenCapture().onFrameProcessed(frame);
  ASSERT_TRUE(app.preview()->analysis().image.value());

  open(app, *window, "Bank");
  EXPECT_FALSE(app.preview()->analysis().image.value());
  EXPECT_FALSE(app.preview()->analysis().isSimulatorConnected());
}

// A starving stream hands the recorder its famine as a task of its own on the main loop: the
// stream service's handling goes on at once, and the recorder closes its video right after.
TEST_F(ProjectWindowOfTheRoot, AStreamFamineReachesTheRecorderAsATaskOfItsOwn) {
  ApplicationServices app(inputs());
  auto& stream = app.devices().screenCapture();
  auto& recorder = app.projects().captureService();
  main->runDue();
  ASSERT_TRUE(stream.onStreamFamine);
  ASSERT_TRUE(stream.onStreamFamineRecovered);

  stream.onStreamFamine();
  EXPECT_FALSE(recorder.streamFamineShedActive.value()) << "the stream service waited for the recorder";
  main->runDue();
  EXPECT_TRUE(recorder.streamFamineShedActive.value());
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
