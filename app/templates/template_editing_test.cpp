// The editing road of a template over a small project: a test saved as a template, its panel
// edited and cancelled or saved, and the edit pushed into the project's instances.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/templates/instance_editor.hpp"
#include "app/templates/save_as_template.hpp"
#include "app/templates/template_pusher.hpp"
#include "base/files.hpp"
#include "app/environment/testing/recording_analytics.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::templates {
namespace {

namespace fs = std::filesystem;
using model::ToolboxItem;
using model::ToolboxItemPtr;
using model::ToolboxItems;
using model::UserDefinedInteraction;
using Mode = UserDefinedInstanceEditor::EditMode;

// The title is the same for each tap step, so tests tell steps apart by their prompt. Children
// become nested steps below this one.
ToolboxItemPtr tapStep(const std::string& prompt, ToolboxItems children = {}) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  return ToolboxItem::make("TAP", tap, std::move(children));
}

ToolboxItemPtr waitStep(const std::string& prompt) {
  auto wait = std::make_shared<model::WaitToLoadInteraction>();
  wait->setPrompt(prompt);
  return ToolboxItem::make("WAIT", wait);
}

// Gives null when the step holds another kind of interaction. Otherwise the result is shared with
// the step, so changes made through it change the step itself.
std::shared_ptr<UserDefinedInteraction> instanceOf(const ToolboxItemPtr& step) {
  return std::dynamic_pointer_cast<UserDefinedInteraction>(step->interaction());
}

// Reads the root level only: "Email field" with the child "Keyboard" gives one entry. Each step
// must hold an interaction.
std::vector<std::string> prompts(const ToolboxItems& steps) {
  std::vector<std::string> result;
  for (const auto& step : steps) result.push_back(step->interaction()->prompt());
  return result;
}

using environment::test::RecordingAnalytics;

// Tests set the answers the editor asks for (dragging, target, over, tileHeight) and read back
// what it reported (columns, counts, ends). The registered sinks are kept so that a test can play
// the hover or the drop itself.
struct FakeDragSession final : EditColumnDragSession {
  bool dragging = false;
  // In each pair the drop sink is first and the hover sink second; the tests call them by that
  // position.
  std::map<base::Uuid, std::pair<DropSink, HoverSink>> columns;
  std::vector<std::size_t> counts;
  std::optional<DropInsertionTarget> target;
  std::optional<base::Uuid> over;
  double tileHeight = 0;
  // Keeps the calls in order. An empty list means the panel ended the drag in neither way.
  std::vector<std::string> ends;
  bool isDragging() const override { return dragging; }
  void registerEditColumn(const base::Uuid& panel, DropSink drop, HoverSink hover) override {
    columns[panel] = {std::move(drop), std::move(hover)};
  }
  void unregisterEditColumn(const base::Uuid& panel) override { columns.erase(panel); }
  void editColumnCountChanged(const base::Uuid&, std::size_t count) override { counts.push_back(count); }
  std::optional<DropInsertionTarget> insertionTarget() const override { return target; }
  std::optional<base::Uuid> activeTargetStackId() const override { return over; }
  double draggedTileHeight() const override { return tileHeight; }
  void revertDrag() override { ends.push_back("revert"); }
  void endDrag() override { ends.push_back("end"); }
};

