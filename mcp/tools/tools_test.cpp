// The tools called in process, as the registry calls them, against a temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "core/agent_paths.hpp"
#include "core/library_request.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"
#include "core/testing/validator_roads.hpp"
#include "mcp/client_identity.hpp"
#include "mcp/testing/test_clock.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/progress_reporter.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

// substr stops at the end of the text, so a text shorter than the prefix fails the comparison and
// is printed whole instead of throwing.
std::string head(const std::string& text, const std::string& prefix) { return text.substr(0, prefix.size()); }
#define EXPECT_PREFIX(text, prefix) EXPECT_EQ(head(text, prefix), std::string(prefix))

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Whether an application is installed or running, as the test decides; nothing is started.
class StandInLauncher final : public AppLauncher {
 public:
  // Left empty, this makes findQuarnelApp answer nullopt, which is how a test reaches the "<not
  // found>" answer.
  std::optional<fs::path> app;
  bool running = false;
  // Mutable because launch is const in the interface and still has to count.
  mutable int launches = 0;
  std::optional<fs::path> findQuarnelApp() const override { return app; }
  bool launch(const fs::path&) const override {
    ++launches;
    return true;
  }
  bool isRunning() const override { return running; }
};

// googletest builds a new fixture for each test, so files, clock, launcher and registry start
// fresh every time. The environment refers to the fixture's own launcher, which is why a test can
// change launcher.app or launcher.running after the tools are registered and the next call sees
// it.
class ToolsTest : public ::testing::Test {
 protected:
  ToolsTest() {
    for (auto& tool : makeTools(environment)) registry.registerTool(tool);
  }
  // No arguments and an empty object stay two different calls: nullopt is passed on as nullopt,
  // while any JSON value is converted first, even an array.
  ToolsCallResult call(const std::string& name, std::optional<json> arguments) {
    if (!arguments) return registry.call(name, std::nullopt);
    return registry.call(name, core::AnyCodable::fromJson(*arguments));
  }
  // Checks the error flag in both directions, so an unexpected error answer fails here even if the
  // caller looks at nothing but the text. The check is not fatal: the text is still returned and
  // the caller's own comparison runs too. Only the first content part is read.
  std::string text(const std::string& name, std::optional<json> arguments, bool wantError = false) {
    auto result = call(name, std::move(arguments));
    EXPECT_EQ(result.isError, wantError);
    return *result.content.at(0).textValue();
  }
  // The pattern admits lower-case hex digits alone, so it also checks the form in which ids are
  // issued. Without a match the expectation fails and the result is an empty string.
  std::string requestIdIn(const std::string& answer) {
    std::smatch match;
    EXPECT_TRUE(std::regex_search(answer, match, std::regex("requestId: +([0-9a-f-]{36})")));
    return match[1];
  }
  // The envelope must exist already, since the optional is dereferenced without a check.
  json envelopeOf(const std::string& id) { return base::parseJson(*base::readFile(core::AgentRunResult::fileURL(id))); }
  void writeEnvelope(const std::string& id, const json& value) {
    core::AgentPaths::ensureAgentResultsDirectoryExists();
    base::writeFileAtomically(core::AgentRunResult::fileURL(id), base::writeJson(value));
  }
  // Tells protocol errors from tool errors: a thrown JSONRPCError gives its code, while a call
  // that returns gives 0, even if its result is marked as an error.
  int errorCode(const std::string& name, std::optional<json> arguments) {
    try {
      call(name, std::move(arguments));
    } catch (const JSONRPCError& error) {
      return static_cast<int>(error.code());
    }
    return 0;
  }

  // Members are built in this order and destroyed in reverse, so the temporary home is there
  // before the others and outlasts them. The environment has to follow the clock and the launcher
  // it is made from.
  testing::TemporaryHome home;
  ScriptedClock clock{std::chrono::system_clock::now()};
  StandInLauncher launcher;
  ToolEnvironment environment{clock, launcher};
  ToolRegistry registry;
};

// makeTools lists health first, yet the descriptors come out sorted by name, so a new tool belongs
// at its alphabetical place in this list.
TEST_F(ToolsTest, ListsTwelveToolsByName) {
  std::vector<std::string> names;
  for (const auto& descriptor : registry.descriptors()) names.push_back(descriptor.name);
  EXPECT_EQ(names, (std::vector<std::string>{"cancel_run", "create_test", "delete_udi", "describe_project",
                                             "explore_flow", "extract_udi", "get_result", "get_status", "health",
                                             "list_interaction_types", "reset_world_map", "run_test"}));
  try {
    // Tool names are matched with their case: "health" is registered, "Health" is not.
    call("Health", std::nullopt);
    FAIL();
  } catch (const JSONRPCError& error) {
    EXPECT_EQ(error.code(), -32602);
    EXPECT_EQ(error.message(), "Unknown tool: Health");
  }
}

TEST_F(ToolsTest, ToolsThatNeedAnObjectRefuseOtherArgumentsAsProtocolErrors) {
  // Both absent arguments and an array are refused by throwing, before there is any tool result.
  for (const char* name : {"run_test", "create_test", "get_result", "cancel_run", "explore_flow"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorCode(name, std::nullopt), -32602);
    EXPECT_EQ(errorCode(name, json::array()), -32602);
  }
  // reset_world_map takes the other way: missing arguments give an ordinary result marked as an
  // error, with a text the agent can read.
  EXPECT_EQ(text("reset_world_map", std::nullopt, true), "error:invalid_arguments\n\nreset_world_map requires projectName.");
}

