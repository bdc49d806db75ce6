// Step templates at scale: pushing a template edit into 200 tests holding 20 instances each (dry
// run and real), and loading a library of 500 template files. Drop folders: the time of the
// poll's pass from a trigger file landing to its acceptance.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <chrono>

#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/templates/template_pusher.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/scheduler/file_watcher_service.hpp"
#include "app/scheduler/scheduler_storage.hpp"
#include "base/files.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"

namespace {
namespace fs = std::filesystem;
using namespace quarnel;

fs::path freshFolder(const char* name) {
  // mkdtemp overwrites the six X characters in place, so the pattern needs a writable buffer
  // rather than a literal. For "drop-bench" the folder is /tmp/quarnel-drop-bench- plus six
  // generated characters. Removing it is up to the caller.
  std::string pattern = std::string("/tmp/quarnel-") + name + "-XXXXXX";
  return fs::path(::mkdtemp(pattern.data()));
}

model::ToolboxItemPtr tapStep(const std::string& prompt) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", tap);
}

// Every call makes a new id and new step objects, while the name and prompts repeat: templateOf(5)
// gives "step 0" to "step 4" each time.
templates::UserDefinedTemplate templateOf(int steps) {
  templates::UserDefinedTemplate record;
  record.id = base::Uuid::random();
  record.name = "Login";
  for (int i = 0; i < steps; ++i) record.toolboxItems.push_back(tapStep("step " + std::to_string(i)));
  return record;
}

// 200 tests of 20 instances of one five-step template, and the template after its steps were
// replaced by five new ones: every instance drops five linked steps and takes five new ones.
struct PushFixture {
  templates::UserDefinedTemplate original = templateOf(5);
  // Copied from the original so that both carry the same id, which a separate templateOf call
  // would not give. It has to be declared after the original, since members are initialized in
  // that order.
  templates::UserDefinedTemplate edited = original;
  std::vector<model::TestPtr> tests;

  PushFixture() {
    // Only the steps are swapped. The new ones read the same as the old, so the edit lies in the
    // step objects and not in their text.
    edited.toolboxItems = templateOf(5).toolboxItems;
    for (int t = 0; t < 200; ++t) {
      model::ToolboxItems steps;
      // The instances are made from the original, so they all predate the edit. In total 200 × 20
      // = 4,000 instances with five steps each, or 20,000 steps to drop and as many to take.
      for (int s = 0; s < 20; ++s)
        steps.push_back(model::ToolboxItem::make("LOGIN", std::make_shared<model::UserDefinedInteraction>(original)));
      tests.push_back(model::Test::make(base::Uuid::random(), "T" + std::to_string(t), std::move(steps), t));
    }
  }
};

