/*
 * Runs the sheet model over real files in a temporary home, so the tests can compare what the
 * sheet shows with what reaches settings.json. The fixture creates one project, and present() puts
 * a new sheet on it and waits for the first device refresh to end. Work queued on the manual main
 * executor waits until a test runs it, which makes states in the middle of a detection observable.
 * Expectations on stored() read the file again through the storage, apart from the sheet's own
 * copy of the record.
 */
#include "app/projects/project_settings_sheet_model.hpp"
#include "app/projects/testing/window_service_peers.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/instances/project_presence_registry.hpp"
#include "app/projects/local_project_deletion.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/testing/activations.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;
using Section = SettingsSection;
using Control = SettingsFieldGroup::Control;

// One presentation of the sheet in instance A, for a project window whose model has the
// project "Shop App" open. Its device services list nothing: the pickers over the platform's
// services and the Android tools' warning are checked in the platform's tests.
struct SettingsSheet : ::testing::Test {
  // Creates the project that the sheets work on. The services take raw pointers to fixture
  // members, so those members have to outlive the project model.
  SettingsSheet() {
    ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    modelPeers.fill(services);
    // Set after fill(), so the fixture's own registry is the one in use whatever fill() put there.
    services.presence = &presence;
    projects = ProjectManagerViewModel::create(services);
    projects->createProject("Shop App", *editor);
    // Read only after createProject, since the path comes from the project that call opened.
    project = projects->project.value()->path;
  }

  // Builds a sheet the way a window would and returns it settled. Without the wait at the end, a
  // refresh still running could show a spinner where a test expects none. Can be called again in
  // one test for a second presentation.
  std::unique_ptr<ProjectSettingsSheetModel> present() {
    ProjectSettingsSheetContext context;
    context.projectPath = project;
    context.projectName = "Shop App";
    context.projectManager = projects.get();
    context.editor = editor.get();
    // Stands in for the window's presentation flag: tests read isPresented to learn whether the
    // sheet asked to be closed.
    context.close = [this] { isPresented = false; };
    context.settingsServices.mainExecutor = &main;
    context.settingsServices.storage = &storage;
    context.settingsServices.bus = &instance.bus;
    context.settingsServices.observeDidBecomeActive = projects::internal::neverActivated;
    // Given explicitly, so the sheet does not fall back on the current process identity.
    context.currentInstanceId = instance.identity.id.string();
    // Copies the name into a string, because the view does not own its characters.
    context.trackView = [this](std::string_view name) { views.emplace_back(name); };
    isPresented = true;
    // The context is moved away here, so everything in it must be set above this line.
    auto sheet = std::make_unique<ProjectSettingsSheetModel>(std::move(context));
    sheet->appear();
    // The device refresh runs on the model's worker; its flags come back here.
    EXPECT_TRUE(main.runUntil([&sheet] { return !sheet->settingsModel().isLoadingAvds.value(); }));
    return sheet;
  }

  // Loads from disk at each call, so it shows what was saved and not what the sheet merely holds
  // in memory.
  ProjectSettings stored() const { return storage.load(project); }

  // The order of these members matters. baseRoot is built from home, instance from baseRoot and
  // clock, presence from instance, and modelPeers from main. Destruction runs in reverse, so
  // projects lets go of its model before the services it points to are gone.
  testing::TemporaryHome home;
  base::ManualClock clock;
  fs::path baseRoot = home.dataHome() / "Quarnel";
  testing::TestInstance instance{baseRoot, clock};
  instances::ProjectPresenceRegistry presence{baseRoot, instance.identity, instance.bus, [] { return true; }, clock};
  ProjectFileManager files{currentProjectsRoot, nullptr};
  testing::ManualExecutor main;
  internal::ModelPeers modelPeers{main};
  ProjectSettingsStorage storage{nullptr};
  std::shared_ptr<ProjectEditor> editor = std::make_shared<ProjectEditor>();
  std::shared_ptr<ProjectManagerViewModel> projects;
  fs::path project;
  bool isPresented = false;
  std::vector<std::string> views;
};

TEST(SettingsSheetWidth, SideBySideFrom772PointsOn) {
  EXPECT_EQ(ProjectSettingsSheetModel::arrangementFor(772), SectionArrangement::sideBySide);
  EXPECT_EQ(ProjectSettingsSheetModel::arrangementFor(1200), SectionArrangement::sideBySide);
  // Just below the bound: a comparison that rounded to whole points would turn 771.9 into 772 and
  // wrongly give side by side.
  EXPECT_EQ(ProjectSettingsSheetModel::arrangementFor(771.9), SectionArrangement::stacked);
  EXPECT_EQ(ProjectSettingsSheetModel::arrangementFor(0), SectionArrangement::stacked);
}

