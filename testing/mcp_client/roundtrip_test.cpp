// quarnel-mcp and a stand-in desktop application that the server starts itself, as it starts
// the real one: requests go out as files, envelopes come back, get_result follows them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "mcp/testing/server_process.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class RoundTripTest : public ::testing::Test {
 protected:
  // The body runs before any member is destroyed, so the home that holds the stop and pid files
  // still exists here.
  ~RoundTripTest() override { stopStandIn(); }

  // The stand-in ends by itself when idle; stopping it by its id keeps the test's end prompt.
  // The stop file ends any instance the server started that is still on its way up.
  void stopStandIn() {
    base::ensureDirectory(base::userStateDirectory());
    // Written before the pid is read: an instance that has no pid file yet still meets the stop
    // file in its own checks.
    base::writeFileAtomically(base::userStateDirectory() / "quarnel-standin.stop", "");
    auto pid = base::readFile(base::userStateDirectory() / "quarnel-standin.pid");
    if (!pid || pid->empty()) return;
    pid_t id = static_cast<pid_t>(std::stol(*pid));
    ::kill(id, SIGTERM);
    // Signal 0 only asks whether the process exists. 100 rounds of 50 ms bound the wait at about
    // five seconds.
    for (int i = 0; i < 100 && ::kill(id, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
  }

  // Sends one JSON-RPC request as one line and takes the next line as its answer, so calls must
  // not overlap. Without an answer the expectations fail and a null result is returned.
  json call(const std::string& tool, const json& arguments) {
    json request = {{"jsonrpc", "2.0"}, {"id", ++lastId}, {"method", "tools/call"},
                    {"params", {{"name", tool}, {"arguments", arguments}}}};
    server.sendLine(request.dump());
    auto line = server.readLine(60s);
    EXPECT_TRUE(line) << "no answer to " << tool;
    auto answer = line ? json::parse(*line) : json();
    EXPECT_EQ(answer["id"], lastId);
    return answer["result"];
  }
  static std::string text(const json& result, std::size_t block = 0) {
    return result["content"][block]["text"].get<std::string>();
  }
  // When nothing matches, the expectation fails and the returned id is empty.
  static std::string requestId(const std::string& answer) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(answer, match, std::regex("requestId: +([0-9a-f-]{36})"))) << answer;
    return match[1];
  }

  // Set before the server starts, which inherits it: the server starts the stand-in.
  struct LaunchesStandIn {
    LaunchesStandIn() {
      ::unsetenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
      ::setenv("QUARNEL_APP_PATH", QUARNEL_STANDIN_APP, 1);
    }
    ~LaunchesStandIn() { ::unsetenv("QUARNEL_APP_PATH"); }
  };

  testing::TemporaryHome home;
  LaunchesStandIn launchesStandIn;
  ServerProcess server{QUARNEL_MCP_BINARY, home.root() / "stderr.log"};
  int lastId = 0;
};

TEST_F(RoundTripTest, RunsTestsThroughTheApplicationAndReadsTheirTraces) {
  auto dispatched = text(call("run_test", {{"projectName", "FailShop"}, {"runAll", true}}));
  EXPECT_NE(dispatched.find(std::string("  Quarnel.app: ") + QUARNEL_STANDIN_APP + "\n"), std::string::npos) << dispatched;
  auto id = requestId(dispatched);

  // The 30 seconds the server may wait stay below the 60 that call() allows for a line.
  auto result = call("get_result", {{"requestId", id}, {"waitSeconds", 30}, {"includeStepTrace", true}});
  // An assertion that ends the test, because the blocks are indexed below.
  ASSERT_EQ(result["content"].size(), 5u) << result.dump();
  // The status line has 25 characters and two line breaks follow, so the envelope's JSON starts at
  // offset 27.
  EXPECT_EQ(text(result).substr(0, 27), "status: failed (terminal)\n\n");
  auto envelope = json::parse(text(result).substr(27));
  EXPECT_EQ(envelope["tests"][0]["steps"][1]["failureReason"], "A location permission dialog covered the screen");
  EXPECT_EQ(text(result, 1).substr(0, 35), "---\nIF THE FAILURE WAS AN OS INTERR");
  // Steps count from zero here: step 1 is the second one, which failed.
  EXPECT_EQ(text(result, 2),
            "step 1 screenshots (before, after) — corner brackets mark where Quarnel touched (drags also draw a line "
            "to the end point):");
  EXPECT_EQ(result["content"][3]["mimeType"], "image/jpeg");
  // A failed test run is still a successful tool call.
  EXPECT_EQ(result["isError"], false);

  auto status = text(call("get_status", json::object()));
  EXPECT_EQ(status.substr(0, 35), "Quarnel status (appRunning: true).\n");
  EXPECT_NE(status.find("\"requestId\":\"" + id + "\""), std::string::npos);
  auto context = call("describe_project", {{"projectName", "shop"}});
  EXPECT_EQ(context["isError"], false);
}

TEST_F(RoundTripTest, AnswersImportsExplorationsAndLibraryActions) {
  json steps = json::array({
      {{"type", "builtIn"}, {"parameters", {{"command", "terminateApplication"}}}},
      {{"type", "builtIn"}, {"parameters", {{"command", "openApplication"}}}},
      {{"type", "visualAssert"}, {"description", "Is the \"Home\" tab shown?"}},
      {{"type", "builtIn"}, {"parameters", {{"command", "terminateApplication"}}}},
  });
  std::vector<std::pair<std::string, std::string>> dispatched{
      {requestId(text(call("create_test", {{"projectName", "Shop"}, {"testName", "Home"}, {"interactions", steps},
                                           {"targetPlatform", "android"}, {"applicationId", "com.example.shop"},
                                           {"buildFirst", false}, {"autoRun", false}}))),
       "imported"},
      {requestId(text(call("explore_flow", {{"projectName", "Shop"}, {"goal", "Open the profile tab and check it"}}))),
       "authored"},
      {requestId(text(call("extract_udi", {{"projectName", "Shop"}, {"testName", "Log in"}, {"fromStep", 0},
                                           {"toStep", 1}, {"udiName", "Log in block"}}))),
       "extracted"},
      {requestId(text(call("reset_world_map", {{"projectName", "Shop"}}))), "deleted"},
  };
  for (const auto& [id, status] : dispatched) {
    SCOPED_TRACE(status);
    auto result = text(call("get_result", {{"requestId", id}, {"waitSeconds", 30}}));
    // Only the first line is compared, since the envelope follows it.
    EXPECT_EQ(result.substr(0, result.find('\n')), "status: " + status + " (terminal)");
  }
}

}  // namespace
}  // namespace quarnel::mcp
