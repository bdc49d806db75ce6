#include "core/explore_request.hpp"

#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"
#include "core/run_request.hpp"

namespace quarnel::core {

std::filesystem::path AgentExploreRequest::fileURL(const std::string& requestId) {
  return agentRequestFileURL(AgentPaths::agentRunRequestsDirectory(), requestId, fileEnding);
}

void AgentExploreRequest::write() const {
  auto file = fileURL(requestId);
  AgentPaths::ensureAgentRunRequestsDirectoryExists();
  AgentWire::writeRecord(file, toJson());
}

std::optional<AgentExploreRequest> AgentExploreRequest::read(const std::filesystem::path& file) {
  return wire::readRecord<AgentExploreRequest>(file);
}

wire::Json AgentExploreRequest::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "schemaVersion", schemaVersion);
  wire::put(json, "requestId", requestId);
  wire::put(json, "projectName", projectName);
  wire::put(json, "goal", goal);
  wire::putOptional(json, "testName", testName);
  wire::putOptional(json, "targetPlatform", targetPlatform);
  wire::putOptional(json, "maxCreditSpend", maxCreditSpend);
  wire::putOptional(json, "clientName", clientName);
  wire::putOptional(json, "resumeFromTestId", resumeFromTestId);
  wire::putOptional(json, "resumeFromTestName", resumeFromTestName);
  wire::putOptional(json, "iosProjectPath", iosProjectPath);
  wire::putOptional(json, "bundleIdentifier", bundleIdentifier);
  wire::putOptional(json, "androidProjectPath", androidProjectPath);
  wire::putOptional(json, "applicationId", applicationId);
  wire::put(json, "createdAt", createdAt);
  return json;
}

AgentExploreRequest AgentExploreRequest::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return AgentExploreRequest{
      .schemaVersion = wire::get<std::int64_t>(json, "schemaVersion", path),
      .requestId = wire::get<std::string>(json, "requestId", path),
      .projectName = wire::get<std::string>(json, "projectName", path),
      .goal = wire::get<std::string>(json, "goal", path),
      .testName = wire::getOptional<std::string>(json, "testName", path),
      .targetPlatform = wire::getOptional<std::string>(json, "targetPlatform", path),
      .maxCreditSpend = wire::getOptional<double>(json, "maxCreditSpend", path),
      .clientName = wire::getOptional<std::string>(json, "clientName", path),
      .resumeFromTestId = wire::getOptional<std::string>(json, "resumeFromTestId", path),
      .resumeFromTestName = wire::getOptional<std::string>(json, "resumeFromTestName", path),
      .iosProjectPath = wire::getOptional<std::string>(json, "iosProjectPath", path),
      .bundleIdentifier = wire::getOptional<std::string>(json, "bundleIdentifier", path),
      .androidProjectPath = wire::getOptional<std::string>(json, "androidProjectPath", path),
      .applicationId = wire::getOptional<std::string>(json, "applicationId", path),
      .createdAt = wire::get<base::Date>(json, "createdAt", path),
  };
}

}  // namespace quarnel::core