TEST_F(SettingsSheet, ShowsEachSectionsFieldsInOrderWithTheirTexts) {
  auto sheet = present();
  // The whole list is compared, so a second report from the same presentation would fail too.
  EXPECT_EQ(views, std::vector<std::string>{"project_settings"});
  struct Want {
    Control control;
    const char* label;
    const char* empty;
    const char* help;
  };
  auto check = [&](Section section, const char* title, const char* icon, const std::vector<Want>& wanted) {
    SCOPED_TRACE(title);
    EXPECT_EQ(ProjectSettingsSheetModel::sectionTitle(section), title);
    EXPECT_EQ(ProjectSettingsSheetModel::sectionIcon(section), icon);
    auto groups = sheet->fieldGroups(section);
    // Keeps the indexing below in range. A failed ASSERT leaves only this lambda, so the other
    // section is still checked.
    ASSERT_EQ(groups.size(), wanted.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].control, wanted[i].control);
      EXPECT_EQ(groups[i].label, wanted[i].label);
      EXPECT_EQ(groups[i].emptyText, wanted[i].empty);
      EXPECT_EQ(groups[i].helpText, wanted[i].help);
      // Nothing is configured and no detection is running, so no group may show a mark or spinner.
      EXPECT_FALSE(groups[i].showsCheckMark);
      EXPECT_FALSE(groups[i].showsSpinner);
    }
  };
  check(Section::iOS, "iOS Configuration", "apple.logo",
        {{Control::folder, "Xcode Project Path", "No project selected", "Select the folder containing your .xcodeproj file"},
         {Control::textField, "Bundle Identifier", "com.company.appname",
          "Used for uninstalling old app versions before running tests"},
         {Control::picker, "Default Simulator", "Select a simulator...", "The iOS Simulator to use for scheduled builds"}});
  check(Section::android, "Android Configuration", "cpu",
        {{Control::folder, "Android Project Path", "No project selected",
          "Select the folder containing your build.gradle or build.gradle.kts file"},
         {Control::textField, "Application ID", "com.company.appname", "The package name from your app's build.gradle"},
         {Control::picker, "Default AVD", "Select an AVD...", "The Android Virtual Device to use for scheduled builds"}});

  auto iosToggle = sheet->toggle(Section::iOS);
  EXPECT_EQ(iosToggle.title, "Build before scheduled and Quarnel Create iOS runs");
  EXPECT_EQ(iosToggle.description,
            "Automatically build and install the iOS app for scheduled tests or Quarnel Create sessions targeting iOS");
  auto androidToggle = sheet->toggle(Section::android);
  EXPECT_EQ(androidToggle.title, "Build before scheduled Android runs");
  EXPECT_EQ(androidToggle.description,
            "Automatically build and install the Android app for scheduled tests targeting Android");
  EXPECT_EQ(ProjectSettingsSheetModel::browsePanelTitle(Section::iOS), "Select iOS Project Directory");
  EXPECT_EQ(ProjectSettingsSheetModel::browsePanelTitle(Section::android), "Select Android Project Directory");
  EXPECT_EQ(sheet->folderDisplayText(Section::iOS), "No project selected");
  EXPECT_EQ(sheet->folderDisplayTone(Section::iOS), TextTone::secondary);
  // These edits go straight to the model with no save(), which is why the last check can still
  // expect no settings file. An empty path is stored on purpose here, a value that chooseFolder's
  // cancel case never produces.
  sheet->settingsModel().edit([](ProjectSettings& record) { record.androidProjectPath = ""; });
  EXPECT_EQ(sheet->folderDisplayText(Section::android), "No project selected");
  // No such folder is needed, because the display text comes from the path alone: the trailing
  // slash is skipped and "Shop" remains.
  sheet->settingsModel().edit([](ProjectSettings& record) { record.androidProjectPath = "/gone/Shop/"; });
  EXPECT_EQ(sheet->folderDisplayText(Section::android), "Shop");
  // The root has no last component, so it is shown as itself; it exists on disk, hence the primary
  // tone below.
  sheet->settingsModel().edit([](ProjectSettings& record) { record.androidProjectPath = "/"; });
  EXPECT_EQ(sheet->folderDisplayText(Section::android), "/");
  EXPECT_EQ(sheet->folderDisplayTone(Section::android), TextTone::primary);
  // Back to a path that is set but missing on disk: the text would still name it, yet the tone is
  // secondary.
  sheet->settingsModel().edit([](ProjectSettings& record) { record.androidProjectPath = "/gone/Shop/"; });
  EXPECT_EQ(sheet->folderDisplayTone(Section::android), TextTone::secondary);
  EXPECT_EQ(sheet->statusIcon(Section::iOS), "circle");
  EXPECT_EQ(sheet->readinessLine(), "Configure platforms to enable scheduled builds");
  EXPECT_FALSE(fs::exists(project / "settings.json"));  // showing the sheet writes nothing
}

