#include "app/platform/process_runner.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>

#include "base/data_roots.hpp"
#include "base/log.hpp"
#include "base/process.hpp"
#include "base/utf8.hpp"

namespace quarnel::platform {
namespace {

constexpr const char* kEnvExecutable = "/usr/bin/env";

using base::isValidUtf8;

// A started child with the read ends of its two pipes, or the reason it did not start.
struct Child {
  pid_t pid = -1;
  int out = -1, err = -1;
  std::string launchError;

  void closeOut() { closeEnd(out); }
  void closeErr() { closeEnd(err); }
  ~Child() {
    closeOut();
    closeErr();
  }

 private:
  static void closeEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Standard input stays this process's, as a tool run from a terminal would have it.
void startChild(Child& child, const std::string& command, const std::vector<std::string>& arguments,
                const std::optional<std::string>& currentDirectory,
                const std::optional<ProcessRunner::Environment>& environment) {
  base::ProcessSpec spec;
  spec.executable = kEnvExecutable;
  spec.arguments.reserve(arguments.size() + 1);
  spec.arguments.push_back(command);
  spec.arguments.insert(spec.arguments.end(), arguments.begin(), arguments.end());
  spec.standardOutput = base::ChildStream::pipe();
  spec.standardError = base::ChildStream::pipe();
  if (environment) spec.environment = base::environmentWith(*environment);
  spec.workingDirectory = currentDirectory;
  auto started = base::spawnAttached(spec);
  if (!started) {
    child.launchError = started.error().reason();
    return;
  }
  child.pid = started->pid;
  child.out = started->standardOutput;
  child.err = started->standardError;
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// A descriptor that poll reports readable once `pid` has exited; -1 on a kernel without pid
// descriptors. The child stays unreaped until waitForExit, so its pid cannot be reused meanwhile.
struct ExitDescriptor {
  explicit ExitDescriptor(pid_t pid) : fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ~ExitDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  ExitDescriptor(const ExitDescriptor&) = delete;
  ExitDescriptor& operator=(const ExitDescriptor&) = delete;
  int fd;
};

// Whether `pid` has exited, without reaping it.
bool hasExited(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;  // not waitable: waitForExit says so
  }
  return info.si_pid == pid;
}

// What the pipe holds right now, handed on without waiting for more: a process the child left
// behind may keep the pipe open, and more may come while this reads, which is not taken.
template <class OnChunk>
void takeWhatIsThere(int fd, int stream, std::array<char, 64 * 1024>& buffer, OnChunk& onChunk) {
  int pending = 0;
  if (fd < 0 || ::ioctl(fd, FIONREAD, &pending) != 0) return;
  while (pending > 0) {
    ssize_t count = ::read(fd, buffer.data(), std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(pending)));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    onChunk(stream, std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    pending -= static_cast<int>(count);
  }
}

// Reads both pipes until each reaches end of file, handing every read to `onChunk` with the
// stream it came from (1 standard output, 2 standard error). With a deadline it stops there
// and returns false, leaving the pipes open. With `untilExit` the child's exit ends the reading
// as well: what the pipes hold at that moment is taken and they are closed, so a process the
// tool started in the background and left holding them does not keep the caller waiting.
template <class OnChunk>
bool drain(Child& child, OnChunk onChunk, Deadline deadline = std::nullopt, bool untilExit = false) {
  std::array<char, 64 * 1024> buffer;
  std::optional<ExitDescriptor> exitFd;
  if (untilExit) exitFd.emplace(child.pid);
  // Without a pid descriptor the exit is looked for between short waits.
  const bool lookForExit = untilExit && exitFd->fd < 0;
  while (child.out >= 0 || child.err >= 0) {
    std::array<pollfd, 3> fds{pollfd{child.out, POLLIN, 0}, pollfd{child.err, POLLIN, 0},
                              pollfd{exitFd ? exitFd->fd : -1, POLLIN, 0}};
    int wait = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      wait = static_cast<int>(std::min<long long>(left, 60'000));
    }
    if (lookForExit) wait = wait < 0 ? 50 : std::min(wait, 50);
    int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((exitFd && exitFd->fd >= 0 && fds[2].revents != 0) || (lookForExit && hasExited(child.pid))) {
      takeWhatIsThere(child.out, 1, buffer, onChunk);
      takeWhatIsThere(child.err, 2, buffer, onChunk);
      break;
    }
    for (int stream = 0; stream < 2; ++stream) {
      if (fds[stream].fd < 0 || fds[stream].revents == 0) continue;
      ssize_t count = ::read(fds[stream].fd, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        stream == 0 ? child.closeOut() : child.closeErr();
        continue;
      }
      onChunk(stream + 1, std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
  }
  child.closeOut();
  child.closeErr();
  return true;
}

std::string secondsText(std::chrono::milliseconds limit) {
  auto tenths = (limit.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") + " s";
}

// runCommand and runCommandWithin: the child started, both pipes read to their end (with a
// limit: to the child's exit, or to the limit, where the child is killed), the child reaped
// and the result filled.
ShellCommandResult runToEnd(const std::string& command, const std::vector<std::string>& arguments,
                            const std::optional<std::string>& currentDirectory,
                            std::optional<std::chrono::milliseconds> limit) {
  Child child;
  startChild(child, command, arguments, currentDirectory, std::nullopt);
  ShellCommandResult result;
  if (child.pid < 0) {
    result.stderrText = child.launchError;
    return result;
  }
  std::string out, err;
  auto collect = [&](int stream, std::string_view bytes) { (stream == 1 ? out : err).append(bytes); };
  Deadline deadline;
  if (limit) deadline = std::chrono::steady_clock::now() + *limit;
  if (!drain(child, collect, deadline, limit.has_value())) {
    // The child is `env` turned into the tool itself, so this stops the tool.
    ::kill(child.pid, SIGKILL);
    drain(child, collect, std::chrono::steady_clock::now() + std::chrono::seconds(1), /*untilExit=*/true);
    child.closeOut();
    child.closeErr();
    result.timedOut = true;
    const std::string stopped = command + " did not finish within " + secondsText(*limit) +
                                " and was stopped. Run it in a terminal to see whether it answers, then try again.";
    // Said where a person reading the log looks, whatever the caller makes of the result.
    base::log(base::LogLevel::warn, base::LogTag::Platform, "ProcessRunner", stopped);
    err += (err.empty() || err.back() == '\n' ? "" : "\n") + stopped;
  }
  result.exitCode = base::waitForExit(child.pid);
  if (isValidUtf8(out)) result.stdoutText = out;
  if (isValidUtf8(err)) result.stderrText = err;
  result.stdoutData = std::move(out);
  result.stderrData = std::move(err);
  return result;
}

}  // namespace

ShellCommandResult ProcessRunner::runCommand(const std::string& command, const std::vector<std::string>& arguments,
                                             const std::optional<std::string>& currentDirectory) const {
  return runToEnd(command, arguments, currentDirectory, std::nullopt);
}

ShellCommandResult ProcessRunner::runCommandWithin(const std::string& command, const std::vector<std::string>& arguments,
                                                   std::chrono::milliseconds limit) const {
  return runToEnd(command, arguments, std::nullopt, limit);
}

std::future<ShellCommandResult> ProcessRunner::runCommandAsync(std::string command, std::vector<std::string> arguments,
                                                               std::optional<std::string> currentDirectory) const {
  return std::async(std::launch::async, [this, command = std::move(command), arguments = std::move(arguments),
                                         currentDirectory = std::move(currentDirectory)] {
    return runCommand(command, arguments, currentDirectory);
  });
}

std::int32_t ProcessRunner::runCommandStreaming(const std::string& command, const std::vector<std::string>& arguments,
                                                const std::optional<std::string>& currentDirectory,
                                                const std::optional<Environment>& environment,
                                                const ChunkHandler& onOutput, const ChunkHandler& onError,
                                                base::Executor& mainExecutor) const {
  // The handlers are the caller's and live until this call returns; the posted calls hold
  // copies, so a call the main loop runs after a late return touches nothing freed.
  auto post = [&mainExecutor](const ChunkHandler& handler, std::string chunk) {
    if (!handler) return;
    mainExecutor.post([handler, chunk = std::move(chunk)] { handler(chunk); });
  };
  auto allHandled = [&mainExecutor] {
    auto done = std::make_shared<std::promise<void>>();
    auto handled = done->get_future();
    mainExecutor.post([done] { done->set_value(); });
    handled.wait_for(kHandlersGrace);
  };
  Child child;
  startChild(child, command, arguments, currentDirectory, environment);
  if (child.pid < 0) {
    post(onError, "Failed to start process: " + child.launchError);
    allHandled();
    return -1;
  }
  drain(
      child,
      [&](int stream, std::string_view bytes) {
        if (bytes.empty() || !isValidUtf8(bytes)) return;
        post(stream == 1 ? onOutput : onError, std::string(bytes));
      },
      std::nullopt, /*untilExit=*/true);
  auto status = base::waitForExit(child.pid);
  allHandled();
  return status;
}

std::vector<std::string> ProcessRunner::claudeExecutableCandidates() {
  return claudeExecutableCandidates(base::userHomeDirectory().string());
}

std::vector<std::string> ProcessRunner::claudeExecutableCandidates(const std::string& home) {
  return {"/opt/homebrew/bin/claude", "/usr/local/bin/claude", home + "/.local/bin/claude",
          home + "/.claude/local/claude"};
}

std::optional<std::string> ProcessRunner::findClaudeExecutable() {
  return findClaudeExecutable(base::userHomeDirectory().string());
}

std::optional<std::string> ProcessRunner::findClaudeExecutable(const std::string& home) {
  for (const auto& candidate : claudeExecutableCandidates(home)) {
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace quarnel::platform
