/*
 * Checks the JSON-RPC envelopes and the MCP records by sending literal JSON through their readers
 * and comparing the values, the errors or the text written back. Envelope readers are expected to
 * fail with JsonRpcDecodingError, record readers with core::DecodingError, which also carries the
 * path of the key at fault. Round trips compare bytes, so their literals must be compact with keys
 * in sorted order, as the writers put them. The tests share no state and can run in any order.
 */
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
  // Blank lines are errors here and are not skipped, and a batch is refused even when it holds a
  // single valid request. The id 9223372036854775808 is one above the largest signed 64-bit value.
  for (const char* line : {"[]", "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}]", "\r", "   ",
                           "{\"id\":1,\"method\":\"ping\"}", "{\"jsonrpc\":\"2.0\",\"id\":1}",
                           "{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"id\":true,\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"id\":9223372036854775808,\"method\":\"ping\"}",
                           "{\"jsonrpc\":\"2.0\",\"method\":7}", "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"} x"}) {
    SCOPED_TRACE(line);
    // Names the exact type on purpose: an error of the JSON parser that came through untranslated
    // would fail the test.
    EXPECT_THROW(JSONRPCRequest::decode(line), JsonRpcDecodingError);
  }
}

TEST(JSONRPCRequestDecode, KeepsTheIdInItsKind) {
  struct Case {
    const char* line;
    std::optional<JSONRPCID> id;
  };
  // The number 7 and the string "7" are different ids, because the comparison includes the kind
  // held. The version "1.0", the unknown member and the trailing carriage return are accepted, and
  // a null id ends up the same as a missing one.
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
  // The response is a temporary, so this runs the form of encode that builds the line inside the
  // result's own text. The slash in "a/b" must come out unescaped.
  EXPECT_EQ(JSONRPCResponse::success(JSONRPCID{std::int64_t{1}}, "{\"path\":\"a/b\"}").encode(),
            R"({"id":1,"jsonrpc":"2.0","result":{"path":"a/b"}})");
  // A failure has no result to build on and goes through the copying form. Its null id is written
  // out, not omitted.
  EXPECT_EQ(JSONRPCResponse::failure(JSONRPCID::null(), JSONRPCError(-32700, "bad")).encode(),
            R"({"error":{"code":-32700,"message":"bad"},"id":null,"jsonrpc":"2.0"})");
}

// Written in pieces, a success is the line encoding it whole gives, however large its result
// and whatever its strings hold.
TEST(JSONRPCResponseEncode, WritesASuccessInPiecesAsEncodingItWhole) {
  std::string text;
  // Mixes characters that need escaping, two- and three-byte characters, and bytes that are not
  // valid UTF-8, to show that both ways of writing treat them alike. The test for 3 comes first,
  // so i = 7 adds the invalid bytes but i = 21 the escaped ones.
  for (int i = 0; i < 50000; ++i) text += i % 3 == 0 ? "a/b \"q\" \\ \n\u00e9\xE2\x82\xAC" : i % 7 == 0 ? "\xC3(\x80\x01" : "plain ";
  const nlohmann::json result = {{"content", {{{"text", text}, {"type", "text"}}}}, {"isError", false}, {"n", 1.5}};
  // One id of each kind; the string holds a slash and a quote so that the head of the line needs
  // escaping too.
  for (const auto& id : {JSONRPCID{std::int64_t{7}}, JSONRPCID{std::string("x/\"y")}, JSONRPCID::null()}) {
    std::string pieces;
    std::size_t count = 0;
    JSONRPCResponse::writeSuccess(id, result, [&](std::string_view piece) {
      pieces += piece;
      ++count;
    });
    // Being const, this value takes the copying form of encode. The temporary copy made in the
    // second comparison takes the in-place form, so the three ways of writing are held to the same
    // bytes.
    const auto whole = JSONRPCResponse::success(id, base::writeJson(result));
    EXPECT_EQ(pieces, whole.encode());
    EXPECT_EQ(pieces, JSONRPCResponse(whole).encode());
    // The head and the closing brace are two pieces by themselves. With more than three in total,
    // the result must have come in at least two pieces and not as one string.
    EXPECT_GT(count, 3u);
  }
}

