// The one way the application runs an outside command-line tool to completion and collects
// what it printed. Every child starts as `/usr/bin/env <command> <arguments...>`, so a bare
// tool name resolves through the search path the child receives. A child that must keep
// running past one call (a server, a runner fed through standard input) is a ChildProcess
// (child_process.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/executor.hpp"

namespace quarnel::platform {

struct ShellCommandResult {
  std::int32_t exitCode = -1;  // the exit status, the signal number when signalled, -1 when not started
  std::string stdoutText;      // standard output as UTF-8; empty when not valid UTF-8
  std::string stderrText;      // standard error as UTF-8, or the launch error's description
  std::optional<std::string> stdoutData;  // the raw bytes of standard output; absent when not started
  std::optional<std::string> stderrData;  // the raw bytes of standard error; absent when not started
  bool timedOut = false;                  // runCommandWithin stopped the child at its limit
};

// Stateless; calls may run on any number of threads at once and share nothing. The
// application makes one and hands it to every service that runs tools.
class ProcessRunner {
 public:
  using Environment = std::map<std::string, std::string>;
  using ChunkHandler = std::function<void(const std::string&)>;

  // Blocks until the child has ended and both pipes reached end of file. Both streams are
  // drained together, so a child that floods either never stalls on a full pipe. There is no
  // time-out: callers that need a bound poll short commands against their own deadline.
  ShellCommandResult runCommand(const std::string& command, const std::vector<std::string>& arguments,
                                const std::optional<std::string>& currentDirectory = std::nullopt) const;

  // runCommand for a tool that must answer within `limit`: one that has not ended by then is
  // killed and the result has timedOut set, what it printed so far and, as standard error, a
  // sentence saying it was stopped. The tool's exit ends the wait: what the pipes held then is
  // its output, and a process it left in the background holding them is not waited for.
  // How long a tool that lists devices or asks one device a question (simctl's list, adb's
  // devices and avd name, the emulator's AVD list) may take before it is stopped: these answer
  // within a second when the tools are healthy, and a hung one must not hold a list forever.
  static constexpr std::chrono::milliseconds kDeviceQueryLimit{15'000};

  ShellCommandResult runCommandWithin(const std::string& command, const std::vector<std::string>& arguments,
                                      std::chrono::milliseconds limit) const;

  // runCommand on a worker thread; the future is ready when the child has ended.
  std::future<ShellCommandResult> runCommandAsync(std::string command, std::vector<std::string> arguments,
                                                  std::optional<std::string> currentDirectory = std::nullopt) const;

  // Hands each chunk the pipes deliver, decoded as UTF-8, to `onOutput` or `onError` while the
  // tool runs, and returns its exit status (-1 when it cannot start, after one `onError` call
  // with "Failed to start process: " and the reason). `environment` is laid over the
  // application's own environment; the mapping wins on a clash and nothing is removed.
  // Each handler call is posted to `mainExecutor`, in read order within each stream, never
  // made on the reading thread: the handlers' state lives on the main loop with what the window
  // shows. The tool's exit ends the reading: what the pipes hold then is still handed on, what a
  // process it left in the background writes afterwards is not, and such a process holding the
  // pipes does not keep the caller waiting. The call blocks its caller (a worker, never the
  // main loop) until the child ended and the main loop ran every handler posted, so the caller
  // sees the whole log when the exit status arrives; should the main loop not get to them
  // within kHandlersGrace (it is shutting down and waits for this worker), the call returns
  // without waiting longer. A chunk that is empty or not valid UTF-8 (a character split between
  // two reads) is dropped.
  std::int32_t runCommandStreaming(const std::string& command, const std::vector<std::string>& arguments,
                                   const std::optional<std::string>& currentDirectory,
                                   const std::optional<Environment>& environment, const ChunkHandler& onOutput,
                                   const ChunkHandler& onError, base::Executor& mainExecutor) const;
  static constexpr std::chrono::seconds kHandlersGrace{10};

  // The fixed places where the Claude Code command-line tool is looked for, in order.
  static std::vector<std::string> claudeExecutableCandidates();
  static std::vector<std::string> claudeExecutableCandidates(const std::string& home);
  // The first candidate that is an executable regular file.
  static std::optional<std::string> findClaudeExecutable();
  // The same places with `home` as the user's home folder.
  static std::optional<std::string> findClaudeExecutable(const std::string& home);
};

}  // namespace quarnel::platform
