/*
 * Drives the step editors through the calls the sheet makes: it reads rows, sends edits by row
 * key, presses buttons, and then checks both the rows and the interaction object. Most tests build
 * one editor with openEditor, which records what is handed back; others go through EditorSheet or
 * StepEditorLauncher to cover opening and closing. Tests that touch stored tests or memory files
 * use the EditorWithProject fixture, which works in a temporary home and runs main-thread work by
 * hand. Because the editor shares the interaction with the test body, an edit can be checked on
 * the model without reopening anything.
 */
#include "app/ui/step_editors/step_editor.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/visual_brain_service.hpp"
#include "app/automation/visual_memory_records.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/test_folder.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/step_card.hpp"
#include "app/ui/step_editors/test_sheets.hpp"
#include "base/clock.hpp"
#include "base/iso8601.hpp"
#include "app/environment/testing/recording_analytics.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::step_editors {
namespace {

namespace fs = std::filesystem;
using automation::VisualBrainService;
using model::TestPtr;
using model::ToolboxItemPtr;

// Wraps an interaction as a step that belongs to a test. The step holds the same object the caller
// passed in, so a test can edit through the step and check its own pointer.
ToolboxItemPtr stepOf(model::InteractionPtr interaction) {
  auto item = model::ToolboxItem::make("STEP", std::move(interaction));
  item->setPartOfTest(true);
  return item;
}

template <class T>
std::shared_ptr<T> make() {
  return std::make_shared<T>();
}

// Returns the first row with the key, as a pointer into the caller's vector. It is valid only
// while that vector lives.
const EditorRow* findRow(const std::vector<EditorRow>& rows, std::string_view key) {
  for (const auto& row : rows)
    if (row.key == key) return &row;
  return nullptr;
}

// The temporary row list lives until the end of this expression, long enough for the null
// comparison, so the pointer must not be kept beyond it.
bool hasRow(const StepEditor& editor, std::string_view key) { return findRow(editor.rows(), key) != nullptr; }

// Copies the row out before the local list goes away. A missing row is reported as a failure but
// yields a default row, so the test continues instead of reading through a null pointer.
EditorRow rowOf(const StepEditor& editor, std::string_view key) {
  auto rows = editor.rows();
  auto* row = findRow(rows, key);
  EXPECT_NE(row, nullptr) << "no row " << key;
  return row ? *row : EditorRow{};
}

// An editor on its own, as the sheet builds it, counting what it hands back.
struct Opened {
  std::unique_ptr<StepEditor> editor;
  std::vector<model::InteractionPtr> saved;
};

// Builds the editor as the sheet does, including the call to appear(). The record lives on the
// heap because the save callback keeps its address, which stays the same when the unique_ptr is
// returned. With the default environment there is no view model, context or project, so rows that
// depend on them stay away. `editor` is null for a class that has no editor.
std::unique_ptr<Opened> openEditor(const model::InteractionPtr& interaction, EditorEnvironment environment = {}) {
  auto opened = std::make_unique<Opened>();
  auto* raw = opened.get();
  opened->editor = makeStepEditor(interaction, std::move(environment),
                                  [raw](const model::InteractionPtr& edited) { raw->saved.push_back(edited); });
  if (opened->editor) opened->editor->appear();
  return opened;
}

// --- Choosing the editor -------------------------------------------------------------------------

TEST(EditorSheetDispatch, PicksTheEditorOfEveryInteractionClass) {
  struct Case {
    model::InteractionPtr interaction;
    std::string_view editor;  // empty: no editor
  };
  // Eleven classes have an editor and three have none. A new interaction class needs a row here as
  // well as a case in editorFor.
  const std::vector<Case> cases{
      {make<model::RunTestInteraction>(), "RunTestInteractionEditor"},
      {make<model::TapInteraction>(), "TapInteractionEditor"},
      {make<model::ScrollInteraction>(), "ScrollInteractionEditor"},
      {make<model::VisualAssertInteraction>(), "VisualAssertInteractionEditor"},
      {make<model::BuiltInInteraction>(), "BuiltInInteractionEditor"},
      {make<model::InputInteraction>(), "InputInteractionEditor"},
      {make<model::DelayInteraction>(), "DelayInteractionEditor"},
      {make<model::WaitToLoadInteraction>(), "WaitToLoadInteractionEditor"},
      {make<model::DragInteraction>(), "DragInteractionEditor"},
      {make<model::UserDefinedInteraction>(), "UserDefinedInteractionEditor"},
      {make<model::LogicalConditionInteraction>(), "LogicalConditionInteractionEditor"},
      {make<model::ReuseStepsInteraction>(), ""},
      {make<model::ExplorationReasoningInteraction>(), ""},
      {make<model::HealingAnnotationInteraction>(), ""},
  };
  for (const auto& [interaction, expected] : cases) {
    SCOPED_TRACE(interaction->interactionType());
    auto kind = editorFor(*interaction);
    // A missing kind is turned into an empty name so that both outcomes can be compared with the
    // same column.
    EXPECT_EQ(kind ? editorName(*kind) : std::string_view(), expected);

    int saves = 0;
    EditorSheet sheet([&](const model::InteractionPtr&) { ++saves; });
    // A class without an editor still makes the sheet visible, as it then shows the unsupported
    // text; only editor() is null.
    sheet.open(interaction, {});
    ASSERT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.editor() != nullptr, !expected.empty());
    if (auto* editor = sheet.editor()) {
      EXPECT_EQ(editor->interaction(), interaction) << "the step's own object, not a copy";
      auto rows = editor->rows();
      EXPECT_EQ(rows.front().kind, RowKind::title);
      EXPECT_EQ(rows.back().kind, RowKind::buttons);
    }
    sheet.dismiss();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(saves, 0) << "the backdrop hands nothing back";
  }
}

TEST(EditorSheetDispatch, ShowsNothingWithoutAnInteraction) {
  EditorSheet sheet([](const model::InteractionPtr&) {});
  // open() marks the sheet as shown even for a null interaction, but isVisible() also asks for an
  // interaction, so the sheet reports itself hidden and offers no editor.
  sheet.open(nullptr, {});
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.editor(), nullptr);
}

TEST(EditorNumbers, ReadsOneWholeFiniteNumberInTheCLocale) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  // The refused texts fail at different checks. " 3" and "\t3" stop at the leading white space
  // test, while "3 ", "5s" and "1,5" leave characters unread. "inf", "nan" and "1e999" are read to
  // the end by strtod and are turned away only because the result is not finite.
  for (const auto& [text, want] : std::vector<Case>{{"3", 3.0},
                                                    {"1e1", 10.0},
                                                    {"0", 0.0},
                                                    {"2.5", 2.5},
                                                    {"-0.1", -0.1},
                                                    {"+1", 1.0},
                                                    {"", std::nullopt},
                                                    {" 3", std::nullopt},
                                                    {"\t3", std::nullopt},
                                                    {"3 ", std::nullopt},
                                                    {"5s", std::nullopt},
                                                    {"1,5", std::nullopt},
                                                    {"abc", std::nullopt},
                                                    {"inf", std::nullopt},
                                                    {"-infinity", std::nullopt},
                                                    {"nan", std::nullopt},
                                                    {"1e999", std::nullopt}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseEditorNumber(text), want);
  }
}

