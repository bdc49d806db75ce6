/*
 * Puts one editor screen through its gestures, menus, sheets and template edits over a real view
 * model, a temporary home folder and a run engine that starts nothing. Work queued for the main
 * loop or the background happens only when a test runs the matching executor, so the tests can
 * look at the state between a request and its answer. Background results need two turns to show:
 * first the background executor, then the main one. Runs held by other instances are imitated by a
 * plain counter. Saved template edits are caught in a list, while the template library writes its
 * files into the temporary home.
 */
#include "app/ui/editor/editor_screen.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/model/builtin_tiles.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "base/user_defaults.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;
using model::TestPtr;
using model::ToolboxItemPtr;
using Action = StepMenuItem::Action;

// Every call makes a fresh interaction, so no two steps share one and changing the prompt of one
// leaves the others alone. The title is free text by which the tests tell steps apart.
ToolboxItemPtr tap(const std::string& title) {
  auto item = model::ToolboxItem::make(title, std::make_shared<model::TapInteraction>());
  item->setPartOfTest(true);
  return item;
}

// A device that is always there; each run waits until the test ends it.
class WaitingEngine final : public EditorRunEngine {
 public:
  // Keeps the callback without calling it, so a started run stays active. The tests here end runs
  // through the stop control and leave the stored callbacks uncalled.
  void run(const TestPtr& test, const std::vector<TestPtr>&, std::function<void()> done) override {
    runs.push_back({test, std::move(done)});
  }
  // Counts only and does not call the stored callback. A test that finds no running test after a
  // stop therefore shows that the model clears it without waiting for the engine.
  void cancel() override { ++cancels; }
  bool isDeviceConnected() const override { return true; }
  std::string platformDisplayName() const override { return "Android"; }
  std::vector<std::pair<TestPtr, std::function<void()>>> runs;
  int cancels = 0;
};

// Each test gets its own fixture, so templates, defaults and files from one test cannot reach the
// next.
class Screen : public ::testing::Test {
 protected:
  // The folder callbacks and the defaults path all go through the home folder, which is declared
  // first and so exists before the members built from it here.
  Screen()
      : files_([this] { return home_.root() / "Projects"; }, nullptr),
        defaults_(home_.root() / "defaults.json"),
        library_([this] { return home_.root(); }) {
    // The model has to exist before the screen, which receives it as one of its services. Both get
    // the same main executor, so one call to run due work serves the two of them.
    model_ = DragDropViewModel::create(
        {.mainExecutor = &main_, .files = &files_, .engine = &engine_, .userDefinedManager = &library_});
    fs::create_directories(home_.root() / "Projects" / "Shop");
    // The project's id and its name both matter later: the project-only switch of the toolbox
    // compares saved templates with one or the other.
    model_->currentProject = projects::Project{base::Uuid::random(), "Shop", home_.root() / "Projects" / "Shop", {}};
    // The services are mostly plain pointers to fixture members and callbacks that capture the
    // fixture. The save callback only appends to a list, so what a template edit would save can be
    // examined without going through the library.
    screen_ = std::make_unique<EditorScreen>(EditorScreenServices{
        .mainExecutor = &main_,
        .background = &background_,
        .viewModel = model_,
        .defaults = &defaults_,
        .testRunHolderCount = [this] { return holders_.load(); },
        .saveTemplate = [this](const model::UserDefinedTemplate& saved) { savedTemplates_.push_back(saved); },
        .now = {},
        .authoringTestId = &authoring_,
        .agentImportsFolder = [this] { return home_.root() / "AgentImports"; },
    });
  }

  // Appends straight to the model's list, past the new-test sheet. Tests added this way keep the
  // order of the calls, whereas a test confirmed in the sheet goes to the front.
  TestPtr addTest(const std::string& name, model::ToolboxItems steps) {
    auto test = model::Test::make(base::Uuid::random(), name, std::move(steps), 0);
    model_->tests.push_back(test);
    return test;
  }

  // A drag of the first step of `test`, begun at (100, 100).
  void beginDragOf(const TestPtr& test) {
    // The test must have at least one step, because the first is taken without a check.
    screen_->dragSession()->beginDrag(test->toolboxItems()[0], test->id(), model_, std::nullopt, nullptr, {100, 100},
                                      10, 10, 60, 230);
  }

  // Declaration order matters here. Members are destroyed in reverse, so the screen goes first,
  // then the model, and only then the library, defaults, executors and home folder they point to.
  testing::TemporaryHome home_;
  WaitingEngine engine_;
  // Empty while no test is being authored, otherwise the id of the one that is.
  base::Observable<std::optional<base::Uuid>> authoring_;
  testing::ManualExecutor main_;
  testing::ManualExecutor background_;
  projects::ProjectFileManager files_;
  base::UserDefaults defaults_;
  templates::UserDefinedInteractionManager library_;
  // Zero means that no instance runs a test. The screen reads it both from background work, for
  // the state it displays, and directly at the moment a template is opened or a push confirmed.
  std::atomic<std::size_t> holders_{0};
  std::vector<model::UserDefinedTemplate> savedTemplates_;
  std::shared_ptr<DragDropViewModel> model_;
  std::unique_ptr<EditorScreen> screen_;
};

TEST_F(Screen, EscapeCancelsTheDragThenClosesThePeekColumnThenTravelsOn) {
  auto login = addTest("Login", {tap("TAP"), tap("TAP 2")});
  // Copied by value, so the live move below cannot change what the restored order is compared
  // with.
  auto before = login->toolboxItems();
  screen_->openReferencedTest(login->id());
  beginDragOf(login);
  // A live move changes the test's own list while the drag is still going on, so there is
  // something for the cancel to undo.
  model_->moveRootStepLive(login->toolboxItems()[0], login->id(), 1);

  // The result tells whether the key was used. Each press takes away one layer, the drag before
  // the peek column, and a press with nothing left returns false so that it can be handled
  // elsewhere.
  EXPECT_TRUE(screen_->handleEscape());
  EXPECT_FALSE(screen_->dragSession()->isDragging());
  EXPECT_EQ(login->toolboxItems(), before);  // the order from before the drag
  EXPECT_EQ(screen_->referencedTestModal(), login);

  EXPECT_TRUE(screen_->handleEscape());
  EXPECT_EQ(screen_->referencedTestModal(), nullptr);
  EXPECT_FALSE(screen_->handleEscape());
}

