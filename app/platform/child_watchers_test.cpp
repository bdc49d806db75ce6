#include "app/platform/child_watchers.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "app/platform/child_process.hpp"

namespace quarnel::platform {
namespace {

using namespace std::chrono_literals;

// How many descriptors this process has open.
std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A child whose grandchild keeps both output pipes open after the child itself has gone, and
// one that simply lives on: the watchers' owner must still go at once, report nothing more,
// close what it read from and leave the children alone.
TEST(ChildWatchers, DestroyingTheOwnerWakesWatchersBlockedOnPipesAndExitsPromptly) {
  struct Case {
    const char* name;
    const char* script;
  };
  for (const auto& [name, script] : {Case{"a grandchild holds the pipes", "sleep 5 & echo started; exit 0"},
                                     Case{"the child lives on", "echo started; exec sleep 5"}}) {
    SCOPED_TRACE(name);
    const auto descriptorsBefore = openDescriptors();
    auto watchers = std::make_unique<ChildWatchers>();
    auto started = std::make_shared<std::promise<void>>();
    auto exitReported = std::make_shared<std::atomic<bool>>(false);
    ChildProcess::Options options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", script};
    options.watchers = watchers.get();
    options.onStdout = [started](const std::string& chunk) {
      if (chunk.find("started") != std::string::npos) started->set_value();
    };
    options.onStderr = [](const std::string&) {};
    options.onExit = [exitReported](int) { exitReported->store(true); };
    auto launched = ChildProcess::launch(std::move(options));
    ASSERT_TRUE(launched) << launched.error();
    auto child = *launched;
    ASSERT_EQ(started->get_future().wait_for(10s), std::future_status::ready);

    const auto before = std::chrono::steady_clock::now();
    watchers.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(openDescriptors(), descriptorsBefore);  // the pipes' read ends were closed
    // The child that lives on was left running and unreported; the test ends and reaps it.
    if (std::string(name) == "the child lives on") {
      EXPECT_FALSE(exitReported->load());
      EXPECT_TRUE(child->isRunning());
      ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
      int raw = 0;
      EXPECT_EQ(::waitpid(child->pid(), &raw, 0), child->pid());
    }
  }
}

TEST(ChildWatchers, AWatcherThatFinishedIsJoinedAndItsWaitsReportWhatHappened) {
  ChildWatchers watchers;
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  std::promise<bool> readable;
  watchers.start([&, fd = pipe[0]](const ChildWatchers::Wait& wait) { readable.set_value(wait.readable(fd)); });
  ASSERT_EQ(::write(pipe[1], "x", 1), 1);
  EXPECT_TRUE(readable.get_future().get());

  ChildProcess::Options options;
  options.executable = "/bin/sh";
  options.arguments = {"-c", "exit 4"};
  options.watchers = &watchers;
  std::promise<int> reported;
  options.onExit = [&](int status) { reported.set_value(status); };
  auto launched = ChildProcess::launch(std::move(options));
  ASSERT_TRUE(launched) << launched.error();
  EXPECT_EQ(reported.get_future().get(), 4);
  EXPECT_EQ((*launched)->waitForExit(), 4);
  ::close(pipe[0]);
  ::close(pipe[1]);
}

}  // namespace
}  // namespace quarnel::platform
