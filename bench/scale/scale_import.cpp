/*
 * Times one pass of the agent test importer over its import folder and prints the result as a JSON
 * line. The importer is wired to real collaborators on a local executor, except that builds are
 * answered by a stub that refuses them. The scan is posted to that executor, each project handed
 * over raises a counter, and the scan's completion stops the loop. The result counts only if the
 * counter equals n and no test file is left in the folder; otherwise the function prints both
 * figures and returns 1.
 */
#include "bench/scale/scale_import.hpp"

#include <filesystem>
#include <iostream>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/credit_meter.hpp"
#include "app/agent_bridge/agent_test_importer.hpp"
#include "app/projects/project_file_manager.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "bench/scale/scale_measure.hpp"
#include "core/agent_paths.hpp"
#include "testing/instances/test_instance.hpp"

namespace quarnel::bench::scale {

namespace fs = std::filesystem;

namespace {

// The files ask for no build and no run: the scan's own cost is what is measured.
class NoBuilds final : public agent_bridge::ImportBuilds {
 public:
  void buildIOS(const std::string&, const std::string&, const std::optional<std::string>&,
                std::function<void(base::Expected<IOSBuilt, std::string>)> done) override {
    // Each refusal is delivered inside the call itself, so an import that asks for a build gets
    // its answer at once and adds no waiting to the measured time.
    done(base::Unexpected<std::string>("no builds here"));
  }
  void buildAndroid(const std::string&, const std::string&,
                    std::function<void(base::Expected<AndroidBuilt, std::string>)> done) override {
    done(base::Unexpected<std::string>("no builds here"));
  }
  void ensureDeviceReady(core::TargetPlatform, std::function<void(bool)> done) override { done(false); }
  std::optional<std::string> boundSimulatorUDID() override { return std::nullopt; }
  std::optional<std::string> lastIOSAppName() override { return std::nullopt; }
  void selectPlatform(core::TargetPlatform) override {}
  void adoptBuiltSimulator(const IOSBuilt&) override {}
};

// Looks at the folder itself, not below it, and adds 1 for each regular file whose name the
// importer's naming rule accepts. A folder that cannot be opened sets the error and gives 0.
long filesIn(const fs::path& folder) {
  long count = 0;
  std::error_code error;
  for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
    count += it->is_regular_file() && agent_bridge::isAgentTestFileName(it->path().filename().string());
  return count;
}

}  // namespace

int scanImports(long n) {
  const auto folder = core::AgentPaths::agentImportsDirectory();
  // Sized before the scan, because imported files leave this folder and a later reading would miss
  // them.
  const auto data = bytesOnDisk(folder);
  base::IoContextExecutor main;
  base::SystemClock clock;
  quarnel::testing::TestInstance instance(fs::path(std::getenv("HOME")) / "instances", clock);
  agent_bridge::IdleActivitySources sources;
  agent_bridge::AgentActivityWriter activity{sources, clock, main};
  agent_bridge::CreditReading credits{[]() -> std::optional<double> { return 0.0; }};
  agent_bridge::AgentRunFeedbackCenter feedback{main, clock, activity, credits};
  NoBuilds builds;
  agent_bridge::DeferredTargetReadiness readiness;
  agent_bridge::AgentTestImporter importer(main, feedback, builds, readiness, instance.registry, instance.bus, [folder] {
    return agent_bridge::AgentTestImporter::Folders{.agentImports = folder,
                                                    .legacyCursorImports = core::AgentPaths::legacyCursorImportsDirectory(),
                                                    .projectsRoot = projects::currentProjectsRoot(),
                                                    .logFile = fs::path(std::getenv("HOME")) / "import.log"};
  });
  long imported = 0;
  // The window takes each project in at once; the cost of showing it is the editor series'.
  importer.startWatching([&imported](const projects::Project&, std::function<void(bool)> done) {
    ++imported;
    done(true);
  }, [](const projects::TestList&) {});
  // Construction starts the clock and takes the memory baseline, so the setup above stays out of
  // the figures.
  Measurement measured;
  // The scan starts once run() is driving the loop. Capturing locals by reference works because
  // run() blocks here until the completion callback stops it.
  main.post([&] { importer.checkForNewImports(folder, [&main] { main.stop(); }); });
  main.run();
  measured.stop();
  if (imported != n || filesIn(folder) != 0)
    return std::cerr << imported << " of " << n << " files imported, " << filesIn(folder) << " left\n", 1;
  report("imports", "scan", n, measured, data);
  return 0;
}

}  // namespace quarnel::bench::scale
