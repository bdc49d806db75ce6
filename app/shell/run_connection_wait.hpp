// The wait between a run the user starts and its first step: the run begins once the device
// preview shows a frame and its input channel is ready, checked once a second, and is given up
// after sixty one-second waits. While it waits, the run's status line says which of the two it
// is still waiting for, counting the seconds.
//
// Main executor only: every check and every text happens there; the waits are its delays.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/injection/event_injection_mode.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"

namespace quarnel::shell {

// What the wait reads of the preview, afresh at each check.
struct RunConnection {
  bool hasFrame = false;
  injection::EventInjectionMode mode = injection::EventInjectionMode::xcuiTestAgent;
  bool agentReady = false;
  bool agentAvailable = false;
};

// A frame is shown, and input either goes straight to the host or its channel is up.
bool isUsable(const RunConnection& connection);
// The status line after `count` seconds of waiting on a connection that is not usable.
std::string connectionWaitText(const RunConnection& connection, int count);
inline constexpr const char* kConnectionNotEstablished = "Test aborted: Connection not established";

class RunConnectionWait {
 public:
  static constexpr int waitLimit = 60;
  static constexpr base::Executor::Duration waitStep = std::chrono::seconds(1);

  struct Dependencies {
    base::Executor& main;
    std::function<RunConnection()> connection;
    // The run's status line; called only when the text changes.
    std::function<void(const std::string&)> showAction;
  };

  explicit RunConnectionWait(Dependencies dependencies);
  ~RunConnectionWait();
  RunConnectionWait(const RunConnectionWait&) = delete;
  RunConnectionWait& operator=(const RunConnectionWait&) = delete;

  // Waits for a usable connection, then calls `start`; after the wait limit, shows the abort
  // text and calls `abort`. A wait begun leaves an earlier one going.
  void begin(std::function<void()> start, std::function<void()> abort, std::function<void()> cancelled);
  // Ends every wait under way without a text, each calling its `cancelled`.
  void cancel();
  bool isWaiting() const { return !waits_.empty(); }

 private:
  struct Wait;
  void check(const std::shared_ptr<Wait>& wait);

  Dependencies deps_;
  std::optional<std::string> shown_;
  std::vector<std::shared_ptr<Wait>> waits_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::shell
