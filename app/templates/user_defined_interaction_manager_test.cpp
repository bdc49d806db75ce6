/*
 * Exercises the template library against real files in a temporary home: saving, loading, sorting,
 * deleting, a held lock and a change of user root. Tests either go through a manager or place
 * files in the folder first and then construct one, because construction loads the library. The
 * list in memory and the files are checked separately, since they can differ until the next load.
 */
#include "app/templates/user_defined_interaction_manager.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/instances/locked_file_storage.hpp"
#include "app/model/pointer_interactions.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::templates {
namespace {

namespace fs = std::filesystem;

// Builds the template from a one-step test, so the files hold a real step. Each call gives a new
// template, even for the same name.
UserDefinedTemplate named(const std::string& name) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt("Tap " + name);
  auto test = model::Test::make(base::Uuid::random(), "T", {model::ToolboxItem::make("TAP", tap)}, 0);
  return UserDefinedTemplate::makeFromTest(*test, name, model::Color{}, dateFromReferenceSeconds(100));
}

std::vector<std::string> names(const UserDefinedInteractionManager& manager) {
  std::vector<std::string> result;
  for (const auto& entry : manager.templates()) result.push_back(entry.name);
  return result;
}

// Bypasses the manager, its file naming and its lock. The temporary stream closes at the end of
// the statement, so the bytes are on file before a manager loads them.
void writeFile(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

class TemplateLibraryTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  // Members are initialised in declaration order: this path needs home, and folder needs this one.
  fs::path userRoot = home.dataHome() / "Quarnel";
  // Computed once, so it still names the first folder after a test changes userRoot.
  fs::path folder = userRoot / "UserDefinedInteractions";
  UserDefinedInteractionManager makeManager() {
    // The lambda reads the fixture's current userRoot at each call, so the manager must not
    // outlive the fixture. The short lock timeout keeps the held-lock test quick.
    return UserDefinedInteractionManager([this] { return userRoot; }, 0.2);
  }
};

TEST_F(TemplateLibraryTest, SaveWritesTheNamedFileAndALaterLoadReadsItBack) {
  auto manager = makeManager();
  EXPECT_TRUE(manager.templates().empty());
  auto record = named("Login");
  manager.saveTemplate(record);
  fs::path file = folder / ("template_" + record.id.string() + ".json");
  EXPECT_EQ(manager.templateFileURL(record.id), file);
  ASSERT_TRUE(fs::exists(file));
  // The lock file stays behind after a save, while no temporary file may remain.
  EXPECT_TRUE(fs::exists(folder / ("template_" + record.id.string() + ".json.lock")));
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), encodeTemplate(record));
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos);

  // A second manager starts from the folder alone, so this proves what was stored and not what the
  // first one remembers.
  auto other = makeManager();
  ASSERT_EQ(other.templates().size(), 1u);
  EXPECT_EQ(encodeTemplate(other.templates()[0]), encodeTemplate(record));
}

TEST_F(TemplateLibraryTest, LoadSortsByNameIgnoringCaseAndSkipsWhatItCannotRead) {
  fs::create_directories(folder);
  // Gamma is a valid template, so its absence from the list can only come from the names of its
  // files.
  auto beta = named("beta"), upper = named("Alpha"), lower = named("alpha"), foreign = named("Gamma");
  // Equal names keep the folder's order; these file names put upper-case Alpha first.
  writeFile(folder / "a1.json", encodeTemplate(upper));
  writeFile(folder / "a2.json", encodeTemplate(lower));
  writeFile(folder / ("template_" + beta.id.string() + ".json"), encodeTemplate(beta));
  writeFile(folder / "other.JSON", encodeTemplate(foreign));
  writeFile(folder / ".hidden.json", encodeTemplate(foreign));
  // Two ways to be unreadable: this text is cut off and fails to parse, while the next file is
  // valid JSON without the required fields.
  writeFile(folder / "broken.json", "{\"id\":");
  writeFile(folder / "foreign.json", "{\"hello\":1}");
  auto manager = makeManager();
  // "Alpha" and "alpha" compare as equal, and the stable sort keeps a1.json ahead of a2.json.
  EXPECT_EQ(names(manager), (std::vector<std::string>{"Alpha", "alpha", "beta"}));
  EXPECT_TRUE(fs::exists(folder / "broken.json"));  // never deleted
}

