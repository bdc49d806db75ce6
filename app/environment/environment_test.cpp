/*
 * Checks the environment layer against real files, a stored selection and captured log lines:
 * which deployment a stored value selects, where the data roots then lie, which folders are
 * created or moved, and how a log line is put together. Tests that touch the disk or the selection
 * hold a TemporaryHome while they run and compare paths below it. The signed-in user's identifier
 * and the log sink outlive a single test, so a test that changes one clears or restores it before
 * it ends.
 */
#include "app/environment/environment.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "app/environment/testing/test_support.hpp"

namespace quarnel::environment {
namespace {
namespace fs = std::filesystem;
using test::selectEnvironment;

TEST(EnvironmentSelection, OnlyExactDevOrQaLeaveProduction) {
  testing::TemporaryHome home;
  EXPECT_EQ(selectedEnvironment(), QuarnelEnvironment::prod);  // nothing stored
  struct Case { const char* stored; QuarnelEnvironment want; };
  for (auto [stored, want] : std::vector<Case>{{"prod", QuarnelEnvironment::prod}, {"Prod", QuarnelEnvironment::prod},
                                               {"DEV", QuarnelEnvironment::prod}, {"staging", QuarnelEnvironment::prod},
                                               {"dev", QuarnelEnvironment::dev}, {"qa", QuarnelEnvironment::qa}}) {
    // Names the stored text in a failure, since the loop runs the same expectation for each case.
    SCOPED_TRACE(stored);
    selectEnvironment(stored);
    EXPECT_EQ(selectedEnvironment(), want);
  }
  // The parser reports no match instead of falling back; turning an unknown text into prod is left
  // to selectedEnvironment.
  EXPECT_EQ(environmentFromRawValue("Dev"), std::nullopt);
  EXPECT_EQ(badge(QuarnelEnvironment::qa), "QA");
}

TEST(DataRoots, EnvironmentRootSitsUnderEnvsExceptForProduction) {
  testing::TemporaryHome home;
  auto base = home.dataHome() / "Quarnel";
  EXPECT_EQ(applicationSupportRoot(), base);
  EXPECT_EQ(dataRoot(), base);
  // `base` was taken before the switch and still fits afterwards: only dataRoot follows the
  // selection, which is read again on the next call without any reload.
  selectEnvironment("qa");
  EXPECT_EQ(dataRoot(), base / "Envs" / "qa");
  setCurrentUserId("user-1");
  EXPECT_EQ(userDataRoot(), base / "Envs" / "qa" / "Users" / "user-1");
  // Also keeps "user-1" from reaching the tests that run after this one in the same process.
  setCurrentUserId(std::nullopt);
  EXPECT_EQ(userDataRoot(), base / "Envs" / "qa");
}

TEST(DataRoots, WebsiteUrlsFollowTheSelectedEnvironment) {
  testing::TemporaryHome home;
  // A default-constructed value already carries the origins expected below; the selection alone
  // decides which one is returned.
  const ServiceEndpoints published;
  EXPECT_EQ(websiteBaseURL(published), "https://quarnel.app");
  selectEnvironment("dev");
  EXPECT_EQ(websiteBaseURL(published), "https://dev.quarnel.app");
  EXPECT_EQ(docsURL(published), "https://dev.quarnel.app/docs");
}

TEST(StandardFolders, WithoutAUserTheyLieInTheEnvironmentRoot) {
  testing::TemporaryHome home;
  setCurrentUserId(std::nullopt);
  auto base = applicationSupportRoot();
  // The base must exist first, because an ofstream creates the file but not its parent folders.
  fs::create_directories(base);
  std::ofstream(base / "Locks") << "not a folder";
  ensureDataDirectories();
  for (const char* name : {"AgentImports", "CursorImports", "Projects", "UserDefinedInteractions", "Schedules",
                           "Triggers", "Processed"}) {
    EXPECT_TRUE(fs::is_directory(base / name)) << name;
  }
  // The file in the way survives, and the folders checked above exist all the same, so one blocked
  // name does not stop the others from being created.
  EXPECT_TRUE(fs::is_regular_file(base / "Locks"));
  // CloudSync is a folder for signed-in users only; the next test expects it once an identifier is
  // set.
  EXPECT_FALSE(fs::exists(base / "CloudSync"));
}

TEST(StandardFolders, WithAUserTheyLieInTheUsersFolder) {
  testing::TemporaryHome home;
  setCurrentUserId("u1");
  ensureDataDirectories();
  auto user = dataRoot() / "Users" / "u1";
  for (const char* name : {"Projects", "UserDefinedInteractions", "CloudSync", "Schedules", "Triggers", "Processed"}) {
    EXPECT_TRUE(fs::is_directory(user / name)) << name;
    // The second check would catch folders made in both places, which the first alone would let
    // pass.
    EXPECT_FALSE(fs::exists(dataRoot() / name)) << name;
  }
  setCurrentUserId(std::nullopt);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own home. No
// selection is stored there, so the environment root equals the base root, and `user` is the
// folder that userDataRoot yields for "u1".
class SharedDataMove : public ::testing::Test {
 protected:
  void SetUp() override { setCurrentUserId("u1"); }
  void TearDown() override { setCurrentUserId(std::nullopt); }
  // The content is the file's own name, so two files touched under the same name are identical.
  void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << path.filename().string();
  }
  // Must stay above `shared` and `user`: members are initialised in declaration order, and both
  // paths have to be computed while the temporary home is in place.
  testing::TemporaryHome home;
  fs::path shared = applicationSupportRoot();
  fs::path user = applicationSupportRoot() / "Users" / "u1";
};

TEST_F(SharedDataMove, MovesEverythingButHiddenEntriesAndNeverOverwrites) {
  fs::create_directories(shared / "Projects" / "Alpha");
  touch(shared / "UserDefinedInteractions" / "t.json");
  touch(shared / "UserDefinedInteractions" / "other.json");
  touch(shared / "Schedules" / ".DS_Store");
  touch(user / "UserDefinedInteractions" / "t.json");
  // Makes the user's copy differ from the shared one. After touch both hold "t.json", and an
  // overwrite could not be told from a file left alone.
  std::ofstream(user / "UserDefinedInteractions" / "t.json") << "mine";
  migrateSharedDataToUserRoot();
  EXPECT_TRUE(fs::is_directory(user / "Projects" / "Alpha"));
  EXPECT_TRUE(fs::exists(user / "UserDefinedInteractions" / "other.json"));
  EXPECT_TRUE(fs::exists(shared / "UserDefinedInteractions" / "t.json"));  // name taken: stays
  std::ifstream kept(user / "UserDefinedInteractions" / "t.json");
  std::string text((std::istreambuf_iterator<char>(kept)), {});
  EXPECT_EQ(text, "mine");
  EXPECT_TRUE(fs::exists(shared / "Schedules" / ".DS_Store"));
  EXPECT_FALSE(fs::exists(user / "Triggers"));  // nothing to move: no folder made
}

TEST_F(SharedDataMove, AUserWithAProjectFolderGetsNothingMoved) {
  // One folder inside the user's Projects counts as a project and holds back the whole move, not
  // just that of Projects.
  fs::create_directories(user / "Projects" / "Mine");
  touch(shared / "UserDefinedInteractions" / "t.json");
  migrateSharedDataToUserRoot();
  EXPECT_TRUE(fs::exists(shared / "UserDefinedInteractions" / "t.json"));
}

TEST_F(SharedDataMove, AProjectsFolderHoldingOnlyFilesStillMoves) {
  // A plain file in Projects is no project, so the move still goes ahead.
  touch(user / "Projects" / ".DS_Store");
  touch(shared / "Triggers" / "go.json");
  migrateSharedDataToUserRoot();
  EXPECT_TRUE(fs::exists(user / "Triggers" / "go.json"));
}

TEST(LegacyContainer, AbsentWhenTheFolderIsMissing) {
  testing::TemporaryHome home;
  EXPECT_EQ(legacyContainerDocumentsURL(), std::nullopt);
  auto path = home.home() / "Library/Containers" / std::string(kLegacySandboxedBundleIdentifier) / "Data/Documents";
  fs::create_directories(path);
  EXPECT_EQ(legacyContainerDocumentsURL(), path);
}

TEST(Logger, PutsTheLevelSignBeforeTheMessage) {
  auto sink = std::make_shared<test::CapturingSink>();
  auto previous = base::setLogSink(sink);
  QuarnelLogger::warning("[Bootstrap] careful");
  QuarnelLogger::network("[Http] GET x", QuarnelLogNamespace::api);
  // The earlier sink goes back before the checks, so that whatever is logged later no longer lands
  // in this one.
  base::setLogSink(previous);
  // No namespace was passed, so the default, auth, supplies "[Auth]"; "[Bootstrap]" is simply part
  // of the message.
  EXPECT_NE(sink->lines().find("[Auth] \u26A0\uFE0F [Bootstrap] careful"), std::string::npos) << sink->lines();
  EXPECT_NE(sink->lines().find("[API] \U0001F310 [Http] GET x"), std::string::npos) << sink->lines();
}

TEST(Logger, EachNamespaceLogsUnderTheCategoryOfItsName) {
  for (auto ns : {QuarnelLogNamespace::auth, QuarnelLogNamespace::profile, QuarnelLogNamespace::api,
                  QuarnelLogNamespace::upload, QuarnelLogNamespace::storage, QuarnelLogNamespace::generation,
                  QuarnelLogNamespace::debug}) {
    // A new sink for each namespace lets the check below demand position 0: the captured text must
    // begin with the category, with nothing left from the round before.
    auto sink = std::make_shared<test::CapturingSink>();
    auto previous = base::setLogSink(sink);
    QuarnelLogger::info("[Probe] note", ns);
    base::setLogSink(previous);
    EXPECT_EQ(sink->lines().find("[" + std::string(logCategory(ns)) + "] \u2139\uFE0F [Probe] note"), 0u) << sink->lines();
  }
}

TEST(Logger, NamespacesAreMadeFromTheirExactRawText) {
  struct Case {
    const char* text;
    std::optional<QuarnelLogNamespace> want;
  };
  for (const auto& [text, want] : std::vector<Case>{{"Auth", QuarnelLogNamespace::auth},
                                                     {"API", QuarnelLogNamespace::api},
                                                     {"Generation", QuarnelLogNamespace::generation},
                                                     {"Debug", QuarnelLogNamespace::debug},
                                                     {"auth", std::nullopt},
                                                     {"Api", std::nullopt},
                                                     {"Debug ", std::nullopt},
                                                     {"Platform", std::nullopt},
                                                     {"", std::nullopt}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(logNamespaceFromRawValue(text), want);
  }
}

}  // namespace
}  // namespace quarnel::environment