TEST_F(Screen, AReferencedTestIsFoundInTheProjectWhenTheEditorListLacksIt) {
  // Put into the project below but not into the model's own test list, so it can be found only by
  // the second place of search.
  auto onlyInProject = model::Test::make(base::Uuid::random(), "Archived", {}, 3);
  model_->currentProject->tests.push_back(onlyInProject);
  screen_->openReferencedTest(onlyInProject->id());
  EXPECT_EQ(screen_->referencedTestModal(), onlyInProject);
  // An id found in neither place also closes the test that was open before, rather than leaving
  // the old one on show.
  screen_->openReferencedTest(base::Uuid::random());
  EXPECT_EQ(screen_->referencedTestModal(), nullptr);
}

TEST_F(Screen, TheToolboxWidthFollowsTheStoredCompactSettingAndItsSearchIgnoresCase) {
  EXPECT_EQ(screen_->toolboxWidth(), 280);
  screen_->setToolboxCompact(true);
  EXPECT_EQ(screen_->toolboxWidth(), 160);
  EXPECT_EQ(defaults_.boolean(EditorScreen::kCompactKey), true);
  EXPECT_EQ(screen_->tileGhostWidth(60), 248);
  // A second screen reads the same setting.
  EditorScreen other({.mainExecutor = &main_, .background = &background_, .viewModel = model_, .defaults = &defaults_});
  EXPECT_TRUE(other.toolboxCompact());

  // One search text and the titles expected for it, in toolbox order.
  struct Case {
    const char* query;
    std::vector<std::string> titles;
  };
  // The query is matched anywhere in the title, as typed. "T U" finds WAIT UNTIL across its space,
  // while "  tap" finds nothing, since its leading spaces are not trimmed. An empty query lists
  // all ten tiles.
  for (const auto& [query, want] : std::vector<Case>{{"wait", {"WAIT", "WAIT UNTIL"}},
                                                     {"T U", {"WAIT UNTIL"}},
                                                     {"ap", {"TAP"}},
                                                     {"  tap", {}},
                                                     {"", {"VISUAL ASSERT", "TAP", "SCROLL", "DRAG", "BUILT IN", "RUN TEST",
                                                           "KEYBOARD TYPE", "WAIT", "WAIT UNTIL", "CONDITION"}}}) {
    SCOPED_TRACE(query);
    screen_->setToolboxSearchText(query);
    std::vector<std::string> titles;
    for (const auto& tile : screen_->filteredToolboxItems()) titles.push_back(tile->title());
    EXPECT_EQ(titles, want);
  }
}

// The project id and name are set independently of each other, so that a template can carry both,
// one or neither. Each call gives a new id.
model::UserDefinedTemplate savedTemplate(const std::string& name, std::optional<base::Uuid> projectId,
                                         std::optional<std::string> projectName) {
  model::UserDefinedTemplate saved;
  saved.id = base::Uuid::random();
  saved.name = name;
  saved.toolboxItems = {tap("TAP")};
  saved.sourceProjectId = projectId;
  saved.sourceProjectName = std::move(projectName);
  return saved;
}

// Keeps the order of the list, so comparing the names also checks the sorting.
std::vector<std::string> namesOf(const std::vector<model::UserDefinedTemplate>& templates) {
  std::vector<std::string> names;
  for (const auto& saved : templates) names.push_back(saved.name);
  return names;
}

TEST_F(Screen, TheToolboxListsSavedTemplatesByTheSearchAndTheProjectOnlySwitch) {
  const auto shop = model_->currentProject->id;
  // The five cover the cases of the switch. A matching id counts although the stored name differs,
  // and a template without a project belongs everywhere. The name decides only when there is no
  // id: "Other id" carries the name Shop but is left out because its id differs.
  for (const auto& saved : {savedTemplate("Own by id", shop, "Renamed"), savedTemplate("any app", {}, {}),
                            savedTemplate("Own by name", {}, "Shop"), savedTemplate("Garden login", {}, "Garden"),
                            savedTemplate("Other id", base::Uuid::random(), "Shop")})
    library_.saveTemplate(saved);
  EXPECT_TRUE(screen_->udiProjectOnly());  // on until switched off

  // The two lists separate the two filters: first the search alone, then the search followed by
  // the project-only switch.
  struct Case {
    const char* query;
    bool projectOnly;
    bool projectOpen;
    std::vector<std::string> matching;  // before the switch, by name ignoring case
    std::vector<std::string> listed;
  };
  const std::vector<std::string> all{"any app", "Garden login", "Other id", "Own by id", "Own by name"};
  // The "login" row shows the filters apart: the search finds "Garden login", then the switch
  // drops it because it belongs to Garden. With no project open the switch has no effect and all
  // five are listed. The single space occurs in all five names.
  for (const auto& [query, projectOnly, projectOpen, matching, listed] : std::vector<Case>{
           {"", true, true, all, {"any app", "Own by id", "Own by name"}},
           {"", false, true, all, all},
           {"", true, false, all, all},
           {"OWN", true, true, {"Own by id", "Own by name"}, {"Own by id", "Own by name"}},
           {" ", true, true, all, {"any app", "Own by id", "Own by name"}},
           {"login", true, true, {"Garden login"}, {}},
           {"no such", false, true, {}, {}}}) {
    SCOPED_TRACE(std::string(query) + (projectOnly ? " project only" : "") + (projectOpen ? "" : " no project"));
    // Kept so that the project can be put back at the end of the pass; a row that closes it would
    // otherwise leave the later rows without one.
    auto project = model_->currentProject;
    if (!projectOpen) model_->currentProject.reset();
    screen_->setUdiProjectOnly(projectOnly);
    screen_->setToolboxSearchText(query);
    EXPECT_EQ(namesOf(screen_->filteredTemplates()), matching);
    EXPECT_EQ(namesOf(screen_->projectFilteredTemplates()), listed);
    model_->currentProject = project;
  }
  // The switch is stored: a second screen starts from it.
  EXPECT_EQ(defaults_.boolean(EditorScreen::kProjectOnlyKey), false);
  EditorScreen other({.mainExecutor = &main_, .background = &background_, .viewModel = model_, .defaults = &defaults_});
  // The last row above left the switch off. Since a screen without a stored value starts with it
  // on, the false found here must come from storage.
  EXPECT_FALSE(other.udiProjectOnly());
}