TEST_F(ToolsTest, RunTestChecksItsTargetBeforeWritingAnything) {
  struct Case {
    json arguments;
    std::string explanation;
  };
  // A target counts as sent by its kind, before its content is judged. A plain string for
  // testNames is no list and runAll:false picks nothing, so together they read as "none". An empty
  // suiteName does count as sent: next to testNames it is a conflict, and alone it gets its own
  // message. One empty name refuses the list even beside a good one.
  for (const auto& [arguments, explanation] : std::vector<Case>{
           {json::object(), "'projectName' is required and must be non-empty. Use the exact project name as it "
                            "appears in Quarnel's project list."},
           {{{"projectName", "Shop"}, {"testNames", {"a"}}, {"runAll", true}},
            "Specify exactly one of testNames, suiteName, runAll:true. You sent: testNames, runAll."},
           {{{"projectName", "Shop"}, {"runAll", false}, {"testNames", "a"}},
            "Specify exactly one of testNames, suiteName, runAll:true. You sent: none."},
           {{{"projectName", "Shop"}, {"testNames", {"a"}}, {"suiteName", ""}},
            "Specify exactly one of testNames, suiteName, runAll:true. You sent: testNames, suiteName."},
           {{{"projectName", "Shop"}, {"testNames", {"a", ""}}}, "testNames must contain at least one non-empty test name."},
           {{{"projectName", "Shop"}, {"suiteName", ""}}, "suiteName must be non-empty."}}) {
    SCOPED_TRACE(arguments.dump());
    EXPECT_EQ(text("run_test", arguments, true), "error:invalid_arguments\n\n" + explanation);
  }
  // A missing directory and an empty one both mean that nothing was written. The existence check
  // has to come first, because is_empty throws for a path that does not exist.
  EXPECT_FALSE(fs::exists(core::AgentPaths::agentRunRequestsDirectory()) &&
               !fs::is_empty(core::AgentPaths::agentRunRequestsDirectory()));
}

TEST_F(ToolsTest, RunTestWritesTheRequestAndStartsTheApplication) {
  // Set through a static call, not through the environment; the stored request has to carry it as
  // clientName.
  ClientIdentity::setName("claude-code");
  // With a path here the launcher finds an application, so the call goes on to launch it and the
  // answer shows this path.
  launcher.app = "/opt/quarnel/quarnel";
  auto answer = text("run_test", json{{"projectName", "Shop"},
                                      {"testNames", {"Log in", "Pay"}},
                                      {"params", {{"n", 3}}},
                                      {"targetPlatform", "ios"},
                                      {"simulatorUDID", "  1234  "}});
  auto id = requestIdIn(answer);
  EXPECT_NE(answer.find("  Target:      tests: 'Log in', 'Pay'\n"), std::string::npos);
  EXPECT_NE(answer.find("  Quarnel.app: /opt/quarnel/quarnel\n"), std::string::npos);
  EXPECT_NE(answer.find("Next: call get_result {\"requestId\":\"" + id + "\",\"waitSeconds\":120} and repeat"),
            std::string::npos);
  EXPECT_EQ(launcher.launches, 1);
  // Reads the request back from disk, so the checks below cover what was stored and not just what
  // the answer claims.
  auto request = core::AgentRunRequest::read(core::AgentRunRequest::fileURL(id));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, core::AgentRunRequest::Target::testsByName({"Log in", "Pay"}));
  EXPECT_FALSE(request->params);  // a number among the values voids them, without an error
  EXPECT_EQ(request->targetPlatform, "ios");
  // The padding around the identifier is gone: "  1234  " is stored as "1234".
  EXPECT_EQ(request->simulatorUDID, "1234");
  EXPECT_EQ(request->clientName, "claude-code");

  // Without an application the request is still accepted: text expects no error here, and the
  // failed launch shows up as a line in the answer.
  launcher.app.reset();
  answer = text("run_test", json{{"projectName", "Shop"}, {"runAll", true}, {"buildFirst", false}});
  EXPECT_NE(answer.find("  buildFirst:  false (runs the binary already on the device)\n"), std::string::npos);
  EXPECT_NE(answer.find("  Quarnel.app: <not found>  (LAUNCH FAILED — open Quarnel manually)\n"), std::string::npos);
}

TEST_F(ToolsTest, LibraryToolsTrimLabelsAndCheckRanges) {
  // Two things are wrong here, the absent udiName and the reversed range 4 to 3. The missing
  // argument is reported, so presence is checked before the range.
  EXPECT_EQ(text("extract_udi",
                 json{{"projectName", "Shop"}, {"testName", "Pay"}, {"fromStep", 4}, {"toStep", 3}},
                 true),
            "error:invalid_arguments\n\nextract_udi requires projectName, testName, fromStep, toStep, and udiName.");
  // -1 is a whole number, so it passes the presence check and fails on the range.
  EXPECT_PREFIX(text("extract_udi",
                 json{{"projectName", "Shop"}, {"testName", "Pay"}, {"fromStep", -1}, {"toStep", 3}, {"udiName", "x"}},
                 true)
                , "error:invalid_arguments\n\nStep range must satisfy 0 <= fromStep ");
  // 2.5 is no whole number and therefore counts as absent, so the message is the one for missing
  // arguments and not the one for the range.
  EXPECT_PREFIX(text("extract_udi",
                 json{{"projectName", "Shop"}, {"testName", "Pay"}, {"fromStep", 2.5}, {"toStep", 3}, {"udiName", "x"}},
                 true)
                , "error:invalid_arguments\n\nextract_udi requires projectN");
  // Each argument here tests one reading rule. 2.0 is taken as the whole number 2, udiName loses
  // the white space around it, and the string "true" is no boolean, so overwrite stays false.
  // projectName is stored with its spaces.
  auto answer = text("extract_udi", json{{"projectName", " Shop "},
                                         {"testName", "Pay"},
                                         {"fromStep", 2.0},
                                         {"toStep", 4},
                                         {"udiName", "  Fill address \n"},
                                         {"overwrite", "true"}});
  auto request = core::AgentLibraryRequest::read(core::AgentLibraryRequest::fileURL(requestIdIn(answer)));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->projectName, " Shop ");
  EXPECT_EQ(request->fromStep, 2);
  EXPECT_EQ(request->udiName, "Fill address");
  EXPECT_FALSE(request->overwrite);
  EXPECT_NE(answer.find("{\"type\":\"userDefined\",\"udiName\":\"Fill address\"}."), std::string::npos);

  // Unlike extract_udi above, reset_world_map trims the project name before storing it.
  answer = text("reset_world_map", json{{"projectName", "  Shop  "}});
  request = core::AgentLibraryRequest::read(core::AgentLibraryRequest::fileURL(requestIdIn(answer)));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->action, "resetWorldMap");
  EXPECT_EQ(request->projectName, "Shop");
  EXPECT_FALSE(request->testName);
  // A name of nothing but spaces is empty once trimmed and is refused like a missing one.
  EXPECT_EQ(text("delete_udi", json{{"udiName", " "}}, true), "error:invalid_arguments\n\ndelete_udi requires udiName.");
}