void BM_TemplatePushDryRun(benchmark::State& state) {
  // One fixture serves all iterations, which holds only as long as a push with false leaves the
  // tests as they were.
  PushFixture fixture;
  for (auto _ : state) {
    auto result = templates::UserDefinedTemplatePusher::push(fixture.edited, fixture.tests, false);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_TemplatePushDryRun)->Unit(benchmark::kMillisecond);

void BM_TemplatePushApply(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A real push changes the tests, so each iteration needs a fixture still at the original
    // steps; pushing again into the same one would time different work. Building it is kept off
    // the clock.
    PushFixture fixture;
    state.ResumeTiming();
    auto result = templates::UserDefinedTemplatePusher::push(fixture.edited, fixture.tests, true);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_TemplatePushApply)->Unit(benchmark::kMillisecond);

void BM_LoadFiveHundredTemplates(benchmark::State& state) {
  fs::path root = freshFolder("templates-bench");
  templates::UserDefinedInteractionManager library([root] { return root; });
  for (int i = 0; i < 500; ++i) {
    // A new record each round brings its own id, so the 500 saves are distinct templates and not
    // one saved over and over. Saving happens before the timed loop, which covers loading alone.
    auto record = templateOf(5);
    record.name = "Template " + std::to_string(i);
    library.saveTemplate(record);
  }
  for (auto _ : state) {
    library.loadTemplates();
    benchmark::DoNotOptimize(library.templates().size());
  }
  fs::remove_all(root);
}
BENCHMARK(BM_LoadFiveHundredTemplates)->Unit(benchmark::kMillisecond);

// Accepting a trigger needs no device: the drained trigger names an event the project lacks.
struct NoDevice final : scheduler::RunPreparation {
  bool outageActive() const override { return false; }
  void prepareDevice(const projects::ScheduleEvent&, projects::ProjectSettings&, std::function<void(DeviceOutcome)> done) override {
    // The stub answers before returning, so a caller never waits on a device or a build.
    done(DeviceOutcome::noDevice);
  }
  void build(const projects::ProjectSettings&, core::TargetPlatform, const base::CancellationToken&,
             std::function<void(base::Expected<BuiltApp, std::string>)> done) override {
    done(base::Unexpected<std::string>("no build here"));
  }
  void activate(const projects::ScheduleEvent&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};

// Member order matters here: the paths come from root, and the service is built from the executor,
// clock, storage, preparation and instance above it. The clock is a manual one set to a fixed
// time, and work posted to the executor waits for runDue.
struct DropWorld {
  fs::path root = freshFolder("drop-bench");
  fs::path userRoot = root / "user";
  base::ManualClock clock{base::parseIso8601("2025-03-04T09:30:00Z").value()};
  quarnel::testing::ManualExecutor main;
  quarnel::testing::TestInstance instance{root / "data", clock};
  scheduler::SchedulerStorage storage{nullptr};
  NoDevice preparation;
  scheduler::SchedulerService service{scheduler::SchedulerServiceCollaborators{
      .mainExecutor = main, .clock = clock, .storage = storage, .preparation = preparation,
      .claims = instance.registry, .bus = nullptr, .suites = nullptr, .isAuthenticated = {},
      .activeDeviceKey = {}, .onProjectChanged = {}, .loadSettings = {}}};
  // Held by pointer so that it can be created after the project folder exists and dropped before
  // the folders are removed.
  std::unique_ptr<scheduler::FileWatcherService> watcher;
  int dropped = 0;

  DropWorld() {
    // The folder name matches the projectName that drop() writes into each trigger.
    fs::create_directories(userRoot / "Projects" / "Shop");
    watcher = std::make_unique<scheduler::FileWatcherService>(scheduler::FileWatcherCollaborators{
        .mainExecutor = main, .clock = clock, .scheduler = service, .claims = instance.registry, .bus = nullptr,
        .userRoot = [this] { return userRoot; }, .outageActive = {}});
    watcher->start(nullptr);
  }
  ~DropWorld() {
    // The watcher goes first, while the folders it watches and the collaborators it was given
    // still exist.
    watcher.reset();
    fs::remove_all(root);
  }
  std::string drop() {
    // The counter makes names unique: t0.trigger.json, then t1.trigger.json. With a repeated name,
    // accepted() would already be true from the pass before.
    std::string name = "t" + std::to_string(dropped++) + ".trigger.json";
    base::writeFileAtomically(userRoot / "Triggers" / name, R"({"projectName":"Shop","buildFirst":false,"run":"eventName:None"})");
    return name;
  }
  // Compares with the latest processed file only, so it has to be asked after each drop and before
  // the next.
  bool accepted(const std::string& name) const { return watcher->lastProcessedFile.value() == name; }
};

// The poll's pass once its timer fires; the timer itself adds half the 60-second interval on
// average, which no loop here waits out.
void BM_TriggerAcceptancePollPass(benchmark::State& state) {
  DropWorld world;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto name = world.drop();
    // Called directly in place of the timer, so the pass runs on this thread and its outcome can
    // be checked on the next line.
    world.watcher->scanTriggerFiles();
    if (!world.accepted(name)) state.SkipWithError("never accepted");
    // The reported time spans writing the trigger file, the pass and the check.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Runs what the pass left on the executor after the time is recorded, so it is not counted and
    // does not pile up into the next iteration.
    world.main.runDue();
  }
  // Half the interval is the mean wait for a file landing at a random moment: 60 / 2 = 30 seconds.
  // It is reported beside the measured time, not added to it.
  state.counters["timer_wait_mean_s"] = std::chrono::duration<double>(scheduler::FileWatcherService::kPollInterval).count() / 2;
}
BENCHMARK(BM_TriggerAcceptancePollPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
