/*
 * Checks the claim watcher and the sibling auth bridge with two test instances that share one
 * temporary home, so what one publishes reaches the other's bus within a single process. Refreshes
 * and reloads only add to counters, and they run when the test itself drives the `main` executor.
 * Tests that expect something to happen therefore poll while running that loop. Tests that expect
 * silence first wait until a second subscriber has heard the same events, then run the loop once
 * and compare counts.
 */
#include "app/instances/hardware_claim_watcher.hpp"

#include <gtest/gtest.h>

#include "app/instances/sibling_auth_bridge.hpp"
#include "testing/instances/event_inbox.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

using Event = CrossProcessBusEvent;
using testing::eventually;

struct Refreshes {
  int simulators = 0, emulators = 0, devices = 0;
  bool operator==(const Refreshes&) const = default;
};

// `counts` is declared before `watcher`, whose callbacks write to it, so the watcher is destroyed
// first.
class HardwareClaimWatcherTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  base::SystemClock clock;
  testing::TestInstance self{home.root(), clock};
  testing::TestInstance sibling{home.root(), clock};
  base::IoContextExecutor main;
  Refreshes counts;
  HardwareClaimWatcher watcher{self.bus, main,
                               {[this] { ++counts.simulators; }, [this] { ++counts.emulators; }, [this] { ++counts.devices; }}};

  // Runs the main loop until `total` refreshes have happened in all.
  bool runUntil(int total) {
    return eventually([&] {
      main.post([] {});
      main.runUntilIdle();
      return counts.simulators + counts.emulators + counts.devices >= total;
    });
  }
};

TEST_F(HardwareClaimWatcherTest, StartRefreshesEveryListOnceBeforeReturning) {
  watcher.start();
  EXPECT_EQ(counts, (Refreshes{1, 1, 1}));
  // A start while already started must not refresh again.
  watcher.start();
  EXPECT_EQ(counts, (Refreshes{1, 1, 1}));
}

TEST_F(HardwareClaimWatcherTest, EachKindRefreshesItsOwnList) {
  struct Case { const char* kind; Refreshes want; };
  // "android" counts as a physical device; the last four kinds belong to no picker and must
  // refresh nothing.
  for (auto [kind, want] : std::vector<Case>{{"simulator", {1, 0, 0}}, {"emulator", {0, 1, 0}}, {"device", {0, 0, 1}},
                                             {"android", {0, 0, 1}}, {"singleton", {}}, {"schedule-event", {}},
                                             {"test-run", {}}, {"trigger-file", {}}}) {
    SCOPED_TRACE(kind);
    counts = {};
    watcher.handleClaimsEvent(Event::claimsAcquired(kind, "k"));
    watcher.handleClaimsEvent(Event::claimsReleased(kind, "k"));
    // An acquire and a release were both handled, so each expected count doubles: {1, 0, 0}
    // becomes {2, 0, 0}.
    want.simulators *= 2;
    want.emulators *= 2;
    want.devices *= 2;
    EXPECT_EQ(counts, want);
  }
  counts = {};
  watcher.handleClaimsEvent(Event::authSignedIn());
  EXPECT_EQ(counts, Refreshes{});
}

TEST_F(HardwareClaimWatcherTest, SiblingClaimsRefreshOnTheMainLoopUntilStopped) {
  watcher.start();
  watcher.start();  // a second start subscribes nothing more
  counts = {};
  auto claim = sibling.registry.tryAcquire(ClaimKind::emulator, "Pixel_8", 30);
  ASSERT_TRUE(runUntil(1));
  EXPECT_EQ(counts, (Refreshes{0, 1, 0}));

  watcher.applicationDidBecomeActive();
  // The emulator list stands at 2, one for the claim and one for the activation; the others had
  // only the activation.
  EXPECT_EQ(counts, (Refreshes{1, 2, 1}));

  watcher.stop();
  counts = {};
  // A later subscriber hears the same events after the watcher would have: once it has heard
  // both, anything the watcher queued is on the main loop already.
  testing::EventInbox heard;
  auto hearing = self.bus.subscribe(CrossProcessBusTopicGroup::claims, heard.handler());
  // The release and the published claim are the two events awaited below.
  claim->release();
  sibling.bus.publish(Event::claimsAcquired("simulator", "x"));
  ASSERT_TRUE(heard.waitFor(2));
  self.bus.unsubscribe(hearing);
  main.runUntilIdle();
  watcher.applicationDidBecomeActive();
  EXPECT_EQ(counts, Refreshes{});
}

TEST(SiblingAuthBridge, SiblingSignInAndOutReloadAndRefreshesDoNot) {
  testing::TemporaryHome home;
  base::SystemClock clock;
  testing::TestInstance self{home.root(), clock};
  testing::TestInstance sibling{home.root(), clock};
  base::IoContextExecutor main;
  int reloads = 0;
  SiblingAuthBridge bridge(self.bus, main, [&] { ++reloads; });
  bridge.start();
  bridge.start();
  auto drain = [&](int want) {
    return eventually([&] {
      main.post([] {});
      main.runUntilIdle();
      return reloads >= want;
    });
  };
  // A reload caused by this event would push the total past the 2 checked below.
  sibling.bus.publish(Event::authTokensRefreshed());
  sibling.bus.publish(Event::authSignedOut());
  ASSERT_TRUE(drain(1));
  sibling.bus.publish(Event::authSignedIn());
  ASSERT_TRUE(drain(2));
  EXPECT_EQ(reloads, 2);  // subscribed once, the refresh ignored

  bridge.stop();
  EXPECT_FALSE(bridge.isStarted());
  testing::EventInbox heard;
  auto hearing = self.bus.subscribe(CrossProcessBusTopicGroup::auth, heard.handler());
  // With the bridge stopped, the count must stay at 2.
  sibling.bus.publish(Event::authSignedIn());
  ASSERT_TRUE(heard.waitFor(1));  // delivered here, so the bridge would have queued its reload
  self.bus.unsubscribe(hearing);
  main.runUntilIdle();
  EXPECT_EQ(reloads, 2);
}

}  // namespace
}  // namespace quarnel::instances
