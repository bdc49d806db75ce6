// What the editor screen does with the answers of its test sheets: the edit-test dialog's
// values stored into the test, and the save-as-template sheet's name and choice turned into a
// template of the test's steps (the test then optionally reduced to one step that runs it).
#pragma once

#include <optional>
#include <string>

#include "app/templates/user_defined_template.hpp"
#include "app/ui/step_editors/edit_test_dialog.hpp"

namespace quarnel::base {
class Clock;
}
namespace quarnel::environment {
class AnalyticsClient;
}
namespace quarnel::ui::editor {
class DragDropViewModel;
}

namespace quarnel::ui::step_editors {

// Stores the dialog's answer into the test as a whole (parameter values replaced, so values of
// names no longer referenced go) and saves it.
void applyEditedTest(editor::DragDropViewModel& viewModel, model::Test& test, const EditTestDialog::Edited& edited);

// The stored template; none when the view model has no template library or storing failed.
std::optional<templates::UserDefinedTemplate> saveTestAsUserDefined(editor::DragDropViewModel& viewModel,
                                                                   const model::TestPtr& test, const std::string& name,
                                                                   bool replaceTestContent, base::Clock& clock,
                                                                   environment::AnalyticsClient* analytics);

}  // namespace quarnel::ui::step_editors
