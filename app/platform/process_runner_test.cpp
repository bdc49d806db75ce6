#include "app/platform/process_runner.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base/executor.hpp"
#include "testing/inline_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform {
namespace {

namespace fs = std::filesystem;
const ProcessRunner& runnerUnderTest() {
  static const ProcessRunner stateless;
  return stateless;
}

// The application's main loop on a thread of its own, for as long as the test holds it.
struct MainLoopThread {
  MainLoopThread() : thread([this] { loop.run(); }) {}
  ~MainLoopThread() {
    loop.stop();
    thread.join();
  }
  base::IoContextExecutor loop;
  std::thread thread;
};

// A lock the test holds, so that a process a tool leaves in the background (`flock <path>
// true`) stays blocked, holding the tool's pipes, until the test lets it go. Should the call
// under test wait for that process, a guard lets it go after a long while so the test ends
// instead of hanging, and says it did.
class HeldBackgroundLock {
 public:
  HeldBackgroundLock()
      : path_((home_.root() / "held.lock").string()), fd_(::open(path_.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    guard_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, std::chrono::seconds(40), [this] { return released_; })) byGuard_ = true;
      ::close(fd_);
    });
  }
  ~HeldBackgroundLock() {
    letGo();
    guard_.join();
  }
  void letGo() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }
  bool letGoByGuard() {
    std::lock_guard lock(mutex_);
    return byGuard_;
  }
  const std::string& path() const { return path_; }

 private:
  testing::TemporaryHome home_;
  std::string path_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false, byGuard_ = false;
  std::thread guard_;
};

TEST(ProcessRunner, PassesEachArgumentWholeWithoutAShell) {
  auto result = runnerUnderTest().runCommand("echo", {"a b"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, "a b\n");
  ASSERT_TRUE(result.stdoutData);
  EXPECT_EQ(*result.stdoutData, "a b\n");
}

TEST(ProcessRunner, AnUnknownToolIsEnvsNotFoundStatusNotALaunchFailure) {
  auto result = runnerUnderTest().runCommand("quarnel-no-such-tool-anywhere", {});
  EXPECT_EQ(result.exitCode, 127);
  EXPECT_NE(result.stderrText.find("quarnel-no-such-tool-anywhere"), std::string::npos);
}

TEST(ProcessRunner, AWorkingFolderThatCannotBeEnteredIsALaunchFailure) {
  auto result = runnerUnderTest().runCommand("true", {}, "/nonexistent/quarnel/folder");
  EXPECT_EQ(result.exitCode, -1);
  EXPECT_FALSE(result.stdoutData);
  EXPECT_FALSE(result.stderrText.empty());
}

TEST(ProcessRunner, DrainsALargeStandardErrorWhileReadingStandardOutput) {
  // 600 kB on standard error, a little on standard output: a reader of one pipe only would stall.
  auto result = runnerUnderTest().runCommand("sh", {"-c", "head -c 600000 /dev/zero | tr '\\0' e >&2; echo done"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, "done\n");
  EXPECT_EQ(result.stderrText.size(), 600000u);
}

// A tool that does not answer in time is stopped at its limit, with what it printed kept and a
// sentence saying so, also when a process it started keeps the pipes open; one that answers in
// time is an ordinary run.
TEST(ProcessRunner, AToolThatOutlivesItsLimitIsStoppedAndSaysSo) {
  struct Case {
    const char* name;
    std::string script;
    bool timedOut;
    const char* out;
  };
  for (const auto& c : std::vector<Case>{
           {"answers in time", "printf ok", false, "ok"},
           {"hangs after printing", "printf started; exec sleep 30", true, "started"},
           {"leaves a child holding its pipes", "printf started; sleep 3 & exec sleep 30", true, "started"},
       }) {
    SCOPED_TRACE(c.name);
    auto started = std::chrono::steady_clock::now();
    auto result = runnerUnderTest().runCommandWithin("sh", {"-c", c.script}, std::chrono::milliseconds(400));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(result.timedOut, c.timedOut);
    EXPECT_EQ(result.stdoutText, c.out);
    if (c.timedOut) {
      EXPECT_EQ(result.stderrText, "sh did not finish within 0.4 s and was stopped. Run it in a terminal to see whether it answers, then try again.");
      EXPECT_EQ(result.exitCode, SIGKILL);
    } else {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.stderrText, "");
    }
  }
}

// A tool that ends but leaves a process behind holding its pipes has answered: its exit ends
// the wait, with what it printed before as its output, while that process is still blocked.
TEST(ProcessRunner, AToolThatExitsAndLeavesAChildHoldingItsPipesHasAnswered) {
  HeldBackgroundLock held;
  auto result = runnerUnderTest().runCommandWithin(
      "sh", {"-c", "flock \"$0\" true & printf started; printf warned >&2", held.path()}, std::chrono::seconds(20));
  EXPECT_FALSE(held.letGoByGuard());
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, "started");
  EXPECT_EQ(result.stderrText, "warned");
}

