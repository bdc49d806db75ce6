/*
 * Runs the discovery service against a scripted xcrun and a claims registry in a temporary home,
 * with manual time for its waits. The test's own thread plays the main loop: a change made on it
 * shows in the observables at once, while one made on a worker waits until loop.runUntilIdle is
 * called. A second TestInstance on the same directory acts as another window competing for the
 * claims. The last tests use threads to check the counts, the thread subscribers are called on,
 * and the dropping of outdated snapshots.
 */
#include "app/platform/simulator_discovery_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "app/instances/instance_identity.hpp"
#include "app/platform/boot_ledger.hpp"
#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "base/executor.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;

using nlohmann::json;
using quarnel::testing::kStandinRuntime;
using quarnel::testing::LogCapture;
using quarnel::testing::ScopedEnvironment;

// An available device with all the keys the service reads; tests that need a key missing write
// their JSON out in full.
json device(const std::string& udid, const std::string& name, const std::string& state) {
  return {{"udid", udid}, {"name", name}, {"state", state}, {"isAvailable", true},
          {"deviceTypeIdentifier", "com.apple.CoreSimulator.SimDeviceType.iPhone-16"}};
}

// Manual time that counts its sleeps and lets a test act at a given one.
class CountingClock final : public base::Clock {
 public:
  int sleeps = 0;
  // Called with the number of the sleep before time moves on, so what it does is in effect at the
  // next attempt.
  std::function<void(int)> onSleep;
  base::Date now() const override { return manual_.now(); }
  bool sleepFor(Duration duration, const base::CancellationToken& token) override {
    ++sleeps;
    if (onSleep) onSleep(sleeps);
    return manual_.sleepFor(duration, token);
  }

 private:
  base::ManualClock manual_;
};

// Member order matters: the service is built last from the registry, clock and loop above it, and
// is destroyed first, while they still exist. The registry runs on system time and the service's
// waits on the manual clock, so a five-second wait costs no real time.
struct SimulatorServiceTest : ::testing::Test {
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  CountingClock clock;
  // The main loop: this test's own thread.
  base::IoContextExecutor loop;
  SimulatorDiscoveryService service{testRunner, claims, clock, loop};

  void SetUp() override {
    // One booted simulator between two that are shut down, so both kinds of boot and the sorting
    // have something to act on.
    xcrun.setSimulators({{"devices",
                          {{kStandinRuntime,
                            {device("AAAA-1", "iPhone 15", "Shutdown"), device("BBBB-2", "iPhone 16", "Booted"),
                             device("CCCC-3", "iPhone SE", "Shutdown")}}}}});
  }
};

