#include "app/platform/android_build_pipeline_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/held_claims.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "testing/inline_executor.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/gradle/gradle_standin.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = AndroidBuildError::Kind;

// Compares whole lines, so a log line that merely contains the text does not count.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a case names in the environment beyond the fixture's, from the test's home folder.
using CaseEnvironment = std::function<testing::EnvironmentEntries(const fs::path& homeRoot)>;

// The order of the members matters: they are built from top to bottom and destroyed in reverse,
// and the later ones hold references to the earlier ones or depend on the environment those have
// set.
struct AndroidPipelineTest : ::testing::Test {
  // The environment comes as a function because its entries may need the home folder, which does
  // not exist until `home` has been built.
  explicit AndroidPipelineTest(CaseEnvironment environment = {}) : caseEnvironment_(std::move(environment)) {}
  CaseEnvironment caseEnvironment_;
  testing::TemporaryHome home;
  fs::path jdk = home.root() / "jdk-17";
  // Named before the claims instance starts its bus thread and unnamed after it ends: that
  // thread reads the environment, and a setenv beside a getenv on another thread can crash.
  testing::ScopedEnvironment javaHome{"JAVA_HOME", jdk.string()};
  testing::AndroidStandIn android;
  // Built after javaHome, so a case can replace JAVA_HOME, and before claimsInstance for the
  // reason given above.
  testing::ScopedEnvironments forTheCase{caseEnvironment_ ? caseEnvironment_(home.root()) : testing::EnvironmentEntries{}};
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  testing::PacedClock clock;
  testing::ManualExecutor emulatorsMain;
  EmulatorLifecycleManager emulators{testRunner, claims, clock, emulatorsMain};
  // The Linux places below a root of the test's own, empty unless a case fills them.
  fs::path systemRoot = home.root() / "system";
  // The run and the window on one thread: these cases read the rules, not the threads.
  testing::InlineExecutor main;
  // Keeps references to `emulators` and `main`, so both have to be declared before it.
  AndroidBuildPipelineService pipeline{testRunner, emulators, JdkPlaces::onLinux(systemRoot), main};
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  fs::path project = home.root() / "ShopApp";

  // JAVA_HOME already names `jdk`; the folder itself is made here. A derived fixture that
  // overrides this must make the JDK itself.
  void SetUp() override {
    testing::makeStandInJDK(jdk);
    android.defineAVD(avd);
  }
  // Runs the pipeline and hands back the error it is expected to throw. Other exception types pass
  // through and fail the test.
  AndroidBuildError failure(const std::string& applicationId = "com.example.shop") {
    try {
      pipeline.runPipeline(project.string(), applicationId);
    } catch (const AndroidBuildError& error) {
      return error;
    }
    // ADD_FAILURE records the failure and carries on, whereas FAIL would not compile in a function
    // that returns a value. The error returned next just satisfies the return type.
    ADD_FAILURE() << "the pipeline succeeded";
    return AndroidBuildError(Kind::cancelled);
  }
};

// No device is running at the start, so this run takes the branch that picks the first AVD and
// starts it.
TEST_F(AndroidPipelineTest, StartsAnEmulatorBuildsAndInstalls) {
  testing::makeGradleProject(project, {{"applicationId", "com.example.shop"}});
  auto result = pipeline.runPipeline(project.string(), "com.example.shop");
  EXPECT_EQ(result.apkPath, (project / "app/build/outputs/apk/debug/app-debug.apk").string());
  EXPECT_EQ(result.applicationId, "com.example.shop");
  EXPECT_EQ(pipeline.lastResult.value(), result);
  EXPECT_EQ(pipeline.state.value().kind, AndroidBuildState::Kind::readyToRun);
  EXPECT_EQ(pipeline.progressMessage.value(), "Ready to run tests");
  EXPECT_EQ(emulators.runningEmulator.value(), avd);
  EXPECT_EQ(emulators.availableAVDs.value(), std::vector<std::string>{avd});

  const auto& log = pipeline.buildOutput.value();
  auto sdk = (home.home() / "Android/Sdk").string();
  // The three variable lines are written by runGradleBuild from buildEnvironment. Presence is
  // checked here, not order.
  for (const auto& line : {std::string("\u25B6 ./gradlew assembleDebug"), "  ANDROID_HOME=" + sdk,
                           "  ANDROID_SDK_ROOT=" + sdk, "  JAVA_HOME=" + jdk.string(),
                           std::string("Download https://services.gradle.org/distributions/gradle-8.7-bin.zip"),
                           std::string("> Task :app:preBuild UP-TO-DATE"), std::string("BUILD SUCCESSFUL in 3s"),
                           std::string("\u2705 Build succeeded"), std::string("\u25B6 adb uninstall com.example.shop"),
                           std::string("\u25B6 adb install -r <apk>"), std::string("\u2713 App installed successfully")}) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(contains(log, line));
  }
  // Lines that classifyGradleLine turns down must be missing from the log, not just outnumbered by
  // the ones it accepts.
  for (const auto& line : log) {
    EXPECT_EQ(line.find("10%"), std::string::npos);  // download progress is hidden
    EXPECT_EQ(line.find("incubating"), std::string::npos);
  }
  auto serial = emulators.serialForAVD(avd);
  ASSERT_TRUE(serial);
  EXPECT_EQ(android.deviceState(*serial)["installed"], json::array({"com.example.shop"}));
}