// A project of three tests on disk-backed templates: "Checkout" and "Profile" each start with
// the login steps that "Login" is made of.
class TemplateEditingTest : public ::testing::Test {
 public:
  // Analytics started as the application starts it, over the recording service.
  TemplateEditingTest() {
    // An unconfigured client sends nothing, so the bundle gets a token before start(). The members
    // below are already built when this body runs.
    environment::ApplicationBundle bundle;
    bundle.infoDictionary["MIXPANEL_TOKEN"] = "token";
    analytics.start(bundle, recording, nullptr);
  }
  // The declaration order matters: library reads home through its callback, and owner refers to
  // library, clock and analytics, so each is built before its user and destroyed after it.
  quarnel::testing::TemporaryHome home;
  base::ManualClock clock{base::parseIso8601("2026-03-04T09:30:00Z").value()};
  quarnel::testing::ManualExecutor main;
  UserDefinedInteractionManager library{[this] { return home.root(); }};
  std::shared_ptr<RecordingAnalytics> recording = std::make_shared<RecordingAnalytics>();
  environment::AnalyticsClient analytics;
  FakeDragSession drag;
  // One id for each saveTest call, so an empty list proves that the owner did not save the test.
  std::vector<base::Uuid> saved;
  SaveAsTemplateOwner owner{library, clock, &analytics, base::Uuid::random(), std::string("Shop"),
                            [this](const model::TestPtr& test) { saved.push_back(test->id()); }};
  // Two root steps but three in all, counting the nested "Keyboard". Expectations on prompts()
  // therefore see two entries while the step count is 3.
  model::TestPtr login = model::Test::make(base::Uuid::random(), "Login",
                                           {tapStep("Email field", {tapStep("Keyboard")}), tapStep("Sign in")}, 0);

  // Work that the editor posts to main waits until a test calls runDue(), which lets a test look
  // at the state before and after it.
  UserDefinedInstanceEditor editorFor(const ToolboxItemPtr& step, Mode mode, UserDefinedInstanceEditor::Actions actions = {}) {
    return UserDefinedInstanceEditor(step, step->id(), mode, std::move(actions), drag, main);
  }
};

TEST_F(TemplateEditingTest, SavingATestAsATemplateStoresItAnnouncesItAndCanReplaceTheTest) {
  auto made = owner.save(login, "Login flow", true);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->sourceProjectName, "Shop");
  EXPECT_EQ(made->color, model::CodableColor(model::Color::fromHex("#6A4C93")));
  // What was stored is what the library reads back, byte for byte.
  auto bytes = base::readFile(library.templateFileURL(made->id)).value();
  // Decoding and encoding again must give the same bytes, so a field that is written but lost on
  // reading would show up here.
  EXPECT_EQ(bytes, encodeTemplate(decodeTemplate(bytes)));
  EXPECT_EQ(decodeTemplate(bytes).name, "Login flow");
  ASSERT_EQ(library.templates().size(), 1u);

  ASSERT_EQ(recording->events.size(), 1u);
  EXPECT_EQ(recording->events[0].first, "template_saved");
  // The 3 includes the nested step and describes the test as it was before the replacement;
  // afterwards it has a single root step.
  EXPECT_EQ(recording->events[0].second, (environment::AnalyticsProperties{{"step_count", std::int64_t{3}},
                                                                          {"replaced_test_content", true}}));
  // The test is now one step running the template, titled and coloured after it.
  ASSERT_EQ(login->toolboxItems().size(), 1u);
  const auto& wrapper = login->toolboxItems()[0];
  // Only the step's title is upper-cased; the stored template keeps the name as it was given.
  EXPECT_EQ(wrapper->title(), "LOGIN FLOW");
  EXPECT_EQ(wrapper->color(), made->color);
  EXPECT_EQ(instanceOf(wrapper)->originalTemplateId(), made->id);
  // It is the test's own step, so its card offers to edit the steps it runs.
  EXPECT_TRUE(wrapper->isPartOfTest());
  EXPECT_EQ(saved, std::vector<base::Uuid>{login->id()});
}

TEST_F(TemplateEditingTest, KeepingTheTestOrFailingToStoreLeavesTheTestAlone) {
  // This first save has to succeed: it leaves the one recorded event that the failing save below
  // must not add to.
  ASSERT_TRUE(owner.save(login, "Kept", false));
  EXPECT_EQ(prompts(login->toolboxItems()), (std::vector<std::string>{"Email field", "Sign in"}));
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(std::get<bool>(recording->events.at(0).second.at("replaced_test_content")), false);

  // A library folder that cannot be written: nothing is announced and the test stays.
  fs::remove_all(library.storageDirectory());
  // With a plain file at the folder's path no template can be written inside it. The folder is
  // removed first because a file cannot take the place of an existing directory.
  base::writeFileAtomically(library.storageDirectory(), "a file where the folder should be");
  EXPECT_FALSE(owner.save(login, "Lost", true));
  EXPECT_EQ(recording->events.size(), 1u);
  EXPECT_EQ(login->toolboxItems().size(), 2u);
  EXPECT_TRUE(saved.empty());
}