TEST_F(ToolsTest, ExploreFlowChecksGoalAndBudget) {
  // "ninechars" has nine letters. The line breaks and spaces around it would take the text past
  // ten, so this refusal shows that the padding is not counted.
  json base = {{"projectName", "Shop"}, {"goal", "\n  ninechars \n"}};
  EXPECT_PREFIX(text("explore_flow", base, true), "error:invalid_arguments\n\n'goal' is");
  // Characters as a reader counts them: nine accented letters written with combining accents
  // are nine, not eighteen; five skin-toned thumbs are five.
  for (const char* shortGoal : {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
                                "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD"
                                "\U0001F44D\U0001F3FD"}) {
    base["goal"] = shortGoal;
    EXPECT_PREFIX(text("explore_flow", base, true), "error:invalid_arguments\n\n'goal' is");
  }
  // Ten letters inside the same padding are just enough, which fixes the lower limit from the
  // other side.
  base["goal"] = "\n  tenletters\n";
  // The goal is now good, so the refusal comes from the budget, and the answer repeats the number
  // as it was sent.
  base["maxCreditSpend"] = 0.99;
  EXPECT_NE(text("explore_flow", base, true).find("(you sent 0.99)"), std::string::npos);
  // A string is no number, so the budget counts as absent: the call succeeds and the answer calls
  // it uncapped.
  base["maxCreditSpend"] = "50";
  // Two empty strings that are treated differently: resumeFromTestId is left out of the stored
  // request, while testName is kept as "".
  base["resumeFromTestId"] = "";
  base["testName"] = "";
  auto answer = text("explore_flow", base);
  EXPECT_NE(answer.find("  Budget:      UNCAPPED — consider setting maxCreditSpend\n"), std::string::npos);
  auto id = requestIdIn(answer);
  // Explore requests lie in the same directory as run requests and are told apart by their file
  // suffix.
  auto stored = base::parseJson(*base::readFile(core::AgentPaths::agentRunRequestsDirectory() / (id + ".explorerequest.json")));
  // The goal is trimmed for counting only; the file holds it as sent.
  EXPECT_EQ(stored["goal"], "\n  tenletters\n");
  EXPECT_EQ(stored["testName"], "");
  EXPECT_FALSE(stored.contains("resumeFromTestId"));
  // The answer shows the budget in whole credits, so 99.6 reads as 100.
  base["maxCreditSpend"] = 99.6;
  EXPECT_NE(text("explore_flow", base).find("  Budget:      100 credits\n"), std::string::npos);
}

TEST_F(ToolsTest, CancelRunSettlesAWaitingRequestOrLeavesAMarker) {
  // The id becomes part of file names, so text that is no UUID is turned away first and repeated
  // in the message.
  EXPECT_EQ(text("cancel_run", json{{"requestId", "../../x"}}, true),
            "error:invalid_request_id\n\nrequestId must be the UUID returned by create_test/run_test. Got: '../../x'");
  // The number 5 is no string and counts as absent, hence '<missing>'. rfind takes the last "Got:
  // " so that the rest of the message does not matter.
  auto missingId = text("cancel_run", json{{"requestId", 5}}, true);
  EXPECT_EQ(missingId.substr(missingId.rfind("Got: ")), "Got: '<missing>'");
  // No application is set, so the request stays on disk waiting, which is the state that
  // cancel_run can settle by itself.
  auto id = requestIdIn(text("run_test", json{{"projectName", "Shop"}, {"runAll", true}}));
  // The files are named with the lower-case id. The call in capitals must find them, and the
  // answer must give the id back in lower case.
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(text("cancel_run", json{{"requestId", upper}}),
            "Run request " + id + " cancelled (Quarnel had not picked it up yet). get_result now reports status \"cancelled\".");
  // The waiting request is gone and a terminal envelope stands in its place, so there is nothing
  // left to pick up and get_result has an end to report.
  EXPECT_FALSE(fs::exists(core::AgentRunRequest::fileURL(id)));
  auto envelope = envelopeOf(id);
  EXPECT_EQ(envelope["status"], "cancelled");
  EXPECT_EQ(envelope["terminal"], true);
  EXPECT_EQ(envelope["source"], "run_test");
  EXPECT_PREFIX(text("get_result", json{{"requestId", id}}), "status: cancelled (terminal)\n\n");

  // Cancelled already: the truth, and no marker that could never land.
  EXPECT_EQ(text("cancel_run", json{{"requestId", upper}}),
            "Run request " + id + " already finished with status \"cancelled\"; there is nothing to cancel. "
            "get_result reports its result.");
  EXPECT_FALSE(fs::exists(core::AgentPaths::agentRunRequestsDirectory() / (id + ".cancel")));
}

