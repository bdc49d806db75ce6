// quarnel-mcp as a coding client runs it: a child process spoken to over its standard input
// and output.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/result_envelope.hpp"
#include "mcp/quarnel_launcher.hpp"
#include "mcp/testing/server_process.hpp"
#include "mcp/testing/standin_application.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

std::string head(const std::string& text, const std::string& prefix) { return text.substr(0, prefix.size()); }
#define EXPECT_PREFIX(text, prefix) EXPECT_EQ(head(text, prefix), std::string(prefix))

using nlohmann::json;
using namespace std::chrono_literals;

class ServerProcessTest : public ::testing::Test {
 protected:
  json next() {
    auto line = server.readLine();
    EXPECT_TRUE(line) << "no answer from the server";
    return line ? json::parse(*line) : json();
  }
  std::string log() { return base::readFile(home.root() / "stderr.log").value_or(""); }

  // Set before the server starts, which inherits it: nothing may be started by accident.
  struct SuppressesLaunch {
    SuppressesLaunch() { ::setenv("QUARNEL_MCP_SUPPRESS_LAUNCH", "1", 1); }
    ~SuppressesLaunch() { ::unsetenv("QUARNEL_MCP_SUPPRESS_LAUNCH"); }
  };

  testing::TemporaryHome home;
  SuppressesLaunch suppressesLaunch;
  ServerProcess server{QUARNEL_MCP_BINARY, home.root() / "stderr.log"};
};

TEST_F(ServerProcessTest, AnswersTheProtocolMethodsInOrderAndExitsAtEndOfInput) {
  server.send(
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2099-01-01","clientInfo":{"name":"t"}}})"
      "\n\n"
      R"({"jsonrpc":"2.0","id":"l","method":"tools/list"})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":5}})"
      "\n\r\n[]\n"
      R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})"
      "\n"
      R"({"jsonrpc":"2.0","id":4,"method":"shutdown"})"
      "\n"
      R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":null})"
      "\n"
      R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{}})"
      "\n"
      R"({"jsonrpc":"2.0","id":7,"method":"ping"})"
      "\n"
      R"({"jsonrpc":"2.0","id":8,"method":"ping"})");  // no line feed: never handled
  server.closeInput();

  auto initialize = next();
  EXPECT_EQ(initialize["result"]["protocolVersion"], "2099-01-01");
  EXPECT_EQ(initialize["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":false}})"));
  EXPECT_EQ(initialize["result"]["serverInfo"], json::parse(R"({"name":"quarnel-mcp","version":"0.2.0"})"));
  auto list = next();
  EXPECT_EQ(list["id"], "l");
  ASSERT_EQ(list["result"]["tools"].size(), 12u);
  EXPECT_EQ(list["result"]["tools"][0]["name"], "cancel_run");
  EXPECT_EQ(next()["result"]["protocolVersion"], "2025-03-26");
  for (int i = 0; i < 2; ++i) {  // "\r" and a batch
    auto error = next();
    EXPECT_TRUE(error["id"].is_null());
    EXPECT_EQ(error["error"]["code"], -32700);
  }
  EXPECT_EQ(next()["error"], json::parse(R"({"code":-32601,"message":"Method not found: resources/list"})"));
  EXPECT_EQ(next(), json::parse(R"({"id":4,"jsonrpc":"2.0","result":{}})"));
  // The two tools/call answers run on their own threads and may pass the ping.
  std::map<json, json> answers;
  for (int i = 0; i < 3; ++i) {
    auto answer = next();
    answers[answer["id"]] = answer;
  }
  EXPECT_EQ(answers[5]["error"]["message"], "tools/call requires params");
  EXPECT_PREFIX(answers[6]["error"]["message"].get<std::string>(), "tools/call params malformed: ");
  EXPECT_EQ(answers[7]["result"], json::object());
  EXPECT_FALSE(server.readLine(2s));
  EXPECT_EQ(server.wait(), 0);

  auto text = log();
  EXPECT_NE(text.find("[INFO] initialize: protocolVersion requested=<none> → responding 2025-03-26\n"), std::string::npos);
  EXPECT_NE(text.find("[WARN] Notification notifications/cancelled raised error (no response sent): Method not "
                      "found: notifications/cancelled\n"),
            std::string::npos);
  EXPECT_NE(text.find("[INFO] stdin closed; exiting\n"), std::string::npos);
  auto file = base::readFile(core::AgentPaths::logsDirectory() / "mcp.log");
  ASSERT_TRUE(file);
  EXPECT_NE(file->find("[INFO] quarnel-mcp starting (quarnel-mcp v0.2.0)\n"), std::string::npos);
}

