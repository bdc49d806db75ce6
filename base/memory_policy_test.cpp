#include "base/memory_policy.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <vector>

namespace quarnel::base {
namespace {

// Blocks below the size the allocator maps apart, so that freeing them leaves them in the heap.
void allocateAndFree(std::size_t blocks) {
  std::vector<std::unique_ptr<char[]>> held;
  for (std::size_t i = 0; i < blocks; ++i) {
    held.emplace_back(new char[64 * 1024]);
    held.back()[0] = 1;  // touched, so its page is the process's
  }
}

TEST(FreedMemoryReturn, GivesFreedHeapMemoryBackOnlyBeyondItsSlack) {
  FreedMemoryReturn never(std::chrono::hours(1), std::size_t{1} << 40);
  allocateAndFree(512);
  EXPECT_FALSE(never.tick());

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps heaps of its own, which the system allocator does not see";
#endif
#endif
  FreedMemoryReturn always(std::chrono::hours(1), 0);
  allocateAndFree(512);
  EXPECT_TRUE(always.tick());
}

TEST(IdleMemory, EveryKeeperIsAskedWithTheTimeOfTheTick) {
  // Shared with the keeper, which stays registered for the rest of the process.
  auto asked = std::make_shared<std::vector<IdleMemory::Clock::time_point>>();
  IdleMemory::keep([asked](IdleMemory::Clock::time_point now) { asked->push_back(now); });
  const auto before = IdleMemory::Clock::now();
  FreedMemoryReturn never(std::chrono::hours(1), std::size_t{1} << 40);
  never.tick();
  ASSERT_EQ(asked->size(), 1u);
  EXPECT_GE(asked->front(), before);
  const auto later = before + std::chrono::minutes(5);
  IdleMemory::dropIdle(later);
  ASSERT_EQ(asked->size(), 2u);
  EXPECT_EQ(asked->back(), later);
}

}  // namespace
}  // namespace quarnel::base