// --- The editors without memory -----------------------------------------------------------------------

TEST(DelayEditor, WritesEveryNumberNotBelowZeroAndIgnoresTheRest) {
  auto delay = make<model::DelayInteraction>();
  auto opened = openEditor(delay);
  auto& editor = *opened->editor;
  EXPECT_EQ(rowOf(editor, "seconds").text, "0.0");
  struct Case {
    const char* typed;
    double seconds;
    const char* prompt;
  };
  // The cases run in order on one editor, so a refused text expects the last accepted number.
  // After "1e1" sets 10, the five entries from "-2" to the empty text, and then "inf", all leave
  // 10 until "0" is taken. Reordering the list changes the expected values.
  for (const auto& [typed, seconds, prompt] : std::vector<Case>{{"3", 3, "3.0 seconds"},
                                                                {"1e1", 10, "10.0 seconds"},
                                                                {"-2", 10, "10.0 seconds"},
                                                                {"abc", 10, "10.0 seconds"},
                                                                {" 4", 10, "10.0 seconds"},
                                                                {"4 ", 10, "10.0 seconds"},
                                                                {"", 10, "10.0 seconds"},
                                                                {"inf", 10, "10.0 seconds"},
                                                                {"0", 0, "0.0 seconds"},
                                                                {"7", 7, "7.0 seconds"}}) {
    SCOPED_TRACE(typed);
    editor.setText("seconds", typed);
    EXPECT_EQ(delay->seconds(), seconds);
    EXPECT_EQ(delay->prompt(), prompt);
    // The typed text and the stored number are separate: after "abc" the field shows "abc" while
    // the delay is still 10. This lets a user pass through an unfinished entry without the field
    // jumping back.
    EXPECT_EQ(rowOf(editor, "seconds").text, typed) << "the field keeps what is typed";
  }
  // Cancel still hands the interaction back once, carrying the 7 that the last accepted text
  // wrote.
  editor.press("cancel");
  ASSERT_EQ(opened->saved.size(), 1u);
  EXPECT_EQ(opened->saved[0], delay);
  EXPECT_EQ(delay->seconds(), 7) << "Cancel restores nothing";
}

TEST(WaitUntilEditor, TakesNonNegativeLimitsAndRewritesTheTitleText) {
  auto wait = make<model::WaitToLoadInteraction>();
  auto opened = openEditor(wait);
  auto& editor = *opened->editor;
  EXPECT_EQ(rowOf(editor, "until").text, "");
  EXPECT_EQ(rowOf(editor, "maxWait").text, "5.0");
  struct Case {
    const char* typed;
    double seconds;
  };
  // These cases build on each other as well. "0" is accepted as a limit, and the four refused
  // texts after it, "-3", "word", "5s" and " 5", keep that 0 until "1e2" sets 100.
  for (const auto& [typed, seconds] : std::vector<Case>{
           {"12", 12}, {"1.5", 1.5}, {"0", 0}, {"-3", 0}, {"word", 0}, {"5s", 0}, {" 5", 0}, {"1e2", 100}, {"10", 10}}) {
    SCOPED_TRACE(typed);
    editor.setText("maxWait", typed);
    EXPECT_EQ(wait->totalSeconds(), seconds);
  }
  // The title text is rebuilt from both fields, so it has to hold the limit of 10 left by the last
  // case together with the new condition.
  editor.setText("until", "  the list shows  ");
  const std::string afterUntil = wait->prompt();
  EXPECT_NE(afterUntil.find("10.0"), std::string::npos);
  EXPECT_NE(afterUntil.find("the list shows"), std::string::npos);
  // A condition made of blanks counts as none, and the title goes back to its wording about the
  // total seconds.
  editor.setText("until", "   ");
  EXPECT_NE(wait->prompt().find("total seconds"), std::string::npos);
}

TEST(BuiltInEditor, CommandsSetTheirDetailsAsTheInteractionRules) {
  auto builtIn = make<model::BuiltInInteraction>();
  auto opened = openEditor(builtIn);
  auto& editor = *opened->editor;
  auto menu = rowOf(editor, "command");
  ASSERT_EQ(menu.options.size(), 10u);
  EXPECT_EQ(menu.options[0], "none") << "an empty title shows its raw name";
  EXPECT_EQ(menu.options[3], "Open URL");
  // Turns a command into its menu index by its position in allCases, since the picker lists the
  // commands in that order. A command missing from the list would give the index just past the
  // last option.
  auto choose = [&](core::BuiltInCommand command) {
    const auto& cases = core::allCases<core::BuiltInCommand>();
    editor.choose("command", static_cast<int>(std::find(cases.begin(), cases.end(), command) - cases.begin()));
  };
  using core::BuiltInCommand;
  // The order of the following choices matters, because the details shown for one command depend
  // on what the previous one left behind.
  choose(BuiltInCommand::goHome);
  EXPECT_FALSE(hasRow(editor, "details"));
  EXPECT_EQ(builtIn->prompt(), "Go Home");
  // Coming from a command without details, the backspace key starts with a count of "1" instead of
  // an empty field.
  choose(BuiltInCommand::hitBackspaceKey);
  EXPECT_EQ(rowOf(editor, "details").text, "1");
  choose(BuiltInCommand::openApplication);
  editor.setText("details", "Shop");
  choose(BuiltInCommand::terminateApplication);
  EXPECT_EQ(rowOf(editor, "details").text, "Shop") << "typed details stay";
  EXPECT_EQ(rowOf(editor, "details").placeholder, "Application name");
  // The detour through a command that takes no details drops the typed "Shop", so the URL field
  // then starts empty. Going straight from one application command to the other kept it.
  choose(BuiltInCommand::goBack);
  choose(BuiltInCommand::openUrl);
  EXPECT_EQ(rowOf(editor, "details").text, "");
  choose(BuiltInCommand::clearText);
  EXPECT_FALSE(hasRow(editor, "details"));
  EXPECT_EQ(builtIn->prompt(), "Clear Text");
  choose(BuiltInCommand::none);
  EXPECT_EQ(builtIn->prompt(), "");
  editor.press("cancel");
  EXPECT_EQ(opened->saved.size(), 1u);
  EXPECT_EQ(builtIn->command(), BuiltInCommand::none);
}

TEST(InputEditor, OpeningTurnsSegmentationAndMemoryOff) {
  auto input = make<model::InputInteraction>();
  // Both settings start switched on, so the checks below can pass only if opening the editor
  // turned them off, before any edit was made.
  input->setAiSegmentationMode(model::AISegmentationMode::auto_);
  input->setMemoryEnabled(true);
  auto opened = openEditor(input);
  EXPECT_EQ(input->aiSegmentationMode(), model::AISegmentationMode::none);
  EXPECT_FALSE(input->memoryEnabled());
  opened->editor->setText("prompt", "hello");
  // Cancel keeps the typed prompt because it was written into the interaction as it was typed.
  opened->editor->press("cancel");
  EXPECT_EQ(input->prompt(), "hello");
  EXPECT_EQ(opened->saved.size(), 1u);
}

