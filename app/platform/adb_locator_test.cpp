// The Android tool locator: its fixed candidates, the SDK folder and Gradle wrapper derived
// from them, the missing-tool texts, and the AVD list of a scripted emulator.
#include "app/platform/process_runner.hpp"
#include "app/platform/adb_locator.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/platform/testing/test_runner.hpp"
#include "base/files.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Sets (or, with nothing, removes) an environment variable for one test and puts it back.
struct LocatorTest : ::testing::Test {
  // Declared first and so destroyed last, after the variables below are restored. The locator's
  // home folder must resolve inside it, as the expected SDK paths are built from it.
  testing::TemporaryHome home;
  // Removed, because a value set on the developer's machine would replace all three fixed
  // candidates with one.
  testing::ScopedEnvironment adb{"QUARNEL_ADB_PATH", std::nullopt};
  testing::ScopedEnvironment emulator{"QUARNEL_EMULATOR_PATH", std::nullopt};
  testing::ScopedEnvironment androidHome{"ANDROID_HOME", std::nullopt};
  testing::ScopedEnvironment sdkRoot{"ANDROID_SDK_ROOT", std::nullopt};
  // Tests that only look for tools need no search path. The scripts call dirname, so a test that
  // runs one sets the path first.
  testing::ScopedEnvironment path{"PATH", std::nullopt};

  std::string sdk() const { return (home.home() / "Android/Sdk").string(); }
  // A shell script at `path` that logs its arguments beside itself and runs `body`.
  std::string script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, before the script can be started;
    // Linux refuses to execute a file still open for writing. Rewriting a script leaves its
    // "calls" log in place, so the log goes on growing.
    std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls\"\n" << body << "\n";
    // The owner's execute bit is needed for the process runner to start the script.
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }
  // Gives an empty string when the tool has never run, since the log does not exist then. Tools in
  // the same folder share one log.
  std::string calls(const fs::path& tool) {
    std::ifstream file(tool.parent_path() / "calls");
    return {std::istreambuf_iterator<char>(file), {}};
  }
};

// Fixed places only: the SDK's default folder, then the two system folders. An SDK that the
// Android variables name and a tool on the search path are not looked at.
TEST_F(LocatorTest, LooksOnlyInTheFixedPlacesWhateverTheEnvironmentSays) {
  const auto elsewhere = home.root() / "opt/android-sdk";
  const auto onPath = home.root() / "bin";
  script(elsewhere / "platform-tools/adb", "exit 0");
  script(elsewhere / "emulator/emulator", "exit 0");
  script(onPath / "adb", "exit 0");
  script(onPath / "emulator", "exit 0");
  const Texts adbPlaces{sdk() + "/platform-tools/adb", "/usr/local/bin/adb", "/usr/bin/adb"};
  const Texts emulatorPlaces{sdk() + "/emulator/emulator", "/usr/local/bin/emulator", "/usr/bin/emulator"};
  // The unset case has to come first, because the variables stay set until the test ends.
  for (bool environmentSet : {false, true}) {
    SCOPED_TRACE(environmentSet ? "variables set" : "variables unset");
    if (environmentSet) {
      androidHome.set(elsewhere.string());
      sdkRoot.set(elsewhere.string());
      path.set(onPath.string());
    }
    EXPECT_EQ(ADBLocator::adbCandidates(), adbPlaces);
    EXPECT_EQ(ADBLocator::emulatorCandidates(), emulatorPlaces);
    // The system folders are real ones on the machine running the test, so a missing tool can be
    // expected only where neither of them has it.
    if (!fs::exists("/usr/local/bin/adb") && !fs::exists("/usr/bin/adb")) EXPECT_EQ(ADBLocator::adbPath(), std::nullopt);
    if (!fs::exists("/usr/local/bin/emulator") && !fs::exists("/usr/bin/emulator"))
      EXPECT_EQ(ADBLocator::emulatorPath(), std::nullopt);
  }
  EXPECT_NE(ADBLocator::androidSDKRoot(), elsewhere.string());
}

TEST_F(LocatorTest, TheSdkCopyWinsOverTheSystemFoldersAndAFolderCounts) {
  // A folder in the tool's place is enough, as the lookup tests existence and not whether the path
  // can be run.
  fs::create_directories(sdk() + "/platform-tools/adb");
  script(sdk() + "/emulator/emulator", "exit 0");
  EXPECT_EQ(ADBLocator::adbPath(), sdk() + "/platform-tools/adb");
  EXPECT_EQ(ADBLocator::emulatorPath(), sdk() + "/emulator/emulator");
  EXPECT_EQ(ADBLocator::androidSDKRoot(), sdk());
}