TEST_F(Screen, ATemplateSavedOrDeletedShowsInTheToolboxAtOnce) {
  // Declared before the subscription, so it is destroyed after it and the callback does not
  // outlive the list it writes to.
  std::vector<std::uint64_t> heard;
  auto subscription = screen_->changes.subscribe([&heard](const std::uint64_t& change) { heard.push_back(change); });
  auto saved = savedTemplate("Checkout", {}, {});
  library_.saveTemplate(saved);
  EXPECT_FALSE(heard.empty());
  EXPECT_EQ(namesOf(screen_->projectFilteredTemplates()), std::vector<std::string>{"Checkout"});
  // How many announcements one save makes is left open. The test only asks that the deletion adds
  // at least one more.
  auto afterSave = heard.size();
  library_.deleteTemplate(saved.id);
  EXPECT_GT(heard.size(), afterSave);
  // The unswitched list is read here, so the emptiness comes from the deletion and not from the
  // project filter.
  EXPECT_TRUE(screen_->filteredTemplates().empty());
}

TEST(EditorScreenTemplates, ATilesTooltipCountsTopLevelStepsAndParametersOnlyWhenThereAreAny) {
  auto parent = tap("PARENT");
  // The child is there to be left out of the count.
  parent->setChildren({tap("CHILD")});
  struct Case {
    model::ToolboxItems steps;
    std::vector<std::string> parameters;
    const char* want;
  };
  // In the first row A and PARENT make two steps, with CHILD not counted. The parameter part is
  // added only for a non-empty list, and both words stay in the plural even for one, as in "1
  // steps" and "1 params".
  for (const auto& [steps, parameters, want] : std::vector<Case>{
           {{tap("A"), parent}, {}, "Drag & Drop into test \u2022 2 steps"},
           {{tap("A")}, {"pin"}, "Drag & Drop into test \u2022 1 steps \u2022 1 params"},
           {{}, {"a", "b", "c"}, "Drag & Drop into test \u2022 0 steps \u2022 3 params"}}) {
    model::UserDefinedTemplate saved;
    saved.toolboxItems = steps;
    saved.extractedParameters = parameters;
    EXPECT_EQ(EditorScreen::templateHelpText(saved), want);
  }
}

TEST_F(Screen, ATileDraggedOutIsANewStepWithAnInteractionOfItsOwn) {
  // The second tile in toolbox order is TAP, which the title checked below depends on.
  const auto& tile = *model_->toolboxItems()[1];
  auto dragged = EditorScreen::makeDraggedTile(tile);
  EXPECT_NE(dragged->id(), tile.id());
  EXPECT_EQ(dragged->title(), "TAP");
  // With a shared interaction, editing the dropped step would also change the tile and every later
  // step dragged from it.
  EXPECT_NE(dragged->interaction(), tile.interaction());
  EXPECT_EQ(dragged->interaction()->kind(), model::InteractionKind::tap);
  // The copy is not marked as belonging to a test while it is merely being dragged.
  EXPECT_FALSE(dragged->isPartOfTest());
}

TEST_F(Screen, TheStepMenuOffersWhatTheRowsPlaceAllows) {
  auto udi = model::ToolboxItem::make("LOG IN", std::make_shared<model::UserDefinedInteraction>());
  auto parent = tap("PARENT");
  auto child = tap("CHILD");
  parent->setChildren({child});
  // PARENT stands below FIRST, so when it is offered no indent the reason is its children and not
  // its place.
  auto test = addTest("Shop", {tap("FIRST"), parent, tap("THIRD"), udi});
  struct Case {
    const char* what;
    base::Uuid step;
    std::vector<Action> want;
  };
  // Indenting needs a root step above and no children of one's own; only a nested step is offered
  // outdent. A user-defined step adds its own entry and a divider in front of what its place
  // allows. The order of the entries is compared too.
  for (const auto& [what, stepId, want] : std::vector<Case>{
           {"the first root step", test->toolboxItems()[0]->id(), {Action::divider, Action::remove}},
           {"a root step with children", parent->id(), {Action::divider, Action::remove}},
           {"a root step below another", test->toolboxItems()[2]->id(),
            {Action::indentOnTrue, Action::indentOnFalse, Action::divider, Action::remove}},
           {"a child", child->id(), {Action::outdent, Action::divider, Action::remove}},
           {"a user-defined step", udi->id(),
            {Action::editSteps, Action::divider, Action::indentOnTrue, Action::indentOnFalse, Action::divider,
             Action::remove}}}) {
    SCOPED_TRACE(what);
    std::vector<Action> actions;
    for (const auto& item : screen_->stepMenu(test->id(), stepId)) actions.push_back(item.action);
    EXPECT_EQ(actions, want);
  }
}

TEST_F(Screen, NestingFromTheMenuWaitsForALaterTurnOfTheLoop) {
  auto third = tap("THIRD");
  auto test = addTest("Shop", {tap("FIRST"), tap("SECOND"), third});
  // Indenting puts the step under the root step just above it, here SECOND.
  screen_->runStepMenu(test->id(), third->id(), Action::indentOnFalse);
  // Still three root steps: the menu call has only queued the change on the main executor.
  EXPECT_EQ(test->toolboxItems().size(), 3u);
  main_.runDue();
  ASSERT_EQ(test->toolboxItems().size(), 2u);
  ASSERT_EQ(test->toolboxItems()[1]->children().size(), 1u);
  // The very same step object is moved, not a copy of it. Choosing the false branch sets its
  // condition to the failure of the step before.
  EXPECT_EQ(test->toolboxItems()[1]->children()[0], third);
  EXPECT_EQ(third->previousStepCondition(), model::PreviousStepCondition::previousFailed);
}