TEST(ProcessRunner, RawBytesAreKeptWhenStandardOutputIsNotText) {
  auto result = runnerUnderTest().runCommand("printf", {"\\211PNG\\r\\n\\032\\n\\377"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, "");
  ASSERT_TRUE(result.stdoutData);
  EXPECT_EQ(*result.stdoutData, std::string("\x89PNG\r\n\x1a\n\xff"));
}

TEST(ProcessRunner, RunsInTheGivenWorkingFolderOrInheritsOurs) {
  testing::TemporaryHome home;
  std::ofstream(home.root() / "marker.txt") << "x";
  EXPECT_EQ(runnerUnderTest().runCommand("ls", {"marker.txt"}, home.root().string()).exitCode, 0);
  EXPECT_NE(runnerUnderTest().runCommand("ls", {"marker.txt"}).exitCode, 0);
  auto inherited = runnerUnderTest().runCommand("pwd", {});
  EXPECT_EQ(inherited.stdoutText, fs::current_path().string() + "\n");
}

TEST(ProcessRunner, ReportsTheExitStatusAndTheAsyncFormAgrees) {
  auto future = runnerUnderTest().runCommandAsync("sh", {"-c", "echo out; echo err >&2; exit 3"});
  auto result = future.get();
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.stdoutText, "out\n");
  EXPECT_EQ(result.stderrText, "err\n");
}

TEST(ProcessRunnerStreaming, LaysTheOverlayOverTheEnvironment) {
  testing::InlineExecutor inline_;
  setenv("JAVA_HOME", "/inherited/jdk", 1);
  setenv("QUARNEL_STREAMING_KEPT", "kept", 1);
  std::string output;
  auto collect = [&](const std::string& chunk) { output += chunk; };
  auto status = runnerUnderTest().runCommandStreaming("sh", {"-c", "echo $JAVA_HOME $QUARNEL_STREAMING_KEPT"}, std::nullopt,
                                             ProcessRunner::Environment{{"JAVA_HOME", "/test/jdk"}}, collect, collect, inline_);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(output, "/test/jdk kept\n");
  output.clear();
  runnerUnderTest().runCommandStreaming("sh", {"-c", "echo $JAVA_HOME"}, std::nullopt, std::nullopt, collect, collect,
                                        inline_);
  EXPECT_EQ(output, "/inherited/jdk\n");
  unsetenv("JAVA_HOME");
  unsetenv("QUARNEL_STREAMING_KEPT");
}

// The handlers' state is the main loop's: every chunk, the launch failure's too, is handed over
// there, and all of them have been before the call returns to its worker.
TEST(ProcessRunnerStreaming, PostsEveryChunkToTheMainLoopAndReturnsOnceAllRan) {
  MainLoopThread main;
  const auto mainThread = main.thread.get_id();
  std::string out, err;
  int offMain = 0;
  auto status = runnerUnderTest().runCommandStreaming(
      "sh", {"-c", "for i in 1 2 3; do echo line$i; echo warn$i >&2; sleep 0.05; done; exit 1"}, std::nullopt,
      std::nullopt,
      [&](const std::string& chunk) { offMain += std::this_thread::get_id() != mainThread; out += chunk; },
      [&](const std::string& chunk) { offMain += std::this_thread::get_id() != mainThread; err += chunk; }, main.loop);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(offMain, 0);
  EXPECT_EQ(out, "line1\nline2\nline3\n");
  EXPECT_EQ(err, "warn1\nwarn2\nwarn3\n");

  std::vector<std::string> errors;
  status = runnerUnderTest().runCommandStreaming(
      "true", {}, "/nonexistent/quarnel/folder", std::nullopt, nullptr,
      [&](const std::string& chunk) {
        offMain += std::this_thread::get_id() != mainThread;
        errors.push_back(chunk);
      },
      main.loop);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(offMain, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Failed to start process: ")) << errors[0];
}

// A build tool that exits but leaves a process behind holding its output has ended: the call
// returns with its status and everything it printed while that process is still blocked.
TEST(ProcessRunnerStreaming, ReturnsWhenTheToolExitsThoughAChildItLeftHoldsTheOutput) {
  MainLoopThread main;
  HeldBackgroundLock held;
  std::string out, err;
  auto status = runnerUnderTest().runCommandStreaming(
      "sh", {"-c", "flock \"$0\" true & echo started; echo warned >&2; exit 4", held.path()}, std::nullopt,
      std::nullopt, [&](const std::string& chunk) { out += chunk; }, [&](const std::string& chunk) { err += chunk; },
      main.loop);
  EXPECT_FALSE(held.letGoByGuard());
  EXPECT_EQ(status, 4);
  EXPECT_EQ(out, "started\n");
  EXPECT_EQ(err, "warned\n");
}

TEST(ProcessRunner, FindsClaudeOnlyWhereTheFileIsExecutable) {
  testing::TemporaryHome home;
  if (fs::exists("/opt/homebrew/bin/claude") || fs::exists("/usr/local/bin/claude")) GTEST_SKIP();
  auto candidates = ProcessRunner::claudeExecutableCandidates();
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[2], (home.home() / ".local/bin/claude").string());
  EXPECT_EQ(candidates[3], (home.home() / ".claude/local/claude").string());

  fs::create_directories(home.home() / ".claude/local");
  std::ofstream(candidates[3]) << "#!/bin/sh\n";
  ::chmod(candidates[3].c_str(), 0644);
  EXPECT_EQ(ProcessRunner::findClaudeExecutable(), std::nullopt);
  ::chmod(candidates[3].c_str(), 0755);
  EXPECT_EQ(ProcessRunner::findClaudeExecutable(), candidates[3]);
}

}  // namespace
}  // namespace quarnel::platform
