#include "app/instances/auth_refresh_lock.hpp"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "app/instances/internal/posix_seam.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

TEST(AuthRefreshLock, OneHolderAtATimeAndNoAttemptWithoutTime) {
  testing::TemporaryHome home;
  auto held = AuthRefreshLock::acquire(1.0, home.root());
  ASSERT_TRUE(held);
  EXPECT_TRUE(std::filesystem::exists(home.root() / "MultiInstance" / "auth-refresh.lock"));
  EXPECT_FALSE(AuthRefreshLock::acquire(0.1, home.root()));  // a sibling waits, then skips
  ::flock(*held, LOCK_UN);
  ::close(*held);
  EXPECT_FALSE(AuthRefreshLock::acquire(0.0, home.root()));
  auto next = AuthRefreshLock::acquire(1.0, home.root());
  ASSERT_TRUE(next);
  ::close(*next);
}

TEST(AuthRefreshLock, AnUnopenableFileIsReportedAndSkipsTheRefresh) {
  testing::TemporaryHome home;
  testing::LogCapture capture;
  internal::PosixSeam calls;
  calls.open = [](const char*, int, mode_t) {
    errno = EACCES;
    return -1;
  };
  internal::ScopedPosixSeam seam(calls);
  EXPECT_FALSE(AuthRefreshLock::acquire(1.0, home.root()));
  EXPECT_TRUE(capture.contains("[Auth] ❌ [AuthRefreshLock] Failed to open lock file " +
                               (home.root() / "MultiInstance" / "auth-refresh.lock").string() + ": errno=13"));
}

}  // namespace
}  // namespace quarnel::instances