TEST_F(Screen, ADoubleClickOpensTheStepEditorHookUnlessATestIsActive) {
  auto step = tap("TAP");
  auto test = addTest("Shop", {step});
  std::vector<InteractionEditorSheetContext> asked;
  // The hook receives the place of the step and its interaction. Calls are collected, so that a
  // request which is refused shows as a count that does not grow.
  screen_->onEditRequested = [&](const InteractionEditorSheetContext& context, const model::InteractionPtr& interaction) {
    asked.push_back(context);
    EXPECT_EQ(interaction, step->interaction());
  };
  screen_->requestEdit(test->id(), step->id());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (InteractionEditorSheetContext{test->id(), step->id()}));
  EXPECT_TRUE(screen_->isPopupVisible());
  // Closing clears the sheet context. Doing it before the second request also means that the
  // refusal there is due to the running test and not to an editor still open.
  screen_->stepEditorClosed();
  EXPECT_FALSE(screen_->interactionSheetContext());
  EXPECT_EQ(screen_->selectedInteraction(), step->interaction());  // kept

  // Setting the model's running test directly is enough to block editing; the engine is not
  // involved.
  model_->currentRunningTest = test;
  screen_->requestEdit(test->id(), step->id());
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(Screen, AStartingRunCancelsTheDrag) {
  auto test = addTest("Shop", {tap("TAP")});
  beginDragOf(test);
  // A state change with no run active must leave the drag alone. Only the second call, after the
  // flag is set, finds a reason to cancel.
  screen_->runStateChanged();
  EXPECT_TRUE(screen_->dragSession()->isDragging());
  // The queued-run flag alone counts as a run here, with no running test set.
  model_->isQueuedRunActive = true;
  screen_->runStateChanged();
  EXPECT_FALSE(screen_->dragSession()->isDragging());
}

TEST(EditorScreenPush, TheMessageCountsInstancesAndStepsInTheirOwnNumber) {
  struct Case {
    std::int64_t instances, steps;
    const char* want;
  };
  // Each count picks its own word form: three instances with one step gives "instances" next to "1
  // step". Zero takes the plural.
  for (const auto& [instances, steps, want] : std::vector<Case>{
           {1, 1, "1 existing instance can receive this update. 1 step will be replaced; steps you've edited locally are kept."},
           {2, 0, "2 existing instances can receive this update. 0 steps will be replaced; steps you've edited locally are kept."},
           {3, 1, "3 existing instances can receive this update. 1 step will be replaced; steps you've edited locally are kept."}}) {
    templates::UserDefinedTemplatePusher::Result preview;
    preview.instancesUpdated = instances;
    preview.stepsReplaced = steps;
    EXPECT_EQ(EditorScreen::pushMessage(preview), want);
  }
}

TEST_F(Screen, APushMeetingATestRunOfAnyInstanceIsAbortedAndChangesNoTest) {
  model::UserDefinedTemplate original;
  original.id = base::Uuid::random();
  original.name = "Log in";
  original.toolboxItems = {tap("OLD")};
  // Built from the template, so the step carries the template's identity, by which a push finds it
  // among the steps of the tests.
  auto instance = model::ToolboxItem::make("LOG IN", std::make_shared<model::UserDefinedInteraction>(original));
  instance->setPartOfTest(true);
  auto test = addTest("Shop", {instance});
  // A copy of the list before the push, so the last check compares against the old steps and not
  // against the list itself.
  auto embeddedBefore = static_cast<model::UserDefinedInteraction&>(*instance->interaction()).embeddedItems();

  ASSERT_TRUE(screen_->editTemplate(original));
  EXPECT_FALSE(screen_->editTemplate(original));  // one template at a time
  // The cast relies on the editing step holding a user-defined interaction. The edit is made on
  // that interaction, and the save reads it from there.
  auto& edited = static_cast<model::UserDefinedInteraction&>(*screen_->editingTemplateItem()->interaction());
  edited.setEmbeddedItems({tap("NEW")});
  // Saving does three things in turn: it hands the template to the save callback, ends the edit,
  // and asks about a push because a test contains an instance.
  screen_->saveTemplateEdit();
  ASSERT_EQ(savedTemplates_.size(), 1u);
  EXPECT_EQ(savedTemplates_[0].toolboxItems[0]->title(), "NEW");
  EXPECT_FALSE(screen_->editingTemplateOriginal());
  ASSERT_TRUE(screen_->showPushConfirmation());
  // The preview only counts; the instance is still as it was.
  EXPECT_EQ(screen_->pendingPushPreview()->instancesUpdated, 1);

  // Changed between the question and the answer, without a background look. The confirm must
  // therefore ask for the count again itself instead of relying on what was known when the preview
  // was made.
  holders_ = 1;  // another instance started a run meanwhile
  screen_->confirmPush();
  EXPECT_TRUE(screen_->showPushAbortedAlert());
  // The aborted push drops its preview, so it cannot be confirmed a second time. The template
  // saved earlier is not taken back; only the instances go without the update.
  EXPECT_FALSE(screen_->pendingPushPreview());
  EXPECT_EQ(static_cast<model::UserDefinedInteraction&>(*instance->interaction()).embeddedItems(), embeddedBefore);
  (void)test;
}

// The prompts of an instance's steps, in order.
std::vector<std::string> embeddedPrompts(const ToolboxItemPtr& instanceStep) {
  // Works only for a step with a user-defined interaction, since the cast is unchecked.
  std::vector<std::string> prompts;
  for (const auto& step : static_cast<model::UserDefinedInteraction&>(*instanceStep->interaction()).embeddedItems())
    prompts.push_back(step->interaction()->prompt());
  return prompts;
}

ToolboxItemPtr tapOn(const std::string& prompt) {
  auto step = tap("TAP");
  step->interaction()->setPrompt(prompt);
  return step;
}