TEST_F(ServerProcessTest, ASlowCallDoesNotHoldBackLaterRequestsAndIsDrainedAtTheEnd) {
  // The long poll stays blocked until the test writes a terminal envelope, so the order of
  // the answers does not depend on timing.
  const std::string id = "0b5f8a3e-7c1d-4e2a-9f6b-3d8c2a1e4f70";
  server.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_result","arguments":)"
                  R"({"requestId":")" + id + R"(","waitSeconds":120}}})");
  // A long line arriving in pieces, then a request behind it.
  server.send("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\",\"params\":{\"pad\":\"" + std::string(3'000'000, 'x'));
  server.sendLine("\"}}");
  server.sendLine(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  EXPECT_EQ(next()["id"], 2);
  EXPECT_EQ(next()["id"], 3);
  server.closeInput();
  for (int i = 0; i < 600 && log().find("stdin closed; draining") == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_NE(log().find("[INFO] stdin closed; draining 1 in-flight tool call(s)\n"), std::string::npos);
  core::AgentPaths::ensureAgentResultsDirectoryExists();
  base::writeFileAtomically(core::AgentRunResult::fileURL(id), R"({"status":"passed"})");
  auto slow = next();
  EXPECT_EQ(slow["id"], 1);
  EXPECT_EQ(slow["result"]["content"][0]["text"].get<std::string>().substr(0, 26), "status: passed (terminal)\n");
  EXPECT_EQ(server.wait(), 0);
}

// Waiting get_result calls hold no thread: thousands wait at once, the server keeps to a few
// dozen threads meanwhile, and each answers when its own wait is over.
TEST_F(ServerProcessTest, ThousandsOfWaitingGetResultsKeepTheServerToAFewThreads) {
  constexpr int kCalls = 3000;
  std::string lines;
  for (int i = 0; i < kCalls; ++i)
    lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
             R"(,"method":"tools/call","params":{"name":"get_result","arguments":{"requestId":)"
             R"("0b5f8a3e-7c1d-4e2a-9f6b-3d8c2a1e4f7f","waitSeconds":3}}})" "\n";
  server.send(lines);
  auto threads = [&] {
    std::ifstream status("/proc/" + std::to_string(server.pid()) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return 0;
  };
  // Until the first answer, which comes when the first wait is over.
  int most = 0;
  std::optional<std::string> first;
  while (!(first = server.readLine(100ms))) most = std::max(most, threads());
  EXPECT_GT(most, 0);
  EXPECT_LE(most, 40);
  std::vector<std::string> answers{*first};
  for (int i = 1; i < kCalls; ++i) {
    auto line = server.readLine();
    ASSERT_TRUE(line) << i << " answers";
    answers.push_back(*line);
  }
  for (const auto& answer : answers) {
    auto text = json::parse(answer)["result"]["content"][0]["text"].get<std::string>();
    EXPECT_PREFIX(text, "error:unknown_request_id");
    EXPECT_EQ(json::parse(answer)["result"]["content"].size(), 1u);
  }
  server.closeInput();
  EXPECT_EQ(server.wait(), 0);
}

TEST_F(ServerProcessTest, ProgressNotificationsCarryTheTokenWithEscapedSlashes) {
  const std::string id = "0b5f8a3e-7c1d-4e2a-9f6b-3d8c2a1e4f71";
  core::AgentPaths::ensureAgentResultsDirectoryExists();
  base::writeFileAtomically(core::AgentRunResult::fileURL(id), R"({"status":"running","message":"a/b"})");
  server.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_result",)"
                  R"("_meta":{"progressToken":null},"arguments":{"requestId":")" + id + R"("}}})");
  server.sendLine(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_result",)"
                  R"("_meta":{"progressToken":7},"arguments":{"requestId":")" + id + R"("}}})");
  server.closeInput();
  std::vector<std::string> lines;
  while (auto line = server.readLine(10s)) lines.push_back(*line);
  ASSERT_EQ(lines.size(), 3u);  // two notifications and the one answer
  int notifications = 0;
  for (const auto& line : lines) {
    auto message = json::parse(line);
    if (message.contains("id")) {
      EXPECT_PREFIX(message["result"]["content"][0]["text"].get<std::string>(), "status: running (N");
      continue;
    }
    ++notifications;
    EXPECT_NE(line.find(R"("method":"notifications\/progress")"), std::string::npos) << line;
    EXPECT_NE(line.find(R"("message":"running — a\/b")"), std::string::npos) << line;
    EXPECT_EQ(message["params"]["progress"], 1);
    EXPECT_FALSE(message["params"].contains("total"));
    EXPECT_TRUE(message["params"]["progressToken"].is_null() || message["params"]["progressToken"] == 7);
  }
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(server.wait(), 0);
}

// A refused budget is named as the agent sent it: all the digits that tell it from 1, and an
// exponent only for the very small.
TEST_F(ServerProcessTest, ExploreFlowNamesARefusedBudgetExactlyAsSent) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0", "0.0"},
      {"0.5", "0.5"},
      {"0.9999999999999999", "0.9999999999999999"},
      {"0.1234567890123456", "0.1234567890123456"},
      {"0.0001", "0.0001"},
      {"0.00001", "1e-05"},
      {"-1000000000000000", "-1000000000000000.0"},
      {"-2.5", "-2.5"},
      {"-9007199254740992", "-9007199254740992.0"},
      {"-9007199254740994", "-9.007199254740994e+15"},
  };
  int id = 0;
  for (const auto& [sent, shown] : cases) {
    server.sendLine(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
                    R"(,"method":"tools/call","params":{"name":"explore_flow","arguments":{"projectName":"Shop",)"
                    R"("goal":"Open the Me tab and see the profile","maxCreditSpend":)" + sent + "}}}");
    auto answer = next();
    EXPECT_EQ(answer["result"]["isError"], true) << sent;
    EXPECT_NE(answer["result"]["content"][0]["text"].get<std::string>().find("(you sent " + shown + ")."),
              std::string::npos)
        << sent << ": " << answer.dump();
  }
  server.closeInput();
  EXPECT_EQ(server.wait(), 0);
}

