// The agent-authored test file: one JSON document that quarnel-mcp's test-creation tool drops
// into the agent-imports folder and the application imports as an ordinary test.
// Step types and settings are plain strings here; what they mean, and whether they are
// allowed, is the step vocabulary's and the test validator's business, not the reader's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "core/any_codable.hpp"

namespace quarnel::core {

// The whole file. Fields are in record order; each JSON key is the field's name.
// Decoding has no leniency and no defaults: a missing or null required key, a value of the
// wrong kind or a malformed date makes the whole document unreadable (DecodingError); an
// optional key that is missing or null reads as absent; unknown keys are ignored.
// Encoding writes required fields always (empty lists and strings included) and leaves
// absent optionals out, never as null.
// Build records with designated initializers in field order; every member has a default
// initializer so that absent optionals can simply be left out.
struct AgentTestSchema {
  // One step. `children` makes it recursive; the format sets no depth limit (the validator does).
  struct AgentInteraction {
    std::string type{};  // an InteractionType wire name, read as a free string
    std::optional<std::string> title{};
    std::string description{};  // required, may be empty: the step's run-time payload
    std::optional<std::map<std::string, AnyCodable>> parameters{};
    std::optional<std::string> aiSegmentationMode{};
    std::optional<bool> memoryEnabled{};
    std::optional<std::vector<AgentInteraction>> children{};
    std::optional<std::string> previousStepCondition{};
    std::optional<std::string> referencedTestId{};
    std::optional<std::string> referencedTestName{};
    std::optional<std::map<std::string, std::string>> arguments{};
    std::optional<std::int64_t> fromStep{};
    std::optional<std::int64_t> toStep{};
    std::optional<std::string> udiName{};
    std::optional<bool> visualCheckpoint{};

    // Throws EncodingError when a parameter holds a kind JSON cannot carry.
    nlohmann::json toJson() const;
    static AgentInteraction fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  // One test of the file.
  struct AgentTest {
    std::string name{};
    std::optional<std::string> description{};
    std::int64_t index = 0;
    std::vector<AgentInteraction> interactions{};
    std::optional<std::map<std::string, std::string>> parameterValues{};
    std::optional<std::string> selfHealingMode{};  // "off" or "fullTest"; absent means "off"

    nlohmann::json toJson() const;
    static AgentTest fromJson(const nlohmann::json& json, const std::string& codingPath);
  };

  std::string version{};
  std::string projectName{};
  std::optional<std::string> targetPlatform{};  // "iOS" or "android"; absent is read as "iOS" by the validator
  std::optional<std::string> iosProjectPath{};
  std::optional<std::string> bundleIdentifier{};
  std::optional<std::string> androidProjectPath{};
  std::optional<std::string> applicationId{};
  base::Date createdAt{};
  std::vector<AgentTest> tests{};
  std::optional<bool> autoRun{};     // true or absent: import, build (see buildFirst), install and run
  std::optional<bool> buildFirst{};  // true or absent: build and install before the run
  std::optional<std::string> requestId{};
  std::optional<std::string> suiteName{};  // absent: the default suite for agent-authored tests, "Agent"
  std::optional<std::string> clientName{};
  std::optional<std::string> simulatorUDID{};

  // The writer's layout of this file: unlike the other exchange records it is pretty-printed
  // (two-space indent, "key" : value), still with sorted keys, unescaped slashes and
  // whole-second UTC dates.
  static base::JsonStyle fileStyle();

  nlohmann::json toJson() const;
  static AgentTestSchema fromJson(const nlohmann::json& json, const std::string& codingPath);

  // The file's bytes in fileStyle(). Throws EncodingError (a parameter of an unsupported kind,
  // a double that is not finite).
  std::string encoded() const;
  // Reads a file's text. Throws DecodingError for malformed text or any record fault above.
  static AgentTestSchema decode(std::string_view text);
  // The file at `path`, or nothing when it cannot be read or does not decode.
  static std::optional<AgentTestSchema> read(const std::filesystem::path& path);

  // Why `projectName` cannot be the one folder the project is stored under ("projectName '…'
  // cannot name a project folder."): empty, "." or "..", holding a path separator or a NUL, or
  // longer than a file name may be. Nothing when it can. The import folder refuses such a file.
  std::optional<std::string> projectFolderNameProblem() const;

  // "<project>-<first test or "test">-<requestId>.quarnel.json". In the project and test
  // names every Unicode scalar that is not a letter, mark or digit of any script, "-" or "_"
  // becomes one "-". The requestId is kept as it is, except that a "/" or NUL in it becomes
  // "-" as well, so that no name can reach outside the folder. Without a requestId, `now` in
  // whole milliseconds since 1970 stands in.
  std::string fileName(base::Date now) const;
  std::string fileName() const;
  // agentImportsDirectory()/fileName(now).
  std::filesystem::path fileLocation(base::Date now) const;

  // Ensures the agent-imports folder, then replaces fileLocation(now) atomically with
  // encoded(). Returns the path written. Errors (EncodingError, base::FileError) pass on.
  std::filesystem::path write(base::Date now) const;
  std::filesystem::path write() const;
};

}  // namespace quarnel::core
