// The scale benchmark's headless driver: writes a series' workspace for N, or measures one of
// its operations once on a workspace written before, and prints the measurement as one JSON
// line (scale_measure.hpp). bench/scale/run.sh runs it once per operation and repetition, so
// every figure comes from a fresh process.
//
//   quarnel_scale_driver <work folder> generate <series> <n>
//   quarnel_scale_driver <work folder> measure <series> <operation> <n>
//
// Series and operations: project (publish_context, describe_project), captures (retention,
// capture_list, open_newest), agent (drain), schedules (load, due_check, record_run), imports
// (scan). The window's operations are quarnel_scale_window's.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "app/agent_bridge/agent_context_assembly.hpp"
#include "app/capture/capture_playback_model.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/scheduler/global_schedule_monitor.hpp"
#include "app/scheduler/scheduler_storage.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "bench/blocked_agent_runs.hpp"
#include "bench/scale/scale_data.hpp"
#include "bench/scale/scale_import.hpp"
#include "bench/scale/scale_measure.hpp"
#include "core/agent_paths.hpp"
#include "core/context_snapshot.hpp"
#include "mcp/testing/server_process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace quarnel::bench::scale;

base::Date now() { return std::chrono::time_point_cast<base::Date::duration>(std::chrono::system_clock::now()); }

// --- project: the published context and describe_project ------------------------------------

// What the program publishes for coding agents after the project changed: every project's
// tests and steps read again, the open one named.
void publishContext() {
  core::AgentContext context{.updatedAt = now(), .currentProjectName = std::string(kProjectName),
                             .projects = agent_bridge::projectContexts(projects::currentProjectsRoot(), now())};
  context.write();
}

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
    R"("clientInfo":{"name":"scale-bench","version":"1"}}})";

bool awaitAnswer(mcp::ServerProcess& server, int id, std::size_t* length = nullptr) {
  const std::string tag = "\"id\":" + std::to_string(id);
  while (auto line = server.readLine(std::chrono::seconds(120))) {
    if (line->find(tag + ",") == std::string::npos && line->find(tag + "}") == std::string::npos) continue;
    if (length) *length = line->size();
    return true;
  }
  return false;
}

// One describe_project call of the open project through quarnel-mcp, as a coding agent makes
// it: from the request line to its answer, and what the server's memory rose by meanwhile.
int describeProject(long n) {
  ::setenv("QUARNEL_MCP_SUPPRESS_LAUNCH", "1", 1);
  mcp::ServerProcess server(QUARNEL_SCALE_MCP_BINARY, fs::path(std::getenv("HOME")) / "mcp.stderr");
  server.sendLine(kInitialize);
  if (!awaitAnswer(server, 0)) return std::cerr << "quarnel-mcp did not answer initialize\n", 1;
  server.sendLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  Measurement measured(std::to_string(server.pid()));
  server.sendLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"describe_project",)"
                   R"("arguments":{"projectName":"Scale"}}})");
  std::size_t length = 0;
  if (!awaitAnswer(server, 1, &length)) return std::cerr << "describe_project did not answer\n", 1;
  measured.stop();
  if (length < static_cast<std::size_t>(n) * 20) return std::cerr << "describe_project left tests out\n", 1;
  report("project", "describe_project", n, measured, bytesOnDisk(core::AgentPaths::agentContextFile()));
  return 0;
}

// --- captures --------------------------------------------------------------------------------

base::Uuid capturedTest() {
  for (const auto& entry : fs::directory_iterator(capture::CaptureStorage::capturesFolder(projectFolder())))
    if (auto id = base::Uuid::parse(entry.path().filename().string())) return *id;
  throw std::runtime_error("no captured test");
}

int measureCaptures(const std::string& op, long n) {
  const auto project = projectFolder();
  const auto test = capturedTest();
  const auto data = bytesOnDisk(capture::CaptureStorage::capturesFolder(project));
  Measurement measured;
  if (op == "retention") {
    // Every session is recent and within the limits: the pass looks at all and removes none.
    capture::CaptureConfiguration configuration;
    configuration.maxSessionsPerTest = static_cast<int>(n);
    configuration.maxTotalStorageBytes = 2 * data;
    capture::CaptureStorage::runRetention(test, project, configuration, now());
  } else if (op == "capture_list") {
    auto sessions = capture::CaptureStorage::loadSessions(capture::CaptureStorage::testFolder(test, project));
    if (static_cast<long>(sessions.size()) != n) return std::cerr << "sessions missing\n", 1;
  } else if (op == "open_newest") {
    auto session = capture::latestCaptureSession(test, project);
    if (!session) return std::cerr << "no newest session\n", 1;
    capture::CapturePlaybackModel playback(*session, project, [] {});
    playback.setupPlayer();
    if (!playback.plan()) return std::cerr << "the newest recording does not play\n", 1;
  } else {
    return std::cerr << "unknown captures operation " << op << "\n", 2;
  }
  measured.stop();
  if (static_cast<long>(capture::CaptureStorage::sessionDirectories(test, project).size()) != n)
    return std::cerr << op << " removed sessions\n", 1;
  report("captures", op, n, measured, data);
  return 0;
}

