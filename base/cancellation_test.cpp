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

}  // namespace
}  // namespace quarnel::base
