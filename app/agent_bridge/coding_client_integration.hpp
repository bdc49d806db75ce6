// Connects the coding clients a user has (Cursor, Claude Code, Codex) to quarnel-mcp: detects
// which are installed and already name the helper, merges one "quarnel" server entry into each
// chosen client's own configuration file, and smoke-tests the helper with an initialize
// exchange. Every outcome is an ordered list of titled steps. A configuration file is merged,
// never rewritten wholesale: one that cannot be understood is left alone, and a merged file
// keeps its mode (~/.claude.json holds account data) and is replaced atomically.
#pragma once

#include <array>
#include <cstddef>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/lifetime.hpp"
#include "base/uuid.hpp"

namespace quarnel::base {
class Clock;
class Executor;
}  // namespace quarnel::base

namespace quarnel::agent_bridge {

enum class AIAgent { cursor, claudeCode, codex };
inline constexpr std::array kAllAIAgents{AIAgent::cursor, AIAgent::claudeCode, AIAgent::codex};

std::string_view rawValue(AIAgent agent);
std::optional<AIAgent> aiAgentFromRawValue(std::string_view raw);
std::string_view displayName(AIAgent agent);
std::string_view symbolName(AIAgent agent);

struct AIAgentDetection {
  AIAgent agent = AIAgent::cursor;
  bool isInstalled = false;
  bool isWiredUp = false;  // always false when not installed
  std::filesystem::path configPath;
  std::optional<std::string> installHint;  // only when not installed
};

struct AISetupStep {
  base::Uuid id = base::Uuid::random();
  std::string title;
  bool success = false;
  std::string detail;
};

struct AIIntegrationSetupResult {
  AIAgent agent = AIAgent::cursor;
  std::vector<AISetupStep> steps;
};

class AIIntegrationError : public Error {
 public:
  using Error::Error;
  // "Could not write <path>: <reason>"
  static AIIntegrationError configWriteFailed(const std::filesystem::path& file, std::string_view reason);
  // "MCP smoke test failed: <message>"
  static AIIntegrationError smokeTestFailed(std::string_view message);
};

// Where this machine keeps things; everything the service looks at on disk starts here.
struct CodingClientPlaces {
  std::filesystem::path home;
  // The system-wide application folder, where the desktop clients' installs are looked for.
  std::filesystem::path opt = "/opt";
  // Codex's system-wide places, in order, before ~/.local/bin/codex.
  std::vector<std::filesystem::path> codexSystemPlaces{"/usr/local/bin/codex", "/opt/homebrew/bin/codex"};
  // Helper lookup, in order after the override: beside the quarnel binary, the install
  // prefix's bin folder, the build tree's mcp folder.
  std::optional<std::filesystem::path> helperOverride;  // QUARNEL_MCP_HELPER
  std::optional<std::filesystem::path> executableFolder;
  std::optional<std::filesystem::path> installPrefix;
  std::optional<std::filesystem::path> buildTree;
  // Download pages named in the install hints; settings, not built into the texts.
  std::string cursorDownloadURL = "https://cursor.com/downloads";
  std::string claudeDownloadURL = "https://claude.ai/download";
  std::string codexDownloadURL = "https://github.com/openai/codex";

  // This process's: HOME, PATH, QUARNEL_MCP_HELPER, the running binary's folder and the
  // compiled-in install prefix and build tree.
  static CodingClientPlaces current();
};

std::filesystem::path configPath(AIAgent agent, const std::filesystem::path& home);

// ---- The file formats, free of the service so they can be checked on their own. ----

// How deep a client's JSON file may nest before the merge refuses it.
inline constexpr std::size_t kMaxCodingClientJSONDepth = 100;

// The JSON file with servers["quarnel"] = {args: [], command, env: {}}, every other member kept
// with its numbers' own text (an integer beyond 64 bits is not rounded), pretty-printed as the
// platform serializer writes it: the keys of every object sorted, slashes escaped. Throws AIIntegrationError when `existing` is not a JSON object or
// nests deeper than kMaxCodingClientJSONDepth (the file is then left as it is).
std::string mergeJSONConfig(const std::optional<std::string>& existing, const std::string& helperPath);
// The config.toml text with the "[mcp_servers.quarnel]" section put in or replaced, line by
// line: every line outside the section is kept byte for byte, even in a file that is not
// whole TOML. The header is recognised however TOML lets it be written (blanks, quoted keys,
// a trailing comment). Throws AIIntegrationError when `existing` is whole TOML and the result
// would not read back as the same settings plus exactly this entry; nothing is written then.
std::string upsertCodexSection(std::string_view existing, const std::string& helperPath);
// The first `command = "…"` (or '…') value among the lines of the "[mcp_servers.quarnel]"
// section, whether or not the rest of the file parses, or nothing.
std::optional<std::string> codexCommand(std::string_view text);
// The "quarnel" command of a JSON client's file, or nothing.
std::optional<std::string> jsonCommand(std::string_view text);

// Why a helper path cannot go into a configuration file: a line break or other control
// character would break the value's line or make the file unreadable. A double quote or a
// backslash is written escaped, and reads back as it is.
std::optional<std::string> unsafeHelperPathReason(const std::string& path);

// Replaces `file` with `bytes` through a temporary sibling; the file keeps its mode, a new
// file gets `newFileMode`. Throws base::FileError.
void replaceKeepingMode(const std::filesystem::path& file, std::string_view bytes, unsigned newFileMode = 0600);

class AIIntegrationService {
 public:
  static constexpr std::chrono::seconds kSmokeTestDeadline{5};
  static constexpr std::chrono::milliseconds kSmokeTestPoll{50};

