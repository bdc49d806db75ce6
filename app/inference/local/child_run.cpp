#include "app/inference/internal/child_run.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "app/platform/child_process.hpp"

namespace quarnel::inference::internal {

namespace {
struct Collected {
  std::mutex mutex;
  std::string output, error;
};
}  // namespace

base::Expected<ChildRunOutcome, std::string> runChild(const ChildRunRequest& request, base::Clock& clock) {
  auto collected = std::make_shared<Collected>();
  platform::ChildProcess::Options options;
  options.executable = request.executable;
  options.arguments = request.arguments;
  options.environment = request.environment;
  options.workingDirectory = request.workingDirectory;
  options.pipeStdin = request.standardInput.has_value();
  options.nullStdin = !request.standardInput;
  options.onStdout = [collected](const std::string& chunk) {
    std::lock_guard lock(collected->mutex);
    collected->output += chunk;
  };
  options.onStderr = [collected](const std::string& chunk) {
    std::lock_guard lock(collected->mutex);
    collected->error += chunk;
  };
  auto launched = platform::ChildProcess::launch(std::move(options));
  if (!launched) return base::Unexpected(launched.error());
  auto child = *launched;

  // The child may stop reading early; the writer's failure is then the child's business.
  std::thread writer;
  if (request.standardInput) {
    writer = std::thread([child, input = *request.standardInput] {
      child->writeInput(input.data(), input.size());
      child->closeInput();
    });
  }

  // `ended` stops the watchdog once the child has been reaped; `interrupt` also wakes its first
  // wait when the run is cancelled.
  base::CancellationToken ended;
  base::CancellationToken interrupt;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  base::CancellationToken::Registration registration;
  if (request.cancellation) {
    // Runs on the cancelling thread, maybe after this call returned: it owns what it touches.
    registration = request.cancellation->onCancelWhileHeld([cancelled, interrupt]() mutable {
      cancelled->store(true);
      interrupt.cancel();
    });
  }
  std::atomic<bool> timedOut{false};
  std::thread watchdog;
  if (request.timeLimit || request.cancellation) {
    watchdog = std::thread([&clock, child, ended, interrupt, cancelled, &timedOut, limit = request.timeLimit,
                            grace = request.killGrace, cancelGrace = request.cancelGrace] {
      bool expired = false;
      if (limit) {
        expired = clock.sleepFor(*limit, interrupt);
      } else {
        while (clock.sleepFor(std::chrono::hours(24), interrupt)) {
        }
      }
      if (ended.isCancelled() || !child->isRunning()) return;
      if (expired && !cancelled->load()) {
        // Set before the signal, so the finishing step, which reads it only after the exit,
        // tells a time-out from an ordinary failure.
        timedOut = true;
      } else if (!cancelled->load()) {
        return;
      }
      child->terminate();
      if (!clock.sleepFor(cancelled->load() ? cancelGrace : grace, ended)) return;
      child->kill();
    });
  }

  ChildRunOutcome outcome;
  outcome.exitStatus = child->waitForExitAndOutput();
  ended.cancel();
  interrupt.cancel();
  if (watchdog.joinable()) watchdog.join();
  if (writer.joinable()) writer.join();
  outcome.timedOut = timedOut;
  outcome.cancelled = cancelled->load();
  std::lock_guard lock(collected->mutex);
  outcome.standardOutput = std::move(collected->output);
  outcome.standardError = std::move(collected->error);
  return outcome;
}

}  // namespace quarnel::inference::internal
