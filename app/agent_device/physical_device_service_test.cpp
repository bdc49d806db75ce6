#include "app/agent_device/physical_device_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "base/executor.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcode_tools/xcode_tools.hpp"

namespace quarnel::agent_device {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;

using nlohmann::json;

// Callers with a single device pass json::array({...}), because braces around one json value may
// copy that value rather than make a one-element array.
json listing(json devices) { return {{"result", {{"devices", std::move(devices)}}}}; }

// Each value differs from the PhysicalDevice default, so a field the parser failed to read would
// show up in the comparison.
const json kPhone = {{"identifier", "UDID-1"},
                     {"visibilityClass", "default"},
                     {"deviceProperties", {{"name", "Ada's iPhone"}, {"osVersionNumber", "17.4"}}},
                     {"hardwareProperties", {{"marketingName", "iPhone 15"}}},
                     {"connectionProperties", {{"transportType", "wired"}, {"potentialHostnames", {"ada.coredevice.local"}}}}};

// Four entries go in and two come out: the one without an identifier and the one whose identifier
// is the number 5 are left out without spoiling the rest. The second device has only an identifier
// and a visibility class, so its other fields must fall back to the struct's defaults.
TEST(ParseDeviceList, ReadsFieldsWithTheirDefaults) {
  auto devices = parseDeviceList(listing({kPhone, {{"identifier", "UDID-2"}, {"visibilityClass", "hidden"}},
                                          {{"name", "no identifier"}}, {{"identifier", 5}}})
                                     .dump());
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0], (PhysicalDevice{"UDID-1", "Ada's iPhone", "iPhone 15", "17.4", "wired", true, {"ada.coredevice.local"}}));
  EXPECT_EQ(devices[1], (PhysicalDevice{"UDID-2", "Unknown Device", "iPhone", "?", "unknown", false, {}}));
  // A host-name list that mixes in another kind counts as none.
  auto mixed = kPhone;
  mixed["connectionProperties"]["potentialHostnames"] = {"ada.coredevice.local", 7};
  // The bad host list costs the device nothing but its host names. The size is asserted first,
  // since indexing an empty list below would be undefined.
  ASSERT_EQ(parseDeviceList(listing(json::array({mixed})).dump()).size(), 1u);
  EXPECT_EQ(parseDeviceList(listing(json::array({mixed})).dump())[0].potentialHostnames, std::vector<std::string>{});
  // An object in place of the device array, and an array in place of the top-level object, both
  // give an empty list rather than an exception.
  EXPECT_TRUE(parseDeviceList(R"({"result":{"devices":{}}})").empty());
  EXPECT_TRUE(parseDeviceList("[]").empty());
}