TEST(ConditionEditor, BothButtonsWriteTheUntrimmedSummary) {
  struct Case {
    const char* lhs;
    int op;
    const char* rhs;
    const char* button;
    const char* prompt;
  };
  // The summary is the left side, the operator and the right side joined by single spaces, with
  // operator 0 as "==" and 1 as the not-equal sign. Two empty sides therefore give " == ", and the
  // blank after "b " survives. The last case presses Cancel to show that it writes the summary
  // too.
  for (const auto& [lhs, op, rhs, button, prompt] :
       std::vector<Case>{{"$flag", 1, "true", "save", "$flag \u2260 true"},
                         {"", 0, "", "save", " == "},
                         {"a", 0, "b ", "save", "a == b "},
                         {"x", 1, "y", "cancel", "x \u2260 y"}}) {
    SCOPED_TRACE(button);
    auto condition = make<model::LogicalConditionInteraction>();
    auto opened = openEditor(condition);
    opened->editor->setText("lhs", lhs);
    opened->editor->choose("op", op);
    opened->editor->setText("rhs", rhs);
    // Fields change the condition while the prompt waits for a button. Checking it here separates
    // what typing does from what the press does.
    EXPECT_EQ(condition->prompt(), "") << "typing leaves the prompt";
    opened->editor->press(button);
    EXPECT_EQ(condition->prompt(), prompt);
    EXPECT_EQ(opened->saved.size(), 1u);
  }
}

TEST(DragEditor, SaveWritesRoundedPointsAndTheSummaryCancelWritesNeither) {
  auto drag = make<model::DragInteraction>();
  drag->setMode(core::DragMode::hardcoded);
  // Only the start is stored. A stored point is shown with two decimals, so 0.333 appears as
  // "0.33" and 0.5 as "0.50", while the absent end appears as the plain default "0.5".
  drag->setFrom(model::NormalizedPoint{0.333, 0.5});
  auto opened = openEditor(drag);
  auto& editor = *opened->editor;
  // From and To in one row, side by side.
  auto points = rowOf(editor, "points");
  EXPECT_EQ(points.kind, RowKind::pointFields);
  EXPECT_EQ(points.label, "From:");
  EXPECT_EQ(points.secondLabel, "To:");
  EXPECT_EQ(points.options, (std::vector<std::string>{"0.33", "0.50", "0.5", "0.5"})) << "an absent point shows the middle";

  // The start fields are left untouched, yet saving turns 0.333 into the 0.33 that was on show.
  // For the end, 1.2 is stored although it lies outside 0 to 1, and "north" is no number, so it
  // becomes 0.5.
  editor.setText("toX", "1.2");
  editor.setText("toY", "north");
  editor.press("save");
  ASSERT_TRUE(drag->from() && drag->to());
  EXPECT_DOUBLE_EQ(drag->from()->x, 0.33) << "a save rounds stored points to two decimals";
  EXPECT_DOUBLE_EQ(drag->from()->y, 0.5);
  EXPECT_DOUBLE_EQ(drag->to()->x, 1.2) << "no range is enforced";
  EXPECT_DOUBLE_EQ(drag->to()->y, 0.5) << "letters count as the middle";
  EXPECT_EQ(drag->prompt(), "Hardcoded Drag");

  // A second opening starts from the stored points, and Cancel drops typed coordinates but
  // keeps a mode switch.
  auto again = openEditor(drag);
  again->editor->setText("fromX", "-0.1");
  // The mode goes into the interaction at once, but coordinates and the summary wait for Save.
  // After Cancel the mode is therefore automatic while the prompt still reads "Hardcoded Drag".
  again->editor->choose("mode", 0);
  again->editor->press("cancel");
  EXPECT_DOUBLE_EQ(drag->from()->x, 0.33);
  EXPECT_EQ(drag->mode(), core::DragMode::auto_);
  EXPECT_EQ(drag->prompt(), "Hardcoded Drag");
  EXPECT_EQ(again->saved.size(), 1u);
}

TEST(DragEditor, ANewStepShowsTheMiddleAndTheAutomaticSummary) {
  auto fresh = make<model::DragInteraction>();
  fresh->setMode(core::DragMode::hardcoded);
  auto opened = openEditor(fresh);
  EXPECT_EQ(rowOf(*opened->editor, "points").options, (std::vector<std::string>{"0.5", "0.5", "0.5", "0.5"}));
  // Saving without typing stores the middle that the fields showed, so both points exist
  // afterwards although the step had none.
  opened->editor->press("save");
  EXPECT_EQ(*fresh->from(), (model::NormalizedPoint{0.5, 0.5}));
  EXPECT_EQ(*fresh->to(), (model::NormalizedPoint{0.5, 0.5}));

  // Covers the summary of the automatic mode, which is "Drag " followed by the description. Only a
  // truly empty description gives "Auto Drag"; two blanks are not trimmed and give "Drag" with
  // three blanks after it.
  struct Case {
    const char* what;
    const char* prompt;
  };
  for (const auto& [what, prompt] :
       std::vector<Case>{{"slider thumb", "Drag slider thumb"}, {"", "Auto Drag"}, {"  ", "Drag   "}}) {
    auto drag = make<model::DragInteraction>();
    auto editor = openEditor(drag);
    editor->editor->setText("what", what);
    editor->editor->press("save");
    EXPECT_EQ(drag->prompt(), prompt);
    EXPECT_FALSE(drag->from()) << "the automatic mode leaves the points";
  }
}

TEST(DragEditor, DurationRulesDependOnTheMode) {
  auto drag = make<model::DragInteraction>();
  auto opened = openEditor(drag);
  auto& editor = *opened->editor;
  EXPECT_EQ(rowOf(editor, "duration").text, "0.50");
  // Zero is a valid number, so it is the mode that refuses it: the automatic mode keeps the old
  // 0.5. The "inf" below fails earlier, when the text is parsed.
  editor.setText("duration", "0");
  EXPECT_EQ(drag->duration(), 0.5) << "the automatic mode needs a positive duration";
  editor.setText("duration", "inf");
  EXPECT_EQ(drag->duration(), 0.5);
  editor.setText("duration", "1.25");
  EXPECT_EQ(drag->duration(), 1.25);
  // Index 1 is the hardcoded mode. Switching keeps the 1.25 already set, and from here on zero is
  // accepted, while -1 is still refused and leaves the 0.
  editor.choose("mode", 1);
  EXPECT_EQ(rowOf(editor, "duration").text, "1.25");
  editor.setText("duration", "0");
  EXPECT_EQ(drag->duration(), 0) << "a hardcoded drag may take no time";
  editor.setText("duration", "-1");
  EXPECT_EQ(drag->duration(), 0);
}

