// The protocol loop in process, over pipes, with a small line limit: a line past the limit is
// refused once, as a whole, and the requests around it are answered as usual.
#include "mcp/server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/json_text.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/progress_reporter.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

using nlohmann::json;

// Runs a server on pipes until its input ends, its output read meanwhile, so nothing here
// waits on time and an answer may be larger than a pipe holds. The output as it came.
std::string serveText(const std::vector<std::string>& chunks, std::size_t maxLineBytes, const ToolRegistry& registry = {}) {
  int input[2], output[2];
  EXPECT_EQ(::pipe(input), 0);
  EXPECT_EQ(::pipe(output), 0);
  std::string text;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  });
  std::thread loop([&] {
    MCPServer server(registry, ServerInfo{"quarnel-mcp", "0.2.0"}, input[0], output[1], maxLineBytes);
    server.run();
  });
  for (const auto& chunk : chunks) {
    std::size_t offset = 0;
    while (offset < chunk.size()) {
      auto written = ::write(input[1], chunk.data() + offset, chunk.size() - offset);
      if (written <= 0) break;
      offset += static_cast<std::size_t>(written);
    }
  }
  ::close(input[1]);
  loop.join();
  ::close(input[0]);
  ::close(output[1]);
  reader.join();
  ::close(output[0]);
  return text;
}

std::vector<json> serve(const std::vector<std::string>& chunks, std::size_t maxLineBytes) {
  const std::string text = serveText(chunks, maxLineBytes);
  std::vector<json> answers;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    answers.push_back(json::parse(text.substr(start, end - start)));
  return answers;
}

std::string ping(int id) { return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})" "\n"; }

TEST(MCPServerLoop, RefusesALineLongerThanTheLimitOnceAndGoesOn) {
  testing::TemporaryHome home;
  const std::string pad(1000, 'x');
  // The long line comes in pieces, each shorter than the limit, and its end shares a write
  // with the next request; however the reads cut them, the line is refused as a whole.
  auto answers = serve({ping(1), "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\",\"params\":\"" + pad,
                        pad + pad, pad + "\"}\n" + ping(3), ping(4)},
                       2048);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0]["id"], 1);
  EXPECT_TRUE(answers[1]["id"].is_null());
  EXPECT_EQ(answers[1]["error"]["code"], -32700);
  EXPECT_EQ(answers[2]["id"], 3);
  EXPECT_EQ(answers[3]["id"], 4);
}

TEST(MCPServerLoop, AnswersALongLineThatStaysWithinTheLimit) {
  testing::TemporaryHome home;
  std::string line = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":")" + std::string(20'000, 'y') + "\"}\n";
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < line.size(); at += 7) pieces.push_back(line.substr(at, 7));
  auto answers = serve(pieces, 1 << 20);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], json::parse(R"({"id":1,"jsonrpc":"2.0","result":{}})"));
}

// A tool's answer far larger than a pipe holds goes out in pieces, yet as the one line, byte for
// byte, that encoding the whole response gives.
TEST(MCPServerLoop, WritesALargeToolAnswerAsTheLineEncodingGives) {
  testing::TemporaryHome home;
  std::string answer;
  for (int i = 0; i < 60000; ++i) answer += i % 5 == 0 ? "path/to \"x\"\n\t\u00e9\xF0\x9F\x98\x80" : i % 13 == 0 ? "\xFF\xC3" : "word ";
  ToolRegistry registry;
  registry.registerTool(std::make_shared<BasicTool>(
      "large", "answers at length", [] { return json{{"type", "object"}}; },
      [&](const json*) { return ToolsCallResult::text(answer); }));
  const std::string call = R"({"jsonrpc":"2.0","id":"a/1","method":"tools/call","params":{"name":"large"}})" "\n";
  const std::string text = serveText({call, ping(2)}, 1 << 20, registry);
  const std::string expected =
      JSONRPCResponse::success(JSONRPCID{std::string("a/1")}, base::writeJson(ToolsCallResult::text(answer).toJson())).encode();
  ASSERT_GT(expected.size(), 256 * 1024u);
  // The ping is answered inline, the call on its own thread: either may come first.
  const std::string pong = R"({"id":2,"jsonrpc":"2.0","result":{}})";
  EXPECT_TRUE(text == expected + "\n" + pong + "\n" || text == pong + "\n" + expected + "\n");
}

// While one call's long answer fills the pipe nobody reads yet (the answer holds the output),
// another call's progress is handed on and its emit returns at once; the line goes out later.
TEST(MCPServerLoop, ProgressNeverWaitsForTheOutputAnotherAnswerHolds) {
  testing::TemporaryHome home;
  int input[2], output[2];
  ASSERT_EQ(::pipe(input), 0);
  ASSERT_EQ(::pipe(output), 0);
  const int capacity = ::fcntl(output[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  std::mutex mutex;
  std::condition_variable changed;
  bool emitted = false;
  ToolRegistry registry;
  registry.registerTool(std::make_shared<BasicTool>(
      "large", "answers past a full pipe", [] { return json{{"type", "object"}}; },
      [&](const json*) { return ToolsCallResult::text(std::string(std::size_t(capacity) * 4, 'x')); }));
  registry.registerTool(std::make_shared<BasicTool>(
      "progress", "tells its progress once the pipe is full", [] { return json{{"type", "object"}}; },
      [&](const json*) {
        // The large answer is under way once the pipe holds all it can.
        for (int queued = 0; ::ioctl(output[0], FIONREAD, &queued) == 0 && queued < capacity;)
          std::this_thread::yield();
        ProgressReporter::current()->emit(1, std::nullopt, "halfway");
        {
          std::lock_guard lock(mutex);
          emitted = true;
        }
        changed.notify_all();
        return ToolsCallResult::text("done");
      }));
  std::thread loop([&] {
    MCPServer server(registry, ServerInfo{"quarnel-mcp", "0.2.0"}, input[0], output[1], 1 << 20);
    server.run();
  });
  const std::string calls =
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"large"}})" "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"progress","_meta":{"progressToken":"p"}}})" "\n";
  ASSERT_EQ(::write(input[1], calls.data(), calls.size()), static_cast<ssize_t>(calls.size()));
  bool returned;
  {
    std::unique_lock lock(mutex);
    returned = changed.wait_for(lock, std::chrono::seconds(20), [&] { return emitted; });
  }
  EXPECT_TRUE(returned) << "emit waited for the output";

  std::string text;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, count);
  });
  ::close(input[1]);
  loop.join();
  ::close(input[0]);
  ::close(output[1]);
  reader.join();
  ::close(output[0]);
  EXPECT_NE(text.find(R"("method":"notifications\/progress")"), std::string::npos);
  EXPECT_NE(text.find(R"("message":"halfway")"), std::string::npos);
  EXPECT_NE(text.find(R"({"id":2,)"), std::string::npos);
}

// Every tools/list asks the registry again, so a schema reads as it is at that moment.
TEST(MCPServerLoop, EveryToolsListReadsTheSchemasAtThatMoment) {
  testing::TemporaryHome home;
  std::atomic<int> reads{0};
  ToolRegistry registry;
  registry.registerTool(std::make_shared<BasicTool>(
      "counted", "tells how often its schema was read",
      [&] { return json{{"type", "object"}, {"description", std::to_string(++reads)}}; },
      [](const json*) { return ToolsCallResult::text(""); }));
  const std::string list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
  const std::string text = serveText({list, list}, 1 << 20, registry);
  std::vector<std::string> seen;
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    seen.push_back(json::parse(text.substr(start, end - start))["result"]["tools"][0]["inputSchema"]["description"]);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace quarnel::mcp
