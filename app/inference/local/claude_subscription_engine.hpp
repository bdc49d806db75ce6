// The Claude Code engine: an AI request answered by the user's own `claude` command-line tool
// in print mode, confined (its built-in tools denied, no MCP servers, a spending cap, the
// answer through a JSON schema), started directly with an environment of exactly HOME, USER,
// PATH and TMPDIR in a working folder of its own. It finds the executable, probes the sign-in
// for the settings, and goes cold after an account-limit answer or three runner failures in a
// row, until a probe succeeds.
//
// Safe to call from several threads; a run waits for its child without holding the engine,
// so a probe may run meanwhile, and each call writes the state it owns when it returns.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/inference/local_engines.hpp"
#include "base/clock.hpp"
#include "base/iso8601.hpp"

namespace quarnel::inference {

inline constexpr const char* kClaudeBinaryPathKey = "quarnel.localSupport.claude.binaryPath";

struct ClaudeEngineSettings {
  std::filesystem::path workDirectory;  // the tool's working folder; made when missing
  std::vector<std::string> candidates;  // fixed places looked at first, in order
  std::string loginShell = "/bin/sh";  // asked `command -v claude` last; see defaults()
  base::Clock::Duration runTimeout = std::chrono::seconds(120);
  base::Clock::Duration killGrace = std::chrono::seconds(5);
  base::Clock::Duration lookupTimeout = std::chrono::seconds(5);

  // The product's defaults below `baseRoot` (the application-support root). The login shell is
  // QUARNEL_CLAUDE_LOGIN_SHELL when set, else the user's own login shell (the password
  // database's, then $SHELL, then /bin/sh): its profile sets the PATH an install of the tool
  // through a version manager lives on, and no one shell is there on every machine.
  static ClaudeEngineSettings defaults(const std::filesystem::path& baseRoot);
};

struct ClaudeProbeOutcome {
  enum class Kind { needsSignIn, failed, ready, notInstalled };
  Kind kind = Kind::failed;
  std::string text;  // the tool's result text (needsSignIn) or the reason (failed)
  bool operator==(const ClaudeProbeOutcome&) const = default;
};

class ClaudeSubscriptionEngine final : public LocalInferenceEngine {
 public:
  static constexpr const char* kMaxBudgetUSD = "0.50";
  static constexpr int kSpawnFailureColdThreshold = 3;
  static constexpr const char* kDisallowedTools =
      "Bash,Edit,Write,Read,Glob,Grep,WebFetch,WebSearch,Task,NotebookEdit,TodoWrite";
  static constexpr const char* kMcpConfig = R"({"mcpServers":{}})";
  // The kernel's limit on one argument (MAX_ARG_STRLEN) less its terminating NUL.
  static constexpr std::size_t kMaxArgumentBytes = 131071;

  ClaudeSubscriptionEngine(std::shared_ptr<base::Clock> clock, ClaudeEngineSettings settings);

  std::optional<std::string> resolveBinary();
  // Forgets the cached lookup and resolves again.
  std::optional<std::string> rescanBinary();
  // Not cold, and an executable resolves.
  bool isAvailable(const base::CancellationToken& token = {}) override;
  // A cancelled probe ends its child and answers failed.
  ClaudeProbeOutcome probeSignIn(bool force, const base::CancellationToken& token = {});
  // The structured run. Throws LocalEngineError, or the runner's file-system error; a cancelled
  // token ends the child and throws environment::UrlError(cancelled), as the other engines do.
  LocalRunResult run(const LocalRunInput& input, const base::CancellationToken& token = {}) override;
  std::optional<std::string> coldReason() const;

  // The command line of a run and its standard input.
  struct Invocation {
    std::vector<std::string> arguments;
    std::optional<std::string> standardInput;
  };
  // Throws LocalEngineError::invalidOutput when the screenshot cannot be encoded, and
  // generationFailed when the system prompt or the schema exceeds one argument's limit (a
  // user prompt that does goes through standard input instead).
  static Invocation runInvocation(const LocalRunInput& input);
  static std::vector<std::string> probeArguments();
  static std::string normalizedEffort(const std::optional<std::string>& effort);
  static std::optional<std::string> jsonSchemaArgument(const std::optional<core::AnyCodable>& tool);

  // The child's output, run as the engine runs it. Throws LocalEngineError::generationFailed
  // (spawn failure, time-out, exit without output) or the working folder's creation error;
  // environment::UrlError(cancelled) when the token is cancelled before or during the run.
  std::string runCLI(const std::string& binary, const std::vector<std::string>& arguments,
                     const std::optional<std::string>& standardInput, const base::CancellationToken& token = {});
  // HOME, USER, PATH (the executable's folder first) and TMPDIR, as NAME=value.
  static std::vector<std::string> childEnvironment(const std::string& binary);

 private:
  enum class BinaryCache { notProbed, found, missing };
  std::optional<std::string> findViaLoginShell(const std::string& name);
  void noteSpawnFailure(const std::exception& error);
  LocalRunResult parseResultEnvelope(const std::string& output);

  std::shared_ptr<base::Clock> clock_;
  ClaudeEngineSettings settings_;
  std::mutex resolveMutex_;  // one lookup at a time
  mutable std::mutex mutex_;
  BinaryCache cache_ = BinaryCache::notProbed;
  std::string cachedPath_;
  std::optional<std::string> coldReason_;
  int consecutiveSpawnFailures_ = 0;
  struct Probe {
    std::string path;
    base::Date at;
  };
  std::optional<Probe> lastSuccessfulProbe_;
};

}  // namespace quarnel::inference
