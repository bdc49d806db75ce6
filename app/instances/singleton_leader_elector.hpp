// Once-per-machine duties (the agent context writer, the run-request watcher, the agent test
// importer, the drop-folder watcher) run in exactly one instance: the one holding the
// singleton claim of the duty's role. The others retry every 10 seconds and at once when they
// hear that the role's claim was released.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quarnel::instances {

class ClaimsRegistry;
class CrossProcessBus;

class SingletonLeaderElector {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{10'000};

  // Starts trying at once, on the elector's own queue; the constructor returns immediately.
  // `onBecomeLeader` runs once, when the claim is gained, on the elector's queue (or on the
  // thread of a direct tryAcquire()). `onResignLeader` is kept and never called: leadership
  // ends only with the elector, whose destruction releases the claim.
  SingletonLeaderElector(std::string roleKey, double lease, std::function<void()> onBecomeLeader,
                         std::function<void()> onResignLeader, ClaimsRegistry& registry, CrossProcessBus& bus,
                         std::chrono::milliseconds pollInterval = kPollInterval);
  // Stops polling and listening and gives the role back, which lets a waiting instance take
  // over at once. Must not run inside the elector's own callbacks.
  ~SingletonLeaderElector();
  SingletonLeaderElector(const SingletonLeaderElector&) = delete;
  SingletonLeaderElector& operator=(const SingletonLeaderElector&) = delete;

  // A claim is held that is neither released nor closed.
  bool isLeader() const;

  // One attempt; what the poll and the release events run. Public so tests need not wait.
  void tryAcquire();

  const std::string& roleKey() const;
  // The elector's queue: "app.quarnel.multiInstance.leaderElector." and the role.
  const std::string& queueLabel() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::instances