TEST_F(ToolsTest, CancelRunTellsUnknownFinishedAndLiveRequestsApart) {
  const fs::path requests = core::AgentPaths::agentRunRequestsDirectory();
  // prepare lays down the files for one state of a request. answerStart is the expected beginning
  // of the answer, with %ID standing for the id, and marker says whether a .cancel file must be
  // there afterwards.
  struct Case {
    const char* what;
    std::function<void(const std::string& id)> prepare;
    std::string answerStart;
    bool isError;
    bool marker;
  };
  // An id without any file is an error, and a finished run gets a plain answer without a marker.
  // The remaining states show that the request is or may be live, so they leave a marker. A final
  // status such as "passed" ends a run even where the envelope has no terminal field.
  const std::vector<Case> cases{
      {"never issued", [](const std::string&) {}, "error:unknown_request_id\n\nNo request or result for requestId ",
       true, false},
      {"finished", [&](const std::string& id) { writeEnvelope(id, {{"status", "failed"}, {"terminal", true}}); },
       "Run request %ID already finished with status \"failed\"; there is nothing to cancel.", false, false},
      {"terminal by status alone", [&](const std::string& id) { writeEnvelope(id, {{"status", "passed"}}); },
       "Run request %ID already finished with status \"passed\"", false, false},
      {"running", [&](const std::string& id) { writeEnvelope(id, {{"status", "running"}, {"terminal", false}}); },
       "Cancellation requested for %ID.", false, true},
      {"envelope not yet readable",
       [&](const std::string& id) {
         // Cut off in the middle of a string, so it does not parse. The file still proves that the
         // request exists but cannot show that it has finished, so it is treated as live.
         core::AgentPaths::ensureAgentResultsDirectoryExists();
         base::writeFileAtomically(core::AgentRunResult::fileURL(id), "{\"sta");
       },
       "Cancellation requested for %ID.", false, true},
      {"explore request waiting",
       [&](const std::string& id) {
         // A waiting explore request is not settled on the spot as a waiting run request is; it
         // gets the marker.
         core::AgentPaths::ensureAgentRunRequestsDirectoryExists();
         base::writeFileAtomically(requests / (id + ".explorerequest.json"), "{}");
       },
       "Cancellation requested for %ID.", false, true},
      {"consumed, no envelope yet",
       [&](const std::string& id) {
         // The request has been moved out of the waiting directory and nothing else is known of it
         // yet. The copy under "processed" is what keeps the id from being unknown.
         fs::create_directories(requests / "processed");
         base::writeFileAtomically(requests / "processed" / (id + ".runrequest.json"), "{}");
       },
       "Cancellation requested for %ID.", false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char id[40];
    // The two digits complete a UUID of 36 characters, ending in 00 for the first case and 01 for
    // the next, which fits the 40 bytes with its terminator. Every case needs its own id because
    // all of them share one home.
    std::snprintf(id, sizeof id, "6a1f0c1e-2b3d-4c5e-8f70-1122334455%02d", n++);
    c.prepare(id);
    std::string want = c.answerStart;
    // The never-issued case has no %ID in its text, so a failed search is normal here.
    if (auto at = want.find("%ID"); at != std::string::npos) want.replace(at, 3, id);
    EXPECT_PREFIX(text("cancel_run", json{{"requestId", std::string(id)}}, c.isError), want);
    // Checks absence as well as presence: a marker for an unknown or finished request would be a
    // failure too.
    EXPECT_EQ(fs::exists(requests / (std::string(id) + ".cancel")), c.marker);
  }
}

// Waiting get_result calls hold no thread: any number may wait at once, from as many callers,
// and each answers once its own wait is over, with nothing added to its answer.
TEST_F(ToolsTest, AnyNumberOfGetResultCallsWaitAtOnce) {
  const std::string id = "6a1f0c1e-2b3d-4c5e-8f70-1122334455ff";
  // The envelope stays non-terminal throughout, so no call can answer early because the run has
  // ended.
  writeEnvelope(id, {{"requestId", id}, {"status", "running"}, {"terminal", false}});
  // With the application down the answer would carry a different status line from the one expected
  // at the end.
  launcher.running = true;
  const auto start = clock.now();
  constexpr int kCalls = 40;
  // Guards answers, which the callbacks fill while this thread waits to read it.
  std::mutex mutex;
  std::condition_variable changed;
  // Pairs each result with the clock's time at its arrival, so that the length of every wait can
  // be checked afterwards.
  std::vector<std::pair<ToolsCallResult, base::Date>> answers;
  std::vector<std::thread> callers;
  for (int i = 0; i < kCalls; ++i)
    callers.emplace_back([&] {
      const core::AnyCodable arguments = core::AnyCodable::fromJson(json{{"requestId", id}, {"waitSeconds", 2}});
      registry.callAsync("get_result", arguments, [&](ToolsCallResult result) {
        // The lock is held for both the append and the notification, so the waiting thread sees a
        // complete entry when it counts.
        std::lock_guard lock(mutex);
        answers.emplace_back(std::move(result), clock.now());
        changed.notify_all();
      });
    });
  for (auto& caller : callers) caller.join();  // every caller is free before any wait is over
  std::unique_lock lock(mutex);
  // The 30 seconds are real time and merely bound a failing test. The predicate also covers
  // answers that arrived before this thread began to wait.
  ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return answers.size() == kCalls; }));
  for (const auto& [answer, at] : answers) {
    // A wait may run over but must not end early, so the limit is on one side only. The single
    // content part then shows that the waits leave no trace in the answer.
    EXPECT_GE(at - start, 2s);
    ASSERT_EQ(answer.content.size(), 1u);
    EXPECT_PREFIX(*answer.content.at(0).textValue(), "status: running (NOT terminal");
  }
}

