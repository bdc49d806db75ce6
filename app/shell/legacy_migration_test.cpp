/*
 * Checks the legacy copy against real files: a test lays out a legacy folder under a temporary
 * home, runs a pass, then looks at the returned counts and errors, the files at the destination
 * and the completion key. The fixture gives a test its own home and settings file, while the
 * signed-in user id and the environment selection live outside it and are put back after use. Both
 * decide the destination root, so a leftover value would send a later test's copies elsewhere.
 */
#include "app/shell/legacy_migration.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/environment/environment.hpp"
#include "base/user_defaults.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::shell {
namespace {
namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text = "{}") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// An earlier build's documents folder under a temporary home, and this build's data roots.
class LegacyMigrationTest : public ::testing::Test {
 protected:
  // The user id is global to the process; without this reset "user-7" would move the roots that
  // other tests expect directly under product().
  ~LegacyMigrationTest() override { environment::setCurrentUserId(std::nullopt); }

  fs::path legacy() const {
    return home.home() / "Library/Containers" / std::string(environment::kLegacySandboxedBundleIdentifier) /
           "Data/Documents";
  }
  fs::path product() const { return environment::applicationSupportRoot(); }

  // Declared before `defaults`, whose initializer takes its file path from this home.
  testing::TemporaryHome home;
  base::UserDefaults defaults{home.root() / "defaults.json"};
};

TEST_F(LegacyMigrationTest, WithoutALegacyFolderItIsDoneAtOnce) {
  auto result = migrateLegacyDataIfNeeded(defaults);
  EXPECT_FALSE(result.didMigrate);
  EXPECT_EQ(defaults.boolean(kDataMigrationCompletedKey), true);
  // A legacy folder appearing later is not looked at again.
  write(legacy() / "Shop/metadata.json");
  EXPECT_FALSE(migrateLegacyDataIfNeeded(defaults).didMigrate);
  EXPECT_FALSE(fs::exists(product() / "Projects/Shop"));
}

TEST_F(LegacyMigrationTest, CopiesProjectsImportsAndInteractionsIntoTheActiveUsersRoot) {
  environment::setCurrentUserId("user-7");
  fs::path user = product() / "Users/user-7";
  write(legacy() / "Shop/metadata.json", R"({"name":"Shop"})");
  write(legacy() / "Shop/Log in/test.json");
  write(legacy() / "Taken/metadata.json", "legacy");
  write(user / "Projects/Taken/metadata.json", "current");
  write(legacy() / "Scratch/notes.txt");             // no project record
  write(legacy() / ".Hidden/metadata.json");         // hidden
  write(legacy() / "CursorImports/metadata.json");   // the imports folder is not a project
  write(legacy() / "CursorImports/login.json");
  write(legacy() / "UserDefinedInteractions/.swipe.json");
  write(legacy() / "notes.txt");

  auto result = migrateLegacyDataIfNeeded(defaults);
  EXPECT_TRUE(result.didMigrate);
  // Only Shop counts: Taken already exists at its destination, Scratch has no metadata.json,
  // .Hidden is hidden and CursorImports holds imports. None of these skips is an error.
  EXPECT_EQ(result.migratedProjectCount, 1);
  EXPECT_TRUE(result.errors.empty());
  EXPECT_TRUE(fs::exists(user / "Projects/Shop/Log in/test.json"));
  // Existence would prove nothing here, since the test created this file itself; its text shows
  // that the legacy one did not replace it.
  std::ifstream taken(user / "Projects/Taken/metadata.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "current");
  for (const char* absent : {"Scratch", ".Hidden", "CursorImports"}) EXPECT_FALSE(fs::exists(user / "Projects" / absent)) << absent;
  // Agent imports go to the drop folder of the product folder, whoever is signed in.
  EXPECT_TRUE(fs::exists(product() / "CursorImports/login.json"));
  // A leading dot rules out a project folder, but not a file among the interactions.
  EXPECT_TRUE(fs::exists(user / "UserDefinedInteractions/.swipe.json"));
  // Copied, not moved.
  EXPECT_TRUE(fs::exists(legacy() / "Shop/metadata.json"));
  EXPECT_EQ(defaults.boolean(kDataMigrationCompletedKey), true);
}

TEST_F(LegacyMigrationTest, FailedCopiesAreListedAndThePassStillCounts) {
  write(legacy() / "Shop/metadata.json");
  write(legacy() / "Bank/metadata.json");
  // A file where the projects folder belongs makes every project copy fail.
  write(product() / "Projects", "not a folder");
  auto result = migrateLegacyDataIfNeeded(defaults);
  EXPECT_TRUE(result.didMigrate);
  EXPECT_EQ(result.migratedProjectCount, 0);
  ASSERT_EQ(result.errors.size(), 2u);
  for (const auto& error : result.errors) EXPECT_TRUE(error.starts_with("Failed to migrate project '")) << error;
  EXPECT_EQ(defaults.boolean(kDataMigrationCompletedKey), true);
}

TEST_F(LegacyMigrationTest, ADevelopmentEnvironmentGetsItsOwnRoot) {
  base::UserDefaults::standard().setString(environment::kEnvironmentSelectionKey, "dev");
  write(legacy() / "Shop/metadata.json");
  EXPECT_EQ(migrateLegacyDataIfNeeded(defaults).migratedProjectCount, 1);
  EXPECT_TRUE(fs::exists(product() / "Envs/dev/Projects/Shop/metadata.json"));
  // The selection was written to the standard defaults, not to the fixture's `defaults`, and the
  // fixture's destructor resets only the user id, so the test puts this back itself.
  base::UserDefaults::standard().setString(environment::kEnvironmentSelectionKey, "prod");
}

}  // namespace
}  // namespace quarnel::shell
