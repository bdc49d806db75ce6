// A stand-in for the desktop application, for tests of quarnel-mcp: started by the server the
// way the real application is, it consumes the run, explore and library requests and the
// agent-authored test files from the exchange folders, moves them to "processed", answers
// each with progressive result envelopes (runs with per-step results and a capture session
// of JPEG frames) and publishes the activity and context snapshots. It ends by itself once it
// has been idle for twenty seconds, or after ninety; its process id is in
// "$XDG_STATE_HOME/quarnel-standin.pid" for tests that stop it sooner, and it ends as soon as
// "$XDG_STATE_HOME/quarnel-standin.stop" exists. One instance at a time.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/json_text.hpp"
#include "base/uuid.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_test_schema.hpp"
#include "core/explore_request.hpp"
#include "core/library_request.hpp"
#include "core/result_envelope.hpp"
#include "core/run_request.hpp"
#include "mcp/internal/trace_image.hpp"

namespace fs = std::filesystem;
using namespace quarnel;
using namespace std::chrono_literals;
using nlohmann::json;
using Result = core::AgentRunResult;
using Status = core::AgentRunStatus;

namespace {

const auto kStep = 100ms;  // between two progressive states
// Idle this long, the stand-in ends; a test's pauses between two calls on a loaded machine
// stay well below it. The whole life is bounded too, so nothing outlives a test for long.
const auto kIdleLifetime = 20s;
const auto kLifetime = 90s;

base::Date now() { return std::chrono::system_clock::now(); }

void publish(const Result::Fields& fields) { Result(fields).write(); }

Result::Fields envelope(const std::string& id, const std::string& source, Status status) {
  Result::Fields fields;
  fields.requestId = id;
  fields.source = source;
  fields.status = status;
  fields.updatedAt = now();
  return fields;
}

void writeActivity(const std::optional<std::string>& activeId) {
  core::AgentPaths::ensureAgentMCPDirectoryExists();
  json activity = {{"schemaVersion", 1},
                   {"updatedAt", base::formatIso8601(now())},
                   {"queued", json::array()},
                   {"schedulerBusy", false},
                   {"authoringActive", false},
                   {"device", {{"platform", "android"}, {"name", "Stand-in Pixel"}, {"connected", true}}}};
  if (activeId)
    activity["active"] = {{"requestId", *activeId}, {"kind", "run"}, {"startedAt", base::formatIso8601(now())}};
  base::writeFileAtomically(core::AgentPaths::agentActivityFile(), base::writeJson(activity));
}

void writeContext() {
  core::AgentPaths::ensureAgentMCPDirectoryExists();
  json context = {{"schemaVersion", 1},
                  {"updatedAt", base::formatIso8601(now())},
                  {"appVersion", "1.0 (1)"},
                  {"currentProjectName", "Shop"},
                  {"projects",
                   {{{"name", "Shop"},
                     {"platform", "android"},
                     {"tests", {{{"name", "Log in"}, {"steps", {"Tap Log in", "Type the e-mail"}}}}}},
                    {{"name", "FailShop"}, {"platform", "android"}, {"tests", json::array()}}}},
                  {"userDefinedInteractions", json::array()}};
  base::writeFileAtomically(core::AgentPaths::agentContextFile(), base::writeJson(context));
}

// A capture session of two steps, each with a before and an after frame.
fs::path writeCaptureSession(const std::string& id) {
  fs::path folder = core::AgentPaths::applicationSupport() / "Captures" / id;
  fs::create_directories(folder);
  json frames = json::array();
  for (int step = 0; step < 2; ++step)
    for (const char* status : {"beforeStep", "afterStep"}) {
      mcp::trace::Image image{360, 640, std::vector<std::uint8_t>(360 * 640 * 3, std::uint8_t(60 + 80 * step))};
      std::string name = "step" + std::to_string(step) + "-" + status + ".jpg";
      base::writeFileAtomically(folder / name, *mcp::trace::encodeJpeg(image, 80));
      json frame = {{"stepIndex", step}, {"status", status}, {"imageFileName", name}};
      if (std::string(status) == "afterStep") frame["touches"] = {{{"x", 0.5}, {"y", 0.4}}};
      frames.push_back(frame);
    }
  base::writeFileAtomically(folder / "session.json", base::writeJson({{"frames", frames}}));
  return folder;
}

bool cancelled(const std::string& id) {
  fs::path marker = core::AgentPaths::agentRunRequestsDirectory() / (id + ".cancel");
  std::error_code error;
  if (!fs::exists(marker, error)) return false;
  fs::remove(marker, error);
  return true;
}

void moveToProcessed(const fs::path& file) {
  fs::path processed = file.parent_path() / "processed";
  fs::create_directories(processed);
  std::error_code error;
  fs::rename(file, processed / file.filename(), error);
}

void runTests(const core::AgentRunRequest& request) {
  const std::string& id = request.requestId;
  writeActivity(id);
  auto queued = envelope(id, "run_test", Status::queued);
  queued.projectName = request.projectName;
  queued.queuePosition = 1;
  publish(queued);
  std::this_thread::sleep_for(kStep);
  if (cancelled(id)) {
    publish(envelope(id, "run_test", Status::cancelled));
    return;
  }
  const char* titles[] = {"Tap Log in", "Check the home screen"};
  for (int step = 1; step <= 2; ++step) {
    auto running = envelope(id, "run_test", Status::running);
    running.projectName = request.projectName;
    running.progress = Result::Progress{step, 2, std::string(titles[step - 1]), std::string("running")};
    publish(running);
    std::this_thread::sleep_for(kStep);
  }
  bool fails = request.projectName == "FailShop";
  auto folder = writeCaptureSession(id);
  Result::TestResult test;
  test.testId = base::Uuid::random().string();
  test.testName = "Log in";
  test.status = fails ? "failed" : "passed";
  test.durationSeconds = 2;
  test.steps.push_back({0, titles[0], "Log in", "passed", std::nullopt, false, 1.0});
  test.steps.push_back({1, titles[1], "Home", fails ? "failed" : "passed",
                        fails ? std::optional<std::string>("A location permission dialog covered the screen")
                              : std::nullopt,
                        false, 1.0});
  Result::TraceInfo trace{folder.string(), fails ? std::optional<std::int64_t>(1) : std::nullopt, 1};
  test.trace = trace;
  auto done = envelope(id, "run_test", fails ? Status::failed : Status::passed);
  done.projectName = request.projectName;
  done.tests = std::vector<Result::TestResult>{test};
  done.summary = Result::Summary{1, fails ? 0 : 1, 2};
  done.trace = trace;
  publish(done);
}

void explore(const core::AgentExploreRequest& request) {
  writeActivity(request.requestId);
  auto authoring = envelope(request.requestId, "explore_flow", Status::authoring);
  authoring.message = "Planning the first step";
  publish(authoring);
  std::this_thread::sleep_for(kStep);
  auto authored = envelope(request.requestId, "explore_flow", Status::authored);
  authored.projectName = request.projectName;
  authored.authoredTests =
      std::vector<Result::AuthoredTestInfo>{{base::Uuid::random().string(), request.testName.value_or("Explored"), 4}};
  publish(authored);
}

void library(const core::AgentLibraryRequest& request) {
  writeActivity(request.requestId);
  auto action = request.knownAction();
  if (action == core::AgentLibraryAction::extractUdi) {
    auto extracted = envelope(request.requestId, "extract_udi", Status::extracted);
    extracted.udi = Result::UdiInfo{base::Uuid::random().string(), request.udiName,
                                    request.toStep - request.fromStep + 1, std::nullopt};
    publish(extracted);
  } else if (action) {
    publish(envelope(request.requestId, "extract_udi", Status::deleted));
  } else {
    auto failed = envelope(request.requestId, "extract_udi", Status::error);
    failed.message = core::AgentLibraryRequest::unknownActionMessage(request.action);
    publish(failed);
  }
}

void import(const core::AgentTestSchema& file) {
  if (!file.requestId) return;
  const std::string& id = *file.requestId;
  writeActivity(id);
  publish(envelope(id, "create_test", Status::received));
  std::this_thread::sleep_for(kStep);
  auto done = envelope(id, "create_test", file.autoRun.value_or(true) ? Status::passed : Status::imported);
  done.projectName = file.projectName;
  publish(done);
}

bool endsWith(const std::string& name, std::string_view ending) {
  return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
}

bool isRequestFile(const std::string& name) {
  return endsWith(name, core::AgentRunRequest::fileEnding) || endsWith(name, core::AgentExploreRequest::fileEnding) ||
         endsWith(name, core::AgentLibraryRequest::fileEnding);
}

// One pass over the drop folders; true when anything was consumed.
// A test file as the application takes it: named "….quarnel.json". The server's atomic write
// passes through a sibling ".….quarnel.json.<digits>.tmp", which must be left alone, or the
// server's rename finds its temporary gone.
bool isTestFile(const std::string& name) { return endsWith(name, ".quarnel.json"); }

bool scan() {
  bool worked = false;
  std::error_code error;
  std::vector<fs::path> requests;
  for (const auto& entry : fs::directory_iterator(core::AgentPaths::agentRunRequestsDirectory(), error))
    if (entry.is_regular_file()) requests.push_back(entry.path());
  std::sort(requests.begin(), requests.end());
  for (const auto& file : requests) {
    std::string name = file.filename().string();
    if (endsWith(name, core::AgentRunRequest::fileEnding)) {
      auto request = core::AgentRunRequest::read(file);
      moveToProcessed(file);
      if (request) runTests(*request);
    } else if (endsWith(name, core::AgentExploreRequest::fileEnding)) {
      auto request = core::AgentExploreRequest::read(file);
      moveToProcessed(file);
      if (request) explore(*request);
    } else if (endsWith(name, core::AgentLibraryRequest::fileEnding)) {
      auto request = core::AgentLibraryRequest::read(file);
      moveToProcessed(file);
      if (request) library(*request);
    } else {
      continue;
    }
    worked = true;
  }
  for (const auto& entry : fs::directory_iterator(core::AgentPaths::agentImportsDirectory(), error)) {
    if (!entry.is_regular_file() || !isTestFile(entry.path().filename().string())) continue;
    auto file = core::AgentTestSchema::read(entry.path());
    moveToProcessed(entry.path());
    if (file) import(*file);
    worked = true;
  }
  if (worked) writeActivity(std::nullopt);
  return worked;
}

// Anything in the drop folders that scan() would consume.
bool requestsWaiting() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(core::AgentPaths::agentRunRequestsDirectory(), error))
    if (entry.is_regular_file() && isRequestFile(entry.path().filename().string())) return true;
  for (const auto& entry : fs::directory_iterator(core::AgentPaths::agentImportsDirectory(), error))
    if (entry.is_regular_file() && isTestFile(entry.path().filename().string())) return true;
  return false;
}


