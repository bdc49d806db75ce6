// The application becoming active, through the program's own root: every consumer hears the one
// activation ApplicationServices is told of, and shows what changed on disk meanwhile (written by
// another window of this instance, whose saves never come back over the bus, or by another
// instance whose announcement was missed).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/injection/active_target_coordinator.hpp"
#include "app/projects/project_manager_view.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_settings.hpp"
#include "app/projects/project_settings_view_model.hpp"
#include "app/projects/project_window.hpp"
#include "app/scheduler/scheduler_service.hpp"
#include "app/scheduler/scheduler_storage.hpp"
#include "app/suites/suite_data.hpp"
#include "app/shell/engine_services.hpp"
#include "app/suites/suite_service.hpp"
#include "app/shell/testing/whole_application.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/scoped_environment.hpp"

namespace quarnel::shell {
namespace {

// The whole graph with its window showing the project "Shop".
class Activation : public WholeApplication {
 protected:
  void SetUp() override {
    app = std::make_unique<ApplicationServices>(inputs());
    shop = writeProject(app->projects().projectFiles());
    window = app->makeWindow();
    window->shown();
    window->viewModel()->refreshAvailableProjects();
    window->viewModel()->requestProjectLoad("Shop", app->projects().editor(), true);
    ASSERT_TRUE(main->runUntil([&] { return shown().size() == 1 && !window->viewModel()->isLoadingProject.value(); }));
  }

  void TearDown() override {
    if (window) window->gone();
    window.reset();
    if (app) app->shutDown();
  }

  // The names of the tests the editor shows.
  std::vector<std::string> shown() const {
    std::vector<std::string> names;
    for (const auto& test : app->projects().editor()->tests) names.push_back(test->name());
    return names;
  }

  // A little more time than any debounce of an activation.
  void settle() { main->advance(std::chrono::seconds(2)); }

