/*
 * Answers an inference request by running the `claude` command-line tool as a child process and
 * reading the result object it prints. A run passes from the cold check through finding the
 * executable, building the command line and running the child to parsing; the sign-in probe shares
 * the lookup, the runner and the envelope search, but judges the result itself. Both sides meet in
 * the cold reason, the failure count and the cached path, which mutex_ guards. That mutex is never
 * held across a lookup or a child's run, and resolveBinary() takes it itself, so callers must have
 * released it.
 */
#include "app/inference/local/claude_subscription_engine.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>

#include <nlohmann/json.hpp>

#include "app/environment/http_transport.hpp"
#include "app/inference/internal/child_run.hpp"
#include "app/inference/internal/image_limits.hpp"
#include "app/inference/internal/json_object.hpp"
#include "app/platform/process_runner.hpp"
#include "app/vision/image_utils.hpp"
#include "base/base64.hpp"
#include "base/data_roots.hpp"
#include "base/text.hpp"
#include "base/user_defaults.hpp"
#include "base/utf8.hpp"

namespace quarnel::inference {
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Part of the system prompt before its length is checked, so these bytes count against the limit
// of one argument.
constexpr const char* kSystemPromptSuffix =
    "\n\nRespond ONLY via the structured output schema \xE2\x80\x94 do not write any prose answer.";
// Both phrase lists are searched in lowercased text, so an entry with a capital letter would never
// match. A run goes cold on either list, the probe on this one alone.
constexpr std::array<const char*, 3> kSignInPhrases{"not logged in", "/login", "authentication"};
constexpr std::array<const char*, 4> kLimitPhrases{"usage limit", "out of extra usage", "limit reached", "billing"};
constexpr auto kProbeReuse = std::chrono::hours(6);
using internal::kImageMaxSide;
using internal::kImageQuality;

// The regular-file test is needed because a folder usually passes the X_OK check too. The
// error_code overload turns an unreadable or missing path into false instead of an exception.
bool isExecutableFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

template <std::size_t N>
bool containsAny(const std::string& lowered, const std::array<const char*, N>& phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [&](const char* phrase) { return lowered.find(phrase) != std::string::npos; });
}

// The result object: the whole output, else the last line that is one.
std::optional<json> locateResultEnvelope(std::string_view output) {
  // The order of the tests matters: contains() comes before the constant lookup by key, which is
  // undefined in nlohmann::json when the key is absent.
  auto isResult = [](const json& value) {
    return value.is_object() && value.contains("type") && value["type"].is_string() && value["type"] == "result";
  };
  // With exceptions turned off, text that is no JSON comes back as a discarded value. Output of
  // several JSON lines fails here as well, since a parse accepts a single value, and is then
  // searched line by line.
  auto whole = json::parse(output, nullptr, false);
  if (!whole.is_discarded() && isResult(whole)) return whole;
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    auto end = output.find('\n', start);
    // A last line without a newline ends at the end of the output. Empty lines are dropped:
    // "a\n\nb" yields "a" and "b".
    if (end == std::string_view::npos) end = output.size();
    if (end > start) lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  // Going backwards makes the last result win and spares parsing the event lines before it. Lines
  // that are no JSON are passed over.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    auto value = json::parse(*line, nullptr, false);
    if (!value.is_discarded() && isResult(value)) return value;
  }
  return std::nullopt;
}

// A missing result or one that is not a string reads as empty text, so callers need no case of
// their own for it.
std::string resultTextOf(const json& envelope) {
  auto result = envelope.find("result");
  return result != envelope.end() && result->is_string() ? result->get<std::string>() : "";
}

// Only a Boolean true marks an error; a missing flag or the string "true" leaves the envelope to
// be read as an answer.
bool isErrorResult(const json& envelope) {
  auto flag = envelope.find("is_error");
  return flag != envelope.end() && flag->is_boolean() && flag->get<bool>();
}

