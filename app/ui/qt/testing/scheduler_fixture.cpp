/*
 * Joins a scheduler service, its progress model and the two Qt panels to scripted run preparation
 * and a scripted window, all owned by one Rig. The constructor builds the service first, then the
 * progress model, then the panels, which reach the rig through raw pointers and callbacks. Seeding
 * writes events to the storage that the service also uses. The query methods read storage, the
 * progress model or records kept in the rig, not the panels, so a test sees the effect of an
 * action rather than its display.
 */
#include "app/ui/qt/testing/scheduler_fixture.hpp"

#include <nlohmann/json.hpp>

#include "app/projects/project_manager_view_presentation.hpp"
#include "app/projects/project_settings.hpp"
#include "app/scheduler/testing/scheduler_rigs.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "testing/instances/test_instance.hpp"

namespace quarnel::ui::qt::testing {

namespace fs = std::filesystem;
using projects::ScheduleEvent;

struct SchedulerFixture::Rig {
  Rig(projects::ProjectManagerViewPresentation& presentation, const fs::path& folder)
      : presentation(presentation), instance(folder / "data", clock) {}

  // Held by reference, so the presentation must outlive the fixture.
  projects::ProjectManagerViewPresentation& presentation;
  QtMainExecutor main;
  // Must stay declared above instance, whose constructor takes it, because members are initialised
  // in declaration order.
  base::SystemClock clock;
  quarnel::testing::TestInstance instance;
  scheduler::SchedulerStorage storage{nullptr};
  scheduler::testing::ScriptedRunPreparation preparation;
  scheduler::testing::ScriptedWindow window;
  std::unique_ptr<scheduler::SchedulerService> service;
  std::unique_ptr<scheduler::SchedulerProgressViewModel> progressModel;
  std::unique_ptr<SchedulerHost> host;
  std::unique_ptr<SchedulerProgressPanel> progress;
  bool cancelled = false;
  QStringList views;

