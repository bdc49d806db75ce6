/*
 * Runs the folder browser against a real directory tree built afresh for each test under a
 * temporary home. One test walks the listing, entering and going up; the other makes folders and
 * reads the refusals.
 */
#include "app/shell/folder_browser.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temporary_home.hpp"

namespace quarnel::shell {
namespace {
namespace fs = std::filesystem;

class FolderBrowserTest : public ::testing::Test {
 protected:
  FolderBrowserTest() {
    // "gamma/inner" makes both levels, and the first name also creates the root that the file and
    // the link below need.
    for (const char* name : {"beta", "Alpha", "alpha", ".hidden", "gamma/inner"}) fs::create_directories(root / name);
    std::ofstream(root / "notes.txt") << "a file is no folder";
    fs::create_directory_symlink(root / "gamma", root / "link-to-gamma");
  }
  quarnel::testing::TemporaryHome home;
  fs::path root = home.root() / "projects";
};

TEST_F(FolderBrowserTest, ListsVisibleFoldersAsPeopleReadThem) {
  FolderBrowser browser(root);
  // The link is listed because the directory check follows it to gamma; the file and the dot
  // folder are left out.
  EXPECT_EQ(browser.folders(), (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma", "link-to-gamma"}));
  EXPECT_FALSE(browser.open("notes.txt"));
  EXPECT_FALSE(browser.open(".hidden"));
  // Refused because it matches no listed name, not because the path is examined.
  EXPECT_FALSE(browser.open("../escape"));
  EXPECT_EQ(browser.current(), root);

  ASSERT_TRUE(browser.open("gamma"));
  EXPECT_EQ(browser.folders(), std::vector<std::string>{"inner"});
  ASSERT_TRUE(browser.up());
  EXPECT_EQ(browser.current(), root);

  // A start that is gone begins at the nearest folder that is there; the root has no way up.
  FolderBrowser gone(root / "missing" / "deeper");
  // Two steps up: "deeper", then "missing", then the root, which exists.
  EXPECT_EQ(gone.current(), root);
  FolderBrowser top("/");
  EXPECT_FALSE(top.canGoUp());
  EXPECT_FALSE(top.up());
}

TEST_F(FolderBrowserTest, MakesANewFolderAndEntersItOrSaysWhyNot) {
  FolderBrowser browser(root);
  struct Case {
    std::string name;
    const char* why;
  } refused[] = {{"", "not a folder name"}, {"..", "not a folder name"}, {"a/b", "not a folder name"},
                 {"beta", "already exists"}, {"notes.txt", "already exists"}};
  for (const auto& c : refused) {
    auto failure = browser.createFolder(c.name);
    ASSERT_TRUE(failure) << c.name;
    // Matches a fragment, so each refusal is tied to its reason and not to the full wording.
    EXPECT_NE(failure->find(c.why), std::string::npos) << *failure;
    EXPECT_EQ(browser.current(), root) << c.name;
  }
  // "a/b" must be refused before anything is made, its first part included.
  EXPECT_FALSE(fs::exists(root / "a"));

  EXPECT_EQ(browser.createFolder("New Project"), std::nullopt);
  EXPECT_EQ(browser.current(), root / "New Project");
  EXPECT_TRUE(fs::is_directory(root / "New Project"));
  // Empty shows that the list was read again after entering, since the root's own names would
  // otherwise remain.
  EXPECT_TRUE(browser.folders().empty());
}

}  // namespace
}  // namespace quarnel::shell
