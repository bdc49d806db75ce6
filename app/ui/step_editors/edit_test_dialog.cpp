#include "app/ui/step_editors/edit_test_dialog.hpp"

namespace quarnel::ui::step_editors {

void EditTestDialog::appear() {
  name = test_->name();
  testDescription = test_->testDescription();
  runCount = test_->runCount();
  autoScaffold = test_->autoScaffold();
  parameterNames_ = test_->parameterNames();
  // Only what the test references now; values of names it dropped are left behind.
  parameterValues.clear();
  const auto& stored = test_->parameterValues();
  for (const auto& each : parameterNames_) {
    auto found = stored.find(each);
    parameterValues[each] = found == stored.end() ? "" : found->second;
  }
}

void EditTestDialog::save() {
  if (name.empty()) return;
  onSave_({name, parameterValues, runCount, autoScaffold, testDescription});
  close_();
}

}  // namespace quarnel::ui::step_editors