// --- With the editor's view model -------------------------------------------------------------------

class EditorWithProject : public ::testing::Test {
 protected:
  EditorWithProject()
      : files_([this] { return home_.root() / "Projects"; }, nullptr), library_([this] { return home_.root(); }) {
    // The view model gets the manual executor, so work it posts to the main thread waits until a
    // test runs it. It holds plain pointers to the fixture's members, which have to outlive it.
    viewModel_ = editor::DragDropViewModel::create(
        {.mainExecutor = &main_, .files = &files_, .userDefinedManager = &library_});
    folder_ = home_.root() / "Projects" / "Shop";
    fs::create_directories(folder_);
    // The project is put in place directly instead of being opened, with its folder already
    // created, because saved tests and memory files are written below that folder.
    viewModel_->currentProject = projects::Project{base::Uuid::random(), "Shop", folder_, {}};
  }

  // Adds the test in memory only and stores nothing. A test folder found on disk later therefore
  // proves that the code under test saved it.
  TestPtr addTest(const std::string& name, model::ToolboxItems steps) {
    auto test = model::Test::make(base::Uuid::random(), name, std::move(steps), 0);
    viewModel_->tests.push_back(test);
    return test;
  }
  TestPtr loadSaved(const TestPtr& test) {
    // Saves have to finish first, and then the main-thread work they left behind is run. Looking
    // at the disk earlier could miss a save that is still under way.
    viewModel_->waitForPendingSaves();
    main_.runDue();
    auto folder = projects::testFolderURL(folder_, test->id());
    // No folder means the test was not saved, which callers check as a null result. Otherwise the
    // test is read from disk into new objects, so what is compared is the stored state and not the
    // one in memory.
    if (!fs::exists(folder)) return nullptr;
    return projects::loadTestFolder(folder).test;
  }
  // Takes a copy of the current test list, so tests must be added before this is called to appear
  // in the environment. No suite service is set.
  EditorEnvironment environmentFor(const TestPtr& test, const ToolboxItemPtr& step) {
    return {.viewModel = viewModel_.get(),
            .healingSheetContext = InteractionEditorSheetContext{test->id(), step->id()},
            .availableTests = viewModel_->tests,
            .projectPath = folder_};
  }
  // Lays a memory file where the engine's store keeps the key (bucket "" is the kind folder).
  fs::path writeMemory(std::string_view key, std::string_view bucket, std::string_view kind) {
    // Asks the real store for the path, so the tests use the engine's own folder layout and file
    // names. The base folder must be set before the path is requested, as the result is used
    // without a check.
    VisualBrainService store(files_, clock_, nullptr);
    store.setMemoryBaseURL(folder_);
    auto file = *store.memoryFileURL(key, bucket, kind);
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
    return file;
  }

  // The order of these members matters. The home comes first because the file manager and the
  // library find their folders through it. The view model comes after the executor, the file
  // manager and the library it points to, and so lets go before they are destroyed.
  testing::TemporaryHome home_;
  testing::ManualExecutor main_;
  base::ManualClock clock_{std::chrono::system_clock::now()};
  projects::ProjectFileManager files_;
  templates::UserDefinedInteractionManager library_;
  std::shared_ptr<editor::DragDropViewModel> viewModel_;
  fs::path folder_;
};

TEST_F(EditorWithProject, SaveStoresTheStepAndClosesTheBackdropStoresNothing) {
  auto tap = make<model::TapInteraction>();
  auto step = stepOf(tap);
  auto test = addTest("Login", {step});
  StepEditorLauncher launcher(*viewModel_);

  ASSERT_TRUE(launcher.openStep(test->id(), step->id()));
  ASSERT_NE(launcher.sheet().editor(), nullptr);
  // Typing changes the shared interaction at once, but only a button leads to a save. The backdrop
  // skips the save callback, so the text stays in memory and no folder appears on disk.
  launcher.sheet().editor()->setText("prompt", "Log in");
  launcher.sheet().dismiss();
  EXPECT_EQ(tap->prompt(), "Log in") << "a dismissal keeps live edits";
  EXPECT_EQ(loadSaved(test), nullptr) << "and writes nothing";

  ASSERT_TRUE(launcher.openStep(test->id(), step->id()));
  EXPECT_EQ(launcher.sheet().context(), (InteractionEditorSheetContext{test->id(), step->id()}));
  // The picker's options count from one, so index 2 stands for three taps, as the stored step
  // shows below.
  launcher.sheet().editor()->choose("tapCount", 2);
  // Cancel runs the same callback as Save: the launcher passes the interaction to
  // updateInteraction, which stores the test, and then the sheet hides.
  launcher.sheet().editor()->press("cancel");
  EXPECT_FALSE(launcher.sheet().isVisible());
  EXPECT_FALSE(launcher.sheet().context()) << "the context is forgotten once the sheet hides";
  auto saved = loadSaved(test);
  ASSERT_NE(saved, nullptr);
  auto& stored = static_cast<model::TapInteraction&>(*saved->toolboxItems().at(0)->interaction());
  EXPECT_EQ(stored.prompt(), "Log in") << "Cancel hands the edits back too";
  EXPECT_EQ(stored.tapCount(), 3);
}

TEST_F(EditorWithProject, SelfHealingSwitchShowsOnlyForPerStepTestsAndEligibleSteps) {
  auto tap = stepOf(make<model::TapInteraction>());
  auto input = stepOf(make<model::InputInteraction>());
  auto wait = stepOf(make<model::WaitToLoadInteraction>());
  // Builds a chain of three levels, tap over child over grandchild. The step lookup reaches the
  // child but not the grandchild.
  auto grandchild = stepOf(make<model::TapInteraction>());
  auto child = stepOf(make<model::TapInteraction>());
  child->setChildren({grandchild});
  tap->setChildren({child});
  auto test = addTest("Checkout", {tap, input, wait});
  struct Case {
    const char* name;
    ToolboxItemPtr step;
    model::SelfHealingMode mode;
    bool withContext;
    bool shows;
  };
  using model::SelfHealingMode;
  // Each hidden case fails at a different condition in appendSelfHealingRow. Without a context the
  // method returns at once, the first two modes are not per-step, the grandchild is not found by
  // findStep, and keyboard input is not among the kinds that may heal. The two shown cases meet
  // all the conditions.
  for (const auto& [name, step, mode, withContext, shows] :
       std::vector<Case>{{"no context", tap, SelfHealingMode::perStep, false, false},
                         {"mode off", tap, SelfHealingMode::off, true, false},
                         {"full test", tap, SelfHealingMode::fullTest, true, false},
                         {"per step", tap, SelfHealingMode::perStep, true, true},
                         {"a child", child, SelfHealingMode::perStep, true, true},
                         {"two levels deep", grandchild, SelfHealingMode::perStep, true, false},
                         {"keyboard input", input, SelfHealingMode::perStep, true, false}}) {
    SCOPED_TRACE(name);
    test->setSelfHealingMode(mode);
    auto environment = environmentFor(test, step);
    if (!withContext) environment.healingSheetContext.reset();
    auto opened = openEditor(step->interaction(), environment);
    EXPECT_EQ(hasRow(*opened->editor, "selfHealing"), shows);
  }

  // The switch stores its test at once, and a later Cancel does not undo it.
  test->setSelfHealingMode(SelfHealingMode::perStep);
  // The wait step is the third in the test, which is why index 2 is read back from disk.
  auto opened = openEditor(wait->interaction(), environmentFor(test, wait));
  // No button has been pressed when the test is loaded again, so the stored value can have come
  // only from the switch itself.
  opened->editor->setToggle("selfHealing", true);
  auto saved = loadSaved(test);
  ASSERT_NE(saved, nullptr);
  EXPECT_TRUE(saved->toolboxItems().at(2)->selfHealingEnabled()) << "written before the editor closes";
  opened->editor->press("cancel");
  EXPECT_TRUE(wait->selfHealingEnabled());
}

