/*
 * Covers the launch guard from pid parsing to starting a real second process. The decision itself
 * is tested on hand-made contexts whose callbacks only record what was called, so nothing is
 * posted or ended. Finding running instances is tested with real child processes and presence
 * files written into a temporary home, because the code under test consults kill and /proc. The
 * launcher is tested with a shell script that writes down the variable it was given.
 */
#include "app/instances/launch_guards.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/instances/instance_identity.hpp"
#include "base/files.hpp"
#include "testing/instances/child_process.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;

TEST(ParsePrimaryPid, ReadsOnlyWholeSigned32BitNumbers) {
  struct Case { const char* text; std::optional<std::int32_t> want; };
  // 2147483648 is one more than the largest 32-bit value. "+-1" checks that removing the plus does
  // not let a second sign through.
  for (auto [text, want] : std::vector<Case>{{"4711", 4711}, {"+4711", 4711}, {"-5", -5}, {"12a", std::nullopt},
                                             {"", std::nullopt}, {" 1", std::nullopt}, {"2147483648", std::nullopt},
                                             {"+-1", std::nullopt}, {"-", std::nullopt}, {"+", std::nullopt}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parsePrimaryPid(text), want);
  }
}

TEST(EnforceSingleLaunch, OnlyAPlainSecondLaunchHandsOverAndEnds) {
  struct Case {
    const char* name;
    LaunchGuardContext context;
    bool ends;
  };
  auto base = [] {
    LaunchGuardContext context;
    context.bundleIdentifier = "app.quarnel";
    context.otherInstancePids = {100, 200};
    return context;
  };
  // Applies one change to a fresh base context, so each row below differs from the plain second
  // launch in a single condition.
  auto with = [&](auto change) {
    auto context = base();
    change(context);
    return context;
  };
  // The running pids are 100 and 200. "+200" parses to 200 and is let through; "300" names nobody
  // running, and "100x" does not parse, so both launches end.
  for (auto& [name, context, ends] : std::vector<Case>{
           {"plain second launch", base(), true},
           {"first launch", with([](auto& c) { c.otherInstancePids.clear(); }), false},
           {"started by the oldest", with([](auto& c) { c.authorizedByPrimaryPid = "100"; }), false},
           {"started by any running one", with([](auto& c) { c.authorizedByPrimaryPid = "+200"; }), false},
           {"starter has quit", with([](auto& c) { c.authorizedByPrimaryPid = "300"; }), true},
           {"unreadable variable", with([](auto& c) { c.authorizedByPrimaryPid = "100x"; }), true},
           {"previews", with([](auto& c) { c.runningForPreviews = true; }), false},
           {"test run", with([](auto& c) { c.hostsTestRun = true; }), false},
           {"no bundle identifier", with([](auto& c) { c.bundleIdentifier.reset(); }), false},
       }) {
    SCOPED_TRACE(name);
    std::vector<std::string> posted;
    int terminated = 0;
    // postOpenAttempt stays empty, as no row sets openOnly.
    context.postSecondLaunchAttempt = [&](const std::string& id) { posted.push_back(id); };
    context.terminate = [&] { ++terminated; };
    EXPECT_EQ(enforceSingleLaunch(context), ends);
    EXPECT_EQ(posted, ends ? std::vector<std::string>{"app.quarnel"} : std::vector<std::string>{});
    EXPECT_EQ(terminated, ends ? 1 : 0);
  }
}

// Opened while it runs (QUARNEL_OPEN_EXISTING), the program hands over as an opening, which
// only brings the running one forward; with none running it launches as usual.
TEST(EnforceSingleLaunch, AnOpeningHandsOverAsAnOpeningNotASecondLaunch) {
  // The second round leaves the pid list empty, so openOnly alone must neither post nor end the
  // launch.
  for (bool othersRun : {true, false}) {
    SCOPED_TRACE(othersRun);
    LaunchGuardContext context;
    context.bundleIdentifier = "app.quarnel";
    if (othersRun) context.otherInstancePids = {100};
    context.openOnly = true;
    std::vector<std::string> secondLaunches, openings;
    int terminated = 0;
    // Both callbacks record, so a hand-over sent the wrong way would show up here.
    context.postSecondLaunchAttempt = [&](const std::string& id) { secondLaunches.push_back(id); };
    context.postOpenAttempt = [&](const std::string& id) { openings.push_back(id); };
    context.terminate = [&] { ++terminated; };
    EXPECT_EQ(enforceSingleLaunch(context), othersRun);
    EXPECT_TRUE(secondLaunches.empty());
    EXPECT_EQ(openings, othersRun ? std::vector<std::string>{"app.quarnel"} : std::vector<std::string>{});
    EXPECT_EQ(terminated, othersRun ? 1 : 0);
  }
  EXPECT_EQ(openAttemptNotificationName(), "app.quarnel.openAttempted");
}

