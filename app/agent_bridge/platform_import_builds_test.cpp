#include "app/agent_bridge/platform_import_builds.hpp"

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_services.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/model/action_interactions.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/platform/testing/platform_rig.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/gradle/gradle_standin.hpp"
#include "testing/ios_build_tools/ios_build_tools.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = AgentImportStage::Kind;

using rig::kRequest;

using rig::envelopeJson;

// Imports never reach the scheduler; it only has to exist.
class NoScheduler final : public projects::WindowScheduling, projects::ScheduledRunExecutor, projects::RunGate {
 public:
  projects::ScheduledRunExecutor& executor() override { return *this; }
  projects::RunGate& executionGate() override { return *this; }
  void setProject(const std::optional<fs::path>&) override {}
  void runEventNow(const projects::ScheduleEvent&, std::function<void()> done) override {
    if (done) done();
  }
  void acquire(std::function<void()> granted) override { granted(); }
  void release() override {}
  void execute(projects::ExecutionRequest, std::function<void(projects::ExecutionResult)> done) override { done({}); }
};

// The stand-in JDK, named in the environment before the platform rig starts the claims
// registry's threads and unnamed after they end: those threads read the environment, and a
// setenv beside a getenv on another thread is a race that can crash.
struct StandInJdkEnvironment {
  fs::path folder;
  StandInJdkEnvironment() {
    char pattern[] = "/tmp/quarnel-jdk-XXXXXX";
    folder = ::mkdtemp(pattern);
    testing::makeStandInJDK(folder / "jdk-17");
    setenv("JAVA_HOME", (folder / "jdk-17").c_str(), 1);
  }
  ~StandInJdkEnvironment() {
    unsetenv("JAVA_HOME");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// The agent services over the real build pipelines, the stand-in Gradle wrapper, JDK and
// Android emulator; the project window is a list of the projects it took in.
class ImportBuildsTest : public ::testing::Test, private StandInJdkEnvironment, protected platform::internal::PlatformRig {
 protected:
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  fs::path appProject = home.root() / "ShopApp";
  testing::ManualExecutor main;
  NoScheduler scheduler;
  // No device preview is open beside these builds.
  struct NoPreview final : platform::SimulatorPreviewConnection {
    bool isSimulatorConnected() const override { return false; }
    void disconnect() override {}
  } preview;
  platform::BuildPipelineService iosBuilds{runner, simulators, clock, preview, main};
  platform::AndroidBuildPipelineService androidBuilds{runner, emulators,
                                                     platform::JdkPlaces::onLinux(home.root() / "system"), main};
  IdleActivitySources idle;
  rig::CountedCredits credits;
  std::unique_ptr<AgentServices> services;
  std::vector<projects::Project> stored;
  std::vector<projects::TestList> runs;
  std::vector<std::pair<core::TargetPlatform, std::string>> built;  // what each build told

  void SetUp() override {
    android.defineAVD(avd);
    services = std::make_unique<AgentServices>(AgentServicesInputs{
        .main = main,
        .clock = claimsClock,
        .claims = claims,
        .bus = claimsInstance.bus,
        .scheduler = scheduler,
        .projectsRoot = [this] { return home.root() / "Projects"; },
        .activitySources = idle,
        .credits = credits,
        .appVersion = AppVersion(std::nullopt),
        .iosBuilds = &iosBuilds,
        .androidBuilds = &androidBuilds,
        .platformConfiguration = &configuration,
        .builtApp = [this](core::TargetPlatform platform, const std::string& app) { built.emplace_back(platform, app); },
    });
    ASSERT_NE(services->importer(), nullptr);
    services->importer()->startWatching(
        [this](const projects::Project& project, std::function<void(bool)> done) {
          stored.push_back(project);
          done(true);
        },
        [this](const projects::TestList& tests) { runs.push_back(tests); });
    services->importer()->handleBecameLeader();
  }
  void TearDown() override {
    services.reset();
  }

  // A file the test validator accepts: the launch scaffold alone, too short to be folded into
  // the test's own launch, so the opening step stays in the test.
  void drop(json extra) {
    json terminate{{"type", "builtIn"}, {"description", ""}, {"parameters", {{"command", "terminateApplication"}}}};
    json file{{"version", "1"},
              {"projectName", "Shop"},
              {"createdAt", "2026-12-16T10:00:00Z"},
              {"requestId", kRequest},
              {"targetPlatform", "android"},
              {"tests", json::array({{{"name", "Buy"},
                                      {"index", 0},
                                      {"interactions", json::array({terminate,
                                                                    {{"type", "builtIn"},
                                                                     {"description", "{{APP_NAME}}"},
                                                                     {"parameters", {{"command", "openApplication"}}}},
                                                                    terminate})}}})}};
    for (auto& [key, value] : extra.items()) file[key] = value;
    base::writeFileAtomically(core::AgentPaths::agentImportsDirectory() / "Shop-Buy.quarnel.json", file.dump());
  }

  // Runs the main executor, the builds' answers included, until the scan is over; the run
  // follows the scan's last file after a delay.
  void scanToTheEnd() {
    main.runDue();
    ASSERT_TRUE(main.runUntil([this] {
      if (!services->importer()->scanInProgress()) return true;
      main.passTime(AgentTestImporter::kRunDelay + std::chrono::seconds(1));
      return false;
    }, std::chrono::seconds(60)));
  }

  std::string openAppPrompt(const projects::TestList& tests) const {
    auto* open = static_cast<model::BuiltInInteraction*>(tests.at(0)->toolboxItems().at(1)->interaction().get());
    return open->prompt();
  }
};

TEST_F(ImportBuildsTest, ATestFileIsStoredBuiltWithGradleAndRun) {
  testing::makeGradleProject(appProject, {{"applicationId", "com.example.shop"}});
  drop({{"androidProjectPath", appProject.string()}, {"applicationId", "com.example.shop"}});
  scanToTheEnd();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Shop");
  EXPECT_EQ(android.waitForDevice(avd).has_value(), true);  // the pipeline started the emulator
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(openAppPrompt(runs[0]), "com.example.shop");  // the built app's id fills the step
  // Later runs open what was built.
  EXPECT_EQ(built, (std::vector<std::pair<core::TargetPlatform, std::string>>{{core::TargetPlatform::android,
                                                                              "com.example.shop"}}));
  EXPECT_EQ(envelopeJson()["status"], "building");  // the run path reports from here on
  EXPECT_TRUE(fs::exists(core::AgentPaths::agentImportsDirectory() / "processed" / "Shop-Buy.quarnel.json"));

  // The progress the user saw followed the pipeline on its own.
  auto& progress = services->importProgress();
  std::vector<std::string> lines;
  for (const auto& entry : progress.logs.value()) lines.push_back(entry.message);
  auto has = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("📦 Importing project: Shop"));
  EXPECT_TRUE(has("⚙️ Building Android app (this may take a few minutes)..."));
  EXPECT_TRUE(has("✅ Build completed: app-debug.apk"));
  EXPECT_TRUE(has("🚀 Starting 1 test(s)..."));
  EXPECT_EQ(progress.stage.value().kind, Kind::completed);
}

TEST_F(ImportBuildsTest, AFailedGradleBuildIsTheAgentsAndTheOverlaysFailure) {
  android.addRunningDevice(avd);
  testing::makeGradleProject(appProject, {{"fail", true}, {"silentFailure", true}});
  drop({{"androidProjectPath", appProject.string()}, {"applicationId", "com.example.shop"}});
  scanToTheEnd();
  EXPECT_EQ(envelopeJson()["status"], "buildFailed");
  EXPECT_EQ(envelopeJson()["message"], "Android build failed: Build failed: Build failed with exit code 1");
  EXPECT_TRUE(runs.empty());
  EXPECT_TRUE(built.empty());
  EXPECT_EQ(services->importProgress().stage.value(),
            AgentImportStage::failed(AgentImportError::buildFailed("Build failed: Build failed with exit code 1")));
}

TEST_F(ImportBuildsTest, WithoutABuildAnEmulatorIsStartedForTheInstalledApp) {
  drop({{"buildFirst", false}, {"applicationId", "com.example.shop"}});
  scanToTheEnd();
  EXPECT_TRUE(android.waitForDevice(avd).has_value());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(openAppPrompt(runs[0]), "com.example.shop");
  EXPECT_EQ(configuration.currentPlatform(), platform::TargetPlatform::android);
}

TEST_F(ImportBuildsTest, AnIOSBuildOnTheFilesSimulatorBecomesTheApplicationsTarget) {
  testing::IOSBuildToolsStandIn tools;
  tools.setState(testing::IOSBuildToolsStandIn::typicalState());
  fs::create_directories(appProject / "Shop.xcodeproj");
  base::writeFileAtomically(appProject / "Shop.xcodeproj" / "project.pbxproj",
                            "\t\t\t\tIPHONEOS_DEPLOYMENT_TARGET = \"17.0\";\n");
  // Not the best iPhone the pipeline would pick by itself, nor the bound one: the file's.
  const std::string chosen = "B2B2B2B2-0000-4000-8000-000000000001";
  configuration.activeSimulatorUDID = "B2B2B2B2-0000-4000-8000-000000000002";
  drop({{"targetPlatform", "iOS"}, {"iosProjectPath", appProject.string()}, {"bundleIdentifier", "com.example.shop"},
        {"simulatorUDID", chosen}});
  scanToTheEnd();
  auto calls = tools.invocations();
  EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"xcrun", "simctl", "boot", chosen}), calls.end());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(openAppPrompt(runs[0]), "Shop Dev");  // the built app's display name
  EXPECT_EQ(built, (std::vector<std::pair<core::TargetPlatform, std::string>>{{core::TargetPlatform::iOS, "Shop Dev"}}));
  EXPECT_EQ(configuration.activeSimulatorUDID, chosen);
  EXPECT_EQ(configuration.simulatorName, "iPhone 16");
  const auto& logs = services->importProgress().logs.value();
  EXPECT_NE(std::find_if(logs.begin(), logs.end(),
                         [](const auto& entry) { return entry.message == "   Simulator: iPhone 16 (iOS 18.2)"; }),
            logs.end());
}

}  // namespace
}  // namespace quarnel::agent_bridge
