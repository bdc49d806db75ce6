/*
 * These tests drive the edit columns against a real screen, view model and project folder in a
 * temporary home, with executors that run posted work on request. A chain of nested user-defined
 * steps is opened column by column, then rows, menus and the panels' own actions are used as the
 * interface would use them. The screen's list of open instances changes at once, while the panels
 * follow only at the next sync, so a test syncs before it reaches for a newly opened panel.
 * Results are read from the shared step objects, the screen's list or the saved test folder.
 */
#include "app/ui/editor/edit_columns.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/user_defaults.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;
using model::ToolboxItemPtr;

// The title doubles as the prompt, so a test can tell an untouched step by its title: the step
// "inner" has the prompt "inner" until something edits it.
ToolboxItemPtr tapStep(const std::string& title) {
  auto tapping = std::make_shared<model::TapInteraction>();
  tapping->setPrompt(title);
  return model::ToolboxItem::make(title, tapping);
}

// A user-defined step whose instance holds exactly these steps.
ToolboxItemPtr userDefinedStep(const std::string& title, model::ToolboxItems steps) {
  model::UserDefinedTemplate source;
  source.id = base::Uuid::random();
  source.name = title;
  auto instance = std::make_shared<model::UserDefinedInteraction>(source);
  // The template only gives the instance its identity and name; the steps are set here, so the
  // source needs none of its own.
  instance->setEmbeddedItems(std::move(steps));
  return model::ToolboxItem::make(title, instance);
}

// Null for a step of another kind. The tests dereference the result directly, so pass only steps
// built by userDefinedStep or read back from one.
std::shared_ptr<model::UserDefinedInteraction> instanceOfStep(const ToolboxItemPtr& step) {
  return std::dynamic_pointer_cast<model::UserDefinedInteraction>(step->interaction());
}

// A test "Shop" whose user-defined step A nests B, which nests C, which nests D; A also holds
// a tap with a child tap.
struct World {
  World()
      : files_([this] { return home_.root() / "Projects"; }, nullptr),
        defaults_(home_.root() / "defaults.json"),
        library_([this] { return home_.root(); }) {
    model_ = DragDropViewModel::create({.mainExecutor = &main_, .files = &files_, .userDefinedManager = &library_});
    fs::create_directories(home_.root() / "Projects" / "Shop");
    // The saving test reads its test folder under this path, so the directory is created first and
    // the project points at it.
    model_->currentProject = projects::Project{base::Uuid::random(), "Shop", home_.root() / "Projects" / "Shop", {}};
    screen_ = std::make_unique<EditorScreen>(EditorScreenServices{
        .mainExecutor = &main_,
        .background = &background_,
        .viewModel = model_,
        .defaults = &defaults_,
        .testRunHolderCount = {},
        .saveTemplate = {},
        .now = {},
    });
    columns_ = std::make_unique<EditColumns>(*screen_, main_);
    child_ = tapStep("child");
    inner_ = tapStep("inner");
    inner_->setChildren({child_});
    // Built from the inside out, since each step takes its nested steps when made. The nested
    // user-defined step sits at index 1 of A and of B, behind a tap at index 0; the saving test
    // walks the loaded file by these indexes.
    d_ = userDefinedStep("D", {tapStep("in D")});
    c_ = userDefinedStep("C", {tapStep("in C"), d_});
    b_ = userDefinedStep("B", {tapStep("in B"), c_});
    a_ = userDefinedStep("A", {inner_, b_});
    test_ = model::Test::make(base::Uuid::random(), "Shop", {a_}, 0);
    // The model must list the test, because a column's Save names it only by id.
    model_->tests.push_back(test_);
  }

