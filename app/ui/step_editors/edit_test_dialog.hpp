// The edit-test dialog: a test's name, description, run count, automatic app launch and the
// values of its parameters, copied from the test when the dialog shows and handed to the save
// action as a whole. The dialog never writes to the test itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/model/parameter_references.hpp"
#include "app/model/test.hpp"

namespace quarnel::ui::step_editors {

class EditTestDialog {
 public:
  struct Edited {
    std::string name;
    model::ParameterValues parameterValues;
    std::int64_t runCount = 1;
    bool autoScaffold = false;
    std::string testDescription;
  };
  using SaveAction = std::function<void(const Edited&)>;

  static constexpr std::string_view kTitle = "Edit Test";
  static constexpr int kMaxRunCount = 20;

  EditTestDialog(model::TestPtr test, SaveAction onSave, std::function<void()> close)
      : test_(std::move(test)), onSave_(std::move(onSave)), close_(std::move(close)) {}

  // Copies the test's values; later changes of the test do not reach the fields.
  void appear();
  // An empty name keeps the dialog open and reports nothing; a name of spaces is a name.
  void save();
  void cancel() { close_(); }

  // The parameters shown, in the test's order, as they were when the dialog appeared.
  const std::vector<std::string>& parameterNames() const { return parameterNames_; }
  const model::TestPtr& test() const { return test_; }

  std::string name;
  std::string testDescription;
  model::ParameterValues parameterValues;
  std::int64_t runCount = 1;
  bool autoScaffold = false;

 private:
  model::TestPtr test_;
  SaveAction onSave_;
  std::function<void()> close_;
  std::vector<std::string> parameterNames_;
};

}  // namespace quarnel::ui::step_editors