TEST(SimulatorList, FiltersSortsAndNamesRuntimes) {
  testing::TemporaryHome home;
  base::SystemClock claimsClock;
  testing::TestInstance claimsInstance{home.root() / "Quarnel", claimsClock, "I"};
  instances::ClaimsRegistry& claims = claimsInstance.registry;
  base::ManualClock clock;
  base::IoContextExecutor loop;
  SimulatorDiscoveryService service{testRunner, claims, clock, loop};
  json listing = {{"devices",
                   {{kStandinRuntime,
                     {{{"udid", "1"}, {"name", "iphone 15"}, {"state", "SHUTDOWN"}},
                      {{"udid", "2"}, {"name", "iPhone 15 Plus"}, {"state", "Shutdown"}},
                      {{"udid", "3"}, {"name", "iPad Air"}, {"state", "Booted"}},
                      {{"udid", "4"}, {"name", "iPhone 15"}, {"state", "Shutdown"}, {"isAvailable", false}},
                      {{"udid", "5"}, {"name", "iPhone SE"}},
                      {{"udid", "6"}, {"name", "iPhone 16"}, {"state", "Booted"}},
                      {{"udid", "7"}, {"name", "iPhone 15"}, {"state", "Shutdown"}},
                      {{"udid", "8"}, {"name", "ipad mini"}, {"state", "Shutdown"}}}},
                    {"watchOS-11-1", {{{"udid", "9"}, {"name", "Apple Watch"}, {"state", "Creating"}}}}}}};
  service.parseSimulatorList(listing.dump());
  std::vector<std::string> order;
  for (const auto& simulator : service.availableSimulators.value()) order.push_back(simulator.udid);
  // Booted 6 leads, then the names follow in character order: "Apple Watch", "iPhone 15", "iPhone
  // 15 Plus", "iPhone SE", "ipad mini", "iphone 15". Udid 3 is missing as an iPad and 4 as
  // unavailable, which leaves seven of nine.
  EXPECT_EQ(order, (std::vector<std::string>{"6", "9", "7", "2", "5", "8", "1"}));
  const auto& first = service.availableSimulators.value()[0];
  EXPECT_EQ(first.runtime, "iOS 18.2");
  EXPECT_EQ(service.availableSimulators.value()[1].runtime, "watchOS 11.1");
  EXPECT_EQ(service.availableSimulators.value()[1].state, SimulatorDevice::DeviceState::creating);
  // Udid 5 has no "state" key.
  EXPECT_EQ(service.availableSimulators.value()[4].state, SimulatorDevice::DeviceState::unknown);
  EXPECT_EQ(service.availableSimulators.value()[6].state, SimulatorDevice::DeviceState::shutdown);
  EXPECT_EQ(SimulatorDiscoveryService::runtimeDisplayName("plain"), "plain");

  service.parseSimulatorList(R"({"runtimes": {}})");
  EXPECT_TRUE(service.lastError.value()->starts_with("Failed to parse simulator list: ")) << *service.lastError.value();
  EXPECT_EQ(service.availableSimulators.value().size(), 7u);  // the old list stays
  // The parser can skip this device and return an empty list with a defect. The service must
  // refuse it, or the seven good entries would be replaced by none.
  service.parseSimulatorList(R"({"devices": {"r": [{"udid": "1", "name": 5}]}})");
  EXPECT_EQ(service.availableSimulators.value().size(), 7u);
}

TEST_F(SimulatorServiceTest, RefreshReadsTheListAndReportsFailures) {
  service.refresh();
  ASSERT_EQ(service.availableSimulators.value().size(), 3u);
  EXPECT_EQ(service.bootedSimulators().size(), 1u);
  EXPECT_FALSE(service.isLoading.value());
  auto state = xcrun.simulators();
  state["listFails"] = true;
  xcrun.setSimulators(state);
  service.refresh();
  EXPECT_EQ(service.lastError.value(), "Failed to list simulators: CoreSimulatorService connection became invalid.\n");
  // A failed command reports its error beside the list from the first refresh and does not empty
  // it.
  EXPECT_EQ(service.availableSimulators.value().size(), 3u);
}

TEST_F(SimulatorServiceTest, ARealBootLeavesAMarkerAndAnAlreadyBootedOneDoesNot) {
  EXPECT_TRUE(service.boot("AAAA-1"));
  EXPECT_EQ(BootLedger::entries("sim-"), std::vector<std::string>{"AAAA-1"});
  EXPECT_TRUE(service.sessionFreshUDIDs().contains("AAAA-1"));
  // The boot succeeds for the caller, yet leaves neither ledger entry nor session mark, because
  // the simulator was running before.
  EXPECT_TRUE(service.boot("BBBB-2"));  // exit status 149
  EXPECT_EQ(BootLedger::entries("sim-"), std::vector<std::string>{"AAAA-1"});
  EXPECT_FALSE(service.sessionFreshUDIDs().contains("BBBB-2"));
  // No refresh is called here: a successful boot refreshes the list itself.
  EXPECT_EQ(service.bootedSimulators().size(), 2u);
  EXPECT_FALSE(service.boot("NOPE"));
  EXPECT_EQ(service.lastError.value(), "Failed to boot simulator: Invalid device: NOPE\n");
}