// Keeps the devicectl output files of one test in its own temporary folder.
struct TemporaryFolder {
  explicit TemporaryFolder(const std::filesystem::path& folder) : path(folder) {
    std::filesystem::create_directories(folder);
    // The old value is copied before setenv runs, because the pointer from getenv may not survive
    // a change to the environment.
    if (const char* saved = std::getenv("TMPDIR")) previous = saved;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolder() {
    if (previous) {
      ::setenv("TMPDIR", previous->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::filesystem::path path;
  // Empty when TMPDIR was not set at all, which the destructor restores by unsetting it; a TMPDIR
  // set to an empty string is kept as such.
  std::optional<std::string> previous;
};

// Member order matters. The later members use home's folder, and the service holds references to
// the registry, clock and loop, so it is declared last and destroyed first.
struct PhysicalDevices {
  testing::TemporaryHome home;
  testing::XcodeToolsStandIn tools;
  TemporaryFolder temporary{home.root() / "tmp"};
  base::ManualClock clock;
  // Claims run on the real clock and the service's own waits on the manual one, so moving the
  // manual clock doesn't age a lease.
  base::SystemClock claimsClock;
  testing::TestInstance mineInstance{home.root() / "Quarnel", claimsClock, "Window A"};
  instances::ClaimsRegistry& mine = mineInstance.registry;
  testing::TestInstance theirsInstance{home.root() / "Quarnel", claimsClock, "Window B"};
  instances::ClaimsRegistry& theirs = theirsInstance.registry;
  // The main loop: this test's own thread.
  base::IoContextExecutor loop;
  PhysicalDeviceService service{testRunner, mine, clock, loop};
};

TEST(PhysicalDeviceService, DiscoveryReadsTheOutputFileElseStandardOutput) {
  PhysicalDevices f;
  f.tools.setScript({{"devices", listing(json::array({kPhone}))}});
  f.service.refreshDevices();
  EXPECT_EQ(f.service.discoveredDevices.value().size(), 1u);
  EXPECT_FALSE(f.service.lastError.value());
  EXPECT_FALSE(f.service.isScanning.value());

  // The list must go from one phone to none, which shows that the standard output was really read:
  // a failed listing would have kept the phone. The line before the JSON must be skipped.
  f.tools.setScript({{"devices", listing(json::array())}, {"listToStdout", true}, {"stdoutPrefix", "note: warming up\n"}});
  f.service.refreshDevices();
  EXPECT_TRUE(f.service.discoveredDevices.value().empty());
  EXPECT_FALSE(f.service.lastError.value());

  // An output file that is not UTF-8 text is passed over for the standard output.
  f.tools.setScript({{"devices", listing(json::array({kPhone}))}, {"listToStdout", true}, {"outputFileHex", "7b22e9227d"}});
  f.service.refreshDevices();
  EXPECT_EQ(f.service.discoveredDevices.value().size(), 1u);
  EXPECT_FALSE(f.service.lastError.value());

  f.tools.setScript({{"devices", listing(json::array({kPhone}))}});
  f.service.refreshDevices();
  f.tools.setScript({{"list", {1}}});
  f.service.refreshDevices();
  EXPECT_EQ(f.service.lastError.value(), "Device discovery failed");
  EXPECT_EQ(f.service.discoveredDevices.value().size(), 1u);  // kept

  // With nothing scripted, the tool leaves neither a file nor standard output to read, which is
  // reported differently from a listing that fails.
  f.tools.setScript(json::object());
  f.service.refreshDevices();
  EXPECT_EQ(f.service.lastError.value(), "Device discovery produced no output");
  EXPECT_TRUE(std::filesystem::is_empty(f.temporary.path));  // every output file was deleted
}

// A TMPDIR left naming a removed folder is no reason to give up: the listing goes to /tmp.
TEST(PhysicalDeviceService, DiscoveryWithATemporaryFolderThatIsGoneUsesTmp) {
  PhysicalDevices f;
  f.tools.setScript({{"devices", listing(json::array({kPhone}))}});
  // Overrides the folder the fixture has just set. Declared after the fixture, it goes out of
  // scope first, before TemporaryFolder puts back the process's own TMPDIR.
  testing::ScopedEnvironment gone("TMPDIR", (f.home.root() / "removed").string());
  f.service.refreshDevices();
  EXPECT_EQ(f.service.discoveredDevices.value().size(), 1u);
  EXPECT_FALSE(f.service.lastError.value());
  EXPECT_FALSE(f.service.isScanning.value());
}

TEST(PhysicalDeviceService, ClaimsCountReferencesAndRefuseAnotherInstance) {
  PhysicalDevices f;
  EXPECT_TRUE(f.service.tryClaim("UDID-1"));
  EXPECT_TRUE(f.service.tryClaim("UDID-1"));
  // Two claims less one release leaves a count of 1, so the other instance must still be refused.
  // Only the second release gives the device up, which the other instance's successful acquire
  // further down confirms.
  f.service.release("UDID-1");
  EXPECT_EQ(f.service.referenceCount("UDID-1"), 1);
  EXPECT_FALSE(f.theirs.tryAcquire(platform::ClaimKind::device, "UDID-1", platform::kDeviceClaimLeaseSeconds, {}));
  EXPECT_EQ(f.service.deviceHolders.value().at("UDID-1").ownerLabel, "Window A");
  f.service.release("UDID-1");
  EXPECT_EQ(f.service.referenceCount("UDID-1"), 0);
  f.service.release("UDID-1");  // nothing held: nothing happens

  auto held = f.theirs.tryAcquire(platform::ClaimKind::device, "UDID-1", platform::kDeviceClaimLeaseSeconds, {});
  ASSERT_TRUE(held);
  EXPECT_FALSE(f.service.tryClaim("UDID-1"));
  EXPECT_EQ(f.service.lastError.value(), "Device is already in use by Window B.");
  held->release();
}

TEST(PhysicalDeviceService, AFailedPairingGivesTheClaimBack) {
  PhysicalDevices f;
  f.tools.setScript({{"pair", {1}}});
  EXPECT_FALSE(f.service.claim("UDID-1"));
  EXPECT_EQ(f.service.lastError.value(), "Pairing failed \u2014 tap Trust on your iPhone and retry");
  EXPECT_EQ(f.service.referenceCount("UDID-1"), 0);
  EXPECT_FALSE(f.service.pairingInProgress.value());

  f.tools.setScript({{"devices", listing(json::array({kPhone}))}});
  EXPECT_TRUE(f.service.claim("UDID-1"));
  EXPECT_EQ(f.service.referenceCount("UDID-1"), 1);
  auto calls = f.tools.invocations();
  // Counted from the end because one more tool call follows the pairing; a further call added
  // after it in claim would shift this index.
  EXPECT_EQ(calls[calls.size() - 2], (std::vector<std::string>{"devicectl", "manage", "pair", "--device", "UDID-1"}));
}

// The window binds the observables on the main loop: the device queue's listing, the agent
// worker's claim and a failure found on a worker reach them, and their subscribers, there
// only, while the accessors answer the worker at once.
TEST(PhysicalDeviceService, AWorkersChangesReachTheObserversOnTheMainThreadOnly) {
  PhysicalDevices f;
  f.tools.setScript({{"devices", listing(json::array({kPhone}))}});
  struct Case {
    const char* name;
    std::function<void()> onWorker;
    std::function<bool()> shown;  // the change is in the observables
  };
  // The cases share one fixture and run in order: the first lists the phone, and the worker's
  // deviceList check in the later two relies on it.
  const Case cases[] = {
      {"a listing finds the phone", [&] { f.service.refreshDevices(); },
       [&] { return f.service.discoveredDevices.value().size() == 1 && !f.service.isScanning.value(); }},
      {"a claim changes the holders", [&] { EXPECT_TRUE(f.service.tryClaim("UDID-1")); },
       [&] { return f.service.deviceHolders.value().contains("UDID-1"); }},
      {"a refused claim sets the error",
       [&] {
         auto held = f.theirs.tryAcquire(platform::ClaimKind::device, "UDID-2", platform::kDeviceClaimLeaseSeconds, {});
         EXPECT_FALSE(f.service.tryClaim("UDID-2"));
         if (held) held->release();
       },
       [&] { return f.service.lastError.value() == "Device is already in use by Window B."; }},
  };
  const auto mainThread = std::this_thread::get_id();
  for (const auto& example : cases) {
    SCOPED_TRACE(example.name);
    std::vector<std::thread::id> told;
    // Declared after `told`, so the subscriptions end before the vector their callback writes to.
    std::vector<base::Subscription> watching;
    auto record = [&](const auto&) { told.push_back(std::this_thread::get_id()); };
    watching.push_back(f.service.discoveredDevices.subscribe(record));
    watching.push_back(f.service.isScanning.subscribe(record));
    watching.push_back(f.service.lastError.subscribe(record));
    watching.push_back(f.service.deviceHolders.subscribe(record));
    std::thread worker([&] {
      example.onWorker();
      if (f.service.deviceList().size() != 1) ADD_FAILURE() << "the worker reads its own listing at once";
    });
    // Joining first makes it sound to read `told` here without a lock, even had a subscriber
    // wrongly run on the worker.
    worker.join();
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(example.shown());
    f.loop.runUntilIdle();
    EXPECT_TRUE(example.shown());
    EXPECT_FALSE(told.empty());
    for (const auto& thread : told) EXPECT_EQ(thread, mainThread);
  }
  f.service.release("UDID-1");
}

TEST(PhysicalDeviceService, InstallTriesThreeTimesTwoSecondsApart) {
  PhysicalDevices f;
  f.tools.setScript({{"install", {1}}});
  auto started = f.clock.now();
  EXPECT_FALSE(f.service.installApp("UDID-1", "/agent/QuarnelAgentHost.app"));
  // Three attempts have two pauses between them, 2 + 2 = 4 seconds on the manual clock; a pause
  // after the last failure would make it 6.
  EXPECT_EQ(f.clock.now() - started, std::chrono::seconds(4));
  EXPECT_EQ(f.tools.invocations().size(), 3u);
  EXPECT_EQ(f.tools.invocations()[0], (std::vector<std::string>{"devicectl", "device", "install", "app", "--device",
                                                                "UDID-1", "/agent/QuarnelAgentHost.app"}));
  f.tools.setScript({{"install", {0}}});
  EXPECT_TRUE(f.service.installApp("UDID-1", "/agent/QuarnelAgentHost.app"));
}

}  // namespace
}  // namespace quarnel::agent_device
