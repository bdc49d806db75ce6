#include "app/platform/emulator_lifecycle_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "app/platform/boot_ledger.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "testing/manual_executor.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/paced_clock.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;

using namespace std::chrono_literals;

using testing::PacedClock;

std::string commandLine(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::string text((std::istreambuf_iterator<char>(file)), {});
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text;
}

// Processes on this machine running the emulator for `avd`.
int emulatorProcessesFor(const std::string& avd) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (commandLine(std::stoi(name)).find(" -avd " + avd + " -no-snapshot") != std::string::npos) ++count;
  }
  return count;
}

struct EmulatorManagerTest : ::testing::Test {
  // `environment`: what a case names beyond the stand-in's, before the claims instance starts
  // its bus thread; that thread reads the environment, and a setenv beside a getenv on another
  // thread can crash.
  explicit EmulatorManagerTest(testing::EnvironmentEntries environment = {}) : caseEntries_(std::move(environment)) {}
  testing::EnvironmentEntries caseEntries_;
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  testing::ScopedEnvironments forTheCase{caseEntries_};
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  PacedClock clock;
  testing::ManualExecutor managerMain;
  EmulatorLifecycleManager manager{testRunner, claims, clock, managerMain};
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
};

TEST_F(EmulatorManagerTest, ClaimStartsAFreshEmulatorAndCountsReferences) {
  android.defineAVD(avd, {{"bootPolls", 2}});
  ASSERT_TRUE(manager.claim(avd)) << manager.lastError.value().value_or("");
  auto pid = manager.launchedProcess(avd);
  ASSERT_TRUE(pid);
  EXPECT_TRUE(commandLine(*pid).ends_with(" -avd " + avd + " -no-snapshot -no-window "));
  EXPECT_EQ(BootLedger::entries("avd-"), std::vector<std::string>{avd});
  EXPECT_EQ(manager.runningEmulator.value(), avd);
  EXPECT_TRUE(manager.isSessionFresh(avd));
  EXPECT_FALSE(manager.isStartingEmulator.value());
  EXPECT_TRUE(manager.emulatorHolders.value().contains(avd));
  EXPECT_EQ(manager.serialForAVD(avd), "emulator-5554");
  EXPECT_EQ(manager.runningAVDNames(), std::set<std::string>{avd});

  ASSERT_TRUE(manager.claim(avd));  // this process started it: only one more reference
  EXPECT_EQ(manager.referenceCount(avd), 2);
  manager.release(avd);
  EXPECT_EQ(manager.referenceCount(avd), 1);
  manager.release(avd);
  EXPECT_FALSE(manager.holdsClaim(avd));
  EXPECT_TRUE(claims.holders(ClaimKind::emulator).empty());
  EXPECT_TRUE(manager.emulatorHolders.value().empty());

  int notified = 0;
  auto subscription = manager.emulatorHolders.subscribe([&](const auto&) { ++notified; });
  manager.release(avd);  // not held: nothing changes, nothing is republished
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(manager.runningEmulator.value(), avd);  // releasing never stops the emulator
}

TEST_F(EmulatorManagerTest, AnotherInstanceIsRefusedWithTheHoldersLabel) {
  android.defineAVD(avd);
  ASSERT_TRUE(manager.claim(avd));
  testing::TestInstance otherClaimsInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& otherClaims = otherClaimsInstance.registry;
  testing::ManualExecutor otherMain;
  EmulatorLifecycleManager other{testRunner, otherClaims, clock, otherMain};
  EXPECT_FALSE(other.claim(avd));
  // The other instance did not start the running emulator, and no ledger entry is its own
  // business: the leftover path first needs the claim, which window A holds.
  EXPECT_EQ(other.lastError.value(), "Emulator AVD " + avd + " is already in use by Window A.");
  EXPECT_FALSE(other.holdsClaim(avd));
  EXPECT_TRUE(other.emulatorHolders.value().contains(avd));
}

TEST_F(EmulatorManagerTest, RefusesAnEmulatorStartedOutsideTheApplication) {
  android.defineAVD(avd);
  android.addRunningDevice(avd);
  EXPECT_FALSE(manager.claim(avd));
  EXPECT_EQ(manager.lastError.value(),
            "The emulator '" + avd +
                "' is already running outside Quarnel (Android Studio?). Quarnel starts its devices fresh and won't "
                "take over an emulator it didn't launch \u2014 quit it there, or pick a different AVD.");
  EXPECT_FALSE(manager.holdsClaim(avd));
  EXPECT_TRUE(claims.holders(ClaimKind::emulator).empty());
}

