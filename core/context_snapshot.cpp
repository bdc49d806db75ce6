/*
 * Turns the workspace snapshot into JSON and back, and decides whether a new snapshot is worth
 * writing. Each record writes and reads its own fields, with the nested ones forming a tree below
 * AgentContext, and the path handed down while reading tells where in that tree a value sits.
 * Saving and loading go through the shared record helpers. The change filter encodes a context
 * with its time neutralized, compares that text with the one it remembers, and updates its memory
 * after a successful write.
 */
#include "core/context_snapshot.hpp"

#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"

namespace quarnel::core {

using wire::Json;

// The description is written even when empty, because fromJson requires its key. Children are
// StepSummary records themselves, so branches are converted by recursion; the rule that a branch
// step has no branches of its own is not enforced here.
Json StepSummary::toJson() const {
  Json json = Json::object();
  wire::put(json, "type", type);
  wire::put(json, "description", description);
  wire::putOptional(json, "previousStepCondition", previousStepCondition);
  wire::putOptional(json, "children", children);
  return json;
}

// The type name and the condition are taken as plain strings without a check against the known
// values, so a name this program does not know still reads.
StepSummary StepSummary::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return StepSummary{
      .type = wire::get<std::string>(json, "type", path),
      .description = wire::get<std::string>(json, "description", path),
      .previousStepCondition = wire::getOptional<std::string>(json, "previousStepCondition", path),
      .children = wire::getOptional<std::vector<StepSummary>>(json, "children", path),
  };
}

Json LastFailure::toJson() const {
  Json json = Json::object();
  wire::put(json, "stepTitle", stepTitle);
  wire::putOptional(json, "errorMessage", errorMessage);
  return json;
}

// The step title is required once the object is there: a failure holding just an error message is
// rejected, and with it the whole context file.
LastFailure LastFailure::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return LastFailure{
      .stepTitle = wire::get<std::string>(json, "stepTitle", path),
      .errorMessage = wire::getOptional<std::string>(json, "errorMessage", path),
  };
}

// The optional flags have three states: false is written out, while an unset one leaves its key
// out. A score that JSON cannot express, such as NaN, gets through here and fails later, in the
// encoding.
Json TestContext::toJson() const {
  Json json = Json::object();
  wire::put(json, "id", id);
  wire::put(json, "name", name);
  wire::putOptional(json, "description", description);
  wire::putOptional(json, "parameterNames", parameterNames);
  wire::put(json, "steps", steps);
  wire::putOptional(json, "autoScaffold", autoScaffold);
  wire::putOptional(json, "flakinessScore", flakinessScore);
  wire::putOptional(json, "isFlaky", isFlaky);
  wire::putOptional(json, "lastFailure", lastFailure);
  wire::putOptional(json, "verified", verified);
  return json;
}

// The initializers must follow the declaration order of the struct, and a new field needs a line
// both here and in toJson. Read it with getOptional unless files written before it existed may
// become unreadable.
TestContext TestContext::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return TestContext{
      .id = wire::get<std::string>(json, "id", path),
      .name = wire::get<std::string>(json, "name", path),
      .description = wire::getOptional<std::string>(json, "description", path),
      .parameterNames = wire::getOptional<std::vector<std::string>>(json, "parameterNames", path),
      .steps = wire::get<std::vector<StepSummary>>(json, "steps", path),
      .autoScaffold = wire::getOptional<bool>(json, "autoScaffold", path),
      .flakinessScore = wire::getOptional<double>(json, "flakinessScore", path),
      .isFlaky = wire::getOptional<bool>(json, "isFlaky", path),
      .lastFailure = wire::getOptional<LastFailure>(json, "lastFailure", path),
      .verified = wire::getOptional<bool>(json, "verified", path),
  };
}

// Tests are referred to by id, and nothing here checks that an id belongs to a test of the same
// project. A suite without tests still writes its list, since fromJson requires it.
Json SuiteContext::toJson() const {
  Json json = Json::object();
  wire::put(json, "name", name);
  wire::put(json, "testIds", testIds);
  return json;
}

SuiteContext SuiteContext::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return SuiteContext{
      .name = wire::get<std::string>(json, "name", path),
      .testIds = wire::get<std::vector<std::string>>(json, "testIds", path),
  };
}

Json ProjectContext::toJson() const {
  Json json = Json::object();
  wire::put(json, "name", name);
  wire::putOptional(json, "platform", platform);
  wire::putOptional(json, "bundleIdentifier", bundleIdentifier);
  wire::putOptional(json, "applicationId", applicationId);
  wire::putOptional(json, "buildBeforeScheduledRuns", buildBeforeScheduledRuns);
  wire::putOptional(json, "iosBuildConfigured", iosBuildConfigured);
  wire::putOptional(json, "androidBuildConfigured", androidBuildConfigured);
  wire::put(json, "suites", suites);
  wire::put(json, "tests", tests);
  wire::putOptional(json, "worldMap", worldMap);
  return json;
}

