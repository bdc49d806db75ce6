/*
 * Builds the result envelope of a run and converts it and its nested records to and from JSON. A
 * writer fills a Fields value, from which the constructor derives the status text, the terminal
 * flag and the paired authored-test members; write then encodes the envelope into the results
 * folder. Reading goes through fromJson, which bypasses that constructor and keeps the stored
 * values as they are. Each nested record has a toJson and a fromJson that must agree on key names
 * and on which keys are required.
 */
#include "core/result_envelope.hpp"

#include "core/agent_paths.hpp"
#include "core/json_fields.hpp"
#include "core/run_request.hpp"

namespace quarnel::core {

// Tells whether a run with this status is over. Blocked, warning and cancelled count as final
// along with passed and failed; the six working states do not. The switch has no default, so
// compilers that check enum switches can point out a status that was added without a decision
// here.
bool isTerminal(AgentRunStatus status) {
  switch (status) {
    case AgentRunStatus::received:
    case AgentRunStatus::queued:
    case AgentRunStatus::validating:
    case AgentRunStatus::building:
    case AgentRunStatus::running:
    case AgentRunStatus::authoring: return false;
    case AgentRunStatus::importFailed:
    case AgentRunStatus::buildFailed:
    case AgentRunStatus::imported:
    case AgentRunStatus::authored:
    case AgentRunStatus::extracted:
    case AgentRunStatus::deleted:
    case AgentRunStatus::passed:
    case AgentRunStatus::failed:
    case AgentRunStatus::warning:
    case AgentRunStatus::cancelled:
    case AgentRunStatus::blocked:
    case AgentRunStatus::error: return true;
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast; it counts
  // as final.
  return true;
}

using Json = wire::Json;

// Nested records -------------------------------------------------------------------------

Json AgentRunResult::Progress::toJson() const {
  Json json = Json::object();
  wire::put(json, "currentStep", currentStep);
  wire::put(json, "totalSteps", totalSteps);
  // With no value the key is left out, so a reader has to treat a missing title as normal.
  wire::putOptional(json, "lastStepTitle", lastStepTitle);
  wire::putOptional(json, "lastStepStatus", lastStepStatus);
  return json;
}

AgentRunResult::Progress AgentRunResult::Progress::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // The values are matched to members by position, so they must follow the declaration order. Both
  // counts have the same type, and swapping them would still compile. The list is evaluated from
  // left to right, which makes the first bad key the one an error names. The other records built
  // this way follow the same rule.
  return {wire::get<std::int64_t>(json, "currentStep", path), wire::get<std::int64_t>(json, "totalSteps", path),
          wire::getOptional<std::string>(json, "lastStepTitle", path),
          wire::getOptional<std::string>(json, "lastStepStatus", path)};
}

Json AgentRunResult::BlockedInfo::toJson() const {
  Json json = Json::object();
  wire::put(json, "code", code);
  wire::put(json, "message", message);
  wire::putOptional(json, "url", url);
  return json;
}

AgentRunResult::BlockedInfo AgentRunResult::BlockedInfo::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Code and message are both required text; only the url may be missing.
  return {wire::get<std::string>(json, "code", path), wire::get<std::string>(json, "message", path),
          wire::getOptional<std::string>(json, "url", path)};
}

Json AgentRunResult::Step::toJson() const {
  Json json = Json::object();
  wire::put(json, "index", index);
  wire::put(json, "title", title);
  wire::put(json, "description", description);
  // The status of a step is plain text here, not the run's enum, so it passes through unchecked in
  // both directions.
  wire::put(json, "status", status);
  wire::putOptional(json, "failureReason", failureReason);
  wire::put(json, "healedByAI", healedByAI);
  wire::putOptional(json, "durationSeconds", durationSeconds);
  return json;
}

