#pragma once

#include <functional>
#include <memory>

#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::platform::direct_stream {

/// Asks its owner for a soft and then a hard reconnect when no frame has been delivered for a
/// while. It knows nothing of sources or targets: the owner gives it two providers and a
/// handler, sets `lastFrameTime` and clears `softReconnectAttempted` on every delivered frame.
///
/// The loop runs on the owner's main executor: a check every 2 seconds (`tick`, public so
/// that tests drive it with a manual clock). It never acts while the owner reports not
/// connected or reconnecting.
class CaptureWatchdog {
 public:
  enum class Action { soft, hard };

  CaptureWatchdog(base::Executor& mainExecutor, const base::Clock& clock);
  ~CaptureWatchdog();
  CaptureWatchdog(const CaptureWatchdog&) = delete;
  CaptureWatchdog& operator=(const CaptureWatchdog&) = delete;

  std::function<void(Action)> onReconnectNeeded;
  std::function<bool()> isConnected;     // absent counts as false
  std::function<bool()> isReconnecting;  // absent counts as false
  base::Date lastFrameTime;
  double frameTimeoutSeconds = 5.0;
  bool softReconnectAttempted = false;

  static constexpr base::Executor::Duration checkInterval = std::chrono::seconds(2);

  /// Cancels any running loop and starts a new one; does not reset `lastFrameTime`.
  void start();
  /// Ends the running loop (the owner stops its source).
  void cancel();
  bool isRunning() const { return running_; }
  /// One round of the loop.
  void tick();

 private:
  void scheduleNext();

  base::Executor& mainExecutor_;
  const base::Clock& clock_;
  std::shared_ptr<int> generation_ = std::make_shared<int>(0);
  bool running_ = false;
};

}  // namespace quarnel::platform::direct_stream
