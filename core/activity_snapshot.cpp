/*
 * Converts an activity snapshot to JSON and back, and stores it in or loads it from its file. The
 * nested types each carry their own toJson and fromJson, and the snapshot's pair hands them its
 * active request, queue and device. Keys are spelled out on both sides, so a key renamed in one
 * must be renamed in the other. The path passed down through decoding says where in the document a
 * value is being read.
 */
#include "core/activity_snapshot.hpp"

#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"

namespace quarnel::core {

wire::Json AgentActivity::ActiveRequest::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "requestId", requestId);
  wire::put(json, "kind", kind);
  wire::put(json, "startedAt", startedAt);
  return json;
}

AgentActivity::ActiveRequest AgentActivity::ActiveRequest::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Fields are decoded in the order listed, so the first missing or mistyped one ends the
  // decoding.
  return ActiveRequest{
      .requestId = wire::get<std::string>(json, "requestId", path),
      .kind = wire::get<std::string>(json, "kind", path),
      .startedAt = wire::get<base::Date>(json, "startedAt", path),
  };
}

wire::Json AgentActivity::QueuedRequest::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "requestId", requestId);
  wire::put(json, "kind", kind);
  wire::put(json, "position", position);
  return json;
}

AgentActivity::QueuedRequest AgentActivity::QueuedRequest::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // The stored position is taken as it is and isn't compared with the entry's place in the array.
  return QueuedRequest{
      .requestId = wire::get<std::string>(json, "requestId", path),
      .kind = wire::get<std::string>(json, "kind", path),
      .position = wire::get<std::int64_t>(json, "position", path),
  };
}

wire::Json AgentActivity::Device::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "platform", platform);
  wire::putOptional(json, "name", name);
  wire::put(json, "connected", connected);
  return json;
}

AgentActivity::Device AgentActivity::Device::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return Device{
      .platform = wire::get<std::string>(json, "platform", path),
      .name = wire::getOptional<std::string>(json, "name", path),
      .connected = wire::get<bool>(json, "connected", path),
  };
}

// Writes the members as they stand: updatedAt isn't stamped here, so the caller sets it first. The
// folder step must precede the write, since the folder may have been deleted since the last one.
void AgentActivity::write() const {
  AgentPaths::ensureAgentMCPDirectoryExists();
  // Rewritten at every change and at every start, so a crash leaves nothing worth the flush.
  AgentWire::writeRecord(AgentPaths::agentActivityFile(), toJson(), base::Durability::replacedOnly);
}

std::optional<AgentActivity> AgentActivity::read() {
  return wire::readRecord<AgentActivity>(AgentPaths::agentActivityFile());
}

wire::Json AgentActivity::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "schemaVersion", schemaVersion);
  wire::put(json, "updatedAt", updatedAt);
  wire::putOptional(json, "active", active);
  wire::put(json, "queued", queued);
  wire::put(json, "schedulerBusy", schedulerBusy);
  wire::put(json, "authoringActive", authoringActive);
  wire::putOptional(json, "device", device);
  return json;
}

// A stored version is kept, not reset to the current one: a file with 7 reads as 7 and would be
// written back as 7.
AgentActivity AgentActivity::fromJson(const wire::Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return AgentActivity{
      .schemaVersion = wire::get<std::int64_t>(json, "schemaVersion", path),
      .updatedAt = wire::get<base::Date>(json, "updatedAt", path),
      .active = wire::getOptional<ActiveRequest>(json, "active", path),
      .queued = wire::get<std::vector<QueuedRequest>>(json, "queued", path),
      .schedulerBusy = wire::get<bool>(json, "schedulerBusy", path),
      .authoringActive = wire::get<bool>(json, "authoringActive", path),
      .device = wire::getOptional<Device>(json, "device", path),
  };
}

}  // namespace quarnel::core
