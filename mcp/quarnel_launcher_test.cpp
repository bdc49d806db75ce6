#include "mcp/quarnel_launcher.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "mcp/testing/standin_application.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in application (mcp/testing/standin_application.hpp) idling until stopped.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    app = home.root() / "bin.d" / "quarnel app";
    fs::create_directories(app.parent_path());
    pidFile = home.root() / "launched.pid";
    base::writeFileAtomically(app, standInScript(app, pidFile));
    fs::permissions(app, fs::perms::owner_all);
    ::setenv("QUARNEL_APP_PATH", app.c_str(), 1);
    ::unsetenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
  }
  ~LauncherTest() override {
    if (auto pids = base::readFile(pidFile); pids && !pids->empty()) ::kill(std::stoi(*pids), SIGKILL);
    ::unsetenv("QUARNEL_APP_PATH");
    ::unsetenv("QUARNEL_MCP_SUPPRESS_LAUNCH");
  }

  // Processes running the stand-in, by pgrep's count.
  int runningCopies() const {
    std::string command = "pgrep -c -f '" + QuarnelLauncher::processPattern(app) + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    int count = -1;
    if (std::fscanf(pipe, "%d", &count) != 1) count = -1;
    ::pclose(pipe);
    return count;
  }

  testing::TemporaryHome home;
  fs::path app, pidFile;
  QuarnelLauncher launcher;
};

TEST_F(LauncherTest, TheOverrideIsTakenOnlyWhenSomethingIsThere) {
  EXPECT_EQ(launcher.findQuarnelApp(), app);
  ::setenv("QUARNEL_APP_PATH", (home.root() / "missing").c_str(), 1);
  EXPECT_FALSE(launcher.findQuarnelApp());
  EXPECT_FALSE(launcher.isRunning());
}

TEST_F(LauncherTest, TheSearchFindsTheProgramBesideTheServerInItsBuildTreeInstalledOrTheUsersOwn) {
  // The user's own programs folder is below the home folder of the moment.
  ASSERT_EQ(QuarnelLauncher::userProgramsFolder(), home.home() / ".local" / "bin");
  const fs::path user = *QuarnelLauncher::userProgramsFolder();
  fs::path build = home.root() / "build";
  fs::path server = build / "mcp";
  fs::path program = build / "app" / "ui" / "qt" / "quarnel";
  fs::path installed = home.root() / "prefix" / "bin";
  for (const auto& folder : {server, program.parent_path(), installed, user}) fs::create_directories(folder);
  EXPECT_FALSE(QuarnelLauncher::findFrom(server, installed, user));
  // Each found place hides those after it.
  base::writeFileAtomically(user / "quarnel", "");
  EXPECT_EQ(QuarnelLauncher::findFrom(server, installed, user), user / "quarnel");
  EXPECT_FALSE(QuarnelLauncher::findFrom(server, installed, std::nullopt));
  base::writeFileAtomically(installed / "quarnel", "");
  EXPECT_EQ(QuarnelLauncher::findFrom(server, installed, user), installed / "quarnel");
  base::writeFileAtomically(program, "");
  EXPECT_EQ(QuarnelLauncher::findFrom(server, installed, user), program);
  base::writeFileAtomically(server / "quarnel", "");
  EXPECT_EQ(QuarnelLauncher::findFrom(server, installed, user), server / "quarnel");
  EXPECT_EQ(QuarnelLauncher::findFrom(std::nullopt, installed, user), installed / "quarnel");
}

TEST_F(LauncherTest, StartsTheApplicationDetachedAndSeesItRun) {
  for (const char* value : {"true", "0", ""}) {  // only "1" suppresses
    ::setenv("QUARNEL_MCP_SUPPRESS_LAUNCH", value, 1);
    EXPECT_FALSE(launcher.isRunning());
  }
  ::setenv("QUARNEL_MCP_SUPPRESS_LAUNCH", "1", 1);
  EXPECT_FALSE(launcher.launch(app));
  ::unsetenv("QUARNEL_MCP_SUPPRESS_LAUNCH");

  ASSERT_TRUE(launcher.launch(app));
  std::optional<std::string> pid;
  // The program's shell creates the file before it writes the number: wait for the number.
  for (int i = 0; i < 200 && !((pid = base::readFile(pidFile)) && !pid->empty()); ++i) std::this_thread::sleep_for(25ms);
  ASSERT_TRUE(pid && !pid->empty());
  int id = std::stoi(*pid);
  EXPECT_NE(::getsid(id), ::getsid(0));  // not in the server's session
  bool running = false;
  for (int i = 0; i < 100 && !(running = launcher.isRunning()); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(running);
  // Launching it again opens the running one, which comes forward: the program is started as
  // an opening, which hands over and ends, and no second instance runs.
  ASSERT_TRUE(launcher.launch(app));
  const fs::path opened = pidFile.string() + ".opened";
  for (int i = 0; i < 200 && !fs::exists(opened); ++i) std::this_thread::sleep_for(25ms);
  EXPECT_TRUE(fs::exists(opened));
  EXPECT_EQ(base::readFile(pidFile), pid);
  int copies = 0;
  for (int i = 0; i < 200 && (copies = runningCopies()) != 1; ++i) std::this_thread::sleep_for(25ms);
  EXPECT_EQ(copies, 1);
  ::kill(id, SIGKILL);
  for (int i = 0; i < 200 && ::kill(id, 0) == 0; ++i) std::this_thread::sleep_for(25ms);
  EXPECT_FALSE(launcher.isRunning());
}

// Liveness is this home's records: a record of a process that ended, or whose process id now
// runs another program, does not count; nor does a process of the program that never recorded
// itself for this home.
TEST_F(LauncherTest, OnlyALiveRecordOfThisHomeCounts) {
  fs::path records = core::AgentPaths::applicationSupport() / "Claims" / "instance";
  fs::create_directories(records);
  auto record = [&](long pid, const std::string& key) {
    base::writeFileAtomically(records / (std::to_string(pid) + ".presence"),
                              "{\"ownerPid\":" + std::to_string(pid) + ",\"key\":\"" + key + "\"}");
  };
  record(::getpid(), app.string());  // this test process runs another program
  record(999999999, app.string());   // no such process
  base::writeFileAtomically(records / "x.presence", "not json");
  EXPECT_FALSE(launcher.isRunning());
  fs::path self = fs::read_symlink("/proc/self/exe");
  record(::getpid(), self.string());
  EXPECT_TRUE(launcher.isRunning());
}

TEST_F(LauncherTest, ReportsAProgramThatCannotBeExecuted) {
  fs::path plain = home.root() / "plain";
  base::writeFileAtomically(plain, "not a program");
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(launcher.launch(plain));
}

TEST(QuarnelLauncherPattern, EscapesTheBinaryPath) {
  EXPECT_EQ(QuarnelLauncher::processPattern("/opt/a.b/quarnel+x"), "/opt/a\\.b/quarnel\\+x( |$)");
}

}  // namespace
}  // namespace quarnel::mcp