TEST_F(TemplateLibraryTest, SaveReplacesInPlaceOrInsertsAtItsNamePosition) {
  auto manager = makeManager();
  auto b = named("b"), d = named("d");
  // Saved in reverse order, so the expected list shows that new entries are sorted in and not just
  // appended.
  manager.saveTemplate(d);
  manager.saveTemplate(b);
  auto c = named("c");
  manager.saveTemplate(c);
  EXPECT_EQ(names(manager), (std::vector<std::string>{"b", "c", "d"}));
  // The id is unchanged, so the save replaces the existing entry instead of adding one.
  b.name = "z";
  manager.saveTemplate(b);
  EXPECT_EQ(names(manager), (std::vector<std::string>{"z", "c", "d"}));  // keeps its place
  manager.loadTemplates();
  EXPECT_EQ(names(manager), (std::vector<std::string>{"c", "d", "z"}));
}

TEST_F(TemplateLibraryTest, DeleteRemovesEveryEntryAndOnlyTheNamedFile) {
  fs::create_directories(folder);
  auto record = named("Twice");
  writeFile(folder / ("template_" + record.id.string() + ".json"), encodeTemplate(record));
  // The same id under a second file name loads as a second entry.
  writeFile(folder / "copy.json", encodeTemplate(record));
  auto manager = makeManager();
  ASSERT_EQ(manager.templates().size(), 2u);
  manager.deleteTemplate(record.id);
  EXPECT_TRUE(manager.templates().empty());
  EXPECT_FALSE(fs::exists(folder / ("template_" + record.id.string() + ".json")));
  // Deletion derives one file name from the id, so this copy survives and a later load would list
  // it again.
  EXPECT_TRUE(fs::exists(folder / "copy.json"));
  // An unknown id has neither file nor entry, and deleting it does nothing.
  EXPECT_NO_THROW(manager.deleteTemplate(base::Uuid::random()));
}

TEST_F(TemplateLibraryTest, AHeldLockFailsTheSaveAndLeavesTheLibraryAlone) {
  auto manager = makeManager();
  auto record = named("Locked");
  fs::create_directories(folder);
  auto lock = instances::LockedFileStorage::acquireLock(
      instances::LockedFileStorage::lockFileFor(manager.templateFileURL(record.id)), 1.0);
  // The save writes the file before it touches the list, so a failed lock leaves both as they
  // were.
  EXPECT_THROW(manager.saveTemplate(record), instances::LockedFileStorageError);
  EXPECT_TRUE(manager.templates().empty());
  EXPECT_FALSE(fs::exists(manager.templateFileURL(record.id)));
}

TEST_F(TemplateLibraryTest, TheFolderFollowsTheUserRootOfTheMoment) {
  auto manager = makeManager();
  manager.saveTemplate(named("Anonymous"));
  userRoot = userRoot / "Users" / "u1";
  EXPECT_EQ(names(manager), std::vector<std::string>{"Anonymous"});  // until the next load
  // The new user's folder does not exist yet, and a folder that cannot be read empties the list
  // instead of leaving the previous user's templates in it.
  manager.loadTemplates();
  EXPECT_TRUE(manager.templates().empty());
  manager.saveTemplate(named("Signed in"));
  // Loading did not create this folder, so the save has to.
  EXPECT_TRUE(fs::exists(userRoot / "UserDefinedInteractions"));
}

}  // namespace
}  // namespace quarnel::templates
