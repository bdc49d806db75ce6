/*
 * Tests deleting a project through the view model and through the sheet on top of it, using real
 * folders under a temporary home. The fixture creates and opens "Shop App", and its service
 * callbacks record what the model reports to the scheduler and the sync state. Most refusals go
 * through one helper that returns the caught error, so a test can check its kind and text and then
 * that the disk was left alone. The phrase is checked before the busy state, which the tests rely
 * on when they type it wrongly on purpose.
 */
#include "app/projects/local_project_deletion.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "app/instances/project_presence_registry.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/project_deletion_sheet_model.hpp"
#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/testing/activations.hpp"
#include "base/files.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;

// The session count is set by the test; a count above zero makes the model treat authoring as
// running.
class BusyAuthoring : public AuthoringSessions {
 public:
  int active = 0;
  int activeSessionCount() const override { return active; }
  void stopRunningSession() override {}
};

class ProjectDeletion : public ::testing::Test {
 protected:
  // Runs after every member below is initialised, so the services can point at them. The project
  // is created, given a nested test and listed, which gives a later deletion an open project,
  // tests and a list entry to clear.
  ProjectDeletion() {
    ProjectManagerServices services;
    services.mainExecutor = &main;
    services.files = &files;
    services.observeDidBecomeActive = projects::internal::neverActivated;
    services.presence = &presence;
    services.authoring = &authoring;
    services.schemaCompatibility = &schema;
    services.setSchedulerProject = [this](const std::optional<fs::path>& folder) { schedulerProject = folder; };
    services.removeSyncState = [this](const std::string& name) { removedSyncStates.push_back(name); };
    services.removeProjectFolder = [this](const fs::path& folder) {
      // Throws before touching the disk, so a simulated failure leaves the folder whole.
      if (removalFails) throw base::FileError("Permission denied");
      files.removeItem(folder);
    };
    model = ProjectManagerViewModel::create(services);
    model->createProject("Shop App", *editor);
    model->saveTests({internal::nestedTest("a", 2)}, *model->project.value());
    model->refreshAvailableProjects();
  }

  // Gives back the error that deletion raised. Other exception types pass through and fail the
  // test.
  LocalProjectDeletionError refusal(const std::string& typed) {
    try {
      model->deleteProject(typed, *editor);
    } catch (const LocalProjectDeletionError& error) {
      return error;
    }
    ADD_FAILURE() << "deletion was not refused";
    // Reached only when deletion went through. The failure is already recorded, so this value just
    // satisfies the return type and cannot make a test pass.
    return LocalProjectDeletionError::of(LocalProjectDeletionError::Kind::noProjectLoaded);
  }

  testing::TemporaryHome home;
  base::ManualClock clock;
  fs::path baseRoot = home.dataHome() / "Quarnel";
  testing::TestInstance instance{baseRoot, clock};
  instances::ProjectPresenceRegistry presence{baseRoot, instance.identity, instance.bus, [] { return true; }, clock};
  ProjectFileManager files{currentProjectsRoot, nullptr};
  testing::ManualExecutor main;
  model::SchemaCompatibilityCenter schema{main};
  BusyAuthoring authoring;
  std::shared_ptr<ProjectEditor> editor = std::make_shared<ProjectEditor>();
  // Starts with a value, so that an empty optional later can only come from the callback.
  std::optional<fs::path> schedulerProject = fs::path("set");
  std::vector<std::string> removedSyncStates;
  bool removalFails = false;
  // Declared after the objects its services point at, so the fixture lets go of it before they are
  // destroyed.
  std::shared_ptr<ProjectManagerViewModel> model;
  fs::path folder = currentProjectsRoot() / "Shop App";
};

using Kind = LocalProjectDeletionError::Kind;