// Fits errors raised through fail(), which publishes the failed state. Errors from the build or
// the install leave the state at their step and would not pass here.
void expectFailure(AndroidPipelineTest& test, const std::string& description) {
  auto error = test.failure();
  EXPECT_EQ(error.errorDescription(), description);
  EXPECT_EQ(test.pipeline.state.value(), (AndroidBuildState{AndroidBuildState::Kind::failed, error}));
  EXPECT_EQ(test.pipeline.state.value().progressText(), "Failed: " + description);
}

struct AndroidPipelineWithoutSdkTools : AndroidPipelineTest {
  AndroidPipelineWithoutSdkTools()
      : AndroidPipelineTest([](const fs::path&) {
          // Both tools point at paths that do not exist, so the two messages must appear together,
          // joined by "; ".
          return testing::EnvironmentEntries{{"QUARNEL_ADB_PATH", "/nonexistent/adb"},
                                             {"QUARNEL_EMULATOR_PATH", "/nonexistent/emulator"}};
        }) {}
};

// The project folder is not created either, yet the error is about the SDK: the tools are checked
// before the project.
TEST_F(AndroidPipelineWithoutSdkTools, RefusesToBuildAndNamesBothTools) {
  android.addRunningDevice(avd);
  expectFailure(*this, "Android SDK not configured: ADB not found. Install Android SDK Platform-Tools.; Android Emulator not "
                       "found. Install Android Emulator via Android Studio.");
}

// JAVA_HOME names a missing folder; the JVM folder, Android Studio's runtime and the search
// path hold what a case puts there.
struct AndroidPipelineWithoutJavaHome : AndroidPipelineTest {
  AndroidPipelineWithoutJavaHome()
      : AndroidPipelineTest([](const fs::path& root) {
          // This folder is not created, so findJDK passes over JAVA_HOME and goes on to the places
          // below systemRoot.
          return testing::EnvironmentEntries{{"JAVA_HOME", (root / "missing-jdk").string()}};
        }) {}
};

// Each step removes one obstacle and meets the next: no project folder, then a folder without
// gradlew, then a complete project without a JDK. This pins the order of the checks, and shows
// that a failed run does not stop a later one on the same service.
TEST_F(AndroidPipelineWithoutJavaHome, RefusesWhatItCannotBuildWith) {
  android.addRunningDevice(avd);
  expectFailure(*this, "Android project not found at: " + project.string());
  fs::create_directories(project);
  expectFailure(*this, "No gradlew found in: " + project.string());

  testing::makeGradleProject(project, {});
  // The message is long, so its opening and the install hint are checked instead of the whole
  // text.
  auto error = failure();
  EXPECT_EQ(error.kind(), Kind::jdkNotFound);
  EXPECT_TRUE(error.errorDescription().starts_with("No Java Development Kit (JDK) found."));
  EXPECT_NE(error.errorDescription().find("\n\nQuickest install:  sudo apt install openjdk-17-jdk\n"), std::string::npos);
  EXPECT_EQ(error.errorDescription().find("brew"), std::string::npos);
}

