#include "app/platform/project_settings_devices.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/instances/project_presence_registry.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/testing/settings_device_rig.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_settings_sheet_model.hpp"
#include "app/projects/project_settings_view_model.hpp"
#include "app/projects/testing/activations.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"

// The simulators, AVDs and claim holders this layer's services publish, as the project settings
// model and sheet of one instance show them, with a second instance holding some devices.
namespace quarnel::platform {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using projects::ProjectSettingsViewModel;
using projects::SettingsSimulator;
using Section = projects::SettingsSection;

// Two simulators and two AVDs; the settings model's storage writes without announcing.
struct SettingsDevicesModel : ::testing::Test, internal::SettingsDeviceRig {
  // The entries go to the rig, a base class, so it has them before the members of this fixture are
  // built.
  explicit SettingsDevicesModel(testing::EnvironmentEntries environment = {})
      : internal::SettingsDeviceRig(std::move(environment)) {
    json device1 = {{"udid", "AAAA-1"}, {"name", "iPhone 15"}, {"state", "Shutdown"}, {"isAvailable", true}};
    // Listed second here, yet the load test expects this booted device at index 0, so the model's
    // order is not that of the listing.
    json device2 = {{"udid", "BBBB-2"}, {"name", "iPhone 16"}, {"state", "Booted"}, {"isAvailable", true}};
    // The runtime identifier ending in iOS-18-2 is expected to reach the model as "iOS 18.2".
    xcrun.setSimulators({{"devices", {{"com.apple.CoreSimulator.SimRuntime.iOS-18-2", {device1, device2}}}}});
    android.defineAVD(avd);
    android.defineAVD(secondAvd);
  }

  std::shared_ptr<ProjectSettingsViewModel> makeModel() {
    projects::ProjectSettingsViewModelServices services;
    services.mainExecutor = &main;
    services.storage = &storage;
    services.bus = &claimsInstance.bus;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    services.devices = deviceServices();
    return ProjectSettingsViewModel::create(std::move(services));
  }

  // Both names are initialised before the constructor body runs, which passes them to defineAVD.
  // They are generated, so the tests compare against these members and not against literals.
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  std::string secondAvd = testing::AndroidStandIn::uniqueAVDName("Tablet");
  // The device services' main loop is the model's, as in the application.
  testing::ManualExecutor& main = emulatorsMain;
  projects::ProjectSettingsStorage storage{nullptr};
  fs::path project = home.root() / "Projects" / "Shop";
};

// The order of steps carries the test: claims and a first service refresh come before the model
// exists, then delivery by the executor, then load, then a change made by a service alone.
TEST_F(SettingsDevicesModel, LoadMirrorsTheDeviceServicesAndRaisesBothLoadingFlagsAroundOneRefresh) {
  // The results are not checked here; the at() lookups further down throw, and so fail the test,
  // if either claim has no holder entry.
  otherClaims.tryAcquire(ClaimKind::simulator, "BBBB-2", kDeviceClaimLeaseSeconds, {});
  otherClaims.tryAcquire(ClaimKind::emulator, avd, kDeviceClaimLeaseSeconds, {});
  simulators.refresh();  // the services' present lists arrive without any refresh of the model
  auto model = makeModel();
  // Creating the model delivers nothing by itself. The lists the services already hold arrive with
  // the executor turn that follows.
  EXPECT_TRUE(model->availableSimulators.value().empty());
  main.runDue();
  ASSERT_EQ(model->availableSimulators.value().size(), 2u);
  EXPECT_EQ(model->availableSimulators.value()[0], (SettingsSimulator{"BBBB-2", "iPhone 16", "iOS 18.2"}));
  const auto& simulatorHolder = model->simulatorHolders.value().at("BBBB-2");
  EXPECT_EQ(simulatorHolder.ownerInstanceId, otherClaimsInstance.identity.id);
  EXPECT_EQ(simulatorHolder.ownerLabel, "Quarnel #2");
  // Both AVDs are defined by now, but the simulator refresh does not list them; load does that.
  EXPECT_TRUE(model->availableAvds.value().empty());
  // Forgets the simctl call of the refresh above, so the check after load counts the calls of load
  // alone.
  xcrun.clearInvocations();

  std::vector<std::pair<bool, bool>> flags;
  // Samples both flags whenever the AVD flag changes, as (simulators, AVDs). The expected {true,
  // true} then {false, false} means the simulator flag is up by the time the AVD flag rises and
  // down by the time it falls. There is no leading {false, false}, so subscribing does not call
  // the handler with the present value.
  auto watch = model->isLoadingAvds.subscribe([&](bool) {
    flags.emplace_back(model->isLoadingSimulators.value(), model->isLoadingAvds.value());
  });
  model->load(project);
  // The refresh finishes off the main executor, so a single runDue could return too early. The AVD
  // flag is a sufficient signal because the simulator flag is down by then.
  ASSERT_TRUE(main.runUntil([&] { return !model->isLoadingAvds.value(); }));
  EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
  EXPECT_EQ(xcrun.invocations(), (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "--json"}}));
  EXPECT_EQ(model->availableAvds.value(), (std::vector<std::string>{avd, secondAvd}));
  const auto& emulatorHolder = model->emulatorHolders.value().at(avd);
  EXPECT_EQ(emulatorHolder.ownerInstanceId, otherClaimsInstance.identity.id);
  EXPECT_EQ(emulatorHolder.ownerLabel, "Quarnel #2");
  // The names load found were also published back to the emulator manager, so the service and the
  // model agree.
  EXPECT_EQ(emulators.availableAVDs.value(), model->availableAvds.value());

  // A later change of a service reaches the model on the next turn of the main executor.
  xcrun.setSimulators({{"devices", json::object()}});
  simulators.refresh();
  // The service has already refreshed, but the model keeps its two old entries until the executor
  // turns.
  EXPECT_EQ(model->availableSimulators.value().size(), 2u);
  main.runDue();
  EXPECT_TRUE(model->availableSimulators.value().empty());
}