// An envelope may name its capture session relative to where the server runs: the trace
// answer names the manifest it looked for in full.
TEST_F(ServerProcessTest, AStepTraceNamesTheManifestItLookedForInFull) {
  const std::string id = "0b5f8a3e-7c1d-4e2a-9f6b-3d8c2a1e4f73";
  core::AgentPaths::ensureAgentResultsDirectoryExists();
  base::writeFileAtomically(core::AgentRunResult::fileURL(id),
                            R"({"status":"failed","trace":{"artifactsDir":"no-such-run/s","failedStepIndex":1}})");
  server.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_result",)"
                  R"("arguments":{"requestId":")" + id + R"(","includeStepTrace":true}}})");
  auto content = next()["result"]["content"];
  ASSERT_EQ(content.size(), 2u) << content.dump();
  EXPECT_EQ(content[1]["text"], "(no capture manifest at " +
                                    (std::filesystem::current_path() / "no-such-run/s/session.json").string() +
                                    " — the run may predate capture, or capture was disabled)");
  server.closeInput();
  EXPECT_EQ(server.wait(), 0);
}

// Project names match as a reader sees them: "Café" with its accent as one character, asked
// for with the letter and a combining accent, in capitals, is the same project.
TEST_F(ServerProcessTest, DescribeProjectFindsANameWrittenWithCombiningAccents) {
  core::AgentPaths::ensureAgentMCPDirectoryExists();
  base::writeFileAtomically(core::AgentPaths::agentContextFile(),
                            R"({"schemaVersion":1,"updatedAt":"2026-01-01T00:00:00Z","projects":[)"
                            R"({"name":"Café","platform":"iOS"},{"name":"Admin"}]})");
  for (const char* asked : {"CAFE\u0301", "caf\u00e9"}) {
    server.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"describe_project",)"
                    R"("arguments":{"projectName":")" + std::string(asked) + R"("}}})");
    auto result = next()["result"];
    ASSERT_EQ(result["isError"], false) << asked << ": " << result.dump();
    auto text = result["content"][0]["text"].get<std::string>();
    auto payload = json::parse(text.substr(text.find("\n\n") + 2));
    EXPECT_EQ(payload["project"]["name"], "Caf\u00e9") << asked;
    EXPECT_EQ(payload["otherProjects"], json::parse(R"([{"name":"Admin","platform":null,"testCount":0}])")) << asked;
  }
  server.closeInput();
  EXPECT_EQ(server.wait(), 0);
}

// The envelope turns terminal while a get_result waits, rewritten within one tick of the file
// system's clock at the same size as the version it replaces: the answer is the terminal
// envelope at once, not the version before it when the wait runs out.
TEST_F(ServerProcessTest, AWaitingGetResultAnswersTheEnvelopeAsWrittenAtOnce) {
  const std::string id = "0b5f8a3e-7c1d-4e2a-9f6b-3d8c2a1e4f72";
  const auto file = core::AgentRunResult::fileURL(id);
  core::AgentPaths::ensureAgentResultsDirectoryExists();
  const std::string running = R"({"status":"running","message":"x"})";
  const std::string passed = R"({"status":"passed","message":"xy"})";
  ASSERT_EQ(running.size(), passed.size());
  base::writeFileAtomically(file, running);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  server.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_result",)"
                  R"("_meta":{"progressToken":1},"arguments":{"requestId":")" + id + R"(","waitSeconds":120}}})");
  auto progress = server.readLine(10s);  // the server has read the running envelope
  ASSERT_TRUE(progress);
  ASSERT_NE(progress->find("notifications\\/progress"), std::string::npos) << *progress;
  base::writeFileAtomically(file, passed);
  timespec times[2] = {info.st_atim, info.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto answer = server.readLine(20s);
  ASSERT_TRUE(answer) << "no answer while the envelope was terminal";
  EXPECT_PREFIX(json::parse(*answer)["result"]["content"][0]["text"].get<std::string>(),
                "status: passed (terminal)\n\n" + passed);
  server.closeInput();
  EXPECT_EQ(server.wait(), 0);
}

