/*
 * Turns probe reports into two observables, granted and denied, and remembers the granted one
 * across launches. At most one probe is held in probe_: probe() does nothing while there is one,
 * so dropping it is what lets the next poll tick start afresh. Where no permission exists, early
 * returns on permissionExists_ keep the unset probe factory and prompt from being used.
 */
#include "app/shell/permissions.hpp"

#include <utility>

namespace quarnel::shell {

PermissionsManager::PermissionsManager(base::Executor& main, base::UserDefaults defaults,
                                       std::function<std::unique_ptr<LocalNetworkProbe>()> makeProbe,
                                       std::unique_ptr<LocalNetworkPrompt> prompt, Track track)
    : main_(main),
      defaults_(std::move(defaults)),
      makeProbe_(std::move(makeProbe)),
      prompt_(std::move(prompt)),
      track_(std::move(track)) {
  // Set directly, as setGranted() would write the same value back.
  if (auto last = defaults_.boolean(kLastGrantedKey)) granted_.set(*last);
  probe();
}

PermissionsManager::PermissionsManager(base::Executor& main, base::UserDefaults defaults)
    : main_(main), defaults_(std::move(defaults)), permissionExists_(false) {
  granted_.set(true);
}

PermissionsManager::~PermissionsManager() {
  // Ended first, so a report that cancel() may trigger finds the watch dead and does not reach
  // handle().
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
  if (probe_ || !permissionExists_) return;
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
    // The probe is kept here, unlike after a failure, so the same browse can still report results
    // once access is given.
    case ProbeState::waitingPolicyDenied:
      setGranted(false);
      denied_.set(true);
      break;
    case ProbeState::ready: {
      // Ready is not yet proof, as a denial may follow. If it comes 400 ms after ready, the check
      // at 1500 ms finds denied_ set and grants nothing.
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
  if (polling_ || !permissionExists_) return;
  polling_ = true;
  probe();
  std::uint64_t generation = ++pollGeneration_;
  const auto alive = lifetime_.watch();
  main_.postAfter(kPollInterval, [this, alive, generation] {
    if (alive) tick(generation);
  });
}

void PermissionsManager::tick(std::uint64_t generation) {
  // After a stop and a restart within one second polling_ is true again, but the old tick carries
  // the earlier generation and ends here, so two chains never run side by side.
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
  if (!permissionExists_) return;
  if (track_) track_("permission_requested", {{"permission", "local_network"}});
  // A refusal by policy is reset first; the request then prompts and opens the settings as
  // any other does, so the user always lands where the permission is granted.
  if (denied_.value()) {
    prompt_->reset();
    denied_.set(false);
    setGranted(false);
  }
  // A held probe would make probe() return at once, so it is dropped first.
  if (probe_) probe_->cancel();
  probe_.reset();
  probe();
  prompt_->provoke();
  prompt_->openPrivacySettings();
  const auto alive = lifetime_.watch();
  // Starts a new probe only if the one above has ended by then.
  main_.postAfter(kReprobeDelay, [this, alive] {
    if (alive) probe();
  });
}

std::unique_ptr<PermissionsManager> systemPermissionsManager(base::Executor& main, base::UserDefaults defaults) {
  return std::make_unique<PermissionsManager>(main, std::move(defaults));
}

}  // namespace quarnel::shell
