// Finding, starting and watching the desktop application. On Linux the application is a
// binary, not a bundle: it is looked for beside the server's own executable, then in the
// build tree's program folder (app/ui/qt) and the install prefix, and QUARNEL_APP_PATH overrides the
// search. It starts detached in its own session. "Is it running" is decided by this home's
// own instance records (each running instance keeps one, naming its process and program),
// never by a machine-wide process search that would count another home's program. Servers
// of one home start the program under one launch lock, so two started at once start one
// program. QUARNEL_MCP_SUPPRESS_LAUNCH=1 turns starting off.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::mcp {

// The seam the tools use, so their tests can say whether an application is installed or
// running without starting one.
class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  virtual std::optional<std::filesystem::path> findQuarnelApp() const = 0;
  // True when the application's process was started.
  virtual bool launch(const std::filesystem::path& app) const = 0;
  virtual bool isRunning() const = 0;
};

class QuarnelLauncher final : public AppLauncher {
 public:
  // The binary's file name beside the server and in the install prefix.
  static constexpr const char* kBinaryName = "quarnel";

  std::optional<std::filesystem::path> findQuarnelApp() const override;
  // The search without the override: beside the server, then the build tree's program when
  // the server runs from a build tree, then the install folder, then the user's own programs
  // folder.
  static std::optional<std::filesystem::path> findFrom(const std::optional<std::filesystem::path>& serverFolder,
                                                       const std::filesystem::path& installFolder,
                                                       const std::optional<std::filesystem::path>& userFolder);
  // "~/.local/bin", the folder of programs installed for this user; none without a home folder.
  static std::optional<std::filesystem::path> userProgramsFolder();
  // Starts `app` with no arguments in a session of its own, with standard input, output and
  // error on /dev/null (our standard output is the protocol's; the program keeps its own log).
  // Returns once the program has been executed, or false with an ERROR line when it could not
  // be. Under the launch lock: an application that already runs for this home, or that a
  // server of this home started less than `kStartingGrace` ago and that has not yet recorded
  // itself, is left as it is, and that counts as launched.
  bool launch(const std::filesystem::path& app) const override;
  // A live instance recorded for this home.
  bool isRunning() const override;
  // The records: "Claims/instance/*.presence" in the application-support folder, each a JSON
  // object whose "ownerPid" runs the program named by "key". A record counts while that
  // process lives and still runs that program (its executable, or the first or second word
  // of its command line, as for a script), so a recycled process id never counts.
  static bool instanceRecordedHere();
  // Whether `app` itself runs with this process's home and data folder, read from /proc: an
  // application started outside any server that has not recorded itself yet.
  static bool runningHere(const std::filesystem::path& app);

  // How long a start counts as under way before its program must have recorded itself.
  static constexpr std::chrono::seconds kStartingGrace{15};
  // "AgentMCP/launch.lock": held while a server decides and starts; "AgentMCP/launch.started"
  // is rewritten at every start.
  static std::filesystem::path launchLockFile();
  static std::filesystem::path launchStartedFile();

  // The pgrep pattern for `app`: its path with every regular-expression character escaped,
  // followed by the end of the command line or a blank.
  static std::string processPattern(const std::filesystem::path& app);
};

}  // namespace quarnel::mcp