TEST_F(Screen, AnEditedTemplatePushedIntoItsInstancesGivesEachOfThemEachStepOnceAndKeepsTheirOwnEdits) {
  model::UserDefinedTemplate original;
  original.id = base::Uuid::random();
  original.name = "Log in";
  // The "$user" in the prompt is a parameter, which is why the list below names "user".
  original.toolboxItems = {tapOn("$user field"), tapOn("Continue")};
  original.extractedParameters = {"user"};
  // Each instance gets an interaction of its own and sits in its own test, so the push has to
  // reach across tests and treat the two separately.
  auto instanceIn = [&](const std::string& name) {
    auto step = model::ToolboxItem::make("LOG IN", std::make_shared<model::UserDefinedInteraction>(original));
    step->setPartOfTest(true);
    addTest(name, {step});
    return step;
  };
  auto edited = instanceIn("Edited locally");
  auto plain = instanceIn("As the template");
  // The tester changed the first step of one instance by hand.
  const auto& local = static_cast<model::UserDefinedInteraction&>(*edited->interaction()).embeddedItems()[0];
  local->interaction()->setPrompt("Email field");
  // The flag marks the step as edited by hand. It is set here explicitly, together with the
  // prompt, and the push later leaves this step's prompt as it is.
  local->setIsLocallyOverridden(true);

  ASSERT_TRUE(screen_->editTemplate(original));
  auto& editing = static_cast<model::UserDefinedInteraction&>(*screen_->editingTemplateItem()->interaction());
  EXPECT_EQ(editing.prompt(), "Edit 'Log in'");
  // The template's first step now names another parameter, its second is unchanged and a third
  // is added.
  editing.embeddedItems()[0]->interaction()->setPrompt("$email field");
  // A copy is extended and set back as a whole, leaving the first two step objects in place and
  // adding one at the end.
  auto steps = editing.embeddedItems();
  steps.push_back(tapOn("Log in"));
  editing.setEmbeddedItems(steps);
  screen_->saveTemplateEdit();

  ASSERT_EQ(savedTemplates_.size(), 1u);
  const auto& saved = savedTemplates_[0];
  EXPECT_EQ(saved.id, original.id);
  ASSERT_EQ(saved.toolboxItems.size(), 3u);
  // The steps that came from the template are its steps still, by id and without links.
  EXPECT_EQ(saved.toolboxItems[0]->id(), original.toolboxItems[0]->id());
  EXPECT_EQ(saved.toolboxItems[1]->id(), original.toolboxItems[1]->id());
  for (const auto& step : saved.toolboxItems) EXPECT_FALSE(step->templateStepId());
  // The parameters are worked out again from the prompts at saving: "$user" is gone and "$email"
  // has come, so the old "user" must not linger.
  EXPECT_EQ(saved.extractedParameters, std::vector<std::string>{"email"});

  ASSERT_TRUE(screen_->showPushConfirmation());
  // The instance with a hand-edited step counts as well, because its other steps can still be
  // updated.
  EXPECT_EQ(screen_->pendingPushPreview()->instancesUpdated, 2);
  // For the untouched instance the first prompt changes, the second stays and the third is added.
  // The edited one keeps "Email field", and the template's version is not put beside it, so it
  // also ends with three steps and not four.
  screen_->confirmPush();
  EXPECT_EQ(embeddedPrompts(plain), (std::vector<std::string>{"$email field", "Continue", "Log in"}));
  // The step edited by hand stays as the tester left it, once; the others follow the template.
  EXPECT_EQ(embeddedPrompts(edited), (std::vector<std::string>{"Email field", "Continue", "Log in"}));
}

TEST_F(Screen, ATemplateIsNotOpenedWhileAnyInstanceRunsATest) {
  model::UserDefinedTemplate original;
  original.id = base::Uuid::random();
  // No background look is run after this, so the refusal has to come from a direct reading of the
  // count at opening.
  holders_ = 1;
  EXPECT_FALSE(screen_->editTemplate(original));
  EXPECT_FALSE(screen_->editingTemplateItem());
}

TEST_F(Screen, ATemplateOpenedForEditingIsANewStepNamedAsTheTemplateInItsColour) {
  model::UserDefinedTemplate original;
  original.id = base::Uuid::random();
  original.name = "Log in";
  // Four different components, so that a mix-up between the ones checked below would show.
  original.color = model::CodableColor(0.2, 0.4, 0.6, 0.8);
  original.toolboxItems = {tap("EMAIL")};
  ASSERT_TRUE(screen_->editTemplate(original));
  const auto& tile = screen_->editingTemplateItem();
  ASSERT_TRUE(tile);
  // The column's own step, not a toolbox tile: the name as the template has it.
  EXPECT_EQ(tile->title(), "Log in");
  EXPECT_EQ(tile->color().red, 0.2);
  EXPECT_EQ(tile->color().opacity, 0.8);
  EXPECT_FALSE(tile->isPartOfTest());
  // The step has an identity of its own; its tie to the template is the original template id
  // inside the interaction.
  EXPECT_NE(tile->id(), original.id);
  auto& editing = static_cast<model::UserDefinedInteraction&>(*tile->interaction());
  EXPECT_EQ(editing.originalTemplateId(), original.id);
  ASSERT_EQ(editing.embeddedItems().size(), 1u);
}

// A disabled entry gets " [off]" after its title. An entry with an empty title that is disabled
// therefore reads just " [off]", which is how the middle row appears in the expected lists.
std::vector<std::string> titlesOf(const std::vector<TemplateMenuItem>& menu) {
  std::vector<std::string> titles;
  for (const auto& item : menu) titles.push_back(item.title + (item.enabled ? "" : " [off]"));
  return titles;
}

TEST_F(Screen, ATemplateTilesMenuPausesEditingWhileTestsRunAndDeletesOnlyOnceConfirmed) {
  using MenuAction = TemplateMenuItem::Action;
  auto saved = savedTemplate("Checkout", {}, {});
  library_.saveTemplate(saved);
  // Taken while the template exists, because the path is still needed after the deletion to check
  // that the file is gone.
  auto file = library_.templateFileURL(saved.id);
  ASSERT_TRUE(fs::exists(file));

  EXPECT_EQ(titlesOf(screen_->templateMenu()), (std::vector<std::string>{"Edit Steps", " [off]", "Delete"}));
  EXPECT_TRUE(screen_->templateMenu().back().destructive);

  // Runs of another instance pause editing; dragging and deleting stay.
  holders_ = 1;
  // A refresh only starts the query. The background turn reads the count and the main turn brings
  // in the result, so the menu changes after both, in this order.
  screen_->refreshCrossInstanceRuns();
  background_.runDue();
  main_.runDue();
  EXPECT_EQ(titlesOf(screen_->templateMenu()),
            (std::vector<std::string>{"Edit Steps (paused — tests running) [off]", " [off]", "Delete"}));
  // The disabled entry is not enough, as an open menu may be out of date. The action checks again
  // when it is run.
  screen_->runTemplateMenu(saved.id, MenuAction::editSteps);  // from a menu opened before the pause
  EXPECT_FALSE(screen_->editingTemplateOriginal());
  holders_ = 0;
  // Setting the count back is not noticed by itself; the displayed state stays blocked until a new
  // look has been answered.
  screen_->refreshCrossInstanceRuns();
  background_.runDue();
  main_.runDue();
  screen_->runTemplateMenu(saved.id, MenuAction::editSteps);
  ASSERT_TRUE(screen_->editingTemplateOriginal());
  EXPECT_EQ(screen_->editingTemplateOriginal()->id, saved.id);
  // Ends the edit without saving, so none is open during the deletion steps below.
  screen_->cancelTemplateEdit();

  // Delete asks first; Cancel keeps the template and its file.
  auto instance = DragDropViewModel::makeToolboxItem(saved);
  auto test = addTest("Buy", {instance});
  // Choosing delete only notes which template is meant. The file and the library entry go when the
  // confirmation comes.
  screen_->runTemplateMenu(saved.id, MenuAction::remove);
  ASSERT_TRUE(screen_->templateAwaitingDeletion());
  EXPECT_EQ(EditorScreen::deleteTemplateMessage(screen_->templateAwaitingDeletion()->name),
            "Are you sure you want to delete 'Checkout'? Existing instances in tests will continue to work.");
  screen_->cancelTemplateDeletion();
  EXPECT_FALSE(screen_->templateAwaitingDeletion());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(library_.templates().size(), 1u);

  screen_->runTemplateMenu(saved.id, MenuAction::remove);
  screen_->confirmTemplateDeletion();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(library_.templates().empty());
  EXPECT_FALSE(screen_->templateDeletionFailure());
  // Compared with the original step object: deleting the template neither removes nor replaces it.
  EXPECT_EQ(test->toolboxItems(), model::ToolboxItems{instance});  // the step in the test stays
}

