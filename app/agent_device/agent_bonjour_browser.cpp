#include "app/agent_device/agent_bonjour_browser.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/agent_device/internal/agent_log.hpp"

namespace quarnel::agent_device {
namespace {

// Lets exactly one of the result, failure and time-out paths complete a browse.
struct ResumeGate {
  std::mutex lock;
  std::condition_variable resumed;
  bool didResume = false;
  std::optional<ResolvedAgentService> result;

  void complete(std::optional<ResolvedAgentService> value) {
    std::lock_guard guard(lock);
    if (didResume) return;
    didResume = true;
    result = std::move(value);
    resumed.notify_all();
  }
};

}  // namespace

AgentBonjourBrowser::AgentBonjourBrowser(std::function<std::unique_ptr<ServiceDiscovery>()> makeDiscovery)
    : makeDiscovery_(std::move(makeDiscovery)) {}

AgentBonjourBrowser::~AgentBonjourBrowser() = default;

std::optional<ResolvedAgentService> AgentBonjourBrowser::browse(double timeoutSeconds) {
  auto gate = std::make_shared<ResumeGate>();
  auto discovery = makeDiscovery_ ? makeDiscovery_() : nullptr;
  if (!discovery) return std::nullopt;  // no browser at all: nothing can be found
  discovery->start(serviceType, {[gate](ResolvedAgentService service) { gate->complete(std::move(service)); },
                                 [gate] { gate->complete(std::nullopt); }});
  {
    std::unique_lock guard(gate->lock);
    gate->resumed.wait_for(guard, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)),
                           [&] { return gate->didResume; });
  }
  gate->complete(std::nullopt);  // the time limit, unless a result came first
  discovery->cancel();
  std::lock_guard guard(gate->lock);
  if (gate->result) {
    internal::agentLog(base::LogLevel::info, logTag,
                       "Resolved the agent at " + gate->result->host + ":" + std::to_string(gate->result->port));
  }
  return gate->result;
}

}  // namespace quarnel::agent_device
