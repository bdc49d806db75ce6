// A long-running child process whose output is watched while it runs and whose exit is
// reported: the device agent's UI-test runner, tar fed through its standard input, stream
// servers and companions that live as long as a connection. The process runner only runs
// tools to completion; everything that must outlive one call, or be fed or stopped while it
// runs, starts here. Tools reached through the search path go as `/usr/bin/env <tool> ...`.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace quarnel::platform {

class ChildWatchers;

class ChildProcess {
 public:
  using ChunkHandler = std::function<void(const std::string&)>;
  using ExitHandler = std::function<void(int status)>;

  struct Options {
    std::string executable;  // a full path, started directly
    std::vector<std::string> arguments;
    bool pipeStdin = false;
    // Without a pipe, standard input is this process's own unless this says the null device.
    bool nullStdin = false;
    ChunkHandler onStdout;  // set: standard output is read on a watcher thread of its own
    ChunkHandler onStderr;
    // Set (without `onStderr`): the child's standard error is this descriptor, which stays the
    // caller's, for a reader of its own such as a tail buffer.
    int stderrDescriptor = -1;
    // Output with neither a handler nor a descriptor goes to the null device instead of this
    // process's own output.
    bool discardUnhandledOutput = false;
    ExitHandler onExit;     // runs once the child has exited (its exit status, or the signal number
                            // when signalled, as the shared process runner reports it)
    // The child's whole environment as NAME=value entries; absent: this process's own.
    std::optional<std::vector<std::string>> environment;
    // The folder the child starts in; absent: this process's. One that cannot be entered
    // fails the launch like a missing program.
    std::optional<std::string> workingDirectory;
    // Whose threads read the output and wait for the exit; absent: the process's own. Once that
    // owner has gone, nothing more is reported and the waits below no longer end.
    ChildWatchers* watchers = nullptr;
  };

  // The running child, or why it could not be started (a missing program is an ordinary
  // outcome its callers handle on the spot).
  static base::Expected<std::shared_ptr<ChildProcess>, std::string> launch(Options options);
  ~ChildProcess();

  pid_t pid() const;
  bool isRunning() const;
  // SIGTERM, as the platform's terminate does; nothing once the child has exited.
  void terminate();
  // SIGKILL; nothing once the child has exited.
  void kill();
  // Blocks until the child has exited; its exit status.
  int waitForExit();
  // Blocks until the child has exited and every output handler has seen its stream's end, so
  // what the handlers collected is complete; the exit status.
  int waitForExitAndOutput();

  // Standard input, when piped: whole writes; false when the child stopped reading.
  bool writeInput(const char* bytes, std::size_t length);
  bool closeInput();

 private:
  struct State;
  explicit ChildProcess(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::platform