TEST_F(ToolsTest, GetResultCallsOutStaleAndDeadRuns) {
  const std::string id = "6a1f0c1e-2b3d-4c5e-8f70-112233445566";
  // There is no terminal field; the status "running" alone has to keep the run open.
  writeEnvelope(id, {{"requestId", id}, {"status", "running"}, {"queuePosition", 2}});
  struct stat info {};
  auto file = core::AgentRunResult::fileURL(id);
  // The age of an envelope is taken from the file's modification time, so the test needs that
  // exact time and not the moment it called writeEnvelope.
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  base::Date modified{std::chrono::seconds(info.st_mtim.tv_sec) +
                      std::chrono::duration_cast<base::Date::duration>(std::chrono::nanoseconds(info.st_mtim.tv_nsec))};
  // Sets the clock to exactly 90 seconds after the modification. If the file was written 0.3 s
  // after the clock's current time, the clock moves 90.3 s; a plain advance of 90 s would leave
  // the age at 89.7.
  clock.advance(std::chrono::duration_cast<base::Clock::Duration>(modified + 90s - clock.now()));
  launcher.running = true;
  auto answer = text("get_result", json{{"requestId", id}});
  EXPECT_EQ(answer.substr(0, answer.find("\n\n")),
            "status: running (NOT terminal — run still in progress, call get_result again)\nappRunning: true\n"
            "secondsSinceUpdate: 90");
  // One second past the limit: 90 is still reported as in progress, 91 as stale.
  clock.advance(1s);
  answer = text("get_result", json{{"requestId", id}});
  EXPECT_EQ(answer.substr(0, answer.find("\n")),
            "status: running (NOT terminal — STALE: no update in 91s despite Quarnel running; active envelopes "
            "heartbeat every ~20s. The run may be wedged — consider cancel_run, or get_status for the live picture.)");
  // The stale line already gives the age, so the separate line for it is dropped.
  EXPECT_EQ(answer.find("secondsSinceUpdate"), std::string::npos);
  // A stopped application outweighs staleness: at the same 91 seconds the answer speaks of a dead
  // run, and the age line is back.
  launcher.running = false;
  answer = text("get_result", json{{"requestId", id}});
  EXPECT_NE(answer.find("(NOT terminal — but Quarnel.app is NOT running)\nappRunning: false\nsecondsSinceUpdate: 91\n\n"
                        "This run died with the app"),
            std::string::npos);

  // Progress: one notification per new line, counted from 1.
  std::vector<std::pair<double, std::string>> sent;
  ProgressReporter reporter{[&](double progress, std::optional<double> total, const std::string& message) {
    EXPECT_FALSE(total);
    sent.emplace_back(progress, message);
  }};
  auto start = clock.now();
  // Runs as the tool sleeps on the scripted clock, so the envelope changes in the middle of the
  // wait without a second thread. The comparisons are exact, so the wait has to touch 1, 2 and 3
  // whole seconds after start.
  clock.onSleep = [&](base::Date now) {
    if (now - start == 1s)
      writeEnvelope(id, {{"status", "running"},
                         {"progress", {{"currentStep", 3}, {"totalSteps", 7}, {"lastStepTitle", "Tap Pay"}, {"lastStepStatus", "passed"}}}});
    // Brings back the first line, "queued — position 2". It is reported again as number 3, because
    // a line is new when it differs from the one before it, not from all earlier ones. The added
    // note has no part in the line.
    if (now - start == 2s) writeEnvelope(id, {{"status", "running"}, {"queuePosition", 2}, {"note", "same line"}});
    if (now - start == 3s)
      writeEnvelope(id, {{"status", "failed"}, {"tests", {{{"steps", {{{"failureReason", "A system alert covered it"}}}}}}}});
  };
  // The binding has to be in place before the call and live until it returns, since the reporter
  // is not passed as an argument.
  ProgressReporter::Binding binding(&reporter);
  // The wait ends with the failed envelope after 3 seconds, far short of 500, and that last state
  // sends no progress line. The application still counts as not running, which does not cut the
  // wait short.
  auto result = call("get_result", json{{"requestId", id}, {"waitSeconds", 500}});
  EXPECT_EQ(sent, (std::vector<std::pair<double, std::string>>{
                      {1, "queued — position 2"}, {2, "running — step 3/7: Tap Pay ✓"}, {3, "queued — position 2"}}));
  // The failure reason mentions a system alert, and that adds a second content part with advice
  // after the result itself.
  ASSERT_EQ(result.content.size(), 2u);
  EXPECT_PREFIX(*result.content[1].textValue(), "---\nIF THE FAILURE WAS AN OS INTERRUPT co");
}

TEST_F(ToolsTest, GetResultTellsPendingAndUnknownRequests) {
  const std::string id = "6a1f0c1e-2b3d-4c5e-8f70-112233445567";
  // With neither an envelope nor a request file the id is unknown, and asking for a wait and a
  // trace does not change that.
  EXPECT_PREFIX(text("get_result", json{{"requestId", id}, {"waitSeconds", 3}, {"includeStepTrace", true}}, true), "error:unknown_request_id\n\nNo result");
  // Here the request file exists but no envelope does, so the answer is "pending" and not an
  // error.
  auto ran = requestIdIn(text("run_test", json{{"projectName", "Shop"}, {"runAll", true}}));
  auto result = call("get_result", json{{"requestId", ran}, {"includeStepTrace", true}});
  // The trace was asked for, but a pending request has none, and no part is added to say so.
  ASSERT_EQ(result.content.size(), 1u);
  EXPECT_PREFIX(*result.content[0].textValue(),
            "status: pending (Quarnel has not picked up the request yet)\n\n{\"r");
}

