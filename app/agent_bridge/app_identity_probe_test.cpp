/*
 * Checks the dump parser on literal dumps, the early returns that need no tool, and the wait when
 * the probe is destroyed. That last test runs a real child process: a shell script standing in for
 * xcrun, whose marker file tells the test that it has started.
 */
#include "app/agent_bridge/app_identity_probe.hpp"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "app/platform/process_runner.hpp"
#include "base/executor.hpp"
#include "testing/scoped_environment.hpp"

namespace quarnel::agent_bridge {
namespace {

TEST(PackageDump, TakesTheFirstVersionNameAndTheFirstWordOfTheVersionCode) {
  struct Case {
    const char* name;
    const char* dump;
    std::optional<std::string> version, build;
  };
  // The first dump puts the code before the name and more words after the 42, so neither the order
  // of the lines nor the trailing words may matter.
  for (const auto& c : std::vector<Case>{
           {"both", "Packages:\n  Package [com.shop]\n    versionCode=42 minSdk=24 targetSdk=34\n    versionName=1.4.2\n",
            "1.4.2", "42"},
           {"no version name", "    versionCode=7 minSdk=24\n", std::nullopt, "7"},
           {"first occurrence wins", "\tversionName=2.0\n\tversionName=1.0\n versionCode=3\n versionCode=4\n", "2.0", "3"},
           {"nothing", "Unable to find package: com.shop\n", std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    auto identity = parsePackageDump("com.shop", c.dump);
    EXPECT_EQ(identity.bundleId, "com.shop");
    EXPECT_EQ(identity.version, c.version);
    EXPECT_EQ(identity.build, c.build);
  }
}

TEST(AppIdentity, AnEmptyIdentifierGivesNothingAndAMissingAdbTheIdAlone) {
  // None of the calls below gets as far as running a command, so the test needs no device or tool.
  platform::ProcessRunner runner;
  EXPECT_FALSE(AppUnderTestProbe::appUnderTestIdentity(runner, core::TargetPlatform::android, std::string()));
  EXPECT_FALSE(AppUnderTestProbe::appUnderTestIdentity(runner, core::TargetPlatform::iOS, std::nullopt));
  auto alone = AppUnderTestProbe::appVersionOnAndroid(runner, "com.shop", std::nullopt);
  EXPECT_EQ(alone, (core::AgentRunResult::AppIdentity{"com.shop", std::nullopt, std::nullopt}));
}

// The probe's thread posts to the main executor when its tool returns. Destroying the probe
// while a tool still runs must wait for it: a thread left running would post to an executor
// that the owner is free to destroy next.
TEST(AppIdentity, DestroyingTheProbeWaitsForTheProbeStillRunning) {
  namespace fs = std::filesystem;
  std::string folderTemplate = (fs::temp_directory_path() / "quarnel-probe-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so the folder path is taken from
  // the string only afterwards.
  ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr);
  const fs::path folder = folderTemplate;
  const fs::path xcrun = folder / "xcrun";
  {
    std::ofstream script(xcrun);
    // The marker shows the tool is running, the half second keeps it running while the probe is
    // destroyed, and exit code 1 leads to an identity without version or build.
    script << "#!/bin/sh\ntouch '" << (folder / "started").string() << "'\nsleep 0.5\nexit 1\n";
  }
  fs::permissions(xcrun, fs::perms::owner_all);
  testing::ScopedEnvironment tool("QUARNEL_XCRUN_PATH", xcrun.string());

  auto main = std::make_unique<base::IoContextExecutor>();
  platform::ProcessRunner runner;
  auto probe = std::make_unique<AppUnderTestProbe>(*main, runner, [] { return LastImportedApp{}; });
  int answers = 0;
  std::optional<core::AgentRunResult::AppIdentity> answer;
  probe->identify(core::TargetPlatform::iOS, std::string("com.shop"), [&](auto identity) {
    ++answers;
    answer = identity;
  });
  // The limit only bounds a failing run; normally the loop ends as soon as the marker appears.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(folder / "started") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(folder / "started"));

  probe.reset();  // the tool is still running
  // The answer must already be queued here. Had the reset not waited, the tool would still be
  // asleep, nothing would be posted yet and the count would be 0.
  main->runUntilIdle();
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer, (core::AgentRunResult::AppIdentity{"com.shop", std::nullopt, std::nullopt}));
  // The executor goes last because the probe's task posts to it.
  main.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quarnel::agent_bridge