  // Opens A from the test, then the nested columns down to `depth` (1: [A], 3: [A, B, C]).
  void openChain(std::size_t depth) {
    screen_->editUserDefined(a_, test_->id());
    // The entry at k - 1 is the step nested in column k - 1, so depth may run from 1 to 4. For
    // depth 3 the loop opens B from column 0, then C from column 1.
    const ToolboxItemPtr chain[] = {b_, c_, d_};
    for (std::size_t k = 1; k < depth; ++k) {
      // The panel of column k - 1 exists only after a sync, and its action is what opens the next
      // step. The sync after the loop makes the panel of the last column.
      columns_->sync();
      column(k - 1).editor->actions().onEditNestedUserDefined(chain[k - 1]);
    }
    columns_->sync();
  }
  // Reads the panels as of the last sync and throws when the index is out of range. With a
  // template open its panel is column 0, so instance position 0 is then column 1.
  const EditColumns::Column& column(std::size_t at) const { return columns_->columns().at(at); }
  base::Uuid panelOf(std::size_t at) const { return column(at).editor->editInstanceId(); }
  // Reads the screen's list rather than the panels, so it shows an opening or closing before any
  // sync.
  std::vector<std::string> open() const {
    std::vector<std::string> titles;
    for (const auto& entry : screen_->editingUserDefinedInstances()) titles.push_back(entry.item->title());
    return titles;
  }
  // A copy of the step's interaction, as the step editor hands back an edited one.
  static model::InteractionPtr edited(const ToolboxItemPtr& step, const std::string& prompt) {
    auto copy = step->interaction()->copy();
    // Saving finds the step by its interaction's id, so the copy must carry the id of the one it
    // replaces. It remains a separate object, which lets the tests detect a write by comparing
    // pointers.
    copy->setId(step->interaction()->id());
    copy->setPrompt(prompt);
    return copy;
  }

  // Declaration order matters: the home comes first because the file manager, defaults and library
  // use its root, and the columns come after the screen they refer to, so they are destroyed
  // before it.
  testing::TemporaryHome home_;
  testing::ManualExecutor main_;
  testing::ManualExecutor background_;
  projects::ProjectFileManager files_;
  base::UserDefaults defaults_;
  templates::UserDefinedInteractionManager library_;
  std::shared_ptr<DragDropViewModel> model_;
  std::unique_ptr<EditorScreen> screen_;
  std::unique_ptr<EditColumns> columns_;
  ToolboxItemPtr a_, b_, c_, d_, inner_, child_;
  model::TestPtr test_;
};

// Each test gets a World of its own, so flags and open columns do not carry over between tests,
// only between the passes of a loop inside one.
class Columns : public ::testing::Test, protected World {};

TEST_F(Columns, ANestedStepOpensRightOfItsColumnClosingTheColumnsBeyond) {
  struct Case {
    std::size_t depth, from;
    std::vector<std::string> after;
  };
  // The position opened from stays and everything right of it goes: from 0 of A, B, C only A is
  // left before D is added, while from 2 nothing closes.
  for (const auto& c : std::vector<Case>{{3, 0, {"A", "D"}}, {3, 2, {"A", "B", "C", "D"}}, {2, 1, {"A", "B", "D"}}}) {
    openChain(c.depth);
    column(c.from).editor->actions().onEditNestedUserDefined(d_);
    EXPECT_EQ(open(), c.after) << "opened from position " << c.from << " of " << c.depth;
  }
}

TEST_F(Columns, ANestedStepOpenedFromTheTemplateColumnReplacesEveryInstanceColumn) {
  openChain(3);
  model::UserDefinedTemplate saved;
  saved.id = base::Uuid::random();
  saved.name = "Sign in";
  saved.toolboxItems = {tapStep("email")};
  ASSERT_TRUE(screen_->editTemplate(saved));
  columns_->sync();
  ASSERT_EQ(column(0).editor->mode(), EditColumns::Editor::EditMode::templateEditing);
  column(0).editor->actions().onEditNestedUserDefined(d_);
  EXPECT_EQ(open(), std::vector<std::string>{"D"});
  // The column carries the tile's id where a test's id would stand, which is how its Save comes to
  // write no test.
  EXPECT_EQ(screen_->editingUserDefinedInstances()[0].testId, screen_->editingTemplateItem()->id());
}