TEST_F(ToolsTest, GetResultPicksTheTraceOfTheAskedTest) {
  const std::string id = "6a1f0c1e-2b3d-4c5e-8f70-112233445568";
  // The run has a trace of its own, test 0 has none and test 1 has another. None of the
  // directories exist, so the message names the path that was tried, and that shows which trace
  // was chosen.
  writeEnvelope(id, {{"status", "passed"},
                     {"trace", {{"artifactsDir", "/nowhere/run"}, {"lastStepIndex", 2}}},
                     {"tests", {{{"testName", "a"}}, {{"trace", {{"artifactsDir", "/nowhere/b"}, {"failedStepIndex", 1}}}}}}});
  // The trace comes as the last content part, after the result. extra is merged over the common
  // arguments.
  auto traceText = [&](json extra) {
    json arguments = {{"requestId", id}, {"includeStepTrace", true}};
    arguments.update(extra);
    auto result = call("get_result", arguments);
    return *result.content.back().textValue();
  };
  // Without an index the trace of the whole run is taken.
  EXPECT_EQ(traceText(json::object()),
            "(no capture manifest at /nowhere/run/session.json — the run may predate capture, or capture was disabled)");
  EXPECT_PREFIX(traceText({{"traceTestIndex", 1}}), "(no capture manifest at /nowhere/b/se");
  // Test 0 exists but has no trace, and the answer says so instead of falling back to the trace of
  // the run.
  EXPECT_EQ(traceText({{"traceTestIndex", 0}}),
            "(no per-test trace for tests[0] — the run may predate per-test trace support)");
  // With two tests the valid indexes are 0 and 1. -1 is out of range like 3 and does not count
  // from the end.
  EXPECT_EQ(traceText({{"traceTestIndex", 3}}), "(traceTestIndex 3 is out of range — this run carries 2 test(s), 0-based)");
  EXPECT_EQ(traceText({{"traceTestIndex", -1}}), "(traceTestIndex -1 is out of range — this run carries 2 test(s), 0-based)");
}

TEST_F(ToolsTest, CreateTestValidatesThenWritesTheFile) {
  json steps = json::array({
      {{"type", "builtIn"}, {"parameters", {{"command", "terminateApplication"}}}, {"description", " Terminate application "}},
      {{"type", "BUILTIN"}, {"parameters", {{"command", "openApplication"}}}, {"description", "Shop"}},
      {{"type", "visualAssert"}, {"description", "Is the \"Home\" tab shown?"},
       {"children", {{{"type", "runTest"}, {"previousStepCondition", "previousFailed"}, {"referencedTestName", "Sign in"}}}}},
      {{"type", "builtIn"}, {"parameters", {{"command", "terminateApplication"}}}},
  });
  // The same steps are accepted in the next call under com.example.shop, so it is not the steps
  // that are refused here.
  EXPECT_PREFIX(text("create_test", json{{"projectName", "Shop"}, {"testName", "Home"}, {"interactions", steps},
                                     {"bundleIdentifier", "Shop"}},
                 true)
                , "VALIDATION FAILED. Fix the issues below and call create_test again.");
  auto answer = text("create_test", json{{"projectName", "My Shop"}, {"testName", "Home/Tab"}, {"interactions", steps},
                                         {"bundleIdentifier", "com.example.shop"}, {"autoRun", false}, {"buildFirst", false}});
  auto id = requestIdIn(answer);
  // The space and the slash in the names turn into hyphens: "My Shop" and "Home/Tab" give
  // My-Shop-Home-Tab. A slash left in place would name a directory. The id keeps files of equally
  // named tests apart.
  fs::path file = core::AgentPaths::agentImportsDirectory() / ("My-Shop-Home-Tab-" + id + ".quarnel.json");
  ASSERT_TRUE(fs::exists(file)) << answer;
  auto stored = base::parseJson(*base::readFile(file));
  auto& written = stored["tests"][0];
  // The call gave no healing mode, so this is the default that gets written.
  EXPECT_EQ(written["selfHealingMode"], "fullTest");
  // " Terminate application " merely repeats the command's own name and is stored as empty.
  EXPECT_EQ(written["interactions"][0]["description"], "");
  // The given "Shop" is replaced by the placeholder. This step's type was sent as "BUILTIN", so
  // the type is read without regard to case.
  EXPECT_EQ(written["interactions"][1]["description"], "{{APP_NAME}}");
  EXPECT_EQ(written["interactions"][2]["title"], "VISUAL ASSERT");
  EXPECT_NE(answer.find("Because autoRun=false, the test will appear in the Quarnel UI"), std::string::npos);
}

// The application reads a built-in step's description by its command, so create_test stores
// each in the one form that reading expects, whatever the agent wrote.
TEST_F(ToolsTest, CreateTestStoresBuiltInDescriptionsInTheFormTheirCommandReads) {
  struct Case {
    const char* command;
    const char* given;
    const char* stored;
  };
  // For hitBackspaceKey the description is a count: " 5 ", "+4" and "007" become plain numbers,
  // while zero, negatives, words, empty text and twenty nines, too large for 64 bits, all become
  // 1. terminateApplication drops a repeat of its own name in any case but keeps other text,
  // trimmed.
  const Case cases[] = {
      {"hitBackspaceKey", "3", "3"},        {"hitBackspaceKey", " 5 ", "5"},
      {"hitBackspaceKey", "+4", "4"},       {"hitBackspaceKey", "007", "7"},
      {"hitBackspaceKey", "0", "1"},        {"hitBackspaceKey", "-2", "1"},
      {"hitBackspaceKey", "three", "1"},    {"hitBackspaceKey", "", "1"},
      {"hitBackspaceKey", "99999999999999999999", "1"},
      {"terminateApplication", " TERMINATE Application ", ""},
      {"terminateApplication", " Close the app ", "Close the app"},
      {"openApplication", "Shop", "{{APP_NAME}}"},
      {"openUrl", " https://example.com/a ", "https://example.com/a"},
      {"goHome", "press home", ""},
  };
  auto builtIn = [](const char* command, const char* description) {
    return json{{"type", "builtIn"}, {"parameters", {{"command", command}}}, {"description", description}};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " '" + c.given + "'");
    // The step under test is at index 2 and the reuse step at index 3, which the checks below rely
    // on.
    json steps = json::array({builtIn("terminateApplication", ""), builtIn("openApplication", ""),
                              builtIn(c.command, c.given),
                              {{"type", "reuseSteps"}, {"referencedTestName", "Sign in"}, {"fromStep", 2.0}, {"toStep", 3}},
                              builtIn("terminateApplication", "")});
    auto answer = text("create_test", json{{"projectName", "Shop"}, {"testName", "Steps"}, {"interactions", steps},
                                           {"bundleIdentifier", "com.example.shop"}, {"buildFirst", false},
                                           {"testIndex", 3.5}});
    auto id = requestIdIn(answer);
    auto stored = base::readFile(core::AgentPaths::agentImportsDirectory() / ("Shop-Steps-" + id + ".quarnel.json"));
    ASSERT_TRUE(stored) << answer;
    // Copies the element on purpose: the parsed document is a temporary and is gone at the end of
    // this statement.
    const auto test = base::parseJson(*stored)["tests"][0];
    EXPECT_EQ(test["interactions"][2]["description"], c.stored);
    EXPECT_EQ(test["interactions"][3]["fromStep"], 2);  // a whole floating-point number is that integer
    EXPECT_EQ(test["index"], 0);                        // a fraction is no index
  }
}

