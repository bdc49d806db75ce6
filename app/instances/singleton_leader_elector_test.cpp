#include "app/instances/singleton_leader_elector.hpp"

#include <atomic>

#include <gtest/gtest.h>

#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

using namespace std::chrono_literals;
using testing::eventually;

class SingletonLeaderElectorTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  base::SystemClock clock;
  testing::TestInstance a{home.root(), clock};
  testing::TestInstance b{home.root(), clock};
  std::atomic<int> aBecame{0}, bBecame{0};

  // A minute-long poll: within a test, only the start and release events can make a leader.
  std::unique_ptr<SingletonLeaderElector> elector(testing::TestInstance& instance, std::atomic<int>& became,
                                                  const std::string& role = "agent-run-request-watcher") {
    return std::make_unique<SingletonLeaderElector>(role, 30.0, [&became] { ++became; }, [] { FAIL(); },
                                                    instance.registry, instance.bus, 60s);
  }
};

TEST_F(SingletonLeaderElectorTest, FirstBecomesLeaderAndTheReleaseHandsOverWithoutAPoll) {
  auto first = elector(a, aBecame);
  EXPECT_EQ(first->queueLabel(), "app.quarnel.multiInstance.leaderElector.agent-run-request-watcher");
  ASSERT_TRUE(eventually([&] { return first->isLeader() && aBecame == 1; }));
  auto second = elector(b, bBecame);
  second->tryAcquire();
  EXPECT_FALSE(second->isLeader());

  auto holders = a.registry.holders(ClaimKind::singleton);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].key, "agent-run-request-watcher");
  EXPECT_EQ(holders[0].payload, (ClaimPayload{{"role", "agent-run-request-watcher"}}));

  first.reset();
  ASSERT_TRUE(eventually([&] { return second->isLeader() && bBecame == 1; }));
  EXPECT_EQ(aBecame, 1);
}

TEST_F(SingletonLeaderElectorTest, BecomesLeaderOnceHoweverOftenItTries) {
  auto only = elector(a, aBecame);
  ASSERT_TRUE(eventually([&] { return only->isLeader() && aBecame == 1; }));
  for (int i = 0; i < 3; ++i) only->tryAcquire();
  EXPECT_EQ(aBecame, 1);
}

}  // namespace
}  // namespace quarnel::instances