TEST(McpRecords, EncodeRequiredFlagsAndEmptyLists) {
  // A false isError and an empty content list are still written, whereas the optional members of
  // the capabilities are left out when unset.
  EXPECT_EQ(ToolsCallResult{}.toJson().dump(), R"({"content":[],"isError":false})");
  EXPECT_EQ(ServerCapabilities{}.toJson().dump(), "{}");
  EXPECT_EQ(ToolsCapability{}.toJson().dump(), "{}");
  EXPECT_EQ(ToolsListResult{}.toJson().dump(), R"({"tools":[]})");
}

TEST(McpRecords, ContentBlocksDecodeByExactType) {
  // The stray "text" belongs to another kind of block and must be ignored: the image read here
  // equals one built without it.
  EXPECT_EQ(ContentBlock::fromJson(json::parse(R"({"type":"image","data":"QQ==","mimeType":"image/jpeg","text":"x"})")),
            ContentBlock::image("QQ==", "image/jpeg"));
  // The message is checked as well as the type, and FAIL covers the case where nothing is thrown.
  // The capital in "Text" shows that types match by exact case.
  try {
    ContentBlock::fromJson(json::parse(R"({"type":"Text","text":"x"})"));
    FAIL();
  } catch (const core::DecodingError& error) {
    EXPECT_STREQ(error.what(), "Unsupported content block type: Text");
  }
}

TEST(McpRecords, DecodingErrorsNameTheKeyAndTheFault) {
  struct Case {
    // Hiding the record type behind a function without arguments lets readers of different records
    // share one table.
    std::function<void()> decode;
    const char* error;
    const char* path;
  };
  // The inner function runs only in the loop below, after this one has returned, so it copies the
  // pointer. The literal it points to lives as long as the program.
  auto block = [](const char* text) { return [=] { ContentBlock::fromJson(json::parse(text)); }; };
  auto params = [](const char* text) { return [=] { ToolsCallParams::fromJson(json::parse(text)); }; };
  auto server = [](const char* text) { return [=] { ServerInfo::fromJson(json::parse(text)); }; };
  // The records the server only writes decode by the same rules.
  auto initialize = [](const char* text) { return [=] { InitializeResult::fromJson(json::parse(text)); }; };
  auto list = [](const char* text) { return [=] { ToolsListResult::fromJson(json::parse(text)); }; };
  auto result = [](const char* text) { return [=] { ToolsCallResult::fromJson(json::parse(text)); }; };
  auto capability = [](const char* text) { return [=] { ToolsCapability::fromJson(json::parse(text)); }; };
  // For most keys a null reads as missing and a wrong kind gets its own message, but ServerInfo
  // uses one wording for the three faults. The path is empty when the value as a whole has the
  // wrong kind. A fault inside a list names just the inner key: a tool without a description gives
  // "description", with no "tools" or index before it.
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
           {server(R"({"name":1,"version":"1"})"), "Missing or non-string key 'name'.", "name"},
           {initialize(R"({"capabilities":{},"serverInfo":{"name":"n","version":"v"}})"),
            "No value associated with key 'protocolVersion'.", "protocolVersion"},
           {initialize(R"({"protocolVersion":"p","serverInfo":{"name":"n","version":"v"}})"),
            "No value associated with key 'capabilities'.", "capabilities"},
           {list("{}"), "No value associated with key 'tools'.", "tools"},
           {list(R"({"tools":{}})"), "Expected an array for key 'tools'.", "tools"},
           {list(R"({"tools":[{"name":"a","inputSchema":{}}]})"), "No value associated with key 'description'.",
            "description"},
           {result(R"({"content":[]})"), "No value associated with key 'isError'.", "isError"},
           {result(R"({"content":[],"isError":"no"})"), "Expected a boolean for key 'isError'.", "isError"},
           {result(R"({"content":[{"type":"video"}],"isError":false})"), "Unsupported content block type: video", "type"},
           {capability(R"({"listChanged":1})"), "Expected a boolean for key 'listChanged'.", "listChanged"}}) {
    SCOPED_TRACE(c.error);
    try {
      c.decode();
      // Records the failure and goes on, so one record that decodes by mistake does not hide the
      // cases after it.
      ADD_FAILURE() << "decoded";
    } catch (const core::DecodingError& error) {
      // Both sides are C strings, so a plain equality check would compare addresses instead of
      // text.
      EXPECT_STREQ(error.what(), c.error);
      EXPECT_EQ(error.codingPath(), c.path);
    }
  }
}