// create_test keeps the validator: it judges the shared road files as quarnel-validate does.
TEST_F(ToolsTest, CreateTestJudgesTheSharedRoadFilesAsTheOtherRoadsDo) {
  for (const auto& c : core::validator_roads::roadCases()) {
    SCOPED_TRACE(c.name);
    // Each case is a complete test file, so its fields are taken apart here and sent as
    // create_test arguments.
    json file = json::parse(c.file);
    json arguments{{"projectName", file["projectName"]}, {"testName", file["tests"][0]["name"]},
                   {"interactions", file["tests"][0]["interactions"]}};
    // Copied only where the file has them, so that a missing key reaches the tool as missing and
    // not as null.
    for (const char* key : {"targetPlatform", "applicationId", "androidProjectPath", "autoRun"})
      if (file.contains(key)) arguments[key] = file[key];
    auto answer = text("create_test", arguments, c.refused);
    if (!c.refused) {
      EXPECT_PREFIX(answer, "Test 'Checkout' dispatched to Quarnel.");
      continue;
    }
    EXPECT_PREFIX(answer, "VALIDATION FAILED. Fix the issues below and call create_test again.");
    // The report is JSON after the first blank line; the 2 skips the two line breaks.
    auto issues = base::parseJson(answer.substr(answer.find("\n\n") + 2))["issues"];
    // Each issue becomes one string of severity, code and path. Whole lists are compared, so an
    // extra finding or a different order fails as well.
    std::vector<std::string> findings;
    for (const auto& issue : issues)
      findings.push_back(issue["severity"].get<std::string>() + " " + issue["code"].get<std::string>() + " " +
                         issue["path"].get<std::string>());
    EXPECT_EQ(findings, c.findings);
  }
}

TEST_F(ToolsTest, ListInteractionTypesNamesTheCanonicalType) {
  // The name is an alias in mixed case, and the heading shows the type it stands for.
  EXPECT_PREFIX(text("list_interaction_types", json{{"type", "KeyboardInput"}}), "## input\n\n");
  // A number counts as no type at all and "swipe" is not a known one; both give the same full list
  // as a call without arguments, not an error.
  auto full = text("list_interaction_types", json{{"type", 3}});
  EXPECT_EQ(full, text("list_interaction_types", std::nullopt));
  EXPECT_EQ(full, text("list_interaction_types", json{{"type", "swipe"}}));
}

TEST_F(ToolsTest, DescribeProjectSelectsOneProjectAndSummarisesTheRest) {
  // Nothing has been published in this fresh home yet, so even the plain call is an error.
  EXPECT_PREFIX(text("describe_project", std::nullopt, true), "error:context_unavailable");
  core::AgentPaths::ensureAgentMCPDirectoryExists();
  // 86401 seconds is one more than a day, just enough for the age warning, and schema 2 brings the
  // warning about a newer writer.
  json context = {{"schemaVersion", 2},
                  {"updatedAt", base::formatIso8601(clock.now() - 86401s)},
                  {"currentProjectName", "Shop"},
                  {"projects", {{{"name", "b"}, {"tests", {{{"name", "t"}}}}}, {{"name", "Shop"}, {"platform", "iOS"}}, {{"name", "A"}}}}};
  base::writeFileAtomically(core::AgentPaths::agentContextFile(), context.dump());
  launcher.running = true;
  // "shop" finds the project named "Shop", and the answer gives the name as the context spells it.
  auto answer = text("describe_project", json{{"projectName", "shop"}});
  auto lines = answer.substr(0, answer.find("\n\n"));
  EXPECT_NE(lines.find("\nwarning: context written by a newer Quarnel (schema 2); some fields may be unrecognized.\n"
                       "warning: context is over a day old;"),
            std::string::npos);
  auto payload = base::parseJson(answer.substr(answer.find("\n\n") + 2));
  EXPECT_EQ(payload["project"]["name"], "Shop");
  // The others keep the order of the context. A missing platform is written as null and missing
  // tests count as 0.
  EXPECT_EQ(payload["otherProjects"],
            json::parse(R"([{"name":"b","platform":null,"testCount":1},{"name":"A","platform":null,"testCount":0}])"));
  // Here the names are sorted by their bytes, so capitals come first and "b" ends up after "Shop".
  EXPECT_EQ(text("describe_project", json{{"projectName", "zzz"}}, true),
            "error:unknown_project\n\nNo project named 'zzz' in the published context. Known projects: A, Shop, b. "
            "Names are matched case-insensitively — check the spelling.");
}

