/*
 * Checks the row texts as a table, then drives the row and modal models through a real
 * CloudSyncViewModel against a scripted backend, a timeline moved by hand and a temporary home.
 * Work started by the models is finished by the timeline, so a test acts, calls runDue and then
 * looks. Reloads are proved by counting the list requests that reached the backend.
 */
#include "app/sync/backup_management.hpp"

#include <gtest/gtest.h>

#include "app/sync/testing/sync_world.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::sync {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::SyncWorld;
using testing::writeFile;

// A fixed present keeps texts such as "5 min. ago" exact.
const base::Date kNow = *base::parseIso8601("2026-12-14T14:18:37Z");

TEST(ProjectRowStatus, LineAndColourForEveryKindOfEntry) {
  // The lambda takes the last backup before the last sync, while SyncedProjectInfo is filled the
  // other way round.
  auto cloud = [](std::int64_t count, std::optional<base::Date> backup = {}, std::optional<base::Date> sync = {}) {
    return SyncedProjectInfo{"Shop", sync, backup, count, {}};
  };
  const fs::path here = "/p/Shop";
  struct Case { ProjectEntry entry; CloudSyncStatus status; RowStatus want; };
  // A completed status does not decide the line: cloud(1) without dates still gives "1 backup".
  // cloud(2, kNow - 5min) uses the backup time, cloud(2, {}, kNow - 2h) falls back to the sync
  // time, and cloud(0, kNow, kNow) shows that a zero count beats both.
  for (const auto& [entry, status, want] : std::vector<Case>{
           {{"Shop", here, {}}, CloudSyncStatus::idle(), {"Not backed up", RowStatusColor::secondary}},
           {{"Shop", here, cloud(3)}, CloudSyncStatus::idle(), {"3 backups", RowStatusColor::green}},
           {{"Shop", here, cloud(1)}, CloudSyncStatus::completed(kNow), {"1 backup", RowStatusColor::green}},
           {{"Shop", here, cloud(2, kNow - 5min)}, CloudSyncStatus::idle(), {"Backed up 5 min. ago", RowStatusColor::green}},
           {{"Shop", here, cloud(2, {}, kNow - 2h)}, CloudSyncStatus::idle(), {"Backed up 2 hr. ago", RowStatusColor::green}},
           {{"Shop", here, cloud(0, kNow, kNow)}, CloudSyncStatus::idle(), {"Not backed up", RowStatusColor::secondary}},
           {{"Shop", {}, cloud(0)}, CloudSyncStatus::idle(), {"Cloud only • Not on this computer", RowStatusColor::orange}},
           {{"Shop", {}, cloud(2)}, CloudSyncStatus::failed("HTTP 500: x"), {"Failed: HTTP 500: x", RowStatusColor::red}},
           {{"Shop", here, {}}, CloudSyncStatus::uploading("a.zip"), {"Uploading a.zip...", RowStatusColor::blue}},
       }) {
    // The wanted text tells the cases apart in a failure, since every entry is called Shop.
    EXPECT_EQ(rowStatus(entry, status, kNow), want) << want.text;
  }
}

class BackupManagementTest : public ::testing::Test {
 protected:
  // Declared first so that it is destroyed last: the world keeps its files under this folder, and
  // the model uses the world's service.
  quarnel::testing::TemporaryHome home;
  SyncWorld world{std::make_shared<SyncWorld::Cloud>(home.root() / "objects"), home.root() / "mac"};
  std::unique_ptr<CloudSyncViewModel> model;

  void SetUp() override {
    // Two projects, so that one can be backed up while a row of the other is watched.
    writeFile(world.projects(), "Shop/test_A/test.json", R"({"name":"Log in"})");
    writeFile(world.projects(), "Cafe/test_A/test.json", R"({"name":"Order"})");
    world.signIn();
    model = std::make_unique<CloudSyncViewModel>(world.service, world.timeline, world.trackError());
  }
  void backUp(const std::string& name) {
    model->backupNow(world.projects() / name);
    world.timeline->runDue();
    // An ASSERT that fails here leaves only this helper; the calling test goes on.
    ASSERT_EQ(model->successMessage.value(), "Backup created successfully");
  }
  ProjectEntry entry(const std::string& name) {
    BackupModalModel modal(*model);
    for (auto& e : modal.unifiedProjects())
      if (e.name == name) return e;
    // An unknown name gives an empty entry, not a failure.
    return {};
  }
};