TEST_F(EditorWithProject, SegmentationPickerDescribesTheModeItHolds) {
  auto tap = make<model::TapInteraction>();
  tap->setAiSegmentationMode(model::AISegmentationMode::forceFresh);
  auto opened = openEditor(tap);
  // The row is read again after the choice because it is a copy. The help text follows the mode,
  // so picking index 0 has to replace the warning about credits with the note on device detection.
  auto row = rowOf(*opened->editor, "segmentation");
  EXPECT_EQ(row.options[static_cast<std::size_t>(row.selected)], "Force Fresh");
  EXPECT_EQ(row.help, "Always regenerate, ignoring cache. May run up credits usage. Use with care.");
  opened->editor->choose("segmentation", 0);
  EXPECT_EQ(rowOf(*opened->editor, "segmentation").help, "Skip segmentation, use on device detection only.");
}

// The switches' symbols take the system colours of the dark window the sheet is drawn in, not
// those of a light one (purple #af52de, green #34c759, mint #00c7be).
TEST_F(EditorWithProject, SwitchSymbolsTakeTheWindowsSystemColours) {
  auto tap = stepOf(make<model::TapInteraction>());
  auto scroll = stepOf(make<model::ScrollInteraction>());
  auto check = stepOf(make<model::VisualAssertInteraction>());
  auto test = addTest("Colours", {tap, scroll, check});
  // The self-healing row exists only in per-step tests; without this line the last case would fail
  // for want of a row, not because of its colour.
  test->setSelfHealingMode(model::SelfHealingMode::perStep);
  struct Case {
    const char* name;
    ToolboxItemPtr step;
    std::string_view key;
    std::string accent;
  };
  // The key "memory" is shared by three editors, each with its own accent, so a case names both a
  // step and a key. The assert step appears twice because its two switches carry the same colour.
  for (const auto& [name, step, key, accent] : std::vector<Case>{{"position memory", tap, "memory", "#bf5af2"},
                                                                  {"list bounds memory", scroll, "memory", "#30d158"},
                                                                  {"assert memory", check, "memory", "#22d3ee"},
                                                                  {"recollection", check, "recollection", "#22d3ee"},
                                                                  {"self-healing", tap, "selfHealing", "#63e6e2"}}) {
    SCOPED_TRACE(name);
    auto opened = openEditor(step->interaction(), environmentFor(test, step));
    EXPECT_EQ(rowOf(*opened->editor, key).accent, accent);
  }
}

TEST_F(EditorWithProject, TapMemoryRowFindsTheEngineFilesOfItsDescriptionAndClearsThem) {
  // Sets up one key at three depths: directly in the actions folder, one bucket below it, and two
  // levels below it. A file for another description lies in the same bucket, to show that clearing
  // goes by the key and not by the folder.
  const auto key = VisualBrainService::actionMemoryKey(automation::BrainActionType::tap, "Log in");
  const auto direct = writeMemory(key, "", VisualBrainService::actionsDirName);
  const auto bucketed = writeMemory(key, "ar045", VisualBrainService::actionsDirName);
  const auto deeper = writeMemory(key, "ar045/old", VisualBrainService::actionsDirName);
  const auto other = writeMemory(VisualBrainService::actionMemoryKey(automation::BrainActionType::tap, "Sign up"),
                                 "ar045", VisualBrainService::actionsDirName);
  // This file makes the first check meaningful. A memory for the empty description does exist, so
  // the row is missing by rule and not because nothing was found.
  writeMemory(VisualBrainService::actionMemoryKey(automation::BrainActionType::tap, ""), "",
              VisualBrainService::actionsDirName);

  auto tap = make<model::TapInteraction>();
  auto test = addTest("Login", {stepOf(tap)});
  auto opened = openEditor(tap, environmentFor(test, test->toolboxItems()[0]));
  auto& editor = *opened->editor;
  EXPECT_FALSE(hasRow(editor, "memoryStored")) << "an empty description has no memory, even of \"tap_\"";
  // The lookup uses the description as it is now. One added character leads to another key and
  // hides the row, and restoring the text brings it back.
  editor.setText("prompt", "Log in");
  EXPECT_TRUE(hasRow(editor, "memoryStored"));
  EXPECT_EQ(rowOf(editor, "memoryStored").accent, "#ff9f0a") << "the dark window's orange";
  editor.setText("prompt", "Log in!");
  EXPECT_FALSE(hasRow(editor, "memoryStored")) << "another key";
  editor.setText("prompt", "Log in");
  editor.choose("region", 3);
  editor.choose("tapCount", 4);
  editor.setText("until", "done");
  EXPECT_TRUE(hasRow(editor, "memoryStored")) << "region, count and until are not part of the key";
  // Switching memory off hides the row but leaves the files, which is why it returns when the
  // switch goes on again.
  editor.setToggle("memory", false);
  EXPECT_FALSE(hasRow(editor, "memoryStored"));
  editor.setToggle("memory", true);
  EXPECT_TRUE(hasRow(editor, "memoryStored"));

  // Clear removes the copies the row looks for, the direct one and the one in a bucket. The row
  // then disappears because nothing matches any more, and the editor stays open.
  editor.press("clear");
  EXPECT_FALSE(hasRow(editor, "memoryStored"));
  EXPECT_FALSE(fs::exists(direct));
  EXPECT_FALSE(fs::exists(bucketed));
  EXPECT_TRUE(fs::exists(deeper)) << "two levels down is neither found nor removed";
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(opened->saved.empty()) << "Clear acts at once and closes nothing";

  // Without a project the row never shows and Clear does nothing.
  writeMemory(key, "", VisualBrainService::actionsDirName);
  // This editor gets an empty environment and so no project path. The file was written again just
  // before, so there is something that Clear could wrongly delete.
  auto alone = openEditor(tap);
  EXPECT_FALSE(hasRow(*alone->editor, "memoryStored"));
  alone->editor->press("clear");
  EXPECT_TRUE(fs::exists(direct));
}