  std::unique_ptr<ApplicationServices> app;
  fs::path shop;
  std::unique_ptr<projects::ProjectWindow> window;
};

// Another window of this instance adds a test to the project and opens it too: neither reaches
// this window until the application becomes active, which reloads the project from disk and
// recounts the windows on it.
TEST_F(Activation, TheOpenProjectReloadsFromDiskAndItsOtherWindowsAreRecounted) {
  const auto& open = *window->viewModel()->project.value();
  auto checkOut = model::Test::make(base::Uuid::random(), "Check out", {}, 1);
  std::vector<model::TestPtr> tests = app->projects().editor()->tests;
  tests.push_back(checkOut);
  projects::Project edited{open.id, open.name, shop, tests};
  app->projects().projectFiles().saveData(edited.encoded(), shop / "metadata.json");
  projects::writeTestFolder(*checkOut, shop, app->projects().projectFiles());
  app->instances().presence().writePresenceFile(shop, base::Uuid::random(),
                                                instances::ProjectPresenceRegistry::standardizedPath(shop));
  settle();
  ASSERT_EQ(shown(), (std::vector<std::string>{"Log in"}));
  ASSERT_EQ(window->viewModel()->otherWindowsWithSameProjectOpenCount.value(), 0);

  app->applicationDidBecomeActive();
  EXPECT_EQ(window->viewModel()->otherWindowsWithSameProjectOpenCount.value(), 1);
  settle();
  ASSERT_TRUE(main->runUntil([&] { return shown().size() == 2; }));
  EXPECT_EQ(shown(), (std::vector<std::string>{"Log in", "Check out"}));
}

// The settings sheet shows the settings file as another window left it.
TEST_F(Activation, TheSettingsSheetReloadsTheSettingsFile) {
  auto sheet = projects::ProjectSettingsViewModel::create(app->settingsServices());
  sheet->load(shop);
  // Its device refresh runs on the model's worker and ends back here.
  ASSERT_TRUE(main->runUntil([&] { return !sheet->isLoadingAvds.value(); }));
  const projects::ProjectSettingsStorage otherWindow([](const fs::path&, const fs::path&) {});
  auto settings = otherWindow.load(shop);
  settings.bundleIdentifier = "com.example.shop";
  otherWindow.save(settings, shop);
  settle();
  ASSERT_EQ(sheet->settings.value().bundleIdentifier, std::nullopt);

  app->applicationDidBecomeActive();
  ASSERT_TRUE(main->runUntil([&] { return sheet->settings.value().bundleIdentifier.has_value(); }));
  EXPECT_EQ(sheet->settings.value().bundleIdentifier, "com.example.shop");
}

// Another instance took an emulator, and its announcement never arrived (its bus is its own):
// the activation shows the emulator in use by it.
TEST_F(Activation, DeviceHoldersAreReadAgain) {
  instances::DistributedNotificationCenter elsewhere(home.root() / "elsewhere", "other");
  auto identity = instances::InstanceIdentity::make(::getpid());
  instances::CrossProcessBus otherBus(elsewhere, identity);
  instances::ClaimsRegistry other(inputs().baseRoot, identity, otherBus, *clock);
  other.start();
  auto claim = other.tryAcquire(instances::ClaimKind::emulator, "Pixel_Elsewhere", 30);
  ASSERT_TRUE(claim);
  const auto& holders = app->platform().emulators().emulatorHolders;
  settle();
  ASSERT_FALSE(holders.value().contains("Pixel_Elsewhere"));

  // Well before the watcher's own sweep, which would find it too.
  app->applicationDidBecomeActive();
  main->advance(std::chrono::seconds(1));
  ASSERT_TRUE(holders.value().contains("Pixel_Elsewhere"));
  EXPECT_EQ(holders.value().at("Pixel_Elsewhere").ownerLabel, identity.label);
  claim.reset();
  other.stop();
}

// A simulator, an emulator and a physical device another instance already holds when this one
// launches show as in use by it from the start, before any activation, sweep or project load
// reads the holders again: the claim watcher's own start reads them, while the coordinator
// starts, before the launch goes on to analytics and the rest.
TEST_F(WholeApplication, DeviceHoldersHeldBeforeTheLaunchShowAtOnce) {
  instances::DistributedNotificationCenter elsewhere(home.root() / "elsewhere", "other");
  auto identity = instances::InstanceIdentity::make(::getpid());
  instances::CrossProcessBus otherBus(elsewhere, identity);
  instances::ClaimsRegistry other(inputs().baseRoot, identity, otherBus, *clock);
  other.start();
  auto simulator = other.tryAcquire(instances::ClaimKind::simulator, "SIMULATOR-ELSEWHERE", 30);
  auto emulator = other.tryAcquire(instances::ClaimKind::emulator, "Pixel_Elsewhere", 30);
  auto device = other.tryAcquire(instances::ClaimKind::device, "DEVICE-ELSEWHERE", 30);
  ASSERT_TRUE(simulator && emulator && device);

  testing::ScopedEnvironment trace("QUARNEL_MULTI_INSTANCE_TRACE", "1");
  testing::LogCapture log;
  ApplicationServices app(inputs());
  const auto simulators = app.platform().simulators().simulatorHolders.value();
  const auto emulators = app.platform().emulators().emulatorHolders.value();
  const auto devices = app.devices().physicalDevices().deviceHolders.value();
  ASSERT_TRUE(simulators.contains("SIMULATOR-ELSEWHERE"));
  ASSERT_TRUE(emulators.contains("Pixel_Elsewhere"));
  ASSERT_TRUE(devices.contains("DEVICE-ELSEWHERE"));
  EXPECT_EQ(simulators.at("SIMULATOR-ELSEWHERE").ownerLabel, identity.label);
  EXPECT_EQ(emulators.at("Pixel_Elsewhere").ownerLabel, identity.label);
  EXPECT_EQ(devices.at("DEVICE-ELSEWHERE").ownerLabel, identity.label);

  // The simulator list says when its holders change: it did so inside the watcher's start.
  const auto lines = log.messages();
  auto firstLine = [&](const std::string& fragment) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& line) { return line.find(fragment) != std::string::npos; }) -
           lines.begin();
  };
  const auto held = firstLine("[SimulatorDiscovery] holders: 1 SIMULATO=" + identity.label);
  ASSERT_LT(held, static_cast<std::ptrdiff_t>(lines.size()));
  EXPECT_LT(held, firstLine("HardwareClaimWatcher started sweepInterval=30.0s"));
  app.shutDown();
  simulator.reset();
  emulator.reset();
  device.reset();
  other.stop();
}

