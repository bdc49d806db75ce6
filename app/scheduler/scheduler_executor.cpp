/*
 * Carries one scheduled event from request to result: resolve the tests, prepare the device, build
 * if asked, activate the target, hand the tests over and sum up their outcomes. Each step is
 * asynchronous or may end the run, so the state lives in a shared Run that the pending callbacks
 * keep alive. Its over flag guarantees a single answer, whichever of a failure, a cancellation or
 * the tests' end comes first. pickDueEvent stands apart and ranks events that are due together.
 */
#include "app/scheduler/scheduler_executor.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <set>

#include "base/run_stages.hpp"
#include "base/text.hpp"

namespace quarnel::scheduler {

using projects::ExecutionRequest;
using projects::ExecutionResult;
using projects::ScheduleEvent;
using projects::ScheduleTarget;
using projects::TestList;
using RunStatus = ScheduleEvent::RunStatus;

namespace {

std::string_view platformWord(core::TargetPlatform platform) { return core::displayName(platform); }

// A buildFirst given with the request wins, whether true or false; the platform's switch decides
// only when it is absent.
bool buildFlag(const ExecutionRequest& request) {
  // The settings sheet has a switch per platform ("Build before scheduled Android runs" for
  // Android); an event builds by its own platform's switch.
  const auto& settings = request.settings;
  bool asked = request.event.targetPlatform == core::TargetPlatform::android ? settings.androidBuildBeforeScheduledRuns
                                                                             : settings.buildBeforeScheduledRuns;
  return request.buildFirst.value_or(asked);
}

}  // namespace

std::string noDeviceText(core::TargetPlatform platform) {
  return "No " + std::string(platformWord(platform)) + " " + std::string(kNoDeviceMarker) +
         " \u2014 none running, none could be booted, or multiple running ambiguously.";
}

std::string notConfiguredText(core::TargetPlatform platform) {
  return std::string(platformWord(platform)) + " project " + std::string(kNotConfiguredMarker);
}

// The state of one run, shared by its step callbacks. Every ending goes through finish, directly
// or by way of the fail methods. The progress pointer is not owned and may be null.
struct SchedulerExecutor::Run {
  ExecutionRequest request;
  std::function<void(ExecutionResult)> done;
  std::chrono::steady_clock::time_point started;
  base::Date startedAt;
  TestList tests;
  bool building = false;
  SchedulerProgressViewModel* progress = nullptr;
  // Set once the run has answered; a step's answer that comes later finds it over.
  bool over = false;
  // The tests were handed to the window, which stops them at their next step when cancelled.
  bool launched = false;

  // Ends the run early with `error`, the overlay saying so.
  void failShown(base::Clock& clock, std::string error) {
    // The overlay gets its copy first, because the next line moves the text away.
    if (progress) progress->fail(error);
    fail(clock, std::move(error));
  }
  // Ends the run early with the overlay out of the way.
  void failHidden(base::Clock& clock, std::string error, bool retriable, bool infrastructure) {
    if (progress) progress->hide();
    fail(clock, std::move(error), retriable, infrastructure);
  }