TEST_F(TemplateEditingTest, CancelPutsBackTheStepsAndTheFlagOfTheLatestAppearance) {
  // Replacing the test is a quick way to get an instance: its only step now runs the new template.
  auto made = owner.save(login, "Login", true).value();
  auto step = login->toolboxItems()[0];
  auto udi = instanceOf(step);
  bool cancelled = false;
  auto editor = editorFor(step, Mode::instance, {.onCancel = [&] { cancelled = true; }});
  editor.handleAppear();
  EXPECT_FALSE(editor.animatesChanges());
  // Appearing posts a task that switches animation on, so the first layout of the panel is not
  // animated.
  main.runDue();
  EXPECT_TRUE(editor.animatesChanges());
  EXPECT_EQ(drag.columns.count(editor.editInstanceId()), 1u);

  // Move, reword and delete, as the step list does.
  auto steps = udi->embeddedItems();
  std::reverse(steps.begin(), steps.end());
  // The reversed list is "Sign in", "Email field", so this rewords "Email field", which the next
  // line removes. The vector copy shares its steps with the panel, so the rewording hits the
  // original object; a snapshot that kept only pointers would bring back the changed prompt.
  steps[1]->interaction()->setPrompt("Changed in place");
  steps.pop_back();
  udi->setEmbeddedItems(steps);
  editor.markInstanceModified();
  EXPECT_TRUE(editor.showsModifiedBadge());

  editor.cancel();
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(prompts(udi->embeddedItems()), (std::vector<std::string>{"Email field", "Sign in"}));
  EXPECT_EQ(udi->embeddedItems()[0]->children().size(), 1u);
  // The restored steps must keep their link to the template's steps, not just their wording.
  EXPECT_EQ(udi->embeddedItems()[0]->templateStepId(), made.toolboxItems[0]->id());
  EXPECT_FALSE(udi->isModified());
  EXPECT_FALSE(editor.showsModifiedBadge());

  // Already modified when the panel came on screen: it stays so after Cancel.
  udi->setIsModified(true);
  // Appearing again takes a new snapshot, now with the flag set. Had the first one been kept,
  // cancel() would restore the flag to false.
  editor.handleAppear();
  udi->setEmbeddedItems({});
  editor.cancel();
  EXPECT_TRUE(udi->isModified());
  EXPECT_EQ(udi->embeddedItems().size(), 2u);
}

TEST_F(TemplateEditingTest, NestedInstancesReturnToTheOuterSnapshot) {
  // Saving "Inner" leaves login with one instance step, and that same step goes into the outer
  // test. The outer template thus holds a tap and, at index 1, an instance of the inner template.
  auto inner = owner.save(login, "Inner", true).value();
  auto outerTest = model::Test::make(base::Uuid::random(), "Outer", {tapStep("Open"), login->toolboxItems()[0]}, 1);
  auto outer = owner.save(outerTest, "Outer", true).value();
  auto outerStep = outerTest->toolboxItems()[0];
  auto editor = editorFor(outerStep, Mode::instance);
  editor.handleAppear();
  auto nested = instanceOf(instanceOf(outerStep)->embeddedItems()[1]);
  ASSERT_TRUE(nested);
  // Empties the nested instance without touching the outer list, so cancel() can only undo it if
  // the outer snapshot reaches into nested instances.
  nested->setEmbeddedItems({});
  editor.cancel();
  // Fetched again from the outer instance, since cancel() may put other objects into the list and
  // the old pointer would then show the emptied one.
  auto restored = instanceOf(instanceOf(outerStep)->embeddedItems()[1]);
  EXPECT_EQ(prompts(restored->embeddedItems()), (std::vector<std::string>{"Email field", "Sign in"}));
  EXPECT_EQ(restored->originalTemplateId(), inner.id);
}