AgentRunResult::Step AgentRunResult::Step::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // The braces fill only the first four members, all of them required. The optional ones follow as
  // separate statements because one of them has a second source.
  Step step{wire::get<std::int64_t>(json, "index", path), wire::get<std::string>(json, "title", path),
            wire::get<std::string>(json, "description", path), wire::get<std::string>(json, "status", path)};
  step.failureReason = wire::getOptional<std::string>(json, "failureReason", path);
  // Falls back to the key "errorMessage" when "failureReason" is missing or null. An empty text
  // counts as present and stops the fallback. toJson writes only "failureReason", so a step read
  // with "errorMessage": "Timed out" is written again with that text under "failureReason".
  if (!step.failureReason) step.failureReason = wire::getOptional<std::string>(json, "errorMessage", path);
  // Records without this key, or with null there, read as false; a value of another kind still
  // throws. toJson always writes the key, so such a record gains it when it is encoded again.
  step.healedByAI = wire::getOptional<bool>(json, "healedByAI", path).value_or(false);
  step.durationSeconds = wire::getOptional<double>(json, "durationSeconds", path);
  return step;
}

Json AgentRunResult::TraceInfo::toJson() const {
  Json json = Json::object();
  wire::put(json, "artifactsDir", artifactsDir);
  wire::putOptional(json, "failedStepIndex", failedStepIndex);
  wire::putOptional(json, "lastStepIndex", lastStepIndex);
  return json;
}

AgentRunResult::TraceInfo AgentRunResult::TraceInfo::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Both step indexes are optional integers side by side, so their order here has to match the
  // struct.
  return {wire::get<std::string>(json, "artifactsDir", path),
          wire::getOptional<std::int64_t>(json, "failedStepIndex", path),
          wire::getOptional<std::int64_t>(json, "lastStepIndex", path)};
}

Json AgentRunResult::TestResult::toJson() const {
  Json json = Json::object();
  wire::put(json, "testId", testId);
  wire::put(json, "testName", testName);
  wire::put(json, "status", status);
  wire::put(json, "durationSeconds", durationSeconds);
  // The key must be there even for a test without steps, since fromJson reads it with get and
  // fails when it is missing.
  wire::put(json, "steps", steps);
  wire::putOptional(json, "trace", trace);
  return json;
}

AgentRunResult::TestResult AgentRunResult::TestResult::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Nested paths grow with each level, so an error can point at one value: a missing title in the
  // third step of the first test is reported at "tests[0].steps[2].title". One bad step makes the
  // whole envelope fail to decode. The duration is required here, while that of a single step is
  // optional.
  return {wire::get<std::string>(json, "testId", path),
          wire::get<std::string>(json, "testName", path),
          wire::get<std::string>(json, "status", path),
          wire::get<double>(json, "durationSeconds", path),
          wire::get<std::vector<Step>>(json, "steps", path),
          wire::getOptional<TraceInfo>(json, "trace", path)};
}

Json AgentRunResult::Summary::toJson() const {
  Json json = Json::object();
  wire::put(json, "testsRun", testsRun);
  wire::put(json, "testsPassed", testsPassed);
  wire::put(json, "durationSeconds", durationSeconds);
  return json;
}

AgentRunResult::Summary AgentRunResult::Summary::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // The counts are taken as stored and are not checked against each other or against the list of
  // tests.
  return {wire::get<std::int64_t>(json, "testsRun", path), wire::get<std::int64_t>(json, "testsPassed", path),
          wire::get<double>(json, "durationSeconds", path)};
}

Json AgentRunResult::AppIdentity::toJson() const {
  Json json = Json::object();
  wire::put(json, "bundleId", bundleId);
  wire::putOptional(json, "version", version);
  wire::putOptional(json, "build", build);
  return json;
}

AgentRunResult::AppIdentity AgentRunResult::AppIdentity::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Only the bundle id is required; version and build are independent, so either may come without
  // the other.
  return {wire::get<std::string>(json, "bundleId", path), wire::getOptional<std::string>(json, "version", path),
          wire::getOptional<std::string>(json, "build", path)};
}

Json AgentRunResult::AuthoredTestInfo::toJson() const {
  Json json = Json::object();
  wire::put(json, "testId", testId);
  wire::put(json, "testName", testName);
  wire::put(json, "stepCount", stepCount);
  wire::putOptional(json, "completionPercent", completionPercent);
  return json;
}