  // `main` holds the published state; `background` runs the setup, smoke tests included.
  AIIntegrationService(CodingClientPlaces places, base::Executor& main, base::Executor& background, base::Clock& clock);
  ~AIIntegrationService();

  const std::vector<AIAgentDetection>& detections() const { return detections_; }
  bool isWorking() const { return isWorking_; }
  const std::string& currentStep() const { return currentStep_; }
  const std::vector<AIIntegrationSetupResult>& lastResults() const { return lastResults_; }
  // Called on the main executor after every change of the published values.
  std::function<void()> onChange;

  void refreshDetections();
  // One result per given client, in order; `done` on the main executor. Never fails: every
  // failure is a failed step. An empty list answers at once and changes nothing.
  void configure(std::vector<AIAgent> agents, std::function<void(std::vector<AIIntegrationSetupResult>)> done);
  // The whole setup of one client, on the calling thread.
  AIIntegrationSetupResult setUpAgent(AIAgent agent);

  std::optional<std::filesystem::path> locateHelper() const;
  bool probeInstalled(AIAgent agent) const;
  bool checkWiredUp(AIAgent agent, const std::filesystem::path& file, const std::optional<std::filesystem::path>& helper) const;
  std::optional<std::string> installHint(AIAgent agent) const;
  // Writes the client's file; throws on any failure, leaving the file as it was.
  void writeConfig(AIAgent agent, const std::filesystem::path& helper, const std::filesystem::path& file) const;
  // "initialize round-trip OK", or throws.
  std::string runSmokeTest(const std::filesystem::path& helper) const;
  AISetupStep connectionTest(const std::filesystem::path& helper) const;

 private:
  void changed();

  CodingClientPlaces places_;
  base::Executor& main_;
  base::Executor& background_;
  base::Clock& clock_;
  base::Lifetime lifetime_;
  std::vector<AIAgentDetection> detections_;
  bool isWorking_ = false;
  std::string currentStep_;
  std::vector<AIIntegrationSetupResult> lastResults_;
};

// The setup modal's state, free of any toolkit: phases, preselection, toggling and what
// each phase shows.
class AIIntegrationSetupModel {
 public:
  enum class Phase { selecting, running, results };
  struct Badge {
    std::string text;
    std::string colour;  // "green", "secondary" or "blue"
  };

  explicit AIIntegrationSetupModel(AIIntegrationService& service) : service_(service) {}

  // Called on the main executor when a setup run ends and the phase moves to results; the
  // service's own onChange has fired before then.
  std::function<void()> onPhaseChange;

  // When the modal comes on screen: fresh detections, every installed client selected.
  void appear();
  void toggle(AIAgent agent);
  bool isSelected(AIAgent agent) const;
  bool canStart() const;
  // The selected clients in the service's order; moves to running, then to results.
  void startSetup();
  void setUpMore();

  Phase phase() const { return phase_; }
  std::optional<std::string> helperMissingMessage() const;
  bool allSucceeded() const;
  std::string statusLine() const;  // the current step, or "Working…"
  static Badge badge(const AIAgentDetection& detection);
  // The row's second line: the install hint, else the configuration path.
  static std::string rowDetail(const AIAgentDetection& detection);

 private:
  AIIntegrationService& service_;
  std::vector<AIAgent> selection_;
  Phase phase_ = Phase::selecting;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::agent_bridge
