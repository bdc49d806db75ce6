// Signing in or out in one window is followed by every window: sibling announcements on the
// bus make this instance reload its signed-in state from the shared secret store.
#pragma once

#include <functional>
#include <memory>

#include "base/executor.hpp"

namespace quarnel::instances {

class CrossProcessBus;
struct CrossProcessBusEvent;

class SiblingAuthBridge {
 public:
  // `reloadFromKeychain` is the authentication manager's reload; it runs on `main`.
  SiblingAuthBridge(CrossProcessBus& bus, base::Executor& main, std::function<void()> reloadFromKeychain);
  ~SiblingAuthBridge();
  SiblingAuthBridge(const SiblingAuthBridge&) = delete;
  SiblingAuthBridge& operator=(const SiblingAuthBridge&) = delete;

  void start();
  void stop();
  bool isStarted() const;

  // On the main thread: a sibling's sign-in or sign-out reloads; a token refresh does nothing.
  void mirrorAuthEvent(const CrossProcessBusEvent& event);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::instances
