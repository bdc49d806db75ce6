#include "app/shell/permissions.hpp"

#include <utility>

namespace quarnel::shell {

namespace {

class ReadyProbe final : public LocalNetworkProbe {
 public:
  explicit ReadyProbe(base::Executor& main) : main_(main) {}
  void start(std::function<void(ProbeState, bool)> report) override {
    main_.post([report = std::move(report), alive = lifetime_.watch()] {
      if (alive) report(ProbeState::ready, false);
    });
  }
  void cancel() override { lifetime_.renew(); }

 private:
  base::Executor& main_;
  base::Lifetime lifetime_;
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
std::unique_ptr<LocalNetworkPrompt> systemLocalNetworkPrompt() { return std::make_unique<NoPrompt>(); }  // Linux: no local-network privacy prompt exists

PermissionsManager::PermissionsManager(base::Executor& main, base::UserDefaults defaults,
                                       std::function<std::unique_ptr<LocalNetworkProbe>()> makeProbe,
                                       std::unique_ptr<LocalNetworkPrompt> prompt, Track track)
    : main_(main),
      defaults_(std::move(defaults)),
      makeProbe_(std::move(makeProbe)),
      prompt_(std::move(prompt)),
      track_(std::move(track)) {
  if (auto last = defaults_.boolean(kLastGrantedKey)) granted_.set(*last);
  probe();
}

PermissionsManager::~PermissionsManager() {
  lifetime_.end();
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
  const auto alive = lifetime_.watch();
  probe_->start([this, alive](ProbeState state, bool resultsChanged) {
    if (alive) handle(state, resultsChanged);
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
      const auto alive = lifetime_.watch();
      main_.postAfter(kGrantDelay, [this, alive] {
        if (alive && !denied_.value()) setGranted(true);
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
  const auto alive = lifetime_.watch();
  main_.postAfter(kPollInterval, [this, alive, generation] {
    if (alive) tick(generation);
  });
}

void PermissionsManager::tick(std::uint64_t generation) {
  if (!polling_ || generation != pollGeneration_) return;
  probe();
  const auto alive = lifetime_.watch();
  main_.postAfter(kPollInterval, [this, alive, generation] {
    if (alive) tick(generation);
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
  const auto alive = lifetime_.watch();
  main_.postAfter(kReprobeDelay, [this, alive] {
    if (alive) probe();
  });
}

}  // namespace quarnel::shell