TEST_F(SettingsSheet, IdentifierFieldsStoreTheTextAsTypedAndNothingWhenEmptied) {
  auto sheet = present();
  // A single space tells "empty" from "blank": it must be stored untrimmed, and it is enough for
  // the check mark.
  sheet->editIdentifier(Section::iOS, " ");
  EXPECT_EQ(stored().bundleIdentifier, " ");
  EXPECT_EQ(sheet->identifierText(Section::iOS), " ");
  // Index 1 is the text field group, after the folder and before the picker.
  EXPECT_TRUE(sheet->fieldGroups(Section::iOS)[1].showsCheckMark);
  sheet->editIdentifier(Section::iOS, "");
  // Tests that the optional holds nothing. A stored empty string would count as true here and
  // fail.
  EXPECT_FALSE(stored().bundleIdentifier);
  EXPECT_FALSE(sheet->fieldGroups(Section::iOS)[1].showsCheckMark);

  sheet->editIdentifier(Section::android, " com.shop ");
  EXPECT_EQ(stored().applicationId, " com.shop ");
  EXPECT_TRUE(sheet->fieldGroups(Section::android)[1].showsCheckMark);
}

// Moves through the four readiness lines by changing one condition at a time: folder alone,
// Android complete, both complete, iOS alone, and neither once the iOS folder is removed.
TEST_F(SettingsSheet, ReadinessFollowsFoldersOnDiskAndIdentifiers) {
  fs::path ios = home.root() / "ShopiOS";
  fs::path androidFolder = home.root() / "ShopAndroid";
  fs::create_directories(ios);
  fs::create_directories(androidFolder);
  auto sheet = present();
  sheet->chooseFolder(Section::iOS, std::nullopt);  // cancelled panel
  EXPECT_FALSE(fs::exists(project / "settings.json"));

  // The folder exists but no identifier is stored, so the row gets its mark while the section
  // stays unready.
  sheet->chooseFolder(Section::iOS, ios.string());
  main.runDue();  // no Xcode project there: accepted, nothing detected
  EXPECT_EQ(stored().xcodeProjectPath, ios.string());
  EXPECT_EQ(sheet->folderDisplayText(Section::iOS), "ShopiOS");
  EXPECT_EQ(sheet->folderDisplayTone(Section::iOS), TextTone::primary);
  EXPECT_TRUE(sheet->fieldGroups(Section::iOS)[0].showsCheckMark);
  EXPECT_FALSE(sheet->isReady(Section::iOS));
  EXPECT_EQ(sheet->readinessLine(), "Configure platforms to enable scheduled builds");

  sheet->chooseFolder(Section::android, androidFolder.string());
  main.runDue();
  // The second of Android's two conditions, so Android becomes ready while iOS still lacks its
  // identifier.
  sheet->editIdentifier(Section::android, "com.shop");
  EXPECT_EQ(sheet->readinessLine(), "Android ready \u2022 Configure iOS for full support");
  EXPECT_EQ(sheet->statusIcon(Section::android), "checkmark.circle.fill");

  sheet->editIdentifier(Section::iOS, "com.shop.ios");
  EXPECT_EQ(sheet->readinessLine(), "Both platforms ready for automation");
  // The Android folder is still on disk; losing the identifier alone is enough to end its
  // readiness.
  sheet->editIdentifier(Section::android, "");
  EXPECT_EQ(sheet->readinessLine(), "iOS ready \u2022 Configure Android for full support");

  // A folder that goes away keeps its path; its marks and the readiness drop.
  fs::remove_all(ios);
  EXPECT_EQ(sheet->folderDisplayText(Section::iOS), "ShopiOS");
  EXPECT_EQ(sheet->folderDisplayTone(Section::iOS), TextTone::secondary);
  EXPECT_FALSE(sheet->fieldGroups(Section::iOS)[0].showsCheckMark);
  EXPECT_EQ(sheet->statusIcon(Section::iOS), "circle");
  EXPECT_EQ(sheet->readinessLine(), "Configure platforms to enable scheduled builds");
  // The sheet only reports the missing folder: the stored path is left alone, so the section would
  // recover if the folder came back.
  EXPECT_EQ(stored().xcodeProjectPath, ios.string());
}

