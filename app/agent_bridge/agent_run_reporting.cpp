#include "app/agent_bridge/agent_run_reporting.hpp"

#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/model/test.hpp"
#include "base/executor.hpp"

namespace quarnel::agent_bridge {

AgentRunReporting::AgentRunReporting(base::Executor& main, AgentRunFeedbackCenter& feedback)
    : main_(main), link_(std::make_shared<Link>(Link{&feedback})) {}

AgentRunReporting::~AgentRunReporting() = default;

void AgentRunReporting::detach() { link_->feedback = nullptr; }

void AgentRunReporting::stepStarted(const model::Test& test, std::int64_t position, std::int64_t total,
                                    const std::string& title) {
  // The feedback center counts steps from 0; the engine gives the 1-based place.
  main_.post([link = link_, testId = test.id(), index = static_cast<int>(position - 1), total = static_cast<int>(total),
              title] {
    if (link->feedback) link->feedback->updateProgress(testId, index, total, title);
  });
}

void AgentRunReporting::testRecorded(const history::TestRunRecord& record, const std::filesystem::path& projectFolder) {
  // The recorder finishes its records on the main executor: the result joins within the call,
  // before the recorder goes on to the context writer and cloud sync.
  if (link_->feedback) link_->feedback->recordTestResult(record, projectFolder);
}

}  // namespace quarnel::agent_bridge
