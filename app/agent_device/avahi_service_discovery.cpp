#include "app/agent_device/avahi_service_discovery.hpp"

#include <string>

#include "app/agent_device/internal/agent_log.hpp"
#include "app/agent_device/internal/avahi_browse.hpp"
#include "base/program_module.hpp"

#ifndef QUARNEL_AVAHI_BROWSE_MODULE
#define QUARNEL_AVAHI_BROWSE_MODULE ""
#endif

namespace quarnel::agent_device {
namespace {

constexpr const char* kModuleFile = "libquarnel_avahi_browse.so";

struct LoadedModule {
  const QuarnelAvahiBrowseModule* functions = nullptr;
  std::string reasons;
};

// Opened the first time a browse starts, then kept.
const LoadedModule& avahiModule() {
  static const LoadedModule loaded = [] {
    LoadedModule module;
    auto found = base::loadProgramModuleEntry(kModuleFile, QUARNEL_AVAHI_BROWSE_MODULE, "quarnel_avahi_browse_module");
    if (found.entry) {
      module.functions = reinterpret_cast<decltype(&quarnel_avahi_browse_module)>(found.entry)();
    } else {
      module.reasons = found.whyMissing();
    }
    return module;
  }();
  return loaded;
}

class AvahiServiceDiscovery final : public ServiceDiscovery {
 public:
  ~AvahiServiceDiscovery() override { cancel(); }

  void start(const std::string& serviceType, Callbacks callbacks) override {
    callbacks_ = std::move(callbacks);
    const auto& module = avahiModule();
    if (!module.functions)
      return fail(std::string("it needs ") + kModuleFile +
                  " beside the program, with Avahi's client library installed (libavahi-client3)" + module.reasons + ".");
    functions_ = module.functions;
    browse_ = functions_->start(serviceType.c_str(), {this, &onResolved, &onFailed});
  }

  void cancel() override {
    if (browse_) functions_->stop(browse_);
    browse_ = nullptr;
  }

 private:
  void fail(const std::string& why) {
    internal::agentLog(base::LogLevel::info, AgentBonjourBrowser::logTag, "Bonjour browse unavailable: " + why);
    if (callbacks_.failed) callbacks_.failed();
  }

  static void onResolved(void* context, const char* host, std::uint16_t port) {
    auto* self = static_cast<AvahiServiceDiscovery*>(context);
    if (self->callbacks_.resolved) self->callbacks_.resolved({host, port});
  }

  // A browse that could not start says why; one that lost its daemon just ends.
  static void onFailed(void* context, const char* reason) {
    auto* self = static_cast<AvahiServiceDiscovery*>(context);
    if (reason) return self->fail(reason);
    if (self->callbacks_.failed) self->callbacks_.failed();
  }

  Callbacks callbacks_;
  const QuarnelAvahiBrowseModule* functions_ = nullptr;
  QuarnelAvahiBrowse* browse_ = nullptr;
};

}  // namespace

std::unique_ptr<ServiceDiscovery> makeAvahiServiceDiscovery() { return std::make_unique<AvahiServiceDiscovery>(); }

}  // namespace quarnel::agent_device
