/*
 * Measures the age of the last frame in repeated rounds on the main executor and escalates from a
 * soft to a hard reconnect request. Each round posts the next one, and a shared generation counter
 * ties a posted round to the start that created it. Starting or cancelling raises the counter, so
 * older rounds end without touching the watchdog.
 */
#include "app/platform/direct_stream/capture_watchdog.hpp"

namespace quarnel::platform::direct_stream {

CaptureWatchdog::CaptureWatchdog(base::Executor& mainExecutor, const base::Clock& clock)
    : lastFrameTime(clock.now()), mainExecutor_(mainExecutor), clock_(clock) {}

CaptureWatchdog::~CaptureWatchdog() { cancel(); }

void CaptureWatchdog::start() {
  cancel();
  running_ = true;
  scheduleNext();
}

void CaptureWatchdog::cancel() {
  ++*generation_;
  running_ = false;
}

void CaptureWatchdog::scheduleNext() {
  // The posted round holds the watchdog only through its generation: a cancelled or
  // destroyed watchdog leaves the round with nothing to do.
  std::weak_ptr<int> weakGeneration = generation_;
  mainExecutor_.postAfter(checkInterval, [this, weakGeneration, expected = *generation_] {
    auto generation = weakGeneration.lock();
    if (!generation || *generation != expected) return;
    tick();
    // The handler called by the tick may have cancelled or restarted the loop, so the generation
    // is compared again. Otherwise a restart would leave two loops running.
    if (*generation == expected && running_) scheduleNext();
  });
}

void CaptureWatchdog::tick() {
  const double since = std::chrono::duration<double>(clock_.now() - lastFrameTime).count();
  const bool connected = isConnected && isConnected();
  const bool reconnecting = isReconnecting && isReconnecting();
  if (since > frameTimeoutSeconds && connected && !reconnecting) {
    if (!softReconnectAttempted) {
      softReconnectAttempted = true;
      if (onReconnectNeeded) onReconnectNeeded(Action::soft);
    } else if (since > 10.0) {
      softReconnectAttempted = false;
      if (onReconnectNeeded) onReconnectNeeded(Action::hard);
    }
  } else if (since <= frameTimeoutSeconds) {
    softReconnectAttempted = false;  // the stall is over
  }
}

}  // namespace quarnel::platform::direct_stream
