#include "base/user_defaults.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

TEST(UserDefaults, StandardStoreLivesInTheConfigHomeAndCanBeRedirected) {
  testing::TemporaryHome home;
  ::unsetenv("QUARNEL_DEFAULTS_FILE");
  ::setenv("XDG_CONFIG_HOME", (home.root() / "config").c_str(), 1);
  EXPECT_EQ(UserDefaults::standard().file(), home.root() / "config" / "Quarnel" / "defaults.json");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(UserDefaults::standard().file(), home.home() / ".config" / "Quarnel" / "defaults.json");
  ::setenv("QUARNEL_DEFAULTS_FILE", (home.root() / "other.json").c_str(), 1);
  EXPECT_EQ(UserDefaults::standard().file(), home.root() / "other.json");
  ::unsetenv("QUARNEL_DEFAULTS_FILE");
}

TEST(UserDefaults, ValuesReadBackByKindAndSurviveANewStore) {
  testing::TemporaryHome home;
  auto file = home.root() / "prefs" / "defaults.json";
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.contains("a"));
  defaults.setString("a", "dev");
  defaults.setBoolean("b", true);
  defaults.setInteger("c", 7);
  defaults.setNumber("d", 1.5);

  UserDefaults again(file);
  EXPECT_EQ(again.string("a"), "dev");
  EXPECT_EQ(again.boolean("b"), true);
  EXPECT_EQ(again.boolean("c"), true);  // a whole number reads as a Boolean
  EXPECT_EQ(again.integer("c"), 7);
  EXPECT_EQ(again.number("c"), 7.0);
  EXPECT_EQ(again.number("d"), 1.5);
  EXPECT_EQ(again.string("b"), std::nullopt);  // another kind is not converted
  EXPECT_EQ(again.integer("a"), std::nullopt);

  again.remove("a");
  EXPECT_FALSE(defaults.contains("a"));
  EXPECT_TRUE(defaults.contains("b"));
}

TEST(UserDefaults, AnUnreadableFileReadsAsEmptyAndIsReplacedOnWrite) {
  testing::TemporaryHome home;
  auto file = home.root() / "defaults.json";
  std::ofstream(file) << "{not json";
  UserDefaults defaults(file);
  EXPECT_FALSE(defaults.contains("x"));
  defaults.setInteger("x", 1);
  EXPECT_EQ(defaults.integer("x"), 1);
}

// Every write replaces the file (a new inode); one that changes nothing leaves it alone, and
// a start that clears a key it never wrote makes no file at all.
TEST(UserDefaults, AWriteThatChangesNothingLeavesTheFileAlone) {
  testing::TemporaryHome home;
  auto file = home.root() / "defaults.json";
  UserDefaults defaults(file);
  defaults.remove("never-written");
  EXPECT_FALSE(std::filesystem::exists(file));
  defaults.setString("a", "dev");
  defaults.setBoolean("b", true);
  auto inode = [&file] {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_ino;
  };
  const auto written = inode();
  defaults.setString("a", "dev");
  defaults.setBoolean("b", true);
  defaults.remove("never-written");
  EXPECT_EQ(inode(), written);
  defaults.setBoolean("b", false);
  EXPECT_NE(inode(), written);
  EXPECT_EQ(defaults.boolean("b"), false);
  EXPECT_EQ(defaults.string("a"), "dev");
}

TEST(UserDefaults, ConcurrentWritersFromSeveralProcessesLoseNoKey) {
  testing::TemporaryHome home;
  auto file = home.root() / "defaults.json";
  constexpr int kProcesses = 4, kKeys = 25;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      UserDefaults defaults(file);
      for (int k = 0; k < kKeys; ++k) defaults.setInteger("p" + std::to_string(p) + "k" + std::to_string(k), k);
      ::_exit(0);
    }
  }
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    ::wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  UserDefaults defaults(file);
  for (int p = 0; p < kProcesses; ++p)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(defaults.integer("p" + std::to_string(p) + "k" + std::to_string(k)), k);
}

}  // namespace
}  // namespace quarnel::base