TEST_F(SimulatorServiceTest, ClaimRestartsASimulatorThisProcessDidNotBoot) {
  service.refresh();
  xcrun.clearInvocations();
  ASSERT_TRUE(service.claim("BBBB-2", 0));
  auto calls = xcrun.invocations();
  // At least two, since the boot is followed by the listing its refresh runs.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"simctl", "shutdown", "BBBB-2"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"simctl", "boot", "BBBB-2"}));
  EXPECT_TRUE(service.sessionFreshUDIDs().contains("BBBB-2"));
  auto holders = claims.holders(ClaimKind::simulator);
  ASSERT_EQ(holders.size(), 1u);

  // Releasing the claim leaves the simulator running and its session mark in place, so the next
  // claim has no reason to shut it down.
  service.release("BBBB-2");
  xcrun.clearInvocations();
  ASSERT_TRUE(service.claim("BBBB-2", 0));  // booted by us now: only the boot is confirmed
  EXPECT_EQ(xcrun.invocations().front(), (std::vector<std::string>{"simctl", "boot", "BBBB-2"}));
  EXPECT_EQ(xcrun.stateOf("BBBB-2"), "Booted");
  service.release("BBBB-2");
}

TEST_F(SimulatorServiceTest, CountsReferencesAndReleasesAtTheLast) {
  ASSERT_TRUE(service.acquireClaim("AAAA-1"));
  ASSERT_TRUE(service.acquireClaim("AAAA-1"));
  // Both calls succeed on a single registry claim: the second is counted inside the service, which
  // is why one release still leaves a holder.
  EXPECT_EQ(service.referenceCount("AAAA-1"), 2);
  service.release("AAAA-1");
  EXPECT_EQ(claims.holders(ClaimKind::simulator).size(), 1u);
  service.release("AAAA-1");
  EXPECT_TRUE(claims.holders(ClaimKind::simulator).empty());
  EXPECT_TRUE(service.simulatorHolders.value().empty());
  // One release too many must do nothing, and in particular not push the count below zero.
  service.release("AAAA-1");
  EXPECT_FALSE(service.holdsClaim("AAAA-1"));
}

// The holders line is a multi-instance trace line like every other: the layer's marker, this
// instance's id and the Debug tag, and only when the set of holders changed.
TEST_F(SimulatorServiceTest, TracesChangedHoldersThroughTheMultiInstanceTrace) {
  ScopedEnvironment trace("QUARNEL_MULTI_INSTANCE_TRACE", "1");
  LogCapture capture;
  ASSERT_TRUE(service.acquireClaim("AAAA-1"));
  service.refreshClaimHolders();  // the same holders again: no second line
  std::vector<std::string> lines;
  for (const auto& message : capture.messages())
    if (message.find("[SimulatorDiscovery] holders:") != std::string::npos) lines.push_back(message);
  ASSERT_EQ(lines.size(), 1u);
  // The key is cut to eight characters for the trace; "AAAA-1" is shorter and appears whole.
  EXPECT_EQ(lines[0], "[Debug] \U0001F41B [Multi-instance " + instances::InstanceIdentity::current().id.string() +
                          "] [SimulatorDiscovery] holders: 1 AAAA-1=Window A");
  service.release("AAAA-1");
}

TEST_F(SimulatorServiceTest, WaitsForAnotherInstanceOrFailsWithItsLabel) {
  service.refresh();
  testing::TestInstance otherClaimsInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& otherClaims = otherClaimsInstance.registry;
  base::ManualClock otherClock;
  // Has its own registry, clock and service but shares the claims directory, and so competes like
  // a separate window.
  SimulatorDiscoveryService other{testRunner, otherClaims, otherClock, loop};
  ASSERT_TRUE(other.acquireClaim("CCCC-3"));

  EXPECT_FALSE(service.claim("CCCC-3", 5));
  EXPECT_EQ(service.lastError.value(), "Simulator is already in use by Window B.");
  EXPECT_FALSE(service.holdsClaim("CCCC-3"));
  // A refusal also reads the holders again, so the window can show who has the simulator although
  // this service does not hold it.
  EXPECT_TRUE(service.simulatorHolders.value().contains("CCCC-3"));

  EXPECT_EQ(clock.sleeps, 10);  // 0.5 s apart for 5 s

  // The holder gives up after 2 s of waiting: the next attempt succeeds.
  clock.sleeps = 0;
  // Attempts at 0, 0.5, 1 and 1.5 seconds fail. The fourth sleep frees the simulator and ends at 2
  // seconds, where the fifth attempt succeeds without another sleep.
  clock.onSleep = [&](int sleeps) {
    if (sleeps == 4) other.release("CCCC-3");
  };
  EXPECT_TRUE(service.claim("CCCC-3", 5));
  EXPECT_EQ(clock.sleeps, 4);
  service.release("CCCC-3");
}

