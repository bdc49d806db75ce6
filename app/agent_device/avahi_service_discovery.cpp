#include "app/agent_device/avahi_service_discovery.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

#include <mutex>

#include "app/agent_device/internal/agent_log.hpp"

namespace quarnel::agent_device {
namespace {

class AvahiServiceDiscovery final : public ServiceDiscovery {
 public:
  ~AvahiServiceDiscovery() override { cancel(); }

  void start(const std::string& serviceType, Callbacks callbacks) override {
    callbacks_ = std::move(callbacks);
    poll_ = avahi_threaded_poll_new();
    if (!poll_) return fail("no event loop");
    int error = 0;
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), &onClientState, this, &error);
    if (!client_) return fail(avahi_strerror(error));
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType.c_str(), nullptr,
                                         AvahiLookupFlags(0), &onBrowse, this);
    if (!browser_) return fail(avahi_strerror(avahi_client_errno(client_)));
    if (avahi_threaded_poll_start(poll_) < 0) return fail("event loop did not start");
    running_ = true;
  }

  void cancel() override {
    if (running_) avahi_threaded_poll_stop(poll_);
    running_ = false;
    // Freeing the client frees its browser and resolvers too.
    if (client_) avahi_client_free(client_);
    client_ = nullptr;
    browser_ = nullptr;
    if (poll_) avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
  }

 private:
  void fail(const std::string& why) {
    internal::agentLog(base::LogLevel::info, AgentBonjourBrowser::logTag, "Bonjour browse unavailable: " + why);
    if (callbacks_.failed) callbacks_.failed();
  }

  static void onClientState(AvahiClient*, AvahiClientState state, void* context) {
    auto* self = static_cast<AvahiServiceDiscovery*>(context);
    if (state == AVAHI_CLIENT_FAILURE && self->callbacks_.failed) self->callbacks_.failed();
  }

  static void onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                       AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                       AvahiLookupResultFlags, void* context) {
    auto* self = static_cast<AvahiServiceDiscovery*>(context);
    if (event == AVAHI_BROWSER_FAILURE) {
      if (self->callbacks_.failed) self->callbacks_.failed();
      return;
    }
    if (event != AVAHI_BROWSER_NEW) return;
    // Each new service is resolved on its own; the browse takes whichever resolves first.
    avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type, domain,
                               AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), &onResolve, self);
  }

  static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                        AvahiResolverEvent event, const char*, const char*, const char*, const char* hostName,
                        const AvahiAddress* address, uint16_t port, AvahiStringList*, AvahiLookupResultFlags,
                        void* context) {
    auto* self = static_cast<AvahiServiceDiscovery*>(context);
    if (event == AVAHI_RESOLVER_FOUND) {
      std::string host = hostName ? hostName : "";
      if (address) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        host = text;
        char interfaceName[IF_NAMESIZE];
        bool linkLocal = address->proto == AVAHI_PROTO_INET6 && address->data.ipv6.address[0] == 0xfe &&
                         (address->data.ipv6.address[1] & 0xc0) == 0x80;
        if (linkLocal && interface >= 0 && if_indextoname(static_cast<unsigned>(interface), interfaceName)) {
          host += "%";
          host += interfaceName;
        }
      }
      if (self->callbacks_.resolved) self->callbacks_.resolved({host, port});
    }
    avahi_service_resolver_free(resolver);
  }

  Callbacks callbacks_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;
  bool running_ = false;
};

}  // namespace

std::unique_ptr<ServiceDiscovery> makeAvahiServiceDiscovery() { return std::make_unique<AvahiServiceDiscovery>(); }

}  // namespace quarnel::agent_device