// --- agent run requests ----------------------------------------------------------------------

// From the watcher's scan of N dropped requests to the last of them written terminal.
int drainRequests(long n) {
  const auto data = bytesOnDisk(core::AgentPaths::agentRunRequestsDirectory());
  const auto results = core::AgentPaths::agentResultsDirectory();
  bench::BlockedAgentRuns bridge([] { return projects::currentProjectsRoot(); });
  Measurement measured;
  bridge.drain(n);
  measured.stop();
  long terminal = 0;
  for (const auto& entry : fs::directory_iterator(results)) {
    auto text = base::readFile(entry.path());
    terminal += text && text->find("\"blocked\"") != std::string::npos;
  }
  if (terminal != n) return std::cerr << terminal << " of " << n << " envelopes are terminal\n", 1;
  report("agent", "drain", n, measured, data);
  return 0;
}

// --- schedules -------------------------------------------------------------------------------

int measureSchedules(const std::string& op, long n) {
  const auto project = projectFolder();
  scheduler::SchedulerStorage storage(nullptr);
  Measurement measured;
  if (op == "load") {
    if (static_cast<long>(storage.loadEvents(project).size()) != n) return std::cerr << "events missing\n", 1;
  } else if (op == "due_check") {
    // The schedule monitor's pass over every project's schedules, as its timer runs it.
    base::IoContextExecutor main;
    base::SystemClock clock;
    scheduler::GlobalScheduleMonitor monitor({.mainExecutor = main, .clock = clock, .storage = storage,
                                              .projectsRoot = [] { return projects::currentProjectsRoot(); },
                                              .isAuthenticated = [] { return true; },
                                              .isExecuting = [] { return false; }});
    std::size_t due = 0;
    for (const auto& info : monitor.scanProjectSchedules()) due += info.dueEvents(now()).size();
    (void)due;
  } else if (op == "record_run") {
    // One finished run noted in its event: read, change and write the whole file under its lock.
    const auto last = storage.loadEvents(project).back().id;
    measured.restart();
    storage.updateEvent(last, project, [](projects::ScheduleEvent& event) {
      event.recordRun(projects::ScheduleEvent::RunStatus::success, false, now());
    });
  } else {
    return std::cerr << "unknown schedules operation " << op << "\n", 2;
  }
  measured.stop();
  report("schedules", op, n, measured, bytesOnDisk(scheduler::SchedulerStorage::schedulesFile(project)));
  return 0;
}

int generate(const std::string& series, int n) {
  if (series == "project") {
    writeProject(n);
    publishContext();
  } else if (series == "history") {
    writeHistory(n);
  } else if (series == "captures") {
    writeCaptures(n);
  } else if (series == "agent") {
    writeAgentRequests(n);
  } else if (series == "schedules") {
    writeScheduleEvents(n);
  } else if (series == "imports") {
    writeImportFiles(n);
  } else {
    return std::cerr << "unknown series " << series << "\n", 2;
  }
  return 0;
}

int measure(const std::string& series, const std::string& op, long n) {
  if (series == "project" && op == "publish_context") {
    Measurement measured;
    publishContext();
    measured.stop();
    report(series, op, n, measured, bytesOnDisk(projectFolder()));
    return 0;
  }
  if (series == "project" && op == "describe_project") return describeProject(n);
  if (series == "captures") return measureCaptures(op, n);
  if (series == "agent" && op == "drain") return drainRequests(n);
  if (series == "schedules") return measureSchedules(op, n);
  if (series == "imports" && op == "scan") return scanImports(n);
  return std::cerr << "unknown operation " << series << "/" << op << "\n", 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: quarnel_scale_driver <work folder> generate <series> <n>\n"
                 "       quarnel_scale_driver <work folder> measure <series> <operation> <n>\n";
    return 2;
  }
  useWorkFolder(argv[1]);
  const std::string command = argv[2];
  try {
    if (command == "generate") return generate(argv[3], std::stoi(argv[4]));
    if (command == "measure" && argc == 6) return measure(argv[3], argv[4], std::stol(argv[5]));
  } catch (const std::exception& error) {
    std::cerr << command << " failed: " << error.what() << "\n";
    return 1;
  }
  std::cerr << "unknown command " << command << "\n";
  return 2;
}
