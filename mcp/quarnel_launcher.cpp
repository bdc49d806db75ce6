#include "mcp/quarnel_launcher.hpp"

#include <cstdlib>
#include <cstring>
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
  if (runningAt(app)) {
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