TEST_F(ProjectDeletion, TheTypedPhraseIsTrimmedAndComparedExactly) {
  EXPECT_TRUE(confirmsDeletion("  delete Shop App\n", "Shop App"));
  // The typed text has the precomposed letter (bytes C3 A9), the project name a plain "e" followed
  // by a combining accent (CC 81).
  EXPECT_TRUE(confirmsDeletion("delete Caf\xC3\xA9", "Cafe\xCC\x81"));  // canonically equivalent
  // Wrong case, a doubled inner space, a cut-off name and no text: trimming forgives only the two
  // ends.
  for (const char* typed : {"Delete Shop App", "delete  Shop App", "delete Shop", ""}) {
    SCOPED_TRACE(typed);
    auto error = refusal(typed);
    EXPECT_EQ(error.kind(), Kind::confirmationMismatch);
    EXPECT_STREQ(error.what(), "Confirmation must exactly match: delete Shop App");
  }
  editor->isQueuedRunActive = true;
  EXPECT_EQ(refusal("wrong").kind(), Kind::confirmationMismatch);  // the phrase is checked first
  EXPECT_EQ(refusal("delete Shop App").kind(), Kind::userBusyPlaying);
  editor->isQueuedRunActive = false;
  // A queued run and an authoring session each block deletion on their own, so the run flag is
  // cleared before this one is tried.
  authoring.active = 1;
  EXPECT_EQ(refusal("delete Shop App").kind(), Kind::userBusyPlaying);
  EXPECT_TRUE(fs::exists(folder));
}

TEST_F(ProjectDeletion, AnotherWindowWithTheProjectOpenRefuses) {
  // A second presence with its own identity, sharing the base folder and the bus, plays the other
  // window. The message counts 1, so the deleting window does not count itself.
  auto identity = instances::InstanceIdentity::make(::getpid());
  instances::ProjectPresenceRegistry other{baseRoot, identity, instance.bus, [] { return true; }, clock};
  other.registerProject(folder, base::Uuid::random());
  auto error = refusal("delete Shop App");
  EXPECT_EQ(error.kind(), Kind::otherWindowsHaveProjectOpen);
  EXPECT_STREQ(error.what(), "Another Quarnel window still has this project open (1); close it and try again.");
}

TEST_F(ProjectDeletion, FoldersOutsideTheRootOrNotRegisteredAreRefused) {
  // The project folder swapped for a link to a folder elsewhere.
  fs::path elsewhere = home.root() / "elsewhere";
  fs::rename(folder, elsewhere);
  // The path still reads as a child of the projects root, but it leads outside, so the name alone
  // must not be enough to allow deletion.
  fs::create_directory_symlink(elsewhere, folder);
  EXPECT_EQ(refusal("delete Shop App").kind(), Kind::pathNotInsideProjectsDirectory);
  EXPECT_TRUE(fs::exists(elsewhere / "metadata.json"));
  // Removes the link only, so the real folder can move back to its place.
  fs::remove(folder);
  fs::rename(elsewhere, folder);

  // The registered folder of the name is another folder than the loaded one.
  fs::path copy = currentProjectsRoot() / "Copy";
  fs::copy(folder, copy, fs::copy_options::recursive);
  // The copied record still carries the name "Shop App". With the original record gone, the copy
  // is the folder that answers to the name, while the model still has the original loaded.
  fs::remove_all(folder / "metadata.json");
  EXPECT_EQ(refusal("delete Shop App").kind(), Kind::pathDoesNotMatchRegisteredProject);
  EXPECT_TRUE(fs::exists(copy));
}

TEST_F(ProjectDeletion, AFailedRemovalKeepsTheProjectOpenAndPresent) {
  removalFails = true;
  auto error = refusal("delete Shop App");
  EXPECT_EQ(error.kind(), Kind::filesystemFailed);
  EXPECT_STREQ(error.what(), "Could not delete the project folder: Permission denied");
  // Detaching must wait until the folder is really gone: after a failed removal the project, the
  // scheduler's folder and the window's presence are all as before.
  EXPECT_TRUE(model->project.value());
  EXPECT_EQ(schedulerProject, folder);
  EXPECT_EQ(presence.boundProjectPath(), instances::ProjectPresenceRegistry::standardizedPath(folder));
}

