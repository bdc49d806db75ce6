// Starting child processes: the one place the code base does it. A ProcessSpec says what to
// run and what its standard streams, environment and working folder are; spawnAttached starts
// a child this process owns and must reap, spawnDetached one in a session of its own that is
// nobody's child here (the middle process of a double fork ends at once).
//
// Both report a program that cannot be executed to the caller, as a SpawnFailure, never as a
// child that exits with 127. Every descriptor of this process other than the three standard
// streams the spec sets up stays out of the child, so a child never holds one of our locks,
// sockets or pipe ends open. Reaping is the caller's: waitForExit reaps and reports; a caller
// that must note the exit before the pid is released (a recycled pid is never signalled)
// waits with waitid(WNOWAIT) itself.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace quarnel::base {

// What one of the child's standard streams is.
struct ChildStream {
  enum class Kind { inherit, null, pipe, descriptor };
  Kind kind = Kind::inherit;
  int fd = -1;  // for Kind::descriptor: the caller's, duplicated into the child, left open here

  static ChildStream inherit() { return {}; }
  static ChildStream null() { return {Kind::null, -1}; }
  // A new pipe; this process's end is handed back in SpawnedProcess.
  static ChildStream pipe() { return {Kind::pipe, -1}; }
  static ChildStream descriptor(int fd) { return {Kind::descriptor, fd}; }
};

struct ProcessSpec {
  std::string executable;  // a path, started directly (no search path); also the child's argv[0]
  std::vector<std::string> arguments;
  ChildStream standardInput;
  ChildStream standardOutput;
  ChildStream standardError;
  // The child's whole environment as NAME=value entries; absent: this process's own.
  std::optional<std::vector<std::string>> environment;
  std::optional<std::string> workingDirectory;
};

// This process's environment with `overlay` laid over it: a name in the mapping replaces the
// inherited entry, nothing is removed.
std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overlay);

struct SpawnFailure {
  enum class Stage {
    prepare,  // a pipe, the null device or the fork could not be had
    exec,     // the program could not be executed (or its working folder entered)
    session,  // a detached child's middle process could not make the session or fork
  };
  Stage stage = Stage::prepare;
  int error = 0;  // the errno value; 0 for Stage::session
  // strerror of the errno value, or "could not start a new session".
  std::string reason() const;
};

// A started attached child: its pid and this process's ends of the pipes the spec asked for
// (-1 for the others), all close-on-exec and the caller's to close.
struct SpawnedProcess {
  pid_t pid = -1;
  int standardInput = -1;
  int standardOutput = -1;
  int standardError = -1;
};

Expected<SpawnedProcess, SpawnFailure> spawnAttached(const ProcessSpec& spec);

// Returns once the program has been executed in its own session. Pipes make no sense for a
// child nobody here waits for: a ChildStream::pipe is taken as the null device.
Expected<void, SpawnFailure> spawnDetached(const ProcessSpec& spec);

// Blocks until `pid` (a child of this process) has ended and reaps it: its exit status, the
// signal number when signalled, -1 when it cannot be waited for.
int waitForExit(pid_t pid);

}  // namespace quarnel::base
