#include "app/scheduler/execution_gate.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/cancellation.hpp"

#include "testing/manual_executor.hpp"

namespace quarnel::scheduler {
namespace {

struct GateRig {
  testing::ManualExecutor main;
  ExecutionGate gate{main};
  std::vector<bool> heldSeen;
  base::Subscription watching = gate.isHeld.subscribe([this](bool held) { heldSeen.push_back(held); });
};

TEST(ExecutionGate, WaitersGetTheGateInArrivalOrderAndObserversSeeOneHoldThroughout) {
  GateRig rig;
  std::vector<std::string> order;
  std::vector<GateHold> holds;
  for (const char* name : {"A", "B", "C"})
    rig.gate.acquireHold([&, name](GateHold hold) {
      order.push_back(name);
      holds.push_back(std::move(hold));
    });
  EXPECT_EQ(order, std::vector<std::string>{"A"});
  EXPECT_EQ(rig.gate.waiterCount(), 2u);

  EXPECT_FALSE(rig.gate.tryAcquire());  // never ahead of a waiter, never queued
  EXPECT_EQ(rig.gate.waiterCount(), 2u);

  holds[0].release();
  // The next waiter goes on in a later step, not inside the release.
  EXPECT_EQ(order.size(), 1u);
  EXPECT_FALSE(rig.gate.tryAcquire());
  rig.main.runDue();
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));
  holds[1].release();
  rig.main.runDue();
  EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(rig.gate.isHeld.value());
  holds[2].release();
  EXPECT_FALSE(rig.gate.isHeld.value());
  EXPECT_EQ(rig.heldSeen, (std::vector<bool>{true, false}));
}

TEST(ExecutionGate, AHoldGivesTheGateBackOnEveryPathOut) {
  GateRig rig;
  {
    auto hold = rig.gate.tryAcquireHold();
    ASSERT_TRUE(hold);
    EXPECT_FALSE(rig.gate.tryAcquireHold());
    GateHold moved = std::move(*hold);  // a moved-from hold gives nothing back twice
  }
  EXPECT_FALSE(rig.gate.isHeld.value());

  try {
    rig.gate.acquireHold([](GateHold) { throw std::runtime_error("run failed"); });
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(rig.gate.isHeld.value());
  EXPECT_TRUE(rig.gate.tryAcquire());
}

TEST(ExecutionGate, ReleasingAFreeGateLeavesItFree) {
  GateRig rig;
  rig.gate.release();
  EXPECT_FALSE(rig.gate.isHeld.value());
  EXPECT_TRUE(rig.gate.tryAcquire());
  EXPECT_TRUE(rig.gate.isHeld.value());
}

// A waiter cannot withdraw: one whose run was called off meanwhile still gets the gate in its
// turn, and the caller behind it waits until it gives the gate back.
TEST(ExecutionGate, AWaiterWhoseRunWasCalledOffStillHoldsItsTurn) {
  GateRig rig;
  ASSERT_TRUE(rig.gate.tryAcquire());
  base::CancellationToken cancelled;
  std::optional<GateHold> calledOff;
  bool lastRan = false;
  rig.gate.acquireHold([&, token = cancelled](GateHold hold) {
    if (token.isCancelled()) calledOff = std::move(hold);  // would give it back after cleaning up
  });
  rig.gate.acquireHold([&](GateHold) { lastRan = true; });
  cancelled.cancel();

  rig.gate.release();
  rig.main.runDue();
  ASSERT_TRUE(calledOff && calledOff->holds());
  EXPECT_FALSE(lastRan);
  calledOff->release();
  rig.main.runDue();
  EXPECT_TRUE(lastRan);
  EXPECT_FALSE(rig.gate.isHeld.value());
}

}  // namespace
}  // namespace quarnel::scheduler
