/*
 * Answers a client's poll for the state of a run, waiting up to the requested time without holding
 * a thread. getResult checks the arguments and puts what the wait needs into one shared
 * WaitingPoll; cycle steps its poll, rescheduling itself on the tool's WaitLoop until there is an
 * outcome, and answerOf turns that into text and optional screenshots. Meanwhile ProgressEcho
 * sends snapshot updates to the client through progressLine. The raw result JSON is the common
 * input: progressLine, failureLooksLikeInterrupt and traceImageBlocks each read it afresh and
 * accept text that does not parse.
 */
#include <algorithm>
#include <chrono>

#include "base/json_text.hpp"
#include "mcp/internal/tool_support.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/progress_reporter.hpp"
#include "mcp/result_file_store.hpp"
#include "mcp/trace_image_reader.hpp"
#include "mcp/wait_loop.hpp"

namespace quarnel::mcp {

using nlohmann::json;

namespace {

// Agents plan their polling from this text, so its numbers must follow the code: the 0-240 seconds
// appear again in schema() and in the clamp of getResult, and the default trace step and test are
// chosen in traceImageBlocks.
const char* const kDescription =
    "Fetch the status and results of a Quarnel run started by create_test or run_test.\n"
    "\n"
    "Pass the requestId those tools returned. Results are progressive: Quarnel updates the result file as the run "
    "advances (received → queued → building → running → terminal), and while running it includes live step "
    "progress. Terminal statuses: passed, failed, warning, blocked, cancelled, error (and imported, for create_test "
    "with autoRun=false).\n"
    "\n"
    "waitSeconds (0-240, default 0) long-polls inside this single call: it returns as soon as the run reaches a "
    "terminal status, or returns the latest progressive snapshot when the wait expires — that timeout is NOT an "
    "error; just call get_result again. Recommended loop:\n"
    "  get_result {\"requestId\": \"...\", \"waitSeconds\": 120}   → repeat until terminal.\n"
    "If your MCP client enforces a per-call timeout shorter than waitSeconds, pass a smaller waitSeconds (e.g. 45) "
    "and poll more often.\n"
    "\n"
    "The result JSON is compact: overall status plus per-step outcomes; failed steps carry an AI-written "
    "failureReason describing what went wrong on screen (e.g. a permission dialog obstructing the view) — use it to "
    "fix your app code or the test, then run_test to re-run. status \"blocked\" means Quarnel needs an action from "
    "you or the user — read the result's blocked.code/message fields. A step with status \"healed\" passed only "
    "after Quarnel ADAPTED to a screen that did not match the test's expectation — when verifying your OWN app "
    "change, audit healed steps with includeStepTrace: the heal may be masking the regression you are looking for. "
    "On non-terminal snapshots the header carries appRunning/secondsSinceUpdate liveness — a dead or wedged run is "
    "called out explicitly instead of reading as eternal progress (get_status gives the requestId-less live "
    "picture).\n"
    "\n"
    "Set includeStepTrace:true to ALSO receive before/after screenshots of a step as image blocks. Screenshots exist "
    "for EVERY executed step (they come from the run's capture session), so you can audit passing steps too — e.g. "
    "confirm a passed assert really showed what you expected. Default step: the failing step, or the last executed "
    "step when the run passed; pick any other step with traceStepIndex. Multi-test runs carry a per-test trace — "
    "pick the test with traceTestIndex (0-based into tests[]; default = the run's failing-or-last test). Costs image "
    "tokens — request only what you need.";

// Added as a block of its own after a failed run whose JSON mentions something like a dialog. It
// opens with a condition because that match goes by keyword and can be mistaken.
const char* const kInterruptGuidance =
    "---\nIF THE FAILURE WAS AN OS INTERRUPT covering the screen (location/notification permission dialog, rating "
    "prompt, first-run sheet — read the failed step's `failureReason` field, or includeStepTrace for screenshots): "
    "that interrupt is the app's REAL behavior. FIX THE TEST, NOT THE DEVICE — re-send create_test (same "
    "projectName + testName updates in place) and either attach a recovery branch to the blocked step (`children` "
    "with previousStepCondition 'previousFailed' that dismiss the dialog and retry the step; skipped on normal runs) "
    "or set selfHealingMode 'fullTest'. Do NOT pre-grant permissions or reset the simulator out-of-band to force a "
    "pass — a test that only passes on a pre-conditioned device fails on every fresh device, CI box, and cold "
    "start.";

// Adds the optional properties beside requestId. The waitSeconds range is guidance for the client,
// as getResult pulls a value outside it back in instead of refusing it.
json schema() {
  return requestIdSchema(
      "The requestId returned by create_test or run_test.",
      {{"waitSeconds",
        {{"type", "integer"},
         {"minimum", 0},
         {"maximum", 240},
         {"default", 0},
         {"description",
          "Long-poll up to this many seconds for a terminal status. 0 = return the current snapshot immediately."}}},
       {"includeStepTrace",
        {{"type", "boolean"},
         {"default", false},
         {"description",
          "Also return before/after screenshots of a step as image blocks. Screenshots exist for EVERY executed step "
          "(from the run's capture session) — useful to audit passing asserts too. Default step: the failing step, "
          "or the last executed step when the run passed. Token-expensive; request only what you need."}}},
       {"traceStepIndex",
        {{"type", "integer"},
         {"minimum", 0},
         {"description",
          "Optional with includeStepTrace: return this step's screenshots instead of the default (failing/last) "
          "step's."}}},
       {"traceTestIndex",
        {{"type", "integer"},
         {"minimum", 0},
         {"description",
          "Optional with includeStepTrace on a multi-test run: read this test's capture session (0-based index into "
          "tests[]). Default: the run's failing-or-last test."}}}});
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

// Condenses a result envelope into one line. The cases are tried in order: queue position, running
// step, authored tests, message, then the bare status, so text that is not a JSON object still
// yields a usable line.
std::string progressLine(const std::string& rawJSON, const std::string& status) {
  auto parsed = base::tryParseJson(rawJSON);
  if (!parsed || !parsed->is_object()) return status;
  const json& envelope = *parsed;
  // Numbers are read as the envelope's writer means them: 2 and 2.0 are both the integer 2.
  if (auto position = intMember(&envelope, "queuePosition")) return "queued — position " + decimal(*position);
  if (status == "running") {
    const json* progress = member(&envelope, "progress");
    auto current = intMember(progress, "currentStep");
    auto total = intMember(progress, "totalSteps");
    if (current && total) {
      std::string title = stringMember(progress, "lastStepTitle").value_or("");
      auto last = stringMember(progress, "lastStepStatus");
      // Only passed and failed have a symbol; another status, such as healed, is printed as its
      // own word. Step 3 of 8, titled "Tap Sign In" and passed, gives "running — step 3/8: Tap
      // Sign In ✓".
      std::string mark = !last ? "" : *last == "passed" ? "✓" : *last == "failed" ? "✗" : *last;
      return "running — step " + decimal(*current) + "/" + decimal(*total) +
             ": " + title + " " + mark;
    }
  }
  if (status == "authored" || status == "warning") {
    const json* authored = arrayOfObjectsMember(&envelope, "authoredTests");
    if (authored && !authored->empty()) {
      std::string pieces;
      for (const auto& test : *authored) {
        auto name = stringMember(&test, "testName");
        if (!name) continue;
        std::string piece = "'" + *name + "'";
        if (auto count = intMember(&test, "stepCount")) piece += " (" + decimal(*count) + " steps)";
        // The separator depends on what has been listed so far, not on the index, so a skipped
        // unnamed entry leaves no stray comma. Two entries give "'Login' (4 steps), 'Home' (3
        // steps)".
        pieces += (pieces.empty() ? "" : ", ") + piece;
      }
      auto count = authored->size();
      return status + " — " + std::to_string(count) + " " + (count == 1 ? "test" : "tests") + ": " + pieces +
             ". Inspect each with describe_project, then run_test / compose.";
    }
  }
  // Also reached by a running envelope without both step numbers and by an authored or warning one
  // without tests. An empty message counts as none, which avoids a line ending in a dangling dash.
  if (auto message = stringMember(&envelope, "message"); message && !message->empty()) return status + " — " + *message;
  return status;
}

// Searches the whole raw JSON, so step titles and even keys count, not just the failure reason.
// Any substring is enough: "allow" also matches "allowed" and "swallow". A false hit adds a block
// of advice but leaves the reported status alone.
bool failureLooksLikeInterrupt(const std::string& rawJSON) {
  std::string lower = lowercasedAscii(rawJSON);
  for (const char* fragment :
       {"permission", "dialog", "prompt", "sheet", "alert", "allow", "notification", "rating", "pop-up", "popup"})
    if (lower.find(fragment) != std::string::npos) return true;
  return false;
}

// Settles which trace to read, then which step, and hands both to TraceImageReader. The dead ends
// here return one explanatory text block instead of throwing, so the caller can still deliver the
// run's status.
std::vector<ContentBlock> traceImageBlocks(const std::string& rawJSON, std::optional<std::int64_t> stepOverride,
                                           std::optional<std::int64_t> testOverride) {
  const std::string noTrace =
      "(no step-trace for this run — the run may predate trace support or produced no capture session)";
  auto parsed = base::tryParseJson(rawJSON);
  if (!parsed || !parsed->is_object()) return {ContentBlock::text(noTrace)};
  const json* trace = member(&*parsed, "trace");
  if (trace && !trace->is_object()) trace = nullptr;
  if (testOverride) {
    const json* tests = arrayOfObjectsMember(&*parsed, "tests");
    // A missing tests array counts as 0 tests, so any index is out of range and the dereference of
    // tests below is not reached with a null pointer.
    std::int64_t count = tests ? static_cast<std::int64_t>(tests->size()) : 0;
    // With 3 tests, 0 to 2 are accepted while 3 and -1 are refused. The check must precede the
    // cast to size_t, which would turn -1 into a huge index.
    if (*testOverride < 0 || *testOverride >= count)
      return {ContentBlock::text("(traceTestIndex " + decimal(*testOverride) + " is out of range — this run carries " +
                                 decimal(count) + " test(s), 0-based)")};
    const json* testTrace = member(&(*tests)[static_cast<std::size_t>(*testOverride)], "trace");
    if (!testTrace || !testTrace->is_object())
      return {ContentBlock::text("(no per-test trace for tests[" + decimal(*testOverride) +
                                 "] — the run may predate per-test trace support)")};
    // From here the chosen test's trace replaces the run's, so both the artifacts directory and
    // the default step come from that test.
    trace = testTrace;
  }
  auto artifactsDir = stringMember(trace, "artifactsDir");
  if (!artifactsDir) return {ContentBlock::text(noTrace)};
  auto step = stepOverride;
  // The client's choice wins, then the failed step, then the last one. With failedStepIndex 4 and
  // lastStepIndex 6 the default is 4; traceStepIndex 2 overrides it, and a trace without a failed
  // step gives 6.
  if (!step) step = intMember(trace, "failedStepIndex");
  if (!step) step = intMember(trace, "lastStepIndex");
  if (!step) return {ContentBlock::text("(run has a capture session but no step indices; pass traceStepIndex to pick a step)")};
  return TraceImageReader::blocks(*artifactsDir, *step);
}

namespace {

// Tells the client of each new progress line while a poll waits; silent without a reporter.
// The reporter of the call is copied when the wait starts: the wait outlives the call's thread.
class ProgressEcho {
 public:
  ProgressEcho() {
    if (const ProgressReporter* current = ProgressReporter::current()) reporter_ = *current;
  }
  // The callback holds this and a pointer into reporter_, so the echo must neither move nor be
  // destroyed while the callback can run. WaitingPoll meets this by staying in place behind a
  // shared_ptr. Without a reporter the function returned is empty.
  ResultFileStore::OnUpdate onUpdate() {
    if (!reporter_) return {};
    return [this, reporter = &*reporter_](const ResultFileStore::Snapshot& snapshot) {
      std::string line = progressLine(snapshot.rawJSON, snapshot.status);
      if (line == lastLine_) return;
      lastLine_ = line;
      // Counts the lines sent (1, 2, 3) rather than the run's steps, because MCP requires the
      // progress value to rise with each notification and a step number can repeat.
      counter_ += 1;
      reporter->emit(counter_, std::nullopt, line);
    };
  }

 private:
  std::optional<ProgressReporter> reporter_;
  std::string lastLine_;
  double counter_ = 0;
};

// The answer for a poll that found no readable snapshot; nothing when it found one.
std::optional<ToolsCallResult> withoutSnapshot(const ResultFileStore::Outcome& outcome, const std::string& id) {
  // Unlike the two cases below, this is not flagged as an error: the client is expected to poll
  // again, and the small envelope with "terminal":false lets it use the same loop as for a real
  // result.
  if (std::holds_alternative<ResultFileStore::Pending>(outcome))
    return ToolsCallResult::text(
        "status: pending (Quarnel has not picked up the request yet)\n\n{\"requestId\":\"" + id +
        "\",\"status\":\"pending\",\"terminal\":false}\n\nThe request file is still waiting in Quarnel's drop "
        "folder. Is Quarnel.app running and signed in? (create_test/run_test launch it, but a cold start takes a "
        "few seconds — call get_result again with waitSeconds.)");
  if (std::holds_alternative<ResultFileStore::Unknown>(outcome))
    return ToolsCallResult::text(
        "error:unknown_request_id\n\nNo result for requestId " + id +
            ". Either the id is wrong, the result was pruned (results are kept ~7 days), or your Quarnel.app "
            "predates run feedback — update Quarnel if get_result never finds results for fresh requests.",
        true);
  if (auto unreadable = std::get_if<ResultFileStore::Unreadable>(&outcome))
    return ToolsCallResult::text(
        "error:result_unreadable\n\nA result file exists but could not be parsed: " + unreadable->path, true);
  return std::nullopt;
}

// The status line of a snapshot; one that is not terminal says whether the run still lives.
std::string snapshotHeader(const ResultFileStore::Snapshot& snapshot, const ToolEnvironment& environment) {
  if (snapshot.terminal) return "status: " + snapshot.status + " (terminal)";
  bool running = environment.launcher.isRunning();
  std::optional<std::int64_t> age;
  // Age stays unset when the modification time is unknown; the run is then not called stale and
  // the secondsSinceUpdate line is left out. The cast drops fractions, so 90.9 seconds counts as
  // 90.
  if (snapshot.modifiedAt)
    age = std::chrono::duration_cast<std::chrono::seconds>(environment.clock.now() - *snapshot.modifiedAt).count();
  std::string suffix = age ? "\nsecondsSinceUpdate: " + decimal(*age) : "";
  // An age of 90 still reads as in progress, 91 as stale. At a heartbeat of about 20 seconds that
  // means roughly four missed beats, so a single late update does not raise the warning.
  if (running && age && *age >= 91) {
    return "status: " + snapshot.status + " (NOT terminal — STALE: no update in " + decimal(*age) +
           "s despite Quarnel running; active envelopes heartbeat every ~20s. The run may be wedged — consider "
           "cancel_run, or get_status for the live picture.)\nappRunning: true";
  }
  if (running) {
    return "status: " + snapshot.status +
           " (NOT terminal — run still in progress, call get_result again)\nappRunning: true" + suffix;
  }
  return "status: " + snapshot.status + " (NOT terminal — but Quarnel.app is NOT running)\nappRunning: false" + suffix +
         "\n\nThis run died with the app; it will not progress. run_test/create_test relaunch Quarnel (which "
         "settles orphaned runs as 'error' at startup).";
}

// The answer to a poll's outcome.
ToolsCallResult answerOf(const ToolEnvironment& environment, const ResultFileStore::Outcome& outcome, const std::string& id,
                         bool includeStepTrace, std::optional<std::int64_t> traceStepIndex,
                         std::optional<std::int64_t> traceTestIndex) {
  // Pending, Unknown and Unreadable are answered here, leaving std::get below with a Snapshot. An
  // alternative added to Outcome must be handled in withoutSnapshot too, or std::get throws.
  if (auto answer = withoutSnapshot(outcome, id)) return *answer;
  const auto& snapshot = std::get<ResultFileStore::Snapshot>(outcome);
  ToolsCallResult result;
  result.content.push_back(ContentBlock::text(snapshotHeader(snapshot, environment) + "\n\n" + snapshot.rawJSON));
  if (snapshot.terminal && snapshot.status == "failed" && failureLooksLikeInterrupt(snapshot.rawJSON))
    result.content.push_back(ContentBlock::text(kInterruptGuidance));
  // Not limited to finished runs: a snapshot taken midway can yield screenshots if its trace is
  // already filled in.
  if (includeStepTrace)
    for (auto& block : traceImageBlocks(snapshot.rawJSON, traceStepIndex, traceTestIndex))
      result.content.push_back(std::move(block));
  return result;
}

// One waiting get_result: its poll and progress, which the wait loop drives a cycle at a time,
// so the wait holds no thread however many calls wait at once.
struct WaitingPoll {
  // In the initializer list id means the parameter. Members are built in declaration order, so
  // poll reads it before the member id moves it away; declaring id above poll would hand poll a
  // moved-from string.
  WaitingPoll(const ToolEnvironment& environment, std::string id, std::int64_t waitSeconds)
      : environment(environment), poll(id, waitSeconds, echo.onUpdate(), environment.clock), id(std::move(id)) {}
  ToolEnvironment environment;
  ProgressEcho echo;
  // Declared after echo, whose callback it receives. Members are destroyed in reverse order, so
  // the poll goes first and its callback does not outlive the echo it points into.
  ResultFileStore::Poll poll;
  std::string id;
  bool includeStepTrace = false;
  std::optional<std::int64_t> traceStepIndex, traceTestIndex;
  MCPTool::Done done;
};

// Takes one look at the poll, then either books the next look or delivers the answer, depending on
// whether the step holds a duration or an outcome.
void cycle(const std::shared_ptr<WaitingPoll>& waiting, WaitLoop& loop) {
  auto step = waiting->poll.cycle();
  if (auto* wait = std::get_if<base::Clock::Duration>(&step)) {
    // Capturing the shared_ptr keeps the wait alive between looks, since getResult has returned by
    // then. The loop is held by reference and so must outlast the scheduled call.
    loop.after(*wait, [waiting, &loop] { cycle(waiting, loop); });
    return;
  }
  // The waiting branch has returned above and nothing is booked after this, so a wait delivers its
  // answer once.
  waiting->done(answerOf(waiting->environment, std::get<ResultFileStore::Outcome>(step), waiting->id,
                         waiting->includeStepTrace, waiting->traceStepIndex, waiting->traceTestIndex));
}

// Starts a poll and returns without waiting for the outcome. A missing arguments object throws,
// whereas an invalid id is answered through done like an ordinary result.
void getResult(const ToolEnvironment& environment, WaitLoop& loop, const json* arguments, MCPTool::Done done) {
  const json* args = argumentsObject(arguments);
  if (!args) throw JSONRPCError(-32602, "get_result requires arguments");
  auto given = stringMember(args, "requestId");
  auto id = given ? canonicalRequestId(*given) : std::nullopt;
  if (!id) return done(invalidRequestId(given));
  // Values outside the range are clamped: 500 becomes 240, -5 becomes 0, and an absent value means
  // 0, which asks for no waiting.
  std::int64_t waitSeconds = std::clamp<std::int64_t>(intMember(args, "waitSeconds").value_or(0), 0, 240);
  auto waiting = std::make_shared<WaitingPoll>(environment, *id, waitSeconds);
  // This and the next three assignments must precede the call to cycle, which may find an outcome
  // on its first look and use them at once.
  waiting->includeStepTrace = boolMember(args, "includeStepTrace").value_or(false);
  waiting->traceStepIndex = intMember(args, "traceStepIndex");
  waiting->traceTestIndex = intMember(args, "traceTestIndex");
  waiting->done = std::move(done);
  // The first look is the caller's; every later one runs on the wait loop.
  cycle(waiting, loop);
}

}  // namespace

std::shared_ptr<const MCPTool> makeGetResultTool(const ToolEnvironment& environment) {
  // One loop for every wait of this tool; it lives as long as the tool.
  auto loop = std::make_shared<WaitLoop>(environment.clock);
  // AsyncCall marks the form that answers through done instead of a return value. The callable
  // holds a share of the loop, which is what keeps the reference passed to getResult valid while
  // the tool exists.
  return std::make_shared<BasicTool>("get_result", kDescription, schema,
                                     BasicTool::AsyncCall([environment, loop](const json* arguments, MCPTool::Done done) {
                                       getResult(environment, *loop, arguments, std::move(done));
                                     }));
}

}  // namespace quarnel::mcp
