#include "app/inference/local/claude_subscription_engine.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/environment/http_transport.hpp"
#include "app/inference/testing/local_engine_error.hpp"
#include "app/vision/image.hpp"
#include "base/base64.hpp"
#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/user_defaults.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
namespace fs = std::filesystem;

// The engine is expected to append this text to the system prompt. The three escaped bytes are the
// UTF-8 form of an em dash, and the arguments are compared byte for byte, so any edit here must
// match the engine's wording exactly.
constexpr const char* kSuffix = "\n\nRespond ONLY via the structured output schema \xE2\x80\x94 do not write any prose answer.";

// Starts from a successful envelope and lets `extra` win on equal keys. Passing only `is_error`
// and `result`, for example, keeps `type` as "result" and `subtype` as "success", so a test names
// just what differs.
json resultEnvelope(json extra) {
  json envelope{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", ""}};
  envelope.update(extra);
  return envelope;
}

// A stand-in `claude` in a folder of its own, and an engine that finds it there.
struct ClaudeWorld {
  // Declared first because the paths below are built from it. Members are destroyed in reverse
  // order, so the engine goes before the home folder it works in.
  testing::TemporaryHome home;
  fs::path tools = home.root() / "tools";
  fs::path binary = tools / "claude";
  std::shared_ptr<base::SystemClock> clock = std::make_shared<base::SystemClock>();
  ClaudeEngineSettings settings;
  std::unique_ptr<ClaudeSubscriptionEngine> engine;

  ClaudeWorld() {
    fs::create_directories(tools);
    // The script and the records lie in the folder of this link, not beside the program it points
    // to, so two worlds do not share steps.
    fs::create_symlink(QUARNEL_CLAUDE_STANDIN_PROGRAM, binary);
    settings.workDirectory = home.root() / "support" / "LocalInference" / "claude-workdir";
    // With this one candidate and a login shell path that is never created, the lookup does not
    // reach a `claude` installed on the machine.
    settings.candidates = {binary.string()};
    settings.loginShell = (home.root() / "no-shell").string();
    rebuild();
  }
  // Call this after changing `settings`. The new engine also starts without a cold reason or
  // failure count, while the binary path kept in the user defaults outlives it.
  void rebuild() { engine = std::make_unique<ClaudeSubscriptionEngine>(clock, settings); }
  // Each call replaces the whole step list. The first start plays step 0, the next start step 1,
  // and so on.
  void script(std::vector<json> steps) { base::writeFileAtomically(tools / "claude-script.json", json{{"steps", steps}}.dump()); }
  // Counts records upwards from 0 and stops at the first gap: with claude-record-0.json and
  // claude-record-1.json present the result is 2.
  int runs() const {
    int count = 0;
    while (fs::exists(tools / ("claude-record-" + std::to_string(count) + ".json"))) ++count;
    return count;
  }
  // `index` must be below runs(), since the file content is dereferenced without a check. Probes
  // leave records too, so they count in the numbering.
  json record(int index) const {
    return json::parse(*base::readFile(tools / ("claude-record-" + std::to_string(index) + ".json")));
  }
};

// A run input that agrees with fixedArguments(): same model, system prompt and tool schema. The
// effort "minimal" is chosen to show the mapping, as it reaches the command line as "low".
// Temperature and token limit have no counterpart among the expected arguments.
LocalRunInput input(std::string user = "find the banner") {
  LocalRunInput in;
  in.system = "You judge screens.";
  in.user = std::move(user);
  in.tool = core::AnyCodable::parse(R"({"type":"function","function":{"name":"answer","parameters":{"type":"object","properties":{"ok":{"type":"boolean"}}}}})");
  in.model = "claude-sonnet-4-5";
  in.temperature = 0.2;
  in.maxTokens = 512;
  in.reasoningEffort = "minimal";
  return in;
}

// The arguments shared by both ways of passing the prompt; callers append the format switches and,
// where it applies, the prompt. The schema is the `parameters` object of the tool in input(),
// written compactly with sorted keys, which is why `properties` comes before `type` here although
// the input has them the other way round.
std::vector<std::string> fixedArguments(const std::string& effort) {
  return {"-p", "--model", "claude-sonnet-4-5", "--system-prompt", std::string("You judge screens.") + kSuffix,
          "--effort", effort, "--strict-mcp-config", "--mcp-config", R"({"mcpServers":{}})", "--max-budget-usd",
          "0.50", "--disallowedTools", "Bash,Edit,Write,Read,Glob,Grep,WebFetch,WebSearch,Task,NotebookEdit,TodoWrite",
          "--json-schema", R"({"properties":{"ok":{"type":"boolean"}},"type":"object"})"};
}

TEST(ClaudeEngine, ARunWithoutImageStartsTheToolAsTheTablesSay) {
  ClaudeWorld world;
  world.script({{{"stdout", resultEnvelope({{"structured_output", {{"ok", true}}},
                                            {"usage", {{"input_tokens", 10}, {"cache_read_input_tokens", 5},
                                                       {"cache_creation_input_tokens", 2}, {"output_tokens", 7}}}})
                                 .dump()}}});
  auto result = world.engine->run(input());
  EXPECT_EQ(result.result.toJson(), json::parse(R"({"ok":true})"));
  // Cached tokens count as input: 10 fresh, 5 read from the cache and 2 written to it make 17.
  EXPECT_EQ(result.inputTokens, 17);
  EXPECT_EQ(result.outputTokens, 7);

  auto seen = world.record(0);
  auto want = fixedArguments("low");
  // Without an image the prompt travels as the last argument, and standard input stays empty.
  want.insert(want.end(), {"--output-format", "json", "find the banner"});
  EXPECT_EQ(seen["arguments"].get<std::vector<std::string>>(), want);
  EXPECT_EQ(seen["stdin"], "");
  EXPECT_EQ(fs::path(seen["cwd"].get<std::string>()), world.settings.workDirectory);
  json environment = seen["environment"];
  // The child gets a small environment of its own instead of inheriting the parent's. The exact
  // count makes the test fail as soon as one more variable leaks through.
  EXPECT_EQ(environment.size(), 4u) << environment.dump();
  EXPECT_EQ(environment["HOME"], base::userHomeDirectory().string());
  EXPECT_FALSE(environment["USER"].get<std::string>().empty());
  // The folder of the tool comes first, ahead of the fixed system folders.
  EXPECT_EQ(environment["PATH"], world.tools.string() + ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin");
  EXPECT_TRUE(environment.contains("TMPDIR"));
  // Running also stores the path that was found, which later lookups can fall back on.
  EXPECT_EQ(base::UserDefaults::standard().string(kClaudeBinaryPathKey), world.binary.string());
}

TEST(ClaudeEngine, ARunWithAnImageSendsOneMessageLineAndNoPromptArgument) {
  ClaudeWorld world;
  // The output has an init line before the result line, and the envelope has no
  // `structured_output`. The answer must therefore come from the `result` text, out of its code
  // fence.
  world.script({{{"stdout", R"({"type":"system","subtype":"init"})" "\n" +
                                resultEnvelope({{"result", "```json\n{\"ok\":false}\n```"}}).dump() + "\n"}}});
  // cv::Mat takes rows before columns, so this picture is 1000 wide and 3000 high, with four
  // channels.
  auto image = vision::Image::fromPixels(cv::Mat(3000, 1000, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
  auto in = input();
  // The input holds a plain pointer, so the image has to outlive the run.
  in.image = &image;
  in.reasoningEffort = "max";
  auto result = world.engine->run(in);
  EXPECT_EQ(result.result.toJson(), json::parse(R"({"ok":false})"));
  // An envelope without `usage` counts as zero tokens and is no error.
  EXPECT_EQ(result.inputTokens, 0);

  auto seen = world.record(0);
  auto want = fixedArguments("max");
  // Nothing follows `--verbose`: with an image the prompt must not appear among the arguments, and
  // the comparison of the whole list would show it.
  want.insert(want.end(), {"--input-format", "stream-json", "--output-format", "stream-json", "--verbose"});
  EXPECT_EQ(seen["arguments"].get<std::vector<std::string>>(), want);
  std::string line = seen["stdin"];
  ASSERT_TRUE(line.ends_with("\n"));
  // The stream format takes one JSON value per line, so the only newline allowed is the one that
  // ends the message.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  auto message = json::parse(line);
  EXPECT_EQ(message["type"], "user");
  EXPECT_EQ(message["message"]["role"], "user");
  auto content = message["message"]["content"];
  // Text comes first and the image second; the checks below address them by position.
  ASSERT_EQ(content.size(), 2u);
  EXPECT_EQ(content[0], (json{{"type", "text"}, {"text", "find the banner"}}));
  EXPECT_EQ(content[1]["source"]["media_type"], "image/jpeg");
  auto jpeg = base::decodeBase64(content[1]["source"]["data"].get<std::string>());
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(content[1]["source"]["type"], "base64");
}

TEST(ClaudeEngine, EffortsAndSchemasAreNormalisedOrLeftOut) {
  struct Case {
    std::optional<std::string> effort;
    const char* want;
  };
  // Matching is case-sensitive, so "High" is treated like any unknown word and becomes "low".
  // "max" and "xhigh" pass through unchanged, and a missing effort becomes "low" as well.
  for (auto [effort, want] : std::vector<Case>{{"minimal", "low"}, {"none", "low"}, {"max", "max"}, {"xhigh", "xhigh"},
                                               {"High", "low"}, {"extreme", "low"}, {std::nullopt, "low"}}) {
    SCOPED_TRACE(effort.value_or("(none)"));
    EXPECT_EQ(ClaudeSubscriptionEngine::normalizedEffort(effort), want);
  }
  // A schema is passed on only when `function.parameters` is an object. A missing tool, an array
  // in that place, or a `function` that is a string gives no argument at all.
  EXPECT_FALSE(ClaudeSubscriptionEngine::jsonSchemaArgument(std::nullopt));
  EXPECT_FALSE(ClaudeSubscriptionEngine::jsonSchemaArgument(core::AnyCodable::parse(R"({"function":{"parameters":[1]}})")));
  EXPECT_FALSE(ClaudeSubscriptionEngine::jsonSchemaArgument(core::AnyCodable::parse(R"({"function":"answer"})")));
  EXPECT_EQ(ClaudeSubscriptionEngine::jsonSchemaArgument(core::AnyCodable::parse(R"({"function":{"parameters":{"a":1}}})")),
            R"({"a":1})");
}

TEST(ClaudeEngine, TheResultEnvelopeIsTheWholeOutputOrItsLastResultLine) {
  ClaudeWorld world;
  std::string noise(500, 'n');
  // Two envelopes with a garbage line between them do not parse as one JSON value, so the engine
  // has to go through the lines. The last result line wins, giving n = 2 rather than 1.
  world.script({{{"stdout", resultEnvelope({{"structured_output", {{"n", 1}}}}).dump() + "\n" + "garbage\n" +
                                resultEnvelope({{"structured_output", {{"n", 2}}}}).dump()}},
                {{"stdout", noise}}});
  EXPECT_EQ(world.engine->run(input()).result.toJson(), json::parse(R"({"n":2})"));
  auto error = engineErrorOf([&] { world.engine->run(input()); });
  EXPECT_EQ(error.kind(), LocalEngineError::Kind::invalidOutput);
  // The error quotes only the first 400 of the 500 noise characters, which keeps a large output
  // out of the message.
  EXPECT_EQ(error.payload(), "no result envelope in CLI output; raw=" + noise.substr(0, 400));
}

TEST(ClaudeEngine, AnAccountLimitMakesTheEngineColdUntilAForcedProbe) {
  ClaudeWorld world;
  // The first step is for the failing run and the second for the forced probe. The run between
  // them must not consume a step, or the probe would find none left.
  world.script({{{"stdout", resultEnvelope({{"is_error", true}, {"result", "Claude AI usage limit reached"}}).dump()}},
                {{"stdout", resultEnvelope({{"structured_output", {{"ok", true}}}}).dump()}}});
  auto error = engineErrorOf([&] { world.engine->run(input()); });
  EXPECT_EQ(error.kind(), LocalEngineError::Kind::quotaExhausted);
  // The reason is the tool's own text, unchanged; the wording around it is added by the error's
  // what().
  EXPECT_EQ(world.engine->coldReason(), "Claude AI usage limit reached");
  error = engineErrorOf([&] { world.engine->run(input()); });
  EXPECT_EQ(error.what(), std::string("Local engine account limit: Claude AI usage limit reached"));
  EXPECT_EQ(world.runs(), 1);  // the cold engine started nothing
  EXPECT_FALSE(world.engine->isAvailable());
  // A forced probe starts the tool although the engine is cold, and a good answer clears the
  // reason.
  EXPECT_EQ(world.engine->probeSignIn(true).kind, ClaudeProbeOutcome::Kind::ready);
  EXPECT_FALSE(world.engine->coldReason());
  // Record 1 is the second start, which is the probe, so its arguments are those of a probe and
  // not of a run.
  EXPECT_EQ(world.record(1)["arguments"].get<std::vector<std::string>>(), ClaudeSubscriptionEngine::probeArguments());
}

TEST(ClaudeEngine, ABudgetStopIsAGenerationFailureAndKeepsTheEngineWarm) {
  ClaudeWorld world;
  // The text contains "usage limit", which could pass for an account limit. The subtype has to
  // decide, because a budget stop concerns one run and must not block the next ones.
  world.script({{{"stdout", resultEnvelope({{"is_error", true}, {"subtype", "error_max_budget_usd"},
                                            {"result", "usage limit of this run"}}).dump()}}});
  auto error = engineErrorOf([&] { world.engine->run(input()); });
  EXPECT_EQ(error.kind(), LocalEngineError::Kind::generationFailed);
  EXPECT_FALSE(world.engine->coldReason());
}

TEST(ClaudeEngine, ThreeRunnerFailuresInARowMakeTheEngineCold) {
  ClaudeWorld world;
  json failure{{"exit", 3}, {"stderr", "boom"}};
  json success{{"stdout", resultEnvelope({{"structured_output", {{"ok", true}}}}).dump()}};
  // Only failures in a row count. The first two are wiped out by the success at index 2, the next
  // two leave the count at two, and the sixth run brings it to three.
  world.script({failure, failure, success, failure, failure, failure});
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    try {
      world.engine->run(input());
      // Index 2 is the scripted success, so it is the only pass of the loop that may get this far.
      EXPECT_EQ(run, 2);
    } catch (const LocalEngineError& error) {
      EXPECT_EQ(error.what(), std::string("Local generation failed: claude exited 3: boom"));
    }
    EXPECT_FALSE(world.engine->coldReason());
  }
  EXPECT_THROW(world.engine->run(input()), LocalEngineError);
  // The cold reason carries the message of the last failure, so the cause stays visible to the
  // user.
  EXPECT_EQ(world.engine->coldReason(),
            "Claude Code runs keep failing (Local generation failed: claude exited 3: boom) \xE2\x80\x94 use Re-check in Settings.");
}

TEST(ClaudeEngine, TheRunnerDrainsFloodsAndKeepsOutputOfAFailedExit) {
  ClaudeWorld world;
  std::string answer = resultEnvelope({{"structured_output", {{"ok", true}}}}).dump();
  // 3 << 20 is 3145728 bytes on each stream, far more than a pipe buffers. A runner that read one
  // stream to its end before the other could leave the child blocked on a write. The answer begins
  // with a newline so that it stands on a line of its own after the flood.
  world.script({{{"stdoutBytes", 3 << 20}, {"stderrBytes", 3 << 20}, {"stdout", "\n" + answer}},
                {{"stdout", answer}, {"exit", 1}},
                {{"exit", 0}}});
  EXPECT_EQ(world.engine->run(input()).result.toJson(), json::parse(R"({"ok":true})"));
  // A non-zero exit with something on standard output returns that output, since the envelope in
  // it may explain the failure. The exit 3 in the test above printed only to standard error and
  // became an error.
  EXPECT_EQ(world.engine->runCLI(world.binary.string(), {}, std::nullopt), answer);
  // A clean exit without output is an empty string here, not an error.
  EXPECT_EQ(world.engine->runCLI(world.binary.string(), {}, std::nullopt), "");
  auto error = engineErrorOf([&] { world.engine->runCLI((world.tools / "absent").string(), {}, std::nullopt); });
  EXPECT_TRUE(error.payload().starts_with("spawn failed: ")) << error.payload();
}

// The kill after the time-out reaches only our own child: it is sent while the child is known
// to be unreaped, so it can never hit a process that inherited a recycled pid.
TEST(ClaudeEngine, AChildThatIgnoresTerminateIsKilledAfterTheGraceAndTimesOut) {
  ClaudeWorld world;
  // The child is told to terminate after 300 ms, ignores that, and is killed once another 300 ms
  // have passed, so the run should end after about 0.6 seconds.
  world.settings.runTimeout = std::chrono::milliseconds(300);
  world.settings.killGrace = std::chrono::milliseconds(300);
  world.rebuild();
  world.script({{{"ignoreTerm", true}, {"sleepMs", 60000}, {"stdout", "partial"}}});
  auto started = std::chrono::steady_clock::now();
  auto error = engineErrorOf([&] { world.engine->run(input()); });
  // The message counts whole seconds, so a limit of 300 ms reads as 0s.
  EXPECT_EQ(error.payload(), "claude timed out after 0s");
  // The child would sleep for 60 seconds, so ending within 20 shows that it was killed and not
  // waited for. The wide margin allows for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// A quit cancels the engine thread's token and then waits for that thread: a run (or a probe)
// holding a tool that answers slowly, or never, must end its child and return at once, not
// after the two-minute time-out.
TEST(ClaudeEngine, ACancelledTokenEndsTheHeldToolAndTheRunAtOnce) {
  struct Case {
    const char* name;
    bool ignoreTerm;
    bool probe;
  };
  for (const auto& c : std::vector<Case>{{"a run", false, false},
                                         {"a run whose tool ignores terminate", true, false},
                                         {"a probe", false, true}}) {
    SCOPED_TRACE(c.name);
    ClaudeWorld world;
    // Ten minutes of sleep outlast every wait in this test, so the child cannot finish by itself
    // and hide a missing cancel.
    world.script({{{"ignoreTerm", c.ignoreTerm}, {"sleepMs", 600000}, {"stdout", "partial"}}});
    base::CancellationToken token;
    // Declared after `world` and `token`, the future is destroyed before them. Its destructor
    // waits for the thread, so an early return from a failed assertion does not leave the thread
    // using dead objects.
    auto call = std::async(std::launch::async, [&]() -> std::string {
      // A cancelled probe reports through the text of its outcome, while a cancelled run throws
      // UrlError. Both are turned into the same string so that one check covers them.
      if (c.probe) return world.engine->probeSignIn(true, token).text;
      try {
        world.engine->run(input(), token);
        return "returned";
      } catch (const environment::UrlError& error) {
        return error.code() == environment::UrlErrorCode::cancelled ? "cancelled" : error.what();
      } catch (const std::exception& error) {
        return error.what();
      }
    });
    // Despite its name, this is the deadline of the wait below, 30 seconds ahead.
    auto started = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The record shows that the tool is running. Cancelling earlier could hit the case of a token
    // cancelled before the start, which is tested separately below.
    while (world.runs() == 0 && std::chrono::steady_clock::now() < started)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(world.runs(), 1);
    token.cancel();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(call.get(), "cancelled");
    auto pid = world.record(0)["pid"].get<int>();
    // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended
    // but was not reaped would still count as existing, so ESRCH proves both.
    EXPECT_EQ(::kill(pid, 0), -1);  // reaped: no such process
    EXPECT_EQ(errno, ESRCH);
    // A cancellation is no failure of the tool: the engine stays warm.
    EXPECT_EQ(world.engine->coldReason(), std::nullopt);
  }
  // A token cancelled before the run starts no tool at all.
  ClaudeWorld world;
  base::CancellationToken token;
  token.cancel();
  EXPECT_THROW(world.engine->run(input(), token), environment::UrlError);
  EXPECT_EQ(world.runs(), 0);
}

TEST(ClaudeEngine, APromptLongerThanOneArgumentGoesThroughStandardInput) {
  ClaudeWorld world;
  world.script({{{"stdout", resultEnvelope({{"structured_output", {{"ok", true}}}}).dump()}}});
  // 204800 bytes, above the 131072 that Linux commonly allows for a single argument, so the prompt
  // cannot go on the command line even though there is no image.
  std::string longPrompt(200 * 1024, 'q');
  world.engine->run(input(longPrompt));
  auto seen = world.record(0);
  auto arguments = seen["arguments"].get<std::vector<std::string>>();
  // The same five switches as for a run with an image, again with no prompt after them.
  EXPECT_EQ(std::vector<std::string>(arguments.end() - 5, arguments.end()),
            (std::vector<std::string>{"--input-format", "stream-json", "--output-format", "stream-json", "--verbose"}));
  EXPECT_EQ(json::parse(seen["stdin"].get<std::string>())["message"]["content"][0]["text"], longPrompt);

  // A system prompt that long has no other way in: a clear error, and no runner failure.
  auto in = input();
  in.system = std::string(200 * 1024, 's');
  // Three tries, because three runner failures in a row would make the engine cold. This error
  // must not count towards them.
  for (int i = 0; i < 3; ++i) {
    auto error = engineErrorOf([&] { world.engine->run(in); });
    EXPECT_TRUE(error.payload().starts_with("the system prompt is too long for the command line")) << error.payload();
  }
  EXPECT_FALSE(world.engine->coldReason());
  // Only the long user prompt started the tool; the long system prompts were refused before a
  // start.
  EXPECT_EQ(world.runs(), 1);
}

TEST(ClaudeEngine, TheProbeIsReusedForSixHoursAndReadsSignInAnswers) {
  ClaudeWorld world;
  world.script({{{"stdout", resultEnvelope({{"structured_output", {{"ok", true}}}}).dump()}},
                {{"stdout", resultEnvelope({{"is_error", true}, {"result", "Not logged in \xC2\xB7 Please run /login"}}).dump()}},
                {{"stdout", resultEnvelope({{"is_error", true}, {"result", "usage limit reached"}}).dump()}}});
  EXPECT_EQ(world.engine->probeSignIn(false).kind, ClaudeProbeOutcome::Kind::ready);
  EXPECT_EQ(world.engine->probeSignIn(false).kind, ClaudeProbeOutcome::Kind::ready);
  // The second unforced probe was answered from the first, so only one step has been used. The
  // forced probes below pass over the kept outcome.
  EXPECT_EQ(world.runs(), 1);

  auto outcome = world.engine->probeSignIn(true);
  EXPECT_EQ(outcome.kind, ClaudeProbeOutcome::Kind::needsSignIn);
  // A sign-in answer makes the engine cold with the tool's text, just as an account limit does for
  // a run.
  EXPECT_EQ(world.engine->coldReason(), "Not logged in \xC2\xB7 Please run /login");
  outcome = world.engine->probeSignIn(true);
  // In a probe the same kind of limit text gives `failed` and leaves no cold reason; the one from
  // the sign-in answer above is gone too.
  EXPECT_EQ(outcome, (ClaudeProbeOutcome{ClaudeProbeOutcome::Kind::failed, "usage limit reached"}));
  EXPECT_FALSE(world.engine->coldReason());

  // With the link removed even an unforced probe notices that the tool is missing, and the stored
  // path is dropped along with it.
  fs::remove(world.binary);
  EXPECT_EQ(world.engine->probeSignIn(false).kind, ClaudeProbeOutcome::Kind::notInstalled);
  EXPECT_FALSE(base::UserDefaults::standard().contains(kClaudeBinaryPathKey));
}

TEST(ClaudeEngine, TheExecutableIsFoundInTheFixedPlacesThenTheStoredPathThenTheLoginShell) {
  ClaudeWorld world;
  world.settings.candidates = {(world.tools / "missing").string()};
  world.rebuild();
  // With the only fixed candidate missing, the stored path is the next place to be asked. It is
  // set by hand here, as no lookup has succeeded yet.
  base::UserDefaults::standard().setString(kClaudeBinaryPathKey, world.binary.string());
  EXPECT_EQ(world.engine->resolveBinary(), world.binary.string());

  base::UserDefaults::standard().remove(kClaudeBinaryPathKey);
  auto shell = world.home.root() / "login-shell";
  // This shell answers only when it is called with `-lc` and exactly `command -v claude`. The
  // spaces around the printed path check that the engine trims the answer.
  base::writeFileAtomically(shell, "#!/bin/sh\n[ \"$1\" = -lc ] && [ \"$2\" = 'command -v claude' ] && echo '  " +
                                       world.binary.string() + "  '\n");
  // The script has to be executable, or the engine could not start it as a shell.
  fs::permissions(shell, fs::perms::owner_all);
  world.settings.loginShell = shell.string();
  world.rebuild();
  EXPECT_EQ(world.engine->rescanBinary(), world.binary.string());

  // Found once, the path is kept for the next launch; without it nothing is left to find.
  EXPECT_EQ(base::UserDefaults::standard().string(kClaudeBinaryPathKey), world.binary.string());
  // Now all three places fail: the candidate is missing, the stored path is removed, and
  // /bin/false prints nothing.
  base::UserDefaults::standard().remove(kClaudeBinaryPathKey);
  world.settings.loginShell = "/bin/false";
  world.rebuild();
  EXPECT_FALSE(world.engine->rescanBinary());
  EXPECT_FALSE(world.engine->isAvailable());
  // A run without an executable reports that the runtime is unavailable, and does not get as far
  // as a spawn failure.
  EXPECT_EQ(engineErrorOf([&] { world.engine->run(input()); }).kind(), LocalEngineError::Kind::runtimeUnavailable);
}

// The login shell asked last is the user's own, so the PATH its profile sets (where a version
// manager puts the tool) is searched on a machine that has no one particular shell.
TEST(ClaudeEngine, TheDefaultLookupAsksTheUsersOwnLoginShell) {
  ClaudeWorld world;
  // With no override in the environment, defaults() has to pick the user's login shell.
  testing::ScopedEnvironment noOverride("QUARNEL_CLAUDE_LOGIN_SHELL", nullptr);
  auto bin = world.home.home() / "managed" / "bin";
  fs::create_directories(bin);
  fs::create_symlink(QUARNEL_CLAUDE_STANDIN_PROGRAM, bin / "claude");
  // The shell itself expands $HOME, so the folder is found only if the engine hands it the
  // temporary home.
  const std::string profile = "PATH=\"$HOME/managed/bin:$PATH\"; export PATH\n";
  // Which file is read depends on the shell: zsh takes .zprofile, bash takes .bash_profile, and a
  // plain sh takes .profile. Writing all three keeps the test independent of the machine's login
  // shell.
  for (const char* name : {".profile", ".bash_profile", ".zprofile"}) {
    base::writeFileAtomically(world.home.home() / name, profile);
  }
  auto settings = ClaudeEngineSettings::defaults(world.home.root() / "support");
  // The fixed places and the stored path are both ruled out, so the login shell is the only one
  // left to answer.
  settings.candidates = {(world.tools / "missing").string()};
  base::UserDefaults::standard().remove(kClaudeBinaryPathKey);
  ClaudeSubscriptionEngine engine(world.clock, settings);
  // The expected path is the link in the managed folder, not the program behind it.
  EXPECT_EQ(engine.resolveBinary(), (bin / "claude").string());
}

}  // namespace
}  // namespace quarnel::inference
