/*
 * Turns a run request into a JSON record named after its id, and back. Writing checks the id,
 * makes the folder and then stores the record, while reading decodes field by field and gives
 * nothing on failure. The target is a variant in memory and a "type" tag plus payload in JSON, so
 * both directions must agree on tag and key names.
 */
#include "core/run_request.hpp"

#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"

namespace quarnel::core {

// The private kind behind "type"; its raw names are the Target's case names.
#define QUARNEL_AGENT_RUN_TARGET_KIND_CASES(X) X(testsByName) X(suiteByName) X(allSuites)
QUARNEL_DECLARE_ENUM(AgentRunTargetKind, QUARNEL_AGENT_RUN_TARGET_KIND_CASES)

InvalidRequestIdError::InvalidRequestIdError(const std::string& requestId)
    : Error("The request id '" + requestId + "' is not valid: it cannot name a request file.") {}

bool isSafeRequestFileStem(std::string_view requestId) {
  // The dot names are refused only as whole ids, so "a..b" passes. The explicit length 3 below
  // keeps the NUL in the searched set; without it the view would end before the NUL, and an id
  // holding one would pass.
  if (requestId.empty() || requestId == "." || requestId == "..") return false;
  // "\" is no separator here, but it is one to every reader that treats these names as
  // portable, and no well-formed id holds it.
  return requestId.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::filesystem::path agentRequestFileURL(const std::filesystem::path& directory, const std::string& requestId,
                                          std::string_view ending) {
  // The check must come before the join: the path operator drops `directory` when the right side
  // is absolute, and "../x" would climb out of it.
  if (!isSafeRequestFileStem(requestId)) throw InvalidRequestIdError(requestId);
  return directory / (requestId + std::string(ending));
}

wire::Json AgentRunRequest::Target::toJson() const {
  wire::Json json = wire::Json::object();
  // The last branch takes whatever alternative is left, so a new one needs its own branch or it
  // would be written as "allSuites".
  std::visit(
      [&json](const auto& payload) {
        using Payload = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<Payload, TestsByName>) {
          wire::put(json, "type", AgentRunTargetKind::testsByName);
          wire::put(json, "testNames", payload.testNames);
        } else if constexpr (std::is_same_v<Payload, SuiteByName>) {
          wire::put(json, "type", AgentRunTargetKind::suiteByName);
          wire::put(json, "suiteName", payload.suiteName);
        } else {
          wire::put(json, "type", AgentRunTargetKind::allSuites);
        }
      },
      value);
  return json;
}

AgentRunRequest::Target AgentRunRequest::Target::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Only the payload of the named kind is read; a stray "suiteName" beside "allSuites" is ignored,
  // whatever its type.
  switch (wire::get<AgentRunTargetKind>(json, "type", path)) {
    case AgentRunTargetKind::testsByName:
      return testsByName(wire::get<std::vector<std::string>>(json, "testNames", path));
    case AgentRunTargetKind::suiteByName:
      return suiteByName(wire::get<std::string>(json, "suiteName", path));
    case AgentRunTargetKind::allSuites:
      return allSuites();
  }
  // Each case above returns, so control gets here only with a kind that has no label.
  throw DecodingError(wire::childPath(path, "type"), "Unknown target kind.");
}

std::filesystem::path AgentRunRequest::fileURL(const std::string& requestId) {
  return agentRequestFileURL(AgentPaths::agentRunRequestsDirectory(), requestId, fileEnding);
}

void AgentRunRequest::write() const {
  // Computed first, so that a bad id throws before the folder is created.
  auto file = fileURL(requestId);
  AgentPaths::ensureAgentRunRequestsDirectoryExists();
  AgentWire::writeRecord(file, toJson());
}

std::optional<AgentRunRequest> AgentRunRequest::read(const std::filesystem::path& file) {
  return wire::readRecord<AgentRunRequest>(file);
}

wire::Json AgentRunRequest::toJson() const {
  wire::Json json = wire::Json::object();
  // The stored number is written, not the current one: a record read with version 2 goes out again
  // as 2, though its unknown keys are gone.
  wire::put(json, "schemaVersion", schemaVersion);
  wire::put(json, "requestId", requestId);
  wire::put(json, "projectName", projectName);
  wire::put(json, "target", target);
  wire::putOptional(json, "params", params);
  wire::putOptional(json, "buildFirst", buildFirst);
  wire::putOptional(json, "targetPlatform", targetPlatform);
  wire::putOptional(json, "clientName", clientName);
  wire::put(json, "createdAt", createdAt);
  wire::putOptional(json, "simulatorUDID", simulatorUDID);
  return json;
}

AgentRunRequest AgentRunRequest::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Designated initializers must keep the declaration order of the struct. They are evaluated in
  // that order too, so the first bad field is the one that gets reported.
  return AgentRunRequest{
      .schemaVersion = wire::get<std::int64_t>(json, "schemaVersion", path),
      .requestId = wire::get<std::string>(json, "requestId", path),
      .projectName = wire::get<std::string>(json, "projectName", path),
      .target = wire::get<Target>(json, "target", path),
      .params = wire::getOptional<std::map<std::string, std::string>>(json, "params", path),
      .buildFirst = wire::getOptional<bool>(json, "buildFirst", path),
      .targetPlatform = wire::getOptional<std::string>(json, "targetPlatform", path),
      .clientName = wire::getOptional<std::string>(json, "clientName", path),
      .createdAt = wire::get<base::Date>(json, "createdAt", path),
      .simulatorUDID = wire::getOptional<std::string>(json, "simulatorUDID", path),
  };
}

}  // namespace quarnel::core
