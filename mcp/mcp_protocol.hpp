// The Model Context Protocol records inside quarnel-mcp's JSON-RPC messages: the answers to
// "initialize", "tools/list" and "tools/call", the parameters of "tools/call" and the
// content blocks in which tools hand back text and images. An optional field without a
// value is left out of its object; on reading, a missing key and null both mean absent. Every
// record converts both ways; the server writes the results and reads only ToolsCallParams, and
// the other direction is what a client (and the tests' round trips) read and write. Decoding
// throws core::DecodingError naming the offending key.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/any_codable.hpp"

namespace quarnel::mcp {

struct ServerInfo {
  std::string name;
  std::string version;

  nlohmann::json toJson() const;
  static ServerInfo fromJson(const nlohmann::json& json);
  bool operator==(const ServerInfo&) const = default;
};

struct ToolsCapability {
  std::optional<bool> listChanged;
  nlohmann::json toJson() const;
  static ToolsCapability fromJson(const nlohmann::json& json);
  bool operator==(const ToolsCapability&) const = default;
};

struct ServerCapabilities {
  std::optional<ToolsCapability> tools;
  nlohmann::json toJson() const;
  static ServerCapabilities fromJson(const nlohmann::json& json);
  bool operator==(const ServerCapabilities&) const = default;
};

struct InitializeResult {
  std::string protocolVersion;
  ServerCapabilities capabilities;
  ServerInfo serverInfo;
  nlohmann::json toJson() const;
  static InitializeResult fromJson(const nlohmann::json& json);
};

struct ToolDescriptor {
  std::string name;
  std::string description;
  core::AnyCodable inputSchema;  // a JSON Schema object
  nlohmann::json toJson() const;
  static ToolDescriptor fromJson(const nlohmann::json& json);
};

struct ToolsListResult {
  std::vector<ToolDescriptor> tools;
  nlohmann::json toJson() const;
  static ToolsListResult fromJson(const nlohmann::json& json);
};

// One piece of a tool's answer: text, or an image as Base64 with its media type.
struct ContentBlock {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  struct Image {
    std::string data;  // Base64
    std::string mimeType;
    bool operator==(const Image&) const = default;
  };
  std::variant<Text, Image> value;

  static ContentBlock text(std::string text) { return {Text{std::move(text)}}; }
  static ContentBlock image(std::string data, std::string mimeType) {
    return {Image{std::move(data), std::move(mimeType)}};
  }
  const std::string* textValue() const {
    auto held = std::get_if<Text>(&value);
    return held ? &held->text : nullptr;
  }

  nlohmann::json toJson() const;
  // "type" decides: "text" or "image", compared exactly; any other throws
  // core::DecodingError "Unsupported content block type: <type>".
  static ContentBlock fromJson(const nlohmann::json& json);

  bool operator==(const ContentBlock&) const = default;
};

struct ToolsCallResult {
  std::vector<ContentBlock> content;
  bool isError = false;  // written also when false

  static ToolsCallResult text(std::string text, bool isError = false) {
    ToolsCallResult result{{}, isError};
    result.content.push_back(ContentBlock::text(std::move(text)));  // moved in: answers can be large
    return result;
  }
  nlohmann::json toJson() const&;
  // The same, the texts moved into the document rather than copied.
  nlohmann::json toJson() &&;
  static ToolsCallResult fromJson(const nlohmann::json& json);
};

struct ToolsCallParams {
  std::string name;
  std::optional<core::AnyCodable> arguments;  // any JSON value the client sent; null is absent

  // Throws core::DecodingError naming the offending key.
  static ToolsCallParams fromJson(const nlohmann::json& json);
  // Throws what AnyCodable throws for a value that is no JSON value.
  nlohmann::json toJson() const;
};

}  // namespace quarnel::mcp
