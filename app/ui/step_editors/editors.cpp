// The eleven step editors. Each binds its rows to the step's own interaction; the few that hold
// view state of their own (typed numbers, drag coordinates, parameter values) keep it here and
// only while the sheet shows.
#include <algorithm>
#include <map>
#include <system_error>

#include "app/automation/visual_brain_service.hpp"
#include "app/automation/visual_memory_records.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/number_text.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/ui/step_editors/step_editor.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::ui::step_editors {
namespace {

namespace fs = std::filesystem;
using automation::VisualBrainService;

constexpr std::string_view kAccentCyan = "#22d3ee";  // sRGB 0.133, 0.827, 0.933

// The names come in the order of core::allCases, the same order indexOf and caseAt count in. A
// picker built from this list can therefore pass its index straight back to caseAt.
template <class E>
std::vector<std::string> rawNames() {
  std::vector<std::string> names;
  for (E value : core::allCases<E>()) names.emplace_back(core::rawValue(value));
  return names;
}

// A value missing from the list gives -1, which leaves the picker without a selected option.
template <class E>
int indexOf(E value) {
  const auto& cases = core::allCases<E>();
  for (std::size_t i = 0; i < cases.size(); ++i)
    if (cases[i] == value) return static_cast<int>(i);
  return -1;
}

// The inverse of indexOf. The index comes from the view, so -1 or an index past the end gives
// none, and the callers then leave the step unchanged.
template <class E>
std::optional<E> caseAt(int index) {
  const auto& cases = core::allCases<E>();
  if (index < 0 || static_cast<std::size_t>(index) >= cases.size()) return std::nullopt;
  return cases[static_cast<std::size_t>(index)];
}

// Options count from 1 while indexes count from 0: the option at index 0 reads "1". The editors
// add 1 when they store a choice, and countIndex takes it off again.
std::vector<std::string> numberOptions(int last) {
  std::vector<std::string> options;
  for (int i = 1; i <= last; ++i) options.push_back(std::to_string(i));
  return options;
}

// With `last` 10, a count of 3 gives index 2, while 0 or 11 gives -1. A count outside the menu is
// shown as no selection rather than moved to the nearest option.
int countIndex(std::int64_t value, int last) { return value >= 1 && value <= last ? static_cast<int>(value - 1) : -1; }

EditorRow textField(std::string key, std::string label, std::string placeholder, std::string text, double width = 0) {
  return {.key = std::move(key), .kind = RowKind::textField, .label = std::move(label),
          .placeholder = std::move(placeholder), .text = std::move(text), .width = width};
}

EditorRow picker(std::string key, std::string label, std::vector<std::string> options, int selected) {
  return {.key = std::move(key), .kind = RowKind::picker, .label = std::move(label), .options = std::move(options),
          .selected = selected};
}

EditorRow regionPicker(core::RegionOfInterest region) {
  return picker("region", "Region of Interest:", rawNames<core::RegionOfInterest>(), indexOf(region));
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a mode is added. The return after it covers a value that is none of the enumerators.
std::string_view segmentationDescription(model::AISegmentationMode mode) {
  switch (mode) {
    case model::AISegmentationMode::none: return "Skip segmentation, use on device detection only.";
    case model::AISegmentationMode::auto_: return "Automatic: Uses cache if screen unchanged, regenerates if changed.";
    case model::AISegmentationMode::forceFresh:
      return "Always regenerate, ignoring cache. May run up credits usage. Use with care.";
  }
  return "";
}

// The labels must stand in the order indexOf counts in, or the picker would mark one mode while
// the help text describes another.
EditorRow segmentationPicker(model::AISegmentationMode mode) {
  std::vector<std::string> options;
  for (auto each : model::allCases<model::AISegmentationMode>()) options.emplace_back(model::editorLabel(each));
  auto row = picker("segmentation", "Quarnel Segmentation:", std::move(options), indexOf(mode));
  row.help = segmentationDescription(mode);
  return row;
}

// False means the index named no mode and nothing was written. The editors use that to return
// without announcing a change.
bool chooseSegmentation(model::Interaction& interaction, int index) {
  auto mode = caseAt<model::AISegmentationMode>(index);
  if (!mode) return false;
  interaction.setAiSegmentationMode(*mode);
  return true;
}

EditorRow memoryToggle(std::string key, std::string title, std::string symbol, std::string accent, std::string help,
                       bool on, bool enabled = true) {
  return {.key = std::move(key), .kind = RowKind::toggle, .label = std::move(title), .on = on, .enabled = enabled,
          .symbol = std::move(symbol), .accent = std::move(accent), .help = std::move(help)};
}

EditorRow storedMemoryRow(std::string label, std::string accent) {
  return {.key = "memoryStored", .kind = RowKind::memoryStored, .label = std::move(label),
          .symbol = "brain.head.profile", .accent = std::move(accent)};
}

// A note under the rows: `caption` in the small caption style, `note` in the body style.
EditorRow caption(std::string text) { return {.key = "caption", .kind = RowKind::caption, .label = std::move(text)}; }
// A note and a caption have the same row kind, so the key is what tells them apart. Keys of such
// passive rows need not be unique: the run-test editor adds two notes, and two dividers when the
// test has parameters.
EditorRow note(std::string text) { return {.key = "note", .kind = RowKind::caption, .label = std::move(text)}; }
EditorRow divider() { return {.key = "divider", .kind = RowKind::divider}; }

// Parameter rows of the run-test and user-defined editors: "$name" above a field.
void appendParameterRows(std::vector<EditorRow>& rows, const std::vector<std::string>& names,
                         const model::ParameterValues& values) {
  for (const auto& name : names) {
    // A name without a value still gets its row, with an empty field, so the user can see that it
    // is there to fill in. The key of "user" is "param:user", which parameterKey turns back into
    // the name.
    auto found = values.find(name);
    rows.push_back({.key = "param:" + name, .kind = RowKind::parameter, .label = "$" + name,
                    .placeholder = "Value for $" + name, .text = found == values.end() ? "" : found->second});
  }
}

// "param:user" gives "user", and a key without the prefix, such as "until", gives none. The prefix
// keeps a parameter that happens to be called "runCount" apart from the row with that key.
std::optional<std::string> parameterKey(std::string_view key) {
  constexpr std::string_view prefix = "param:";
  // substr cuts at the end of a shorter key instead of throwing, so a key of any length can be
  // compared here.
  if (key.substr(0, prefix.size()) != prefix) return std::nullopt;
  return std::string(key.substr(prefix.size()));
}

// --- Built-in command ---------------------------------------------------------------------------

class BuiltInEditor final : public StepEditor {
 public:
  using StepEditor::StepEditor;

 protected:
  std::string title() const override { return "Select Built-In Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    std::vector<std::string> labels;
    for (auto command : core::allCases<core::BuiltInCommand>()) {
      // A command without a title is listed by its raw value, so each command has a readable
      // option and the positions still match core::allCases.
      auto label = core::title(command);
      labels.emplace_back(label.empty() ? core::rawValue(command) : label);
    }
    rows.push_back(picker("command", "Command:", std::move(labels), indexOf(step().command())));
    // The details field exists only for commands that take one, and its text is the step's prompt.
    // The rows are built from the current command, so the field comes and goes as the command
    // changes.
    if (core::needsAdditionalPrompt(step().command()))
      rows.push_back(textField("details", "Details:", std::string(core::additionalDetailsPlaceholder(step().command())),
                               step().prompt()));
  }

 public:
  // Only the command is set here; this method does not clear the prompt when the new command shows
  // no details field.
  void choose(std::string_view key, int index) override {
    auto command = caseAt<core::BuiltInCommand>(index);
    if (key != "command" || !command) return;
    step().setCommand(*command);
    announce();
  }
  void setText(std::string_view key, const std::string& text) override {
    if (key != "details") return;
    step().setPrompt(text);
    announce();
  }

 private:
  // The cast is unchecked. It holds because makeStepEditor picks the editor class by the kind of
  // the interaction; the other editors' step() methods rest on the same rule. The method is const
  // yet gives a mutable step, since the step belongs to the interaction and not to the editor's
  // own state.
  model::BuiltInInteraction& step() const { return static_cast<model::BuiltInInteraction&>(*interaction()); }
};

// --- Delay ---------------------------------------------------------------------------------------

class DelayEditor final : public StepEditor {
 public:
  using StepEditor::StepEditor;
  // The field shows this text and not the step's number, so what the user is typing is not
  // reformatted under the cursor.
  void appear() override { typed_ = model::doubleDescription(step().seconds()); }
  void setText(std::string_view key, const std::string& text) override {
    if (key != "seconds") return;
    typed_ = text;
    // Only a number of zero or more reaches the step. After "2" and then "-3" the field reads "-3"
    // while the step still holds 2 seconds. The change is announced in either case, because the
    // text shown has changed.
    if (auto value = parseEditorNumber(text); value && *value >= 0) step().setSeconds(*value);
    announce();
  }

 protected:
  std::string title() const override { return "Edit Delay Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    rows.push_back(textField("seconds", "Delay (seconds):", "Number of seconds", typed_));
  }

 private:
  model::DelayInteraction& step() const { return static_cast<model::DelayInteraction&>(*interaction()); }
  std::string typed_;
};

// --- Drag ----------------------------------------------------------------------------------------

class DragEditor final : public StepEditor {
 public:
  using StepEditor::StepEditor;

  // A step without a start or an end keeps the 0.5 defaults of the fields, the middle of the
  // normalized range. From here on the hardcoded mode works on these texts, and writeOnSave parses
  // them back.
  void appear() override {
    if (auto from = step().from()) {
      fromX_ = twoDecimals(from->x);
      fromY_ = twoDecimals(from->y);
    }
    if (auto to = step().to()) {
      toX_ = twoDecimals(to->x);
      toY_ = twoDecimals(to->y);
    }
  }

  void choose(std::string_view key, int index) override {
    if (key == "mode") {
      auto mode = caseAt<core::DragMode>(index);
      if (!mode) return;
      step().setMode(*mode);
      // The typed text belongs to the mode it was typed in. Dropping it makes the field show the
      // step's stored duration again, in the new mode's format, instead of a text the new mode may
      // not accept.
      durationTyped_.reset();
    } else if (key == "region") {
      auto region = caseAt<core::RegionOfInterest>(index);
      if (!region) return;
      step().setRegionOfInterest(*region);
    } else {
      // An unknown key leaves before announce(), so no change is reported where none was made.
      return;
    }
    announce();
  }

  void setText(std::string_view key, const std::string& text) override {
    // The four coordinates stay as text in the editor until the save, since a half-typed number is
    // no point. The descriptions go into the step at once.
    if (key == "fromX") fromX_ = text;
    else if (key == "fromY") fromY_ = text;
    else if (key == "toX") toX_ = text;
    else if (key == "toY") toY_ = text;
    else if (key == "what") step().setWhat(text);
    else if (key == "fromDescription") step().setFromDescription(text);
    else if (key == "toDescription") step().setToDescription(text);
    else if (key == "until") step().setUntil(text);
    else if (key == "duration") setDuration(text);
    else return;
    announce();
  }

 protected:
  std::string title() const override { return "Edit Drag Interaction"; }

  void appendRows(std::vector<EditorRow>& rows) const override {
    // The two labels are written out by hand and must follow the order of DragMode's cases:
    // indexOf picks the selected one, and choose() turns the index back into a mode.
    rows.push_back({.key = "mode", .kind = RowKind::segmented, .label = "Mode:",
                    .options = {"Auto (Quarnel-driven)", "Hardcoded"}, .selected = indexOf(step().mode())});
    // The rows follow the mode, but the values behind the hidden rows remain: the coordinates in
    // this editor, the descriptions in the step. Switching the mode and back shows them again.
    if (hardcoded()) {
      // The start and the end side by side, in one row.
      rows.push_back({.key = "points", .kind = RowKind::pointFields, .label = "From:",
                      .options = {fromX_, fromY_, toX_, toY_}, .width = 60, .secondLabel = "To:"});
      rows.push_back(note("Coordinates are normalized (0.0 - 1.0)"));
    } else {
      rows.push_back(textField("what", "What to drag:", "e.g., slider thumb, drawer handle", step().what()));
      rows.push_back(textField("fromDescription", "From (optional hint):",
                               "e.g., center of map (leave empty to auto-detect)", step().fromDescription()));
      rows.push_back(textField("toDescription", "Drag to:", "e.g., 50% position, fully open", step().toDescription()));
      rows.push_back(textField("until", "Until (optional):", "e.g., you see Australia on the map", step().until()));
    }
    // The duration and the region apply to both modes, so they follow whichever set of rows was
    // added above.
    rows.push_back(textField("duration", "Duration (seconds):", "Duration", durationText(), 80));
    rows.push_back(regionPicker(step().regionOfInterest()));
    appendSelfHealingRow(rows);
  }

  // Points are written only in the hardcoded mode; the automatic mode leaves the step's start and
  // end as they were. The prompt is made anew in both modes: "slider thumb" gives "Drag slider
  // thumb", and an empty description gives "Auto Drag".
  void writeOnSave() override {
    if (hardcoded()) {
      // A text that is no number becomes 0.5, so a cleared field saves as the middle instead of
      // blocking the save.
      auto coordinate = [](const std::string& text) { return parseEditorNumber(text).value_or(0.5); };
      step().setFrom(model::NormalizedPoint{coordinate(fromX_), coordinate(fromY_)});
      step().setTo(model::NormalizedPoint{coordinate(toX_), coordinate(toY_)});
      step().setPrompt("Hardcoded Drag");
    } else {
      step().setPrompt(step().what().empty() ? "Auto Drag" : "Drag " + step().what());
    }
  }

 private:
  model::DragInteraction& step() const { return static_cast<model::DragInteraction&>(*interaction()); }
  bool hardcoded() const { return step().mode() == core::DragMode::hardcoded; }

  // What was typed wins until the mode changes. Before that the step's duration is shown, in a
  // format that depends on the mode.
  std::string durationText() const {
    if (durationTyped_) return *durationTyped_;
    return hardcoded() ? model::doubleDescription(step().duration()) : twoDecimals(step().duration());
  }

  // The automatic mode needs a positive duration; a hardcoded drag may take no time at all.
  void setDuration(const std::string& text) {
    // The text is kept before it is parsed, so the field shows even what is refused below. With a
    // step at 1.5 seconds, typing "0" in the automatic mode shows "0" while the step stays at 1.5;
    // in the hardcoded mode the same text sets 0.
    durationTyped_ = text;
    auto value = parseEditorNumber(text);
    if (!value) return;
    if (hardcoded() ? *value >= 0 : *value > 0) step().setDuration(*value);
  }

  std::string fromX_ = "0.5", fromY_ = "0.5", toX_ = "0.5", toY_ = "0.5";
  // None means nothing was typed in this mode, and the step's value is shown. An empty string is
  // different: the user cleared the field, and it has to stay empty.
  std::optional<std::string> durationTyped_;

};

// --- Keyboard input ------------------------------------------------------------------------------

class InputEditor final : public StepEditor {
 public:
  using StepEditor::StepEditor;
  // Typing never resolves a target, so neither segmentation nor position memory applies.
  void appear() override {
    // Both settings are written when the editor appears, not on save, and without an announce().
    interaction()->setAiSegmentationMode(model::AISegmentationMode::none);
    static_cast<model::InputInteraction&>(*interaction()).setMemoryEnabled(false);
  }
  void setText(std::string_view key, const std::string& text) override {
    if (key != "prompt") return;
    interaction()->setPrompt(text);
    announce();
  }

 protected:
  std::string title() const override { return "Edit Input Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    rows.push_back(textField("prompt", "Keyboard Input:", "Text to type", interaction()->prompt()));
  }
};

// --- Condition -----------------------------------------------------------------------------------

class ConditionEditor final : public StepEditor {
 public:
  using StepEditor::StepEditor;
  void setText(std::string_view key, const std::string& text) override {
    if (key == "lhs") step().setLhs(text);
    else if (key == "rhs") step().setRhs(text);
    else return;
    announce();
  }
  // Index 0 and 1 stand for the first and second case of LogicalOperator, so the labels "==" and
  // the unequal sign in appendRows must keep that order.
  void choose(std::string_view key, int index) override {
    auto op = caseAt<model::LogicalOperator>(index);
    if (key != "op" || !op) return;
    step().setOp(*op);
    announce();
  }

 protected:
  std::string title() const override { return "Edit Condition"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    rows.push_back(textField("lhs", "Left value:", "e.g. $flag or a literal", step().lhs()));
    rows.push_back({.key = "op", .kind = RowKind::segmented, .label = "Operator:", .options = {"==", "\u2260"},
                    .selected = indexOf(step().op())});
    rows.push_back(textField("rhs", "Right value:", "e.g. true or a literal", step().rhs()));
    rows.push_back(caption(
        "Add Run Test children to branch (green = condition true, red = condition false). With no children this is a "
        "plain assertion that fails the test when the condition is not met. Values are trimmed and compared "
        "case-insensitively."));
  }
  // The operands and the operator are already in the step, written at each edit. What remains is
  // the prompt, which is replaced by the step's summary so that it describes the condition as it
  // now stands.
  void writeOnSave() override { step().setPrompt(step().summary()); }
  bool cancelWritesToo() const override { return true; }

 private:
  model::LogicalConditionInteraction& step() const {
    return static_cast<model::LogicalConditionInteraction&>(*interaction());
  }
};

// --- Wait until ----------------------------------------------------------------------------------

class WaitUntilEditor final : public StepEditor {
 public:
  using StepEditor::StepEditor;
  // Kept as text for the same reason as in the delay editor: an unfinished number stays visible
  // while the step keeps its last valid limit.
  void appear() override { typed_ = model::doubleDescription(step().totalSeconds()); }
  void setText(std::string_view key, const std::string& text) override {
    if (key == "until") {
      step().setUntil(text);
    } else if (key == "maxWait") {
      typed_ = text;
      // Zero is accepted as a limit; a negative number or a text that is no number changes only
      // the field.
      if (auto value = parseEditorNumber(text); value && *value >= 0) step().setTotalSeconds(*value);
    } else {
      return;
    }
    announce();
  }

 protected:
  std::string title() const override { return "Edit Wait Until Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    rows.push_back(textField("until", "Until:", "e.g., You see a checkmark next to the submit label", step().until()));
    rows.push_back(textField("maxWait", "Max Wait (seconds):", "Total number of seconds", typed_));
    appendSelfHealingRow(rows);
  }

 private:
  model::WaitToLoadInteraction& step() const { return static_cast<model::WaitToLoadInteraction&>(*interaction()); }
  std::string typed_;
};

// --- Memory editors: tap, scroll, visual assert ----------------------------------------------------

// The editors that show whether visual memory holds files for the step's key and clear them.
// The keys and folders are the engine's own (VisualBrainService, the memory records).
class MemoryEditor : public StepEditor {
 public:
  using StepEditor::StepEditor;
  // An editor derived from this class that overrides appear() must still call the refresh, or a
  // stored memory would not show until the next edit that renews the flag.
  void appear() override { refreshStoredMemoryFlag(); }

 protected:
  // Implementations dereference the project path without a check, so callers must first make sure
  // there is one.
  virtual std::vector<fs::path> memoryFiles() const = 0;
  void refreshStoredMemoryFlag() {
    const auto& path = environment().projectPath;
    // The order matters: the path is tested before memoryFiles(), which dereferences it. A step
    // with an empty prompt counts as having no memory, and no files are looked up for it.
    hasStoredMemory_ = path && !interaction()->prompt().empty() && !memoryFiles().empty();
  }
  // Holds the result of the last lookup, so building the rows does not search for files each time.
  // Files that change elsewhere show only after the next refresh.
  bool hasStoredMemory_ = false;
};

class TapEditor final : public MemoryEditor {
 public:
  using MemoryEditor::MemoryEditor;
  void setText(std::string_view key, const std::string& text) override {
    if (key == "prompt") {
      step().setPrompt(text);
      // The tap's memory key is made from the prompt, so each edit of the prompt may point at
      // other files. The "until" condition is no part of the key and needs no refresh.
      refreshStoredMemoryFlag();
    } else if (key == "until") {
      step().setUntil(text);
    } else {
      return;
    }
    announce();
  }
  void choose(std::string_view key, int index) override {
    if (key == "region") {
      auto region = caseAt<core::RegionOfInterest>(index);
      if (!region) return;
      step().setRegionOfInterest(*region);
    } else if (key == "tapCount") {
      // The menu has ten options, so index 0 to 9 stores a count of 1 to 10; any other index is
      // ignored.
      if (index < 0 || index >= 10) return;
      step().setTapCount(index + 1);
    } else if (key != "segmentation" || !chooseSegmentation(step(), index)) {
      return;
    }
    announce();
  }
  void setToggle(std::string_view key, bool on) override {
    // A toggle this editor does not own is left to the base class entirely, with no announce()
    // from here.
    if (key != "memory") return MemoryEditor::setToggle(key, on);
    step().setMemoryEnabled(on);
    announce();
  }

 protected:
  std::string title() const override { return "Edit Tap Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    rows.push_back(textField("prompt", "Control description:", "Describe what to tap\u2026", step().prompt()));
    rows.push_back(textField("until", "Repeat until condition:", "Optional \u2014 e.g. the value is at least 200",
                             step().until()));
    rows.push_back(regionPicker(step().regionOfInterest()));
    rows.push_back(picker("tapCount", "Tap Count:", numberOptions(10), countIndex(step().tapCount(), 10)));
    rows.push_back(divider());
    rows.push_back(segmentationPicker(step().aiSegmentationMode()));
    rows.push_back(memoryToggle("memory", "Position Memory", "brain.head.profile", hexOf(shell::ThemeLooks::purple),
                                "Remember and reuse element position across runs. Only enable for elements with "
                                "stable, fixed positions (e.g., navigation buttons). Automatically validates before "
                                "use.",
                                step().memoryEnabled()));
    // Both conditions are needed: files may still exist after the memory was switched off, and the
    // row would then speak of something the step no longer uses.
    if (step().memoryEnabled() && hasStoredMemory_)
      rows.push_back(storedMemoryRow("Position memory stored", hexOf(shell::ThemeLooks::orange)));
    appendSelfHealingRow(rows);
  }
  std::vector<fs::path> memoryFiles() const override {
    return VisualBrainService::memoryFiles(
        VisualBrainService::actionMemoryKey(automation::BrainActionType::tap, step().prompt()),
        VisualBrainService::actionsDirName, *environment().projectPath);
  }
  // Works on the prompt as it stands now, so what goes is the memory of the current description
  // and not that of the text the editor opened with. The flag is lowered directly, without a new
  // lookup.
  void clearMemory() override {
    const auto& path = environment().projectPath;
    if (!path) return;
    VisualBrainService::clearActionMemory(automation::BrainActionType::tap, step().prompt(), *path);
    hasStoredMemory_ = false;
  }

 private:
  model::TapInteraction& step() const { return static_cast<model::TapInteraction&>(*interaction()); }
};

class ScrollEditor final : public MemoryEditor {
 public:
  using MemoryEditor::MemoryEditor;
  void setText(std::string_view key, const std::string& text) override {
    if (key == "prompt") step().setPrompt(text);
    else if (key == "until") step().setUntil(text);
    else return;
    // The scroll's key is made from the prompt, the condition and the region, so either text makes
    // the flag stale. The refresh comes before announce(), so rows built in answer to it already
    // see the new flag.
    refreshStoredMemoryFlag();
    announce();
  }
  void choose(std::string_view key, int index) override {
    if (key == "direction") {
      auto direction = caseAt<core::ScrollDirection>(index);
      if (!direction) return;
      step().setDirection(*direction);
    } else if (key == "speed") {
      auto speed = caseAt<core::ScrollSpeed>(index);
      if (!speed) return;
      step().setSpeed(*speed);
    } else if (key == "region") {
      auto region = caseAt<core::RegionOfInterest>(index);
      if (!region) return;
      step().setRegionOfInterest(*region);
      // The region is part of the memory key, unlike the direction, the speed and the segmentation
      // mode, which need no new lookup.
      refreshStoredMemoryFlag();
    } else if (key != "segmentation" || !chooseSegmentation(step(), index)) {
      return;
    }
    announce();
  }
  void setToggle(std::string_view key, bool on) override {
    if (key != "memory") return MemoryEditor::setToggle(key, on);
    step().setMemoryEnabled(on);
    announce();
  }

 protected:
  std::string title() const override { return "Edit Scroll Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    rows.push_back(textField("prompt", "List description:", "Describe where to scroll\u2026", step().prompt()));
    rows.push_back(textField("until", "Scroll Until:", "Enter condition (e.g., element identifier)", step().until()));
    rows.push_back(picker("direction", "Scroll Direction:", rawNames<core::ScrollDirection>(), indexOf(step().direction())));
    rows.push_back(picker("speed", "Scroll Speed:", rawNames<core::ScrollSpeed>(), indexOf(step().speed())));
    // One of the two on automatic is enough for the note to appear.
    if (step().direction() == core::ScrollDirection::auto_ || step().speed() == core::ScrollSpeed::auto_) {
      auto note = caption("Auto mode: Quarnel controls both direction and speed.");
      // The note gets its own key in place of the general "caption" so that it can be told from
      // other captions.
      note.key = "autoNote";
      note.symbol = "sparkles";
      rows.push_back(std::move(note));
    }
    rows.push_back(regionPicker(step().regionOfInterest()));
    rows.push_back(segmentationPicker(step().aiSegmentationMode()));
    rows.push_back(divider());
    rows.push_back(memoryToggle("memory", "List Bounds Memory", "brain.head.profile", hexOf(shell::ThemeLooks::green),
                                "Skips the expensive list identification call when the screen looks the same.",
                                step().memoryEnabled()));
    if (step().memoryEnabled() && hasStoredMemory_)
      rows.push_back(storedMemoryRow("List bounds memory stored", hexOf(shell::ThemeLooks::green)));
    appendSelfHealingRow(rows);
  }
  std::vector<fs::path> memoryFiles() const override {
    // These three parts are what setText and choose watch for. A further part added to the key
    // needs a refresh where that value is edited.
    return VisualBrainService::memoryFiles(
        automation::scrollListMemoryKey(step().prompt(), step().until(), core::rawValue(step().regionOfInterest())),
        VisualBrainService::scrollListsDirName, *environment().projectPath);
  }
  void clearMemory() override {
    // memoryFiles() dereferences the path, so this check has to come before the loop.
    if (!environment().projectPath) return;
    for (const auto& file : memoryFiles()) {
      std::error_code ignored;  // a file that will not go shows again at the next look
      // The overload with an error code does not throw, so one file that cannot be removed does
      // not keep the others from being tried.
      fs::remove(file, ignored);
    }
    hasStoredMemory_ = false;
  }

 private:
  model::ScrollInteraction& step() const { return static_cast<model::ScrollInteraction&>(*interaction()); }
};

class VisualAssertEditor final : public MemoryEditor {
 public:
  using MemoryEditor::MemoryEditor;
  void setText(std::string_view key, const std::string& text) override {
    if (key != "prompt") return;
    step().setPrompt(text);
    refreshStoredMemoryFlag();
    announce();
  }
  void setToggle(std::string_view key, bool on) override {
    if (key == "memory") {
      // Returns without an announcement, since nothing changed. The row is built as disabled too,
      // but this check keeps the rule even when a toggle arrives anyway.
      if (step().recollection()) return;  // greyed out while recollection is on
      step().setMemoryEnabled(on);
    } else if (key == "recollection") {
      // Only the recollection flag is written here; the memory setting is not reset, and its row
      // becomes usable again once recollection is off.
      step().setRecollection(on);
    } else {
      return MemoryEditor::setToggle(key, on);
    }
    announce();
  }

 protected:
  std::string title() const override { return "Edit Visual Assert Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    rows.push_back(textField("prompt", "Question to answer:", "e.g., Do you see the Sign In button?", step().prompt()));
    rows.push_back(memoryToggle("memory", "Assert Memory", "brain.head.profile", std::string(kAccentCyan),
                                "Memorized asserts enabled. Cost savings and improved execution speed across runs. "
                                "Automatically validates before use.",
                                step().memoryEnabled(), !step().recollection()));
    // Recollection stays enabled whatever the memory setting is; the dependency runs one way, from
    // this toggle to the one above it.
    rows.push_back(memoryToggle("recollection", "Recollection", "clock.arrow.circlepath", std::string(kAccentCyan),
                                "Compare to recent screens. This assert sees a filmstrip of the last few screens, so it "
                                "can judge a change (e.g. \"a different profile than before\"). Always re-evaluated (no "
                                "assert memory).",
                                step().recollection()));
    // Stored files are not mentioned while recollection is on, because the assert is then judged
    // afresh and does not use them.
    if (step().memoryEnabled() && hasStoredMemory_ && !step().recollection())
      rows.push_back(storedMemoryRow("Assert memory stored", std::string(kAccentCyan)));
    appendSelfHealingRow(rows);
  }
  std::vector<fs::path> memoryFiles() const override {
    // The assert's key depends on the question alone, so setText is the one place in this editor
    // that has to refresh the flag after an edit.
    return VisualBrainService::memoryFiles(automation::assertMemoryKey(step().prompt()),
                                           VisualBrainService::assertsDirName, *environment().projectPath);
  }
  void clearMemory() override {
    const auto& path = environment().projectPath;
    if (!path) return;
    VisualBrainService::clearAssertMemory(step().prompt(), *path);
    hasStoredMemory_ = false;
  }

 private:
  model::VisualAssertInteraction& step() const { return static_cast<model::VisualAssertInteraction&>(*interaction()); }
};

// --- Run test ------------------------------------------------------------------------------------

class RunTestEditor final : public StepEditor {
 public:
  static constexpr std::string_view kSelectText = "\u2014 Select \u2014";

  using StepEditor::StepEditor;
  double maxWidth() const override { return 420; }

  // The stored arguments must be loaded before select(), which narrows them to the parameters of
  // the referenced test. With {user: ana, old: x} stored and a test that takes "env" and "user",
  // the fields become {env: "", user: ana}.
  void appear() override {
    argumentValues_ = step().arguments();
    if (auto id = step().referencedTestId()) select(*id);
  }

  void choose(std::string_view key, int index) override {
    // The menu runs from 1 to 20, so index 19 stores 20 and index 20 is refused.
    if (key != "runCount" || index < 0 || index >= 20) return;
    step().setRunCount(index + 1);
    announce();
  }

  void chooseTest(std::string_view key, const std::optional<base::Uuid>& testId) override {
    if (key != "test") return;
    // Only a test the menu lists can be chosen; none clears the choice.
    if (testId && !findTest(testId)) return;
    select(testId);
    announce();
  }

  // Values are kept in the editor and reach the step in writeOnSave. A key without the parameter
  // prefix is ignored.
  void setText(std::string_view key, const std::string& text) override {
    auto name = parameterKey(key);
    if (!name) return;
    argumentValues_[*name] = text;
    announce();
  }

 protected:
  std::string title() const override { return "Select Test to Run"; }

  void appendRows(std::vector<EditorRow>& rows) const override {
    // The test is looked up anew for each build of the rows. If it is not among the available
    // tests, the menu shows the "Select" text and no parameters appear.
    auto selected = selectedTest();
    // The project's tests grouped by their suites, as every test menu of the project groups
    // them; the chosen one checked.
    rows.push_back({.key = "test", .kind = RowKind::testMenu, .label = "Referenced Test:",
                    .text = selected ? selected->name() : std::string(kSelectText),
                    .on = selected != nullptr,
                    .menu = scheduler::testMenuEntries(environment().suites, environment().availableTests,
                                                       selected ? std::optional(selected->id()) : std::nullopt)});
    if (selected) {
      // The names are read from the test now and not remembered from the time it was chosen. A
      // parameter it has gained since then gets a row with an empty value.
      auto names = selected->parameterNames();
      if (!names.empty()) {
        rows.push_back(divider());
        rows.push_back({.key = "parameters", .kind = RowKind::sectionHeader, .label = "Parameters",
                        .help = "This test uses parameters. Provide values to substitute at runtime."});
        appendParameterRows(rows, names, argumentValues_);
      }
    }
    rows.push_back(divider());
    // A stored count above 20 shows as no selection, and the step keeps it until another is
    // chosen.
    rows.push_back(picker("runCount", "Run Count:", numberOptions(20), countIndex(step().runCount(), 20)));
    rows.push_back(note(
        "Number of times to run the referenced test. Trumps the test's own run count. Stops on first failure."));
    rows.push_back(note(
        "This step runs another test in the same project. If that test contains terminate/open steps, it will affect "
        "app state."));
    appendSelfHealingRow(rows);
  }

  // The other settings were written as they were chosen; the arguments are the part still held
  // here.
  void writeOnSave() override { step().setArguments(argumentValues_); }

 private:
  model::RunTestInteraction& step() const { return static_cast<model::RunTestInteraction&>(*interaction()); }

  // Gives null both for no id and for an id that is not in the list. Callers that must tell the
  // two apart check the id themselves.
  model::TestPtr findTest(const std::optional<base::Uuid>& id) const {
    if (!id) return nullptr;
    for (const auto& test : environment().availableTests)
      if (test->id() == *id) return test;
    return nullptr;
  }
  model::TestPtr selectedTest() const { return findTest(selectedTestId_); }

  void select(std::optional<base::Uuid> id) {
    // Choosing the same test again must not touch the values; without this return they would be
    // narrowed once more for no reason. It also covers clearing a choice when there is none.
    if (id == selectedTestId_) return;
    selectedTestId_ = id;
    step().setReferencedTestId(id);
    // Without a test there are no parameters to fill, so the name and the values go together with
    // the id.
    if (!id) {
      step().setReferencedTestName(std::nullopt);
      argumentValues_.clear();
      return;
    }
    auto test = findTest(id);
    // The name is stored beside the id and taken from the test found. An id without a listed test
    // can come only from appear(), since chooseTest refuses it.
    step().setReferencedTestName(test ? std::optional(test->name()) : std::nullopt);
    // For each parameter the typed value comes first, then the one stored in the step, then an
    // empty text. With {user: bo} typed and {user: ana, env: staging} stored, a test taking "env",
    // "user" and "zone" gets {env: staging, user: bo, zone: ""}. The stored values are not
    // rewritten before the save, so switching to another test and back can still recover them.
    model::ParameterValues narrowed;
    if (test) {
      for (const auto& name : test->parameterNames()) {
        if (auto typed = argumentValues_.find(name); typed != argumentValues_.end()) narrowed[name] = typed->second;
        else if (auto stored = step().arguments().find(name); stored != step().arguments().end())
          narrowed[name] = stored->second;
        else narrowed[name] = "";
      }
    }
    // The map is replaced and not merged, so no value of the previously chosen test is saved for a
    // parameter the new one does not have.
    argumentValues_ = std::move(narrowed);
  }

  std::optional<base::Uuid> selectedTestId_;
  model::ParameterValues argumentValues_;
};

// --- User-defined ----------------------------------------------------------------------------------

class UserDefinedEditor final : public StepEditor {
 public:
  using StepEditor::StepEditor;
  double maxWidth() const override { return 420; }
  // All stored arguments are taken over and written back on save, also those whose names have no
  // row. Unlike the run-test editor, this one never narrows them.
  void appear() override { argumentValues_ = step().arguments(); }
  void setText(std::string_view key, const std::string& text) override {
    auto name = parameterKey(key);
    if (!name) return;
    argumentValues_[*name] = text;
    announce();
  }

 protected:
  std::string title() const override { return "Edit User Defined Interaction"; }
  void appendRows(std::vector<EditorRow>& rows) const override {
    // The card falls back to "User Defined" when the step names no template, and `on` marks an
    // instance that was modified.
    rows.push_back({.key = "template", .kind = RowKind::templateCard,
                    .label = step().originalTemplateName().value_or("User Defined"),
                    .text = std::to_string(step().embeddedItems().size()) + " steps", .on = step().isModified(),
                    .symbol = "square.stack.3d.up", .accent = std::string(kAccentCyan)});
    auto hint = note(
        "\U0001F4A1 Use the pencil button to edit this instance. Right-click the template in the toolbox to edit the "
        "root.");
    // Replaces the general "note" key, so this hint can be told from other notes.
    hint.key = "instanceHint";
    rows.push_back(std::move(hint));
    // The parameters come from the step itself, since it carries its own embedded steps and refers
    // to no test of the project.
    auto names = step().parameterNames();
    if (!names.empty()) {
      rows.push_back(divider());
      rows.push_back({.key = "parameters", .kind = RowKind::sectionHeader, .label = "Parameters",
                      .symbol = "function", .help = "Provide values to substitute at runtime."});
      appendParameterRows(rows, names, argumentValues_);
    }
    appendSelfHealingRow(rows);
  }
  void writeOnSave() override { step().setArguments(argumentValues_); }

 private:
  model::UserDefinedInteraction& step() const { return static_cast<model::UserDefinedInteraction&>(*interaction()); }
  model::ParameterValues argumentValues_;
};

}  // namespace

// Gives null for a missing interaction and for one that has no editor, so callers must check the
// result. The environment and the save callback are taken over by the editor that is made.
std::unique_ptr<StepEditor> makeStepEditor(const model::InteractionPtr& interaction, EditorEnvironment environment,
                                           SaveCallback onSave) {
  if (!interaction) return nullptr;
  auto kind = editorFor(*interaction);
  if (!kind) return nullptr;
  // Captures by reference and moves the environment and the callback out, so it may run only once
  // per call. The switch below keeps to that by returning from each case.
  auto make = [&]<class Editor>() -> std::unique_ptr<StepEditor> {
    return std::make_unique<Editor>(*kind, interaction, std::move(environment), std::move(onSave));
  };
  // The pairing of kind and class is what makes the unchecked casts in the editors' step() methods
  // valid: a kind matched with the wrong class would compile and then treat the interaction as a
  // type it is not. A new kind needs its case here.
  switch (*kind) {
    case EditorKind::runTest: return make.operator()<RunTestEditor>();
    case EditorKind::tap: return make.operator()<TapEditor>();
    case EditorKind::scroll: return make.operator()<ScrollEditor>();
    case EditorKind::visualAssert: return make.operator()<VisualAssertEditor>();
    case EditorKind::builtIn: return make.operator()<BuiltInEditor>();
    case EditorKind::input: return make.operator()<InputEditor>();
    case EditorKind::delay: return make.operator()<DelayEditor>();
    case EditorKind::waitToLoad: return make.operator()<WaitUntilEditor>();
    case EditorKind::drag: return make.operator()<DragEditor>();
    case EditorKind::userDefined: return make.operator()<UserDefinedEditor>();
    case EditorKind::logicalCondition: return make.operator()<ConditionEditor>();
  }
  // Reached only if the kind is none of the cases above.
  return nullptr;
}

}  // namespace quarnel::ui::step_editors
