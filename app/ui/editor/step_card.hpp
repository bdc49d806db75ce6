// What a step card of a test column shows beside its tile, without Qt: the template and
// modified-template badges of a user-defined step, the memory badge, the button that opens a
// user-defined step's embedded steps and the one that opens the test a run-test step runs, and
// the glow of its run state. A toolbox tile is no step of a test and shows none of the buttons.
#pragma once

#include <string_view>

#include "app/model/toolbox_item.hpp"
#include "base/uuid.hpp"

namespace quarnel::ui::editor {

class EditorScreen;

inline constexpr std::string_view kEditUserDefinedHelp = "Edit user defined steps";
inline constexpr std::string_view kOpenReferencedTestHelp = "Open referenced test";

struct StepCardLooks {
  // A user-defined step: the stack badge, or the orange pencil instead once it is changed from
  // its template.
  bool templateBadge = false;
  bool modifiedBadge = false;
  // A step whose resolution visual memory keeps.
  bool memoryBadge = false;
  // The pencil in the bottom-trailing corner of a user-defined step of a test.
  bool editUserDefinedButton = false;
  // The glow pulses while the step runs and stays still after it ran.
  bool glowPulses = false;
  bool operator==(const StepCardLooks&) const = default;
};

StepCardLooks stepCardLooks(const model::ToolboxItem& step);

// The card's pencil: the step's embedded steps open in an edit column. Nothing while a test of
// the editor is active, or for a step that is no user-defined step of that test.
void editUserDefinedSteps(EditorScreen& screen, const base::Uuid& testId, const base::Uuid& stepId);

}  // namespace quarnel::ui::editor
