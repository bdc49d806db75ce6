#include "app/agent_device/agent_bonjour_browser.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/agent_device/internal/agent_log.hpp"

namespace quarnel::agent_device {
namespace {

// What the discovery's thread hands the browse, and the one completion of the browse: the
// result, failure and time-out paths all end here, and only the first one counts.
struct ResumeGate {
  std::mutex lock;
  bool didResume = false;
  bool failed = false;
  std::vector<ResolvedAgentService> found;  // resolved, not yet connected to
  int wake = -1;                            // an eventfd the browse polls

  void signal() const {
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }
};

// One connection opened to resolve a discovered service.
struct Pending {
  int fd;
  std::string advertised;
};

// The connected endpoint in its textual form: a numeric IPv4 or IPv6 address, the latter with
// its interface suffix when it is link-local.
std::optional<ResolvedAgentService> remoteEndpoint(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return std::nullopt;
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return std::nullopt;
  return ResolvedAgentService{host, static_cast<std::uint16_t>(std::stoi(port))};
}

// Opens a connection to every address of the service without waiting for any; a connection
// that opens at once answers at once.
std::optional<ResolvedAgentService> open(const ResolvedAgentService& service, std::vector<Pending>& pending) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(service.host.c_str(), std::to_string(service.port).c_str(), &hints, &found) != 0) return std::nullopt;
  std::optional<ResolvedAgentService> connected;
  const auto advertised = service.host + ":" + std::to_string(service.port);
  for (auto* each = found; each && !connected; each = each->ai_next) {
    const int fd = ::socket(each->ai_family, each->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, each->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, each->ai_addr, each->ai_addrlen) == 0) {
      connected = remoteEndpoint(fd);
      ::close(fd);
    } else if (errno == EINPROGRESS) {
      pending.push_back({fd, advertised});
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  return connected;
}

}  // namespace

AgentBonjourBrowser::AgentBonjourBrowser(std::function<std::unique_ptr<ServiceDiscovery>()> makeDiscovery)
    : makeDiscovery_(std::move(makeDiscovery)) {}

AgentBonjourBrowser::~AgentBonjourBrowser() = default;

std::optional<ResolvedAgentService> AgentBonjourBrowser::browse(double timeoutSeconds) {
  auto discovery = makeDiscovery_ ? makeDiscovery_() : nullptr;
  if (!discovery) return std::nullopt;  // no browser at all: nothing can be found
  auto gate = std::make_shared<ResumeGate>();
  gate->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (gate->wake < 0) return std::nullopt;
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
  discovery->start(serviceType, {[gate](ResolvedAgentService service) {
                                   std::lock_guard guard(gate->lock);
                                   if (gate->didResume) return;
                                   gate->found.push_back(std::move(service));
                                   gate->signal();
                                 },
                                 [gate] {
                                   std::lock_guard guard(gate->lock);
                                   if (gate->didResume) return;
                                   gate->failed = true;
                                   gate->signal();
                                 }});

  // Every resolved service gets its connection at once and all of them open side by side: the
  // first that is ready answers with the endpoint it reached; one that fails is closed and the
  // browse waits on for the others, a later service, or the limit.
  std::vector<Pending> pending;
  std::optional<ResolvedAgentService> result;
  for (;;) {
    std::vector<ResolvedAgentService> fresh;
    bool ending = false;
    {
      std::lock_guard guard(gate->lock);
      ending = gate->failed;
      fresh.swap(gate->found);
    }
    for (const auto& service : fresh)
      if (!result) result = open(service, pending);
    if (result) break;
    // A browser that ended after finding services still gets the connections already opening
    // looked at once, without waiting: the service it found before it ended is not lost to the
    // order in which the two news arrive.
    if (ending && pending.empty()) break;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::vector<pollfd> watched{{gate->wake, POLLIN, 0}};
    for (const auto& each : pending) watched.push_back({each.fd, POLLOUT, 0});
    if (::poll(watched.data(), watched.size(), ending ? 0 : static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (watched[0].revents) {
      std::uint64_t count = 0;
      (void)!::read(gate->wake, &count, sizeof count);
    }
    for (std::size_t i = 1; i < watched.size() && !result; ++i) {
      if (!watched[i].revents) continue;
      auto& each = pending[i - 1];
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(each.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
        result = remoteEndpoint(each.fd);
        if (result) break;
      }
      internal::agentLog(base::LogLevel::info, logTag,
                         "No connection to the advertised agent at " + each.advertised + "; still browsing");
      ::close(each.fd);
      each.fd = -1;
    }
    std::erase_if(pending, [](const Pending& each) { return each.fd < 0; });
    if (ending) break;
  }
  {
    // Late callbacks find the gate closed and touch nothing.
    std::lock_guard guard(gate->lock);
    gate->didResume = true;
    ::close(gate->wake);
    gate->wake = -1;
  }
  for (const auto& each : pending) ::close(each.fd);
  discovery->cancel();
  if (result) internal::agentLog(base::LogLevel::info, logTag, "Resolved the agent at " + result->host + ":" + std::to_string(result->port));
  return result;
}

}  // namespace quarnel::agent_device
