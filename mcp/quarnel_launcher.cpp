#include "mcp/quarnel_launcher.hpp"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "base/process.hpp"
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
  return findFrom(ownExecutableFolder(), QUARNEL_INSTALL_BINDIR);
}

std::optional<fs::path> QuarnelLauncher::findFrom(const std::optional<fs::path>& serverFolder,
                                                  const fs::path& installFolder) {
  if (serverFolder) {
    if (somethingAt(*serverFolder / kBinaryName)) return *serverFolder / kBinaryName;
    // A development build: the server under <build>/mcp, the program under <build>/app/ui/qt.
    fs::path buildTree = serverFolder->parent_path() / "app" / "ui" / "qt" / kBinaryName;
    if (somethingAt(buildTree)) return buildTree;
  }
  fs::path installed = installFolder / kBinaryName;
  if (somethingAt(installed)) return installed;
  return std::nullopt;
}

bool QuarnelLauncher::launch(const fs::path& app) const {
  const char* suppress = std::getenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
  if (suppress && std::string(suppress) == "1") {
    Logger::emit("WARN", "Launch suppressed via QUARNEL_MCP_SUPPRESS_LAUNCH=1 (smoke-test only)");
    return false;
  }
  std::string program = app.string();
  // Opening a running application only brings it forward: a second process would be a second
  // launch, which the running instance answers by starting yet another instance.
  if (runningHere(app)) {
    Logger::emit("INFO", "Quarnel.app is already running at " + program + "; not starting another");
    return true;
  }
  base::ProcessSpec spec;
  spec.executable = program;
  spec.standardInput = base::ChildStream::null();
  spec.standardOutput = base::ChildStream::null();
  spec.standardError = base::ChildStream::null();
  auto started = base::spawnDetached(spec);
  if (!started) {
    Logger::emit("ERROR", "Failed to launch Quarnel.app at " + program + ": " + started.error().reason());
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
  return app && runningAt(*app);
}

namespace {

std::vector<std::string> nulSeparated(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> fields;
  for (std::string field; std::getline(in, field, '\0');) fields.push_back(field);
  return fields;
}

std::string environmentValue(const std::vector<std::string>& environment, const std::string& name) {
  for (const auto& entry : environment)
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  return {};
}

}  // namespace

bool QuarnelLauncher::runningHere(const fs::path& app) {
  // The program itself (its path first on its command line, or second after a script's
  // interpreter), in this user's home and data folder: a mention of the path in another
  // command's arguments, or an instance of another home, does not count.
  const std::string program = app.string();
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    auto arguments = nulSeparated(it->path() / "cmdline");
    const bool isProgram = (!arguments.empty() && arguments[0] == program) ||
                           (arguments.size() > 1 && arguments[1] == program);
    if (!isProgram) continue;
    auto environment = nulSeparated(it->path() / "environ");
    if (environment.empty()) continue;  // another user's, or gone
    if (environmentValue(environment, "HOME") == (home ? home : "") &&
        environmentValue(environment, "XDG_DATA_HOME") == (data ? data : ""))
      return true;
  }
  return false;
}

bool QuarnelLauncher::runningAt(const fs::path& app) {
  const char* pgrepOverride = environment("QUARNEL_PGREP_PATH");
  base::ProcessSpec spec;
  spec.executable = pgrepOverride ? pgrepOverride : "/usr/bin/pgrep";
  spec.arguments = {"-f", processPattern(app)};
  spec.standardInput = base::ChildStream::null();
  spec.standardOutput = base::ChildStream::null();
  spec.standardError = base::ChildStream::null();
  auto started = base::spawnAttached(spec);
  return started && base::waitForExit(started->pid) == 0;
}

}  // namespace quarnel::mcp
