/*
 * Changes environment variables under a temporary home and compares the folders that come back,
 * both with the variables in force and after they are unset or made unusable.
 */
#include "base/data_roots.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

TEST(DataRoots, FollowTheXdgVariablesThenHome) {
  testing::TemporaryHome home;
  EXPECT_EQ(userApplicationSupportDirectory(), home.dataHome());
  EXPECT_EQ(userStateDirectory(), home.stateHome());
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
  // One variable is unset and the other relative; both count as absent, so the home folder
  // decides.
  EXPECT_EQ(userApplicationSupportDirectory(), home.home() / ".local/share");
  EXPECT_EQ(userStateDirectory(), home.home() / ".local/state");
}

TEST(DataRoots, TemporaryFolderIsTmpdirWhenItNamesAFolder) {
  testing::TemporaryHome home;
  testing::ScopedEnvironment tmpdir("TMPDIR", home.root().string());
  EXPECT_EQ(userTemporaryDirectory(), home.root());
  // Nothing here creates this folder, so the fallback is used.
  tmpdir.set((home.root() / "removed").string());
  EXPECT_EQ(userTemporaryDirectory(), "/tmp");
  tmpdir.set(std::nullopt);
  EXPECT_EQ(userTemporaryDirectory(), "/tmp");
}

}  // namespace
}  // namespace quarnel::base