TEST(McpRecords, ToolsCallParamsKeepsAnyArgumentsAndTreatsNullAsAbsent) {
  EXPECT_FALSE(ToolsCallParams::fromJson(json::parse(R"({"name":"x","arguments":null,"_meta":{}})")).arguments);
  // Arguments that are no object are kept as they came; this reader does not judge their kind.
  auto params = ToolsCallParams::fromJson(json::parse(R"({"name":"x","arguments":[1,"a"]})"));
  ASSERT_TRUE(params.arguments);
  EXPECT_EQ(params.arguments->toJson().dump(), R"([1,"a"])");
  EXPECT_THROW(ToolsCallParams::fromJson(json::parse(R"({"name":null})")), core::DecodingError);
}

// Each message read back from what it writes is the message it was, and writes the same bytes.
TEST(JSONRPCMessages, RequestsAndResponsesRoundTrip) {
  // The version "1.0" must be written back as it was read and not replaced by "2.0", and params
  // may be a plain string. A notification has to come back without an id member.
  for (const char* line : {R"({"id":7,"jsonrpc":"2.0","method":"tools/call","params":{"name":"health"}})",
                           R"({"id":"7","jsonrpc":"1.0","method":"ping"})",
                           R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"id":-9223372036854775808,"jsonrpc":"2.0","method":"x","params":"text"})"}) {
    SCOPED_TRACE(line);
    auto request = JSONRPCRequest::decode(line);
    EXPECT_EQ(request.toJson().dump(), line);
    // The second reading starts from the parsed value, not from a line, and must agree with the
    // first.
    auto again = JSONRPCRequest::fromJson(request.toJson());
    EXPECT_EQ(again.id, request.id);
    EXPECT_EQ(again.paramsJson, request.paramsJson);
  }
  // Includes a response with both error and result and one with neither, since reading does not
  // enforce exactly one. "data" sorts between "code" and "message".
  for (const char* line : {R"({"id":1,"jsonrpc":"2.0","result":{"path":"a/b"}})",
                           R"({"error":{"code":-32601,"message":"Method not found: x"},"id":null,"jsonrpc":"2.0"})",
                           R"({"error":{"code":-32602,"data":{"key":[1]},"message":"bad"},"id":"a","jsonrpc":"2.0"})",
                           R"({"error":{"code":1,"message":"both"},"id":2,"jsonrpc":"2.0","result":[]})",
                           R"({"id":3,"jsonrpc":"2.0"})"}) {
    SCOPED_TRACE(line);
    // Encoding a temporary uses the in-place form for the plain success; the other lines have an
    // error or no result and fall back to the copying form.
    EXPECT_EQ(JSONRPCResponse::decode(line).encode(), line);
  }
}