// After $JAVA_HOME: Android Studio's runtime (jbr before jre), the system's default JDK, the
// JDK 17 places, then the JDK 11 places; the first folder that exists wins, whatever it holds.
TEST_F(AndroidPipelineWithoutJavaHome, TakesTheFirstJdkPlaceThatExistsInTheFixedOrder) {
#if defined(__aarch64__)
  const std::string arch = "arm64";
#else
  const std::string arch = "amd64";  // the machines these tests run on
#endif
  // Written out again instead of being taken from onLinux, so a change of order there fails here.
  // Note that the JDK 11 package comes before jdk-17.
  const std::vector<std::string> order{"opt/android-studio/jbr",
                                       "snap/android-studio/current/jbr",
                                       "opt/android-studio/jre",
                                       "snap/android-studio/current/jre",
                                       "usr/lib/jvm/default-java",
                                       "usr/lib/jvm/java-17-openjdk-" + arch,
                                       "usr/lib/jvm/java-11-openjdk-" + arch,
                                       "usr/lib/jvm/jdk-17",
                                       "usr/lib/jvm/jdk-11"};
  std::vector<fs::path> expected;
  for (const auto& place : order) expected.push_back(fs::path("/") / place);
  // Called without an argument, onLinux places the folders below "/", the root of the real system.
  EXPECT_EQ(JdkPlaces::onLinux().folders, expected);

  // Filled from the last place to the first: each new folder takes over from the later ones.
  EXPECT_EQ(pipeline.findJDK(), std::nullopt);
  // Folders made in earlier rounds stay. The first round has just jdk-11 to find; the last has all
  // nine and must return opt/android-studio/jbr.
  for (auto place = order.rbegin(); place != order.rend(); ++place) {
    SCOPED_TRACE(*place);
    fs::create_directories(systemRoot / *place);  // an empty folder counts: nothing inside is read
    EXPECT_EQ(pipeline.findJDK(), (systemRoot / *place).string());
    // The build must be given the same folder that findJDK reports.
    EXPECT_EQ(pipeline.buildEnvironment()["JAVA_HOME"], (systemRoot / *place).string());
  }
  // $JAVA_HOME comes before them all once something exists there.
  testing::ScopedEnvironment named{"JAVA_HOME", jdk.string()};
  // All nine places exist by now, so this result can come from JAVA_HOME alone.
  EXPECT_EQ(pipeline.findJDK(), jdk.string());
}

// Two JDKs are present, version 17 in Android Studio's folder and 21 as the system default. The
// place decides, not the version, so the build gets 17.
TEST_F(AndroidPipelineWithoutJavaHome, BuildsWithTheJDKOfAndroidStudio) {
  testing::makeStandInJDK(systemRoot / "opt/android-studio/jbr", 17);
  testing::makeStandInJDK(systemRoot / "usr/lib/jvm/default-java", 21);
  android.addRunningDevice(avd);
  testing::makeGradleProject(project, {{"applicationId", "com.example.shop"}});
  EXPECT_NO_THROW(pipeline.runPipeline(project.string(), "com.example.shop"));  // the build sees that JDK
  EXPECT_TRUE(contains(pipeline.buildOutput.value(), "  JAVA_HOME=" + (systemRoot / "opt/android-studio/jbr").string()));
}

// Leaves the fixture with a JDK but without an emulator to start.
struct AndroidPipelineWithoutAVD : AndroidPipelineTest {
  void SetUp() override { testing::makeStandInJDK(jdk); }  // and no AVD defined
};

// The project and the JDK are in order, so the run gets as far as the emulator step and stops
// there, with no name to pass to startEmulator.
TEST_F(AndroidPipelineWithoutAVD, NoEmulatorAndNoAVD) {
  testing::makeGradleProject(project, {});
  auto error = failure();
  EXPECT_EQ(error.errorDescription(), "No Android emulator available. Create one via Android Studio.");
  EXPECT_TRUE(emulators.availableAVDs.value().empty());
}

TEST_F(AndroidPipelineTest, ABuildFailureCarriesTheLogsErrorLinesAndKeepsTheState) {
  android.addRunningDevice(avd);
  // A silent failure leaves no line in the log that runGradleBuild would collect. The first "Build
  // failed: " below comes from describe(), the rest from the exit code fallback.
  testing::makeGradleProject(project, {{"fail", true}, {"silentFailure", true}});
  EXPECT_EQ(failure().errorDescription(), "Build failed: Build failed with exit code 1");
  // runGradleBuild throws without going through fail(), so the state stays at the step that broke.
  EXPECT_EQ(pipeline.state.value().kind, AndroidBuildState::Kind::buildingApp);

  testing::makeGradleProject(project, {{"fail", true}, {"errorLines", {"e: MainActivity.kt:12:5 error: unresolved reference: foo"}}});
  auto error = failure();
  EXPECT_EQ(error.kind(), Kind::buildFailed);
  // The first line is collected for its "error:" and has no sign, as it came by standard output.
  // The other two were marked by handleGradleError. Nothing remains from the first build, because
  // the log is cleared at the start of a run.
  EXPECT_EQ(error.text(), "e: MainActivity.kt:12:5 error: unresolved reference: foo\n"
                          "\u26A0\uFE0F FAILURE: Build failed with an exception.\n"
                          "\u26A0\uFE0F > Compilation error. See log for more details");
}

