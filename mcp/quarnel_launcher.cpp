#include "mcp/quarnel_launcher.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/process.hpp"
#include "core/agent_paths.hpp"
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
  return findFrom(ownExecutableFolder(), QUARNEL_INSTALL_BINDIR, userProgramsFolder());
}

std::optional<fs::path> QuarnelLauncher::userProgramsFolder() {
  try {
    return base::userHomeDirectory() / ".local" / "bin";
  } catch (const std::exception&) {
    return std::nullopt;  // no home folder: nothing installed for the user either
  }
}

std::optional<fs::path> QuarnelLauncher::findFrom(const std::optional<fs::path>& serverFolder,
                                                  const fs::path& installFolder,
                                                  const std::optional<fs::path>& userFolder) {
  if (serverFolder) {
    if (somethingAt(*serverFolder / kBinaryName)) return *serverFolder / kBinaryName;
    // A development build: the server under <build>/mcp, the program under <build>/app/ui/qt.
    fs::path buildTree = serverFolder->parent_path() / "app" / "ui" / "qt" / kBinaryName;
    if (somethingAt(buildTree)) return buildTree;
  }
  fs::path installed = installFolder / kBinaryName;
  if (somethingAt(installed)) return installed;
  // A program installed for this user only, which a server installed elsewhere still finds.
  if (userFolder && somethingAt(*userFolder / kBinaryName)) return *userFolder / kBinaryName;
  return std::nullopt;
}

namespace {

// The launch lock, held for one decision and start. A server that cannot have it within the
// wait still decides (a wedged peer must not keep the agent's program from starting).
class LaunchLock {
 public:
  static constexpr auto kWait = std::chrono::seconds(15);
  LaunchLock() {
    std::error_code ignored;
    fs::create_directories(QuarnelLauncher::launchLockFile().parent_path(), ignored);
    descriptor_ = ::open(QuarnelLauncher::launchLockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        Logger::emit("WARN", "Another quarnel-mcp held the launch lock for " + std::to_string(kWait.count()) +
                                 "s; deciding without it");
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~LaunchLock() {
    if (descriptor_ >= 0) ::close(descriptor_);  // closing releases the lock
  }
  LaunchLock(const LaunchLock&) = delete;
  LaunchLock& operator=(const LaunchLock&) = delete;

 private:
  int descriptor_ = -1;
};

// Seconds since a server of this home last started the program, when it did so recently.
std::optional<std::int64_t> secondsSinceRecentStart() {
  std::error_code error;
  auto written = fs::last_write_time(QuarnelLauncher::launchStartedFile(), error);
  if (error) return std::nullopt;
  auto age = std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() - written);
  if (age < std::chrono::seconds(-5) || age >= QuarnelLauncher::kStartingGrace) return std::nullopt;
  return std::max<std::int64_t>(0, age.count());
}

}  // namespace

fs::path QuarnelLauncher::launchLockFile() { return core::AgentPaths::agentMCPDirectory() / "launch.lock"; }
fs::path QuarnelLauncher::launchStartedFile() { return core::AgentPaths::agentMCPDirectory() / "launch.started"; }

bool QuarnelLauncher::launch(const fs::path& app) const {
  const char* suppress = std::getenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
  if (suppress && std::string(suppress) == "1") {
    Logger::emit("WARN", "Launch suppressed via QUARNEL_MCP_SUPPRESS_LAUNCH=1 (smoke-test only)");
    return false;
  }
  std::string program = app.string();
  LaunchLock lock;
  // Opening a running application only brings it forward: the program is started as an
  // opening (QUARNEL_OPEN_EXISTING), which hands over to the running instance and ends, where
  // a plain second launch would have the running one start yet another instance.
  const bool running = instanceRecordedHere() || runningHere(app);
  if (running) Logger::emit("INFO", "Quarnel.app is already running at " + program + "; bringing it forward");
  if (auto seconds = running ? std::nullopt : secondsSinceRecentStart()) {
    Logger::emit("INFO", "Quarnel.app was started " + std::to_string(*seconds) +
                             "s ago and is still starting; not starting another");
    return true;
  }
  base::ProcessSpec spec;
  spec.executable = program;
  spec.standardInput = base::ChildStream::null();
  spec.standardOutput = base::ChildStream::null();
  spec.standardError = base::ChildStream::null();
  if (running) spec.environment = base::environmentWith({{"QUARNEL_OPEN_EXISTING", "1"}});
  auto started = base::spawnDetached(spec);
  if (!started) {
    Logger::emit("ERROR", "Failed to launch Quarnel.app at " + program + ": " + started.error().reason());
    return false;
  }
  if (running) return true;  // not a start of its own: the grace for a start under way stays as it was
  try {
    base::writeFileAtomically(launchStartedFile(), base::formatIso8601(std::chrono::system_clock::now()) + "\n");
  } catch (const std::exception& failure) {
    Logger::emit("WARN", std::string("Could not note the start of Quarnel.app: ") + failure.what());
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

bool QuarnelLauncher::isRunning() const { return instanceRecordedHere(); }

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

bool QuarnelLauncher::instanceRecordedHere() {
  std::error_code error;
  const fs::path folder = core::AgentPaths::applicationSupport() / "Claims" / "instance";
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".presence" || !it->is_regular_file(error)) continue;
    auto text = base::readFile(it->path());
    auto record = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    if (!record.is_object()) continue;
    auto pid = record.find("ownerPid");
    auto key = record.find("key");
    if (pid == record.end() || !pid->is_number_integer() || key == record.end() || !key->is_string()) continue;
    const auto owner = pid->get<std::int64_t>();
    if (owner < 1 || owner > std::numeric_limits<pid_t>::max()) continue;
    if (::kill(static_cast<pid_t>(owner), 0) != 0 && errno != EPERM) continue;  // ended
    const fs::path proc = fs::path("/proc") / std::to_string(owner);
    const std::string program = key->get<std::string>();
    std::error_code unreadable;
    if (fs::read_symlink(proc / "exe", unreadable) == program) return true;
    auto arguments = nulSeparated(proc / "cmdline");
    if ((!arguments.empty() && arguments[0] == program) || (arguments.size() > 1 && arguments[1] == program))
      return true;
  }
  return false;
}

}  // namespace quarnel::mcp