TEST_F(EditorWithProject, TapCountOutsideTheMenuChoosesNothingAndStays) {
  auto tap = make<model::TapInteraction>();
  // The menu has ten options, so twelve has no place in it. The picker then reports -1, and saving
  // must not replace the value with one from the menu.
  tap->setTapCount(12);
  auto opened = openEditor(tap);
  EXPECT_EQ(rowOf(*opened->editor, "tapCount").selected, -1);
  EXPECT_EQ(rowOf(*opened->editor, "tapCount").options.size(), 10u);
  opened->editor->press("save");
  EXPECT_EQ(tap->tapCount(), 12);
}

TEST_F(EditorWithProject, ScrollMemoryKeyHoldsDescriptionUntilAndRegion) {
  auto scroll = make<model::ScrollInteraction>();
  scroll->setPrompt("Products");
  // The key is built from the description, the until text and the raw region value, here with no
  // until text. The region comes from the interaction itself, so the test does not depend on which
  // one is the default.
  const auto key = automation::scrollListMemoryKey("Products", "", core::rawValue(scroll->regionOfInterest()));
  const auto direct = writeMemory(key, "", VisualBrainService::scrollListsDirName);
  const auto bucketed = writeMemory(key, "ar050", VisualBrainService::scrollListsDirName);
  auto test = addTest("Browse", {stepOf(scroll)});
  auto opened = openEditor(scroll, environmentFor(test, test->toolboxItems()[0]));
  auto& editor = *opened->editor;
  const int originalRegion = rowOf(editor, "region").selected;
  EXPECT_TRUE(hasRow(editor, "memoryStored"));
  EXPECT_EQ(rowOf(editor, "memoryStored").accent, "#30d158") << "the dark window's green, as its switch";
  editor.setText("until", "Hat");
  EXPECT_FALSE(hasRow(editor, "memoryStored")) << "the until text is part of the key";
  editor.setText("until", "");
  // Picks a region that is sure to differ from the first: index 2, or 3 if the first was already
  // 2. Otherwise the key might not change and the row would rightly stay.
  editor.choose("region", originalRegion == 2 ? 3 : 2);
  EXPECT_FALSE(hasRow(editor, "memoryStored")) << "so is the region";
  editor.choose("region", originalRegion);
  EXPECT_TRUE(hasRow(editor, "memoryStored"));

  // Direction and speed stay coupled through the interaction; the note follows them.
  editor.choose("direction", 3);  // left
  // A new scroll is moved to a fixed direction, and the speed becomes normal along with it.
  // Setting the speed back to auto below takes the direction to auto too, which is the state in
  // which the note is shown.
  EXPECT_EQ(scroll->speed(), core::ScrollSpeed::normal);
  EXPECT_FALSE(hasRow(editor, "autoNote"));
  editor.choose("speed", 0);  // auto
  EXPECT_EQ(scroll->direction(), core::ScrollDirection::auto_);
  EXPECT_TRUE(hasRow(editor, "autoNote"));
  EXPECT_TRUE(hasRow(editor, "memoryStored")) << "direction and speed are not part of the key";

  editor.press("clear");
  EXPECT_FALSE(fs::exists(direct));
  EXPECT_FALSE(fs::exists(bucketed));
  EXPECT_FALSE(hasRow(editor, "memoryStored"));
}

TEST_F(EditorWithProject, AssertMemoryHidesWhileRecollectionIsOn) {
  auto check = make<model::VisualAssertInteraction>();
  check->setPrompt("Do you see the cart?");
  // The file lies only in a bucket, so this test also shows that assert memory is found one level
  // down.
  const auto file = writeMemory(automation::assertMemoryKey("Do you see the cart?"), "ar045",
                                VisualBrainService::assertsDirName);
  auto test = addTest("Cart", {stepOf(check)});
  auto opened = openEditor(check, environmentFor(test, test->toolboxItems()[0]));
  auto& editor = *opened->editor;
  EXPECT_TRUE(hasRow(editor, "memoryStored"));
  // Recollection takes the place of assert memory while it is on: the stored row disappears
  // although its file is still there, and the memory switch is disabled.
  editor.setToggle("recollection", true);
  EXPECT_FALSE(hasRow(editor, "memoryStored"));
  EXPECT_FALSE(rowOf(editor, "memory").enabled) << "the assert-memory switch greys out";
  // A disabled switch must also ignore a direct call, as the sheet's drawing is not the only way
  // in. The memory setting stays on, so the row returns as soon as recollection is off.
  editor.setToggle("memory", false);
  EXPECT_TRUE(check->memoryEnabled()) << "and keeps its value";
  editor.setToggle("recollection", false);
  EXPECT_TRUE(hasRow(editor, "memoryStored"));
  editor.setText("prompt", "Do you see the cart?!");
  EXPECT_FALSE(hasRow(editor, "memoryStored"));
  editor.setText("prompt", "Do you see the cart?");
  editor.press("clear");
  EXPECT_FALSE(fs::exists(file));
}

using environment::test::RecordingAnalytics;

TEST_F(EditorWithProject, TestSheetsStoreTheirAnswers) {
  auto typed = make<model::InputInteraction>();
  // The dollar sign makes the prompt refer to a parameter named "username". The test has no value
  // for it yet, which is what blocks the first run.
  typed->setPrompt("$username");
  auto test = addTest("Log in", {stepOf(make<model::TapInteraction>()), stepOf(typed)});

  // An unbound parameter blocks the run with a reason the sheet shows; dismissing clears it.
  EXPECT_FALSE(viewModel_->checkRunBlockers({test}));
  ASSERT_TRUE(viewModel_->runBlocker);
  EXPECT_EQ(viewModel_->runBlocker->kind(), editor::RunBlockedReason::Kind::unboundParameters);
  EXPECT_NE(viewModel_->runBlocker->message().find("username"), std::string::npos);

  EditTestDialog::Edited edited{.name = "Log in", .parameterValues = {{"username", "ada"}}, .runCount = 2};
  // Applies the dialog's answers to the test and stores it. The values are checked on the copy
  // loaded from disk.
  applyEditedTest(*viewModel_, *test, edited);
  auto saved = loadSaved(test);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->parameterValues(), (model::ParameterValues{{"username", "ada"}}));
  EXPECT_EQ(saved->runCount(), 2);
  // Clears the old reason first, so the one read below must come from the new check.
  viewModel_->runBlocker.reset();
  viewModel_->checkRunBlockers({test});
  // The fixture has no device, so a run still cannot start. Getting this later reason shows that
  // the parameter check has been passed.
  EXPECT_EQ(viewModel_->runBlocker->kind(), editor::RunBlockedReason::Kind::noDeviceConnected)
      << "the parameter is bound now";

  // Saved as a template through the process's analytics client, which announces it once with
  // the step count of the test as it was before its steps were replaced.
  auto recording = std::make_shared<RecordingAnalytics>();
  environment::AnalyticsClient analytics;
  environment::ApplicationBundle bundle;
  bundle.infoDictionary["MIXPANEL_TOKEN"] = "token";
  analytics.start(bundle, recording, nullptr);
  // The flag asks for the test's steps to be replaced by one step that uses the new template. The
  // event has to report two steps although the test holds one afterwards, so the count must be
  // taken before the replacement.
  auto stored = saveTestAsUserDefined(*viewModel_, test, "Sign in", true, clock_, &analytics);
  ASSERT_TRUE(stored);
  ASSERT_EQ(recording->events.size(), 1u);
  EXPECT_EQ(recording->events[0].first, "template_saved");
  EXPECT_EQ(recording->events[0].second, (environment::AnalyticsProperties{{"step_count", std::int64_t{2}},
                                                                           {"replaced_test_content", true}}));
  ASSERT_EQ(library_.templates().size(), 1u) << "the toolbox lists the new template";
  EXPECT_EQ(library_.templates()[0].name, "Sign in");
  EXPECT_EQ(library_.templates()[0].sourceProjectName, "Shop");
  ASSERT_EQ(test->toolboxItems().size(), 1u);
  EXPECT_EQ(test->toolboxItems()[0]->title(), "SIGN IN");
  // Loads the test again, because the earlier copy was read before the steps were replaced.
  auto replaced = loadSaved(test);
  ASSERT_NE(replaced, nullptr);
  ASSERT_EQ(replaced->toolboxItems().size(), 1u);
  // The replacing step is the test's own, as stored too: its card offers "Edit user defined steps".
  EXPECT_TRUE(editor::stepCardLooks(*test->toolboxItems()[0]).editUserDefinedButton);
  EXPECT_TRUE(editor::stepCardLooks(*replaced->toolboxItems()[0]).editUserDefinedButton);
}