AgentRunResult::AuthoredTestInfo AgentRunResult::AuthoredTestInfo::fromJson(const Json& json,
                                                                            const std::string& path) {
  wire::requireObject(json, path);
  // The completion percentage is read as a double with no range check.
  return {wire::get<std::string>(json, "testId", path), wire::get<std::string>(json, "testName", path),
          wire::get<std::int64_t>(json, "stepCount", path), wire::getOptional<double>(json, "completionPercent", path)};
}

Json AgentRunResult::UdiInfo::toJson() const {
  Json json = Json::object();
  wire::put(json, "udiId", udiId);
  wire::put(json, "name", name);
  wire::put(json, "stepCount", stepCount);
  // The list itself is optional, so having no list, which drops the key, is a different state from
  // having an empty one.
  wire::putOptional(json, "parameterNames", parameterNames);
  return json;
}

AgentRunResult::UdiInfo AgentRunResult::UdiInfo::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  return {wire::get<std::string>(json, "udiId", path), wire::get<std::string>(json, "name", path),
          wire::get<std::int64_t>(json, "stepCount", path),
          wire::getOptional<std::vector<std::string>>(json, "parameterNames", path)};
}

// The envelope -----------------------------------------------------------------------------

AgentRunResult::AgentRunResult(Fields fields)
    : schemaVersion_(fields.schemaVersion),
      requestId_(std::move(fields.requestId)),
      source_(std::move(fields.source)),
      status_(rawValue(fields.status)),
      terminal_(isTerminal(fields.status)),
      updatedAt_(fields.updatedAt),
      projectName_(std::move(fields.projectName)),
      platform_(std::move(fields.platform)),
      message_(std::move(fields.message)),
      progress_(std::move(fields.progress)),
      queuePosition_(fields.queuePosition),
      blocked_(std::move(fields.blocked)),
      validationIssues_(std::move(fields.validationIssues)),
      tests_(std::move(fields.tests)),
      summary_(fields.summary),
      appUnderTest_(std::move(fields.appUnderTest)),
      creditsSpent_(fields.creditsSpent),
      trace_(std::move(fields.trace)),
      authoredTest_(std::move(fields.authoredTest)),
      authoredTests_(std::move(fields.authoredTests)),
      udi_(std::move(fields.udi)) {
  // Readers look at either key: the single test for older agents, the list for newer ones.
  if (!authoredTests_ && authoredTest_) {
    // A lone test A becomes the list [A], so both keys describe the same test.
    authoredTests_ = std::vector<AuthoredTestInfo>{*authoredTest_};
  } else if (authoredTests_ && !authoredTest_ && !authoredTests_->empty()) {
    // From a list [A, B] the single key gets A. The emptiness check above is needed because
    // front() on an empty vector is undefined, so an empty list leaves the single test unset. If
    // the writer gave both members, neither branch runs and they stay as given, even when they
    // differ.
    authoredTest_ = authoredTests_->front();
  }
}

// Takes its folder from agentResultsDirectory and shares the id handling of agentRequestFileURL
// with the request files.
std::filesystem::path AgentRunResult::fileURL(const std::string& requestId) {
  return agentRequestFileURL(AgentPaths::agentResultsDirectory(), requestId, ".json");
}

Json AgentRunResult::toJson() const {
  Json json = Json::object();
  wire::put(json, "schemaVersion", schemaVersion_);
  wire::put(json, "requestId", requestId_);
  wire::put(json, "source", source_);
  wire::put(json, "status", status_);
  // The flag is stored beside the status, so a reader that does not know the status name can still
  // tell whether the run is over.
  wire::put(json, "terminal", terminal_);
  wire::put(json, "updatedAt", updatedAt_);
  // From here on the members are optional and appear only when set; the six above are in each
  // record, and fromJson refuses one that lacks any of them.
  wire::putOptional(json, "projectName", projectName_);
  wire::putOptional(json, "platform", platform_);
  wire::putOptional(json, "message", message_);
  wire::putOptional(json, "progress", progress_);
  wire::putOptional(json, "queuePosition", queuePosition_);
  wire::putOptional(json, "blocked", blocked_);
  wire::putOptional(json, "validationIssues", validationIssues_);
  wire::putOptional(json, "tests", tests_);
  wire::putOptional(json, "summary", summary_);
  wire::putOptional(json, "appUnderTest", appUnderTest_);
  wire::putOptional(json, "creditsSpent", creditsSpent_);
  wire::putOptional(json, "trace", trace_);
  wire::putOptional(json, "authoredTest", authoredTest_);
  wire::putOptional(json, "authoredTests", authoredTests_);
  wire::putOptional(json, "udi", udi_);
  return json;
}