TEST_F(LocatorTest, TheFirstExistingCandidateWinsInTheOrderGiven) {
  const auto local = home.root() / "usr/local/bin/adb", brew = home.root() / "opt/homebrew/bin/adb";
  script(local, "exit 0");
  script(brew, "exit 0");
  const auto missing = (home.root() / "sdk/platform-tools/adb").string();
  EXPECT_EQ(ADBLocator::firstExistingPath({missing, local.string(), brew.string()}), local.string());
  // Both files exist, so swapping them shows that position alone decides.
  EXPECT_EQ(ADBLocator::firstExistingPath({brew.string(), local.string()}), brew.string());
  EXPECT_EQ(ADBLocator::firstExistingPath({missing}), std::nullopt);
}

TEST_F(LocatorTest, NamesTheMissingToolsAdbFirst) {
  const std::string adbText = "ADB not found. Install Android SDK Platform-Tools.";
  const std::string emulatorText = "Android Emulator not found. Install Android Emulator via Android Studio.";
  const auto present = script(home.root() / "tools/present", "exit 0");
  // Must be a non-empty path: an empty value would bring back the fixed candidates, which might
  // find a real tool.
  const auto absent = (home.root() / "tools/absent").string();
  struct Case {
    std::string adb, emulator;
    // With both tools found the result is no value at all, not an empty list.
    std::optional<Texts> expected;
  } cases[] = {{present, present, std::nullopt},
               {present, absent, Texts{emulatorText}},
               {absent, present, Texts{adbText}},
               {absent, absent, Texts{adbText, emulatorText}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adb + " / " + c.emulator);
    adb.set(c.adb);
    emulator.set(c.emulator);
    EXPECT_EQ(ADBLocator::missingToolMessage(), c.expected);
  }
}

TEST_F(LocatorTest, DerivesTheSdkFolderFromAdbOrTheHome) {
  // adb outside an SDK gives the folder two levels up, as "/usr/local/bin/adb" gives /usr/local.
  const auto local = home.root() / "usr/local";
  adb.set(script(local / "bin/adb", "exit 0"));
  EXPECT_EQ(ADBLocator::androidSDKRoot(), local.string());
  // Spelled with a small "sdk", unlike the default folder, so the result can only have come from
  // adb's own path.
  const auto sdkAdb = script(home.root() / "Android/sdk/platform-tools/adb", "exit 0");
  adb.set(sdkAdb);
  EXPECT_EQ(ADBLocator::androidSDKRoot(), (home.root() / "Android/sdk").string());

  // With adb gone only the default SDK folder is left. It does not exist until it is created
  // below, so the first answer is nothing and the second finds it, which also shows that the
  // lookup is not cached.
  adb.set((home.root() / "no-adb").string());
  EXPECT_EQ(ADBLocator::androidSDKRoot(), std::nullopt);
  fs::create_directories(sdk());
  EXPECT_EQ(ADBLocator::androidSDKRoot(), sdk());
}

TEST_F(LocatorTest, FindsTheGradleWrapperOnlyWhereItExists) {
  const auto project = home.root() / "Shop";
  fs::create_directories(project);
  EXPECT_EQ(ADBLocator::gradlewPath(project.string()), std::nullopt);
  base::writeFileAtomically(project / "gradlew", "#!/bin/sh\n");
  EXPECT_EQ(ADBLocator::gradlewPath(project.string()), (project / "gradlew").string());
  // Plain concatenation would give "Shop//gradlew" here; joining as a path keeps a single
  // separator.
  EXPECT_EQ(ADBLocator::gradlewPath(project.string() + "/"), (project / "gradlew").string());
}

TEST_F(LocatorTest, ListsTheEmulatorsAVDsTrimmedAndInOrder) {
  const auto tool = home.root() / "emulator/emulator";
  path.set("/usr/bin:/bin");  // for the script's own commands
  // The script prints five lines: a padded name, an empty one, one of tab and space, "Tablet" with
  // a tab, and the first name again. Trimming drops the two blank lines, and the repeated name
  // stays, so three remain.
  emulator.set(script(tool, "printf '  Pixel_8_API_35 \\n\\n\\t \\nTablet\\t\\nPixel_8_API_35\\n'"));
  EXPECT_EQ(ADBLocator::listAVDs(testRunner), (Texts{"Pixel_8_API_35", "Tablet", "Pixel_8_API_35"}));
  EXPECT_EQ(calls(tool), "-list-avds\n");

  // Replaces the script at the same path, which the variable still names. The printed name must be
  // ignored because the exit code is not 0.
  script(tool, "echo Pixel; exit 1");
  EXPECT_EQ(ADBLocator::listAVDs(testRunner), Texts{});

  emulator.set((home.root() / "no-emulator").string());
  EXPECT_EQ(ADBLocator::listAVDs(testRunner), Texts{});
  // Two entries for three queries: the last one found no emulator and started nothing.
  EXPECT_EQ(calls(tool), "-list-avds\n-list-avds\n");
}

}  // namespace
}  // namespace quarnel::platform
