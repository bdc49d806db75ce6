// The workspace context that the desktop application publishes for coding agents in
// "AgentMCP/context.json": every project with its tests and suites, the world map of each
// project's app, the selected device and the library of user-defined interactions.
// quarnel-mcp reads it to describe the workspace; agents then name things by its strings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"

namespace quarnel::core {

// Build records with designated initializers in field order; every member has a default
// initializer so that absent optionals can simply be left out.

// One step in words. A top-level step may carry its branch steps; a branch step carries the
// condition it runs on and no branches of its own.
struct StepSummary {
  std::string type{};  // the stored interaction type name, or "unknown"
  std::string description{};
  std::optional<std::string> previousStepCondition{};  // "previousSucceeded" or "previousFailed"
  std::optional<std::vector<StepSummary>> children{};

  nlohmann::json toJson() const;
  static StepSummary fromJson(const nlohmann::json& json, const std::string& codingPath);
};

// The failing step of a test's most recent failed run.
struct LastFailure {
  std::string stepTitle{};
  std::optional<std::string> errorMessage{};

  nlohmann::json toJson() const;
  static LastFailure fromJson(const nlohmann::json& json, const std::string& codingPath);
};

struct TestContext {
  std::string id{};
  std::string name{};
  std::optional<std::string> description{};
  std::optional<std::vector<std::string>> parameterNames{};  // sorted; absent when none
  std::vector<StepSummary> steps{};                          // top-level steps in execution order
  std::optional<bool> autoScaffold{};
  std::optional<double> flakinessScore{};  // 0 to 1, two decimals
  std::optional<bool> isFlaky{};
  std::optional<LastFailure> lastFailure{};
  std::optional<bool> verified{};  // passed since it was last edited

  nlohmann::json toJson() const;
  static TestContext fromJson(const nlohmann::json& json, const std::string& codingPath);
};

struct SuiteContext {
  std::string name{};
  std::vector<std::string> testIds{};

  nlohmann::json toJson() const;
  static SuiteContext fromJson(const nlohmann::json& json, const std::string& codingPath);
};

struct ProjectContext {
  std::string name{};
  std::optional<std::string> platform{};  // "iOS" or "android"
  std::optional<std::string> bundleIdentifier{};
  std::optional<std::string> applicationId{};
  std::optional<bool> buildBeforeScheduledRuns{};
  std::optional<bool> iosBuildConfigured{};
  std::optional<bool> androidBuildConfigured{};
  std::vector<SuiteContext> suites{};
  std::vector<TestContext> tests{};
  std::optional<std::string> worldMap{};  // see world_map_text.hpp

  nlohmann::json toJson() const;
  static ProjectContext fromJson(const nlohmann::json& json, const std::string& codingPath);
};

struct DeviceContext {
  std::string platform{};  // "iOS" or "android"
  std::string name{};      // simulator display name or emulator AVD name
  std::optional<std::string> udid{};  // simulators only
  std::string state{};     // "booted", "shutdown", "creating" or "unknown"
  bool connected = false;

  nlohmann::json toJson() const;
  static DeviceContext fromJson(const nlohmann::json& json, const std::string& codingPath);
};

// One reusable step group of the user's library.
struct UdiContext {
  std::string id{};
  std::string name{};
  std::optional<std::vector<std::string>> parameterNames{};  // sorted; absent when none
  std::vector<StepSummary> steps{};                          // without branches
  std::optional<std::string> sourceProjectName{};

  nlohmann::json toJson() const;
  static UdiContext fromJson(const nlohmann::json& json, const std::string& codingPath);
};

struct AgentContext {
  static constexpr std::int64_t currentSchemaVersion = 1;

  std::int64_t schemaVersion = currentSchemaVersion;
  base::Date updatedAt{};
  std::optional<std::string> appVersion{};
  std::optional<std::string> currentProjectName{};
  std::vector<ProjectContext> projects{};
  std::optional<DeviceContext> device{};
  std::optional<std::vector<UdiContext>> userDefinedInteractions{};  // absent when the library is empty

  nlohmann::json toJson() const;
  // The stored schema version is read as any integer and never compared.
  static AgentContext fromJson(const nlohmann::json& json, const std::string& codingPath);

  // Writes AgentPaths::agentContextFile(): ensures "AgentMCP", encodes with AgentWire and
  // replaces the file atomically. Throws EncodingError (nothing written) or base::FileError
  // (the old file stays whole).
  void write() const;
  // Nothing on any failure: unreadable file, malformed text, a missing or ill-typed field.
  static std::optional<AgentContext> read(const std::filesystem::path& file);

  // This context's content apart from "updatedAt": encoded with "updatedAt" replaced by a
  // fixed date in the past, so that equal content gives equal bytes. Nothing when it cannot
  // be encoded.
  std::optional<std::string> comparisonForm() const;
};

// Keeps "updatedAt" meaning "the time of the last change": the producer hands every freshly
// built context here, and it is written only when its comparison form differs from the one
// last written successfully. Not thread-safe; the producer calls it from one thread.
class AgentContextChangeFilter {
 public:
  enum class Outcome { written, unchanged, notEncodable };

  // Writes `context` when its content changed. A failed write passes its error on and keeps
  // the old memory, so the next call tries again.
  Outcome writeIfChanged(const AgentContext& context);
  // Forgets what was written (on gaining or losing the writer role), so the next context is
  // written whatever it holds.
  void forget();

 private:
  std::optional<std::string> lastWrittenForm_;
};

}  // namespace quarnel::core