// Points the emulator lookup at a path that does not exist; the next constant does the same for
// adb. Each hides one tool and leaves the other in place.
const testing::EnvironmentEntries kWithoutEmulatorTool{{"QUARNEL_EMULATOR_PATH", "/nonexistent/emulator"}};
const testing::EnvironmentEntries kWithoutAdb{{"QUARNEL_ADB_PATH", "/nonexistent/adb"}};

struct SettingsDevicesModelWithoutEmulatorTool : SettingsDevicesModel {
  SettingsDevicesModelWithoutEmulatorTool() : SettingsDevicesModel(kWithoutEmulatorTool) {}
};

// Both sources fail at once: the listing has no "devices" key, which the simctl parser refuses,
// and the emulator tool is missing. The flags must still fall, otherwise the sheet would show
// loading without end and runUntil would not succeed.
TEST_F(SettingsDevicesModelWithoutEmulatorTool, MissingDeviceToolsLeaveTheListsEmptyAndClearTheFlags) {
  xcrun.setSimulators({{"broken", true}});
  auto model = makeModel();
  model->load(project);
  ASSERT_TRUE(main.runUntil([&] { return !model->isLoadingAvds.value(); }));
  EXPECT_TRUE(model->availableSimulators.value().empty());
  EXPECT_TRUE(model->availableAvds.value().empty());
  EXPECT_FALSE(model->isLoadingSimulators.value());
  EXPECT_FALSE(model->isLoadingAvds.value());
}

