// Finding, starting and watching the desktop application. On Linux the application is a
// binary, not a bundle: it is looked for beside the server's own executable, then in the
// build tree's program folder (app/ui/qt) and the install prefix, and QUARNEL_APP_PATH overrides the
// search. It starts detached in its own session; "is it running" asks pgrep for a process
// whose command line holds the binary's path. QUARNEL_MCP_SUPPRESS_LAUNCH=1 turns starting off.
#pragma once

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
  // the server runs from a build tree, then the install folder.
  static std::optional<std::filesystem::path> findFrom(const std::optional<std::filesystem::path>& serverFolder,
                                                       const std::filesystem::path& installFolder);
  // Starts `app` with no arguments in a session of its own, with standard input, output and
  // error on /dev/null (our standard output is the protocol's). Returns once the program has
  // been executed, or false with an ERROR line when it could not be. An `app` that already
  // runs for this home is left as it is, and that counts as launched.
  bool launch(const std::filesystem::path& app) const override;
  // `pgrep -f` (QUARNEL_PGREP_PATH overrides /usr/bin/pgrep) on the found binary's path.
  bool isRunning() const override;
  static bool runningAt(const std::filesystem::path& app);
  // Whether `app` itself runs with this process's home and data folder, read from /proc.
  static bool runningHere(const std::filesystem::path& app);

  // The pgrep pattern for `app`: its path with every regular-expression character escaped,
  // followed by the end of the command line or a blank.
  static std::string processPattern(const std::filesystem::path& app);
};

}  // namespace quarnel::mcp