TEST_F(SettingsSheet, TheBundleIdentifierSpinnerShowsWhileItsDetectionRuns) {
  fs::path ios = home.root() / "Shop";
  fs::create_directories(ios / "Shop.xcodeproj");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the detection reads it.
  std::ofstream(ios / "Shop.xcodeproj" / "project.pbxproj") << "PRODUCT_BUNDLE_IDENTIFIER = com.shop;\n";
  auto sheet = present();
  sheet->chooseFolder(Section::iOS, ios.string());
  // The main executor has not run since the folder was chosen, so the detection is still open. A
  // runDue() before this line would hide the spinner.
  EXPECT_TRUE(sheet->fieldGroups(Section::iOS)[1].showsSpinner);
  main.runDue();
  EXPECT_FALSE(sheet->fieldGroups(Section::iOS)[1].showsSpinner);
  // The detected value reaches the identifier field without any edit by the tester.
  EXPECT_EQ(sheet->identifierText(Section::iOS), "com.shop");
}

TEST_F(SettingsSheet, TogglesStoreTheirFlags) {
  auto sheet = present();
  sheet->setToggle(Section::iOS, true);
  EXPECT_TRUE(stored().buildBeforeScheduledRuns);
  EXPECT_TRUE(sheet->toggle(Section::iOS).isOn);
  // Android is switched on before iOS is switched off, so the last two checks show that the flags
  // are separate and that saving one keeps the other.
  sheet->setToggle(Section::android, true);
  sheet->setToggle(Section::iOS, false);
  EXPECT_FALSE(stored().buildBeforeScheduledRuns);
  EXPECT_TRUE(stored().androidBuildBeforeScheduledRuns);
}

TEST_F(SettingsSheet, SectionsStartExpandedAtEveryPresentation) {
  auto sheet = present();
  EXPECT_TRUE(sheet->isExpanded(Section::iOS));
  EXPECT_EQ(sheet->chevronIcon(Section::iOS), "chevron.up");
  // Only iOS is collapsed, and the Android check below shows that the two flags are independent.
  sheet->toggleSection(Section::iOS);
  EXPECT_FALSE(sheet->isExpanded(Section::iOS));
  EXPECT_EQ(sheet->chevronIcon(Section::iOS), "chevron.down");
  EXPECT_TRUE(sheet->isExpanded(Section::android));
  sheet->close();
  EXPECT_FALSE(isPresented);
  // The first sheet is destroyed before the next is made, so the expanded sections can come only
  // from the new object's defaults.
  sheet.reset();

  auto next = present();
  EXPECT_TRUE(next->isExpanded(Section::iOS));
  EXPECT_TRUE(next->isExpanded(Section::android));
}

TEST_F(SettingsSheet, DeletingTheProjectClosesBothSheets) {
  auto sheet = present();
  auto& deletion = sheet->deletionSheet();
  // Leftovers are planted so that the checks after deleteProject() prove that opening clears them,
  // which untouched fields could not.
  deletion.confirmationText = "left over";
  deletion.attemptError = "earlier failure";
  sheet->deleteProject();
  EXPECT_TRUE(deletion.isPresented);
  EXPECT_TRUE(deletion.confirmationText.empty());
  EXPECT_FALSE(deletion.attemptError);
  EXPECT_EQ(deletion.confirmationPhrase(), "delete Shop App");

  // The typed text equals the confirmation phrase, built from "delete " and the project's name.
  deletion.confirmationText = "delete Shop App";
  deletion.confirm();
  EXPECT_FALSE(deletion.isPresented);
  // Shows the whole chain: the deletion calls the sheet's close(), which calls the context's
  // callback, which clears this flag.
  EXPECT_FALSE(isPresented);
  EXPECT_FALSE(fs::exists(project));
}

TEST_F(SettingsSheet, WithoutAnOpenProjectTheGivenNameIsUsedAndConfirmingFails) {
  // Closed before the sheet is made, so the phrase can take its name only from the context's
  // projectName.
  projects->closeProject(*editor);
  auto sheet = present();
  auto& deletion = sheet->deletionSheet();
  sheet->deleteProject();
  EXPECT_EQ(deletion.confirmationPhrase(), "delete Shop App");
  deletion.confirmationText = "delete Shop App";
  // The phrase matches, so the failure comes from the missing open project and not from the typed
  // text. Both sheets stay up to show the error, and the folder is untouched.
  deletion.confirm();
  EXPECT_EQ(deletion.attemptError, LocalProjectDeletionError::of(LocalProjectDeletionError::Kind::noProjectLoaded).what());
  EXPECT_TRUE(deletion.isPresented);
  EXPECT_TRUE(isPresented);
  EXPECT_TRUE(fs::exists(project));
}

}  // namespace
}  // namespace quarnel::projects
