#include "app/instances/singleton_leader_elector.hpp"

#include <mutex>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/launch_guards.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::instances {

struct SingletonLeaderElector::Impl : std::enable_shared_from_this<Impl> {
  std::string roleKey;
  double lease;
  std::function<void()> onBecomeLeader;
  std::function<void()> onResignLeader;
  ClaimsRegistry& registry;
  CrossProcessBus& bus;
  std::chrono::milliseconds pollInterval;

  // The elector's serial queue, labelled after its role; between polls it holds no thread.
  base::SerialQueue queue;

  mutable std::mutex mutex;  // the fields below
  std::shared_ptr<Claim> heldClaim;
  bool pollArmed = false;
  // When the repeating poll fires next: every interval from the arming on, whatever an attempt
  // takes.
  std::chrono::steady_clock::time_point nextPoll;
  CrossProcessBusTokenRef busToken;
  bool stopped = false;
  bool becameLeader = false;

  Impl(std::string role, double theLease, std::function<void()> become, std::function<void()> resign,
       ClaimsRegistry& theRegistry, CrossProcessBus& theBus, std::chrono::milliseconds interval)
      : roleKey(std::move(role)),
        lease(theLease),
        onBecomeLeader(std::move(become)),
        onResignLeader(std::move(resign)),
        registry(theRegistry),
        bus(theBus),
        pollInterval(interval),
        queue(std::string(kBundleIdentifier) + ".multiInstance.leaderElector." + roleKey) {}

  bool isLeader() const {
    std::lock_guard lock(mutex);
    return heldClaim && heldClaim->isHeld();
  }

  void tryAcquire() {
    std::function<void()> notify;
    {
      std::lock_guard lock(mutex);
      if (stopped || heldClaim) return;
      auto claim = registry.tryAcquire(ClaimKind::singleton, roleKey, lease, ClaimPayload{{"role", roleKey}});
      if (!claim) return;  // another instance leads; the next poll or release event tries again
      heldClaim = std::move(claim);
      if (!becameLeader) {
        becameLeader = true;
        notify = onBecomeLeader;
      }
    }
    if (notify) notify();  // outside the lock, so the callback may ask isLeader()
  }

  void armPollTimer() {
    {
      std::lock_guard lock(mutex);
      if (stopped || pollArmed) return;
      pollArmed = true;
      nextPoll = std::chrono::steady_clock::now() + pollInterval;
    }
    schedulePoll();
  }

  void schedulePoll() {
    std::weak_ptr<Impl> weak = weak_from_this();
    std::chrono::steady_clock::time_point due;
    {
      std::lock_guard lock(mutex);
      due = nextPoll;
    }
    queue.postAfter(due - std::chrono::steady_clock::now(), [weak] {
      auto self = weak.lock();
      if (!self) return;
      {
        std::lock_guard lock(self->mutex);
        if (self->stopped) return;
        // A firing an attempt overran is dropped, as a repeating timer drops it.
        const auto now = std::chrono::steady_clock::now();
        do self->nextPoll += self->pollInterval;
        while (self->nextPoll <= now);
      }
      self->tryAcquire();
      self->schedulePoll();
    });
  }

  void subscribeToReleases() {
    std::lock_guard lock(mutex);
    if (stopped || busToken) return;
    std::weak_ptr<Impl> weak = weak_from_this();
    busToken = bus.subscribe(CrossProcessBusTopicGroup::claims, [weak](const CrossProcessBusEvent& event) {
      auto self = weak.lock();
      if (!self) return;
      if (event.type != CrossProcessBusEvent::Type::claimsReleased) return;
      if (event.kind != rawValue(ClaimKind::singleton) || event.key != self->roleKey) return;
      self->queue.post([weak] {
        if (auto elector = weak.lock()) elector->tryAcquire();
      });
    });
  }

  void start() {
    std::weak_ptr<Impl> weak = weak_from_this();
    queue.post([weak] {
      auto self = weak.lock();
      if (!self) return;
      self->tryAcquire();
      self->armPollTimer();
      self->subscribeToReleases();
    });
  }

  void teardown() {
    CrossProcessBusTokenRef token;
    std::shared_ptr<Claim> claim;
    {
      std::lock_guard lock(mutex);
      stopped = true;
      token = std::move(busToken);
      claim = std::move(heldClaim);
    }
    // A task under way (one that just won the claim may still be telling its owner) ends
    // before the claim is given up; the ones after it see `stopped` and do nothing.
    queue.runAndWait([] {});
    if (token) bus.unsubscribe(token);
    // Gives the lock up, removes the record and announces "claims.released" to the waiters.
    if (claim) claim->release();
  }
};

SingletonLeaderElector::SingletonLeaderElector(std::string roleKey, double lease, std::function<void()> onBecomeLeader,
                                               std::function<void()> onResignLeader, ClaimsRegistry& registry,
                                               CrossProcessBus& bus, std::chrono::milliseconds pollInterval)
    : impl_(std::make_shared<Impl>(std::move(roleKey), lease, std::move(onBecomeLeader), std::move(onResignLeader),
                                   registry, bus, pollInterval)) {
  impl_->start();
}

SingletonLeaderElector::~SingletonLeaderElector() { impl_->teardown(); }

bool SingletonLeaderElector::isLeader() const { return impl_->isLeader(); }

void SingletonLeaderElector::tryAcquire() { impl_->tryAcquire(); }

const std::string& SingletonLeaderElector::roleKey() const { return impl_->roleKey; }

const std::string& SingletonLeaderElector::queueLabel() const { return impl_->queue.label(); }

}  // namespace quarnel::instances
