/*
 * Runs real programs, mostly /bin/sh with a one-line script, and checks what ChildProcess reports
 * about them. Each test fills an Options value and moves it into launch, so callbacks and
 * descriptors have to be set before that call. The result holds either a child handle or an error
 * text, and the handle is then used to wait for the child or signal it.
 */
#include "app/platform/child_process.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <string>

namespace quarnel::platform {
namespace {

// The runner's exit status reaches the "Agent process exited (code ...)" text: a runner that
// was killed reports its signal number, as every other tool run of the application does.
TEST(ChildProcess, ReportsTheExitStatusOrTheSignalNumber) {
  struct Case {
    std::string script;
    int status;
  };
  // `$$` is the shell's own pid, so the last two scripts kill the shell itself. The expected
  // status is the bare signal number, 9 for SIGKILL, not the 137 (128 + 9) a shell would show.
  for (const auto& [script, status] : {Case{"exit 3", 3}, Case{"kill -KILL $$", SIGKILL}, Case{"kill -TERM $$", SIGTERM}}) {
    SCOPED_TRACE(script);
    std::promise<int> reported;
    ChildProcess::Options options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", script};
    options.onExit = [&reported](int exitStatus) { reported.set_value(exitStatus); };
    auto launched = ChildProcess::launch(std::move(options));
    ASSERT_TRUE(launched) << launched.error();
    auto child = *launched;
    EXPECT_EQ(child->waitForExit(), status);
    // The future blocks until onExit has run, which also keeps `reported` alive for the callback
    // that holds it by reference.
    EXPECT_EQ(reported.get_future().get(), status);
  }
}

TEST(ChildProcess, RunsInTheGivenFolderWithExactlyTheGivenEnvironment) {
  std::string output;
  std::mutex mutex;
  ChildProcess::Options options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", "pwd; env | sort"};
  options.environment = std::vector<std::string>{"ONLY=one", "PATH=/bin:/usr/bin"};
  options.workingDirectory = "/tmp";
  options.onStdout = [&](const std::string& chunk) {
    std::lock_guard lock(mutex);
    output += chunk;
  };
  auto launched = ChildProcess::launch(std::move(options));
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ((*launched)->waitForExitAndOutput(), 0);
  std::lock_guard lock(mutex);
  // `pwd` runs before `env`, so the text up to the first newline is the folder and the variables
  // follow it.
  EXPECT_EQ(output.substr(0, output.find('\n')), "/tmp");
  EXPECT_NE(output.find("ONLY=one\n"), std::string::npos);
  EXPECT_EQ(output.find("HOME="), std::string::npos);
}

TEST(ChildProcess, AFolderThatCannotBeEnteredFailsTheLaunch) {
  ChildProcess::Options options;
  options.executable = "/bin/true";
  options.workingDirectory = "/nonexistent/folder";
  EXPECT_FALSE(ChildProcess::launch(std::move(options)));
}

TEST(ChildProcess, AProgramThatCannotStartGivesNothingAndSaysWhy) {
  ChildProcess::Options options;
  options.executable = "/nonexistent/xcrun";
  auto launched = ChildProcess::launch(std::move(options));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "No such file or directory");
}

// A companion's standard error goes to a tail buffer's own pipe and its unread standard output
// to the null device, not to the application's output.
TEST(ChildProcess, GivesStandardErrorToTheCallersDescriptorAndDiscardsUnreadOutput) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ChildProcess::Options options;
  options.executable = "/bin/sh";
  // Inside `$(...)` readlink's own output is a pipe, but `$$` still names the outer shell, so the
  // link read is that of the shell's standard output. The answer goes to standard error, the one
  // stream the test collects.
  options.arguments = {"-c", "echo to-stdout; where=$(readlink /proc/$$/fd/1); echo \"$where\" >&2"};
  options.stderrDescriptor = pipe[1];
  options.discardUnhandledOutput = true;
  auto launched = ChildProcess::launch(std::move(options));
  ASSERT_TRUE(launched) << launched.error();
  auto child = *launched;
  ::close(pipe[1]);
  EXPECT_EQ(child->waitForExit(), 0);
  std::string text;
  char buffer[256];
  // read returns 0 only when no write end is open, so this loop ends because the test closed its
  // own copy after the launch and the child has exited.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  EXPECT_EQ(text, "/dev/null\n");
}

TEST(ChildProcess, KillEndsTheChildWithSigkillAndDoesNothingOnceItHasExited) {
  ChildProcess::Options options;
  options.executable = "/bin/sh";
  // An ignored signal stays ignored across exec, so SIGTERM could not end this child. exec also
  // keeps the pid, so the kill reaches sleep itself rather than a shell waiting for it.
  options.arguments = {"-c", "trap '' TERM; exec sleep 30"};
  auto launched = ChildProcess::launch(std::move(options));
  ASSERT_TRUE(launched) << launched.error();
  auto child = *launched;
  EXPECT_TRUE(child->isRunning());
  child->kill();
  EXPECT_EQ(child->waitForExit(), SIGKILL);
  EXPECT_FALSE(child->isRunning());
  child->kill();
  child->terminate();
}

}  // namespace
}  // namespace quarnel::platform
