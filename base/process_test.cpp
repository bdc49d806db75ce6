#include "base/process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

ProcessSpec shell(const std::string& script) {
  ProcessSpec spec;
  spec.executable = "/bin/sh";
  spec.arguments = {"-c", script};
  return spec;
}

// A detached child reports by writing a file; the test waits for the file, not for a time.
std::optional<std::string> awaitFile(const std::filesystem::path& file) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto text = readFile(file)) return text;
    std::this_thread::yield();
  }
  return std::nullopt;
}

TEST(SpawnAttached, PipesEachStreamTheSpecAsksFor) {
  auto spec = shell("read line; echo \"out:$line\"; echo err >&2; exit 4");
  spec.standardInput = ChildStream::pipe();
  spec.standardOutput = ChildStream::pipe();
  spec.standardError = ChildStream::pipe();
  auto child = spawnAttached(spec);
  ASSERT_TRUE(child) << child.error().reason();
  ASSERT_EQ(::write(child->standardInput, "hello\n", 6), 6);
  ::close(child->standardInput);
  EXPECT_EQ(readAll(child->standardOutput), "out:hello\n");
  EXPECT_EQ(readAll(child->standardError), "err\n");
  EXPECT_EQ(waitForExit(child->pid), 4);
}

TEST(SpawnAttached, GivesTheEnvironmentWorkingFolderAndNullDevice) {
  testing::TemporaryHome home;
  auto spec = shell("echo \"$QUARNEL_PROCESS_TEST|$(pwd)|$(readlink /proc/$$/fd/2)\"");
  spec.environment = environmentWith({{"QUARNEL_PROCESS_TEST", "laid over"}});
  spec.workingDirectory = home.root().string();
  spec.standardOutput = ChildStream::pipe();
  spec.standardError = ChildStream::null();
  auto child = spawnAttached(spec);
  ASSERT_TRUE(child) << child.error().reason();
  EXPECT_EQ(readAll(child->standardOutput), "laid over|" + home.root().string() + "|/dev/null\n");
  EXPECT_EQ(waitForExit(child->pid), 0);
}

TEST(SpawnAttached, DuplicatesTheCallersDescriptorAndLeavesItOpen) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  auto spec = shell("echo to-caller >&2");
  spec.standardError = ChildStream::descriptor(ends[1]);
  auto child = spawnAttached(spec);
  ASSERT_TRUE(child) << child.error().reason();
  EXPECT_EQ(waitForExit(child->pid), 0);
  ASSERT_EQ(::write(ends[1], "ours\n", 5), 5);  // still open here
  ::close(ends[1]);
  EXPECT_EQ(readAll(ends[0]), "to-caller\nours\n");
}

// A descriptor this process opened without close-on-exec (a lock file, a socket) must not
// outlive it in a child, attached or detached.
TEST(Spawn, KeepsThisProcessesOtherDescriptorsOutOfTheChild) {
  testing::TemporaryHome home;
  int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 3);
  std::string check = "if [ -e /proc/$$/fd/" + std::to_string(leaked) + " ]; then echo open; else echo closed; fi";

  auto attached = shell(check);
  attached.standardOutput = ChildStream::pipe();
  auto child = spawnAttached(attached);
  ASSERT_TRUE(child) << child.error().reason();
  EXPECT_EQ(readAll(child->standardOutput), "closed\n");
  EXPECT_EQ(waitForExit(child->pid), 0);

  auto report = home.root() / "detached";
  auto detached = shell("(" + check + ") > '" + report.string() + ".tmp' && mv '" + report.string() + ".tmp' '" +
                        report.string() + "'");
  ASSERT_TRUE(spawnDetached(detached));
  EXPECT_EQ(awaitFile(report), "closed\n");
  ::close(leaked);
}

TEST(Spawn, ReportsAProgramThatCannotBeExecuted) {
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached ? "detached" : "attached");
    ProcessSpec spec;
    spec.executable = "/nonexistent/tool";
    SpawnFailure failure;
    if (detached) {
      auto started = spawnDetached(spec);
      ASSERT_FALSE(started);
      failure = started.error();
    } else {
      auto started = spawnAttached(spec);
      ASSERT_FALSE(started);
      failure = started.error();
    }
    EXPECT_EQ(failure.stage, SpawnFailure::Stage::exec);
    EXPECT_EQ(failure.error, ENOENT);
    EXPECT_EQ(failure.reason(), "No such file or directory");
  }
}

TEST(SpawnDetached, RunsInASessionOfItsOwnThatIsNotOurChild) {
  testing::TemporaryHome home;
  auto report = home.root() / "stat";
  auto spec = shell("cat /proc/$$/stat > '" + report.string() + ".tmp' && mv '" + report.string() + ".tmp' '" +
                    report.string() + "'");
  spec.environment = environmentWith({});
  ASSERT_TRUE(spawnDetached(spec));
  auto stat = awaitFile(report);
  ASSERT_TRUE(stat);
  // pid (comm) state ppid pgrp session ...
  std::istringstream fields(stat->substr(stat->rfind(')') + 2));
  std::string state;
  long parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  EXPECT_NE(parent, ::getpid());
  EXPECT_NE(session, ::getsid(0));
  EXPECT_EQ(group, session);  // the session's leader
}

TEST(EnvironmentWith, ReplacesInheritedEntriesAndAddsNewOnes) {
  ::setenv("QUARNEL_PROCESS_TEST_A", "old", 1);
  auto environment = environmentWith({{"QUARNEL_PROCESS_TEST_A", "new"}, {"QUARNEL_PROCESS_TEST_B", "b"}});
  ::unsetenv("QUARNEL_PROCESS_TEST_A");
  int a = 0, b = 0;
  for (const auto& entry : environment) {
    if (entry.starts_with("QUARNEL_PROCESS_TEST_A=")) {
      ++a;
      EXPECT_EQ(entry, "QUARNEL_PROCESS_TEST_A=new");
    }
    if (entry == "QUARNEL_PROCESS_TEST_B=b") ++b;
  }
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace quarnel::base
