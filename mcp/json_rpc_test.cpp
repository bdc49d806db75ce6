#include "mcp/json_rpc.hpp"

#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/wire_errors.hpp"
#include "mcp/mcp_protocol.hpp"

namespace quarnel::mcp {
namespace {

using nlohmann::json;

TEST(JSONRPCRequestDecode, RefusesWhatIsNoSingleRequest) {
  for (const char* line : {"[]", "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", "\r", "   ",
                           "{\"id\":1,\"method\":\"ping\"}", "{\"jsonrpc\":\"2.0\",\"id\":1}",
                           "{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"id\":true,\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"id\":9223372036854775808,\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"method\":7}", "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"} x"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(JSONRPCRequest::decode(line), JsonRpcDecodingError);
  }
}

TEST(JSONRPCRequestDecode, KeepsTheIdInItsKind) {
  struct Case {
    const char* line;
    std::optional<JSONRPCID> id;
  };
  for (const auto& [line, id] : std::vector<Case>{
           {"{\"jsonrpc\":\"1.0\",\"id\":7,\"method\":\"ping\"}", JSONRPCID{std::int64_t{7}}},
           {"{\"jsonrpc\":\"2.0\",\"id\":\"7\",\"method\":\"ping\"}", JSONRPCID{std::string("7")}},
           {"{\"jsonrpc\":\"2.0\",\"id\":-9223372036854775808,\"method\":\"ping\"}",
            JSONRPCID{std::numeric_limits<std::int64_t>::min()}},
           {"{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"ping\"}", std::nullopt},
           {"{\"jsonrpc\":\"2.0\",\"method\":\"ping\",\"extra\":1}\r", std::nullopt}}) {
    SCOPED_TRACE(line);
    auto request = JSONRPCRequest::decode(line);
    EXPECT_EQ(request.id, id);
    EXPECT_EQ(request.method, "ping");
  }
}

TEST(JSONRPCResponseEncode, WritesSortedKeysAndLeavesAbsentMembersOut) {
  EXPECT_EQ(JSONRPCResponse::success(JSONRPCID{std::int64_t{1}}, "{\"path\":\"a/b\"}").encode(),
            R"({"id":1,"jsonrpc":"2.0","result":{"path":"a/b"}})");
  EXPECT_EQ(JSONRPCResponse::failure(JSONRPCID::null(), JSONRPCError(-32700, "bad")).encode(),
            R"({"error":{"code":-32700,"message":"bad"},"id":null,"jsonrpc":"2.0"})");
}

TEST(McpRecords, EncodeRequiredFlagsAndEmptyLists) {
  EXPECT_EQ(ToolsCallResult{}.toJson().dump(), R"({"content":[],"isError":false})");
  EXPECT_EQ(ServerCapabilities{}.toJson().dump(), "{}");
  EXPECT_EQ(ToolsCapability{}.toJson().dump(), "{}");
  EXPECT_EQ(ToolsListResult{}.toJson().dump(), R"({"tools":[]})");
}

TEST(McpRecords, ContentBlocksDecodeByExactType) {
  EXPECT_EQ(ContentBlock::fromJson(json::parse(R"({"type":"image","data":"QQ==","mimeType":"image/jpeg","text":"x"})")),
            ContentBlock::image("QQ==", "image/jpeg"));
  try {
    ContentBlock::fromJson(json::parse(R"({"type":"Text","text":"x"})"));
    FAIL();
  } catch (const core::DecodingError& error) {
    EXPECT_STREQ(error.what(), "Unsupported content block type: Text");
  }
}

TEST(McpRecords, DecodingErrorsNameTheKeyAndTheFault) {
  struct Case {
    std::function<void()> decode;
    const char* error;
    const char* path;
  };
  auto block = [](const char* text) { return [=] { ContentBlock::fromJson(json::parse(text)); }; };
  auto params = [](const char* text) { return [=] { ToolsCallParams::fromJson(json::parse(text)); }; };
  auto server = [](const char* text) { return [=] { ServerInfo::fromJson(json::parse(text)); }; };
  for (const auto& c : std::vector<Case>{
           {block("[]"), "Expected an object for a content block.", ""},
           {block(R"({"text":"x"})"), "No value associated with key 'type'.", "type"},
           {block(R"({"type":null})"), "No value associated with key 'type'.", "type"},
           {block(R"({"type":1})"), "Expected a string for key 'type'.", "type"},
           {block(R"({"type":"image","data":"QQ=="})"), "No value associated with key 'mimeType'.", "mimeType"},
           {block(R"({"type":"text","text":[]})"), "Expected a string for key 'text'.", "text"},
           {params("1"), "Expected an object for tools/call params.", ""},
           {params(R"({"name":null})"), "No value associated with key 'name'.", "name"},
           {params(R"({"name":2})"), "Expected a string for key 'name'.", "name"},
           {server("null"), "Expected an object for ServerInfo.", ""},
           {server(R"({"version":"1"})"), "Missing or non-string key 'name'.", "name"},
           {server(R"({"name":"n","version":null})"), "Missing or non-string key 'version'.", "version"},
           {server(R"({"name":1,"version":"1"})"), "Missing or non-string key 'name'.", "name"}}) {
    SCOPED_TRACE(c.error);
    try {
      c.decode();
      ADD_FAILURE() << "decoded";
    } catch (const core::DecodingError& error) {
      EXPECT_STREQ(error.what(), c.error);
      EXPECT_EQ(error.codingPath(), c.path);
    }
  }
}

TEST(McpRecords, ToolsCallParamsKeepsAnyArgumentsAndTreatsNullAsAbsent) {
  EXPECT_FALSE(ToolsCallParams::fromJson(json::parse(R"({"name":"x","arguments":null,"_meta":{}})")).arguments);
  auto params = ToolsCallParams::fromJson(json::parse(R"({"name":"x","arguments":[1,"a"]})"));
  ASSERT_TRUE(params.arguments);
  EXPECT_EQ(params.arguments->toJson().dump(), R"([1,"a"])");
  EXPECT_THROW(ToolsCallParams::fromJson(json::parse(R"({"name":null})")), core::DecodingError);
}

}  // namespace
}  // namespace quarnel::mcp
