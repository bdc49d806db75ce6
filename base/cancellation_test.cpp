#include "base/cancellation.hpp"

#include <gtest/gtest.h>

#include <memory>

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

// A run's token lives for the whole run while each command under it waits once: a held
// callback must leave the token with the wait, or a long run collects one per command.
TEST(CancellationToken, AHeldCallbackLeavesWithItsRegistration) {
  CancellationToken token;
  auto owned = std::make_shared<int>(0);
  int ranWhileHeld = 0;
  {
    auto registration = token.onCancelWhileHeld([owned] { ++*owned; });
    EXPECT_EQ(owned.use_count(), 2);
  }
  EXPECT_EQ(owned.use_count(), 1) << "the dropped callback was released with its registration";
  auto held = token.onCancelWhileHeld([&] { ++ranWhileHeld; });
  auto moved = std::move(held);  // the moved-from registration no longer owns the callback
  { CancellationToken::Registration replaced = std::move(moved); token.cancel(); }
  EXPECT_EQ(*owned, 0);
  EXPECT_EQ(ranWhileHeld, 1);
  int late = 0;
  auto afterwards = token.onCancelWhileHeld([&] { ++late; });
  EXPECT_EQ(late, 1) << "a token cancelled already runs the callback at once";
}

TEST(CancellationToken, ARegistrationMayOutliveItsToken) {
  CancellationToken::Registration registration;
  {
    CancellationToken token;
    registration = token.onCancelWhileHeld([] {});
  }
  SUCCEED();  // destroying it now touches nothing that is gone
}

}  // namespace
}  // namespace quarnel::base