TEST_F(SimulatorServiceTest, AFailedBootGivesTheReferenceBack) {
  auto state = xcrun.simulators();
  // Index 0 is AAAA-1, the first device SetUp lists.
  state["devices"][kStandinRuntime][0]["failBoot"] = true;
  xcrun.setSimulators(state);
  EXPECT_FALSE(service.claim("AAAA-1", 0));
  EXPECT_FALSE(service.holdsClaim("AAAA-1"));
  EXPECT_TRUE(service.lastError.value()->starts_with("Failed to boot simulator: "));
  // The claim was obtained before the boot was tried, so this shows that the registry was cleared
  // too, not just the service's own count.
  EXPECT_TRUE(claims.holders(ClaimKind::simulator).empty());
}

// The agent lifecycle claims from its worker while the main loop lists and claims: the
// reference counts, the holders and the published list stay consistent whoever calls.
TEST_F(SimulatorServiceTest, StaysConsistentWhenUsedFromTwoThreads) {
  testing::TestInstance otherClaimsInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& otherClaims = otherClaimsInstance.registry;
  // Each listing has exactly one booted simulator, though not the same one. Whichever a thread
  // finds stored, the count is 1; a mixture of the two could give 0 or 2.
  const std::string listings[] = {
      json{{"devices", {{kStandinRuntime, {device("AAAA-1", "iPhone 15", "Booted"), device("BBBB-2", "iPhone 16", "Shutdown")}}}}}.dump(),
      json{{"devices", {{kStandinRuntime, {device("AAAA-1", "iPhone 15", "Shutdown"), device("BBBB-2", "iPhone 16", "Booted")}}}}}.dump()};
  // Guards the counter in case a subscriber is called on a thread other than this one.
  std::mutex seenMutex;
  std::size_t holderChanges = 0;
  auto subscription = service.simulatorHolders.subscribe([&](const auto&) {
    std::lock_guard lock(seenMutex);
    ++holderChanges;
  });
  constexpr int kRounds = 200;
  auto hammer = [&](const std::string& listing) {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_TRUE(service.acquireClaim("AAAA-1"));
      service.parseSimulatorList(listing);
      EXPECT_EQ(service.bootedSimulators().size(), 1u);
    }
  };
  std::thread first(hammer, listings[0]), second(hammer, listings[1]);
  first.join();
  second.join();
  // 200 rounds in each of two threads make 400 references; a lost update would leave fewer.
  EXPECT_EQ(service.referenceCount("AAAA-1"), 2 * kRounds);
  // However many references this service counts, another instance is still refused.
  EXPECT_FALSE(otherClaims.tryAcquire(ClaimKind::simulator, "AAAA-1", kDeviceClaimLeaseSeconds, {}));

  auto releaseAll = [&] {
    for (int i = 0; i < kRounds; ++i) service.release("AAAA-1");
  };
  // Together the two threads release exactly the 400 references taken, so the last call, on either
  // thread, must free the registry's claim.
  std::thread third(releaseAll), fourth(releaseAll);
  third.join();
  fourth.join();
  loop.runUntilIdle();  // what the workers changed reaches the observables on the main loop
  EXPECT_FALSE(service.holdsClaim("AAAA-1"));
  EXPECT_TRUE(claims.holders(ClaimKind::simulator).empty());
  EXPECT_TRUE(service.simulatorHolders.value().empty());
  EXPECT_GE(holderChanges, 2u);  // held, then free again
  // The published list is the one stored last, whichever thread stored it.
  auto booted = service.bootedSimulators();
  ASSERT_EQ(booted.size(), 1u);
  ASSERT_EQ(service.availableSimulators.value().size(), 2u);
  // Booted simulators sort first, so the front of the published list must be the one the accessor
  // reports.
  EXPECT_EQ(service.availableSimulators.value().front(), booted.front());
  // Proves from the other window's side that the claim is really free, and gives it straight back.
  auto taken = otherClaims.tryAcquire(ClaimKind::simulator, "AAAA-1", kDeviceClaimLeaseSeconds, {});
  EXPECT_TRUE(taken);
  if (taken) taken->release();
}