TEST_F(Columns, SavingAColumnWritesItsTestAndClosesItWithTheColumnsRightOfIt) {
  openChain(3);
  // The edit goes into C's live step, which is part of the same test that column B saves; C's own
  // Save is never pressed.
  instanceOfStep(c_)->embeddedItems()[0]->interaction()->setPrompt("edited in C");
  column(1).editor->save();
  EXPECT_EQ(open(), std::vector<std::string>{"A"});
  // The file is read back next, so the pending write has to be finished first.
  model_->waitForPendingSaves();
  auto saved = projects::loadTestFolder(projects::testFolderURL(model_->currentProject->path, test_->id())).test;
  ASSERT_TRUE(saved);
  auto savedB = instanceOfStep(instanceOfStep(saved->toolboxItems()[0])->embeddedItems()[1]);
  auto savedC = instanceOfStep(savedB->embeddedItems()[1]);
  EXPECT_EQ(savedC->embeddedItems()[0]->interaction()->prompt(), "edited in C") << "the column right of B went too";

  columns_->sync();
  column(0).editor->cancel();
  EXPECT_TRUE(open().empty());
}

TEST_F(Columns, KeptColumnsKeepTheirPanelsAndClosedOnesGoOnALaterTurn) {
  openChain(3);
  auto first = column(0).editor;
  // A weak pointer, so that the test itself does not keep the closed panel alive.
  std::weak_ptr<EditColumns::Editor> third = column(2).editor;
  screen_->closeInstanceColumns(2);
  columns_->sync();
  ASSERT_EQ(columns_->columns().size(), 2u);
  EXPECT_EQ(column(0).editor, first);
  EXPECT_FALSE(third.expired()) << "a column closing from its own button is still running";
  // The sync handed the last reference to a task on the main executor; running that task releases
  // the panel.
  main_.runDue();
  EXPECT_TRUE(third.expired());
}

// A run takes the side columns off the screen: a column back after it starts afresh, so its
// Cancel keeps the edits made before the run; without a run Cancel takes them back.
TEST_F(Columns, AColumnBackAfterARunStartsAfreshAndItsCancelKeepsTheEditsBeforeIt) {
  for (const bool run : {false, true}) {
    openChain(1);
    const auto before = column(0).editor->editInstanceId();
    instanceOfStep(a_)->embeddedItems()[0]->interaction()->setPrompt("edited before the run");
    if (run) {
      model_->currentRunningTest = test_;
      // Both syncs are needed. This one notes that the side columns left, the next that they
      // returned; with only the later one the columns would seem to have stayed and the old panel
      // would be kept.
      columns_->sync();
      model_->currentRunningTest.reset();
      columns_->sync();
      EXPECT_NE(column(0).editor->editInstanceId(), before) << "a panel made anew";
      main_.runDue();
    }
    column(0).editor->cancel();
    EXPECT_EQ(instanceOfStep(a_)->embeddedItems()[0]->interaction()->prompt(), run ? "edited before the run" : "inner")
        << (run ? "after a run" : "without a run");
    EXPECT_TRUE(open().empty());
    // Drops the closed panel before the next pass. Otherwise openChain would find a column with
    // the same step, mode and test and keep its old panel.
    columns_->sync();
    main_.runDue();
  }
}

TEST_F(Columns, MarkingOuterStepsSkipsPositionZeroAndStopsAtTheColumn) {
  openChain(3);
  columns_->flagOuters(0);
  for (const auto& step : {a_, b_, c_}) EXPECT_FALSE(step->isLocallyOverridden()) << step->title();
  // Marks positions 1 and 2, which are B and C. A at position 0 is the step placed in the test
  // itself and stays unmarked.
  columns_->flagOuters(2);
  EXPECT_FALSE(a_->isLocallyOverridden());
  EXPECT_FALSE(instanceOfStep(a_)->isModified());
  for (const auto& step : {b_, c_}) {
    EXPECT_TRUE(step->isLocallyOverridden()) << step->title();
    EXPECT_TRUE(instanceOfStep(step)->isModified()) << step->title();
  }
  columns_->flagOuters(3);  // past the last column: nothing
  EXPECT_FALSE(d_->isLocallyOverridden());
}

