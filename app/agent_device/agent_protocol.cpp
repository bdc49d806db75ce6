#include "app/agent_device/agent_protocol.hpp"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"

namespace quarnel::agent_device {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 17> kActionNames = {
    "tap",        "scroll",    "drag",         "type",       "goHome",   "terminateApp",
    "launchApp",  "activateApp", "setTarget",  "pressReturn", "clearText", "hitBackspace",
    "screenshot", "diagnose",  "ping",         "shutdown",   "getSafeArea"};

void putDouble(json& object, const char* key, const std::optional<double>& value) {
  if (!value) return;
  if (!std::isfinite(*value)) {
    throw AgentEncodingError(std::string("Cannot encode the non-finite number of \"") + key + "\"");
  }
  object[key] = *value;
}

void putString(json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

// A reader treats null like an absent key; any other type than the expected one is invalid.
bool readDouble(const json& object, const char* key, std::optional<double>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return true;
}

bool readString(const json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool readInteger(const json& object, const char* key, std::optional<std::int64_t>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (it->is_number_integer()) {
    out = it->get<std::int64_t>();
    return true;
  }
  if (!it->is_number_float()) return false;
  double value = it->get<double>();
  if (value != std::trunc(value) || std::abs(value) > 9.0e15) return false;
  out = static_cast<std::int64_t>(value);
  return true;
}

json parametersJson(const AgentCommandParameters& p) {
  json object = json::object();
  putDouble(object, "normalizedX", p.normalizedX);
  putDouble(object, "normalizedY", p.normalizedY);
  putDouble(object, "fromNormalizedX", p.fromNormalizedX);
  putDouble(object, "fromNormalizedY", p.fromNormalizedY);
  putDouble(object, "toNormalizedX", p.toNormalizedX);
  putDouble(object, "toNormalizedY", p.toNormalizedY);
  putDouble(object, "duration", p.duration);
  putString(object, "direction", p.direction);
  putDouble(object, "xcuiVelocity", p.xcuiVelocity);
  putString(object, "text", p.text);
  putString(object, "bundleIdentifier", p.bundleIdentifier);
  if (p.times) object["times"] = *p.times;
  return object;
}

bool readParameters(const json& object, AgentCommandParameters& p) {
  if (!object.is_object()) return false;
  return readDouble(object, "normalizedX", p.normalizedX) && readDouble(object, "normalizedY", p.normalizedY) &&
         readDouble(object, "fromNormalizedX", p.fromNormalizedX) &&
         readDouble(object, "fromNormalizedY", p.fromNormalizedY) &&
         readDouble(object, "toNormalizedX", p.toNormalizedX) &&
         readDouble(object, "toNormalizedY", p.toNormalizedY) && readDouble(object, "duration", p.duration) &&
         readString(object, "direction", p.direction) && readDouble(object, "xcuiVelocity", p.xcuiVelocity) &&
         readString(object, "text", p.text) && readString(object, "bundleIdentifier", p.bundleIdentifier) &&
         readInteger(object, "times", p.times);
}

using base::isValidUtf8;


// Standard Base64 with padding; any other character, a line break included, fails the decode.
std::optional<std::vector<std::uint8_t>> decodeBase64Strictly(std::string_view text) {
  auto bytes = base::decodeBase64(text);
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace

std::string_view rawValue(AgentAction action) { return kActionNames[static_cast<std::size_t>(action)]; }

std::optional<AgentAction> agentActionFromRawValue(std::string_view text) {
  for (std::size_t i = 0; i < kActionNames.size(); ++i) {
    if (kActionNames[i] == text) return static_cast<AgentAction>(i);
  }
  return std::nullopt;
}

const std::vector<AgentAction>& allAgentActions() {
  static const std::vector<AgentAction> actions = [] {
    std::vector<AgentAction> all;
    for (std::size_t i = 0; i < kActionNames.size(); ++i) all.push_back(static_cast<AgentAction>(i));
    return all;
  }();
  return actions;
}

AgentCommand AgentCommand::make(AgentAction action, AgentCommandParameters parameters) {
  return AgentCommand{base::Uuid::random().string(), action, std::move(parameters), std::nullopt, std::nullopt};
}

std::string encodeAgentCommand(const AgentCommand& command) {
  json object = json::object();
  object["id"] = command.id;
  object["action"] = std::string(rawValue(command.action));
  object["parameters"] = parametersJson(command.parameters);
  putDouble(object, "sentAtEpochMs", command.sentAtEpochMs);
  putDouble(object, "staleAfterSeconds", command.staleAfterSeconds);
  return base::writeJson(object, {.pretty = false, .escapeSlashes = true});
}

std::optional<AgentCommand> decodeAgentCommand(std::string_view text) {
  auto parsed = base::tryParseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& object = *parsed;
  AgentCommand command;
  auto id = object.find("id");
  auto action = object.find("action");
  auto parameters = object.find("parameters");
  if (id == object.end() || !id->is_string() || action == object.end() || !action->is_string() ||
      parameters == object.end()) {
    return std::nullopt;
  }
  command.id = id->get<std::string>();
  auto named = agentActionFromRawValue(action->get<std::string>());
  if (!named) return std::nullopt;
  command.action = *named;
  if (!readParameters(*parameters, command.parameters)) return std::nullopt;
  if (!readDouble(object, "sentAtEpochMs", command.sentAtEpochMs) ||
      !readDouble(object, "staleAfterSeconds", command.staleAfterSeconds)) {
    return std::nullopt;
  }
  return command;
}

std::optional<AgentResponse> decodeTextAnswer(std::string_view text) {
  auto parsed = base::tryParseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& object = *parsed;
  auto id = object.find("id");
  auto success = object.find("success");
  if (id == object.end() || !id->is_string() || success == object.end() || !success->is_boolean()) {
    return std::nullopt;
  }
  AgentResponse response;
  response.id = id->get<std::string>();
  response.success = success->get<bool>();
  if (!readString(object, "error", response.error) || !readString(object, "data", response.data)) {
    return std::nullopt;
  }
  return response;
}

std::optional<AgentResponse> decodeBinaryAnswer(std::string_view bytes) {
  if (bytes.size() <= kBinaryAnswerIdLength) return std::nullopt;
  std::string_view idField = bytes.substr(0, kBinaryAnswerIdLength);
  if (!isValidUtf8(idField)) return std::nullopt;
  auto first = idField.find_first_not_of('\0');
  std::string id;
  if (first != std::string_view::npos) {
    auto last = idField.find_last_not_of('\0');
    id = std::string(idField.substr(first, last - first + 1));
  }
  AgentResponse response;
  response.id = std::move(id);
  response.success = true;
  response.binaryData = std::vector<std::uint8_t>(bytes.begin() + kBinaryAnswerIdLength, bytes.end());
  return response;
}

std::string encodeTextAnswer(const AgentResponse& response) {
  json object = json::object();
  object["id"] = response.id;
  object["success"] = response.success;
  putString(object, "error", response.error);
  putString(object, "data", response.data);
  return base::writeJson(object);
}

std::string encodeBinaryAnswer(std::string_view id, std::string_view payload) {
  std::string bytes(id.substr(0, kBinaryAnswerIdLength));
  bytes.resize(kBinaryAnswerIdLength, '\0');
  bytes.append(payload);
  return bytes;
}

std::optional<SafeAreaPayload> decodeSafeArea(const AgentResponse& response) {
  if (!response.success || !response.data) return std::nullopt;
  auto parsed = base::tryParseJson(*response.data);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  SafeAreaPayload payload;
  const std::pair<const char*, double*> fields[] = {
      {"widthPx", &payload.widthPx}, {"heightPx", &payload.heightPx}, {"topPx", &payload.topPx},
      {"bottomPx", &payload.bottomPx}, {"leftPx", &payload.leftPx},   {"rightPx", &payload.rightPx},
      {"scale", &payload.scale}};
  for (const auto& [key, target] : fields) {
    auto it = parsed->find(key);
    if (it == parsed->end() || !it->is_number()) return std::nullopt;
    *target = it->get<double>();
  }
  return payload;
}

std::string encodeSafeArea(const SafeAreaPayload& p) {
  json object = {{"widthPx", p.widthPx}, {"heightPx", p.heightPx}, {"topPx", p.topPx},  {"bottomPx", p.bottomPx},
                 {"leftPx", p.leftPx},   {"rightPx", p.rightPx},   {"scale", p.scale}};
  return base::writeJson(object);
}

std::optional<std::vector<std::uint8_t>> screenshotBytes(const AgentResponse& response) {
  if (!response.success) return std::nullopt;
  if (response.binaryData) return response.binaryData;
  if (!response.data) return std::nullopt;
  return decodeBase64Strictly(*response.data);
}

}  // namespace quarnel::agent_device
