/*
 * Checks that watches and guarded callbacks go dead when their owner ends, is destroyed or is
 * renewed, and that ending waits for work running on another thread. The last test orders its
 * threads with promises instead of sleeps, so its result does not hang on timing.
 */
#include "base/lifetime.hpp"

#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

TEST(Lifetime, WatchesLiveUntilTheOwnerEnds) {
  std::optional<Lifetime> owner(std::in_place);
  const auto before = owner->watch();
  EXPECT_TRUE(before);
  EXPECT_FALSE(Lifetime::Watch());  // a watch of nothing

  owner->end();
  EXPECT_FALSE(before);
  EXPECT_FALSE(owner->watch());  // taken after the end
  // The destructor calls end again, which returns early because the first call already released
  // the state.
  owner.reset();                 // ending twice is harmless
  EXPECT_FALSE(before);
}

TEST(Lifetime, DestroyingTheOwnerEndsIt) {
  Lifetime::Watch watch;
  {
    Lifetime owner;
    watch = owner.watch();
    EXPECT_TRUE(watch.alive());
  }
  EXPECT_FALSE(watch.alive());
  EXPECT_FALSE(watch.runIfAlive([] { ADD_FAILURE() << "ran after the owner was gone"; }));
}

TEST(Lifetime, RenewDropsOnlyWhatWasAskedBefore) {
  Lifetime owner;
  const auto old = owner.watch();
  owner.renew();
  EXPECT_FALSE(old);
  EXPECT_TRUE(owner.watch());
}

TEST(Lifetime, GuardPassesArgumentsWhileAliveAndDropsTheCallAfter) {
  Lifetime owner;
  std::vector<std::string> seen;
  auto callback = owner.guard([&seen](const std::string& text, int count) { seen.push_back(text + std::to_string(count)); });
  callback(std::string("a"), 1);
  owner.end();
  callback(std::string("b"), 2);
  EXPECT_EQ(seen, std::vector<std::string>{"a1"});
}

// A completion on another thread that is touching the owner holds the owner's end back until
// it is done, so the owner never disappears under it.
TEST(Lifetime, EndWaitsForAnotherThreadsWorkInProgress) {
  Lifetime owner;
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](const char* what) {
    std::lock_guard lock(mutex);
    order.emplace_back(what);
  };
  std::promise<void> entered, ending, release;
  // The watch is taken in the capture, before the thread starts, so the thread does not need to
  // touch the owner to get it.
  std::thread completion([&, watch = owner.watch()] {
    const bool ran = watch.runIfAlive([&] {
      entered.set_value();
      release.get_future().wait();
      note("work done");
    });
    EXPECT_TRUE(ran);
  });
  // Once the work has been entered it holds the state's mutex. Without this wait, end could come
  // first and runIfAlive would return false.
  entered.get_future().wait();
  std::thread ender([&] {
    ending.set_value();
    owner.end();
    note("ended");
  });
  // This shows only that the ender is about to call end. The order holds either way, since "work
  // done" is noted before the mutex is released.
  ending.get_future().wait();
  release.set_value();
  completion.join();
  ender.join();
  EXPECT_EQ(order, (std::vector<std::string>{"work done", "ended"}));
  EXPECT_FALSE(owner.watch().runIfAlive([] { ADD_FAILURE() << "ran after the end"; }));
}

}  // namespace
}  // namespace quarnel::base