// The window binds the observables on the main loop: a change made on a worker reaches them,
// and their subscribers, there only, while the accessors answer the worker at once.
TEST_F(SimulatorServiceTest, AWorkersChangesReachTheObserversOnTheMainThreadOnly) {
  struct Case {
    const char* name;
    std::function<void()> onWorker;
    std::function<bool()> shown;  // the change is in the observables
  };
  // The cases build on one another: the first fills the list the later ones expect to find with
  // three entries, and the claim taken in the second is held until the end of the test. Each looks
  // for something no earlier case has produced, so it cannot pass before the loop has run.
  const Case cases[] = {
      {"a refresh lists the simulators", [&] { service.refresh(); },
       [&] { return service.availableSimulators.value().size() == 3 && !service.isLoading.value(); }},
      {"a claim changes the holders", [&] { EXPECT_TRUE(service.acquireClaim("AAAA-1")); },
       [&] { return service.simulatorHolders.value().contains("AAAA-1"); }},
      {"a failed boot sets the error", [&] { EXPECT_FALSE(service.boot("NOPE")); },
       [&] { return service.lastError.value() == "Failed to boot simulator: Invalid device: NOPE\n"; }},
  };
  const auto mainThread = std::this_thread::get_id();
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    std::vector<std::thread::id> told;
    std::vector<base::Subscription> watching;
    auto record = [&](const auto&) { told.push_back(std::this_thread::get_id()); };
    watching.push_back(service.availableSimulators.subscribe(record));
    watching.push_back(service.isLoading.subscribe(record));
    watching.push_back(service.lastError.subscribe(record));
    watching.push_back(service.simulatorHolders.subscribe(record));
    std::thread worker([&] {
      example.onWorker();
      // Read on the worker before the main loop has run: the accessor must not depend on the
      // posted snapshot.
      if (service.simulatorList().size() != 3) ADD_FAILURE() << "the worker reads its own refresh at once";
    });
    worker.join();
    // The worker has finished, yet no subscriber was told and the observables are unchanged: the
    // change is waiting in the loop.
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(example.shown());
    loop.runUntilIdle();
    EXPECT_TRUE(example.shown());
    // Guards the check below, which would pass without testing anything if no subscriber had been
    // called.
    EXPECT_FALSE(told.empty());
    for (const auto& thread : told) EXPECT_EQ(thread, mainThread);
  }
  service.release("AAAA-1");
}

// A change the main loop makes after a worker's is shown at once and stays: the worker's
// older state, arriving later, does not bring back a claim given up meanwhile.
TEST_F(SimulatorServiceTest, AWorkersOlderStateArrivingLateIsNotShown) {
  std::thread worker([&] { EXPECT_TRUE(service.acquireClaim("AAAA-1")); });
  worker.join();
  // Runs on the loop's own thread, so the state without holders is shown at once, ahead of the
  // worker's snapshot still queued with AAAA-1 held.
  service.release("AAAA-1");
  EXPECT_TRUE(service.simulatorHolders.value().empty());
  // Delivers that older snapshot now; it must be dropped, or the window would show a holder that
  // no longer exists.
  loop.runUntilIdle();
  EXPECT_TRUE(service.simulatorHolders.value().empty());
  EXPECT_FALSE(service.holdsClaim("AAAA-1"));
}

}  // namespace
}  // namespace quarnel::platform