TEST_F(AndroidPipelineTest, InstallsAnotherAPKOfTheOutputFolderAndReportsAFailedInstall) {
  android.addRunningDevice(avd);
  // The APK does not have the default name, so findAPK has to list the output folder to find it.
  testing::makeGradleProject(project, {{"apkName", "shop-debug.apk"}, {"applicationId", "com.example.shop"}});
  EXPECT_EQ(pipeline.runPipeline(project.string(), "com.example.shop").apkPath,
            (project / "app/build/outputs/apk/debug/shop-debug.apk").string());

  testing::makeGradleProject(project, {{"apkName", "shop-debug.apk"}, {"applicationId", ""}});  // not a valid APK
  auto error = failure();
  EXPECT_EQ(error.kind(), Kind::installFailed);
  // The text of adb's error stream is passed on unchanged, including the newline at its end.
  EXPECT_EQ(error.errorDescription(), "Failed to install app: adb: failed to install " +
                                          (project / "app/build/outputs/apk/debug/shop-debug.apk").string() +
                                          ": Failure [INSTALL_FAILED_INVALID_APK]\n");
  // Here too the error bypasses fail(), so the state still names the install step.
  EXPECT_EQ(pipeline.state.value().kind, AndroidBuildState::Kind::installingApp);
  // Just the start is compared, because appendOutput may cut the line and the temporary path
  // varies in length.
  EXPECT_TRUE(pipeline.buildOutput.value().back().starts_with("\u274C Install failed: adb: failed to install"));
}

// runPipeline clears the flag before its first checkpoint, so the early cancel is forgotten.
TEST_F(AndroidPipelineTest, ACancelBeforeTheRunDoesNotStopIt) {
  android.addRunningDevice(avd);
  testing::makeGradleProject(project, {{"applicationId", "com.example.shop"}});
  pipeline.cancel();
  EXPECT_NO_THROW(pipeline.runPipeline(project.string(), "com.example.shop"));
}

// Needs no device or project: classifyGradleLine is static, and the handlers can be called without
// a run.
TEST(AndroidBuildLog, ShowsOnlyClassifiedLinesAndStaysBounded) {
  struct Case {
    const char* line;
    bool shown;
  };
  // The uppercase WARNING is shown because the words are compared in lower case, and the second
  // download is hidden for the dots of its progress.
  for (auto [line, shown] : std::vector<Case>{{"Download https://x/y.pom", true},
                                              {"Download https://x/y.jar....50%", false},
                                              {"> Task :app:mergeDebugResources", true},
                                              {"w: Some WARNING here", true},
                                              {"BUILD FAILED in 1s", true},
                                              {"Configuration cache entry stored.", false}}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(AndroidBuildPipelineService::classifyGradleLine(line), shown);
  }
  testing::TemporaryHome home;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "I"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  base::ManualClock clock;
  testing::ManualExecutor emulatorsMain;
  EmulatorLifecycleManager emulators{testRunner, claims, clock, emulatorsMain};
  testing::InlineExecutor main;
  AndroidBuildPipelineService pipeline{testRunner, emulators, JdkPlaces::onLinux(home.root() / "system"), main};
  pipeline.appendOutput(std::string(250, 'x'));
  // 250 letters are cut to 200, and the three dots come on top of that limit.
  EXPECT_EQ(pipeline.buildOutput.value().back(), std::string(200, 'x') + "...");
  for (int i = 1; i < 501; ++i) pipeline.appendOutput("line " + std::to_string(i));
  EXPECT_EQ(pipeline.buildOutput.value().size(), 401u);
  EXPECT_EQ(pipeline.buildOutput.value().front(), "line 100");
  // "fine" matches nothing and is dropped, as are the empty lines that "\r\n" and the final
  // newline produce. The other two lines are kept, so the warning ends up last.
  pipeline.handleGradleError("fine\r\nan error here\nwarning: deprecated\n");
  EXPECT_EQ(pipeline.buildOutput.value().back(), "\u26A0\uFE0F warning: deprecated");
}

}  // namespace
}  // namespace quarnel::platform