TEST_F(Screen, ATestIsDeletedOnlyOnceConfirmedAndAnUnknownOneIsNeverAsked) {
  auto login = addTest("Log in", {tap("TAP")});
  auto checkout = addTest("Checkout", {tap("TAP")});
  // An id that matches no test leaves nothing pending, so no question can appear without a name to
  // put in it.
  screen_->requestTestDeletion(base::Uuid::random());
  EXPECT_EQ(model_->testPendingDeletion, nullptr);

  screen_->requestTestDeletion(login->id());
  ASSERT_EQ(model_->testPendingDeletion, login);
  EXPECT_EQ(EditorScreen::deleteTestMessage(login->name()),
            "Are you sure you want to delete the test \"Log in\"? This action cannot be undone.");
  // Clears the pending test, so a later confirm without a new request would have nothing to
  // delete.
  screen_->cancelTestDeletion();
  EXPECT_EQ(model_->testPendingDeletion, nullptr);
  EXPECT_EQ(model_->tests.size(), 2u);

  screen_->requestTestDeletion(login->id());
  // The pending test is cleared as well as deleted, which makes the repeated confirm below
  // harmless for the test that remains.
  screen_->confirmTestDeletion();
  EXPECT_EQ(model_->testPendingDeletion, nullptr);
  EXPECT_EQ(model_->tests, (std::vector<TestPtr>{checkout}));
  screen_->confirmTestDeletion();  // nothing waits: nothing more goes
  EXPECT_EQ(model_->tests.size(), 1u);
}

TEST_F(Screen, ATemplateWhoseFileCannotBeRemovedStaysListedAndTheFailureShows) {
  auto saved = savedTemplate("Checkout", {}, {});
  library_.saveTemplate(saved);
  // A folder with something in it where the file was: no permission setting stops its owner.
  auto file = library_.templateFileURL(saved.id);
  // The file has to go first, since a folder cannot be made where a file of the same name stands.
  // A plain remove then fails because the folder is not empty.
  fs::remove(file);
  fs::create_directories(file / "inside");
  screen_->runTemplateMenu(saved.id, TemplateMenuItem::Action::remove);
  screen_->confirmTemplateDeletion();
  ASSERT_TRUE(screen_->templateDeletionFailure());
  // Only the start is compared, as the reason after the colon is left open and may differ between
  // systems.
  EXPECT_THAT(*screen_->templateDeletionFailure(), ::testing::StartsWith("Could not delete 'Checkout': "));
  // The entry stays in the library while its file could not be removed, so the list does not claim
  // a deletion that failed.
  EXPECT_EQ(library_.templates().size(), 1u);
  screen_->dismissTemplateDeletionFailure();
  EXPECT_FALSE(screen_->templateDeletionFailure());
}

TEST_F(Screen, RunsOfOtherInstancesAreLookedUpOffTheMainLoopOnceASecond) {
  screen_->appeared();
  // The first turn sends the query off. No answer can exist yet, so the state is still false.
  main_.runDue();
  EXPECT_FALSE(screen_->crossInstanceRunsActive());
  background_.runDue();  // the query, away from the main loop
  // Changed after the query has read zero but before its answer arrives. The main turn must
  // deliver the answer as it was read, which proves that the count is not read on the main loop.
  holders_ = 2;
  main_.runDue();
  EXPECT_FALSE(screen_->crossInstanceRunsActive());  // the first look found none

  // One interval later the next look is due. It again takes a main turn to ask, a background turn
  // to read and a main turn to answer.
  main_.passTime(EditorScreen::kClaimsPollInterval);
  main_.runDue();
  EXPECT_FALSE(screen_->crossInstanceRunsActive());  // asked, not yet answered
  background_.runDue();
  main_.runDue();
  EXPECT_TRUE(screen_->crossInstanceRunsActive());
  // Blocking of template edits follows the same answer, without a further look.
  EXPECT_TRUE(screen_->isTemplateEditBlocked());

  // The flag has to fall again as well as rise, after one more full round.
  holders_ = 0;
  main_.passTime(EditorScreen::kClaimsPollInterval);
  main_.runDue();
  background_.runDue();
  main_.runDue();
  EXPECT_FALSE(screen_->crossInstanceRunsActive());
}