TEST_F(TemplateEditingTest, TemplateModeNeverMarksAndSaveChangesNothing) {
  auto made = owner.save(login, "Login", false).value();
  auto udi = UserDefinedInteraction::makeForEditing(made);
  udi->setIsModified(true);  // even a flag carried over stays unshown
  auto step = ToolboxItem::make("LOGIN", udi);
  int saves = 0;
  auto editor = editorFor(step, Mode::templateEditing, {.onSave = [&] { ++saves; }});
  EXPECT_EQ(editor.title(), "Edit Template");
  EXPECT_EQ(editor.icon(), "square.stack.3d.up.fill");
  EXPECT_EQ(editor.subtitle(), "Login");
  editor.handleAppear();
  // Cleared first, because with the flag already true a wrongly marking call would go unnoticed.
  udi->setIsModified(false);
  editor.markInstanceModified();
  EXPECT_FALSE(udi->isModified());
  EXPECT_FALSE(editor.showsModifiedBadge());
  auto before = udi->embeddedItems();
  editor.save();
  EXPECT_EQ(saves, 1);
  // Compares the step pointers, so save() must leave the very same step objects in the same order,
  // not equal copies.
  EXPECT_EQ(udi->embeddedItems(), before);
}

TEST_F(TemplateEditingTest, APanelOverAnotherKindOfStepShowsOnlyItsHeader) {
  auto step = tapStep("Plain");
  int cancels = 0;
  auto editor = editorFor(step, Mode::instance, {.onCancel = [&] { ++cancels; }});
  editor.handleAppear();
  EXPECT_EQ(editor.title(), "Edit Instance");
  EXPECT_FALSE(editor.subtitle());
  EXPECT_FALSE(editor.repeatRow());
  EXPECT_FALSE(editor.showsSteps());
  // With no instance behind the panel there is nothing to mark or restore, yet both calls must go
  // through and cancel() must still reach its callback.
  editor.markInstanceModified();
  editor.cancel();
  EXPECT_EQ(cancels, 1);
}

TEST_F(TemplateEditingTest, DragsScrollAndPlaceholdersFollowThePanel) {
  auto udi = std::make_shared<UserDefinedInteraction>();
  // The closing wait step is what enables the repeat toggle checked below.
  udi->setEmbeddedItems({tapStep("Kept"), waitStep("Loaded")});
  auto step = ToolboxItem::make("MINE", udi);
  auto editor = editorFor(step, Mode::instance);
  EXPECT_FALSE(editor.subtitle());  // no template name: no subtitle line
  editor.handleAppear();
  EXPECT_TRUE(editor.repeatRow()->toggleEnabled());

  drag.dragging = true;
  EXPECT_TRUE(editor.scrollEnabled());  // a step from elsewhere is dragged over the panel
  // Scrolling stops only when a drag is running and the dragged step is one of this panel's own;
  // either the session or the id alone is not enough to describe that case.
  editor.draggedItemId = udi->embeddedItems()[0]->id();
  EXPECT_FALSE(editor.scrollEnabled());

  auto placeholder = tapStep("");
  placeholder->isDragSessionPlaceholder = true;
  auto steps = udi->embeddedItems();
  steps.insert(steps.begin() + 1, placeholder);
  udi->setEmbeddedItems(steps);
  editor.embeddedCountChanged();
  // The gap counts as an entry: two steps and one placeholder make 3.
  EXPECT_EQ(drag.counts, std::vector<std::size_t>{3});

  // Leaving the screen must strip the placeholder as well as unregister the column, or the gap
  // would remain among the instance's steps.
  editor.handleDisappear();
  EXPECT_EQ(prompts(udi->embeddedItems()), (std::vector<std::string>{"Kept", "Loaded"}));
  EXPECT_TRUE(drag.columns.empty());
}

// A panel over an instance of three root steps, the first with one child.
class EditorStepListTest : public TemplateEditingTest {
 public:
  // Shared with the step below, so tests can change the list through udi while the editor works on
  // the step.
  std::shared_ptr<UserDefinedInteraction> udi = std::make_shared<UserDefinedInteraction>();
  ToolboxItemPtr step = ToolboxItem::make("MINE", udi);
  int flagged = 0;
  int committed = 0;
  std::optional<UserDefinedInstanceEditor> editor;