TEST(RunningInstances, FindsOtherLiveInstancesOfThisApplicationWhicheverCopyTheyRun) {
  testing::TemporaryHome home;
  fs::path root = home.root();
  RunningInstances::announce(root);
  fs::path own = RunningInstances::folder(root) / (InstanceIdentity::current().id.string() + ".presence");
  EXPECT_TRUE(fs::exists(own));
  // The record just written carries this process's pid, which the scan leaves out.
  EXPECT_TRUE(RunningInstances::otherLivePids(root).empty());  // never this process itself

  std::string executable = fs::read_symlink("/proc/self/exe").string();
  // Writes the fields a record needs, with the pid and the program path (as the key) chosen by the
  // caller. The fixed dates have no effect on the scan.
  auto record = [&](pid_t pid, const std::string& program) {
    return "{\"acquiredAt\":\"2027-01-15T08:00:00Z\",\"key\":\"" + program +
           "\",\"kind\":\"instance\",\"leaseExpiresAt\":\"2027-01-15T08:00:00Z\",\"ownerInstanceId\":\"X\","
           "\"ownerLabel\":\"Quarnel #1\",\"ownerPid\":" + std::to_string(pid) + "}";
  };
  // A live process running another program holds a reused pid, not an instance.
  testing::ChildProcess other("/bin/sleep", {"30"});
  // The child runs sleep, while A names this test program and B a path it does not run, so neither
  // matches. Both files stay in place, so the later results of exactly one pid also show that they
  // are still skipped.
  base::writeFileAtomically(RunningInstances::folder(root) / "A.presence", record(other.pid(), executable));
  base::writeFileAtomically(RunningInstances::folder(root) / "B.presence", record(other.pid(), "/opt/other"));
  EXPECT_TRUE(RunningInstances::otherLivePids(root).empty());
  // A live process of this very program is one.
  testing::ChildProcess twin(executable, {"--gtest_filter=None.None"});
  base::writeFileAtomically(RunningInstances::folder(root) / "C.presence", record(twin.pid(), executable));
  EXPECT_EQ(RunningInstances::otherLivePids(root), std::vector<std::int32_t>{twin.pid()});
  // Another copy of the application, installed or built elsewhere, is an instance all the same.
  fs::remove(RunningInstances::folder(root) / "C.presence");
  // Read from /proc rather than written as /bin/sleep, because the link gives the resolved path,
  // which differs where /bin is itself a link.
  const std::string elsewhere = fs::read_symlink("/proc/" + std::to_string(other.pid()) + "/exe").string();
  base::writeFileAtomically(RunningInstances::folder(root) / "D.presence", record(other.pid(), elsewhere));
  EXPECT_EQ(RunningInstances::otherLivePids(root), std::vector<std::int32_t>{other.pid()});
  // A copy whose file was replaced while it runs (an upgrade in place) still runs as that copy.
  fs::remove(RunningInstances::folder(root) / "D.presence");
  const fs::path upgraded = root / "upgraded-program";
  // A private copy of sleep, so that its file can be deleted while it runs.
  fs::copy_file("/bin/sleep", upgraded);
  fs::permissions(upgraded, fs::perms::owner_all);
  testing::ChildProcess replaced(upgraded.string(), {"30"});
  ASSERT_TRUE(replaced.pid() > 0);
  // Confirms that the child already runs the copy before the file goes; removed earlier, there
  // might be nothing left to start.
  ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(replaced.pid()) + "/exe"), upgraded);
  // From here the link reads as the old path with " (deleted)" after it, while record E names the
  // plain path. They match only because the scan cuts that ending off.
  fs::remove(upgraded);
  base::writeFileAtomically(RunningInstances::folder(root) / "E.presence", record(replaced.pid(), upgraded.string()));
  EXPECT_EQ(RunningInstances::otherLivePids(root), std::vector<std::int32_t>{replaced.pid()});

  // Only this process's own file goes.
  RunningInstances::withdraw(root);
  EXPECT_FALSE(fs::exists(own));
}

TEST(NewQuarnelInstanceLauncher, StartsTheProgramNamingThisProcessAsItsStarter) {
  testing::TemporaryHome home;
  fs::path script = home.root() / "instance.sh";
  fs::path out = home.root() / "started-by";
  // The script writes to a temporary name and then renames it, so once the polled file exists its
  // content is complete. printf adds no newline, which lets the text be compared with the pid
  // exactly.
  base::writeFileAtomically(script, "#!/bin/sh\nprintf %s \"$QUARNEL_AUTHORIZED_BY_PRIMARY_PID\" > " + out.string() + ".tmp && mv " +
                                        out.string() + ".tmp " + out.string() + "\n");
  ::chmod(script.c_str(), 0755);
  NewQuarnelInstanceLauncher::launch(script);
  // The script runs detached, so launch() can return before it has written anything.
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(out); }));
  EXPECT_EQ(*base::readFile(out), std::to_string(::getpid()));
}

TEST(NewQuarnelInstanceLauncher, AFailedStartIsOnlyADiagnostic) {
  testing::LogCapture capture;
  // launch() returns nothing, so the log line is the one sign of failure. The expected text ends
  // at the program path and leaves out the system's reason after it.
  NewQuarnelInstanceLauncher::launch("/nonexistent/quarnel");
  EXPECT_TRUE(capture.contains("[Auth] ❌ [NewQuarnelInstanceLauncher] openApplication failed: /nonexistent/quarnel"));
}

}  // namespace
}  // namespace quarnel::instances
