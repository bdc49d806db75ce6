#include "app/shell/permissions.hpp"

#include <utility>

namespace quarnel::shell {

namespace {

class ReadyProbe final : public LocalNetworkProbe {
 public:
  explicit ReadyProbe(base::Executor& main) : main_(main) {}
  void start(std::function<void(ProbeState, bool)> report) override {
    main_.post([report = std::move(report), alive = std::weak_ptr<int>(alive_)] {
      if (alive.lock()) report(ProbeState::ready, false);
    });
  }
  void cancel() override { alive_ = std::make_shared<int>(0); }

 private:
  base::Executor& main_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class NoPrompt final : public LocalNetworkPrompt {
 public:
  void provoke() override {}
  void reset() override {}
  void openPrivacySettings() override {}
};

}  // namespace

std::unique_ptr<LocalNetworkProbe> systemLocalNetworkProbe(base::Executor& main) {
  return std::make_unique<ReadyProbe>(main);
}
std::unique_ptr<LocalNetworkPrompt> systemLocalNetworkPrompt() { return std::make_unique<NoPrompt>(); }

PermissionsManager::PermissionsManager(base::Executor& main, base::UserDefaults defaults,
                                       std::function<std::unique_ptr<LocalNetworkProbe>()> makeProbe,
                                       std::unique_ptr<LocalNetworkPrompt> prompt, Track track)
    : main_(main),
      defaults_(std::move(defaults)),
      makeProbe_(std::move(makeProbe)),
      prompt_(std::move(prompt)),
      track_(std::move(track)),
      alive_(std::make_shared<PermissionsManager*>(this)) {
  if (auto last = defaults_.boolean(kLastGrantedKey)) granted_.set(*last);
  probe();
}

PermissionsManager::~PermissionsManager() {
  alive_.reset();
  if (probe_) probe_->cancel();
}

void PermissionsManager::setGranted(bool granted) {
  if (granted_.set(granted)) {
    try {
      defaults_.setBoolean(kLastGrantedKey, granted);
    } catch (const std::exception&) {
      // Only the next launch's first verdict depends on it; the probe decides again then.
    }
  }
}

void PermissionsManager::probe() {
  if (probe_) return;
  probe_ = makeProbe_();
  std::weak_ptr<PermissionsManager*> weak = alive_;
  probe_->start([weak](ProbeState state, bool resultsChanged) {
    if (auto self = weak.lock()) (*self)->handle(state, resultsChanged);
  });
}

void PermissionsManager::handle(ProbeState state, bool resultsChanged) {
  if (resultsChanged) {
    // Any browse result proves that local traffic works.
    denied_.set(false);
    setGranted(true);
    return;
  }
  switch (state) {
    case ProbeState::failedPolicyDenied:
      setGranted(false);
      denied_.set(true);
      if (probe_) probe_->cancel();
      probe_.reset();
      break;
    case ProbeState::failed:
      if (probe_) probe_->cancel();
      probe_.reset();
      break;
    case ProbeState::waitingPolicyDenied:
      setGranted(false);
      denied_.set(true);
      break;
    case ProbeState::ready: {
      std::weak_ptr<PermissionsManager*> weak = alive_;
      main_.postAfter(kGrantDelay, [weak] {
        auto self = weak.lock();
        if (self && !(*self)->denied_.value()) (*self)->setGranted(true);
      });
      break;
    }
    case ProbeState::cancelled:
      probe_.reset();
      break;
  }
}

void PermissionsManager::startPolling() {
  if (polling_) return;
  polling_ = true;
  std::uint64_t generation = ++pollGeneration_;
  std::weak_ptr<PermissionsManager*> weak = alive_;
  main_.postAfter(kPollInterval, [weak, generation] {
    if (auto self = weak.lock()) (*self)->tick(generation);
  });
}

void PermissionsManager::tick(std::uint64_t generation) {
  if (!polling_ || generation != pollGeneration_) return;
  probe();
  std::weak_ptr<PermissionsManager*> weak = alive_;
  main_.postAfter(kPollInterval, [weak, generation] {
    if (auto self = weak.lock()) (*self)->tick(generation);
  });
}

void PermissionsManager::stopPolling() {
  polling_ = false;
  ++pollGeneration_;
  if (probe_) probe_->cancel();
  probe_.reset();
}

void PermissionsManager::requestLocalNetworkPermission() {
  if (track_) track_("permission_requested", {{"permission", "local_network"}});
  if (denied_.value()) {
    prompt_->reset();
    denied_.set(false);
  } else {
    prompt_->provoke();
    prompt_->openPrivacySettings();
  }
  if (probe_) probe_->cancel();
  probe_.reset();
  std::weak_ptr<PermissionsManager*> weak = alive_;
  main_.postAfter(kReprobeDelay, [weak] {
    if (auto self = weak.lock()) (*self)->probe();
  });
}

}  // namespace quarnel::shell
