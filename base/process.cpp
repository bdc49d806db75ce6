#include "base/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

extern char** environ;

namespace quarnel::base {
namespace {

constexpr std::array<int, 3> kStandardStreams{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};

// The descriptors made for one spawn; whatever is still open when it goes is closed.
struct Descriptors {
  std::array<int, 3> parentEnd{-1, -1, -1};  // ours, for each piped stream
  std::array<int, 3> childEnd{-1, -1, -1};   // the child's, closed here once it is started
  ~Descriptors() {
    for (int fd : parentEnd) closeIfOpen(fd);
    for (int fd : childEnd) closeIfOpen(fd);
  }
  static void closeIfOpen(int fd) {
    if (fd >= 0) ::close(fd);
  }
  void closeChildEnds() {
    for (int& fd : childEnd) closeIfOpen(std::exchange(fd, -1));
  }
};

const ChildStream& streamOf(const ProcessSpec& spec, int stream) {
  return stream == STDIN_FILENO ? spec.standardInput : stream == STDOUT_FILENO ? spec.standardOutput : spec.standardError;
}

// Standard input reads from its pipe, the other two write to theirs.
bool openPipe(int stream, Descriptors& fds) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  bool childReads = stream == STDIN_FILENO;
  fds.childEnd[stream] = ends[childReads ? 0 : 1];
  fds.parentEnd[stream] = ends[childReads ? 1 : 0];
  return true;
}

// argv and envp as the exec calls take them; built before any fork, since after it only
// async-signal-safe calls are allowed while other threads may hold the allocator's locks.
struct ExecArguments {
  std::vector<std::string> argumentStore;
  std::vector<char*> argv;
  std::vector<std::string> environmentStore;
  std::vector<char*> envp;

  explicit ExecArguments(const ProcessSpec& spec) {
    argumentStore.reserve(spec.arguments.size() + 1);
    argumentStore.push_back(spec.executable);
    argumentStore.insert(argumentStore.end(), spec.arguments.begin(), spec.arguments.end());
    for (auto& argument : argumentStore) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (spec.environment) {
      environmentStore = *spec.environment;
      for (auto& entry : environmentStore) envp.push_back(entry.data());
      envp.push_back(nullptr);
    }
  }
  char** environment() { return envp.empty() ? environ : envp.data(); }
};

Unexpected<SpawnFailure> failure(SpawnFailure::Stage stage, int error) { return Unexpected(SpawnFailure{stage, error}); }

// --- detached ---

// Called in the grandchild only: async-signal-safe calls, no allocation.
void markOtherDescriptorsCloseOnExec(int highest) {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = 3; fd <= highest; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void execGrandchild(const ProcessSpec& spec, ExecArguments& exec, int nullDevice, int report, int highest) {
  for (int stream : kStandardStreams) {
    const auto& setup = streamOf(spec, stream);
    int source = setup.kind == ChildStream::Kind::descriptor ? setup.fd
                 : setup.kind == ChildStream::Kind::inherit  ? -1
                                                             : nullDevice;
    if (source >= 0 && source != stream) ::dup2(source, stream);
  }
  int error = 0;
  if (spec.workingDirectory && ::chdir(spec.workingDirectory->c_str()) != 0) error = errno;
  if (error == 0) {
    markOtherDescriptorsCloseOnExec(highest);
    ::execve(exec.argv[0], exec.argv.data(), exec.environment());
    error = errno;
  }
  [[maybe_unused]] auto written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& overlay) {
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (overlay.contains(std::string(text.substr(0, equals)))) continue;
    result.emplace_back(text);
  }
  for (const auto& [name, value] : overlay) result.push_back(name + "=" + value);
  return result;
}

std::string SpawnFailure::reason() const {
  if (stage == Stage::session) return "could not start a new session";
  return std::strerror(error);
}

Expected<SpawnedProcess, SpawnFailure> spawnAttached(const ProcessSpec& spec) {
  Descriptors fds;
  for (int stream : kStandardStreams) {
    if (streamOf(spec, stream).kind == ChildStream::Kind::pipe && !openPipe(stream, fds))
      return failure(SpawnFailure::Stage::prepare, errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int stream : kStandardStreams) {
    const auto& setup = streamOf(spec, stream);
    switch (setup.kind) {
      case ChildStream::Kind::inherit: break;
      case ChildStream::Kind::null:
        posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        break;
      case ChildStream::Kind::pipe: posix_spawn_file_actions_adddup2(&actions, fds.childEnd[stream], stream); break;
      case ChildStream::Kind::descriptor: posix_spawn_file_actions_adddup2(&actions, setup.fd, stream); break;
    }
  }
  if (spec.workingDirectory) posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory->c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  // glibc's posix_spawn reports a failed exec (or chdir) as its result, so no exit status 127
  // has to be told apart from a real one.
  ExecArguments exec(spec);
  pid_t pid = -1;
  int status = ::posix_spawn(&pid, spec.executable.c_str(), &actions, nullptr, exec.argv.data(), exec.environment());
  posix_spawn_file_actions_destroy(&actions);
  fds.closeChildEnds();
  if (status != 0) return failure(SpawnFailure::Stage::exec, status);

  SpawnedProcess child{pid, -1, -1, -1};
  child.standardInput = std::exchange(fds.parentEnd[STDIN_FILENO], -1);
  child.standardOutput = std::exchange(fds.parentEnd[STDOUT_FILENO], -1);
  child.standardError = std::exchange(fds.parentEnd[STDERR_FILENO], -1);
  return child;
}

Expected<void, SpawnFailure> spawnDetached(const ProcessSpec& spec) {
  ExecArguments exec(spec);
  rlimit limit{};
  int highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                    ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1
                    : 65535;
  int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nullDevice < 0) return failure(SpawnFailure::Stage::prepare, errno);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    int error = errno;
    ::close(nullDevice);
    return failure(SpawnFailure::Stage::prepare, error);
  }
  pid_t middle = ::fork();
  if (middle < 0) {
    int error = errno;
    for (int fd : {nullDevice, report[0], report[1]}) ::close(fd);
    return failure(SpawnFailure::Stage::prepare, error);
  }
  if (middle == 0) {
    // The middle process makes the session and leaves at once, so the child is adopted by
    // init and never lingers as a zombie of this process.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) execGrandchild(spec, exec, nullDevice, report[1], highest);
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(report[1]);
  ::close(nullDevice);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The report pipe reaches end of file when the program has been executed (close-on-exec)
  // or a failure was written before the grandchild ended.
  int execError = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) return failure(SpawnFailure::Stage::exec, execError);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failure(SpawnFailure::Stage::session, 0);
  return {};
}

int waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return -1;
}

}  // namespace quarnel::base