TEST_F(EmulatorManagerTest, RestartsALeftoverThatQuitsOnRequestWithoutSignals) {
  android.defineAVD(avd, {{"ignoreTerm", true}});  // only the quit request can end it
  int leftover = android.startEmulatorProcess(avd);
  ASSERT_TRUE(android.waitForDevice(avd));
  BootLedger::record("avd-" + avd);
  ASSERT_TRUE(manager.claim(avd)) << manager.lastError.value().value_or("");
  EXPECT_NE(manager.launchedProcess(avd), leftover);
  EXPECT_EQ(manager.referenceCount(avd), 1);
  EXPECT_LT(clock.elapsedSeconds(), 15);  // no terminate signal was needed
}

TEST_F(EmulatorManagerTest, SignalsALeftoverThatIgnoresTheQuitRequest) {
  clock.pace = 10ms;  // nothing here races a quitting process: it ignores the requests
  struct Case {
    const char* name;
    bool ignoreTerm;
    double atLeast, below;
  };
  for (auto [name, ignoreTerm, atLeast, below] :
       std::vector<Case>{{"terminate", false, 15, 30}, {"kill", true, 30, 60}}) {
    SCOPED_TRACE(name);
    auto leftoverAVD = testing::AndroidStandIn::uniqueAVDName("Leftover");
    android.defineAVD(leftoverAVD, {{"ignoreQuit", true}, {"ignoreTerm", ignoreTerm}});
    android.startEmulatorProcess(leftoverAVD);
    ASSERT_TRUE(android.waitForDevice(leftoverAVD));
    auto before = clock.elapsedSeconds();
    EXPECT_TRUE(manager.killEmulator(leftoverAVD, 30));
    EXPECT_GE(clock.elapsedSeconds() - before, atLeast);
    EXPECT_LT(clock.elapsedSeconds() - before, below);
  }
}

struct EmulatorManagerWithoutSignals : EmulatorManagerTest {
  EmulatorManagerWithoutSignals() : EmulatorManagerTest({{"QUARNEL_PKILL_PATH", "/bin/true"}}) {}  // signals that never arrive
};

TEST_F(EmulatorManagerWithoutSignals, GivesUpOnALeftoverThatCannotBeStopped) {
  clock.pace = 10ms;
  android.defineAVD(avd, {{"ignoreQuit", true}, {"ignoreTerm", true}});
  android.startEmulatorProcess(avd);
  ASSERT_TRUE(android.waitForDevice(avd));
  BootLedger::record("avd-" + avd);
  bool claimed = manager.claim(avd);
  EXPECT_FALSE(claimed);
  EXPECT_EQ(manager.lastError.value(), "Could not shut down the emulator '" + avd +
                                           "' left over from a previous session. Close it manually (adb emu kill) and retry.");
  EXPECT_FALSE(manager.holdsClaim(avd));
}

TEST_F(EmulatorManagerTest, BootWaitEndsAtTheFirstBootedPollOrAtTheTimeOut) {
  android.defineAVD(avd);
  android.addRunningDevice(avd);
  EXPECT_TRUE(manager.waitForBoot(avd, 120));
  EXPECT_EQ(clock.elapsedSeconds(), 0);
  EXPECT_FALSE(manager.waitForBoot("NoSuchAVD", 10));
  EXPECT_GE(clock.elapsedSeconds(), 10);
  EXPECT_LT(clock.elapsedSeconds(), 13);
}

TEST_F(EmulatorManagerTest, ForgetsALaunchedEmulatorWhoseProcessEnded) {
  android.defineAVD(avd);
  ASSERT_TRUE(manager.startEmulator(avd));
  auto pid = manager.launchedProcess(avd);
  ASSERT_TRUE(pid);
  ::kill(*pid, SIGKILL);
  // The end is applied on the main executor without any further operation asking for it.
  EXPECT_TRUE(managerMain.runUntil([&] { return !manager.runningEmulator.value(); }));
  EXPECT_EQ(manager.runningEmulatorName(), std::nullopt);
  EXPECT_FALSE(manager.launchedProcess(avd));
  EXPECT_FALSE(manager.isSessionFresh(avd));
  EXPECT_EQ(BootLedger::entries("avd-"), std::vector<std::string>{avd});  // the marker stays
  manager.release(avd);
}

struct EmulatorManagerWithoutEmulatorTool : EmulatorManagerTest {
  EmulatorManagerWithoutEmulatorTool() : EmulatorManagerTest({{"QUARNEL_EMULATOR_PATH", "/nonexistent/emulator"}}) {}
};

TEST_F(EmulatorManagerWithoutEmulatorTool, FailsToStartAndHoldsNothing) {
  EXPECT_FALSE(manager.startEmulator(avd));
  EXPECT_EQ(manager.lastError.value(), "Android Emulator not found");
  EXPECT_FALSE(manager.holdsClaim(avd));
}

struct EmulatorManagerWithoutAdb : EmulatorManagerTest {
  EmulatorManagerWithoutAdb() : EmulatorManagerTest({{"QUARNEL_ADB_PATH", "/nonexistent/adb"}}) {}
};

