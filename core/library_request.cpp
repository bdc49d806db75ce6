/*
 * Turns a library request into a JSON record on disk and back. write derives the file from the
 * request id, ensures the folder and hands the record from toJson to AgentWire, while read goes
 * through wire::readRecord. The action travels as plain text both ways and is matched to the enum
 * only when knownAction is called.
 */
#include "core/library_request.hpp"

#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"
#include "core/run_request.hpp"

namespace quarnel::core {

std::optional<AgentLibraryAction> AgentLibraryRequest::knownAction() const {
  return fromRawValue<AgentLibraryAction>(action);
}

std::string AgentLibraryRequest::unknownActionMessage(std::string_view action) {
  return "Unknown library action '" + std::string(action) + "' \u2014 update Quarnel.";
}

std::filesystem::path AgentLibraryRequest::fileURL(const std::string& requestId) {
  return agentRequestFileURL(AgentPaths::agentRunRequestsDirectory(), requestId, fileEnding);
}

void AgentLibraryRequest::write() const {
  // Comes first because it throws on an unacceptable id, so nothing has been created on disk by
  // then.
  auto file = fileURL(requestId);
  AgentPaths::ensureAgentRunRequestsDirectoryExists();
  AgentWire::writeRecord(file, toJson());
}

std::optional<AgentLibraryRequest> AgentLibraryRequest::read(const std::filesystem::path& file) {
  return wire::readRecord<AgentLibraryRequest>(file);
}

wire::Json AgentLibraryRequest::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "schemaVersion", schemaVersion);
  wire::put(json, "requestId", requestId);
  wire::put(json, "projectName", projectName);
  wire::put(json, "action", action);
  // An optional without a value leaves its key out of the record, whereas the members written with
  // put are there even at 0 or "", as fromJson demands.
  wire::putOptional(json, "testName", testName);
  wire::putOptional(json, "testId", testId);
  wire::put(json, "fromStep", fromStep);
  wire::put(json, "toStep", toStep);
  wire::put(json, "udiName", udiName);
  wire::putOptional(json, "overwrite", overwrite);
  wire::putOptional(json, "clientName", clientName);
  wire::put(json, "createdAt", createdAt);
  return json;
}

AgentLibraryRequest AgentLibraryRequest::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // The initializers run from top to bottom, so with several bad members the error names the first
  // in this order. Designated initializers must also follow the declaration order of the struct,
  // so a new field goes in the same place in both.
  return AgentLibraryRequest{
      .schemaVersion = wire::get<std::int64_t>(json, "schemaVersion", path),
      .requestId = wire::get<std::string>(json, "requestId", path),
      .projectName = wire::get<std::string>(json, "projectName", path),
      .action = wire::get<std::string>(json, "action", path),
      .testName = wire::getOptional<std::string>(json, "testName", path),
      .testId = wire::getOptional<std::string>(json, "testId", path),
      .fromStep = wire::get<std::int64_t>(json, "fromStep", path),
      .toStep = wire::get<std::int64_t>(json, "toStep", path),
      .udiName = wire::get<std::string>(json, "udiName", path),
      .overwrite = wire::getOptional<bool>(json, "overwrite", path),
      .clientName = wire::getOptional<std::string>(json, "clientName", path),
      .createdAt = wire::get<base::Date>(json, "createdAt", path),
  };
}

}  // namespace quarnel::core
