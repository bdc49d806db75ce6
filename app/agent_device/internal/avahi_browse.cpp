#include "app/agent_device/internal/avahi_browse.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <net/if.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One entry of the browse's result set.
struct Found {
  AvahiIfIndex interface;
  AvahiProtocol protocol;
  std::string name, type, domain;
  bool operator==(const Found&) const = default;
};

}  // namespace

struct QuarnelAvahiBrowse {
  QuarnelAvahiBrowseCallbacks callbacks{};
  std::vector<Found> results;  // in the order they appeared
  AvahiThreadedPoll* poll = nullptr;
  AvahiClient* client = nullptr;
  bool running = false;
};

namespace {

void failed(QuarnelAvahiBrowse* browse, const char* reason) {
  if (browse->callbacks.failed) browse->callbacks.failed(browse->callbacks.context, reason);
}

void onClientState(AvahiClient*, AvahiClientState state, void* context) {
  if (state == AVAHI_CLIENT_FAILURE) failed(static_cast<QuarnelAvahiBrowse*>(context), nullptr);
}

void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
               const char*, const char*, const char*, const char* hostName, const AvahiAddress* address,
               uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* context) {
  auto* browse = static_cast<QuarnelAvahiBrowse*>(context);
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
    if (browse->callbacks.resolved) browse->callbacks.resolved(browse->callbacks.context, host.c_str(), port);
  }
  avahi_service_resolver_free(resolver);
}

void onBrowse(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
              const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* context) {
  auto* browse = static_cast<QuarnelAvahiBrowse*>(context);
  if (event == AVAHI_BROWSER_FAILURE) return failed(browse, nullptr);
  if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
  Found found{interface, protocol, name ? name : "", type ? type : "", domain ? domain : ""};
  auto& results = browse->results;
  if (event == AVAHI_BROWSER_NEW) {
    results.push_back(std::move(found));
  } else {
    std::erase(results, found);
  }
  // Each change of the result set resolves one service only: the first of the set.
  if (results.empty()) return;
  const auto& first = results.front();
  avahi_service_resolver_new(avahi_service_browser_get_client(browser), first.interface, first.protocol,
                             first.name.c_str(), first.type.c_str(), first.domain.c_str(), AVAHI_PROTO_UNSPEC,
                             AvahiLookupFlags(0), &onResolve, browse);
}

QuarnelAvahiBrowse* start(const char* serviceType, QuarnelAvahiBrowseCallbacks callbacks) {
  auto* browse = new QuarnelAvahiBrowse{.callbacks = callbacks};
  browse->poll = avahi_threaded_poll_new();
  if (!browse->poll) {
    failed(browse, "no event loop");
    return browse;
  }
  int error = 0;
  browse->client =
      avahi_client_new(avahi_threaded_poll_get(browse->poll), AvahiClientFlags(0), &onClientState, browse, &error);
  if (!browse->client) {
    failed(browse, avahi_strerror(error));
    return browse;
  }
  if (!avahi_service_browser_new(browse->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType, nullptr,
                                 AvahiLookupFlags(0), &onBrowse, browse)) {
    failed(browse, avahi_strerror(avahi_client_errno(browse->client)));
    return browse;
  }
  if (avahi_threaded_poll_start(browse->poll) < 0) {
    failed(browse, "event loop did not start");
    return browse;
  }
  browse->running = true;
  return browse;
}

void stop(QuarnelAvahiBrowse* browse) {
  if (!browse) return;
  if (browse->running) avahi_threaded_poll_stop(browse->poll);
  // Freeing the client frees its browser and resolvers too.
  if (browse->client) avahi_client_free(browse->client);
  if (browse->poll) avahi_threaded_poll_free(browse->poll);
  delete browse;
}

constexpr QuarnelAvahiBrowseModule kModule{.start = &start, .stop = &stop};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuarnelAvahiBrowseModule* quarnel_avahi_browse_module() {
  return &kModule;
}