  void SetUp() override {
    // Gives the instance a template to belong to; the cycle test builds a template with this id.
    udi->setOriginalTemplateId(base::Uuid::random());
    udi->setEmbeddedItems({tapStep("A", {tapStep("A1")}), tapStep("B"), tapStep("C")});
    open(Mode::instance);
  }
  // Can be called again within a test to replace the editor, for example in another mode. The task
  // posted by appearing is run here, so a later runDue() in a test runs only what that test
  // caused.
  void open(Mode mode) {
    editor.emplace(step, step->id(), mode,
                   UserDefinedInstanceEditor::Actions{.onDragCommit = [this] { ++committed; },
                                                      .onStructuralChangeFlagOuters = [this] { ++flagged; }},
                   drag, main);
    editor->handleAppear();
    main.runDue();
  }
  const ToolboxItemPtr& root(std::size_t i) const { return udi->embeddedItems().at(i); }
  // Writes the list as one line per step, children indented by two spaces and a drop gap as "_".
  // It goes one level deep: A with the child A1 gives "A", "  A1", and anything below A1 is not
  // shown.
  std::vector<std::string> layout() const {
    std::vector<std::string> out;
    for (const auto& rootStep : udi->embeddedItems()) {
      out.push_back(rootStep->isDragSessionPlaceholder ? "_" : rootStep->interaction()->prompt());
      for (const auto& child : rootStep->children()) out.push_back("  " + child->interaction()->prompt());
    }
    return out;
  }
  using L = std::vector<std::string>;
};

TEST_F(EditorStepListTest, DropsArriveAsFreshCopiesAtAClampedIndex) {
  auto outside = tapStep("X", {tapStep("X1")});
  outside->setTemplateStepId(base::Uuid::random());
  auto refresh = editor->refreshId();
  // The second sink is the hover and takes the index first; the drop sink below takes the step
  // first. Hovering shows a gap but must not count as a change, so neither the refresh id nor the
  // modified flag moves.
  drag.columns.at(editor->editInstanceId()).second(1, outside);  // a hover first leaves a gap
  EXPECT_EQ(layout(), (L{"A", "  A1", "_", "B", "C"}));
  EXPECT_EQ(editor->refreshId(), refresh);
  EXPECT_FALSE(udi->isModified());

  // Index 99 is past the three root steps and is clamped to 3, which appends the step. The gap
  // left by the hover disappears with the drop.
  drag.columns.at(editor->editInstanceId()).first(outside, 99);
  EXPECT_EQ(layout(), (L{"A", "  A1", "B", "C", "X", "  X1"}));
  const auto& copy = root(3);
  EXPECT_NE(copy, outside);
  // Both levels need new ids, since the original may stay in use elsewhere and two steps with one
  // id could not be told apart.
  EXPECT_NE(copy->id(), outside->id());
  EXPECT_NE(copy->children()[0]->id(), outside->children()[0]->id());
  // The template link set on the outside step must not travel with the copy, which is a new step
  // in this list.
  EXPECT_FALSE(copy->templateStepId());
  EXPECT_TRUE(copy->isPartOfTest() && copy->children()[0]->isPartOfTest());
  EXPECT_TRUE(udi->isModified());
  EXPECT_EQ(flagged, 1);
  EXPECT_NE(editor->refreshId(), refresh);

  // A negative index is clamped to 0, so the step lands in front.
  editor->insertDroppedStep(tapStep("First"), -3);
  EXPECT_EQ(layout().front(), "First");
}

TEST_F(EditorStepListTest, AnEmptyListShowsItsEmptyStateUntilAGapReplacesIt) {
  udi->setEmbeddedItems({});
  EXPECT_TRUE(editor->showsEmptyState());
  drag.tileHeight = 30;
  // The gap has a minimum height: a tile of 30 gives 48, while one of 64 is used as it is.
  EXPECT_EQ(editor->placeholderHeight(), 48);
  drag.tileHeight = 64;
  EXPECT_EQ(editor->placeholderHeight(), 64);
  editor->updateDropPlaceholder(0, tapStep("Tile"));
  EXPECT_FALSE(editor->showsEmptyState());
  // A missing index takes the gap away, and the list counts as empty again.
  editor->updateDropPlaceholder(std::nullopt, nullptr);
  EXPECT_TRUE(editor->showsEmptyState());
}

