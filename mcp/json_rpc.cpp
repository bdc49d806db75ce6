/*
 * Turns lines of JSON-RPC text into request and response records and back. Reading runs from
 * decode through parseLine to member checks that report a bad shape as JsonRpcDecodingError, the
 * type parseLine also gives to a syntax error. Params, results and error data are held as JSON
 * text: toJson parses params and error data again, while a result's text is copied into the output
 * unparsed. A result must therefore already be compact JSON with sorted keys for the encoded line
 * to be so.
 */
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
  // True for signed and unsigned integers but not for 1.5, which falls through to the final throw,
  // as do booleans, arrays and objects.
  if (value.is_number_integer()) {
    // The parser stores non-negative numbers as unsigned. Without this check 9223372036854775808
    // would turn into a negative id; comparing as unsigned keeps the test itself from wrapping.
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

// `what` names the message the member belongs to ("request", "response", "error").
const json& requiredMember(const json& object, const char* key, const char* what) {
  auto found = object.find(key);
  if (found == object.end())
    throw JsonRpcDecodingError(std::string("The ") + what + " has no \"" + key + "\" member.");
  // The reference points into the caller's object, so that object must outlive its use.
  return *found;
}

const json& requiredString(const json& object, const char* key, const char* what) {
  const json& found = requiredMember(object, key, what);
  if (!found.is_string())
    throw JsonRpcDecodingError(std::string("The ") + what + "'s \"" + key + "\" member is not a string.");
  return found;
}

// The member's value as JSON text, or nothing when it is missing or null.
std::optional<std::string> presentValueText(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return base::writeJson(*found);
}

json parseLine(std::string_view line) {
  // Callers then need to catch only one type, whether the text is malformed or has the wrong
  // shape.
  try {
    return base::parseJson(line);
  } catch (const base::JsonParseError& error) {
    throw JsonRpcDecodingError(std::string("The data is not valid JSON: ") + error.what());
  }
}

}  // namespace

JSONRPCError JSONRPCError::fromJson(const json& value) {
  if (!value.is_object()) throw JsonRpcDecodingError("The response's \"error\" member is not an object.");
  const json& code = requiredMember(value, "code", "error");
  if (!code.is_number_integer() ||
      (code.is_number_unsigned() &&
       code.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
    throw JsonRpcDecodingError("The error's \"code\" member is not a signed 64-bit integer.");
  // The code is checked before the message, so an object with both at fault is reported for its
  // code.
  JSONRPCError error(code.get<std::int64_t>(), requiredString(value, "message", "error").get<std::string>());
  if (auto data = value.find("data"); data != value.end() && !data->is_null()) error.setData(*data);
  return error;
}

JSONRPCRequest JSONRPCRequest::decode(std::string_view line) { return fromJson(parseLine(line)); }

JSONRPCRequest JSONRPCRequest::fromJson(const json& parsed) {
  if (!parsed.is_object()) throw JsonRpcDecodingError("The data is not a JSON-RPC request object.");
  JSONRPCRequest request;
  request.jsonrpc = requiredString(parsed, "jsonrpc", "request").get<std::string>();
  request.method = requiredString(parsed, "method", "request").get<std::string>();
  // A null id must leave the optional empty. Passing it to JSONRPCID::fromJson would store a Null
  // id, and isNotification would then answer false.
  if (auto id = parsed.find("id"); id != parsed.end() && !id->is_null()) request.id = JSONRPCID::fromJson(*id);
  request.paramsJson = presentValueText(parsed, "params");
  return request;
}

json JSONRPCRequest::toJson() const {
  json out = {{"jsonrpc", jsonrpc}, {"method", method}};
  if (id) out["id"] = id->toJson();
  if (paramsJson) out["params"] = base::parseJson(*paramsJson);
  return out;
}

JSONRPCResponse JSONRPCResponse::success(JSONRPCID id, std::string resultJson) {
  // The values fill id, resultJson and error in their declared order, and jsonrpc keeps its
  // default "2.0". Reordering those members would break this and the failure form below.
  return {std::move(id), std::move(resultJson), std::nullopt};
}

JSONRPCResponse JSONRPCResponse::failure(JSONRPCID id, JSONRPCError error) {
  return {std::move(id), std::nullopt, std::move(error)};
}

JSONRPCResponse JSONRPCResponse::decode(std::string_view line) {
  const json parsed = parseLine(line);
  if (!parsed.is_object()) throw JsonRpcDecodingError("The data is not a JSON-RPC response object.");
  JSONRPCResponse response;
  response.jsonrpc = requiredString(parsed, "jsonrpc", "response").get<std::string>();
  // Unlike in a request, a null id here is kept as the null id, and only a missing one is refused.
  response.id = JSONRPCID::fromJson(requiredMember(parsed, "id", "response"));
  response.resultJson = presentValueText(parsed, "result");
  if (auto error = parsed.find("error"); error != parsed.end() && !error->is_null())
    response.error = JSONRPCError::fromJson(*error);
  return response;
}

namespace {

// A success's members before its result, in sorted order.
std::string successHead(const JSONRPCID& id, const std::string& jsonrpc) {
  return "{\"id\":" + base::writeJson(id.toJson()) + ",\"jsonrpc\":" + base::writeJson(json(jsonrpc)) + ",\"result\":";
}

}  // namespace

std::string JSONRPCResponse::encode() && {
  // There is no result text to build on, or an error must come first, so the copying form writes
  // the line.
  if (error || !resultJson) return static_cast<const JSONRPCResponse&>(*this).encode();
  std::string& line = *resultJson;
  // Opens the line in front of the result, and the brace added next closes it: {"a":1} for id 7
  // becomes {"id":7,"jsonrpc":"2.0","result":{"a":1}}.
  line.insert(0, successHead(id, jsonrpc));
  line += '}';
  // The name is a reference, so returning it without the move would copy the text. The response's
  // result must not be used afterwards.
  return std::move(line);
}

void JSONRPCResponse::writeSuccess(const JSONRPCID& id, const json& result, const base::JsonSink& sink) {
  // A default response supplies the same "2.0" that success() would carry, which keeps the pieces
  // equal to the encoded line.
  sink(successHead(id, JSONRPCResponse().jsonrpc));
  base::writeJson(result, {}, sink);
  sink("}");
}

std::string JSONRPCResponse::encode() const& {
  // The members in sorted order ("error" < "id" < "jsonrpc" < "result"), the result spliced
  // in as the compact sorted text it already is: the same bytes the writer would produce,
  // without parsing and writing a large tools/list answer a second time.
  std::string out = "{";
  // The comma can follow the error unconditionally because an id is always written after it; the
  // result, which may be missing, brings its own comma in front.
  if (error) out += "\"error\":" + base::writeJson(error->toJson()) + ",";
  out += "\"id\":" + base::writeJson(id.toJson()) + ",\"jsonrpc\":" + base::writeJson(json(jsonrpc));
  if (resultJson) out += ",\"result\":" + *resultJson;
  out += "}";
  return out;
}

}  // namespace quarnel::mcp
