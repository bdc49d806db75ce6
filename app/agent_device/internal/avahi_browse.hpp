// Browsing this machine's mDNS daemon through Avahi's client library, in a module of its own
// (libquarnel_avahi_browse.so): Avahi's two libraries load the first time a device agent is
// looked for instead of at every start of the program. The module and the program share this
// header alone; its one entry hands out the module's functions.
#pragma once

#include <cstdint>

extern "C" {

// Each called on Avahi's own thread.
struct QuarnelAvahiBrowseCallbacks {
  void* context;
  // A service found and resolved: its address (or host name) and port.
  void (*resolved)(void* context, const char* host, std::uint16_t port);
  // The browse is over without a service: `reason` says why when the browse could not start at
  // all (no daemon answered, ...); it is null when a running browse lost its daemon.
  void (*failed)(void* context, const char* reason);
};

struct QuarnelAvahiBrowse;

struct QuarnelAvahiBrowseModule {
  // Starts browsing for `serviceType`; a browse that cannot start reports it through `failed`
  // before this returns. The result is always to be stopped.
  QuarnelAvahiBrowse* (*start)(const char* serviceType, QuarnelAvahiBrowseCallbacks callbacks);
  // Stops the browse and every resolution in progress and frees it; no callback follows.
  void (*stop)(QuarnelAvahiBrowse* browse);
};

// The module's entry, resolved by this name.
const QuarnelAvahiBrowseModule* quarnel_avahi_browse_module();
}