// The known names are joined as they are, empty ones too; a list that joins to nothing reads "(none)".
TEST_F(ToolsTest, DescribeProjectListsEveryKnownNameOfAnUnknownProject) {
  core::AgentPaths::ensureAgentMCPDirectoryExists();
  launcher.running = true;
  // The names are sorted before joining: "A" and "" become "" and "A", which gives ", A". Two
  // empty names still leave a separator, while a single one leaves nothing and so reads like an
  // empty list.
  const struct {
    std::vector<std::string> names;
    std::string listed;
  } cases[] = {{{"A", ""}, ", A"}, {{"", ""}, ", "}, {{""}, "(none)"}, {{}, "(none)"}, {{"b", "A"}, "A, b"}};
  for (const auto& c : cases) {
    // An explicit array, so that a case without names is written as [] and not as null.
    json projects = json::array();
    for (const auto& name : c.names) projects.push_back({{"name", name}});
    base::writeFileAtomically(core::AgentPaths::agentContextFile(),
                              json{{"updatedAt", base::formatIso8601(clock.now())}, {"projects", projects}}.dump());
    EXPECT_EQ(text("describe_project", json{{"projectName", "zzz"}}, true),
              "error:unknown_project\n\nNo project named 'zzz' in the published context. Known projects: " + c.listed +
                  ". Names are matched case-insensitively — check the spelling.");
  }
}

// The project asked for is written into the answer straight from the context's text where the
// text allows it, and read as a document where not: the answer is the same either way.
TEST_F(ToolsTest, DescribeProjectAnswersTheSameHoweverTheContextIsWritten) {
  core::AgentPaths::ensureAgentMCPDirectoryExists();
  launcher.running = true;
  // Chosen for values that can be spelled in more than one way: a slash, an accented letter,
  // quotes, a line break, several forms of number and empty containers.
  const json shop = json::parse(R"({"name":"Shop","platform":"android","tests":[{"name":"Pay / refund","steps":[
      {"interaction":{"prompt":"Caf\u00e9 \"menu\"\n","x":0.5,"y":1.0,"n":-0,"big":1e300}},{"children":[],"k":{}}]}],
      "worldMap":{"screens":[]}})");
  // The calls below name no project, so the current one is used; its "shop" also has to match
  // "Shop" without regard to case.
  const json context = {{"currentProjectName", "shop"},
                        {"updatedAt", base::formatIso8601(clock.now())},
                        {"projects", {{{"name", "Other"}, {"tests", json::array()}}, shop}},
                        {"userDefinedInteractions", {{{"name", "Sign in"}}}}};
  // The project's keys as a writer that does not sort them would leave them.
  std::string reversed = "{";
  // The JSON library keeps object keys sorted, so walking backwards gives worldMap, tests,
  // platform, name. The text is put together by hand because parsing it would sort the keys again.
  for (auto it = shop.rbegin(); it != shop.rend(); ++it)
    reversed += (reversed.size() > 1 ? "," : "") + json(it.key()).dump() + ":" + it.value().dump();
  reversed += "}";
  auto unsorted = base::writeJson(context);
  // Relies on writeJson giving the nested project the same text as the project alone; if it were
  // not found, replace would throw.
  unsorted.replace(unsorted.find(base::writeJson(shop)), base::writeJson(shop).size(), reversed);
  std::vector<std::string> answers;
  // The same context in three spellings: the project's own writer, the library's dump, and the one
  // with the project's keys reversed.
  for (const auto& written : {base::writeJson(context), context.dump(), unsorted}) {
    base::writeFileAtomically(core::AgentPaths::agentContextFile(), written);
    answers.push_back(text("describe_project", std::nullopt));
  }
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(answers[0], answers[2]);
  auto payload = base::parseJson(answers[0].substr(answers[0].find("\n\n") + 2));
  EXPECT_EQ(payload["project"], shop);
  // dump leaves a slash bare, so with the answers equal this shows that the escaped form is used
  // even where the context did not have it.
  EXPECT_NE(answers[0].find(R"("name":"Pay \/ refund")"), std::string::npos);

  // A platform that is no plain value: every project is read as a document.
  auto odd = context;
  // The odd platform belongs to the other project, yet the selected one must still come out
  // unchanged, and the object is passed on whole in the summary.
  odd["projects"][0]["platform"] = {{"name", "android"}};
  base::writeFileAtomically(core::AgentPaths::agentContextFile(), base::writeJson(odd));
  auto answer = text("describe_project", std::nullopt);
  auto read = base::parseJson(answer.substr(answer.find("\n\n") + 2));
  EXPECT_EQ(read["project"], shop);
  EXPECT_EQ(read["otherProjects"], json::parse(R"([{"name":"Other","platform":{"name":"android"},"testCount":0}])"));
}

TEST_F(ToolsTest, GetStatusWarnsAboutWedgedActivityAndListsRecentRequests) {
  core::AgentPaths::ensureAgentMCPDirectoryExists();
  // Active work together with an age of 91 seconds is what brings the warning.
  base::writeFileAtomically(core::AgentPaths::agentActivityFile(),
                            json{{"updatedAt", base::formatIso8601(clock.now() - 91s)},
                                 {"active", {{"requestId", "x"}}}}.dump());
  writeEnvelope("a", {{"requestId", "a"}, {"status", "passed"}, {"terminal", true}});
  // Has a status but no requestId, so it must be missing from the recent requests.
  writeEnvelope("b", {{"status", "passed"}});
  launcher.running = true;
  // get_status ignores arguments it does not know.
  auto answer = text("get_status", json{{"anything", 1}});
  EXPECT_NE(answer.find("Quarnel status (appRunning: true).\n\nwarning: activity claims active work but has not been "
                        "touched in 91s (heartbeat is ~20s) — Quarnel may be wedged.\n\n{"),
            std::string::npos);
  // The warning adds a blank line of its own, so the JSON is found after the last one and not
  // after the first.
  auto payload = base::parseJson(answer.substr(answer.rfind("\n\n") + 2));
  ASSERT_EQ(payload["recentRequests"].size(), 1u);
  EXPECT_EQ(payload["recentRequests"][0]["requestId"], "a");
  EXPECT_EQ(payload["activitySecondsSinceUpdate"], 91);
}

}  // namespace
}  // namespace quarnel::mcp