// One presentation of the sheet in this instance, for a project window whose model has the
// project "Shop App" open.
struct SettingsDevicesSheet : ::testing::Test, internal::SettingsDeviceRig {
  // Builds the devices first, then a project manager with a real project open, since the sheet
  // needs both the manager and the project's path.
  explicit SettingsDevicesSheet(testing::EnvironmentEntries environment = {})
      : internal::SettingsDeviceRig(std::move(environment)) {
    json mine = {{"udid", "AAAA-1"}, {"name", "iPhone 15"}, {"state", "Shutdown"}, {"isAvailable", true}};
    json theirs = {{"udid", "BBBB-2"}, {"name", "iPhone 16"}, {"state", "Shutdown"}, {"isAvailable", true}};
    xcrun.setSimulators({{"devices", {{"com.apple.CoreSimulator.SimRuntime.iOS-26-0", {mine, theirs}}}}});
    android.defineAVD(myAvd);
    android.defineAVD(theirAvd);

    projects::ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    modelPeers.fill(services);
    // Assigned after fill, so the registry of this fixture is the one in use whatever fill put
    // there.
    services.presence = &presence;
    projectManager = projects::ProjectManagerViewModel::create(services);
    projectManager->createProject("Shop App", *editor);
    // Takes the path from the manager instead of composing it, so the fixture does not depend on
    // how a folder name is made from "Shop App".
    project = projectManager->project.value()->path;
  }

  // Returns a sheet whose first device refresh has ended. Holder updates may still be queued on
  // the executor, so a test that reads them turns it once more.
  std::unique_ptr<projects::ProjectSettingsSheetModel> present() {
    projects::ProjectSettingsSheetContext context;
    context.projectPath = project;
    context.projectName = "Shop App";
    context.projectManager = projectManager.get();
    context.editor = editor.get();
    context.close = [] {};
    context.trackView = [](std::string_view) {};
    context.settingsServices.mainExecutor = &main;
    context.settingsServices.storage = &storage;
    context.settingsServices.bus = &claimsInstance.bus;
    context.settingsServices.observeDidBecomeActive = projects::internal::neverActivated;
    context.settingsServices.devices = deviceServices();
    // The sheet is given its own instance's id, the same one `claims` acquires under, so that
    // devices held here are not marked as in use.
    context.currentInstanceId = claimsInstance.identity.id.string();
    auto sheet = std::make_unique<projects::ProjectSettingsSheetModel>(std::move(context));
    sheet->appear();
    // The device refresh runs on the model's worker; its lists and flags come back here.
    EXPECT_TRUE(main.runUntil([&sheet] { return !sheet->settingsModel().isLoadingAvds.value(); }));
    return sheet;
  }

  // Reads from the storage the sheet writes to, so checks see what was saved and not just what the
  // sheet shows.
  projects::ProjectSettings stored() const { return storage.load(project); }

  std::string myAvd = testing::AndroidStandIn::uniqueAVDName("Mine");
  std::string theirAvd = testing::AndroidStandIn::uniqueAVDName("Theirs");
  // Members are initialised in the order declared: `instance` needs this root, and `presence`
  // needs both.
  fs::path baseRoot = home.dataHome() / "Quarnel";
  testing::TestInstance instance{baseRoot, clock};
  instances::ProjectPresenceRegistry presence{baseRoot, instance.identity, instance.bus, [] { return true; }, clock};
  projects::ProjectFileManager files{projects::currentProjectsRoot, nullptr};
  testing::ManualExecutor& main = emulatorsMain;
  projects::internal::ModelPeers modelPeers{main};
  projects::ProjectSettingsStorage storage{nullptr};
  std::shared_ptr<projects::ProjectEditor> editor = std::make_shared<projects::ProjectEditor>();
  // Declared after the files, peers and presence it was given pointers to, so this reference to
  // the manager is released before they are destroyed.
  std::shared_ptr<projects::ProjectManagerViewModel> projectManager;
  fs::path project;
};

