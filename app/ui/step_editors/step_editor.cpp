/*
 * Gives the step editors their shared behaviour and runs the sheet and the launcher around them.
 * An opening goes from StepEditorLauncher through EditorSheet::open to makeStepEditor. A button
 * press travels back from StepEditor::press through the sheet's wrapper to the launcher's handler,
 * which picks the embedded callback or the view model. The same interaction object is passed along
 * that whole path, so an edit written into it is in the step before a button is pressed. Rows are
 * rebuilt on request, and a counter in `changes` tells the listener to ask for them again.
 */
#include "app/ui/step_editors/step_editor.hpp"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/ui/editor/drag_drop_view_model.hpp"

namespace quarnel::ui::step_editors {

using model::InteractionKind;

std::optional<EditorKind> editorFor(const model::Interaction& interaction) {
  switch (interaction.kind()) {
    case InteractionKind::runTest: return EditorKind::runTest;
    case InteractionKind::tap: return EditorKind::tap;
    case InteractionKind::scroll: return EditorKind::scroll;
    case InteractionKind::visualAssert: return EditorKind::visualAssert;
    case InteractionKind::builtIn: return EditorKind::builtIn;
    case InteractionKind::input: return EditorKind::input;
    case InteractionKind::delay: return EditorKind::delay;
    case InteractionKind::waitToLoad: return EditorKind::waitToLoad;
    case InteractionKind::drag: return EditorKind::drag;
    case InteractionKind::userDefined: return EditorKind::userDefined;
    case InteractionKind::logicalCondition: return EditorKind::logicalCondition;
    // These kinds are spelled out instead of falling to a default, so a compiler's switch warning
    // can point at a newly added kind that was given no decision here.
    case InteractionKind::reuseSteps:
    case InteractionKind::explorationReasoning:
    case InteractionKind::healingAnnotation: return std::nullopt;
  }
  return std::nullopt;
}

std::string_view editorName(EditorKind kind) {
  switch (kind) {
    case EditorKind::runTest: return "RunTestInteractionEditor";
    case EditorKind::tap: return "TapInteractionEditor";
    case EditorKind::scroll: return "ScrollInteractionEditor";
    case EditorKind::visualAssert: return "VisualAssertInteractionEditor";
    case EditorKind::builtIn: return "BuiltInInteractionEditor";
    case EditorKind::input: return "InputInteractionEditor";
    case EditorKind::delay: return "DelayInteractionEditor";
    case EditorKind::waitToLoad: return "WaitToLoadInteractionEditor";
    case EditorKind::drag: return "DragInteractionEditor";
    case EditorKind::userDefined: return "UserDefinedInteractionEditor";
    case EditorKind::logicalCondition: return "LogicalConditionInteractionEditor";
  }
  return "";
}

std::optional<double> parseEditorNumber(std::string_view text) {
  // strtod skips leading white space by itself, so " 3" would otherwise read as 3. The cast
  // matters because isspace is undefined for a negative char, which a UTF-8 byte can be.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  // The C locale whatever the process's locale is, so "," never reads as a separator.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // A string_view need not end in a NUL, which strtod_l relies on to stop.
  const std::string owned(text);
  char* end = nullptr;
  const double value = strtod_l(owned.c_str(), &end, cLocale);
  // The parse must have used up the text: "5s" stops after one of its two characters, and "abc"
  // stops at the start, where the value would be a misleading 0.
  if (end != owned.c_str() + owned.size()) return std::nullopt;
  // A delay, a wait or a point of infinity (or an overflowed one) means nothing on a device.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::string twoDecimals(double value) {
  // A huge value can need more than 64 characters; snprintf then cuts the text and still
  // terminates it.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string hexOf(const shell::Rgba& colour) {
  // Clamping keeps each channel at two hex digits, so the text is seven characters and fills the
  // eight-byte buffer with its NUL. For example 0.5 gives 127.5, which rounds to 128 and prints as
  // "80".
  auto channel = [](double value) { return static_cast<unsigned>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channel(colour.red), channel(colour.green), channel(colour.blue));
  return buffer;
}

// --- StepEditor --------------------------------------------------------------------------------

StepEditor::StepEditor(EditorKind kind, model::InteractionPtr interaction, EditorEnvironment environment,
                       SaveCallback onSave)
    : kind_(kind), interaction_(std::move(interaction)), environment_(std::move(environment)),
      onSave_(std::move(onSave)) {}

// Builds a new list by value at each call, so a row held from an earlier call does not follow
// later edits. Subclasses supply what lies between the title and the buttons.
std::vector<EditorRow> StepEditor::rows() const {
  std::vector<EditorRow> rows;
  rows.push_back({.key = "title", .kind = RowKind::title, .label = title()});
  appendRows(rows);
  rows.push_back({.key = "buttons", .kind = RowKind::buttons});
  return rows;
}

void StepEditor::setText(std::string_view, const std::string&) {}
void StepEditor::choose(std::string_view, int) {}

void StepEditor::chooseTest(std::string_view, const std::optional<base::Uuid>&) {}

void StepEditor::setToggle(std::string_view key, bool on) {
  if (key != "selfHealing") return;
  // The switch acts on the step found when it was drawn and stores its test at once, whatever
  // the editor's buttons do afterwards.
  auto* viewModel = environment_.viewModel;
  // The step is looked up again by its ids, so one that has since been removed ends the call
  // without a change.
  const auto& context = environment_.healingSheetContext;
  if (!viewModel || !context) return;
  auto step = viewModel->findStep(context->testId, context->itemId);
  if (!step) return;
  step->setSelfHealingEnabled(on);
  viewModel->saveTestWithId(context->testId);
  announce();
}

// Writes come before the callback, since the receiver may store the interaction at once. The
// callback comes last because it can hide the sheet. It must not be empty: calling an empty
// std::function throws.
void StepEditor::press(std::string_view key) {
  if (key == "save") {
    writeOnSave();
    onSave_(interaction_);
  } else if (key == "cancel") {
    if (cancelWritesToo()) writeOnSave();
    onSave_(interaction_);
  } else if (key == "clear") {
    clearMemory();
    announce();
  }
}

void StepEditor::appendSelfHealingRow(std::vector<EditorRow>& rows) const {
  const auto* viewModel = environment_.viewModel;
  const auto& context = environment_.healingSheetContext;
  if (!viewModel || !context) return;
  model::TestPtr owner;
  // The self-healing mode belongs to the test, not to the step, so the owning test has to be found
  // as well as the step.
  for (const auto& test : viewModel->tests) {
    if (test->id() == context->testId) {
      owner = test;
      break;
    }
  }
  if (!owner) return;
  auto step = viewModel->findStep(context->testId, context->itemId);
  if (!step || owner->selfHealingMode() != model::SelfHealingMode::perStep) return;
  switch (interaction_->kind()) {
    case InteractionKind::tap:
    case InteractionKind::scroll:
    case InteractionKind::drag:
    case InteractionKind::visualAssert:
    case InteractionKind::waitToLoad:
    case InteractionKind::runTest:
    case InteractionKind::userDefined: break;
    default: return;
  }
  rows.push_back({.key = "selfHealing",
                  .kind = RowKind::toggle,
                  .label = "Self-healing",
                  .on = step->selfHealingEnabled(),
                  .symbol = "shield.lefthalf.filled",
                  .accent = hexOf(shell::ThemeLooks::mint),
                  .help = "When this step fails, run recovery for this step only."});
}

// --- EditorSheet -------------------------------------------------------------------------------

void EditorSheet::open(model::InteractionPtr interaction, EditorEnvironment environment) {
  interaction_ = std::move(interaction);
  // Copied here because the environment is moved into the new editor below.
  context_ = environment.healingSheetContext;
  // The old subscription is dropped before the editor whose observable it listens to. Releasing
  // that editor here means an opening must not be started from inside one of its own calls.
  editorChanges_ = {};
  editor_.reset();
  if (interaction_) {
    // The closing wrapper: the screen's handler first, while the sheet still shows.
    editor_ = makeStepEditor(interaction_, std::move(environment), [this](const model::InteractionPtr& edited) {
      if (onSave_) onSave_(edited);
      hide();
    });
  }
  visible_ = true;
  if (editor_) {
    // Subscribing before appear() lets a change announced while the editor appears reach the
    // sheet's listeners.
    editorChanges_ = editor_->changes.subscribe([this](const std::uint64_t&) { announce(); });
    editor_->appear();
  }
  announce();
}

void EditorSheet::dismiss() { hide(); }

void EditorSheet::hide() {
  // A second hide, such as a dismissal after Save has closed the sheet, announces nothing.
  if (!visible_) return;
  visible_ = false;
  // The editor's view state lives only while the sheet shows; it may be the caller of this
  // hide, so it is released on the next opening, not here.
  context_.reset();
  announce();
}

// --- StepEditorLauncher ------------------------------------------------------------------------

StepEditorLauncher::StepEditorLauncher(editor::DragDropViewModel& viewModel, const suites::SuiteService* suites)
    : viewModel_(viewModel), suites_(suites),
      sheet_([this](const model::InteractionPtr& interaction) {
        // Looked up when a button is pressed, not when the sheet is built, so one sheet serves
        // both kinds of opening.
        if (embeddedSave_) return embeddedSave_(interaction);
        viewModel_.updateInteraction(interaction);
      }) {}

bool StepEditorLauncher::openStep(const base::Uuid& testId, const base::Uuid& stepId) {
  auto step = viewModel_.findStep(testId, stepId);
  if (!step || !step->interaction()) return false;
  // Without this, Save would still go to the column of an earlier embedded opening. A failed
  // lookup returns above and leaves that callback as it was.
  embeddedSave_ = nullptr;
  EditorEnvironment environment{
      .viewModel = &viewModel_,
      .healingSheetContext = InteractionEditorSheetContext{testId, stepId},
      .availableTests = viewModel_.tests,
      .projectPath = viewModel_.currentProject ? std::optional(viewModel_.currentProject->path) : std::nullopt,
      .suites = suites_,
  };
  sheet_.open(step->interaction(), std::move(environment));
  return true;
}

void StepEditorLauncher::openEmbeddedStep(const InteractionEditorSheetContext& context,
                                          const model::InteractionPtr& interaction, SaveCallback onSave) {
  if (!interaction) return;
  // An empty callback is replaced by one that does nothing. Left empty, it would make isEmbedded()
  // false and send Save to the view model's test.
  embeddedSave_ = onSave ? std::move(onSave) : SaveCallback([](const model::InteractionPtr&) {});
  EditorEnvironment environment{
      .viewModel = &viewModel_,
      .healingSheetContext = context,
      .availableTests = viewModel_.tests,
      .projectPath = viewModel_.currentProject ? std::optional(viewModel_.currentProject->path) : std::nullopt,
      .suites = suites_,
  };
  sheet_.open(interaction, std::move(environment));
}

}  // namespace quarnel::ui::step_editors
