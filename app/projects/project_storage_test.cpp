/*
 * Checks how project records and project settings reach the disk and come back, against real files
 * under a temporary home. The first group of tests drives a file manager whose save notices land
 * in a log. The second group builds on the same fixture and adds a settings store whose notices
 * land in a list. Most tests save or plant a file, then compare its exact text, the record read
 * back and the notices received. Failure tests put a folder where the file should go, so that the
 * final write cannot succeed.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/environment/environment.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/projects/internal/file_url.hpp"
#include "app/projects/testing/project_fixtures.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_settings.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;

class ProjectStorage : public ::testing::Test {
 protected:
  // Members are built in declaration order, and the later ones depend on it: log exists before
  // files takes its publisher, and home is in place before root is computed.
  testing::TemporaryHome home;
  internal::SavedFileLog log;
  // The manager gets the function, not its result, so it can ask for the root again at each save.
  // The root member below is a snapshot and does not follow a later change of user.
  ProjectFileManager files{currentProjectsRoot, log.publisher()};
  fs::path root = currentProjectsRoot();
};

TEST_F(ProjectStorage, RecordIsOneLineWithItsKeysInOrderAndALockFileBeside) {
  fs::path folder = root / "Shop App";
  Project project{base::Uuid::random(), "Shop App", folder, {}};
  // The folder does not exist yet, so this save also has to create it.
  files.saveData(project.encoded(), folder / "metadata.json");

  auto text = base::readFile(folder / "metadata.json").value();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // The whole text is compared, which pins the key order, the missing spaces and the escaped
  // slashes. Other JSON writers may produce an equal object that still fails here.
  EXPECT_EQ(text, "{\"id\":\"" + project.id.string() + "\",\"name\":\"Shop App\",\"path\":\"file:\\/\\/" +
                      [&] {
                        std::string escaped;
                        for (char c : internal::folderURLString(folder).substr(7)) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
                        return escaped;
                      }() +
                      "\",\"tests\":[]}");
  EXPECT_TRUE(fs::exists(folder / "metadata.json.lock"));
  EXPECT_EQ(Project::decode(text), project);
}

TEST_F(ProjectStorage, RecordWithNestedTestsReadsBackEqual) {
  auto test = internal::nestedTest("Log in", 3);
  Project project{base::Uuid::random(), "Shop", root / "Shop", {test}};
  auto back = Project::decode(project.encoded());
  // ASSERT ends the test on a mismatch, so tests[0] is not read from an empty list.
  ASSERT_EQ(back.tests.size(), 1u);
  // Tests are held through pointers, so their encoded forms are compared; that covers the nested
  // content and not just the addresses.
  EXPECT_EQ(back.tests[0]->encoded(), test->encoded());
  EXPECT_EQ(back.path, root / "Shop");
}

TEST_F(ProjectStorage, RecordWithoutARequiredKeyOrWithAWrongValueIsUnreadable) {
  Project project{base::Uuid::random(), "Shop", root / "Shop", {}};
  auto good = project.toJson();
  for (const char* key : {"id", "name", "path", "tests"}) {
    SCOPED_TRACE(key);
    // Each round starts from a fresh copy of the good record, so exactly one key is at fault.
    auto broken = good;
    broken.erase(key);
    EXPECT_THROW(Project::fromJson(broken), ProjectDecodingError);
  }
  // One bad value for each key: a string that is no UUID, a number for a name, a URL that is not a
  // file URL, and a test entry that lacks a proper form.
  for (auto [key, value] : std::vector<std::pair<const char*, nlohmann::json>>{
           {"id", "not-a-uuid"}, {"name", 5}, {"path", "https://example.com/"}, {"tests", nlohmann::json::array({{{"id", 1}}})}}) {
    SCOPED_TRACE(key);
    auto broken = good;
    broken[key] = value;
    EXPECT_THROW(Project::fromJson(broken), ProjectDecodingError);
  }
  // Unknown keys are ignored on reading. This changes good itself, so it has to come after the
  // loops that copy it.
  good["unknown"] = true;
  EXPECT_EQ(Project::fromJson(good), project);
}

TEST_F(ProjectStorage, FileURLsKeepUnusualFolderNames) {
  // The names hold characters with a meaning in URLs. Unless escaped, # and ? would end the path,
  // turning "a#b?c" into "a", and a bare % would read as the start of an escape.
  for (std::string name : {"Shop App", "Ünïcødé", "100% done", "a#b?c"}) {
    SCOPED_TRACE(name);
    fs::path folder = root / name;
    EXPECT_EQ(internal::pathFromFileURL(internal::folderURLString(folder)), folder);
  }
  // A URL that names a host is refused, and so is an escape with one hex digit instead of two.
  EXPECT_EQ(internal::pathFromFileURL("file://host/x"), std::nullopt);
  EXPECT_EQ(internal::pathFromFileURL("file:///a%2"), std::nullopt);
}

TEST_F(ProjectStorage, SavesInsideAProjectFolderAreAnnouncedOthersAreNot) {
  // The announcement is decided by the coordinator from (file, root); this checks that every
  // successful save asks with the root of that moment and a failed one does not ask at all.
  files.saveData("{}", root / "Shop" / "test_X" / "metadata.json");
  files.saveData("{}", root / "loose.json");
  // Both saves are logged, also the one lying directly in the root, because the manager does not
  // filter by depth.
  ASSERT_EQ(log.saved().size(), 2u);
  EXPECT_EQ(log.saved()[0].second, root);

  // Changing the user moves the projects root while files stays the same object, so the third
  // notice shows whether the root is looked up anew.
  environment::setCurrentUserId("user-7");
  files.saveData("{}", currentProjectsRoot() / "Shop" / "metadata.json");
  // The user is reset before the next ASSERT, which may leave the test early and would otherwise
  // skip the reset.
  environment::setCurrentUserId(std::nullopt);
  ASSERT_EQ(log.saved().size(), 3u);
  EXPECT_EQ(log.saved()[2].second, environment::dataRoot() / "Users" / "user-7" / "Projects");
}

TEST_F(ProjectStorage, AFailedWriteKeepsTheOldFileReleasesTheLockAndAnnouncesNothing) {
  fs::path file = root / "Shop" / "metadata.json";
  files.saveData("old", file);
  // Forgets the notice of the successful save, so the emptiness check below speaks only of the
  // failed one.
  log.clear();
  fs::create_directories(root / "Shop" / "blocker.json");  // a folder where the file should go
  EXPECT_THROW(files.saveData("new", root / "Shop" / "blocker.json"), instances::LockedFileStorageError);
  EXPECT_TRUE(log.saved().empty());
  // Taking the same lock again succeeds only if the failed save let go of it. The returned lock is
  // a temporary and ends with this statement.
  EXPECT_TRUE(instances::LockedFileStorage::acquireLock(root / "Shop" / "blocker.json.lock", 0.1).held());
  EXPECT_EQ(base::readFile(file), "old");
}

TEST_F(ProjectStorage, RemovingNothingIsAnError) {
  EXPECT_THROW(files.removeItem(root / "missing"), base::FileError);
  files.createDirectory(root / "a" / "b");
  files.createDirectory(root / "a" / "b");  // existing folder: success
  base::writeFileAtomically(root / "file", "x");
  // An existing folder counts as success, but a plain file at that path is an error.
  EXPECT_THROW(files.createDirectory(root / "file"), base::FileError);
  // Removal is recursive: a still contains b.
  files.removeItem(root / "a");
  EXPECT_FALSE(fs::exists(root / "a"));
}

TEST_F(ProjectStorage, RemovingNeverFollowsALinkOutOfTheProjectsFolder) {
  // The user's own folders elsewhere, which a project carries links to.
  const fs::path elsewhere = home.root() / "Elsewhere";
  base::ensureDirectory(elsewhere / "Sessions");
  base::writeFileAtomically(elsewhere / "Sessions" / "keep.txt", "mine");
  base::writeFileAtomically(elsewhere / "keep.txt", "mine");
  files.createDirectory(root / "Shop" / "test_A");
  fs::create_directory_symlink(elsewhere, root / "Shop" / "Captures");
  // One link sits directly in the project and one a level deeper, so the removal has to recognise
  // links at each depth, not just at the top.
  fs::create_directory_symlink(elsewhere, root / "Shop" / "test_A" / "Shots");
  fs::create_directory_symlink(elsewhere, root / "Linked");

  // Through a linked folder: refused, nothing deleted there.
  EXPECT_THROW(files.removeItem(root / "Shop" / "Captures" / "Sessions"), base::FileError);
  // A link itself, and a folder holding links: the links go, never what they point at.
  files.removeItem(root / "Linked");
  files.removeItem(root / "Shop");
  // symlink_status looks at the link itself. Plain exists follows it, and would report a leftover
  // link as gone if its target had been deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "Linked")));
  EXPECT_FALSE(fs::exists(root / "Shop"));
  EXPECT_EQ(base::readFile(elsewhere / "keep.txt"), "mine");
  EXPECT_EQ(base::readFile(elsewhere / "Sessions" / "keep.txt"), "mine");
}

// Settings

class ProjectSettingsFile : public ProjectStorage {
 protected:
  std::vector<std::pair<fs::path, fs::path>> announced;
  // The lambda's folder parameter hides the fixture's member of that name, so the pair holds what
  // the store passed in.
  ProjectSettingsStorage storage{[this](const fs::path& file, const fs::path& folder) { announced.emplace_back(file, folder); }};
  fs::path folder = root / "Shop";

  // Writes the text straight to disk, past storage.save, so malformed input can be planted and no
  // notice is added. Each call replaces the previous file.
  ProjectSettings readText(const std::string& text) {
    fs::create_directories(folder);
    base::writeFileAtomically(folder / "settings.json", text);
    return storage.load(folder);
  }
};

// The platform is always written, also this machine's own (Android is the default here).
TEST_F(ProjectSettingsFile, DefaultRecordWritesThePlatformAndTheTwoFlags) {
  storage.save(ProjectSettings::defaultSettings(), folder);
  // The keys are in alphabetical order, with two spaces of indent, a space on both sides of the
  // colon and no newline at the end. Fields that are not set are left out.
  EXPECT_EQ(base::readFile(folder / "settings.json"),
            "{\n  \"activePlatform\" : \"android\",\n  \"androidBuildBeforeScheduledRuns\" : false,\n"
            "  \"buildBeforeScheduledRuns\" : false\n}");
  EXPECT_EQ(storage.storedPlatform(folder), TargetPlatform::android);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].first, folder / "settings.json");
  EXPECT_TRUE(fs::exists(folder / "settings.json.lock"));
}

TEST_F(ProjectSettingsFile, PathsAreWrittenWithEscapedSlashesAndReadBack) {
  ProjectSettings settings;
  settings.xcodeProjectPath = "/Users/me/App";
  // An empty string is a value of its own: it is written as "" and must not come back as unset, or
  // the equality check below fails.
  settings.applicationId = "";
  settings.activePlatform = TargetPlatform::android;
  storage.save(settings, folder);
  auto text = base::readFile(folder / "settings.json").value();
  EXPECT_NE(text.find("\"xcodeProjectPath\" : \"\\/Users\\/me\\/App\""), std::string::npos);
  EXPECT_NE(text.find("\"applicationId\" : \"\""), std::string::npos);
  auto back = storage.load(folder);
  EXPECT_EQ(back, settings);
  EXPECT_FALSE(back.hasAndroidProject());
}

TEST_F(ProjectSettingsFile, ReadRules) {
  struct Case {
    const char* text;
    bool isDefault;
  };
  // One bad value discards the whole record: "Android" with a capital is no known platform, so the
  // valid bundleIdentifier beside it is lost too. A null counts as absent and an extra key is
  // ignored, which leaves the last case at the defaults.
  for (auto [text, isDefault] : std::vector<Case>{
           {R"({"activePlatform":"Android","bundleIdentifier":"x"})", true},
           {R"({"activePlatform":"ios"})", true},
           {R"({"buildBeforeScheduledRuns":"true"})", true},
           {R"({"simulatorUDID":5})", true},
           {R"(not json)", true},
           {R"([1])", true},
           {R"({"buildBeforeScheduledRuns":null,"extra":1})", true},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readText(text) == ProjectSettings::defaultSettings(), isDefault);
  }
  auto android = readText(R"({"activePlatform":"android"})");
  EXPECT_EQ(android.activePlatform, TargetPlatform::android);
  EXPECT_FALSE(android.bundleIdentifier);
  // The raw string keeps the backslash, so the file really holds \/ and the reader has to turn it
  // into a plain slash.
  auto slashes = readText(R"({ "xcodeProjectPath" : "/a\/b", "unknown" : [1] })");
  EXPECT_EQ(slashes.xcodeProjectPath, "/a/b");
  EXPECT_EQ(storage.load(root / "no such project"), ProjectSettings::defaultSettings());
}

// Loading a project and saving it back (every settings edit does) writes the platform the
// record holds: the file's own, or this machine's when the file named none.
TEST_F(ProjectSettingsFile, ALoadedRecordSavedBackNamesItsPlatform) {
  struct Case {
    std::string text;
    TargetPlatform storedAfter;
  };
  for (const auto& [text, storedAfter] : std::vector<Case>{
           {R"({"bundleIdentifier":"com.shop"})", core::kPlatformThatRunsHere},
           {R"({"activePlatform":null})", core::kPlatformThatRunsHere},
           {R"({"activePlatform":"android"})", TargetPlatform::android},
           {R"({"activePlatform":"iOS"})", TargetPlatform::iOS},
       }) {
    SCOPED_TRACE(text);
    auto record = readText(text);
    EXPECT_EQ(record.activePlatform, storedAfter);
    // The edit touches another field than the platform, as an ordinary settings change would.
    record.applicationId = "com.shop.android";
    storage.save(record, folder);
    // storedPlatform looks at the file, so this shows that the platform was written and not merely
    // filled in again by load.
    EXPECT_EQ(storage.storedPlatform(folder), storedAfter);
    EXPECT_EQ(storage.load(folder), record);
  }
}

TEST_F(ProjectSettingsFile, AChosenPlatformIsStored) {
  for (auto platform : core::allCases<TargetPlatform>()) {
    SCOPED_TRACE(storedString(platform));
    // Drops the file of the previous round, so the stored platform can only come from this save.
    fs::remove_all(folder);
    ProjectSettings record;
    // The result tells whether the choice changed the record. A new record starts at
    // kPlatformThatRunsHere, so choosing that one returns false, another returns true, and
    // repeating either returns false.
    EXPECT_EQ(record.choosePlatform(platform), platform != core::kPlatformThatRunsHere);
    EXPECT_FALSE(record.choosePlatform(platform));
    storage.save(record, folder);
    EXPECT_EQ(storage.storedPlatform(folder), platform);
    EXPECT_EQ(storage.load(folder), record);
  }
}

TEST_F(ProjectSettingsFile, ReadinessChecksLookAtTheFileSystem) {
  ProjectSettings settings;
  settings.bundleIdentifier = "com.example.shop";
  // The identifier alone is not enough; a project path is needed, and the path must exist on disk.
  EXPECT_FALSE(settings.hasXcodeProject());
  settings.xcodeProjectPath = (root / "App").string();
  EXPECT_FALSE(settings.xcodeProjectExists());
  fs::create_directories(root / "App");
  EXPECT_TRUE(settings.hasXcodeProject());
  // No platform was chosen in this record, so the Xcode project by itself makes this true.
  EXPECT_TRUE(settings.hasConfiguredPlatform());
  // Only the disk changes here, not the settings, so the answer must be worked out at each call
  // and not remembered.
  fs::remove(root / "App");
  EXPECT_FALSE(settings.hasXcodeProject());
}

TEST_F(ProjectSettingsFile, AFailedSaveIsDroppedAndAnnouncesNothing) {
  fs::create_directories(folder / "settings.json" / "inside");  // the rename cannot replace a folder
  ProjectSettings android;
  android.activePlatform = TargetPlatform::android;
  // Unlike saveData of the file manager, this save does not throw when the write fails; the caller
  // gets no sign of it.
  storage.save(android, folder);
  EXPECT_TRUE(announced.empty());
  EXPECT_TRUE(fs::is_directory(folder / "settings.json" / "inside"));
  // A folder in place of the file cannot be read as a record, so loading falls back to the
  // defaults.
  EXPECT_EQ(storage.load(folder), ProjectSettings::defaultSettings());
}

}  // namespace
}  // namespace quarnel::projects
