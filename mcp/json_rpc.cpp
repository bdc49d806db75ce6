#include "mcp/json_rpc.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"

namespace quarnel::mcp {

using nlohmann::json;

std::string JSONRPCID::logText() const {
  if (auto text = std::get_if<std::string>(&value)) return "\"" + *text + "\"";
  if (auto number = std::get_if<std::int64_t>(&value)) return std::to_string(*number);
  return "null";
}

json JSONRPCID::toJson() const {
  if (auto text = std::get_if<std::string>(&value)) return *text;
  if (auto number = std::get_if<std::int64_t>(&value)) return *number;
  return nullptr;
}

JSONRPCID JSONRPCID::fromJson(const json& value) {
  if (value.is_null()) return null();
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw JsonRpcDecodingError("JSON-RPC id must be string, integer, or null");
    return {value.get<std::int64_t>()};
  }
  if (value.is_string()) return {value.get<std::string>()};
  throw JsonRpcDecodingError("JSON-RPC id must be string, integer, or null");
}

JSONRPCError::JSONRPCError(std::int64_t code, std::string message)
    : Error(message), code_(code), message_(std::move(message)) {}

void JSONRPCError::setData(const json& data) { dataJson_ = base::writeJson(data); }

json JSONRPCError::toJson() const {
  json out = {{"code", code_}, {"message", message_}};
  if (dataJson_) out["data"] = base::parseJson(*dataJson_);
  return out;
}

namespace {

const json& requiredString(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end())
    throw JsonRpcDecodingError(std::string("The request has no \"") + key + "\" member.");
  if (!found->is_string())
    throw JsonRpcDecodingError(std::string("The request's \"") + key + "\" member is not a string.");
  return *found;
}

}  // namespace

JSONRPCRequest JSONRPCRequest::decode(std::string_view line) {
  json parsed;
  try {
    parsed = base::parseJson(line);
  } catch (const base::JsonParseError& error) {
    throw JsonRpcDecodingError(std::string("The data is not valid JSON: ") + error.what());
  }
  if (!parsed.is_object()) throw JsonRpcDecodingError("The data is not a JSON-RPC request object.");
  JSONRPCRequest request;
  request.jsonrpc = requiredString(parsed, "jsonrpc").get<std::string>();
  request.method = requiredString(parsed, "method").get<std::string>();
  if (auto id = parsed.find("id"); id != parsed.end() && !id->is_null()) request.id = JSONRPCID::fromJson(*id);
  if (auto params = parsed.find("params"); params != parsed.end() && !params->is_null())
    request.paramsJson = base::writeJson(*params);
  return request;
}

JSONRPCResponse JSONRPCResponse::success(JSONRPCID id, std::string resultJson) {
  return {std::move(id), std::move(resultJson), std::nullopt};
}

JSONRPCResponse JSONRPCResponse::failure(JSONRPCID id, JSONRPCError error) {
  return {std::move(id), std::nullopt, std::move(error)};
}

std::string JSONRPCResponse::encode() const {
  // The members in sorted order ("error" < "id" < "jsonrpc" < "result"), the result spliced
  // in as the compact sorted text it already is: the same bytes the writer would produce,
  // without parsing and writing a large tools/list answer a second time.
  std::string out = "{";
  if (error) out += "\"error\":" + base::writeJson(error->toJson()) + ",";
  out += "\"id\":" + base::writeJson(id.toJson()) + ",\"jsonrpc\":\"2.0\"";
  if (resultJson) out += ",\"result\":" + *resultJson;
  out += "}";
  return out;
}

}  // namespace quarnel::mcp