TEST(JSONRPCMessages, ResponsesReadAsTheProtocolAllows) {
  // The three nulls differ in meaning: the id is present as the null id, while result and error
  // count as absent.
  auto nullId = JSONRPCResponse::decode(R"({"jsonrpc":"2.0","id":null,"result":null,"error":null,"extra":1})");
  EXPECT_TRUE(nullId.id.isNull());
  EXPECT_FALSE(nullId.resultJson);
  EXPECT_FALSE(nullId.error);
  auto failure = JSONRPCResponse::decode(R"({"jsonrpc":"2.0","id":4,"error":{"code":-32700,"message":"m","data":null}})");
  // Must stop the test when the error is missing, because the checks below read through the
  // optional.
  ASSERT_TRUE(failure.error);
  EXPECT_EQ(failure.error->code(), -32700);
  EXPECT_EQ(failure.error->message(), "m");
  EXPECT_FALSE(failure.error->dataJson());
  // An id left out is refused although a null one is accepted above. The error cases cover a
  // string in place of the object, a missing or fractional code, a code one above the signed
  // 64-bit range and a missing message.
  for (const char* line : {R"({"jsonrpc":"2.0","result":1})", R"({"id":1,"result":1})", R"([{"jsonrpc":"2.0","id":1}])",
                           R"({"jsonrpc":"2.0","id":1.5})", R"({"jsonrpc":"2.0","id":1,"error":"bad"})",
                           R"({"jsonrpc":"2.0","id":1,"error":{"message":"m"}})",
                           R"({"jsonrpc":"2.0","id":1,"error":{"code":1.5,"message":"m"}})",
                           R"({"jsonrpc":"2.0","id":1,"error":{"code":9223372036854775808,"message":"m"}})",
                           R"({"jsonrpc":"2.0","id":1,"error":{"code":1}})", "{"}) {
    SCOPED_TRACE(line);
    EXPECT_THROW(JSONRPCResponse::decode(line), JsonRpcDecodingError);
  }
}

// What the server writes reads back as the record it was, and writes the same JSON again.
TEST(McpRecords, EveryRecordRoundTrips) {
  struct Case {
    const char* text;
    std::function<json(const json&)> roundTrip;
  };
  // Wraps a reader so that it parses and writes in one call, whatever record it returns. The
  // parameter's type is deduced from the function passed in, so a record whose fromJson were
  // overloaded could not be named in this table.
  auto through = [](auto decode) { return [=](const json& value) { return decode(value).toJson(); }; };
  // A missing listChanged and a false one must stay distinct, so both appear. A tool's inputSchema
  // may be the plain value true, and arguments may be a bare string.
  for (const auto& c : std::vector<Case>{
           {R"({"name":"quarnel-mcp","version":"0.2.0"})", through(ServerInfo::fromJson)},
           {"{}", through(ToolsCapability::fromJson)},
           {R"({"listChanged":false})", through(ToolsCapability::fromJson)},
           {"{}", through(ServerCapabilities::fromJson)},
           {R"({"tools":{"listChanged":false}})", through(ServerCapabilities::fromJson)},
           {R"({"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-03-26","serverInfo":{"name":"quarnel-mcp","version":"0.2.0"}})",
            through(InitializeResult::fromJson)},
           {R"({"description":"d","inputSchema":{"properties":{"a":{"type":"string"}},"type":"object"},"name":"t"})",
            through(ToolDescriptor::fromJson)},
           {R"({"tools":[]})", through(ToolsListResult::fromJson)},
           {R"({"tools":[{"description":"d","inputSchema":{},"name":"a"},{"description":"e","inputSchema":true,"name":"b"}]})",
            through(ToolsListResult::fromJson)},
           {R"({"content":[],"isError":false})", through(ToolsCallResult::fromJson)},
           {R"({"content":[{"text":"error:notFound","type":"text"},{"data":"QQ==","mimeType":"image/png","type":"image"}],"isError":true})",
            through(ToolsCallResult::fromJson)},
           {R"({"name":"run_test"})", through(ToolsCallParams::fromJson)},
           {R"({"arguments":{"projectName":"Shop","tests":["a"]},"name":"run_test"})", through(ToolsCallParams::fromJson)},
           {R"({"arguments":"text","name":"x"})", through(ToolsCallParams::fromJson)}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.roundTrip(json::parse(c.text)).dump(), c.text);
  }
}

TEST(McpRecords, AbsentOptionalsAndExtraKeysAreNeitherReadNorWritten) {
  // An unknown capability such as "prompts" is dropped on reading, and a null "tools" leaves the
  // same record as a default one.
  EXPECT_EQ(ServerCapabilities::fromJson(json::parse(R"({"tools":null,"prompts":{}})")), ServerCapabilities{});
  EXPECT_EQ(ToolsCallParams::fromJson(json::parse(R"({"name":"x","_meta":{"progressToken":1}})")).toJson().dump(),
            R"({"name":"x"})");
}

}  // namespace
}  // namespace quarnel::mcp