// Suites and tests must be present even when empty, while the build settings and the world map may
// be missing. One bad test or suite makes the project, and so the whole context, fail to read.
ProjectContext ProjectContext::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return ProjectContext{
      .name = wire::get<std::string>(json, "name", path),
      .platform = wire::getOptional<std::string>(json, "platform", path),
      .bundleIdentifier = wire::getOptional<std::string>(json, "bundleIdentifier", path),
      .applicationId = wire::getOptional<std::string>(json, "applicationId", path),
      .buildBeforeScheduledRuns = wire::getOptional<bool>(json, "buildBeforeScheduledRuns", path),
      .iosBuildConfigured = wire::getOptional<bool>(json, "iosBuildConfigured", path),
      .androidBuildConfigured = wire::getOptional<bool>(json, "androidBuildConfigured", path),
      .suites = wire::get<std::vector<SuiteContext>>(json, "suites", path),
      .tests = wire::get<std::vector<TestContext>>(json, "tests", path),
      .worldMap = wire::getOptional<std::string>(json, "worldMap", path),
  };
}

Json DeviceContext::toJson() const {
  Json json = Json::object();
  wire::put(json, "platform", platform);
  wire::put(json, "name", name);
  wire::putOptional(json, "udid", udid);
  wire::put(json, "state", state);
  wire::put(json, "connected", connected);
  return json;
}

// The connection flag is required rather than taken as false when missing, so a device entry
// without it is rejected.
DeviceContext DeviceContext::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return DeviceContext{
      .platform = wire::get<std::string>(json, "platform", path),
      .name = wire::get<std::string>(json, "name", path),
      .udid = wire::getOptional<std::string>(json, "udid", path),
      .state = wire::get<std::string>(json, "state", path),
      .connected = wire::get<bool>(json, "connected", path),
  };
}

Json UdiContext::toJson() const {
  Json json = Json::object();
  wire::put(json, "id", id);
  wire::put(json, "name", name);
  wire::putOptional(json, "parameterNames", parameterNames);
  wire::put(json, "steps", steps);
  wire::putOptional(json, "sourceProjectName", sourceProjectName);
  return json;
}

// Steps are read with the same StepSummary reader as those of a test, so a branch list would be
// accepted here although the library's steps are meant to have none.
UdiContext UdiContext::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return UdiContext{
      .id = wire::get<std::string>(json, "id", path),
      .name = wire::get<std::string>(json, "name", path),
      .parameterNames = wire::getOptional<std::vector<std::string>>(json, "parameterNames", path),
      .steps = wire::get<std::vector<StepSummary>>(json, "steps", path),
      .sourceProjectName = wire::getOptional<std::string>(json, "sourceProjectName", path),
  };
}

// Writes the schema version the record holds, not the current one: a context read with version 7
// is encoded with 7 again.
Json AgentContext::toJson() const {
  Json json = Json::object();
  wire::put(json, "schemaVersion", schemaVersion);
  wire::put(json, "updatedAt", updatedAt);
  wire::putOptional(json, "appVersion", appVersion);
  wire::putOptional(json, "currentProjectName", currentProjectName);
  wire::put(json, "projects", projects);
  wire::putOptional(json, "device", device);
  wire::putOptional(json, "userDefinedInteractions", userDefinedInteractions);
  return json;
}

AgentContext AgentContext::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return AgentContext{
      .schemaVersion = wire::get<std::int64_t>(json, "schemaVersion", path),
      .updatedAt = wire::get<base::Date>(json, "updatedAt", path),
      .appVersion = wire::getOptional<std::string>(json, "appVersion", path),
      .currentProjectName = wire::getOptional<std::string>(json, "currentProjectName", path),
      .projects = wire::get<std::vector<ProjectContext>>(json, "projects", path),
      .device = wire::getOptional<DeviceContext>(json, "device", path),
      .userDefinedInteractions = wire::getOptional<std::vector<UdiContext>>(json, "userDefinedInteractions", path),
  };
}

// The folder has to exist before the record is put in it. As it is made before the encoding, it
// can be left behind without a file when the context cannot be encoded.
void AgentContext::write() const {
  AgentPaths::ensureAgentMCPDirectoryExists();
  AgentWire::writeRecord(AgentPaths::agentContextFile(), toJson());
}

// A caller cannot tell a missing file from a malformed one; both give an empty result.
std::optional<AgentContext> AgentContext::read(const std::filesystem::path& file) {
  return wire::readRecord<AgentContext>(file);
}

std::optional<std::string> AgentContext::comparisonForm() const {
  // Replaces the real time that toJson has just put under the same key.
  Json json = toJson();
  // Any fixed date serves: the form is only ever compared in memory, never stored.
  wire::put(json, "updatedAt", base::Date{});
  // An encoding failure becomes an empty result; other exceptions pass through.
  try {
    return AgentWire::encode(json);
  } catch (const EncodingError&) {
    return std::nullopt;
  }
}

// Compares with memory and never with the disk, so a file deleted or replaced by someone else goes
// unnoticed until forget() is called.
AgentContextChangeFilter::Outcome AgentContextChangeFilter::writeIfChanged(const AgentContext& context) {
  auto form = context.comparisonForm();
  if (!form) return Outcome::notEncodable;
  // The form holds a value here, so it cannot equal an empty memory: the first call, and the first
  // after forget(), go on to write.
  if (lastWrittenForm_ == form) return Outcome::unchanged;
  context.write();
  // Must stay after the write. If the memory moved from A to B first and the write then threw, the
  // retry with B would be reported as unchanged and the file would keep A.
  lastWrittenForm_ = std::move(form);
  return Outcome::written;
}

void AgentContextChangeFilter::forget() { lastWrittenForm_.reset(); }

}  // namespace quarnel::core
