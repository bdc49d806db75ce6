/*
 * Checks the list and count functions on plain values, then the view model against a simulated
 * service world. Work queued on the world's timeline runs only when a test calls `runDue`, so a
 * test can look at the state both before and after the callbacks arrive.
 */
#include "app/sync/cloud_sync_view_model.hpp"

#include <gtest/gtest.h>

#include "app/sync/testing/sync_world.hpp"
#include "base/error.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::sync {
namespace {
namespace fs = std::filesystem;
using testing::SyncWorld;
using testing::writeFile;

SyncedProjectInfo cloudProject(const std::string& name, std::int64_t backups) {
  return SyncedProjectInfo{name, std::nullopt, std::nullopt, backups, {}};
}

TEST(UnifiedProjects, LocalAndCloudProjectsMatchByExactNameAndSortIgnoringCase) {
  struct Case {
    std::vector<std::string> local;
    std::vector<SyncedProjectInfo> cloud;
    std::vector<std::string> names;
    std::string count;
  };
  // In the last case "app" and "App" do not match, so they are two entries, yet they tie in the
  // case-blind sort; the stable sort then keeps the local one first.
  for (const auto& [local, cloud, names, count] : std::vector<Case>{
           {{}, {}, {}, "0 of 0 backed up"},
           {{"Alpha", "Gamma"}, {cloudProject("Alpha", 3), cloudProject("beta", 0)}, {"Alpha", "beta", "Gamma"}, "1 of 3 backed up"},
           {{"app"}, {cloudProject("App", 1)}, {"app", "App"}, "1 of 2 backed up"},
       }) {
    std::vector<fs::path> folders;
    for (const auto& name : local) folders.push_back(fs::path("/projects") / name);
    auto entries = unifiedProjects(folders, cloud);
    std::vector<std::string> got;
    for (const auto& entry : entries) got.push_back(entry.name);
    EXPECT_EQ(got, names);
    EXPECT_EQ(backedUpCountText(entries), count);
  }
  auto entries = unifiedProjects({"/projects/app"}, {cloudProject("App", 1)});
  EXPECT_TRUE(entries[0].localURL && !entries[0].cloudInfo);  // "app" here, "App" only in the cloud
  EXPECT_TRUE(!entries[1].localURL && entries[1].cloudInfo);
}

TEST(CloudBackupsCardFigures, CountsProjectsAndAddsTheirBackups) {
  EXPECT_EQ(CloudBackupsCard::of({}).projectCount, 0u);
  auto card = CloudBackupsCard::of({cloudProject("A", 2), cloudProject("B", 0), cloudProject("C", 5)});
  EXPECT_EQ(card.projectCount, 3u);
  EXPECT_EQ(card.backupCount, 7);
}

// Members are built in the order declared: `world` takes its paths from `home`, so `home` has to
// come first, and it is also destroyed after `world`.
class CloudSyncViewModelTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  SyncWorld world{std::make_shared<SyncWorld::Cloud>(home.root() / "objects"), home.root() / "mac"};
  std::vector<std::string> analytics;
};

// A model that could not report a failed backup is not made.
TEST_F(CloudSyncViewModelTest, IsNotMadeWithoutItsErrorReport) {
  try {
    CloudSyncViewModel model(world.service, world.timeline, {});
    ADD_FAILURE() << "made without analytics' error report";
  } catch (const Error& refused) {
    EXPECT_STREQ(refused.what(), "CloudSyncViewModel needs analytics' error report");
  }
}

TEST_F(CloudSyncViewModelTest, MirrorsTheServiceAtOnceAndLaterChangesOneTurnAfter) {
  world.signIn();
  CloudSyncViewModel model(world.service, world.timeline, world.trackError());
  EXPECT_TRUE(model.isAvailable.value());
  // Changes the service at once but only queues the mirror's update, so the model still reads true
  // until `runDue`.
  world.service->handleAuthChange(false);
  EXPECT_TRUE(model.isAvailable.value());
  world.timeline->runDue();
  EXPECT_FALSE(model.isAvailable.value());
}

TEST_F(CloudSyncViewModelTest, BackupNowCountsCompletedBackupsAndReportsFailures) {
  // "Shop" has a test folder to archive; "Empty" holds only a settings file, which gives the
  // failure examined further down.
  writeFile(world.projects(), "Shop/test_A/test.json", "{}");
  writeFile(world.projects(), "Empty/settings.json", "{}");
  world.signIn();
  CloudSyncViewModel model(world.service, world.timeline,
                           [&](const std::string& area, const std::string& code) { analytics.push_back(area + "/" + code); });
  // Two rounds of the same project show that the generation counts completed backups, while the
  // last name stays "Shop" and the cloud still lists one project.
  for (int i = 0; i < 2; ++i) {
    model.backupNow(world.projects() / "Shop");
    EXPECT_TRUE(model.isSyncing.value());
    world.timeline->runDue();
  }
  EXPECT_EQ(model.successMessage.value(), "Backup created successfully");
  EXPECT_EQ(model.backupCompletedGeneration.value(), 2);
  EXPECT_EQ(model.lastBackupCompletedProjectName.value(), "Shop");
  EXPECT_FALSE(model.isSyncing.value());
  ASSERT_EQ(model.syncedProjects.value().size(), 1u);

  model.backupNow(world.projects() / "Empty");
  world.timeline->runDue();
  EXPECT_EQ(model.errorMessage.value(), "Backup failed: No data found to archive");
  // The message from the earlier rounds is gone because each backup clears both messages as it
  // starts.
  EXPECT_FALSE(model.successMessage.value());
  EXPECT_EQ(model.backupCompletedGeneration.value(), 2);
  // Exactly one report: the two successful rounds added none.
  EXPECT_EQ(analytics, (std::vector<std::string>{"cloudsync/backup_failed"}));
  EXPECT_EQ(world.service->status("Empty"), CloudSyncStatus::failed("No data found to archive"));

  // Loading clears only the error; the list of local folders is sorted by code point.
  model.loadProjects();
  world.timeline->runDue();
  EXPECT_FALSE(model.errorMessage.value());
  fs::create_directories(world.projects() / "alpha");
  std::vector<std::string> names;
  for (const auto& folder : model.localProjectNames()) names.push_back(folder.filename().string());
  // Upper-case letters have lower code points than lower-case ones, so "Shop" comes before
  // "alpha", unlike in the unified list, which ignores case.
  EXPECT_EQ(names, (std::vector<std::string>{"Empty", "Shop", "alpha"}));
}

TEST_F(CloudSyncViewModelTest, RestoresRefuseNamesThatAreNoSingleFolder) {
  world.signIn();
  CloudSyncViewModel model(world.service, world.timeline, world.trackError());
  for (const char* name : {"", ".", "..", "a/b", "../../etc"}) {
    model.restoreCloudProject(name);
    world.timeline->runDue();
    ASSERT_TRUE(model.errorMessage.value()) << name;
    EXPECT_TRUE(model.errorMessage.value()->starts_with("Restore failed: ")) << name;
  }
  // The names are refused before the service is asked for anything, so neither a backup listing
  // nor a download address was requested.
  EXPECT_EQ(world.backend().count("GET /sync/projects/*"), 0);
  EXPECT_TRUE(world.backend().requests("POST /sync/download-url").empty());
  // Set by hand because a refused restore leaves no success message; otherwise the check that
  // `clearMessages` empties it would prove nothing.
  model.successMessage.set("kept");
  model.clearMessages();
  EXPECT_FALSE(model.errorMessage.value());
  EXPECT_FALSE(model.successMessage.value());
}

}  // namespace
}  // namespace quarnel::sync
