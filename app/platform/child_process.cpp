#include "app/platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace quarnel::platform {

struct ChildProcess::State {
  pid_t pid = -1;
  int inputFd = -1;
  std::mutex mutex;
  std::condition_variable exited;
  bool running = true;
  int status = 0;
};

namespace {

void readUntilEnd(int fd, ChildProcess::ChunkHandler handler) {
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    handler(std::string(buffer, static_cast<std::size_t>(n)));
  }
  ::close(fd);
}

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::launch(Options options, std::string* error) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  auto fail = [&](const std::string& why) -> std::shared_ptr<ChildProcess> {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) ::close(fd);
    }
    if (error) *error = why;
    return nullptr;
  };
  // A child that stops reading must fail our write, not kill this process.
  if (options.pipeStdin) ::signal(SIGPIPE, SIG_IGN);
  if (options.pipeStdin && ::pipe2(in, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  if (options.onStdout && ::pipe2(out, O_CLOEXEC) != 0) return fail(std::strerror(errno));
  if (options.onStderr && ::pipe2(err, O_CLOEXEC) != 0) return fail(std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in[0] >= 0) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  if (out[1] >= 0) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (err[1] >= 0) {
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  } else if (options.stderrDescriptor >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.stderrDescriptor, STDERR_FILENO);
  } else if (options.discardUnhandledOutput) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (out[1] < 0 && options.discardUnhandledOutput) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> argv;
  argv.push_back(options.executable.data());
  for (auto& argument : options.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, options.executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(std::strerror(rc));

  auto state = std::make_shared<State>();
  state->pid = pid;
  if (in[0] >= 0) ::close(in[0]);
  state->inputFd = in[1];
  if (out[1] >= 0) ::close(out[1]);
  if (err[1] >= 0) ::close(err[1]);
  // The threads own only the shared state and the handlers, so the handle may go away (even
  // from inside a handler) while they finish.
  if (out[0] >= 0) std::thread(readUntilEnd, out[0], std::move(options.onStdout)).detach();
  if (err[0] >= 0) std::thread(readUntilEnd, err[0], std::move(options.onStderr)).detach();
  std::thread([state, onExit = std::move(options.onExit)] {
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
  }).detach();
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
