// What test execution tells the agent of a run it follows: each top-level step as it starts,
// and each finished test's record. Steps are told from the engine's worker; the feedback center
// lives on the main executor, so each is handed over there, in order. Records come from the run
// recorder, which finishes them on the main executor. The reports of a run that ends after the
// agent services have gone are dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/automation/run/test_execution.hpp"
#include "app/history/run_record.hpp"

namespace quarnel::base {
class Executor;
}

namespace quarnel::agent_bridge {

class AgentRunFeedbackCenter;

class AgentRunReporting final : public automation::RunProgress {
 public:
  AgentRunReporting(base::Executor& main, AgentRunFeedbackCenter& feedback);
  ~AgentRunReporting() override;

  // "running" with progress k/n of the step's test, when an agent request covers the test.
  void stepStarted(const model::Test& test, std::int64_t position, std::int64_t total,
                   const std::string& title) override;
  // The finished test's result, with its trace, joins the request that covers it, within the
  // call; the run recorder's listener, on the main executor.
  void testRecorded(const history::TestRunRecord& record, const std::filesystem::path& projectFolder);

  // From now on nothing more reaches the feedback center; on the main executor, before the
  // center goes.
  void detach();

 private:
  struct Link {
    AgentRunFeedbackCenter* feedback;
  };
  base::Executor& main_;
  std::shared_ptr<Link> link_;
};

}  // namespace quarnel::agent_bridge
