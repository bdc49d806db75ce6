/*
 * Brings the direct stream back after a wake by one of two routes. While reconnectOnWake_ is set,
 * a wake notification starts a single delayed resumption; otherwise a screen wake starts the
 * probe, which goes from checking the last frame's age to a transport restart and then to a full
 * re-establishment. Both routes carry a generation number: cancelling raises it, so a callback
 * still queued finds its own number outdated and does nothing. The lifetime watch does the same
 * for callbacks that outlive their object.
 */
#include "app/platform/direct_stream/wake_recovery.hpp"

#include "app/platform/direct_stream/screen_capture_service.hpp"

namespace quarnel::platform::direct_stream {

DisplayWakeProbe::DisplayWakeProbe(base::Executor& mainExecutor, const base::Clock& clock)
    : mainExecutor_(mainExecutor), clock_(clock) {}

DisplayWakeProbe::~DisplayWakeProbe() { lifetime_.end(); }

void DisplayWakeProbe::cancel() {
  ++generation_;
  running_ = false;
}

// An outdated probe may still report its end, for example from a late escalation; the comparison
// keeps it from clearing running_ for a newer probe.
void DisplayWakeProbe::finish(int generation) {
  if (generation == generation_) running_ = false;
}

void DisplayWakeProbe::start() {
  if (running_) return;
  running_ = true;
  const int generation = ++generation_;
  mainExecutor_.post([this, weak = lifetime_.watch(), generation] {
    if (!weak || generation != generation_) return;
    if (isSleepReconnectArmed() || !isDirectStreamBound() ||
        secondsSinceLastRealFrame() < freshFrameWindow) {
      finish(generation);
      return;
    }
    restartTransport([this, weak, generation] {
      if (!weak || generation != generation_) return;
      // The deadline counts from the restart's completion, not from the wake, so a slow restart
      // does not use up the time allowed for a frame.
      const auto deadline = clock_.now() + std::chrono::duration_cast<base::Date::duration>(
                                               std::chrono::duration<double>(postRestartFrameDeadline));
      poll(generation, deadline);
    });
  });
}

// Frames were at least 5 seconds old when the restart was asked for, so an age below the window
// here means a new one has arrived. With the defaults, a stream that stays silent is checked every
// 500 ms and escalates at 8 seconds.
void DisplayWakeProbe::poll(int generation, base::Date deadline) {
  if (clock_.now() >= deadline) {
    escalateToReestablish([this, weak = lifetime_.watch(), generation] {
      if (weak) finish(generation);
    });
    return;
  }
  mainExecutor_.postAfter(pollInterval, [this, weak = lifetime_.watch(), generation, deadline] {
    if (!weak || generation != generation_) return;
    if (isSleepReconnectArmed() || secondsSinceLastRealFrame() < freshFrameWindow ||
        !isDirectStreamBound()) {
      finish(generation);
      return;
    }
    poll(generation, deadline);
  });
}

SystemSleepObserver::SystemSleepObserver(Dependencies dependencies)
    : deps_(std::move(dependencies)), probe_(deps_.mainExecutor, deps_.clock) {}

// The signal's handlers hold a bare this, so they must be unsubscribed before the object goes.
SystemSleepObserver::~SystemSleepObserver() {
  stop();
  lifetime_.end();
}

void SystemSleepObserver::start() {
  if (started_) return;
  bindProbe();
  started_ = true;
  deps_.signal.subscribe({.willSleep = [this](SleepHold hold) { handleWillSleep(std::move(hold)); },
                          .didWake = [this] { handleDidWake(); },
                          .screensDidWake = [this] { handleScreensDidWake(); }});
}

void SystemSleepObserver::stop() {
  if (started_) deps_.signal.unsubscribe();
  started_ = false;
  ++resumeGeneration_;
  resumeTask_ = false;
  probe_.cancel();
}

void SystemSleepObserver::bindProbe() {
  probe_.isSleepReconnectArmed = [this] { return reconnectOnWake_; };
  probe_.isDirectStreamBound = [this] {
    auto* coordinator = deps_.coordinator ? deps_.coordinator() : nullptr;
    return deps_.captureService.directTargetKey().has_value() && coordinator &&
           coordinator->hasCurrentTarget();
  };
  probe_.secondsSinceLastRealFrame = [this] {
    const auto at = deps_.captureService.directLastRealFrameAt();
    // The minimum date stands for no frame yet and is reported as endlessly old; subtracting it
    // from the present could overflow.
    if (at == base::Date::min()) return 1e300;
    return std::chrono::duration<double>(deps_.clock.now() - at).count();
  };
  probe_.restartTransport = [this](std::function<void()> done) {
    deps_.captureService.restartTransport("display-wake probe", std::move(done));
  };
  probe_.escalateToReestablish = [this](std::function<void()> done) {
    auto* coordinator = deps_.coordinator ? deps_.coordinator() : nullptr;
    if (!coordinator) {
      done();
      return;
    }
    coordinator->reestablish([] {});
    coordinator->resumeAfterWake(std::move(done));
  };
}

void SystemSleepObserver::handleWillSleep(SleepHold hold) {
  probe_.cancel();
  auto* coordinator = deps_.coordinator ? deps_.coordinator() : nullptr;
  if (coordinator && coordinator->isActivating()) return;  // an activation is left alone
  // Without a current target or a connected stream there is nothing to resume, so the flag is not
  // set. If an earlier sleep already set it, it stays set and its resumption still comes.
  if (!(coordinator && coordinator->hasCurrentTarget())) {
    if (!deps_.captureService.isConnected()) {
      if (!reconnectOnWake_) deps_.captureService.unbindForReconnect();
      return;  // nothing to bring back
    }
  }
  reconnectOnWake_ = true;
  // A resumption still waiting from an earlier wake is dropped, and the next wake starts a full
  // new delay.
  ++resumeGeneration_;
  resumeTask_ = false;
  if (coordinator) {
    // The sleep waits until the agent has stopped and the target is down.
    coordinator->reestablish([hold = std::move(hold)]() mutable { hold.reset(); });
  } else {
    deps_.captureService.unbindForReconnect();
  }
}

void SystemSleepObserver::handleDidWake() {
  if (reconnectOnWake_ && !resumeTask_) startResumption();
}

void SystemSleepObserver::handleScreensDidWake() {
  if (reconnectOnWake_) {
    if (!resumeTask_) startResumption();
    return;
  }
  probe_.start();
}

void SystemSleepObserver::startResumption() {
  resumeTask_ = true;
  const int generation = ++resumeGeneration_;
  deps_.mainExecutor.postAfter(wakeSettleDelay, [this, weak = lifetime_.watch(), generation] {
    if (!weak || generation != resumeGeneration_) return;  // cancelled
    resumeTask_ = false;
    // Cleared before the coordinator is called, so a later screen wake goes to the probe again.
    reconnectOnWake_ = false;
    if (auto* coordinator = deps_.coordinator ? deps_.coordinator() : nullptr) {
      coordinator->resumeAfterWake([] {});
    }
  });
}

}  // namespace quarnel::platform::direct_stream
