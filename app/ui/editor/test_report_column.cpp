/*
 * Connects the report pane to the editor's view model: rows are computed from the model's current
 * state on each call, and no copy is kept here. The model is held by reference, also inside the
 * capture check, so it must outlive the column.
 */
#include "app/ui/editor/test_report_column.hpp"

#include <optional>

#include "app/capture/capture_storage.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"

namespace quarnel::ui::editor {

TestReportColumn::TestReportColumn(DragDropViewModel& model, std::function<bool(const model::Test&)> hasRunHistory)
    : model_(model),
      pane_({.hasCaptureSession =
                 [&model](const model::Test& test) {
                   // Asked of the project open at the moment of the look: none open, no captures.
                   auto project = model.currentProject ? std::optional(model.currentProject->path) : std::nullopt;
                   return capture::hasCaptureSessions(test.id(), project);
                 },
             .hasRunHistory = std::move(hasRunHistory)}) {}

bool TestReportColumn::shown() const { return model_.showTestReport; }

std::vector<history::TestReportPane::Row> TestReportColumn::rows() const {
  return pane_.rows(model_.tests, model_.currentRunningTest, model_.isQueuedRunActive);
}

// The column holds no flag of its own; it closes because shown reads the model's.
void TestReportColumn::clear() { model_.clearRunResults(); }

}  // namespace quarnel::ui::editor