// Only the program's own errors speak for themselves. Others, such as a file-system exception from
// creating the work folder, are replaced by the fallback text.
std::string describe(const std::exception& error, const char* fallback) {
  if (dynamic_cast<const quarnel::Error*>(&error)) return error.what();
  return fallback;
}

std::string userName() {
  // The name is copied into the returned string at once, because getpwuid() may reuse its buffer
  // on the next call.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

// A shell that is recorded but not executable is passed over for the next source, so a stale
// account entry does not block the lookup.
std::string userLoginShell() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && isExecutableFile(entry->pw_shell))
    return entry->pw_shell;
  if (const char* shell = std::getenv("SHELL"); shell && isExecutableFile(shell)) return shell;
  return "/bin/sh";
}

void checkArgumentLength(const std::string& argument, const char* what) {
  // The limit is inclusive and counts bytes, not characters: 131071 bytes pass, 131072 throw.
  if (argument.size() <= ClaudeSubscriptionEngine::kMaxArgumentBytes) return;
  throw LocalEngineError::generationFailed(std::string(what) + " is too long for the command line (" +
                                           std::to_string(argument.size()) + " bytes, at most " +
                                           std::to_string(ClaudeSubscriptionEngine::kMaxArgumentBytes) + ")");
}

}  // namespace

ClaudeEngineSettings ClaudeEngineSettings::defaults(const fs::path& baseRoot) {
  ClaudeEngineSettings settings;
  settings.workDirectory = baseRoot / "LocalInference" / "claude-workdir";
  settings.candidates = platform::ProcessRunner::claudeExecutableCandidates();
  const char* shell = std::getenv("QUARNEL_CLAUDE_LOGIN_SHELL");
  // A variable that is set but empty counts as unset. A value given there is used as it is,
  // without the executable check userLoginShell() makes.
  settings.loginShell = shell && *shell ? std::string(shell) : userLoginShell();
  return settings;
}

ClaudeSubscriptionEngine::ClaudeSubscriptionEngine(std::shared_ptr<base::Clock> clock, ClaudeEngineSettings settings)
    : clock_(std::move(clock)), settings_(std::move(settings)) {}

// --- The executable ----------------------------------------------------------------------------