// The application records itself for this home as the real one does (an "instance" claim
// record under Claims/instance), which is how the server tells that it runs.
fs::path instanceRecord() {
  static const std::string id = base::Uuid::random().string();
  return core::AgentPaths::applicationSupport() / "Claims" / "instance" / (id + ".presence");
}

void recordInstance() {
  std::error_code error;
  const auto now = base::formatIso8601(std::chrono::system_clock::now());
  json record = {{"ownerPid", ::getpid()},
                 {"ownerInstanceId", instanceRecord().stem().string()},
                 {"ownerLabel", "stand-in"},
                 {"kind", "instance"},
                 {"key", fs::read_symlink("/proc/self/exe", error).string()},
                 {"acquiredAt", now},
                 {"leaseExpiresAt", now}};
  fs::create_directories(instanceRecord().parent_path(), error);
  base::writeFileAtomically(instanceRecord(), record.dump());
}

void withdrawInstance() {
  std::error_code error;
  fs::remove(instanceRecord(), error);
}

}  // namespace

int main() {
  fs::path pidFile = base::userStateDirectory() / "quarnel-standin.pid";
  // A test that is over leaves the stop file, then removes its home: an instance that was
  // started before and comes up only now must not live on, nor make that home again.
  fs::path stopFile = base::userStateDirectory() / "quarnel-standin.stop";
  auto stopped = [&] {
    std::error_code error;
    return !fs::is_directory(base::userHomeDirectory(), error) || fs::exists(stopFile, error);
  };
  if (stopped()) return 0;
  fs::create_directories(pidFile.parent_path());
  // Every request starts the application again; like the real one, a second launch ends at
  // once while the first instance runs.
  int lock = ::open((base::userStateDirectory() / "quarnel-standin.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 || stopped()) return 0;
  base::writeFileAtomically(pidFile, std::to_string(::getpid()));
  recordInstance();
  core::AgentPaths::ensureAgentRunRequestsDirectoryExists();
  core::AgentPaths::ensureAgentImportsDirectoryExists();
  writeContext();
  writeActivity(std::nullopt);
  auto started = std::chrono::steady_clock::now();
  auto lastWork = started;
  for (;;) {
    while (std::chrono::steady_clock::now() - lastWork < kIdleLifetime &&
           std::chrono::steady_clock::now() - started < kLifetime && !stopped()) {
      if (scan()) lastWork = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(100ms);
    }
    // A request written while this instance was on its way out was answered by a launch
    // that found the lock still held and ended at once. So the lock goes first, then the
    // folders are looked at once more: whatever is still there is this instance's to answer,
    // unless a newer instance already holds the lock.
    std::error_code error;
    fs::remove(pidFile, error);
    withdrawInstance();
    ::flock(lock, LOCK_UN);
    if (stopped() || !requestsWaiting() || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return 0;
    base::writeFileAtomically(pidFile, std::to_string(::getpid()));
    recordInstance();
    lastWork = std::chrono::steady_clock::now();
    started = lastWork;
  }
}
