// The editor sheet of one step and the editors it hosts, without Qt. Every editor edits the
// step's own interaction object in place and hands it back through the sheet's save callback;
// what the editor shows is a list of rows (looks as data), and the window's sheet draws them
// and routes each edit back by the row's key. The same calls drive the editors from tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/interaction.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/scheduler/schedule_editor_menus.hpp"
#include "app/shell/theme.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::editor {
class DragDropViewModel;
}
namespace quarnel::suites {
class SuiteService;
}

namespace quarnel::ui::step_editors {

// The ids of the test and the step an editor sheet edits.
struct InteractionEditorSheetContext {
  base::Uuid testId;
  base::Uuid itemId;
  bool operator==(const InteractionEditorSheetContext&) const = default;
};

// The editor the sheet shows, by the interaction's exact class.
enum class EditorKind {
  runTest,
  tap,
  scroll,
  visualAssert,
  builtIn,
  input,
  delay,
  waitToLoad,
  drag,
  userDefined,
  logicalCondition,
};

inline constexpr std::string_view kUnsupportedInteractionText = "Unsupported interaction type";

// None for reuse-steps, reasoning and healing-annotation steps: they have no editor.
std::optional<EditorKind> editorFor(const model::Interaction& interaction);
// "TapInteractionEditor" and so on.
std::string_view editorName(EditorKind kind);

// A number typed into an editor field: the whole text is one floating-point number in the C
// locale's strtod syntax ("." the only separator). Empty text, leading white space, anything
// after the number, and values that are not finite (inf, nan, overflow) are no number.
std::optional<double> parseEditorNumber(std::string_view text);
// "%.2f" of a value, as the drag editor shows stored coordinates.
std::string twoDecimals(double value);
// "#rrggbb" of one of the window's colours, as a row's accent is handed to the sheet.
std::string hexOf(const shell::Rgba& colour);

// One row of an editor as the sheet draws it.
enum class RowKind {
  title,         // label: headline
  textField,     // label above, text, placeholder, width (0: full)
  pointFields,   // hardcoded drag points side by side: label "From:", secondLabel "To:", options
                 // hold the start's x and y, then the end's
  picker,        // pop-up menu: label, options, selected (-1: none chosen)
  segmented,     // segmented picker: label, options, selected
  toggle,        // labelled switch: label (title), symbol, accent, help, on, enabled
  caption,       // secondary text: label; symbol optional
  memoryStored,  // stored-memory row: label, symbol, accent; its button has key "clear"
  divider,
  templateCard,  // label: template name; text: "N steps"; on: modified
  parameter,     // "$name" in monospace above a text field: label, placeholder, text
  sectionHeader, // bold line (label), help under it
  testMenu,      // pull-down menu of tests grouped by suite: label, text (its face), on (chosen), menu
  buttons,       // "Cancel", flexible space, "Save"
};

struct EditorRow {
  std::string key;
  RowKind kind = RowKind::caption;
  std::string label;
  std::string placeholder;
  std::string text;
  std::vector<std::string> options;
  int selected = -1;
  bool on = false;
  bool enabled = true;
  std::string symbol;  // symbol name, through the window's symbol table
  std::string accent;  // "#rrggbb"; empty: the default colour
  std::string help;
  double width = 0;
  std::vector<scheduler::EditorMenuEntry> menu;  // a test menu's entries
  std::string secondLabel;  // the label of a point row's second group
};

// What the sheet hands every editor (each uses the parts it needs).
struct EditorEnvironment {
  editor::DragDropViewModel* viewModel = nullptr;  // for the self-healing row
  std::optional<InteractionEditorSheetContext> healingSheetContext;
  std::vector<model::TestPtr> availableTests;      // the run-test editor's menu
  std::optional<std::filesystem::path> projectPath;  // where visual memory lies
  const suites::SuiteService* suites = nullptr;    // groups the run-test menu; none: flat
};

using SaveCallback = std::function<void(const model::InteractionPtr&)>;

// One editor. Edits go straight into the interaction; "save" and "cancel" hand it back.
class StepEditor {
 public:
  StepEditor(EditorKind kind, model::InteractionPtr interaction, EditorEnvironment environment, SaveCallback onSave);
  virtual ~StepEditor() = default;
  StepEditor(const StepEditor&) = delete;
  StepEditor& operator=(const StepEditor&) = delete;

  EditorKind kind() const { return kind_; }
  const model::InteractionPtr& interaction() const { return interaction_; }
  // The platform's default margin: every editor insets its rows by it, and the sheet insets the
  // editor by it again.
  static constexpr double kDefaultMargin = editor::EditorLooks{}.defaultMargin;
  // 400 points, 420 for the run-test and user-defined editors, the editor's own margin included.
  virtual double maxWidth() const { return 400; }
  // The rows' width, inside the editor's own margin.
  double rowsWidth() const { return maxWidth() - 2 * kDefaultMargin; }

