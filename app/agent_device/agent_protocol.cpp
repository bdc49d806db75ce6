#include "app/agent_device/agent_protocol.hpp"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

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

// The messages are read over core's field readers: null reads like an absent key, any other kind
// than the expected one makes the message invalid; the texts of the errors are never shown.
template <class T>
std::optional<T> optional(const json& object, const char* key) {
  return core::wire::getOptional<T>(object, key, "");
}

template <class T>
T required(const json& object, const char* key) {
  return core::wire::get<T>(object, key, "");
}

// The message read by `read`, or nothing when a field is missing or ill-typed.
template <class Read>
auto orNothing(Read read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const core::DecodingError&) {
    return std::nullopt;
  }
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

AgentCommandParameters parametersFrom(const json& object) {
  core::wire::requireObject(object, "parameters");
  AgentCommandParameters p;
  p.normalizedX = optional<double>(object, "normalizedX");
  p.normalizedY = optional<double>(object, "normalizedY");
  p.fromNormalizedX = optional<double>(object, "fromNormalizedX");
  p.fromNormalizedY = optional<double>(object, "fromNormalizedY");
  p.toNormalizedX = optional<double>(object, "toNormalizedX");
  p.toNormalizedY = optional<double>(object, "toNormalizedY");
  p.duration = optional<double>(object, "duration");
  p.direction = optional<std::string>(object, "direction");
  p.xcuiVelocity = optional<double>(object, "xcuiVelocity");
  p.text = optional<std::string>(object, "text");
  p.bundleIdentifier = optional<std::string>(object, "bundleIdentifier");
  p.times = optional<std::int64_t>(object, "times");
  return p;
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
  return orNothing([&]() -> std::optional<AgentCommand> {
    auto action = agentActionFromRawValue(required<std::string>(object, "action"));
    if (!action) return std::nullopt;
    return AgentCommand{required<std::string>(object, "id"), *action,
                        parametersFrom(core::wire::requiredMember(object, "parameters", "")),
                        optional<double>(object, "sentAtEpochMs"), optional<double>(object, "staleAfterSeconds")};
  }).value_or(std::nullopt);
}

std::optional<AgentResponse> decodeTextAnswer(std::string_view text) {
  auto parsed = base::tryParseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& object = *parsed;
  return orNothing([&] {
    AgentResponse response;
    response.id = required<std::string>(object, "id");
    response.success = required<bool>(object, "success");
    response.error = optional<std::string>(object, "error");
    response.data = optional<std::string>(object, "data");
    return response;
  });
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
  const json& object = *parsed;
  return orNothing([&] {
    return SafeAreaPayload{required<double>(object, "widthPx"), required<double>(object, "heightPx"),
                           required<double>(object, "topPx"),   required<double>(object, "bottomPx"),
                           required<double>(object, "leftPx"),  required<double>(object, "rightPx"),
                           required<double>(object, "scale")};
  });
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
