// Rigs for the scheduler tests: a run preparation that answers from a script and records what
// it was asked, a window that "runs" tests by giving their steps scripted outcomes, and suite
// memberships. Test support only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/scheduler/scheduler_executor.hpp"

namespace quarnel::scheduler::testing {

class ScriptedRunPreparation final : public RunPreparation {
 public:
  bool outage = false;
  DeviceOutcome device = DeviceOutcome::ready;
  std::optional<std::string> buildFailure;
  std::optional<std::string> activationFailure;

  // Holding, the device's or the build's answer waits in `held` until the test gives it.
  bool holdDevice = false;
  bool holdBuild = false;
  std::function<void()> held;

  std::vector<std::string> calls;
  std::vector<std::string> pins;  // the pinned key of each run, "" for none

  bool outageActive() const override { return outage; }
  void prepareDevice(const projects::ScheduleEvent& event, projects::ProjectSettings&,
                     std::function<void(DeviceOutcome)> done) override {
    calls.push_back("device " + event.name);
    pins.push_back(event.pinnedDevice ? event.pinnedDevice->key : "");
    if (holdDevice) {
      held = [this, done = std::move(done)] { done(device); };
      return;
    }
    done(device);
  }
  void build(const projects::ProjectSettings&, core::TargetPlatform, const base::CancellationToken& cancellation,
             std::function<void(base::Expected<BuiltApp, std::string>)> done) override {
    calls.push_back("build");
    if (holdBuild) {
      cancellation.onCancel([this] { calls.push_back("build cancelled"); });
      held = [done = std::move(done)] { done(BuiltApp{"Shop", "Pixel 7"}); };
      return;
    }
    if (buildFailure) return done(base::Unexpected<std::string>(*buildFailure));
    done(BuiltApp{"Shop", "Pixel 7"});
  }
  void activate(const projects::ScheduleEvent&, std::function<void(std::optional<std::string>)> done) override {
    calls.push_back("activate");
    done(activationFailure);
  }
};

inline model::TestPtr oneStepTest(const std::string& name) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt("Tap " + name);
  return model::Test::make(base::Uuid::random(), name, {model::ToolboxItem::make("TAP", tap)}, 0);
}

// Ends a run the way the window does: each test's step gets the outcome scripted for its name
// (success when none is), and "infra" tests end with an infrastructure failure.
struct ScriptedWindow {
  projects::TestList tests;
  std::map<std::string, model::RunningStatus> outcomes;
  std::vector<std::string> infrastructureFailures;
  std::vector<projects::TestList> runs;

  void install(projects::ScheduledRunExecutor& executor) {
    executor.testProvider = [this] { return tests; };
    executor.onExecuteTests = [this](const projects::TestList& run, base::CancellationToken, std::function<void()> done) {
      runs.push_back(run);
      for (const auto& test : run) {
        auto found = outcomes.find(test->name());
        auto status = found == outcomes.end() ? model::RunningStatus::success : found->second;
        for (const auto& step : test->toolboxItems()) step->setRunningStatus(status);
        for (const auto& name : infrastructureFailures)
          if (name == test->name()) test->endedWithInfrastructureFailure = true;
      }
      done();
    };
  }
};

struct FixedSuites final : SuiteMembership {
  std::vector<projects::Suite> list;
  std::map<base::Uuid, std::vector<base::Uuid>> members;  // sub-suites' tests included
  std::vector<base::Uuid> testIdsIncludingSubSuites(const base::Uuid& suiteId) const override {
    auto found = members.find(suiteId);
    return found == members.end() ? std::vector<base::Uuid>{} : found->second;
  }
  std::vector<projects::Suite> suites() const override { return list; }
};

}  // namespace quarnel::scheduler::testing