AgentRunResult AgentRunResult::fromJson(const Json& json, const std::string& path) {
  wire::requireObject(json, path);
  // Starts from an empty envelope and sets the members directly. Going through Fields would need a
  // status from the enum and would work out the terminal flag again.
  AgentRunResult result;
  result.schemaVersion_ = wire::get<std::int64_t>(json, "schemaVersion", path);
  result.requestId_ = wire::get<std::string>(json, "requestId", path);
  result.source_ = wire::get<std::string>(json, "source", path);
  // Kept as text, so a status name that is not in the enum still reads. A record with status
  // "paused" and terminal false comes back with just those two values.
  result.status_ = wire::get<std::string>(json, "status", path);
  // Taken from the record and not compared with isTerminal, so stored data may hold a flag that
  // does not follow from its status.
  result.terminal_ = wire::get<bool>(json, "terminal", path);
  result.updatedAt_ = wire::get<base::Date>(json, "updatedAt", path);
  result.projectName_ = wire::getOptional<std::string>(json, "projectName", path);
  result.platform_ = wire::getOptional<std::string>(json, "platform", path);
  result.message_ = wire::getOptional<std::string>(json, "message", path);
  result.progress_ = wire::getOptional<Progress>(json, "progress", path);
  result.queuePosition_ = wire::getOptional<std::int64_t>(json, "queuePosition", path);
  // An optional record may be missing or null, but once present it must be complete: a blocked
  // object without a message fails the whole decode instead of reading as absent.
  result.blocked_ = wire::getOptional<BlockedInfo>(json, "blocked", path);
  result.validationIssues_ = wire::getOptional<std::vector<ValidationIssue>>(json, "validationIssues", path);
  result.tests_ = wire::getOptional<std::vector<TestResult>>(json, "tests", path);
  result.summary_ = wire::getOptional<Summary>(json, "summary", path);
  result.appUnderTest_ = wire::getOptional<AppIdentity>(json, "appUnderTest", path);
  result.creditsSpent_ = wire::getOptional<double>(json, "creditsSpent", path);
  result.trace_ = wire::getOptional<TraceInfo>(json, "trace", path);
  // Read as stored: the pair is only filled from each other when a writer builds an envelope.
  result.authoredTest_ = wire::getOptional<AuthoredTestInfo>(json, "authoredTest", path);
  result.authoredTests_ = wire::getOptional<std::vector<AuthoredTestInfo>>(json, "authoredTests", path);
  result.udi_ = wire::getOptional<UdiInfo>(json, "udi", path);
  return result;
}

std::string AgentRunResult::encode() const { return AgentWire::encode(toJson()); }

AgentRunResult AgentRunResult::decode(std::string_view text) {
  auto json = AgentWire::decode(text);
  // The empty starting path makes reported paths begin at the member name, as in
  // "progress.currentStep". Unlike read, this function lets decoding errors reach the caller.
  return fromJson(json, "");
}

void AgentRunResult::write() const {
  // Works out the path before touching the disk, so an id that agentRequestFileURL rejects leaves
  // no folder behind.
  auto file = fileURL(requestId_);
  AgentPaths::ensureAgentResultsDirectoryExists();
  writeTo(file);
}

// Uses the given path as it is, without deriving it from the request id or ensuring its folder as
// write does; both are left to the caller.
void AgentRunResult::writeTo(const std::filesystem::path& file) const { AgentWire::writeRecord(file, toJson()); }

// Gives an optional, so a caller polling for a result must handle getting nothing; use decode when
// the reason for a failure matters.
std::optional<AgentRunResult> AgentRunResult::read(const std::filesystem::path& file) {
  return wire::readRecord<AgentRunResult>(file);
}

}  // namespace quarnel::core