std::optional<std::string> ClaudeSubscriptionEngine::findViaLoginShell(const std::string& name) {
  internal::ChildRunRequest request;
  request.executable = settings_.loginShell;
  // The -l makes the shell read its login profile, where the PATH may be extended. The name is
  // pasted into the command unquoted, so it must be a plain word.
  request.arguments = {"-lc", "command -v " + name};
  // A profile can be slow or wait for something; the limit keeps that from holding up
  // resolveBinary() and the callers queued behind it.
  request.timeLimit = settings_.lookupTimeout;
  auto outcome = internal::runChild(request, *clock_);
  if (!outcome || outcome->timedOut || outcome->exitStatus != 0) return std::nullopt;
  if (!base::isValidUtf8(outcome->standardOutput)) return std::nullopt;
  std::string path(base::trimmed(outcome->standardOutput));
  if (path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> ClaudeSubscriptionEngine::resolveBinary() {
  // Held for the whole lookup, so a second caller waits and then finds the cached answer instead
  // of starting another shell. It is taken before mutex_, and that order must be kept to avoid a
  // deadlock.
  std::lock_guard resolving(resolveMutex_);
  {
    std::lock_guard lock(mutex_);
    if (cache_ == BinaryCache::found) return cachedPath_;
    // A failed lookup is cached too: a tool installed later goes unnoticed until rescanBinary() or
    // a probe that is not answered from its earlier success resets the cache.
    if (cache_ == BinaryCache::missing) return std::nullopt;
  }
  std::optional<std::string> found;
  for (const auto& candidate : settings_.candidates) {
    if (isExecutableFile(candidate)) {
      found = candidate;
      break;
    }
  }
  auto defaults = base::UserDefaults::standard();
  if (!found) {
    // The stored path dates from an earlier lookup and the file may have gone since, so it is
    // checked again before use.
    if (auto stored = defaults.string(kClaudeBinaryPathKey); stored && isExecutableFile(*stored)) found = stored;
  }
  if (!found) found = findViaLoginShell("claude");
  try {
    if (found) {
      defaults.setString(kClaudeBinaryPathKey, *found);
    } else {
      defaults.remove(kClaudeBinaryPathKey);
    }
  } catch (const std::exception&) {
    // The stored path only spares the next launch a lookup; the lookup itself stands.
  }
  // State and path change under one lock, so no reader sees found together with an outdated path.
  std::lock_guard lock(mutex_);
  cache_ = found ? BinaryCache::found : BinaryCache::missing;
  cachedPath_ = found.value_or("");
  return found;
}

std::optional<std::string> ClaudeSubscriptionEngine::rescanBinary() {
  {
    // The lock ends with this block because resolveBinary() locks the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    cache_ = BinaryCache::notProbed;
  }
  return resolveBinary();
}

bool ClaudeSubscriptionEngine::isAvailable(const base::CancellationToken&) {
  {
    std::lock_guard lock(mutex_);
    // A cold engine answers without a lookup, which might start a shell.
    if (coldReason_) return false;
  }
  return resolveBinary().has_value();
}

std::optional<std::string> ClaudeSubscriptionEngine::coldReason() const {
  std::lock_guard lock(mutex_);
  return coldReason_;
}

// --- The command line --------------------------------------------------------------------------

std::string ClaudeSubscriptionEngine::normalizedEffort(const std::optional<std::string>& effort) {
  if (!effort) return "low";
  // These two levels have no counterpart in the list below and take the lowest one there. Matching
  // is exact, so "High" or an unknown word also ends as "low", while "xhigh" passes unchanged.
  if (*effort == "none" || *effort == "minimal") return "low";
  for (const char* allowed : {"low", "medium", "high", "xhigh", "max"}) {
    if (*effort == allowed) return *effort;
  }
  return "low";
}

// Takes out only tool.function.parameters: {"function":{"parameters":{"type":"object"}}} gives
// {"type":"object"}. If a step of that path is missing or no object, the run goes without
// --json-schema, and parsing can still fall back on JSON in the result text.
std::optional<std::string> ClaudeSubscriptionEngine::jsonSchemaArgument(const std::optional<core::AnyCodable>& tool) {
  if (!tool) return std::nullopt;
  auto value = tool->toJson();
  if (!value.is_object()) return std::nullopt;
  auto function = value.find("function");
  if (function == value.end() || !function->is_object()) return std::nullopt;
  auto parameters = function->find("parameters");
  if (parameters == function->end() || !parameters->is_object()) return std::nullopt;
  return parameters->dump();
}

ClaudeSubscriptionEngine::Invocation ClaudeSubscriptionEngine::runInvocation(const LocalRunInput& input) {
  Invocation invocation;
  auto& arguments = invocation.arguments;
  std::string systemPrompt = input.system + kSystemPromptSuffix;
  // Checked with the suffix already appended, since the limit applies to the argument as it is
  // handed over. An overlong prompt thus fails here with a clear message and not at launch.
  checkArgumentLength(systemPrompt, "the system prompt");
  arguments = {"-p",
               "--model",
               input.model,
               "--system-prompt",
               systemPrompt,
               "--effort",
               normalizedEffort(input.reasoningEffort),
               "--strict-mcp-config",
               "--mcp-config",
               kMcpConfig,
               "--max-budget-usd",
               kMaxBudgetUSD,
               "--disallowedTools",
               kDisallowedTools};
  if (auto schema = jsonSchemaArgument(input.tool)) {
    checkArgumentLength(*schema, "the answer schema");
    arguments.push_back("--json-schema");
    arguments.push_back(*schema);
  }
  // A prompt longer than one argument may be goes in through standard input as a message of
  // its own: the kernel would refuse the whole command line otherwise.
  if (!input.image && input.user.size() <= kMaxArgumentBytes) {
    // Standard input stays unset on this path, and runChild() then gives the child a null one. A
    // prompt of 131071 bytes without a screenshot still goes this way; one byte more takes the
    // path below.
    arguments.insert(arguments.end(), {"--output-format", "json", input.user});
    return invocation;
  }
  // The explicit json::array keeps the content a list even when the text is its only block.
  json content = json::array({json{{"type", "text"}, {"text", input.user}}});
  if (input.image) {
    auto jpeg = vision::ImageUtils::downscaledJPEGData(*input.image, kImageMaxSide, kImageQuality);
    // Thrown before any child exists, and outside the part of run() that counts failures, so a bad
    // screenshot cannot make the engine cold.
    if (!jpeg) throw LocalEngineError::invalidOutput("could not encode screenshot");
    content.push_back(json{{"type", "image"},
                           {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", base::encodeBase64(*jpeg)}}}});
  }
  json message{{"type", "user"}, {"message", {{"role", "user"}, {"content", content}}}};
  // The newline ends the message in the line-based input format. Newlines inside the prompt do not
  // split it, because dump() escapes them.
  invocation.standardInput = message.dump() + "\n";
  // The output now arrives as several JSON lines instead of one object, which is why
  // locateResultEnvelope() also searches by line.
  arguments.insert(arguments.end(), {"--input-format", "stream-json", "--output-format", "stream-json", "--verbose"});
  return invocation;
}

// A small request with a lower spending cap than a run, 0.10 against 0.50. The probe judges the
// envelope's error flag and does not read the value of "ok".
std::vector<std::string> ClaudeSubscriptionEngine::probeArguments() {
  return {"-p",
          "Reply with OK via the schema.",
          "--output-format",
          "json",
          "--model",
          "claude-haiku-4-5",
          "--effort",
          "low",
          "--json-schema",
          R"({"type":"object","properties":{"ok":{"type":"boolean"}},"required":["ok"],"additionalProperties":false})",
          "--strict-mcp-config",
          "--mcp-config",
          kMcpConfig,
          "--max-budget-usd",
          "0.10",
          "--disallowedTools",
          kDisallowedTools};
}

// --- The runner --------------------------------------------------------------------------------

std::vector<std::string> ClaudeSubscriptionEngine::childEnvironment(const std::string& binary) {
  // Putting this folder first in PATH lets the tool find programs installed beside it:
  // /opt/x/claude gives a PATH starting with /opt/x. Links are not followed, so it is the link's
  // own folder that counts.
  auto folder = fs::path(binary).parent_path().string();
  std::string temporary;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) {
    temporary = tmp;
  } else {
    temporary = base::userTemporaryDirectory().string();
  }
  return {"HOME=" + base::userHomeDirectory().string(), "USER=" + userName(),
          "PATH=" + folder + ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin", "TMPDIR=" + temporary};
}

std::string ClaudeSubscriptionEngine::runCLI(const std::string& binary, const std::vector<std::string>& arguments,
                                             const std::optional<std::string>& standardInput,
                                             const base::CancellationToken& token) {
  if (token.isCancelled()) throw environment::UrlError(environment::UrlErrorCode::cancelled);
  // Throws a file-system error when the folder cannot be made; run() counts that as a runner
  // failure like any other.
  fs::create_directories(settings_.workDirectory);
  internal::ChildRunRequest request;
  request.executable = binary;
  request.arguments = arguments;
  request.environment = childEnvironment(binary);
  request.workingDirectory = settings_.workDirectory.string();
  request.standardInput = standardInput;
  request.timeLimit = settings_.runTimeout;
  request.killGrace = settings_.killGrace;
  request.cancellation = token;
  auto outcome = internal::runChild(request, *clock_);
  if (!outcome) throw LocalEngineError::generationFailed("spawn failed: " + outcome.error());
  // A quit must not wait out the tool: its answer, whole or not, is no longer wanted.
  if (outcome->cancelled) throw environment::UrlError(environment::UrlErrorCode::cancelled);
  // Output that is not valid UTF-8 is dropped whole and from here on treated as no output.
  std::string output = base::isValidUtf8(outcome->standardOutput) ? std::move(outcome->standardOutput) : "";
  // Judged before the output is looked at, so text printed before the time ran out is not taken
  // for an answer.
  if (outcome->timedOut) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings_.runTimeout).count();
    throw LocalEngineError::generationFailed("claude timed out after " + std::to_string(seconds) + "s");
  }
  // Output wins over the exit status: a tool that exits with an error may still have printed a
  // result envelope saying why, and the callers read that.
  if (!output.empty()) return output;
  // Not a runner failure: the empty text goes on to the callers, which find no envelope in it and
  // report that instead.
  if (outcome->exitStatus == 0) return "";
  throw LocalEngineError::generationFailed("claude exited " + std::to_string(outcome->exitStatus) + ": " +
                                           internal::firstCharacters(outcome->standardError, 300));
}

// --- Runs --------------------------------------------------------------------------------------

void ClaudeSubscriptionEngine::noteSpawnFailure(const std::exception& error) {
  std::lock_guard lock(mutex_);
  ++consecutiveSpawnFailures_;
  // The first two failures only count; the third sets the reason. A reason already present is
  // kept, so a later failure does not overwrite what the tool itself said.
  if (consecutiveSpawnFailures_ < kSpawnFailureColdThreshold || coldReason_) return;
  coldReason_ = "Claude Code runs keep failing (" + internal::firstCharacters(describe(error, "process failure"), 80) +
                ") \xE2\x80\x94 use Re-check in Settings.";
}

LocalRunResult ClaudeSubscriptionEngine::run(const LocalRunInput& input, const base::CancellationToken& token) {
  // Refuses before any lookup or launch, so a cold engine costs nothing until its reason is
  // cleared.
  if (auto reason = coldReason()) throw LocalEngineError::quotaExhausted(*reason);
  auto binary = resolveBinary();
  if (!binary) throw LocalEngineError::runtimeUnavailable();
  // Built outside the try block: a prompt too long or a screenshot that cannot be encoded is the
  // request's fault and must not count against the tool.
  auto invocation = runInvocation(input);
  std::string output;
  try {
    output = runCLI(*binary, invocation.arguments, invocation.standardInput, token);
  } catch (const environment::UrlError&) {
    throw;  // a cancellation says nothing about the tool
  } catch (const std::exception& error) {
    noteSpawnFailure(error);
    throw;
  }
  {
    std::lock_guard lock(mutex_);
    // Reset before parsing, because the runner did its part even if the answer turns out unusable.
    // Failure, failure, success, failure therefore leaves the count at 1.
    consecutiveSpawnFailures_ = 0;
  }
  return parseResultEnvelope(output);
}

LocalRunResult ClaudeSubscriptionEngine::parseResultEnvelope(const std::string& output) {
  auto envelope = locateResultEnvelope(output);
  if (!envelope) {
    throw LocalEngineError::invalidOutput("no result envelope in CLI output; raw=" + internal::firstCharacters(output, 400));
  }
  std::string text = resultTextOf(*envelope);
  if (isErrorResult(*envelope)) {
    auto subtype = envelope->find("subtype");
    std::string kind = subtype != envelope->end() && subtype->is_string() ? subtype->get<std::string>() : "";
    // Comes before the phrase search: reaching the spending cap ends this one request, and its
    // text must not turn the engine cold by containing a word such as "billing".
    if (kind.find("budget") != std::string::npos) throw LocalEngineError::generationFailed(text);
    auto lowered = base::lowercased(text);
    if (containsAny(lowered, kSignInPhrases) || containsAny(lowered, kLimitPhrases)) {
      std::lock_guard lock(mutex_);
      // Later runs are refused with this text until a probe clears it. Sign-in and limit answers
      // both surface as quotaExhausted.
      coldReason_ = text;
      throw LocalEngineError::quotaExhausted(text);
    }
    throw LocalEngineError::generationFailed(text);
  }
  std::optional<json> answer;
  // The structured answer is preferred; if it is absent or no object, the JSON is looked for in
  // the result text.
  if (auto structured = envelope->find("structured_output"); structured != envelope->end() && structured->is_object()) {
    answer = *structured;
  } else {
    answer = internal::extractJSONObject(text);
  }
  if (!answer) {
    throw LocalEngineError::invalidOutput("no structured_output or parseable JSON; raw=" +
                                          internal::firstCharacters(text, 400));
  }
  std::int64_t inputTokens = 0, outputTokens = 0;
  if (auto usage = envelope->find("usage"); usage != envelope->end() && usage->is_object()) {
    auto count = [&](const char* key) -> std::int64_t {
      // A missing count or one that is no integer, 12.0 included, adds 0, so odd usage data never
      // fails an answer that is otherwise good.
      auto value = usage->find(key);
      return value != usage->end() && value->is_number_integer() ? value->get<std::int64_t>() : 0;
    };
    // Cached input is reported apart from fresh input, so the three are added: 10 fresh, 2000 read
    // from cache and 300 written to it give 2310.
    inputTokens = count("input_tokens") + count("cache_read_input_tokens") + count("cache_creation_input_tokens");
    outputTokens = count("output_tokens");
  }
  return LocalRunResult{core::AnyCodable::fromJson(*answer), inputTokens, outputTokens};
}

// --- Sign-in probe -----------------------------------------------------------------------------

ClaudeProbeOutcome ClaudeSubscriptionEngine::probeSignIn(bool force, const base::CancellationToken& token) {
  using Kind = ClaudeProbeOutcome::Kind;
  {
    std::lock_guard lock(mutex_);
    // Forcing clears the cold reason before the probe has run, so other threads may start runs
    // meanwhile. Without force, an earlier success is reused only while the engine is not cold,
    // the same executable is still in place and less than six hours have passed; at exactly six
    // hours it probes again.
    if (force) {
      coldReason_.reset();
      cache_ = BinaryCache::notProbed;
      consecutiveSpawnFailures_ = 0;
    } else if (!coldReason_ && lastSuccessfulProbe_ && cache_ == BinaryCache::found &&
               cachedPath_ == lastSuccessfulProbe_->path && isExecutableFile(lastSuccessfulProbe_->path) &&
               clock_->now() - lastSuccessfulProbe_->at < kProbeReuse) {
      return {Kind::ready, ""};
    }
    // An actual probe looks the executable up afresh, so a tool installed, moved or removed since
    // the last lookup is noticed.
    cache_ = BinaryCache::notProbed;
  }
  auto binary = resolveBinary();
  if (!binary) return {Kind::notInstalled, ""};
  std::string output;
  try {
    output = runCLI(*binary, probeArguments(), std::nullopt, token);
  } catch (const std::exception& error) {
    // Also catches a cancellation. Probe failures are not passed to noteSpawnFailure(), so they do
    // not bring the engine nearer to going cold.
    return {Kind::failed, describe(error, "probe failed")};
  }
  auto envelope = locateResultEnvelope(output);
  if (!envelope) return {Kind::failed, "unexpected CLI output"};
  if (isErrorResult(*envelope)) {
    std::string text = resultTextOf(*envelope);
    // Only sign-in phrases make the engine cold here. A text such as "usage limit reached" is
    // answered as failed and leaves the cold reason alone.
    if (containsAny(base::lowercased(text), kSignInPhrases)) {
      std::lock_guard lock(mutex_);
      coldReason_ = text;
      return {Kind::needsSignIn, text};
    }
    return {Kind::failed, text};
  }
  std::lock_guard lock(mutex_);
  coldReason_.reset();
  consecutiveSpawnFailures_ = 0;
  // Keeps the path that was actually tried, so the success is not reused once the lookup settles
  // on another executable.
  lastSuccessfulProbe_ = Probe{*binary, clock_->now()};
  return {Kind::ready, ""};
}

}  // namespace quarnel::inference