  // The one place that calls done. over is set before the callback runs, so an ending triggered
  // from inside it returns at once instead of answering twice. Event id and duration, in seconds,
  // are filled in here, so callers set only the outcome.
  void finish(ExecutionResult result, base::Clock& clock) {
    if (over) return;
    over = true;
    result.eventId = request.event.id;
    result.duration = std::chrono::duration<double>(clock.now() - startedAt).count();
    auto callback = std::move(done);
    callback(std::move(result));
  }
  // The defaults describe a failure that is neither retriable nor the infrastructure's; callers
  // name the flags where that is not so.
  void fail(base::Clock& clock, std::string error, bool retriable = false, bool infrastructure = false) {
    ExecutionResult result;
    result.status = RunStatus::failed;
    result.error = std::move(error);
    result.retriable = retriable;
    result.wasInfrastructure = infrastructure;
    finish(std::move(result), clock);
  }
};

SchedulerExecutor::SchedulerExecutor(RunPreparation& preparation, const SuiteMembership* suites, base::Clock& clock)
    : preparation_(preparation), suites_(suites), clock_(clock) {}

// Resolves the tests before it asks for a device, so a target without tests fails without one
// being booted. Whatever happens, the result arrives through done, possibly before this returns.
void SchedulerExecutor::execute(ExecutionRequest request, std::function<void(ExecutionResult)> done) {
  auto run = std::make_shared<Run>();
  run->request = std::move(request);
  run->done = std::move(done);
  run->startedAt = clock_.now();
  // Asked before the overlay is attached to the run, so an outage ends it without showing or
  // changing the overlay.
  if (preparation_.outageActive()) return run->fail(clock_, std::string(kOutageText));
  // The run keeps the overlay it started with, even if the executor is given another one
  // meanwhile.
  run->progress = progress;
  if (progress) {
    progress->reset();
    progress->isPresented.set(true);
    progress->beginScheduledRun(run->request.event.name);
  }

  // A cancellation while the device is found or booted, the app built or the target bound
  // ends the run there and then: the step in progress is told to stop where it can (the build
  // at its next checkpoint), and its late answer finds the run over, so nothing follows it.
  std::weak_ptr<Run> weak = run;
  // The handler holds the run weakly because the run owns the request and its cancellation; a
  // strong pointer could keep both alive in a circle. The lifetime watch guards the use of the
  // executor itself. After launch the handler does nothing, and the answer then comes from the
  // tests' own completion.
  run->request.cancellation.onCancel([this, weak, alive = lifetime_.watch()] {
    auto cancelled = weak.lock();
    if (!alive || !cancelled || cancelled->over || cancelled->launched) return;
    cancelled->failHidden(clock_, std::string(kCancelledBeforeTestsText), false, false);
  });
  // Covers a handler that already ran while it was being registered: the run has answered and no
  // step may start.
  if (run->over) return;
  run->building = buildFlag(run->request);
  if (progress) progress->beginResolvingTarget(run->request.event.target.displayName());
  run->tests = resolveTests(run->request.event.target, run->request.parameterOverrides);
  if (run->tests.empty()) return run->failShown(clock_, std::string(kNoTestsText));
  if (progress) progress->reportFoundTests(static_cast<int>(run->tests.size()));

  auto platform = run->request.event.targetPlatform;
  preparation_.prepareDevice(run->request.event, run->request.settings, [this, run, platform](RunPreparation::DeviceOutcome outcome) {
    if (run->over) return;
    switch (outcome) {
      case RunPreparation::DeviceOutcome::ready: return afterDevice(run);
      // Both flags are set: retriable, and a fault of the infrastructure rather than of the tests.
      // A failed build or an empty target sets neither.
      case RunPreparation::DeviceOutcome::noDevice: return run->failHidden(clock_, noDeviceText(platform), true, true);
      case RunPreparation::DeviceOutcome::engineUnavailable:
        // Not retriable: trying again every minute would change nothing until the engine lands.
        return run->failHidden(clock_, std::string(kEngineUnavailableText), false, true);
    }
  });
}

// Without a build the run goes straight to launch, before the project settings are checked, so an
// event that skips building needs no configured project.
void SchedulerExecutor::afterDevice(const std::shared_ptr<Run>& run) {
  auto* progress = run->progress;
  if (!run->building) {
    if (progress) progress->appendLog("Skipping build: Build before runs disabled", SchedulerLogEntry::Type::info);
    base::RunStages::mark(base::LogTag::Scheduler, "app found", {}, "no build asked: the installed app is used");
    return launch(run);
  }
  const auto& settings = run->request.settings;
  if (!settings.hasConfiguredPlatform()) return run->failShown(clock_, notConfiguredText(run->request.event.targetPlatform));
  if (progress) {
    bool android = run->request.event.targetPlatform == core::TargetPlatform::android;
    // Used for the overlay's text only; "Unknown" never reaches the build, which gets the settings
    // themselves.
    const auto& path = android ? settings.androidProjectPath : settings.xcodeProjectPath;
    const auto& identifier = android ? settings.applicationId : settings.bundleIdentifier;
    progress->beginBuild(run->request.event.targetPlatform, path.value_or("Unknown"), identifier.value_or("Unknown"));
  }
  // onPhase(false) announces the build and onPhase(true) the tests, so a run that skips the build
  // reports only true.
  if (run->request.onPhase) run->request.onPhase(false);
  preparation_.build(run->request.settings, run->request.event.targetPlatform, run->request.cancellation,
                     [this, run, started = base::RunStages::Clock::now()](
                         base::Expected<RunPreparation::BuiltApp, std::string> built) {
                       if (run->over) return;
                       base::RunStages::markSince(base::LogTag::Scheduler,
                                                  built ? "app installed" : "app not installed", started,
                                                  built ? built->appName : built.error());
                       if (!built) {
                         if (run->progress) run->progress->reportBuildFailed(built.error());
                         // Plain fail, because the overlay has just been told through
                         // reportBuildFailed; failShown would report the failure to it a second
                         // time.
                         return run->fail(clock_, std::string(kBuildFailedMarker) + ": " + built.error());
                       }
                       if (run->progress) run->progress->reportBuildCompleted(built->appName, built->deviceName);
                       launch(run);
                     });
}

// Reached from both paths of afterDevice. The target is activated first, and a failure there is
// retriable, like a missing device.
void SchedulerExecutor::launch(const std::shared_ptr<Run>& run) {
  preparation_.activate(run->request.event, [this, run, started = base::RunStages::Clock::now()](
                                                std::optional<std::string> failure) {
    if (run->over) return;
    base::RunStages::markSince(base::LogTag::Scheduler, failure ? "target not activated" : "target activated",
                               started, failure.value_or(""));
    if (failure) return run->failHidden(clock_, std::string(kDeviceNotAcquiredPrefix) + *failure, true, true);
    if (!onExecuteTests) return run->failShown(clock_, std::string(kNoExecutorText));
    int count = static_cast<int>(run->tests.size());
    if (run->progress) run->progress->beginLaunchingTests(count);
    if (run->request.onPhase) run->request.onPhase(true);
    if (run->progress) run->progress->reportTestsStarted(count);
    // From here the tests' own runner follows the cancellation, step by step.
    run->launched = true;
    // Copies the list but not the tests: its elements are pointers, and classify later reads the
    // outcomes from run->tests. The runner must therefore record its results on these same
    // objects.
    auto tests = run->tests;
    onExecuteTests(tests, run->request.cancellation, [this, run] {
      ExecutionResult result;
      classify(run->tests, result);
      run->finish(std::move(result), clock_);
    });
  });
}

// Returns tests in the project's order, not in that of the ids or names asked for. Ids the project
// no longer has are dropped, and one listed twice gives one test. A name target takes every test
// of that name, ignoring case, while a suite name takes the first match only. Without a test
// provider, or without suites for a suite target, the list is empty and execute reports that no
// tests were found.
TestList SchedulerExecutor::resolveTests(const ScheduleTarget& target,
                                         const std::optional<std::map<std::string, std::string>>& overrides) const {
  if (!testProvider) return {};
  TestList project = testProvider();
  TestList resolved;
  auto byIds = [&](const std::vector<base::Uuid>& ids) {
    std::set<base::Uuid> wanted(ids.begin(), ids.end());
    for (const auto& test : project)
      if (wanted.count(test->id())) resolved.push_back(test);
  };
  switch (target.kind) {
    case ScheduleTarget::Kind::singleTest:
      for (const auto& test : project)
        if (test->id() == target.testId) {
          resolved.push_back(test);
          break;
        }
      break;
    case ScheduleTarget::Kind::testsByName:
      for (const auto& test : project)
        if (std::any_of(target.testNames.begin(), target.testNames.end(),
                        [&](const std::string& name) { return base::equalIgnoringCase(name, test->name()); }))
          resolved.push_back(test);
      break;
    case ScheduleTarget::Kind::suite:
      if (suites_) byIds(suites_->testIdsIncludingSubSuites(target.suiteId));
      break;
    case ScheduleTarget::Kind::suiteByName:
      if (suites_)
        for (const auto& suite : suites_->suites())
          if (base::equalIgnoringCase(suite.name, target.suiteName)) {
            byIds(suites_->testIdsIncludingSubSuites(suite.id));
            break;
          }
      break;
    case ScheduleTarget::Kind::allSuites: resolved = project; break;
  }
  if (!overrides || overrides->empty()) return resolved;
  for (auto& test : resolved) {
    auto values = test->parameterValues();
    // An override replaces the test's own value and the rest stay: {card: visa, count: 1} with
    // {card: amex} gives {card: amex, count: 1}. A name the test has no value for is added.
    for (const auto& [name, value] : *overrides) values[name] = value;
    auto copy = test->applyingParameters(values);
    // The run's record shows the values it ran with.
    copy->setParameterValues(values);
    test = std::move(copy);
  }
  return resolved;
}

// Success needs every test passed. Otherwise infrastructure failures without a real one make the
// run failed and an infrastructure matter, even if some tests passed: 2 passed and 1
// infrastructure is failed. With a real failure among them it is partial, and failed only if all
// failed for real: 1 passed, 1 infrastructure, 1 real is partial. A test that neither passed nor
// failed counts in the total alone, so 2 passed and 1 unfinished is also partial.
void SchedulerExecutor::classify(const TestList& tests, ExecutionResult& result) {
  int passed = 0, infrastructure = 0, realFailures = 0;
  for (const auto& test : tests) {
    auto status = test->passed();
    if (status == model::RunningStatus::success) ++passed;
    if (test->endedWithInfrastructureFailure) ++infrastructure;
    if (status == model::RunningStatus::failed && !test->endedWithInfrastructureFailure) ++realFailures;
  }
  int count = static_cast<int>(tests.size());
  result.testsRun = count;
  result.testsPassed = passed;
  result.error.reset();
  result.retriable = false;
  if (passed == count) {
    result.status = RunStatus::success;
    result.wasInfrastructure = false;
  } else if (infrastructure >= 1 && realFailures == 0) {
    result.status = RunStatus::failed;
    result.wasInfrastructure = true;
  } else {
    result.status = realFailures == count ? RunStatus::failed : RunStatus::partial;
    result.wasInfrastructure = false;
  }
}

// Ranks the events and rejects none: when anything is due one event is returned, even if its
// device is busy. A single event is returned without scoring.
std::optional<ScheduleEvent> SchedulerExecutor::pickDueEvent(const std::vector<ScheduleEvent>& due,
                                                             const std::optional<std::string>& activeDeviceKey,
                                                             const std::set<std::string>& busyDeviceKeys,
                                                             const std::set<base::Uuid>& runningElsewhere) {
  if (due.size() < 2) return due.empty() ? std::nullopt : std::optional(due.front());
  const ScheduleEvent* best = nullptr;
  int bestScore = std::numeric_limits<int>::min();
  for (const auto& event : due) {
    int score = 0;
    if (event.pinnedDevice && !event.pinnedDevice->key.empty()) {
      const auto& key = event.pinnedDevice->key;
      // A pin on the active device scores 100, but -100 if that device is busy; a busy device that
      // is not active gives -200. An event without a pin stays at 0 and so goes ahead of either
      // busy one.
      score = activeDeviceKey && *activeDeviceKey == key ? 100 : 0;
      if (busyDeviceKeys.count(key)) score -= 200;
    }
    // Taken off on top of the device score: an event pinned to the active device but running
    // elsewhere drops from 100 to 0, level with an unpinned one.
    if (runningElsewhere.count(event.id)) score -= 100;
    // Strictly greater, so on a tie the event earlier in the due list wins. Every score lies above
    // the starting minimum, so the first event always sets best and the dereference below has a
    // target.
    if (score > bestScore) {
      bestScore = score;
      best = &event;
    }
  }
  return *best;
}

}  // namespace quarnel::scheduler