// The application the server starts must not reach the protocol stream: a stand-in that
// writes to its standard output and error, then notes that it has, and exits.
TEST(ServerProcessLaunch, TheStartedApplicationCannotWriteIntoTheProtocolStream) {
  testing::TemporaryHome home;
  auto app = home.root() / "noisy app";
  auto marker = home.root() / "noisy.done";
  base::writeFileAtomically(app, "#!/bin/sh\necho not-json\necho not-json >&2\ntouch '" + marker.string() + "'\n");
  std::filesystem::permissions(app, std::filesystem::perms::owner_all);
  ::unsetenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
  ::setenv("QUARNEL_APP_PATH", app.c_str(), 1);
  ServerProcess server{QUARNEL_MCP_BINARY, home.root() / "stderr.log"};
  ::unsetenv("QUARNEL_APP_PATH");

  server.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_test","arguments":)"
                  R"({"projectName":"Shop","runAll":true}}})");
  auto dispatched = server.readLine();
  ASSERT_TRUE(dispatched);
  EXPECT_EQ(json::parse(*dispatched)["id"], 1);
  for (int i = 0; i < 600 && !std::filesystem::exists(marker); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(marker)) << "the application was not started";
  server.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  auto line = server.readLine();
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, R"({"id":2,"jsonrpc":"2.0","result":{}})");
  server.closeInput();
  EXPECT_FALSE(server.readLine());
  EXPECT_EQ(server.wait(), 0);
  EXPECT_EQ(base::readFile(home.root() / "stderr.log").value_or("").find("not-json"), std::string::npos);
}

// Two servers of one home asked at the same moment start one program between them, also when
// the program takes a while before it records itself; a server asked once it runs starts none.
TEST(ServerProcessLaunch, TwoServersStartedAtOnceStartOneProgram) {
  testing::TemporaryHome home;
  auto app = home.root() / "slow app";
  auto starts = home.root() / "starts.txt";
  base::writeFileAtomically(app, standInScript(app, starts, "sleep 1"));
  std::filesystem::permissions(app, std::filesystem::perms::owner_all);
  ::unsetenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
  ::setenv("QUARNEL_APP_PATH", app.c_str(), 1);
  auto startedPids = [&] {
    std::vector<int> pids;
    std::istringstream lines(base::readFile(starts).value_or(""));
    for (int pid; lines >> pid;) pids.push_back(pid);
    return pids;
  };
  const std::string runTest = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"run_test",)"
                              R"("arguments":{"projectName":"Shop","runAll":true}}})";
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE(attempt);
    {
      ServerProcess first{QUARNEL_MCP_BINARY, home.root() / "first.log"};
      ServerProcess second{QUARNEL_MCP_BINARY, home.root() / "second.log"};
      first.sendLine(runTest);
      second.sendLine(runTest);
      EXPECT_TRUE(first.readLine());
      EXPECT_TRUE(second.readLine());
    }
    bool recorded = false;
    for (int i = 0; i < 200 && !(recorded = QuarnelLauncher::instanceRecordedHere()); ++i) std::this_thread::sleep_for(25ms);
    EXPECT_TRUE(recorded);
    {
      ServerProcess later{QUARNEL_MCP_BINARY, home.root() / "later.log"};
      later.sendLine(runTest);
      EXPECT_TRUE(later.readLine());
    }
    auto pids = startedPids();
    EXPECT_EQ(pids.size(), 1u);
    for (int pid : pids) ::kill(pid, SIGKILL);
    for (int pid : pids)
      for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(25ms);
    // A fresh start for the next attempt: no instance, no recent start.
    std::filesystem::remove_all(core::AgentPaths::applicationSupport() / "Claims");
    std::filesystem::remove(QuarnelLauncher::launchStartedFile());
    std::filesystem::remove(starts);
  }
  ::unsetenv("QUARNEL_APP_PATH");
}

}  // namespace
}  // namespace quarnel::mcp
