#include "app/platform/child_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app/platform/child_watchers.hpp"
#include "base/process.hpp"

namespace quarnel::platform {

struct ChildProcess::State {
  pid_t pid = -1;
  int inputFd = -1;
  std::mutex mutex;
  std::condition_variable exited;
  bool running = true;
  int status = 0;
  int openReaders = 0;
};

namespace {

// The handler sees every chunk until the stream ends, or nothing more once the watchers go.
void readUntilEnd(const ChildWatchers::Wait& wait, int fd, const ChildProcess::ChunkHandler& handler,
                  const std::function<void()>& atEnd) {
  char buffer[65536];
  while (wait.readable(fd)) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    handler(std::string(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
  atEnd();
}

// Output with neither a handler nor a descriptor goes where the options say.
base::ChildStream unhandled(bool discard) { return discard ? base::ChildStream::null() : base::ChildStream::inherit(); }

base::ProcessSpec specFor(const ChildProcess::Options& options) {
  base::ProcessSpec spec;
  spec.executable = options.executable;
  spec.arguments = options.arguments;
  spec.environment = options.environment;
  spec.workingDirectory = options.workingDirectory;
  if (options.pipeStdin) {
    spec.standardInput = base::ChildStream::pipe();
  } else if (options.nullStdin) {
    spec.standardInput = base::ChildStream::null();
  }
  spec.standardOutput = options.onStdout ? base::ChildStream::pipe() : unhandled(options.discardUnhandledOutput);
  if (options.onStderr) {
    spec.standardError = base::ChildStream::pipe();
  } else if (options.stderrDescriptor >= 0) {
    spec.standardError = base::ChildStream::descriptor(options.stderrDescriptor);
  } else {
    spec.standardError = unhandled(options.discardUnhandledOutput);
  }
  return spec;
}

}  // namespace

base::Expected<std::shared_ptr<ChildProcess>, std::string> ChildProcess::launch(Options options) {
  // A child that stops reading must fail our write, not kill this process.
  if (options.pipeStdin) ::signal(SIGPIPE, SIG_IGN);
  auto started = base::spawnAttached(specFor(options));
  if (!started) return base::Unexpected(started.error().reason());

  auto state = std::make_shared<State>();
  state->pid = started->pid;
  state->inputFd = started->standardInput;
  state->openReaders = (started->standardOutput >= 0 ? 1 : 0) + (started->standardError >= 0 ? 1 : 0);
  // The threads own only the shared state and the handlers, so the handle may go away (even
  // from inside a handler) while they finish.
  std::function<void()> readerEnded = [state] {
    {
      std::lock_guard lock(state->mutex);
      --state->openReaders;
    }
    state->exited.notify_all();
  };
  // The watchers own the threads, not the handle: a child outlives a handle its caller drops,
  // even from inside a handler, and still reports its output and exit.
  auto& watchers = options.watchers ? *options.watchers : ChildWatchers::processWide();
  auto startReader = [&](int fd, ChunkHandler handler) {
    watchers.start([fd, handler = std::move(handler), readerEnded](const ChildWatchers::Wait& wait) {
      readUntilEnd(wait, fd, handler, readerEnded);
    });
  };
  if (started->standardOutput >= 0) startReader(started->standardOutput, std::move(options.onStdout));
  if (started->standardError >= 0) startReader(started->standardError, std::move(options.onStderr));
  watchers.start([state, onExit = std::move(options.onExit)](const ChildWatchers::Wait& wait) {
    if (!wait.exited(state->pid)) return;
    // The exit is noted before the child is reaped: until then its pid cannot be given to
    // another process, so `terminate` and `kill`, which check `running` under the same lock,
    // never signal a stranger.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    const int status = info.si_status;  // the exit status, or the signal number when signalled
    {
      std::lock_guard lock(state->mutex);
      state->running = false;
      state->status = status;
    }
    int raw = 0;
    while (::waitpid(state->pid, &raw, 0) < 0 && errno == EINTR) {
    }
    state->exited.notify_all();
    if (onExit) onExit(status);
  });
  return std::shared_ptr<ChildProcess>(new ChildProcess(state));
}

ChildProcess::~ChildProcess() {
  std::lock_guard lock(state_->mutex);
  if (state_->inputFd >= 0) ::close(state_->inputFd);
  state_->inputFd = -1;
}

pid_t ChildProcess::pid() const { return state_->pid; }

bool ChildProcess::isRunning() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

void ChildProcess::terminate() {
  std::lock_guard lock(state_->mutex);
  if (state_->running) ::kill(state_->pid, SIGTERM);
}

void ChildProcess::kill() {
  std::lock_guard lock(state_->mutex);
  if (state_->running) ::kill(state_->pid, SIGKILL);
}

int ChildProcess::waitForExit() {
  std::unique_lock lock(state_->mutex);
  state_->exited.wait(lock, [&] { return !state_->running; });
  return state_->status;
}

int ChildProcess::waitForExitAndOutput() {
  std::unique_lock lock(state_->mutex);
  state_->exited.wait(lock, [&] { return !state_->running && state_->openReaders == 0; });
  return state_->status;
}

bool ChildProcess::writeInput(const char* bytes, std::size_t length) {
  int fd;
  {
    std::lock_guard lock(state_->mutex);
    fd = state_->inputFd;
  }
  if (fd < 0) return false;
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ChildProcess::closeInput() {
  std::lock_guard lock(state_->mutex);
  if (state_->inputFd < 0) return false;
  int rc = ::close(state_->inputFd);
  state_->inputFd = -1;
  return rc == 0;
}

}  // namespace quarnel::platform