TEST_F(EmulatorManagerWithoutAdb, SeesNothingRunningAndNoBoot) {
  EXPECT_TRUE(manager.runningAVDNames().empty());
  EXPECT_FALSE(manager.isEmulatorRunning());
  EXPECT_EQ(manager.firstRunningEmulatorSerial(), std::nullopt);
  EXPECT_FALSE(manager.waitForBoot(avd, 10));
}

// The device queue, the importer's build worker and the agent preflight claim and release while
// the main loop refreshes the holders: one emulator is launched for the AVD, every reference
// comes back, and the published holders end as the registry has them.
TEST_F(EmulatorManagerTest, CallersOnSeveralThreadsShareOneEmulatorAndItsClaim) {
  android.defineAVD(avd, {{"bootPolls", 2}});
  std::atomic<bool> done{false};
  std::atomic<int> claimed{0};
  std::thread mainLoop([&] {
    while (!done) {
      manager.refreshClaimHolders();
      (void)manager.claimHolders();
      (void)manager.currentError();
      (void)manager.runningEmulatorName();
      manager.processEndedEmulators();
    }
  });
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 3; ++worker) {
    workers.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        if (manager.claim(avd)) {
          ++claimed;
          (void)manager.runningAVDNames();
          manager.release(avd);
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  done = true;
  mainLoop.join();
  EXPECT_EQ(claimed, 9) << manager.currentError().value_or("");
  EXPECT_EQ(emulatorProcessesFor(avd), 1);
  EXPECT_FALSE(manager.holdsClaim(avd));
  manager.refreshClaimHolders();
  EXPECT_TRUE(manager.emulatorHolders.value().empty());
  EXPECT_EQ(manager.runningEmulator.value(), avd);
}

// The window binds the observables on the main loop: a change made on a worker reaches them,
// and their subscribers, there only, while the accessors answer the worker at once.
TEST_F(EmulatorManagerTest, AWorkersChangesReachTheObserversOnTheMainThreadOnly) {
  testing::TestInstance otherClaimsInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& otherClaims = otherClaimsInstance.registry;
  const std::string theirs = testing::AndroidStandIn::uniqueAVDName("Theirs");
  auto held = otherClaims.tryAcquire(ClaimKind::emulator, theirs, kDeviceClaimLeaseSeconds, {});
  ASSERT_TRUE(held);
  struct Case {
    const char* name;
    std::function<void()> onWorker;
    std::function<bool()> shown;  // the change is in the observables
  };
  const Case cases[] = {
      {"a listing publishes the AVDs", [&] { manager.publishAVDs({avd}); },
       [&] { return manager.availableAVDs.value() == std::vector<std::string>{avd}; }},
      {"a claim changes the holders", [&] { EXPECT_TRUE(manager.acquireClaim(avd)); },
       [&] { return manager.emulatorHolders.value().contains(avd); }},
      {"a refused claim sets the error", [&] { EXPECT_FALSE(manager.acquireClaim(theirs)); },
       [&] { return manager.lastError.value().has_value(); }},
  };
  const auto mainThread = std::this_thread::get_id();
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    std::vector<std::thread::id> told;
    std::vector<base::Subscription> watching;
    auto record = [&](const auto&) { told.push_back(std::this_thread::get_id()); };
    watching.push_back(manager.availableAVDs.subscribe(record));
    watching.push_back(manager.lastError.subscribe(record));
    watching.push_back(manager.emulatorHolders.subscribe(record));
    watching.push_back(manager.runningEmulator.subscribe(record));
    std::thread worker([&] {
      example.onWorker();
      if (manager.availableAVDNames() != std::vector<std::string>{avd}) ADD_FAILURE() << "the worker reads its own list at once";
    });
    worker.join();
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(example.shown());
    managerMain.runDue();
    EXPECT_TRUE(example.shown());
    EXPECT_FALSE(told.empty());
    for (const auto& thread : told) EXPECT_EQ(thread, mainThread);
  }
  manager.release(avd);
  held->release();
}

TEST(EmulatorArgumentPattern, MatchesOnlyThatAVDsCommandLine) {
  auto pattern = EmulatorLifecycleManager::emulatorArgumentPattern("Pixel.7");
  EXPECT_EQ(pattern, "-avd Pixel\\.7( |$)");
  std::regex expression(pattern, std::regex::extended);
  EXPECT_TRUE(std::regex_search("emulator -avd Pixel.7 -no-snapshot", expression));
  EXPECT_TRUE(std::regex_search("emulator -avd Pixel.7", expression));
  EXPECT_FALSE(std::regex_search("emulator -avd PixelX7 -no-snapshot", expression));
  EXPECT_FALSE(std::regex_search("emulator -avd Pixel.7b -no-snapshot", expression));
}

}  // namespace
}  // namespace quarnel::platform