// Closing the project (or signing out) takes the screen away: whatever it had open for that
// project is closed, so nothing of it can be saved into the next project or the next user's
// library, and the once-a-second look stops until the screen shows again.
TEST_F(Screen, AScreenThatGoesAwayForgetsEverythingItHadOpenAndStopsLooking) {
  auto login = addTest("Login", {tap("TAP")});
  model::UserDefinedTemplate original;
  original.id = base::Uuid::random();
  original.name = "Log in";
  original.toolboxItems = {tap("EMAIL")};
  // Lets the first look finish before the screen goes away, so that no answer from it is still
  // waiting later.
  screen_->appeared();
  main_.runDue();
  background_.runDue();
  main_.runDue();
  // From here on one thing of each kind is opened, so that each check after the screen goes away
  // has something that could have been left behind.
  ASSERT_TRUE(screen_->editTemplate(original));
  screen_->openReferencedTest(login->id());
  screen_->editUserDefined(login->toolboxItems()[0], login->id());
  screen_->setToolboxSearchText("log");
  screen_->setAddingTest(true);
  beginDragOf(login);

  screen_->disappeared();
  EXPECT_FALSE(screen_->editingTemplateItem());
  EXPECT_FALSE(screen_->editingTemplateOriginal());
  EXPECT_EQ(screen_->referencedTestModal(), nullptr);
  EXPECT_TRUE(screen_->editingUserDefinedInstances().empty());
  EXPECT_EQ(screen_->toolboxSearchText(), "");
  EXPECT_FALSE(screen_->isAddingTest());
  EXPECT_FALSE(screen_->dragSession()->isDragging());
  // A save of the column that was open saves nothing.
  screen_->saveTemplateEdit();
  EXPECT_TRUE(savedTemplates_.empty());

  holders_ = 2;
  // Three intervals pass, enough for several looks if the polling had gone on. The count of two
  // would then have turned the flag on.
  main_.advance(EditorScreen::kClaimsPollInterval * 3);
  background_.runDue();
  main_.runDue();
  EXPECT_FALSE(screen_->crossInstanceRunsActive());  // nobody looked

  // Shown again, it looks again, once a second and not twice.
  screen_->appeared();
  // The first look after the return starts at once: one main, one background and one main turn are
  // enough, with no interval in between.
  main_.runDue();
  background_.runDue();
  main_.runDue();
  EXPECT_TRUE(screen_->crossInstanceRunsActive());
}

TEST_F(Screen, OneReorderTargetFlagServesEveryHeaderAndAnnouncesOnlyAChange) {
  EXPECT_FALSE(screen_->isTestReorderTargeted());
  // The changes so far are taken as the starting point, because setting up the screen may already
  // have announced some.
  auto before = screen_->changes.value();
  screen_->setTestReorderTargeted(true);
  EXPECT_TRUE(screen_->isTestReorderTargeted());
  EXPECT_EQ(screen_->changes.value(), before + 1);
  // Setting the value it already has must not announce anything, as a drag may report the same
  // target again and again.
  screen_->setTestReorderTargeted(true);
  EXPECT_EQ(screen_->changes.value(), before + 1);
  screen_->setTestReorderTargeted(false);
  EXPECT_FALSE(screen_->isTestReorderTargeted());
}

TEST(EditorHealingPlaceholder, TheDotsCountZeroToThreeAndStartOver) {
  EXPECT_EQ(healingAnalysingText(0), "Quarnel analysing failure");
  EXPECT_EQ(healingAnalysingText(3), "Quarnel analysing failure...");
  std::vector<int> seen;
  int dots = 0;
  // Each result is both recorded and fed into the next step. Starting at 0 the six ticks give 1,
  // 2, 3, 0, 1, 2, so there are four states and the wrap comes after the third dot.
  for (int tick = 0; tick < 6; ++tick) seen.push_back(dots = nextHealingDots(dots));
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1, 2}));
  EXPECT_EQ(editorLooks().healingDotsSeconds, 0.45);
  EXPECT_EQ(editorLooks().healingHint, "Healing steps will appear here");
}

}  // namespace
}  // namespace quarnel::ui::editor

