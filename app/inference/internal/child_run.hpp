// One child process run to its end for the local engines: its output collected whole, its
// standard input fed on a thread of its own, and an optional time limit that asks the child
// to stop (SIGTERM) and, when it does not, kills it a grace period later. Both signals go
// through ChildProcess, which notes the exit before the child is reaped, so they reach only
// our own child and never a process that inherited its pid. A cancellation ends the child the
// same way, only with a short grace: whoever cancels (a quit) is waiting for the run to end.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/expected.hpp"

namespace quarnel::inference::internal {

struct ChildRunRequest {
  std::string executable;  // started directly, no shell, no search path
  std::vector<std::string> arguments;
  std::optional<std::vector<std::string>> environment;  // NAME=value; none: ours
  std::optional<std::string> workingDirectory;
  std::optional<std::string> standardInput;  // none: the null device
  std::optional<base::Clock::Duration> timeLimit;
  base::Clock::Duration killGrace = std::chrono::seconds(5);
  std::optional<base::CancellationToken> cancellation;  // none: the run cannot be cancelled
  base::Clock::Duration cancelGrace = std::chrono::milliseconds(500);
};

struct ChildRunOutcome {
  int exitStatus = 0;  // the exit status, or the signal number when signalled
  std::string standardOutput;
  std::string standardError;
  bool timedOut = false;
  bool cancelled = false;  // the cancellation ended the child, or came before it ended
};

// The launch failure's description when the program could not be started.
base::Expected<ChildRunOutcome, std::string> runChild(const ChildRunRequest& request, base::Clock& clock);

}  // namespace quarnel::inference::internal
