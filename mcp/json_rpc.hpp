// The JSON-RPC 2.0 envelopes that quarnel-mcp reads from standard input and writes to
// standard output, and the error value that tools throw when the client is to receive a
// JSON-RPC error instead of a tool result. Each converts both ways: the server decodes
// requests and encodes responses; a client (and the round-trip tests) does the reverse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "base/json_text.hpp"

namespace quarnel::mcp {

// A request identifier, echoed in the JSON kind it arrived in.
struct JSONRPCID {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  std::variant<std::string, std::int64_t, Null> value = Null{};

  static JSONRPCID null() { return {Null{}}; }
  bool isNull() const { return std::holds_alternative<Null>(value); }
  // A string id in double quotes, an integer in decimal: how log lines name a request.
  std::string logText() const;

  nlohmann::json toJson() const;
  // Null, a signed 64-bit integer or a string; anything else throws JsonRpcDecodingError.
  static JSONRPCID fromJson(const nlohmann::json& json);

  bool operator==(const JSONRPCID&) const = default;
};

// Why a line is no request. Its description is what the -32700 answer carries.
class JsonRpcDecodingError : public Error {
 public:
  using Error::Error;
};

// Thrown by the registry and the tools; the server sends code, message and data unchanged.
class JSONRPCError : public Error {
 public:
  JSONRPCError(std::int64_t code, std::string message);
  std::int64_t code() const { return code_; }
  const std::string& message() const { return message_; }
  // Present only when a thrower set one; the server itself never does.
  const std::optional<std::string>& dataJson() const { return dataJson_; }
  void setData(const nlohmann::json& data);

  nlohmann::json toJson() const;
  // "code" a signed 64-bit integer and "message" a string, both required; "data" any value, null
  // counting as absent. Throws JsonRpcDecodingError.
  static JSONRPCError fromJson(const nlohmann::json& json);

 private:
  std::int64_t code_;
  std::string message_;
  std::optional<std::string> dataJson_;  // kept as text so the header stays light
};

struct JSONRPCRequest {
  std::string jsonrpc;               // required, never examined
  std::optional<JSONRPCID> id;       // absent or null: a notification
  std::string method;
  std::optional<std::string> paramsJson;  // the "params" value as JSON text; null counts as absent

  bool isNotification() const { return !id.has_value(); }

  // One line of input. Throws JsonRpcDecodingError for anything that is not one request
  // object: malformed JSON, trailing data, a batch, "jsonrpc" or "method" missing or not a
  // string, an id of a kind the protocol does not allow.
  static JSONRPCRequest decode(std::string_view line);
  static JSONRPCRequest fromJson(const nlohmann::json& json);
  // The members that have a value, in the writer's sorted order; an absent id or params is left out.
  nlohmann::json toJson() const;
};

struct JSONRPCResponse {
  JSONRPCID id;
  // The server gives each answer exactly one of result and error; a response read from
  // elsewhere may hold both or neither.
  std::optional<std::string> resultJson;  // the "result" value as JSON text; null counts as absent
  std::optional<JSONRPCError> error;
  std::string jsonrpc = "2.0";            // what the server writes; read back as it came

  static JSONRPCResponse success(JSONRPCID id, std::string resultJson);
  static JSONRPCResponse failure(JSONRPCID id, JSONRPCError error);

  // One line: compact, sorted keys, slashes as they are. Throws on an unwritable value.
  std::string encode() const&;
  // The same line, built inside the result's own text rather than beside a copy of it.
  std::string encode() &&;
  // The line success(id, writeJson(result)).encode() gives, handed to `sink` in pieces so
  // that a large answer is never held as one line. Throws what the writer refuses midway,
  // after some pieces went out (base::writeJson's sink form).
  static void writeSuccess(const JSONRPCID& id, const nlohmann::json& result, const base::JsonSink& sink);
  // One line of a server's output. Throws JsonRpcDecodingError for anything that is not one
  // response object: "jsonrpc" missing or not a string, "id" missing (null reads as the null
  // id) or of a kind the protocol does not allow, an error object that does not read.
  static JSONRPCResponse decode(std::string_view line);
};

}  // namespace quarnel::mcp
