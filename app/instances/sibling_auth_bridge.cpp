#include "app/instances/sibling_auth_bridge.hpp"

#include "app/instances/cross_process_bus.hpp"
#include "app/instances/internal/instances_log.hpp"

namespace quarnel::instances {

struct SiblingAuthBridge::Impl : std::enable_shared_from_this<Impl> {
  CrossProcessBus& bus;
  base::Executor* main;
  std::function<void()> reload;
  CrossProcessBusTokenRef authToken;
  bool started = false;

  Impl(CrossProcessBus& theBus, base::Executor& theMain, std::function<void()> theReload)
      : bus(theBus), main(&theMain), reload(std::move(theReload)) {}

  void mirror(const CrossProcessBusEvent& event) {
    using Type = CrossProcessBusEvent::Type;
    if (event.type != Type::authSignedIn && event.type != Type::authSignedOut) return;
    if (reload) reload();
    internal::instancesLog(base::LogLevel::info, internal::InstancesLogTag::Auth,
                           "ℹ️ [SiblingAuthBridge] Mirrored " + event.logDescription() + " from a sibling instance");
  }
};

SiblingAuthBridge::SiblingAuthBridge(CrossProcessBus& bus, base::Executor& main, std::function<void()> reloadFromKeychain)
    : impl_(std::make_shared<Impl>(bus, main, std::move(reloadFromKeychain))) {}

SiblingAuthBridge::~SiblingAuthBridge() { stop(); }

void SiblingAuthBridge::start() {
  if (impl_->started) return;
  impl_->started = true;
  std::weak_ptr<Impl> weak = impl_;
  impl_->authToken = impl_->bus.subscribe(CrossProcessBusTopicGroup::auth, [weak](const CrossProcessBusEvent& event) {
    auto self = weak.lock();
    if (!self) return;
    self->main->post([weak, event] {
      if (auto bridge = weak.lock()) bridge->mirror(event);
    });
  });
}

void SiblingAuthBridge::stop() {
  if (impl_->authToken) {
    impl_->bus.unsubscribe(impl_->authToken);
    impl_->authToken.reset();
  }
  impl_->started = false;
}

bool SiblingAuthBridge::isStarted() const { return impl_->started; }

void SiblingAuthBridge::mirrorAuthEvent(const CrossProcessBusEvent& event) { impl_->mirror(event); }

}  // namespace quarnel::instances