// One device of each kind is held by this instance and one by the other, so the entries show both
// that own claims carry no mark and that foreign ones do.
TEST_F(SettingsDevicesSheet, PickersListTheDevicesWithOtherInstancesHoldersAndStoreTheChoice) {
  ASSERT_TRUE(claims.tryAcquire(ClaimKind::simulator, "AAAA-1", kDeviceClaimLeaseSeconds, {}));
  ASSERT_TRUE(otherClaims.tryAcquire(ClaimKind::simulator, "BBBB-2", kDeviceClaimLeaseSeconds, {}));
  ASSERT_TRUE(claims.tryAcquire(ClaimKind::emulator, myAvd, kDeviceClaimLeaseSeconds, {}));
  ASSERT_TRUE(otherClaims.tryAcquire(ClaimKind::emulator, theirAvd, kDeviceClaimLeaseSeconds, {}));
  auto sheet = present();
  main.runDue();  // the mirrors deliver after the refresh
  // The entry with an empty id stands for no choice. For a simulator the holder is part of the
  // label, while the Android picker below carries it in the separate third field.
  EXPECT_EQ(sheet->pickerEntries(Section::iOS),
            (std::vector<projects::SettingsPickerEntry>{
                {"", "Select a simulator...", std::nullopt},
                {"AAAA-1", "iPhone 15 (iOS 26.0)", std::nullopt},
                {"BBBB-2", "iPhone 16 (iOS 26.0) \u2014 In use by Quarnel #2", std::nullopt}}));
  EXPECT_EQ(sheet->pickerEntries(Section::android),
            (std::vector<projects::SettingsPickerEntry>{{"", "Select an AVD...", std::nullopt},
                                                        {myAvd, myAvd, std::nullopt},
                                                        {theirAvd, theirAvd, "(In use by Quarnel #2)"}}));
  EXPECT_EQ(sheet->pickerSelection(Section::iOS), "");

  sheet->choosePickerEntry(Section::iOS, "BBBB-2");  // held elsewhere and still selectable
  EXPECT_EQ(stored().simulatorUDID, "BBBB-2");
  EXPECT_EQ(sheet->pickerSelection(Section::iOS), "BBBB-2");
  EXPECT_TRUE(sheet->fieldGroups(Section::iOS)[2].showsCheckMark);
  // Choosing the empty id removes the stored value, leaving the optional absent instead of holding
  // an empty string, and the check mark goes with it.
  sheet->choosePickerEntry(Section::iOS, "");
  EXPECT_FALSE(stored().simulatorUDID);
  EXPECT_FALSE(sheet->fieldGroups(Section::iOS)[2].showsCheckMark);

  sheet->choosePickerEntry(Section::android, theirAvd);
  EXPECT_EQ(stored().avdName, theirAvd);
  sheet->choosePickerEntry(Section::android, "");
  EXPECT_FALSE(stored().avdName);
  EXPECT_FALSE(sheet->fieldGroups(Section::android)[2].showsCheckMark);
}

TEST_F(SettingsDevicesSheet, WithBothAndroidToolsTheSDKWarningStaysHidden) {
  auto sheet = present();
  // Establishes that adb was found, so the hidden warning below is a result of the tools being
  // there.
  ASSERT_TRUE(ADBLocator::adbPath());
  EXPECT_FALSE(sheet->showsAndroidSDKWarning());
  EXPECT_EQ(projects::ProjectSettingsSheetModel::kSDKWarning,
            "Android SDK not found. Install Android Studio to enable Android builds.");
}

struct SettingsDevicesSheetWithoutEmulatorTool : SettingsDevicesSheet {
  SettingsDevicesSheetWithoutEmulatorTool() : SettingsDevicesSheet(kWithoutEmulatorTool) {}
};

// adb is still in place here; the missing emulator alone makes androidToolsFound false.
TEST_F(SettingsDevicesSheetWithoutEmulatorTool, ShowsTheSDKWarningWhileTheAndroidSectionIsExpanded) {
  auto sheet = present();
  EXPECT_TRUE(sheet->showsAndroidSDKWarning());
  // The section starts expanded, as the warning above shows, so this toggle collapses it.
  sheet->toggleSection(Section::android);  // only drawn while the section is expanded
  EXPECT_FALSE(sheet->showsAndroidSDKWarning());
}

struct SettingsDevicesSheetWithoutAdb : SettingsDevicesSheet {
  SettingsDevicesSheetWithoutAdb() : SettingsDevicesSheet(kWithoutAdb) {}
};

// The counterpart with the emulator present and adb missing. The temporary sheet lives until the
// whole expression has been evaluated.
TEST_F(SettingsDevicesSheetWithoutAdb, ShowsTheSDKWarning) { EXPECT_TRUE(present()->showsAndroidSDKWarning()); }

}  // namespace
}  // namespace quarnel::platform