// The suites and the scheduled events of the open project, written by another window.
TEST_F(Activation, SuitesAndScheduledEventsReloadFromDisk) {
  const suites::SuiteStorage suiteWriter([](const fs::path&, const fs::path&) {}, [](model::TooNewSchemaError) {});
  suites::SuiteData data;
  data.suites.push_back({base::Uuid::random(), "Smoke", "#FF3B30", clock->now(), std::nullopt});
  ASSERT_TRUE(suiteWriter.save(data, shop));
  const scheduler::SchedulerStorage eventWriter([](const fs::path&, const fs::path&) {});
  projects::ScheduleEvent nightly;
  nightly.id = base::Uuid::random();
  nightly.name = "Nightly";
  nightly.createdAt = clock->now();
  eventWriter.saveEvents({nightly}, shop);
  auto& suites = app->projects().suiteService();
  auto& scheduler = app->scheduling().scheduler();
  settle();
  ASSERT_TRUE(suites.suitesList.value().empty());
  ASSERT_TRUE(scheduler.events.value().empty());

  app->applicationDidBecomeActive();
  ASSERT_TRUE(main->runUntil([&] { return !suites.suitesList.value().empty() && !scheduler.events.value().empty(); }));
  EXPECT_EQ(suites.suitesList.value().front().name, "Smoke");
  EXPECT_EQ(scheduler.events.value().front().name, "Nightly");
}

// Two events fall due together: the second, pinned to the device the preview shows (the
// engine's bound emulator), runs first.
TEST_F(EngineRuns, ADueEventPinnedToThePreviewsDeviceGoesFirst) {
  ApplicationServices app(engineInputs());
  signIn(app);
  const auto avd = defineLoginEmulator();
  const fs::path shop = projects::currentProjectsRoot() / "Shop";
  fs::create_directories(shop);
  auto login = model::Test::make(base::Uuid::random(), "Log in", {tapOn("Email"), typing("ada"), tapOn("Log in")}, 0);
  app.projects().editor()->tests = {login};
  auto& scheduler = app.scheduling().scheduler();
  scheduler.setProject(shop);
  ASSERT_EQ(trigger(app, login).status, projects::ScheduleEvent::RunStatus::success);
  ASSERT_TRUE(app.engine().activeTarget().current());
  ASSERT_EQ(app.engine().activeTarget().current()->key, avd);

  auto due = [&](const std::string& name, std::optional<projects::PinnedDevice> pin) {
    auto event = projects::ProjectManagerView::directTriggerEvent(login->id(), core::TargetPlatform::android, clock->now());
    event.name = name;
    event.trigger = projects::ScheduleTrigger::every({.intervalType = projects::RecurringSchedule::IntervalType::daily});
    event.nextRunAt = clock->now() - std::chrono::minutes(1);
    event.pinnedDevice = std::move(pin);
    return event;
  };
  auto anyDevice = due("Any device", std::nullopt);
  auto onThePreviewed = due("On the previewed device", projects::PinnedDevice{.key = avd, .name = "Pixel"});
  scheduler::SchedulerStorage([](const fs::path&, const fs::path&) {}).saveEvents({anyDevice, onThePreviewed}, shop);
  scheduler.loadEvents();
  ASSERT_EQ(scheduler.events.value().size(), 2u);

  std::vector<base::Uuid> started;
  auto watching = scheduler.executingEventId.subscribe([&](const std::optional<base::Uuid>& id) {
    if (id) started.push_back(*id);
  });
  scheduler.checkDueEvents();
  ASSERT_TRUE(serveUntil([&] { return !started.empty(); }));
  EXPECT_EQ(started.front(), onThePreviewed.id);
  ASSERT_TRUE(serveUntil([&] { return !scheduler.isExecuting.value() && !scheduler.executingEventId.value(); }));
  app.shutDown();
}

}  // namespace
}  // namespace quarnel::shell