TEST_F(BackupManagementTest, ARowReloadsOnEveryExpansionAndAfterItsOwnBackupOnly) {
  backUp("Shop");
  UnifiedProjectRowModel row(entry("Shop"), *model);
  ASSERT_TRUE(row.showsCountButton());
  EXPECT_TRUE(row.showsBackupButton());
  EXPECT_FALSE(row.showsRestoreButton());
  // The count is cumulative, so each expectation includes the earlier requests: two openings make
  // 2, Shop's own backup 3, the first deletion 4.
  const auto lists = [&] { return world.backend().count("GET /sync/projects/Shop/backups"); };
  row.toggleExpanded();
  EXPECT_TRUE(row.isLoadingBackups.value());
  world.timeline->runDue();
  EXPECT_EQ(row.backups.value().size(), 1u);
  row.toggleExpanded();
  // Closed and opened again: the second opening asks the backend anew although a list is already
  // held.
  row.toggleExpanded();
  world.timeline->runDue();
  EXPECT_EQ(lists(), 2);

  world.timeline->advance(1s);  // a second backup gets its own name
  backUp("Cafe");               // another project: nothing reloads here
  EXPECT_EQ(lists(), 2);
  backUp("Shop");
  world.timeline->runDue();
  EXPECT_EQ(lists(), 3);
  EXPECT_EQ(row.backups.value().size(), 2u);
  row.toggleExpanded();  // collapsed: a completed backup waits for the next expansion
  world.timeline->advance(1s);
  backUp("Shop");
  // Shop now has three backups, but the collapsed row did not ask and still holds two.
  EXPECT_EQ(lists(), 3);

  // Delete reloads the row and then the projects, whether or not the deletion worked.
  auto first = row.backups.value().front();
  // One failing answer is queued, for the first deletion only. The row still grows from 2 to 3,
  // because the reload picks up the backup made while it was collapsed; the second deletion works
  // and leaves 2.
  world.backend().enqueue("DELETE /sync/projects/Shop/backups/" + first.filename,
                          quarnel::testing::BackendResponse{500, "", "application/json", {}, {}});
  row.deleteBackup(first);
  world.timeline->runDue();
  EXPECT_EQ(model->errorMessage.value(), "Delete failed: HTTP error 500");
  EXPECT_EQ(lists(), 4);
  EXPECT_EQ(row.backups.value().size(), 3u);
  row.deleteBackup(first);
  world.timeline->runDue();
  EXPECT_EQ(row.backups.value().size(), 2u);
}

TEST_F(BackupManagementTest, TheModalRestoresOnlyAChosenBackupIntoASingleFolder) {
  backUp("Shop");
  BackupModalModel modal(*model);
  EXPECT_EQ(modal.cloudRestoreMessage(), "This will download '' from the cloud to this computer.");
  modal.performRestore(true);  // nothing chosen: nothing happens
  world.timeline->runDue();
  // The message of the earlier backup is still there; a restore that had started would have
  // cleared it, as the later one does.
  EXPECT_EQ(model->successMessage.value(), "Backup created successfully");

  UnifiedProjectRowModel row(entry("Shop"), *model);
  row.toggleExpanded();
  world.timeline->runDue();
  // A folder that the backup does not hold: with merge false it must be gone after the restore.
  writeFile(world.projects(), "Shop/test_Local/test.json", "{}");
  modal.onRestoreBackup(entry("Shop"), row.backups.value().front());
  EXPECT_TRUE(modal.showingRestoreConfirm.value());
  modal.performRestore(false);
  // Checked before the timeline runs: the restore marks itself busy and clears the old message at
  // once.
  EXPECT_TRUE(model->isSyncing.value());
  EXPECT_FALSE(model->successMessage.value());
  world.timeline->runDue();
  EXPECT_EQ(model->successMessage.value(), "Restore completed successfully");
  EXPECT_FALSE(fs::exists(world.projects() / "Shop" / "test_Local"));

  // The backup chosen above is still stored, so the folder name alone causes the refusal.
  modal.projectToRestore = "../Shop";
  modal.performRestore(true);
  EXPECT_FALSE(model->isSyncing.value());

  // A cloud-only project: the confirmation names it, then it comes here.
  fs::remove_all(world.projects() / "Shop");
  model->loadProjects();
  world.timeline->runDue();
  auto cloudOnly = entry("Shop");
  ASSERT_FALSE(cloudOnly.localURL);
  UnifiedProjectRowModel cloudRow(cloudOnly, *model);
  EXPECT_TRUE(cloudRow.showsRestoreButton());
  EXPECT_FALSE(cloudRow.showsBackupButton());
  EXPECT_EQ(cloudRow.iconSymbol(), "cloud.fill");
  modal.onRestoreCloudProject(cloudOnly);
  EXPECT_EQ(modal.cloudRestoreMessage(), "This will download 'Shop' from the cloud to this computer.");
  modal.performCloudRestore();
  world.timeline->runDue();
  EXPECT_EQ(model->successMessage.value(), "'Shop' restored successfully");
  // The local folder was deleted above, so this file proves that the content came back from the
  // cloud.
  EXPECT_TRUE(fs::exists(world.projects() / "Shop" / "test_A" / "test.json"));
}

}  // namespace
}  // namespace quarnel::sync