TEST_F(ProjectDeletion, ASuccessfulDeletionRemovesTheFolderAndDetachesEverything) {
  // Gives the model a per-project entry, so the emptiness check further down has something to
  // prove.
  model->iosProjectPaths["Shop App"] = "/x";
  // Links the project carries (from a repository or an archive) go as links, never followed.
  const fs::path elsewhere = home.root() / "Elsewhere";
  base::ensureDirectory(elsewhere / "Sessions");
  base::writeFileAtomically(elsewhere / "Sessions" / "keep.txt", "mine");
  fs::create_directory_symlink(elsewhere, folder / "Captures");
  // This second link leads straight to the folder holding keep.txt, so following either link
  // during removal would destroy that file.
  fs::create_directory_symlink(elsewhere / "Sessions", folder / "History");
  model->deleteProject(" delete Shop App ", *editor);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(base::readFile(elsewhere / "Sessions" / "keep.txt"), "mine");
  EXPECT_TRUE(fs::exists(currentProjectsRoot()));
  EXPECT_FALSE(model->project.value());
  EXPECT_FALSE(editor->currentProject);
  EXPECT_TRUE(editor->tests.empty());
  EXPECT_EQ(schedulerProject, std::nullopt);
  EXPECT_EQ(removedSyncStates, std::vector<std::string>{"Shop App"});
  EXPECT_TRUE(model->iosProjectPaths.empty());
  EXPECT_EQ(model->availableProjects.value().count("Shop App"), 0u);
  EXPECT_FALSE(presence.boundProjectPath());
  // With nothing loaded even the right phrase is refused, so repeating a deletion is reported and
  // not silently accepted.
  EXPECT_EQ(refusal("delete Shop App").kind(), Kind::noProjectLoaded);
}

}  // namespace
}  // namespace quarnel::projects

namespace quarnel::projects {
namespace {

TEST_F(ProjectDeletion, TheSheetEnablesDeletionOnlyForThePhraseAndShowsRefusals) {
  bool settingsClosed = false;
  // The given name is a fallback. While a project is loaded the sheet uses that project's name, as
  // the next checks show.
  ProjectDeletionSheetModel sheet(*model, *editor, "Given Name", [&settingsClosed] { settingsClosed = true; });
  sheet.open();
  EXPECT_EQ(sheet.confirmationPhrase(), "delete Shop App");
  EXPECT_EQ(sheet.explanation(),
            "This permanently removes the project folder and all local tests and data for \"Shop App\". Cloud backups on the "
            "server are not deleted; you can restore from Manage Backups if needed.");
  sheet.confirmationText = "Delete Shop App";
  EXPECT_FALSE(sheet.isDeleteEnabled());
  sheet.confirm();  // Return while disabled does nothing
  EXPECT_TRUE(sheet.isPresented);
  EXPECT_TRUE(fs::exists(folder));

  sheet.confirmationText = "  delete Shop App\n";
  EXPECT_TRUE(sheet.isDeleteEnabled());
  editor->isQueuedRunActive = true;
  sheet.confirm();
  // A refusal by the model becomes text in the sheet, which stays open with the typed phrase kept
  // so the user can retry.
  EXPECT_EQ(sheet.attemptError, "Stop test playback or authoring before deleting this project.");
  EXPECT_TRUE(sheet.isPresented);
  EXPECT_EQ(sheet.confirmationText, "  delete Shop App\n");

  sheet.cancel();
  // Opening again starts afresh, with neither the old phrase nor the old error.
  sheet.open();
  EXPECT_TRUE(sheet.confirmationText.empty());
  EXPECT_FALSE(sheet.attemptError);

  editor->isQueuedRunActive = false;
  sheet.confirmationText = "delete Shop App";
  sheet.confirm();
  EXPECT_FALSE(sheet.isPresented);
  EXPECT_TRUE(settingsClosed);
  EXPECT_FALSE(fs::exists(folder));

  // No project any more: the texts use the name the settings sheet was given.
  sheet.open();
  // The phrase now matches the fallback name, so the button is enabled and the refusal comes from
  // the model.
  EXPECT_EQ(sheet.confirmationPhrase(), "delete Given Name");
  sheet.confirmationText = "delete Given Name";
  sheet.confirm();
  EXPECT_EQ(sheet.attemptError, "No project is loaded.");
}

}  // namespace
}  // namespace quarnel::projects
