#include "mcp/mcp_protocol.hpp"

#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::mcp {

using nlohmann::json;

json ServerInfo::toJson() const { return {{"name", name}, {"version", version}}; }

namespace {

// The protocol records' error texts over core's readers: the key named alone, in quotes.
struct RecordWording {
  static std::string kindMismatch(const std::string& path, std::string_view /*kind*/) {
    return "Expected a string for key '" + path + "'.";
  }
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
  static std::string missingKey(std::string_view key) { return "No value associated with key '" + std::string(key) + "'."; }
  static constexpr std::string_view integerKind = "Int";
  static constexpr bool recordsMustBeObjects = true;
  static constexpr bool nullIsMissing = true;
};

// The server's own description says the same for a key missing and a key of another kind.
struct ServerInfoWording : RecordWording {
  static std::string kindMismatch(const std::string& path, std::string_view /*kind*/) {
    return "Missing or non-string key '" + path + "'.";
  }
  static std::string missingKey(std::string_view key) { return kindMismatch(std::string(key), "String"); }
  static constexpr bool nullIsMissing = false;
  static constexpr bool nullIsKindMismatch = true;
};

std::string requiredString(const json& object, const char* key) {
  return core::wire::get<std::string, RecordWording>(object, key, "");
}

}  // namespace

ServerInfo ServerInfo::fromJson(const json& value) {
  if (!value.is_object()) throw core::DecodingError("", "Expected an object for ServerInfo.");
  return {core::wire::get<std::string, ServerInfoWording>(value, "name", ""),
          core::wire::get<std::string, ServerInfoWording>(value, "version", "")};
}

json ToolsCapability::toJson() const {
  json out = json::object();
  if (listChanged) out["listChanged"] = *listChanged;
  return out;
}

json ServerCapabilities::toJson() const {
  json out = json::object();
  if (tools) out["tools"] = tools->toJson();
  return out;
}

json InitializeResult::toJson() const {
  return {{"protocolVersion", protocolVersion},
          {"capabilities", capabilities.toJson()},
          {"serverInfo", serverInfo.toJson()}};
}

json ToolDescriptor::toJson() const {
  return {{"name", name}, {"description", description}, {"inputSchema", inputSchema.toJson("inputSchema")}};
}

json ToolsListResult::toJson() const {
  json list = json::array();
  for (const auto& tool : tools) list.push_back(tool.toJson());
  return {{"tools", std::move(list)}};
}

json ContentBlock::toJson() const {
  if (auto text = std::get_if<Text>(&value)) return {{"type", "text"}, {"text", text->text}};
  const auto& image = std::get<Image>(value);
  return {{"type", "image"}, {"data", image.data}, {"mimeType", image.mimeType}};
}

ContentBlock ContentBlock::fromJson(const json& value) {
  if (!value.is_object()) throw core::DecodingError("", "Expected an object for a content block.");
  std::string type = requiredString(value, "type");
  if (type == "text") return text(requiredString(value, "text"));
  if (type == "image") {
    std::string data = requiredString(value, "data");
    return image(std::move(data), requiredString(value, "mimeType"));
  }
  throw core::DecodingError("type", "Unsupported content block type: " + type);
}

json ToolsCallResult::toJson() const {
  json blocks = json::array();
  for (const auto& block : content) blocks.push_back(block.toJson());
  return {{"content", std::move(blocks)}, {"isError", isError}};
}

ToolsCallParams ToolsCallParams::fromJson(const json& value) {
  if (!value.is_object()) throw core::DecodingError("", "Expected an object for tools/call params.");
  ToolsCallParams params;
  params.name = requiredString(value, "name");
  if (auto arguments = value.find("arguments"); arguments != value.end() && !arguments->is_null())
    params.arguments = core::AnyCodable::fromJson(*arguments, "arguments");
  return params;
}

}  // namespace quarnel::mcp