TEST_F(Columns, ADoubleClickedRowOpensTheEmbeddedEditorWithItsColumnsTest) {
  openChain(2);
  std::vector<InteractionEditorSheetContext> asked;
  columns_->onEmbeddedEditRequested = [&](const InteractionEditorSheetContext& context, const model::InteractionPtr&) {
    asked.push_back(context);
  };
  columns_->requestEdit(panelOf(0), child_->id());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (InteractionEditorSheetContext{test_->id(), child_->id()}));
  EXPECT_TRUE(columns_->isEditingEmbeddedStep());
  EXPECT_EQ(columns_->editingEmbeddedInteraction(), child_->interaction());

  columns_->requestEdit(panelOf(1), child_->id());  // not a row of B's column
  // An unknown panel id finds no column, even though the step id is real.
  columns_->requestEdit(base::Uuid::random(), child_->id());
  EXPECT_EQ(asked.size(), 1u);

  columns_->embeddedEditorClosed();
  EXPECT_FALSE(columns_->embeddedSheetContext());
  EXPECT_EQ(columns_->editingEmbeddedInteraction(), child_->interaction()) << "the interaction keeps its last value";
}

// The embedded editor belongs to the screen: once the screen left (its project closed), no step
// is still being edited, and a save the open sheet sends late writes into no column.
TEST_F(Columns, TheScreenGoingAwayClosesTheEmbeddedEditor) {
  openChain(2);
  columns_->requestEdit(panelOf(0), child_->id());
  ASSERT_TRUE(columns_->isEditingEmbeddedStep());
  const auto before = child_->interaction();

  screen_->disappeared();
  EXPECT_FALSE(columns_->isEditingEmbeddedStep());
  EXPECT_FALSE(columns_->embeddedSheetContext());
  EXPECT_EQ(columns_->editingEmbeddedInteraction(), nullptr);

  // No instance column and no template tile is open any more, so the search for the interaction's
  // id finds no step to write to.
  columns_->saveEmbeddedStep(edited(child_, "saved after the screen went"));
  EXPECT_EQ(child_->interaction(), before);
  EXPECT_FALSE(instanceOfStep(a_)->isModified());
}