TEST_F(EditorStepListTest, TheTemplateBeingEditedCannotEnterItself) {
  model::UserDefinedTemplate edited;
  // Only this id ties the dropped template to the one being edited; the name plays no part in the
  // setup.
  edited.id = *udi->originalTemplateId();
  edited.name = "Self";
  auto direct = ToolboxItem::make("SELF", std::make_shared<UserDefinedInteraction>(edited));
  // Buried 15 levels down is still found; 16 levels down is past the search.
  auto buried = [&](int levels) {
    auto step = direct;
    // Each round puts the step inside one more instance. The wrappers get no template of their
    // own, so the innermost step is the only one that can match the edited template.
    for (int i = 0; i < levels; ++i) {
      auto wrapper = std::make_shared<UserDefinedInteraction>();
      wrapper->setEmbeddedItems({step});
      step = ToolboxItem::make("WRAP", wrapper);
    }
    return step;
  };
  open(Mode::templateEditing);
  for (const auto& [what, dropped, refused] : std::vector<std::tuple<const char*, ToolboxItemPtr, bool>>{
           {"itself", direct, true}, {"15 levels down", buried(15), true}, {"16 levels down", buried(16), false},
           {"a plain step", tapStep("Plain"), false}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(editor->wouldCreateTemplateCycle(dropped), refused);
  }
  auto before = layout();
  // The hover and the drop are refused separately, so neither a gap nor the step may appear.
  editor->updateDropPlaceholder(0, direct);
  editor->insertDroppedStep(direct, 0);
  EXPECT_EQ(layout(), before);

  open(Mode::instance);  // instances take anything
  // The dropped step has no children, so it adds exactly one line to the layout: four lines become
  // five.
  editor->insertDroppedStep(direct, 0);
  EXPECT_EQ(layout().size(), before.size() + 1);
}

TEST_F(EditorStepListTest, MenuEntriesRestructureOnceTheMenuHasClosed) {
  EXPECT_EQ(editor->menuEntries(root(0), false), (std::vector<std::string_view>{"-", "Delete"}));  // first, with a child
  // Nesting needs an earlier step to nest under, which is why the second root step offers the two
  // conditions and the first does not.
  EXPECT_EQ(editor->menuEntries(root(1), false),
            (std::vector<std::string_view>{"Execute on previous true", "Execute on previous false", "-", "Delete"}));
  EXPECT_EQ(editor->menuEntries(root(0)->children()[0], true), (std::vector<std::string_view>{"Extract from parent", "-", "Delete"}));

  auto b = root(1);
  editor->chooseMenuEntry(b, "Execute on previous false", false, std::nullopt);
  EXPECT_EQ(layout(), (L{"A", "  A1", "B", "C"}));  // not yet
  // Runs the posted change. B becomes the last child of A, after A1, and the "false" entry sets
  // its condition to previousFailed.
  main.runDue();
  EXPECT_EQ(layout(), (L{"A", "  A1", "  B", "C"}));
  EXPECT_EQ(b->previousStepCondition(), model::PreviousStepCondition::previousFailed);
  EXPECT_TRUE(b->isLocallyOverridden());

  // The step is now a child, so its parent's id goes along. Extraction puts it right after that
  // parent, before C, and sets its condition back to previousSucceeded.
  editor->chooseMenuEntry(b, "Extract from parent", true, root(0)->id());
  main.runDue();
  EXPECT_EQ(layout(), (L{"A", "  A1", "B", "C"}));
  EXPECT_EQ(b->previousStepCondition(), model::PreviousStepCondition::previousSucceeded);
  // One call for the nesting and one for the extraction.
  EXPECT_EQ(flagged, 2);

  editor->nestUnderPrevious(root(0), model::PreviousStepCondition::previousSucceeded);  // the first: refused
  EXPECT_EQ(layout(), (L{"A", "  A1", "B", "C"}));
  // Unlike the entries above, the deletion shows without runDue().
  editor->chooseMenuEntry(root(0)->children()[0], "Delete", true, root(0)->id());
  EXPECT_EQ(layout(), (L{"A", "B", "C"}));
  EXPECT_EQ(flagged, 2);  // removals flag no outer panels
  EXPECT_TRUE(udi->isModified());
}

TEST_F(EditorStepListTest, MovesKeepOrResetTheConditionByWhereTheStepLands) {
  auto child = root(0)->children()[0];
  child->setPreviousStepCondition(model::PreviousStepCondition::previousFailed);
  // Landing at the root resets the condition to previousSucceeded, even though it was set to
  // previousFailed just before.
  editor->moveEmbeddedStep(child, 1, std::nullopt);
  EXPECT_EQ(layout(), (L{"A", "A1", "B", "C"}));
  EXPECT_EQ(child->previousStepCondition(), model::PreviousStepCondition::previousSucceeded);

  auto c = root(3);
  c->setPreviousStepCondition(model::PreviousStepCondition::previousFailed);
  // B has no children yet, so index 5 is clamped to 0. A step that lands under a parent keeps its
  // condition.
  editor->moveEmbeddedStep(c, 5, root(2)->id());
  EXPECT_EQ(layout(), (L{"A", "A1", "B", "  C"}));
  EXPECT_EQ(c->previousStepCondition(), model::PreviousStepCondition::previousFailed);
  // Plain moves change the list but, unlike nesting and extracting from the menu, do not call the
  // outer panels.
  EXPECT_EQ(flagged, 0);
}

TEST_F(EditorStepListTest, ARowLetGoEndsAsTheDragSessionSays) {
  // Each case says where the row is let go through target, then gives the expected list, the calls
  // that end the drag, and the number of onDragCommit calls.
  struct Case {
    const char* what;
    Mode mode;
    std::function<void(EditorStepListTest&)> target;
    L layout;
    std::vector<std::string> ends;
    int commits;
  };
  // The step leaves the panel in three ways or stays: empty space removes it and reverts the drag,
  // its own list moves it, and a test takes it from an instance through one commit. From a
  // template a test gets nothing, so B stays in place.
  for (const auto& c : std::vector<Case>{
           {"over empty space", Mode::templateEditing, [](EditorStepListTest&) {}, L{"A", "  A1", "C"}, {"revert"}, 0},
           {"back into the list", Mode::instance,
            [](EditorStepListTest& t) { t.drag.target = DropInsertionTarget{t.editor->editInstanceId(), 0, std::nullopt}; },
            L{"B", "A", "  A1", "C"}, {"end"}, 0},
           {"into a test", Mode::instance,
            [](EditorStepListTest& t) { t.drag.target = DropInsertionTarget{base::Uuid::random(), 0, std::nullopt}; },
            L{"A", "  A1", "C"}, {}, 1},
           {"into a test from a template", Mode::templateEditing,
            [](EditorStepListTest& t) { t.drag.target = DropInsertionTarget{base::Uuid::random(), 0, std::nullopt}; },
            L{"A", "  A1", "B", "C"}, {"revert"}, 0},
       }) {
    SCOPED_TRACE(c.what);
    udi->setEmbeddedItems({tapStep("A", {tapStep("A1")}), tapStep("B"), tapStep("C")});
    // Assigns into the same object because the editor keeps using this session. It also clears the
    // registered columns, so open() has to come afterwards, and the target can be set only after
    // both.
    drag = FakeDragSession{};
    committed = 0;
    open(c.mode);
    c.target(*this);
    auto b = root(1);
    editor->draggedItemId = b->id();
    drag.dragging = true;
    drag.over = editor->editInstanceId();
    // The row is hidden only while the drag is over its own panel, where the gap takes its place.
    EXPECT_TRUE(editor->rowHidden(b));
    drag.over = base::Uuid::random();
    EXPECT_FALSE(editor->rowHidden(b));  // the ghost is over another column
    editor->handleRowDragEnded(b, false, std::nullopt);
    // The outcome is checked once the posted work has run; by then the dragged id must be cleared
    // as well.
    main.runDue();
    EXPECT_EQ(layout(), c.layout);
    EXPECT_EQ(drag.ends, c.ends);
    EXPECT_EQ(committed, c.commits);
    EXPECT_FALSE(editor->draggedItemId);
  }
}

// The whole road: save a test as a template, place its instances in two more tests (one of
// them changed by the tester), edit the template in its panel and push.
TEST_F(TemplateEditingTest, AnEditedTemplatePushesIntoTheProjectAsItsDryRunSaid) {
  // Replacing login's steps makes it the first of three tests that hold an instance of this
  // template.
  auto made = owner.save(login, "Login", true).value();
  auto checkout = model::Test::make(base::Uuid::random(), "Checkout",
                                    {ToolboxItem::make("LOGIN", std::make_shared<UserDefinedInteraction>(made)), tapStep("Pay")}, 1);
  auto profile = model::Test::make(base::Uuid::random(), "Profile",
                                   {ToolboxItem::make("LOGIN", std::make_shared<UserDefinedInteraction>(made))}, 2);
  auto unrelated = model::Test::make(base::Uuid::random(), "About", {tapStep("About")}, 3);
  std::vector<model::TestPtr> project{login, checkout, profile, unrelated};
  // The tester's own step in one instance survives the push.
  auto profileUdi = instanceOf(profile->toolboxItems()[0]);
  // This is a copy of the list, so the added step reaches the instance only through
  // setEmbeddedItems() below.
  auto own = profileUdi->embeddedItems();
  own.push_back(tapStep("Accept cookies"));
  profileUdi->setEmbeddedItems(own);

  auto editing = ToolboxItem::make("LOGIN", UserDefinedInteraction::makeForEditing(made));
  auto udi = instanceOf(editing);
  // The panel stores nothing by itself; this callback turns the edited steps into the next version
  // of the template and saves it. Updating made lets a later save build on that version.
  auto editor = editorFor(editing, Mode::templateEditing, {.onSave = [&] {
    auto next = UserDefinedTemplate::makeFromSteps(udi->embeddedItems(), made, udi->repeatUntilLastStepPasses(),
                                                   udi->maxRepeatIterations(), clock.now());
    library.saveTemplate(next);
    made = next;
  }});
  editor.handleAppear();
  auto steps = udi->embeddedItems();
  // Rewords the existing step instead of replacing it, so the push has to carry the new prompt
  // into the matching step of each instance.
  steps[1]->interaction()->setPrompt("Log in");
  steps.push_back(tapStep("Home screen"));
  udi->setEmbeddedItems(steps);
  editor.save();

  auto stored = decodeTemplate(base::readFile(library.templateFileURL(made.id)).value());
  EXPECT_EQ(prompts(stored.toolboxItems), (std::vector<std::string>{"Email field", "Log in", "Home screen"}));

  // Runs before the real push so that both reports start from the same project and can be compared
  // for equality.
  auto dryRun = UserDefinedTemplatePusher::push(stored, project, false);
  EXPECT_EQ(instanceOf(checkout->toolboxItems()[0])->embeddedItems().size(), 2u);  // a dry run changes nothing
  auto applied = UserDefinedTemplatePusher::push(stored, project, true);
  EXPECT_EQ(applied, dryRun);
  // One instance each in login, checkout and profile; the "About" test has none and must not be
  // listed as touched.
  EXPECT_EQ(applied.instancesUpdated, 3);
  EXPECT_EQ(applied.touchedTestIds, (std::set<base::Uuid>{login->id(), checkout->id(), profile->id()}));
  EXPECT_EQ(prompts(instanceOf(checkout->toolboxItems()[0])->embeddedItems()),
            (std::vector<std::string>{"Email field", "Log in", "Home screen"}));
  // The new "Home screen" goes in after the template's other steps and before the tester's own
  // step, which stays last: two template steps and one own step become three and one.
  EXPECT_EQ(prompts(profileUdi->embeddedItems()),
            (std::vector<std::string>{"Email field", "Log in", "Home screen", "Accept cookies"}));
  EXPECT_EQ(prompts(unrelated->toolboxItems()), std::vector<std::string>{"About"});
}

}  // namespace
}  // namespace quarnel::templates
