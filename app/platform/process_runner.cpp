#include "app/platform/process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "base/data_roots.hpp"
#include "base/utf8.hpp"

extern char** environ;

namespace quarnel::platform {
namespace {

constexpr const char* kEnvExecutable = "/usr/bin/env";

using base::isValidUtf8;

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  void closeRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
};

// A started child with the read ends of its two pipes, or the reason it did not start.
struct Child {
  pid_t pid = -1;
  Pipe out, err;
  std::string launchError;
};

std::vector<std::string> mergedEnvironment(const ProcessRunner::Environment& overlay) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    merged[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
  }
  for (const auto& [name, value] : overlay) merged[name] = value;
  std::vector<std::string> result;
  result.reserve(merged.size());
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

void startChild(Child& child, const std::string& command, const std::vector<std::string>& arguments,
                const std::optional<std::string>& currentDirectory,
                const std::optional<ProcessRunner::Environment>& environment) {
  if (!child.out.open() || !child.err.open()) {
    child.launchError = std::strerror(errno);
    return;
  }
  std::vector<std::string> argvStore;
  argvStore.reserve(arguments.size() + 2);
  argvStore.push_back("env");
  argvStore.push_back(command);
  argvStore.insert(argvStore.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : argvStore) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  std::vector<char*> envp;
  char** childEnvironment = environ;
  if (environment) {
    envStore = mergedEnvironment(*environment);
    for (auto& entry : envStore) envp.push_back(entry.data());
    envp.push_back(nullptr);
    childEnvironment = envp.data();
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child.out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, child.err.write, STDERR_FILENO);
  if (currentDirectory) posix_spawn_file_actions_addchdir_np(&actions, currentDirectory->c_str());
  int status = ::posix_spawn(&child.pid, kEnvExecutable, &actions, nullptr, argv.data(), childEnvironment);
  posix_spawn_file_actions_destroy(&actions);
  child.out.closeWrite();
  child.err.closeWrite();
  if (status != 0) {
    child.pid = -1;
    child.launchError = std::strerror(status);
  }
}

// Reads both pipes until each reaches end of file, handing every read to `onChunk` with the
// stream it came from (1 standard output, 2 standard error).
template <class OnChunk>
void drain(Child& child, OnChunk onChunk) {
  std::array<char, 64 * 1024> buffer;
  while (child.out.read >= 0 || child.err.read >= 0) {
    std::array<pollfd, 2> fds{pollfd{child.out.read, POLLIN, 0}, pollfd{child.err.read, POLLIN, 0}};
    int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int stream = 0; stream < 2; ++stream) {
      if (fds[stream].fd < 0 || fds[stream].revents == 0) continue;
      ssize_t count = ::read(fds[stream].fd, buffer.data(), buffer.size());
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        (stream == 0 ? child.out : child.err).closeRead();
        continue;
      }
      onChunk(stream + 1, std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    }
  }
  child.out.closeRead();
  child.err.closeRead();
}

std::int32_t waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status);
  return -1;
}

}  // namespace

ProcessRunner& ProcessRunner::shared() {
  static ProcessRunner runner;
  return runner;
}

ShellCommandResult ProcessRunner::runCommand(const std::string& command, const std::vector<std::string>& arguments,
                                             const std::optional<std::string>& currentDirectory) const {
  Child child;
  startChild(child, command, arguments, currentDirectory, std::nullopt);
  ShellCommandResult result;
  if (child.pid < 0) {
    result.stderrText = child.launchError;
    return result;
  }
  std::string out, err;
  drain(child, [&](int stream, std::string_view bytes) { (stream == 1 ? out : err).append(bytes); });
  result.exitCode = waitForExit(child.pid);
  if (isValidUtf8(out)) result.stdoutText = out;
  if (isValidUtf8(err)) result.stderrText = std::move(err);
  result.stdoutData = std::move(out);
  return result;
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
                                                const ChunkHandler& onOutput, const ChunkHandler& onError) const {
  Child child;
  startChild(child, command, arguments, currentDirectory, environment);
  if (child.pid < 0) {
    if (onError) onError("Failed to start process: " + child.launchError);
    return -1;
  }
  drain(child, [&](int stream, std::string_view bytes) {
    if (bytes.empty() || !isValidUtf8(bytes)) return;
    const auto& handler = stream == 1 ? onOutput : onError;
    if (handler) handler(std::string(bytes));
  });
  return waitForExit(child.pid);
}

std::vector<std::string> ProcessRunner::claudeExecutableCandidates() {
  auto home = base::userHomeDirectory().string();
  return {"/opt/homebrew/bin/claude", "/usr/local/bin/claude", home + "/.local/bin/claude",
          home + "/.claude/local/claude"};
}

std::optional<std::string> ProcessRunner::findClaudeExecutable() {
  for (const auto& candidate : claudeExecutableCandidates()) {
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

}  // namespace quarnel::platform