  // Seeding and reading back both go through this path, so they meet only while the presentation
  // keeps the same project. Without scheduler inputs the path is empty.
  fs::path projectFolder() const {
    auto inputs = presentation.schedulerInputs();
    return inputs ? inputs->projectPath : fs::path();
  }
};

SchedulerFixture::SchedulerFixture(projects::ProjectManagerViewPresentation& presentation, const std::string& folder,
                                   QObject* parent)
    : QObject(parent), rig_(std::make_unique<Rig>(presentation, folder)) {
  auto& rig = *rig_;
  rig.service = std::make_unique<scheduler::SchedulerService>(scheduler::SchedulerServiceCollaborators{
      .mainExecutor = rig.main, .clock = rig.clock, .storage = rig.storage, .preparation = rig.preparation,
      .claims = rig.instance.registry,
      // Runs build first, through the scripted preparation's build of the Android project.
      .loadSettings = [](const fs::path& project) {
        // Creates missing parent folders too and accepts an existing folder, so settings can be
        // loaded repeatedly for one project.
        std::filesystem::create_directories(project / "android");
        projects::ProjectSettings settings;
        settings.buildBeforeScheduledRuns = true;
        settings.androidProjectPath = (project / "android").string();
        settings.applicationId = "com.example.shop";
        settings.activePlatform = core::TargetPlatform::android;
        return settings;
      }});
  rig.progressModel = std::make_unique<scheduler::SchedulerProgressViewModel>(rig.main, rig.clock);
  // Only records the request. Nothing sets the flag back, so buildsCancelled stays true for the
  // rest of the fixture's life.
  rig.progressModel->cancelBuilds = [this] { rig_->cancelled = true; };
  rig.service->executor().progress = rig.progressModel.get();
  // The window's run of the project's two tests; every step passes.
  rig.window.tests = {scheduler::testing::oneStepTest("Sign in"), scheduler::testing::oneStepTest("Checkout")};
  rig.window.install(rig.service->executor());

  SchedulerPanelSeams seams;
  seams.scheduler = rig.service.get();
  seams.mainExecutor = &rig.main;
  seams.clock = &rig.clock;
  seams.inputs = [this] { return rig_->presentation.schedulerInputs(); };
  seams.discoverDevices = [this](core::TargetPlatform platform,
                                 std::function<void(std::vector<scheduler::DiscoveredDevice>)> done) {
    std::vector<scheduler::DiscoveredDevice> devices;
    // Every platform other than iOS gets the Android list.
    if (platform == core::TargetPlatform::iOS)
      devices = {{"SIM-16", "iPhone 16", "iOS 18.2", true}, {"SIM-SE", "iPhone SE", "iOS 17.5", false}};
    else
      devices = {{"Pixel_7_API_34", "Pixel_7_API_34", std::nullopt, true}, {"Tablet_API_33", "Tablet_API_33", std::nullopt, false}};
    // The result is delivered through the main executor instead of by a direct call. The task
    // holds its own copy of the list, since the local one ends with this call.
    rig_->main.post([done = std::move(done), devices] { done(devices); });
  };
  seams.dismiss = [this] { rig_->presentation.flag(projects::PresentationFlag::scheduler).set(false); };
  // The length is passed explicitly because a string_view need not end in a null character.
  seams.trackView = [this](std::string_view name) { rig_->views << QString::fromUtf8(name.data(), qsizetype(name.size())); };
  rig.host = std::make_unique<SchedulerHost>(seams);
  rig.progress = std::make_unique<SchedulerProgressPanel>(*rig.progressModel);
}

// The panels go first, while rig_ still points to a complete Rig, so a callback made during their
// teardown still finds the service, model and clock they were given.
SchedulerFixture::~SchedulerFixture() {
  rig_->host.reset();
  rig_->progress.reset();
}

SchedulerHost& SchedulerFixture::host() { return *rig_->host; }
SchedulerProgressPanel& SchedulerFixture::progress() { return *rig_->progress; }

void SchedulerFixture::seedEvents() {
  // One reading of the clock serves all three events, so their ages are exact relative to each
  // other: created 48 hours ago, with last runs 8 hours and 25 minutes ago.
  auto now = rig_->clock.now();
  auto event = [now](std::string name, projects::ScheduleTrigger trigger) {
    ScheduleEvent e;
    e.id = base::Uuid::random();
    e.name = std::move(name);
    e.trigger = std::move(trigger);
    e.createdAt = now - std::chrono::hours(48);
    // An event that runs on request has no recurring schedule, so its next run stays unset.
    if (e.trigger.recurring) e.nextRunAt = e.trigger.recurring->nextRunDate(now);
    return e;
  };
  auto nightly = event("Nightly", projects::ScheduleTrigger::every({projects::RecurringSchedule::IntervalType::daily, 2, 0, std::nullopt}));
  nightly.targetPlatform = core::TargetPlatform::android;
  // discoverDevices never lists this identifier, so the event is pinned to a device that discovery
  // does not find.
  nightly.pinnedDevice = projects::PinnedDevice{"Old_Pixel_API_30", "Old Pixel"};
  nightly.lastRunAt = now - std::chrono::hours(8);
  nightly.lastRunStatus = ScheduleEvent::RunStatus::success;
  nightly.lastRunWasInfrastructure = false;
  auto smoke = event("Smoke on push", projects::ScheduleTrigger::onRequest());
  smoke.lastRunAt = now - std::chrono::minutes(25);
  smoke.lastRunStatus = ScheduleEvent::RunStatus::success;
  // Nightly and this event both ended in success and differ in this flag, so the seeded list
  // covers both of its values.
  smoke.lastRunWasInfrastructure = true;
  auto weekly = event("Weekly", projects::ScheduleTrigger::every(
                                    {projects::RecurringSchedule::IntervalType::weekly, 18, 30, std::set<int>{2, 6}}));
  // Cleared after the helper has filled in the next run, so this disabled event still carries a
  // date.
  weekly.isEnabled = false;
  rig_->storage.saveEvents({nightly, smoke, weekly}, rig_->projectFolder());
}

QStringList SchedulerFixture::viewsShown() const { return rig_->views; }

QStringList SchedulerFixture::storedEventNames() const {
  QStringList names;
  for (const auto& event : rig_->storage.loadEvents(rig_->projectFolder())) names << QString::fromStdString(event.name);
  return names;
}

// Gives the first stored event of that name as JSON text, or an empty string if there is none.
QString SchedulerFixture::storedEvent(const QString& name) const {
  for (const auto& event : rig_->storage.loadEvents(rig_->projectFolder()))
    if (event.name == name.toStdString()) return QString::fromStdString(event.toJson().dump());
  return {};
}

// Flattens the window's runs into one list in run order, so a test that ran twice appears twice.
QStringList SchedulerFixture::ranTests() const {
  QStringList names;
  for (const auto& run : rig_->window.runs)
    for (const auto& test : run) names << QString::fromStdString(test->name());
  return names;
}

// Drives the progress model directly, without a service run. The count of 3 tests is set here and
// is unrelated to the window's two. No finishing call follows, so the model is left in the middle
// of a build.
void SchedulerFixture::showBuildInProgress() {
  auto& progress = *rig_->progressModel;
  progress.reset();
  progress.isPresented.set(true);
  progress.beginScheduledRun("Nightly");
  progress.beginResolvingTarget("All Suites");
  progress.reportFoundTests(3);
  progress.beginBuild(platform::TargetPlatform::android, (rig_->projectFolder() / "android").string(), "com.example.shop");
  progress.handleAndroidBuildState({platform::AndroidBuildState::Kind::buildingApp, std::nullopt});
  progress.handleBuildOutput({"> Task :app:preBuild UP-TO-DATE", "Starting a Gradle Daemon", "> Task :app:compileDebugKotlin",
                              "w: warning: 'foo' is deprecated", "warning: unused variable 'bar'"});
}

// Appends without a reset: a count of 3 adds "Step 1" to "Step 3" after whatever is logged
// already, and zero or less adds nothing.
void SchedulerFixture::logProgressLines(int count) {
  for (int line = 1; line <= count; ++line)
    rig_->progressModel->appendLog("Step " + std::to_string(line), scheduler::SchedulerLogEntry::Type::info);
}

bool SchedulerFixture::buildsCancelled() const { return rig_->cancelled; }

// Returns the message texts alone; the entry types are dropped.
QStringList SchedulerFixture::progressLog() const {
  QStringList lines;
  for (const auto& entry : rig_->progressModel->log.value()) lines << QString::fromStdString(entry.message);
  return lines;
}

bool SchedulerFixture::progressPresented() const { return rig_->progressModel->isPresented.value(); }

}  // namespace quarnel::ui::qt::testing