// The edit button on a user-defined row of a column opens that nested step beside it; a row
// of another kind, or a step the panel does not hold, opens nothing.
TEST_F(Columns, AUserDefinedRowsEditButtonOpensItsNestedStep) {
  openChain(1);
  columns_->requestEditUserDefined(panelOf(0), inner_->id());
  // D is nested inside C, not a root or child among A's own steps, so A's panel has no such row.
  columns_->requestEditUserDefined(panelOf(0), d_->id());
  EXPECT_EQ(open(), (std::vector<std::string>{"A"}));
  columns_->requestEditUserDefined(panelOf(0), b_->id());
  EXPECT_EQ(open(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Columns, RowsAreFoundWithTheirPlaceAndOfferTheColumnsMenu) {
  openChain(2);
  auto root = columns_->findStep(panelOf(0), inner_->id());
  ASSERT_TRUE(root);
  EXPECT_EQ(root->step, inner_);
  EXPECT_FALSE(root->isChild);
  auto child = columns_->findStep(panelOf(0), child_->id());
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->isChild);
  EXPECT_EQ(child->parentId, inner_->id());
  EXPECT_FALSE(columns_->findStep(panelOf(1), inner_->id()));

  using Entries = std::vector<std::string_view>;
  EXPECT_EQ(columns_->menu(panelOf(0), child_->id()), (Entries{"Extract from parent", "-", "Delete"}));
  EXPECT_EQ(columns_->menu(panelOf(0), b_->id()),
            (Entries{"Edit Steps", "-", "Execute on previous true", "Execute on previous false", "-", "Delete"}));
  // "Edit Steps" on the nested step drills down from A's column; an entry the row does not
  // offer does nothing.
  columns_->chooseMenu(panelOf(1), c_->id(), "Extract from parent");
  columns_->chooseMenu(panelOf(0), b_->id(), "Edit Steps");
  EXPECT_EQ(open(), (std::vector<std::string>{"A", "B"}));
  // No sync is needed here: B's panel was made by openChain, and its action looks up B's position
  // in the screen's list at the moment it runs.
  columns_->chooseMenu(panelOf(1), c_->id(), "Edit Steps");
  EXPECT_EQ(open(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Columns, ASavedEmbeddedStepMarksItsStepItsInstanceAndTheOutersFromPositionOne) {
  struct Case {
    std::string name;
    std::size_t depth;
    ToolboxItemPtr step;
    std::vector<ToolboxItemPtr> modified;  // instances marked modified
    std::vector<ToolboxItemPtr> overridden;
  };
  // Each case opens the chain anew over fresh flags.
  for (std::size_t at = 0; at < 3; ++at) {
    // A separate World for each case, as marks are not taken back. The cases name its steps, so
    // the table is built inside the loop.
    World f;
    const std::vector<Case> cases{
        {"a root step in column 0", 2, f.inner_, {f.a_}, {f.inner_}},
        {"a child step in column 0", 2, f.child_, {f.a_}, {f.child_}},
        {"a step in column 1", 2, instanceOfStep(f.b_)->embeddedItems()[0], {f.b_}, {instanceOfStep(f.b_)->embeddedItems()[0], f.b_}},
    };
    const auto& c = cases[at];
    f.openChain(c.depth);
    auto x = edited(c.step, "new words");
    // Opens the editor on the same row in every case, so that its closing can be checked. The step
    // written is chosen by the id of the saved interaction, not by the row opened here.
    f.columns_->requestEdit(f.panelOf(0), f.inner_->id());
    f.columns_->saveEmbeddedStep(x);
    EXPECT_EQ(c.step->interaction(), x) << c.name;
    EXPECT_FALSE(f.columns_->isEditingEmbeddedStep()) << c.name;
    // In the last case the step is in B at position 1: B's instance is modified and B's step
    // overridden, while A is left alone. For a step in column 0 the outer marking does nothing, so
    // only A's instance and the step itself are marked.
    for (const auto& step : {f.a_, f.b_, f.c_}) {
      const bool modified = std::find(c.modified.begin(), c.modified.end(), step) != c.modified.end();
      EXPECT_EQ(instanceOfStep(step)->isModified(), modified) << c.name << ": " << step->title();
    }
    for (const auto& step : {f.a_, f.b_, f.inner_, f.child_, instanceOfStep(f.b_)->embeddedItems()[0]}) {
      const bool overridden = std::find(c.overridden.begin(), c.overridden.end(), step) != c.overridden.end();
      EXPECT_EQ(step->isLocallyOverridden(), overridden) << c.name << ": " << step->title();
    }
  }
}

TEST_F(Columns, AStepOfTheTemplateTileChangesUnmarkedAndOneNobodyHoldsChangesNothing) {
  model::UserDefinedTemplate saved;
  saved.id = base::Uuid::random();
  saved.name = "Sign in";
  saved.toolboxItems = {tapStep("email")};
  ASSERT_TRUE(screen_->editTemplate(saved));
  columns_->sync();
  auto tile = instanceOfStep(screen_->editingTemplateItem());
  auto step = tile->embeddedItems()[0];
  auto x = edited(step, "the email field");
  columns_->saveEmbeddedStep(x);
  EXPECT_EQ(step->interaction(), x);
  EXPECT_FALSE(step->isLocallyOverridden());
  EXPECT_FALSE(tile->isModified());

  // Its interaction has an id that neither an open instance nor the tile holds.
  auto stray = edited(tapStep("nowhere"), "lost");
  columns_->requestEdit(panelOf(0), step->id());
  columns_->saveEmbeddedStep(stray);
  EXPECT_EQ(step->interaction(), x);
  EXPECT_FALSE(columns_->isEditingEmbeddedStep()) << "the editor closes all the same";
}

TEST_F(Columns, AnInstanceColumnOpenedFromTheTemplateWritesNoTest) {
  model::UserDefinedTemplate saved;
  saved.id = base::Uuid::random();
  saved.name = "Sign in";
  saved.toolboxItems = {userDefinedStep("Nested", {tapStep("deep")})};
  ASSERT_TRUE(screen_->editTemplate(saved));
  columns_->sync();
  auto nested = instanceOfStep(screen_->editingTemplateItem())->embeddedItems()[0];
  column(0).editor->actions().onEditNestedUserDefined(nested);
  columns_->sync();
  // Column 1 is instance position 0, as the template's panel comes first. Its Save passes the
  // tile's id, which matches no test, and then closes the column.
  column(1).editor->save();
  model_->waitForPendingSaves();
  // Nothing else in this test saves, so the folder would exist only if this Save had written the
  // test.
  EXPECT_FALSE(fs::exists(projects::testFolderURL(model_->currentProject->path, test_->id())));
  EXPECT_TRUE(open().empty());
}

}  // namespace
}  // namespace quarnel::ui::editor
