#include "app/ui/step_editors/test_sheets.hpp"

#include "app/templates/save_as_template.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"

namespace quarnel::ui::step_editors {

void applyEditedTest(editor::DragDropViewModel& viewModel, model::Test& test, const EditTestDialog::Edited& edited) {
  test.setName(edited.name);
  test.setParameterValues(edited.parameterValues);
  test.setRunCount(edited.runCount);
  test.setAutoScaffold(edited.autoScaffold);
  test.setTestDescription(edited.testDescription);
  viewModel.saveTestWithId(test.id());
}

std::optional<templates::UserDefinedTemplate> saveTestAsUserDefined(editor::DragDropViewModel& viewModel,
                                                                   const model::TestPtr& test, const std::string& name,
                                                                   bool replaceTestContent, base::Clock& clock,
                                                                   environment::AnalyticsClient* analytics) {
  auto* library = viewModel.userDefinedManager();
  if (!library || !test) return std::nullopt;
  templates::SaveAsTemplateOwner owner{
      .library = *library,
      .clock = clock,
      .analytics = analytics,
      .projectId = viewModel.currentProject ? std::optional(viewModel.currentProject->id) : std::nullopt,
      .projectName = viewModel.currentProject ? std::optional(viewModel.currentProject->name) : std::nullopt,
      .saveTest = [&viewModel](const model::TestPtr& replaced) { viewModel.saveTestWithId(replaced->id()); },
  };
  return owner.save(test, name, replaceTestContent);
}

}  // namespace quarnel::ui::step_editors
