#include "mcp/quarnel_launcher.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "mcp/logger.hpp"

#ifndef QUARNEL_INSTALL_BINDIR
#define QUARNEL_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace quarnel::mcp {

namespace fs = std::filesystem;

namespace {

bool somethingAt(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::optional<fs::path> ownExecutableFolder() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path();
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

}  // namespace

std::optional<fs::path> QuarnelLauncher::findQuarnelApp() const {
  if (const char* override = environment("QUARNEL_APP_PATH")) {
    fs::path path(override);
    if (somethingAt(path)) return path;
    return std::nullopt;  // an explicit choice is never second-guessed by the search
  }
  if (auto folder = ownExecutableFolder()) {
    if (somethingAt(*folder / kBinaryName)) return *folder / kBinaryName;
    // A development build: the server under <build>/mcp, the application under <build>/app/shell.
    fs::path buildTree = folder->parent_path() / "app" / "shell" / kBinaryName;
    if (somethingAt(buildTree)) return buildTree;
  }
  fs::path installed = fs::path(QUARNEL_INSTALL_BINDIR) / kBinaryName;
  if (somethingAt(installed)) return installed;
  return std::nullopt;
}

bool QuarnelLauncher::launch(const fs::path& app) const {
  const char* suppress = std::getenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
  if (suppress && std::string(suppress) == "1") {
    Logger::emit("WARN", "Launch suppressed via QUARNEL_MCP_SUPPRESS_LAUNCH=1 (smoke-test only)");
    return false;
  }
  // Everything the children need is prepared before fork: after it only async-signal-safe
  // calls are allowed, since other threads of the server may hold locks.
  std::string program = app.string();
  std::vector<char*> argv{program.data(), nullptr};
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    Logger::emit("ERROR", "Failed to launch Quarnel.app at " + program + ": " + std::strerror(errno));
    return false;
  }
  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    Logger::emit("ERROR", "Failed to launch Quarnel.app at " + program + ": " + std::strerror(error));
    return false;
  }
  if (child == 0) {
    // The middle process makes the session and leaves at once, so the application is
    // adopted by init and never becomes a zombie of the server.
    ::close(report[0]);
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    int error = errno;
    [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int execError = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &execError, sizeof execError);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    Logger::emit("ERROR", "Failed to launch Quarnel.app at " + program + ": " + std::strerror(execError));
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Logger::emit("ERROR", "Failed to launch Quarnel.app at " + program + ": could not start a new session");
    return false;
  }
  return true;
}

std::string QuarnelLauncher::processPattern(const fs::path& app) {
  std::string pattern;
  for (char c : app.string()) {
    if (std::strchr(".^$*+?()[]{}|\\", c)) pattern += '\\';
    pattern += c;
  }
  return pattern + "( |$)";
}

bool QuarnelLauncher::isRunning() const {
  auto app = findQuarnelApp();
  if (!app) return false;
  const char* pgrepOverride = environment("QUARNEL_PGREP_PATH");
  std::string pgrep = pgrepOverride ? pgrepOverride : "/usr/bin/pgrep";
  std::string flag = "-f";
  std::string pattern = processPattern(*app);
  std::vector<char*> argv{pgrep.data(), flag.data(), pattern.data(), nullptr};
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quarnel::mcp
