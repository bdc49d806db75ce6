/*
 * Converts the protocol records to and from JSON. Writing builds an object from the fields and
 * calls the nested records' own converters. Reading first checks that the value is an object, then
 * pulls the members through core's readers, and nested records and lists are handed on to their
 * own decoders. The wording structs are passed to those readers as template arguments and supply
 * the error texts and the treatment of null. The first bad member throws, so no partly read record
 * is returned.
 */
#include "mcp/mcp_protocol.hpp"

#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::mcp {

using nlohmann::json;

// The JSON library turns a braced list into an object only when every element is a pair that
// starts with a string; any other element would make the whole list an array.
json ServerInfo::toJson() const { return {{"name", name}, {"version", version}}; }

namespace {

// The protocol records' error texts over core's readers: the key named alone, in quotes.
struct RecordWording {
  // Kind "Bool" with path "isError" gives "Expected a boolean for key 'isError'.".
  static std::string kindMismatch(const std::string& path, std::string_view kind) {
    return "Expected " + kindWords(kind) + " for key '" + path + "'.";
  }
  static std::string kindWords(std::string_view kind) {
    if (kind == "Bool") return "a boolean";
    if (kind == "Array") return "an array";
    if (kind == "Dictionary") return "an object";
    return "a string";
  }
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
  static std::string missingKey(std::string_view key) { return "No value associated with key '" + std::string(key) + "'."; }
  static constexpr std::string_view integerKind = "Int";
  static constexpr bool nullIsMissing = true;
};

// The server's own description says the same for a key missing and a key of another kind.
struct ServerInfoWording : RecordWording {
  // Hides the base function rather than overriding it: it applies only where ServerInfoWording
  // itself is named, and the inherited numberDoesNotFit still calls the base text.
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

// Hands back the same reference it was given, so the check can sit inside a larger expression; the
// result lives only as long as the caller's value.
const json& requiredObject(const json& value, const char* record) {
  if (!value.is_object()) throw core::DecodingError("", std::string("Expected an object for ") + record + ".");
  return value;
}

// A required member that is itself a record (or a list of records), read by its own decoder.
const json& requiredMember(const json& object, const char* key) {
  return core::wire::requiredMember<RecordWording>(object, key, "");
}

// A list member read element by element, each a record of its own.
template <class Record>
std::vector<Record> requiredList(const json& object, const char* key) {
  // The lookup comes before the kind check, so an absent list and a member that is not a list get
  // different messages. An empty list gives an empty vector, and one bad element discards the
  // records read so far.
  const json& list = requiredMember(object, key);
  if (!list.is_array()) throw core::DecodingError(key, RecordWording::kindMismatch(key, "Array"));
  std::vector<Record> records;
  for (const auto& element : list) records.push_back(Record::fromJson(element));
  return records;
}

}  // namespace

ServerInfo ServerInfo::fromJson(const json& value) {
  if (!value.is_object()) throw core::DecodingError("", "Expected an object for ServerInfo.");
  return {core::wire::get<std::string, ServerInfoWording>(value, "name", ""),
          core::wire::get<std::string, ServerInfoWording>(value, "version", "")};
}

json ToolsCapability::toJson() const {
  json out = json::object();
  // Tests whether a value is held, not what it is: a held false is written as {"listChanged":
  // false}, while no value gives {}.
  if (listChanged) out["listChanged"] = *listChanged;
  return out;
}

ToolsCapability ToolsCapability::fromJson(const json& value) {
  return {core::wire::getOptional<bool, RecordWording>(requiredObject(value, "the tools capability"), "listChanged", "")};
}

json ServerCapabilities::toJson() const {
  json out = json::object();
  if (tools) out["tools"] = tools->toJson();
  return out;
}

ServerCapabilities ServerCapabilities::fromJson(const json& value) {
  const auto* tools = core::wire::presentMember(requiredObject(value, "the server's capabilities"), "tools");
  // An absent member leaves `tools` empty, whereas "tools": {} yields a capability that is present
  // with listChanged unset. Writing keeps the two apart as {} and {"tools": {}}.
  if (!tools) return {};
  return {ToolsCapability::fromJson(*tools)};
}

json InitializeResult::toJson() const {
  return {{"protocolVersion", protocolVersion},
          {"capabilities", capabilities.toJson()},
          {"serverInfo", serverInfo.toJson()}};
}

InitializeResult InitializeResult::fromJson(const json& value) {
  const json& object = requiredObject(value, "the initialize result");
  InitializeResult result;
  result.protocolVersion = requiredString(object, "protocolVersion");
  result.capabilities = ServerCapabilities::fromJson(requiredMember(object, "capabilities"));
  result.serverInfo = ServerInfo::fromJson(requiredMember(object, "serverInfo"));
  return result;
}

json ToolDescriptor::toJson() const {
  return {{"name", name}, {"description", description}, {"inputSchema", inputSchema.toJson("inputSchema")}};
}

ToolDescriptor ToolDescriptor::fromJson(const json& value) {
  const json& object = requiredObject(value, "a tool descriptor");
  ToolDescriptor tool;
  tool.name = requiredString(object, "name");
  tool.description = requiredString(object, "description");
  tool.inputSchema = core::AnyCodable::fromJson(requiredMember(object, "inputSchema"), "inputSchema");
  return tool;
}

json ToolsListResult::toJson() const {
  // Starts as an explicit array so that an empty tool list is written as [] and not as null.
  json list = json::array();
  for (const auto& tool : tools) list.push_back(tool.toJson());
  return {{"tools", std::move(list)}};
}

ToolsListResult ToolsListResult::fromJson(const json& value) {
  return {requiredList<ToolDescriptor>(requiredObject(value, "the tools/list result"), "tools")};
}

json ContentBlock::toJson() const {
  if (auto text = std::get_if<Text>(&value)) return {{"type", "text"}, {"text", text->text}};
  // Relies on the variant having just two alternatives; a third kind of block would make this
  // throw std::bad_variant_access until it gets a branch of its own.
  const auto& image = std::get<Image>(value);
  return {{"type", "image"}, {"data", image.data}, {"mimeType", image.mimeType}};
}

ContentBlock ContentBlock::fromJson(const json& value) {
  if (!value.is_object()) throw core::DecodingError("", "Expected an object for a content block.");
  std::string type = requiredString(value, "type");
  if (type == "text") return text(requiredString(value, "text"));
  if (type == "image") {
    // Read in its own statement because C++ leaves the order of evaluating arguments open; this
    // way "data" is reported first when both keys are bad.
    std::string data = requiredString(value, "data");
    return image(std::move(data), requiredString(value, "mimeType"));
  }
  throw core::DecodingError("type", "Unsupported content block type: " + type);
}

json ToolsCallResult::toJson() const& {
  json blocks = json::array();
  for (const auto& block : content) blocks.push_back(block.toJson());
  return {{"content", std::move(blocks)}, {"isError", isError}};
}

// Chosen for a temporary or moved result. It empties the text blocks as it goes, so the result
// must not be written again afterwards; image blocks go through the ordinary copying converter.
json ToolsCallResult::toJson() && {
  json blocks = json::array();
  for (auto& block : content) {
    auto* text = std::get_if<ContentBlock::Text>(&block.value);
    if (!text) {
      blocks.push_back(block.toJson());
      continue;
    }
    // Keys are assigned one at a time so the string can be moved straight into place. The
    // library's default object sorts its keys, so the output matches that of the copying overload.
    json written = json::object();
    written["text"] = std::move(text->text);
    written["type"] = "text";
    blocks.push_back(std::move(written));
  }
  json out = json::object();
  out["content"] = std::move(blocks);
  out["isError"] = isError;
  return out;
}

ToolsCallResult ToolsCallResult::fromJson(const json& value) {
  const json& object = requiredObject(value, "the tools/call result");
  ToolsCallResult result;
  result.content = requiredList<ContentBlock>(object, "content");
  result.isError = core::wire::get<bool, RecordWording>(object, "isError", "");
  return result;
}

ToolsCallParams ToolsCallParams::fromJson(const json& value) {
  if (!value.is_object()) throw core::DecodingError("", "Expected an object for tools/call params.");
  ToolsCallParams params;
  params.name = requiredString(value, "name");
  // Only a missing key or null leaves the arguments unset; {}, [], 0 and false all count as given
  // and are decoded.
  if (auto arguments = value.find("arguments"); arguments != value.end() && !arguments->is_null())
    params.arguments = core::AnyCodable::fromJson(*arguments, "arguments");
  return params;
}

json ToolsCallParams::toJson() const {
  json out = {{"name", name}};
  if (arguments) out["arguments"] = arguments->toJson("arguments");
  return out;
}

}  // namespace quarnel::mcp
