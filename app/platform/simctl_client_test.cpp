/*
 * Feeds SimctlClient literal JSON for the parsing rules and a scripted xcrun for the runs. The
 * parse tests need no process: they compare the devices kept with the two defect fields, since a
 * listing can be flawed and still succeed. The run tests go through listDevices and check the
 * command line, the mapping of a failed exit, and the empty listing that replaces a failure where
 * xcrun cannot be run.
 */
#include "app/platform/simctl_client.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/platform/process_runner.hpp"
#include "app/platform/testing/test_runner.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"
#include "testing/xcrun/xcrun_standin.hpp"

namespace quarnel::platform {
namespace {

// Stateless: one runner serves every test here.
using platform::testRunner;

using quarnel::testing::kStandinRuntime;

TEST(SimctlDeviceListing, ReadsEveryKeptKeyInTheDocumentsOrder) {
  // The first device also carries "dataPath", a key the record has no field for: it must be
  // ignored and not be reported as a defect.
  auto list = SimctlClient::parseDeviceList(R"({"devices": {
      "com.apple.CoreSimulator.SimRuntime.iOS-18-2": [
        {"udid": "A", "name": "iPhone 16", "state": "Booted", "isAvailable": true,
         "deviceTypeIdentifier": "com.apple.CoreSimulator.SimDeviceType.iPhone-16", "dataPath": "/x"},
        {"udid": "B", "name": "iPhone SE", "state": null, "isAvailable": null}],
      "watchOS-11-1": [{"udid": "C", "name": "Apple Watch"}]}})");
  ASSERT_TRUE(list) << list.error();
  // An optional key holding null counts as absent, so device B leaves the listing free of defects.
  EXPECT_FALSE(list->firstDefect());
  ASSERT_EQ(list->devices.size(), 3u);
  EXPECT_EQ(list->devices[0], (SimctlDevice{kStandinRuntime, "A", "iPhone 16", "Booted", true,
                                            "com.apple.CoreSimulator.SimDeviceType.iPhone-16"}));
  EXPECT_EQ(list->devices[1], (SimctlDevice{kStandinRuntime, "B", "iPhone SE", std::nullopt, std::nullopt, std::nullopt}));
  // The key is stored as written, even without the usual "com.apple.CoreSimulator.SimRuntime."
  // prefix.
  EXPECT_EQ(list->devices[2].runtimeIdentifier, "watchOS-11-1");
}

// Each reader tolerates a different amount, so the list says what kind of defect it met and
// still holds every device it could read.
TEST(SimctlDeviceListing, NotesEachDefectAndKeepsWhatCanBeRead) {
  struct Case {
    const char* json;
    std::vector<std::string> udids;
    bool structureDefect;
    bool deviceDefect;
  };
  // A missing or non-text udid or name drops that device, while a wrong optional value keeps it:
  // "isAvailable": "yes" still yields udid 1. A runtime that is not a list, or the entry 7, counts
  // as a structure defect and costs just that part, so udid 2 survives. An empty "devices" object
  // is a valid listing without defects.
  for (const auto& c : std::vector<Case>{
           {R"({"devices": {"r": [{"udid": "1", "name": 5}, {"udid": "2", "name": "ok"}]}})", {"2"}, false, true},
           {R"({"devices": {"r": [{"name": "no udid"}, {"udid": "2", "name": "ok"}]}})", {"2"}, false, true},
           {R"({"devices": {"r": [{"udid": "1", "name": "n", "isAvailable": "yes"}]}})", {"1"}, false, true},
           {R"({"devices": {"r": [{"udid": "1", "name": "n", "state": 3}]}})", {"1"}, false, true},
           {R"({"devices": {"r": "none", "s": [{"udid": "2", "name": "ok"}]}})", {"2"}, true, false},
           {R"({"devices": {"r": [7, {"udid": "2", "name": "ok"}]}})", {"2"}, true, false},
           {R"({"devices": {}})", {}, false, false}}) {
    SCOPED_TRACE(c.json);
    auto list = SimctlClient::parseDeviceList(c.json);
    ASSERT_TRUE(list) << list.error();
    std::vector<std::string> udids;
    for (const auto& device : list->devices) udids.push_back(device.udid);
    EXPECT_EQ(udids, c.udids);
    EXPECT_EQ(list->structureDefect.has_value(), c.structureDefect);
    EXPECT_EQ(list->deviceDefect.has_value(), c.deviceDefect);
  }
  auto wrongType = SimctlClient::parseDeviceList(R"({"devices": {"r": [{"udid": "1", "name": "n", "isAvailable": "yes"}]}})");
  ASSERT_TRUE(wrongType);
  EXPECT_FALSE(wrongType->devices[0].isAvailable);  // read as absent
}

TEST(SimctlDeviceListing, RefusesADocumentWithoutADevicesObject) {
  // The last two are valid JSON objects: one lacks "devices", the other has a list where an object
  // is required. Both are errors of the whole document, not defects noted beside a result.
  for (const char* json : {"", "not json", "[]", R"({"runtimes": {}})", R"({"devices": []})"}) {
    SCOPED_TRACE(json);
    auto list = SimctlClient::parseDeviceList(json);
    ASSERT_FALSE(list);
    EXPECT_FALSE(list.error().empty());
  }
}

TEST(SimctlDeviceListing, RunsTheToolAndReportsItsFailure) {
  testing::TemporaryHome home;
  testing::XcrunStandIn xcrun;
  xcrun.setSimulators({{"devices", {{kStandinRuntime, {{{"udid", "A"}, {"name", "iPhone 16"}, {"state", "Shutdown"}}}}}}});
  SimctlClient simctl(testRunner);
  auto list = simctl.listDevices();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->devices.size(), 1u);
  EXPECT_EQ(list->devices[0].state, "Shutdown");
  EXPECT_EQ(xcrun.invocations().back(), (std::vector<std::string>{"simctl", "list", "devices", "--json"}));

  // Starts from the current state, so the simulators stay in place and the listing command alone
  // begins to fail.
  auto state = xcrun.simulators();
  state["listFails"] = true;
  xcrun.setSimulators(state);
  auto failed = simctl.listDevices();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, SimctlListingFailure::Kind::commandFailed);
  EXPECT_EQ(failed.error().exitCode, 1);
  // The detail is the tool's standard error untouched, trailing newline included.
  EXPECT_EQ(failed.error().detail, "CoreSimulatorService connection became invalid.\n");
}

#ifndef __APPLE__
// Away from a Mac there is no xcrun: the listing is empty, not a failure the user is shown,
// and nothing is started to find that out.
TEST(SimctlDeviceListing, WithoutXcrunThereAreNoSimulators) {
  testing::TemporaryHome home;
  auto notExecutable = home.root() / "xcrun";
  // A plain stream creates the file without execute permission. If the script were run all the
  // same, its exit status 1 would surface as commandFailed and the test would notice.
  std::ofstream(notExecutable) << "#!/bin/sh\nexit 1\n";
  for (const auto& path : {(home.root() / "missing").string(), notExecutable.string()}) {
    SCOPED_TRACE(path);
    // Set anew in each round, so the override lasts for one path and ends with the loop body.
    testing::ScopedEnvironment xcrun("QUARNEL_XCRUN_PATH", path);
    auto list = SimctlClient(testRunner).listDevices();
    ASSERT_TRUE(list) << list.error().detail;
    EXPECT_TRUE(list->devices.empty());
    EXPECT_FALSE(list->firstDefect());
  }
}
#endif

}  // namespace
}  // namespace quarnel::platform
