#include "base/x_key_state.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/process.hpp"
#include "testing/scoped_environment.hpp"

namespace quarnel::base {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    auto candidate = std::filesystem::path(folders.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A virtual X server of the test's own, pressed the way a person's keyboard would through the
// server's test extension (xdotool).
class XKeyState : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = onPath("Xvfb");
    xdotool_ = onPath("xdotool");
    if (!xvfb_ || !xdotool_) GTEST_SKIP() << "needs Xvfb and xdotool on PATH";
    ASSERT_TRUE(startServer(std::nullopt));
  }
  void TearDown() override { stopServer(); }

  // Starts Xvfb on `number`, or on a free number it picks itself.
  bool startServer(std::optional<int> number) {
    ProcessSpec spec;
    spec.executable = *xvfb_;
    if (number) spec.arguments.push_back(":" + std::to_string(*number));
    spec.arguments.insert(spec.arguments.end(), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "64x64x24"});
    spec.standardOutput = ChildStream::pipe();
    spec.standardError = ChildStream::null();
    auto started = spawnAttached(spec);
    if (!started) return false;
    server_ = started->pid;
    std::string told;
    char c = 0;
    while (::read(started->standardOutput, &c, 1) == 1 && c != '\n') told += c;
    ::close(started->standardOutput);
    if (told.empty()) return false;
    display_ = std::stoi(told);
    return true;
  }
  void stopServer() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    waitForExit(server_);
    server_ = -1;
  }
  std::string display() const { return ":" + std::to_string(display_); }

  void xdotool(const std::string& action, const std::string& key) {
    ProcessSpec spec;
    spec.executable = *xdotool_;
    spec.arguments = {action, key};
    spec.environment = environmentWith({{"DISPLAY", display()}});
    spec.standardOutput = ChildStream::null();
    auto started = spawnAttached(spec);
    ASSERT_TRUE(started);
    ASSERT_EQ(waitForExit(started->pid), 0) << "xdotool " << action << " " << key;
  }

  std::optional<std::string> xvfb_, xdotool_;
  pid_t server_ = -1;
  int display_ = -1;
};

TEST_F(XKeyState, EscapeHeldOnTheServerIsSeenAndItsReleaseToo) {
  XServerKeyState keys({.display = display()});
  ASSERT_TRUE(eventually([&] { return keys.escapeHeld().has_value(); })) << "the connection never opened";
  EXPECT_EQ(keys.escapeHeld(), false);
  // Another key held down is not the stop key.
  xdotool("keydown", "a");
  EXPECT_EQ(keys.escapeHeld(), false);
  xdotool("keydown", "Escape");
  EXPECT_TRUE(eventually([&] { return keys.escapeHeld() == true; }));
  xdotool("keyup", "Escape");
  EXPECT_TRUE(eventually([&] { return keys.escapeHeld() == false; }));
  xdotool("keyup", "a");
}

// The server went away: looks answer nothing at once rather than waiting, and the next server
// on that display is read again without a new key state.
TEST_F(XKeyState, ALostServerAnswersNothingAndItsSuccessorIsReadAgain) {
  XServerKeyState keys({.display = display(), .retryAfter = 20ms});
  ASSERT_TRUE(eventually([&] { return keys.escapeHeld().has_value(); }));
  const int number = display_;
  stopServer();
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(keys.escapeHeld(), std::nullopt);
  EXPECT_EQ(keys.escapeHeld(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  ASSERT_TRUE(startServer(number));
  ASSERT_TRUE(eventually([&] { return keys.escapeHeld().has_value(); })) << "the new server was never read";
  xdotool("keydown", "Escape");
  EXPECT_TRUE(eventually([&] { return keys.escapeHeld() == true; }));
  xdotool("keyup", "Escape");
}

TEST(XKeyStateWithoutServer, NoDisplayNamedAnswersNothing) {
  testing::ScopedEnvironment noDisplay("DISPLAY", nullptr);
  XServerKeyState keys;
  for (int look = 0; look < 3; ++look) EXPECT_EQ(keys.escapeHeld(), std::nullopt);
}

}  // namespace
}  // namespace quarnel::base