// --- Parameters ------------------------------------------------------------------------------------

TestPtr testUsing(const std::string& name, const std::vector<std::string>& prompts) {
  // Makes one tap step per prompt. Parameters are found in the prompt texts, so the caller decides
  // through them which parameters the test has; no prompts give a test without steps.
  model::ToolboxItems steps;
  for (const auto& prompt : prompts) {
    auto tap = make<model::TapInteraction>();
    tap->setPrompt(prompt);
    steps.push_back(stepOf(tap));
  }
  return model::Test::make(base::Uuid::random(), name, std::move(steps), 0);
}

// Collects the labels in the order the rows are shown, so comparing the result with a list checks
// the sorting as well as the names.
std::vector<std::string> parameterLabels(const StepEditor& editor) {
  std::vector<std::string> labels;
  for (const auto& row : editor.rows())
    if (row.kind == RowKind::parameter) labels.push_back(row.label);
  return labels;
}

TEST(RunTestEditor, ChoosingATestNarrowsTheValuesSaveWritesThemCancelDoesNot) {
  // Both tests use "user", so a change from one to the other can show which typed values stay. The
  // third writes its dollar sign twice, which makes it plain text.
  auto first = testUsing("Sign in", {"Type $user", "Enter $pin"});
  auto second = testUsing("Switch mode", {"Type $user", "Choose $mode"});
  auto escaped = testUsing("Price", {"Costs $$5"});
  auto run = make<model::RunTestInteraction>();
  EditorEnvironment environment{.availableTests = {first, second, escaped}};

  auto opened = openEditor(run, environment);
  auto& editor = *opened->editor;
  EXPECT_EQ(rowOf(editor, "test").text, "\u2014 Select \u2014");
  EXPECT_EQ(rowOf(editor, "runCount").selected, 0);
  EXPECT_TRUE(parameterLabels(editor).empty());

  editor.chooseTest("test", first->id());
  EXPECT_EQ(run->prompt(), "Run 'Sign in' test");
  // Parameters are listed by name and not by where they occur: "$pin" comes first although "$user"
  // is used in the earlier step.
  EXPECT_EQ(parameterLabels(editor), (std::vector<std::string>{"$pin", "$user"}));
  editor.setText("param:user", "ana");
  editor.setText("param:pin", "1234");
  editor.chooseTest("test", second->id());
  EXPECT_EQ(parameterLabels(editor), (std::vector<std::string>{"$mode", "$user"}));
  EXPECT_EQ(rowOf(editor, "param:user").text, "ana") << "a value of the same name stays";
  EXPECT_EQ(rowOf(editor, "param:mode").text, "");
  // The run count's options start at one, so index 2 stores three runs.
  editor.choose("runCount", 2);
  editor.press("save");
  // Save writes just the parameters of the chosen test. The value typed for "pin" is dropped with
  // the first test, and "mode", which was not filled in, is stored as an empty text.
  EXPECT_EQ(run->arguments(), (model::ParameterValues{{"mode", ""}, {"user", "ana"}}));
  EXPECT_EQ(run->runCount(), 3);

  editor.chooseTest("test", escaped->id());
  EXPECT_TRUE(parameterLabels(editor).empty()) << "escaped dollars name nothing";

  auto reopened = openEditor(run, environment);
  // Choosing no test changes the prompt and the reference at once, whereas arguments are written
  // by Save. After Cancel the step therefore refers to no test but still holds the arguments of
  // the earlier one.
  reopened->editor->chooseTest("test", std::nullopt);
  EXPECT_EQ(run->prompt(), "Select a test to run");
  EXPECT_FALSE(run->referencedTestId());
  reopened->editor->press("cancel");
  EXPECT_EQ(run->arguments(), (model::ParameterValues{{"mode", ""}, {"user", "ana"}})) << "Cancel keeps arguments";
}

