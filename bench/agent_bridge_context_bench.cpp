// The published workspace context: assembling it over 50 projects of 100 tests of 20 steps
// each (every project, test, step and history file read again, as each snapshot does), and
// merging the quarnel-mcp entry into a 5 MB ~/.claude.json.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/agent_bridge/agent_context_assembly.hpp"
#include "app/agent_bridge/coding_client_integration.hpp"
#include "base/files.hpp"
#include "base/uuid.hpp"
#include "core/context_snapshot.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using nlohmann::json;

constexpr int kProjects = 50;
constexpr int kTests = 100;
constexpr int kSteps = 20;

fs::path freshRoot() {
  auto root = fs::temp_directory_path() / ("quarnel-context-bench-" + base::Uuid::random().string());
  fs::create_directories(root / "data");
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  return root;
}

void write(const fs::path& file, const json& value) { base::writeFileAtomically(file, value.dump()); }

// Removes the written workspace when the program ends.
struct RemovedAtExit {
  fs::path root;
  ~RemovedAtExit() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

// Written once per process: 100,000 step files take a while.
const fs::path& workspace() {
  static RemovedAtExit cleanup{freshRoot()};
  static const fs::path projects = [] {
    auto root = cleanup.root / "Projects";
    for (int p = 0; p < kProjects; ++p) {
      auto project = root / ("project_" + std::to_string(p));
      fs::create_directories(project / "Suites");
      write(project / "metadata.json", {{"name", "Project " + std::to_string(p)}});
      write(project / "settings.json", {{"activePlatform", "iOS"}, {"bundleIdentifier", "com.example.p" + std::to_string(p)}});
      json memberships = json::array();
      for (int t = 0; t < kTests; ++t) {
        auto id = base::Uuid::random().string();
        auto test = project / ("test_" + id);
        fs::create_directories(test);
        write(test / "metadata.json", {{"id", id}, {"name", "Test " + std::to_string(t)}, {"testDescription", "Checks a flow"},
                                       {"parameterValues", {{"user", "a"}}}});
        for (int s = 0; s < kSteps; ++s)
          write(test / ("toolboxItem_" + std::to_string(s) + ".json"),
                {{"interactionType", "Tap"}, {"title", "Tap"}, {"interaction", {{"prompt", "Tap button " + std::to_string(s)}}}});
        if (t % 10 == 0) memberships.push_back({{"suiteId", "S"}, {"testIds", json::array({id})}});
      }
      write(project / "Suites" / "suites.json", {{"suites", json::array({{{"id", "S"}, {"name", "Smoke"}}})}, {"memberships", memberships}});
    }
    return root;
  }();
  return projects;
}

void BM_ContextAssembly(benchmark::State& state) {
  const auto& projects = workspace();
  auto now = std::chrono::time_point_cast<base::Date::duration>(std::chrono::system_clock::now());
  std::size_t bytes = 0;
  for (auto _ : state) {
    core::AgentContext context{.updatedAt = now, .projects = agent_bridge::projectContexts(projects, now)};
    auto form = context.comparisonForm();
    bytes = form ? form->size() : 0;
    benchmark::DoNotOptimize(form);
  }
  state.counters["snapshot_bytes"] = static_cast<double>(bytes);
  state.counters["step_files"] = kProjects * kTests * kSteps;
}
BENCHMARK(BM_ContextAssembly)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MergeIntoLargeClaudeConfig(benchmark::State& state) {
  auto root = freshRoot();
  auto file = root / ".claude.json";
  json config = {{"userID", "u-1"}, {"mcpServers", {{"other", {{"command", "/usr/bin/other"}}}}}};
  json projects = json::object();
  std::size_t size = 0;
  for (int i = 0; size < 5'000'000; ++i) {
    json entry = {{"allowedTools", json::array({"Bash", "Edit"})}, {"history", json::array()}};
    for (int h = 0; h < 20; ++h) entry["history"].push_back({{"display", "run the login test again " + std::to_string(h)}});
    projects["/home/user/work/repository-" + std::to_string(i)] = entry;
    if (i % 100 == 99) size = json(projects).dump().size();
  }
  config["projects"] = projects;
  base::writeFileAtomically(file, config.dump());
  for (auto _ : state) {
    auto existing = base::readFile(file);
    auto merged = agent_bridge::mergeJSONConfig(existing, "/opt/quarnel/bin/quarnel-mcp");
    agent_bridge::replaceKeepingMode(file, merged);
  }
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(file));
  fs::remove_all(root);
}
BENCHMARK(BM_MergeIntoLargeClaudeConfig)->Unit(benchmark::kMillisecond);

}  // namespace