  // The rows from top to bottom, the title first and the button row last.
  std::vector<EditorRow> rows() const;
  // The editor came on screen.
  virtual void appear() {}
  // A text field of that key changed to `text`.
  virtual void setText(std::string_view key, const std::string& text);
  // A picker of that key chose option `index` (as listed in its row).
  virtual void choose(std::string_view key, int index);
  // A test menu of that key chose a test, or none.
  virtual void chooseTest(std::string_view key, const std::optional<base::Uuid>& testId);
  // A switch of that key turned on or off.
  virtual void setToggle(std::string_view key, bool on);
  // A button: "save", "cancel" or "clear".
  virtual void press(std::string_view key);

  // Announced after every change the rows show.
  base::Observable<std::uint64_t> changes{0};

 protected:
  virtual std::string title() const = 0;
  virtual void appendRows(std::vector<EditorRow>& rows) const = 0;
  // What Save writes before the interaction goes back; nothing by default.
  virtual void writeOnSave() {}
  // Whether Cancel writes what Save writes (the condition editor's summary).
  virtual bool cancelWritesToo() const { return false; }
  virtual void clearMemory() {}

  void announce() { changes.set(changes.value() + 1); }
  // The per-step self-healing switch, when this step may show it.
  void appendSelfHealingRow(std::vector<EditorRow>& rows) const;
  const EditorEnvironment& environment() const { return environment_; }

 private:
  EditorKind kind_;
  model::InteractionPtr interaction_;
  EditorEnvironment environment_;
  SaveCallback onSave_;
};

// The editor of `interaction`, or none when its class has no editor.
std::unique_ptr<StepEditor> makeStepEditor(const model::InteractionPtr& interaction, EditorEnvironment environment,
                                           SaveCallback onSave);

// The sheet: one step's editor in a modal panel. It keeps the interaction the screen gave it,
// builds a fresh editor at each opening, and closes through the editor (the screen's onSave
// runs first, then the sheet hides) or through its backdrop (nothing is handed back).
class EditorSheet {
 public:
  // `onSave` is the screen's handler; it runs while the sheet still shows.
  explicit EditorSheet(SaveCallback onSave) : onSave_(std::move(onSave)) {}

  // Shows the sheet for `interaction`; none shows nothing.
  void open(model::InteractionPtr interaction, EditorEnvironment environment);
  // The backdrop was clicked: hides the sheet, hands nothing back.
  void dismiss();

  bool isVisible() const { return visible_ && interaction_ != nullptr; }
  const model::InteractionPtr& interaction() const { return interaction_; }
  const std::optional<InteractionEditorSheetContext>& context() const { return context_; }
  // The editor shown; none when hidden or for a class without an editor (the sheet then shows
  // kUnsupportedInteractionText and no buttons).
  StepEditor* editor() const { return isVisible() ? editor_.get() : nullptr; }

  // Announced when the sheet shows, hides, or its editor's rows change.
  base::Observable<std::uint64_t> changes{0};

 private:
  void hide();
  void announce() { changes.set(changes.value() + 1); }

  SaveCallback onSave_;
  bool visible_ = false;
  model::InteractionPtr interaction_;
  std::optional<InteractionEditorSheetContext> context_;
  std::unique_ptr<StepEditor> editor_;
  base::Subscription editorChanges_;
};

// The editor screen's side: opens the main sheet on a step of a test of the view model, saves
// through DragDropViewModel::updateInteraction and forgets the context once the sheet hides.
class StepEditorLauncher {
 public:
  explicit StepEditorLauncher(editor::DragDropViewModel& viewModel, const suites::SuiteService* suites = nullptr);

  // False when the test or the step is not found (or a test is running).
  bool openStep(const base::Uuid& testId, const base::Uuid& stepId);
  // A step inside an edit column: the sheet opens on its interaction and Save hands it to
  // `onSave` (the column writes it into its step) instead of the test.
  void openEmbeddedStep(const InteractionEditorSheetContext& context, const model::InteractionPtr& interaction,
                        SaveCallback onSave);
  // Whether the sheet was last opened on a step of an edit column.
  bool isEmbedded() const { return embeddedSave_ != nullptr; }
  EditorSheet& sheet() { return sheet_; }

 private:
  editor::DragDropViewModel& viewModel_;
  const suites::SuiteService* suites_;
  SaveCallback embeddedSave_;
  EditorSheet sheet_;
};

}  // namespace quarnel::ui::step_editors
