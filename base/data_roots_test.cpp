#include "base/data_roots.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "testing/temporary_home.hpp"

namespace quarnel::base {
namespace {

TEST(DataRoots, FollowTheXdgVariablesThenHome) {
  testing::TemporaryHome home;
  EXPECT_EQ(userApplicationSupportDirectory(), home.dataHome());
  EXPECT_EQ(userStateDirectory(), home.stateHome());
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("XDG_STATE_HOME", "relative/ignored", 1);
  EXPECT_EQ(userApplicationSupportDirectory(), home.home() / ".local/share");
  EXPECT_EQ(userStateDirectory(), home.home() / ".local/state");
}

}  // namespace
}  // namespace quarnel::base
