// The agent bridge's request watcher over a scheduler that finds no test, so that every run
// request ends "blocked" once it passed the gate: what the request benchmarks measure is the
// bridge's own cost per request. Shared by agent_queue_bench and the scale benchmark.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/credit_meter.hpp"
#include "app/agent_bridge/agent_run_request_watcher.hpp"
#include "app/projects/window_services.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "core/agent_paths.hpp"

namespace quarnel::bench {

class BlockedRunScheduler final : public projects::WindowScheduling, projects::ScheduledRunExecutor, projects::RunGate {
 public:
  projects::ScheduledRunExecutor& executor() override { return *this; }
  projects::RunGate& executionGate() override { return *this; }
  void setProject(const std::optional<std::filesystem::path>& folder) override { currentProjectPath = folder; }
  void runEventNow(const projects::ScheduleEvent&, std::function<void()> done) override {
    if (done) done();
  }
  void acquire(std::function<void()> granted) override { granted(); }
  void release() override {}
  void execute(projects::ExecutionRequest, std::function<void(projects::ExecutionResult)> done) override {
    projects::ExecutionResult result;
    result.error = "No tests found for target";
    done(result);
  }
};

// The envelopes in the results folder.
inline std::int64_t envelopesIn(const std::filesystem::path& folder) {
  std::int64_t found = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found += entry.path().extension() == ".json";
  return found;
}

struct BlockedAgentRuns {
  explicit BlockedAgentRuns(std::function<std::filesystem::path()> projectsRoot)
      : resolver{feedback, scheduler, readiness, std::move(projectsRoot)} {}

  // Scans the requests folder and runs the main loop until `count` envelopes were written and
  // the watcher is idle. The scan reads the folder on a worker, so an idle watcher may not have
  // begun. The heartbeat's own 20-second wake-ups are not waited for.
  void drain(std::int64_t count) {
    const auto results = core::AgentPaths::agentResultsDirectory();
    main.post([this] { watcher.scanRequests(); });
    std::function<void()> check = [&] {
      const bool idle = watcher.queue().empty() && !watcher.runningRequest() && !watcher.isDraining();
      if (idle && envelopesIn(results) == count) return main.stop();
      main.postAfter(std::chrono::milliseconds(idle ? 5 : 1), check);
    };
    main.post(check);
    main.run();
  }

  base::IoContextExecutor main;
  base::SystemClock clock;
  agent_bridge::IdleActivitySources sources;
  agent_bridge::AgentActivityWriter activity{sources, clock, main};
  agent_bridge::CreditReading credits{[]() -> std::optional<double> { return 0.0; }};
  agent_bridge::AgentRunFeedbackCenter feedback{main, clock, activity, credits};
  BlockedRunScheduler scheduler;
  agent_bridge::DeferredTargetReadiness readiness;
  agent_bridge::ProjectResolver resolver;
  agent_bridge::AgentRunExecution runs{feedback, scheduler, resolver, clock, agent_bridge::UserStorageWait{main, {}}};
  agent_bridge::UnavailableRequestPaths paths{feedback};
  agent_bridge::AgentRunRequestWatcher watcher{main, clock, feedback, activity, runs, paths};
};

}  // namespace quarnel::bench
