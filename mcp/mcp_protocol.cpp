#include "mcp/mcp_protocol.hpp"

#include <nlohmann/json.hpp>

#include "core/wire_errors.hpp"

namespace quarnel::mcp {

using nlohmann::json;

json ServerInfo::toJson() const { return {{"name", name}, {"version", version}}; }

ServerInfo ServerInfo::fromJson(const json& value) {
  if (!value.is_object()) throw core::DecodingError("", "Expected an object for ServerInfo.");
  for (const char* key : {"name", "version"})
    if (!value.contains(key) || !value[key].is_string())
      throw core::DecodingError(key, std::string("Missing or non-string key '") + key + "'.");
  return {value["name"].get<std::string>(), value["version"].get<std::string>()};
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

namespace {

std::string requiredString(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null())
    throw core::DecodingError(key, std::string("No value associated with key '") + key + "'.");
  if (!found->is_string())
    throw core::DecodingError(key, std::string("Expected a string for key '") + key + "'.");
  return found->get<std::string>();
}

}  // namespace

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
