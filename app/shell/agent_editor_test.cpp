/*
 * Drives ProjectAgentEditor against a ProjectEditor held in memory and a projects folder inside a
 * temporary home. The fixture shares one editor between the tests and the object under test, so a
 * test sets up state by writing to the editor directly and reads the outcome from the same place.
 * A successful change has to show in the editor's list, in the open project's copy of that list
 * and in the test's folder on disk. The last test stands apart and checks how a stored setting
 * switches agent exploration.
 */
#include "app/shell/internal/agent_editor.hpp"
#include "app/shell/internal/explore_root.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/test.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::shell::internal {
namespace {

namespace fs = std::filesystem;

class AgentEditorTest : public ::testing::Test {
 protected:
  // The body may use editor_ and both tests because their default initializers have already run by
  // then.
  AgentEditorTest() : files_([this] { return home_.root() / "Projects"; }, nullptr) {
    editor_->currentProject = projects::Project{base::Uuid::random(), "Shop", home_.root() / "Projects" / "Shop", {}};
    fs::create_directories(editor_->currentProject->path);
    editor_->tests = {first_, second_};
    editor_->currentProject->tests = editor_->tests;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& test : editor_->tests) out.push_back(test->name());
    return out;
  }

  // Declaration order matters: home_ is built first and destroyed last, so it outlives files_,
  // whose root callback reads it.
  testing::TemporaryHome home_;
  projects::ProjectFileManager files_;
  std::shared_ptr<projects::ProjectEditor> editor_ = std::make_shared<projects::ProjectEditor>();
  model::TestPtr first_ = model::Test::make(base::Uuid::random(), "Login", {}, 0);
  model::TestPtr second_ = model::Test::make(base::Uuid::random(), "Checkout", {}, 1);
  ProjectAgentEditor agentEditor_{[this] { return editor_; }, files_};
};

TEST_F(AgentEditorTest, SavedTestKeepsItsPlaceOrGoesInAtThePosition) {
  struct Case {
    const char* what;
    bool replacesSecond;
    std::size_t position;
    std::vector<std::string> expected;
  };
  // The first row passes position 0 yet expects index 1: a test whose id is already listed is
  // replaced in place and the position is ignored.
  const std::vector<Case> cases = {
      {"an edited test stays where it is", true, 0, {"Login", "Edited"}},
      {"a new test at the front", false, 0, {"Edited", "Login", "Checkout"}},
      {"a new test in the middle", false, 1, {"Login", "Edited", "Checkout"}},
      {"a position past the end appends", false, 9, {"Login", "Checkout", "Edited"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the editor's list is reset here, so the project's copy still holds the previous row's
    // result and matches below only if saveTest updates it too.
    editor_->tests = {first_, second_};
    auto saved = model::Test::make(c.replacesSecond ? second_->id() : base::Uuid::random(), "Edited", {}, 1);
    agentEditor_.saveTest(saved, c.position);
    EXPECT_EQ(names(), c.expected);
    EXPECT_EQ(editor_->currentProject->tests, editor_->tests);
    auto loaded = projects::loadTestFolder(projects::testFolderURL(editor_->currentProject->path, saved->id()));
    ASSERT_TRUE(loaded.test);
    EXPECT_EQ(loaded.test->name(), "Edited");
  }
}

TEST_F(AgentEditorTest, WithoutAnOpenProjectNothingIsSavedOrChanged) {
  // A copy, because the reset on the next line destroys the project that owns the path.
  const fs::path folder = editor_->currentProject->path;
  editor_->currentProject.reset();
  auto fresh = model::Test::make(base::Uuid::random(), "Orphan", {}, 2);
  agentEditor_.saveTest(fresh, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Login", "Checkout"}));
  EXPECT_FALSE(fs::exists(projects::testFolderURL(folder, fresh->id())));
  EXPECT_FALSE(agentEditor_.currentProjectId());
  EXPECT_FALSE(agentEditor_.currentProjectName());
}

TEST_F(AgentEditorTest, AuthoringAddsAndDeletesTestsInTheListAndOnDisk) {
  struct Case {
    const char* what;
    bool projectOpen;
    std::function<void()> change;
    std::vector<std::string> expected;
  };
  const auto folder = editor_->currentProject->path;
  auto stranger = model::Test::make(base::Uuid::random(), "Stranger", {}, 5);
  // Declared before the table because its callbacks capture it by reference.
  bool added = false;
  const std::vector<Case> cases = {
      {"an added test goes last", true, [&] { added = agentEditor_.addTest("Sign up"); }, {"Login", "Checkout", "Sign up"}},
      {"a deleted test leaves", true, [&] { agentEditor_.deleteTest(first_); }, {"Checkout"}},
      {"a test the editor does not hold", true, [&] { agentEditor_.deleteTest(stranger); }, {"Login", "Checkout"}},
      {"no open project refuses the add", false, [&] { added = agentEditor_.addTest("Sign up"); }, {"Login", "Checkout"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    editor_->tests = {first_, second_};
    editor_->currentProject = projects::Project{base::Uuid::random(), "Shop", folder, editor_->tests};
    // Written again for each row, since the deleting row removes this folder.
    projects::writeTestFolder(*first_, folder, files_);
    if (!c.projectOpen) editor_->currentProject.reset();
    added = false;
    c.change();
    EXPECT_EQ(names(), c.expected);
    // Only the successful add expects three names; the other rows expect one or two, so added must
    // stay false.
    EXPECT_EQ(added, c.expected.size() == 3);
    if (!c.projectOpen) continue;
    EXPECT_EQ(editor_->currentProject->tests, editor_->tests);
    // The folder must survive exactly where Login stays listed; after its deletion the list starts
    // with Checkout.
    EXPECT_EQ(fs::exists(projects::testFolderURL(folder, first_->id())), c.expected.front() == "Login");
    if (added) {
      // addTest reports only success, so the new test's id is taken from the end of the list.
      auto loaded = projects::loadTestFolder(projects::testFolderURL(folder, editor_->tests.back()->id()));
      ASSERT_TRUE(loaded.test);
      EXPECT_EQ(loaded.test->name(), "Sign up");
      EXPECT_TRUE(loaded.test->toolboxItems().empty());
    }
  }
}

TEST(ExploreFlowSwitch, OnlyABoolFalseTurnsAgentExplorationOff) {
  testing::TemporaryHome home;
  base::UserDefaults defaults(home.root() / "defaults.json");
  struct Case {
    const char* what;
    std::function<void()> store;
    bool enabled;
  };
  // The text "no" and the integer 0 leave the flow on: neither is converted to a boolean false.
  const std::vector<Case> cases = {
      {"absent", [&] { defaults.remove("AgentExploreFlowEnabled"); }, true},
      {"false", [&] { defaults.setBoolean("AgentExploreFlowEnabled", false); }, false},
      {"true", [&] { defaults.setBoolean("AgentExploreFlowEnabled", true); }, true},
      {"a text", [&] { defaults.setString("AgentExploreFlowEnabled", "no"); }, true},
      {"a zero", [&] { defaults.setInteger("AgentExploreFlowEnabled", 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.store();
    EXPECT_EQ(isExploreFlowEnabled(defaults), c.enabled);
  }
}

}  // namespace
}  // namespace quarnel::shell::internal
