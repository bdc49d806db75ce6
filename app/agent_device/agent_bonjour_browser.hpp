// Finds the device agent's Bonjour service ("_quarnel._tcp") and resolves it to a host and a
// port. The browse completes exactly once, whichever of a resolution, a failure of the
// browser or the time limit comes first; the discovery itself sits behind an interface so
// that tests can script services when no mDNS daemon runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarnel::agent_device {

struct ResolvedAgentService {
  std::string host;  // a name, or an IPv4 or IPv6 address in text form
  std::uint16_t port = 0;
  bool operator==(const ResolvedAgentService&) const = default;
};

// One running browse of a service type. Callbacks may come on any thread, more than once.
class ServiceDiscovery {
 public:
  struct Callbacks {
    std::function<void(ResolvedAgentService)> resolved;
    std::function<void()> failed;
  };
  virtual ~ServiceDiscovery() = default;
  virtual void start(const std::string& serviceType, Callbacks callbacks) = 0;
  // Stops browsing and every resolution in progress; no callback follows.
  virtual void cancel() = 0;
};

class AgentBonjourBrowser {
 public:
  static constexpr const char* serviceType = "_quarnel._tcp";
  static constexpr const char* logTag = "[DeviceAgent]";

  explicit AgentBonjourBrowser(std::function<std::unique_ptr<ServiceDiscovery>()> makeDiscovery);
  ~AgentBonjourBrowser();

  // Blocks until a connection opens to a resolved service, the browser fails or
  // `timeoutSeconds` pass. The answer is the endpoint the connection reached (a numeric
  // address, IPv6 with its interface suffix where it has one), not the advertised name. Each
  // resolved service's connection stays open until it is ready, fails or the browse ends; one
  // that fails is passed over and the browse goes on waiting.
  std::optional<ResolvedAgentService> browse(double timeoutSeconds);

 private:
  std::function<std::unique_ptr<ServiceDiscovery>()> makeDiscovery_;
};

}  // namespace quarnel::agent_device