namespace quarnel::ui::editor {
namespace {

TEST_F(Screen, TheNewTestSheetCreatesOneTestForAnyNameButAnEmptyOne) {
  // Already there, so that the "taken" row below really repeats a name.
  addTest("Log in", {});
  struct Case {
    const char* why;
    std::string name;
    bool created;
  };
  // Names are taken as typed: spaces are kept, and a name may repeat another test's.
  for (const auto& c : {Case{"empty", "", false}, Case{"spaces only", "  ", true}, Case{"taken", "Log in", true},
                        Case{"padded", " Cart ", true}}) {
    SCOPED_TRACE(c.why);
    const auto before = model_->tests.size();
    screen_->setAddingTest(true);
    EXPECT_EQ(screen_->confirmNewTest(c.name), c.created);
    EXPECT_EQ(screen_->isAddingTest(), !c.created);  // an empty name keeps the sheet open
    ASSERT_EQ(model_->tests.size(), before + (c.created ? 1 : 0));
    // A new test goes to the front of the list, before the ones already present.
    if (c.created) EXPECT_EQ(model_->tests.front()->name(), c.name);
    // After the empty name the sheet is still open, so it is closed here to let each row begin
    // from the same state.
    screen_->setAddingTest(false);
  }
}

TEST_F(Screen, ASecondConfirmOfTheSameSheetCreatesNothing) {
  screen_->setAddingTest(true);
  // A confirm counts only while the sheet is open, and the first success closes it. That alone
  // makes the second one fail, since repeated names are allowed.
  EXPECT_TRUE(screen_->confirmNewTest("Checkout"));
  EXPECT_FALSE(screen_->confirmNewTest("Checkout"));
  EXPECT_EQ(model_->tests.size(), 1u);
  // Nor does a confirm with the sheet never opened.
  EXPECT_FALSE(screen_->confirmNewTest("Checkout"));
  EXPECT_EQ(model_->tests.size(), 1u);
}

TEST_F(Screen, ATestMadeWithTheSheetIsOnDiskAndLoadsAgain) {
  screen_->setAddingTest(true);
  ASSERT_TRUE(screen_->confirmNewTest("Shop flow"));
  // The save may still be under way when the confirm returns; reading the folder before it has
  // finished could find nothing or only a part.
  model_->waitForPendingSaves();
  auto id = model_->tests.front()->id();
  // Read back through the folder loader rather than from the model, so the name and id checked
  // below come from the disk.
  auto loaded = projects::loadTestFolder(projects::testFolderURL(model_->currentProject->path, id));
  ASSERT_TRUE(loaded.test);
  EXPECT_EQ(loaded.test->id(), id);
  EXPECT_EQ(loaded.test->name(), "Shop flow");
  EXPECT_TRUE(loaded.test->toolboxItems().empty());
}

TEST_F(Screen, TheRunControlFollowsStepsRunsAuthoringAndTheSettle) {
  auto empty = addTest("Empty", {});
  auto login = addTest("Log in", {tap("TAP")});
  auto cart = addTest("Cart", {tap("TAP")});
  // Without steps there is nothing to run, so the control is hidden altogether instead of being
  // shown disabled.
  EXPECT_EQ(screen_->runControl(*empty), (RunControl{.shown = false, .stops = false, .enabled = false}));
  EXPECT_EQ(screen_->runControl(*login), (RunControl{.shown = true, .stops = false, .enabled = true}));

  // Authoring a test hides its Run even with steps; the others keep theirs.
  authoring_.set(login->id());
  EXPECT_FALSE(screen_->runControl(*login).shown);
  EXPECT_TRUE(screen_->runControl(*cart).shown);
  authoring_.set(std::nullopt);

  screen_->pressRunControl(login->id());
  ASSERT_EQ(engine_.runs.size(), 1u);
  EXPECT_EQ(model_->currentRunningTest, login);
  // Settling: the Stop shows but does not count yet; the other columns show their title only.
  EXPECT_EQ(screen_->runControl(*login), (RunControl{.shown = true, .stops = true, .enabled = false}));
  EXPECT_TRUE(screen_->isNestedExecutionView(*cart));
  EXPECT_FALSE(screen_->runControl(*cart).shown);
  EXPECT_FALSE(screen_->isNestedExecutionView(*login));
  // During the settle the press is ignored: it neither stops the run just started nor starts
  // another, so the engine sees no cancel.
  screen_->pressRunControl(login->id());  // the second click of a double click
  EXPECT_EQ(model_->currentRunningTest, login);
  EXPECT_EQ(engine_.cancels, 0);

  // The running test keeps its Stop when its steps are taken away.
  main_.advance(DragDropViewModel::kRunToggleSettle);
  // An idle test without steps shows no control. For a running one this must not apply, or the run
  // could no longer be stopped from its column.
  login->setToolboxItems({});
  EXPECT_EQ(screen_->runControl(*login), (RunControl{.shown = true, .stops = true, .enabled = true}));
  screen_->pressRunControl(login->id());
  EXPECT_EQ(engine_.cancels, 1);
  EXPECT_EQ(model_->currentRunningTest, nullptr);
  EXPECT_FALSE(screen_->isNestedExecutionView(*cart));
}

TEST_F(Screen, TheFirstTestOfTheExecutionStackCarriesAStopThatStopsEveryRun) {
  auto running = addTest("Running", {tap("TAP")});
  auto first = addTest("First", {tap("TAP")});
  auto other = addTest("Other", {tap("TAP")});
  // The real run belongs to this test, so it is the one the engine must cancel when the other
  // column's Stop is pressed.
  screen_->pressRunControl(running->id());
  main_.advance(DragDropViewModel::kRunToggleSettle);
  // The stack's first test is not the running one (an agent's exploration sets the stack).
  model_->showExecutingStack({first, running}, model_->runGeneration);
  EXPECT_EQ(screen_->firstInExecutionStack(), first->id());
  // The control stops although this test is not the running one: being first in the stack is
  // enough.
  EXPECT_EQ(screen_->runControl(*first), (RunControl{.shown = true, .stops = true, .enabled = true}));
  EXPECT_TRUE(screen_->runControl(*running).stops);
  // This test is neither running nor in the stack, so its column is reduced like any bystander's.
  EXPECT_TRUE(screen_->isNestedExecutionView(*other));
  screen_->pressRunControl(first->id());
  EXPECT_EQ(engine_.cancels, 1);
  EXPECT_EQ(model_->currentRunningTest, nullptr);
}

TEST_F(Screen, DroppedFilesGoToTheImporterOffTheMainLoopAndTheRefusedOnesAreToldTogether) {
  auto dropped = [this](const std::string& name, const std::string& text) {
    auto path = home_.root() / name;
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
  };
  auto authored = dropped("checkout.json", R"({"version": "1.0", "createdAt": "2026-03-14T09:26:53Z",
      "projectName": "Shop", "tests": [{"name": "Buy", "description": "", "index": 0, "interactions": []}]})");
  auto notes = dropped("notes.txt", "milk, eggs");
  auto listing = dropped("listing.json", "[1, 2]");
  // The file that can be accepted stands between two that cannot, so one refusal must neither stop
  // the rest nor be lost.
  screen_->dropFiles({notes, authored, listing});
  EXPECT_TRUE(screen_->handedOverFiles().empty());  // nothing is read on the main loop
  background_.runDue();
  // The reading is done, but its result waits for the main turn; nothing the screen shows is
  // changed from the background.
  EXPECT_FALSE(screen_->fileDropNotice());
  main_.runDue();
  ASSERT_EQ(screen_->handedOverFiles().size(), 1u);
  // The file handed over lies in the imports folder and has a new ending: "checkout.json" becomes
  // "checkout.quarnel.json".
  EXPECT_EQ(screen_->handedOverFiles()[0], home_.root() / "AgentImports" / "checkout.quarnel.json");
  ASSERT_TRUE(screen_->fileDropNotice());
  EXPECT_EQ(screen_->fileDropNotice()->title, kNotATestFileTitle);
  const auto& message = screen_->fileDropNotice()->message;
  // One notice covers both refusals, one per line and in the order of the drop. "listing.json"
  // holds valid JSON and is refused all the same, so being readable as JSON is not enough.
  EXPECT_EQ(message.find("\u201Cnotes.txt\u201D"), 0u) << message;
  EXPECT_NE(message.find("\n\u201Clisting.json\u201D"), std::string::npos) << message;
  screen_->dismissFileDropNotice();
  EXPECT_FALSE(screen_->fileDropNotice());
}

TEST_F(Screen, FilesDroppedOnAScreenThatWentAwayChangeNothing) {
  auto path = home_.root() / "notes.txt";
  std::ofstream(path) << "milk";
  screen_->dropFiles({path});
  // The screen is destroyed while its work is still queued. Both the background part and the
  // answer run afterwards, so neither may rely on the screen still being there.
  screen_.reset();
  background_.runDue();
  main_.runDue();  // the answer finds no screen (the sanitizer would see a use of the freed one)
}

}  // namespace
}  // namespace quarnel::ui::editor
