#include "base/cancellation.hpp"

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

TEST(CancellationToken, CopiesShareOneFlag) {
  CancellationToken token;
  const CancellationToken observer = token;  // what a worker receives
  EXPECT_FALSE(observer.isCancelled());
  CancellationToken other;
  auto copy = token;
  copy.cancel();
  copy.cancel();  // idempotent
  EXPECT_TRUE(token.isCancelled());
  EXPECT_TRUE(observer.isCancelled());
  EXPECT_FALSE(other.isCancelled());
}

TEST(CancellationToken, CallbacksRunOnceWhenCancelledAndAtOnceAfterwards) {
  CancellationToken token;
  int early = 0, late = 0;
  const CancellationToken observer = token;
  observer.onCancel([&] { ++early; });
  EXPECT_EQ(early, 0);
  token.cancel();
  token.cancel();
  EXPECT_EQ(early, 1);
  observer.onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace quarnel::base
