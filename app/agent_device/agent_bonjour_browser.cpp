#include "app/agent_device/agent_bonjour_browser.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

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

// Whether a TCP connection to the advertised address opens within `limit`: an advertised
// address the agent does not answer on is passed over for the next one.
bool answers(const ResolvedAgentService& service, std::chrono::milliseconds limit) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(service.host.c_str(), std::to_string(service.port).c_str(), &hints, &found) != 0) return false;
  bool open = false;
  for (auto* each = found; each && !open; each = each->ai_next) {
    const int fd = ::socket(each->ai_family, each->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, each->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, each->ai_addr, each->ai_addrlen) == 0) {
      open = true;
    } else if (errno == EINPROGRESS) {
      pollfd waiting{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      open = ::poll(&waiting, 1, static_cast<int>(limit.count())) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return open;
}

}  // namespace

AgentBonjourBrowser::AgentBonjourBrowser(std::function<std::unique_ptr<ServiceDiscovery>()> makeDiscovery)
    : makeDiscovery_(std::move(makeDiscovery)) {}

AgentBonjourBrowser::~AgentBonjourBrowser() = default;

std::optional<ResolvedAgentService> AgentBonjourBrowser::browse(double timeoutSeconds) {
  auto gate = std::make_shared<ResumeGate>();
  auto discovery = makeDiscovery_ ? makeDiscovery_() : nullptr;
  if (!discovery) return std::nullopt;  // no browser at all: nothing can be found
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
  // One result at a time, on the discovery's own thread: the browse answers with the first one
  // a connection opens to, and keeps waiting when it does not open.
  auto resolved = [gate, deadline](ResolvedAgentService service) {
    {
      std::lock_guard guard(gate->lock);
      if (gate->didResume) return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() > 0 && answers(service, std::min(left, kConnectLimit))) return gate->complete(std::move(service));
    internal::agentLog(base::LogLevel::info, logTag,
                       "No connection to the advertised agent at " + service.host + ":" + std::to_string(service.port) +
                           "; still browsing");
  };
  discovery->start(serviceType, {resolved, [gate] { gate->complete(std::nullopt); }});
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