// With suites, the menu groups the tests as the project's other test menus do: a submenu per
// suite, "Unassigned" after a divider, each test with its parameter count and the chosen one
// checked; a test the menu does not list is never chosen.
TEST(RunTestEditor, TheTestMenuIsTheHierarchicalTestMenuWithParamsAndTheCheckmark) {
  quarnel::testing::TemporaryHome home;
  quarnel::testing::ManualExecutor main;
  suites::SuiteStorage storage{{}, {}};
  base::Date clock = base::parseIso8601("2026-01-01T00:00:00Z").value();
  quarnel::testing::LocalBus bus;
  // The service gets a clock that moves on by one second at each call, so times differ between
  // calls and do not depend on the real time. The analytics callback does nothing.
  suites::SuiteService service{{&main, &storage, &bus.bus,
                                [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                                [&] { return clock += std::chrono::seconds(1); }}};
  service.setProject(home.root() / "Projects" / "Shop");
  auto login = testUsing("Login", {"Type $user", "Enter $pin", "Choose $mode"}), pay = testUsing("Pay", {}),
       loose = testUsing("Loose", {});
  auto checkout = *service.createSuite("Checkout", std::nullopt, std::nullopt);
  service.createSuite("Empty", std::nullopt, std::nullopt);
  // Two tests go into the first suite and the second suite stays empty. The remaining test is
  // given no suite, so it has to turn up under "Unassigned".
  service.addTests(login->id(), checkout.id);
  service.addTests(pay->id(), checkout.id);

  auto run = make<model::RunTestInteraction>();
  auto opened = openEditor(run, {.availableTests = {login, pay, loose}, .suites = &service});
  auto& editor = *opened->editor;
  using Kind = scheduler::EditorMenuEntry::Kind;
  // Lists one level of the menu, with "---" for a divider. Submenus are compared separately
  // through their own entries.
  auto titles = [](const std::vector<scheduler::EditorMenuEntry>& entries) {
    std::vector<std::string> shown;
    for (const auto& entry : entries) shown.push_back(entry.kind == Kind::divider ? "---" : entry.title);
    return shown;
  };
  auto menu = rowOf(editor, "test");
  EXPECT_EQ(menu.kind, RowKind::testMenu);
  EXPECT_EQ(titles(menu.menu), (std::vector<std::string>{"\u2014 None \u2014", "Checkout", "Empty", "---", "Unassigned"}));
  EXPECT_EQ(titles(menu.menu[1].entries), (std::vector<std::string>{"Login", "Pay"}));
  // The first test uses three parameters and the second none. In the second case the detail is
  // absent altogether instead of reading as zero.
  EXPECT_EQ(menu.menu[1].entries[0].detail, "(3 params)");
  EXPECT_FALSE(menu.menu[1].entries[1].detail);
  // A suite without tests still gets a submenu, which holds a note instead of something to choose.
  EXPECT_EQ(menu.menu[2].entries[0].kind, Kind::note);  // "No tests"

  editor.chooseTest("test", pay->id());
  EXPECT_EQ(run->referencedTestId(), pay->id());
  // The menu must be read again, as the row fetched earlier is a copy and would still show the
  // state before the choice.
  menu = rowOf(editor, "test");
  EXPECT_EQ(menu.text, "Pay");
  EXPECT_TRUE(menu.menu[1].entries[1].checked);
  EXPECT_FALSE(menu.menu[1].entries[0].checked);
  EXPECT_FALSE(menu.menu[0].checked) << "\"\u2014 None \u2014\" never carries the mark";

  // An unknown id differs from no id at all. The first is ignored and keeps the chosen test, while
  // an empty choice clears the reference, as the next lines show.
  editor.chooseTest("test", base::Uuid::random());
  EXPECT_EQ(run->referencedTestId(), pay->id()) << "an id the menu does not list changes nothing";
  editor.chooseTest("test", std::nullopt);
  EXPECT_FALSE(run->referencedTestId());

  // Without suites the same tests make a flat menu, in index order.
  auto flat = rowOf(*openEditor(run, {.availableTests = {login, pay, loose}})->editor, "test");
  // The flat menu keeps the order of the given list, so "Loose" stands last and there is neither a
  // divider nor an "Unassigned" group.
  EXPECT_EQ(titles(flat.menu), (std::vector<std::string>{"\u2014 None \u2014", "Login", "Pay", "Loose"}));
}

TEST(RunTestEditor, AMissingReferencedTestShowsSelectAndSaveEmptiesTheValues) {
  auto run = make<model::RunTestInteraction>();
  const auto gone = base::Uuid::random();
  // The step points to a test that is not in the available list, as happens when the test it
  // refers to has been deleted.
  run->setReferencedTestId(gone);
  run->setReferencedTestName("Old");
  run->setArguments({{"user", "ana"}});
  auto opened = openEditor(run, {.availableTests = {testUsing("Other", {})}});
  EXPECT_EQ(rowOf(*opened->editor, "test").text, "\u2014 Select \u2014");
  // Opening alone drops the old name and rewrites the prompt, but the id stays, so the reference
  // itself is not lost by looking at the step.
  EXPECT_FALSE(run->referencedTestName());
  EXPECT_EQ(run->prompt(), "Run selected test");
  EXPECT_EQ(run->referencedTestId(), gone);
  // With no test found there are no parameters to show, so Save writes an empty set over the old
  // arguments.
  opened->editor->press("save");
  EXPECT_TRUE(run->arguments().empty());
}

TEST(UserDefinedEditor, ListsTheStepsParametersAndWritesValuesOnlyOnSave) {
  // Puts one parameter into the until text of a nested step, so the search has to go into child
  // steps and to look beyond the prompt.
  auto nested = make<model::TapInteraction>();
  nested->setUntil("see $amount");
  auto first = make<model::TapInteraction>();
  // One name occurs twice and must be listed once; the doubled dollar sign makes "price" ordinary
  // text that must not be listed.
  first->setPrompt("Search $city then $city and $$price");
  auto parent = stepOf(first);
  parent->setChildren({stepOf(nested), stepOf(make<model::TapInteraction>())});
  auto instance = make<model::UserDefinedInteraction>();
  // Three items are embedded, and the first has two children of its own. The card says "3 steps",
  // so children are not counted.
  instance->setEmbeddedItems({parent, stepOf(make<model::DelayInteraction>()), stepOf(make<model::TapInteraction>())});
  // "stale" is a value that no embedded step refers to. It gets no row, yet it has to survive both
  // Cancel and Save.
  instance->setArguments({{"city", "Oslo"}, {"stale", "x"}});

  auto opened = openEditor(instance);
  auto& editor = *opened->editor;
  auto card = rowOf(editor, "template");
  EXPECT_EQ(card.label, "User Defined");
  EXPECT_EQ(card.text, "3 steps");
  EXPECT_FALSE(card.on);
  EXPECT_EQ(parameterLabels(editor), (std::vector<std::string>{"$amount", "$city"}));
  EXPECT_EQ(rowOf(editor, "param:city").text, "Oslo");

  // A typed value is held in the editor until Save. After Cancel the arguments are unchanged, and
  // the next editor starts again from the stored ones with this field empty.
  editor.setText("param:amount", "5");
  editor.press("cancel");
  EXPECT_EQ(instance->arguments(), (model::ParameterValues{{"city", "Oslo"}, {"stale", "x"}}));

  auto again = openEditor(instance);
  EXPECT_EQ(rowOf(*again->editor, "param:amount").text, "");
  // An emptied field is a value in its own right: Save replaces "Oslo" with an empty text instead
  // of removing the entry. "amount" was not touched here and gets no entry.
  again->editor->setText("param:city", "");
  again->editor->press("save");
  EXPECT_EQ(instance->arguments(), (model::ParameterValues{{"city", ""}, {"stale", "x"}}))
      << "an emptied field stores the empty text; an unreferenced entry stays";

  // The editor is already open when these are set. The card shows them at once because rows are
  // rebuilt from the interaction at each request.
  instance->setIsModified(true);
  instance->setOriginalTemplateName("Login flow");
  EXPECT_TRUE(rowOf(*again->editor, "template").on);
  EXPECT_EQ(rowOf(*again->editor, "template").label, "Login flow");
  // With no embedded steps there are no parameters, and the section that would introduce them is
  // left out.
  auto plain = make<model::UserDefinedInteraction>();
  EXPECT_FALSE(hasRow(*openEditor(plain)->editor, "parameters"));
}

}  // namespace
}  // namespace quarnel::ui::step_editors
