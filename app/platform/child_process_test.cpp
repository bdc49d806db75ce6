#include "app/platform/child_process.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <future>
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
  for (const auto& [script, status] : {Case{"exit 3", 3}, Case{"kill -KILL $$", SIGKILL}, Case{"kill -TERM $$", SIGTERM}}) {
    SCOPED_TRACE(script);
    std::promise<int> reported;
    ChildProcess::Options options;
    options.executable = "/bin/sh";
    options.arguments = {"-c", script};
    options.onExit = [&reported](int exitStatus) { reported.set_value(exitStatus); };
    auto child = ChildProcess::launch(std::move(options));
    ASSERT_TRUE(child);
    EXPECT_EQ(child->waitForExit(), status);
    EXPECT_EQ(reported.get_future().get(), status);
  }
}

TEST(ChildProcess, AProgramThatCannotStartGivesNothingAndSaysWhy) {
  ChildProcess::Options options;
  options.executable = "/nonexistent/xcrun";
  std::string error;
  EXPECT_FALSE(ChildProcess::launch(std::move(options), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace quarnel::platform
