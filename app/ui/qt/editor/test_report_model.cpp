/*
 * Gives QML the test report column as plain variant lists and maps. The Qt-free column decides
 * whether it is shown, which rows it has and what they say; this model turns those values into Qt
 * strings. It keeps no copy: rows() is built anew at each read, and each change the editor's view
 * model announces rings reportChanged.
 */
#include "app/ui/qt/editor/test_report_model.hpp"

#include <QString>

#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/test_report_column.hpp"

namespace quarnel::ui::qt {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString text(std::string_view view) { return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size())); }

QVariantMap buttonMap(const editor::TestReportColumn::Button& button) {
  return {{"action", text(button.action)},
          {"symbol", text(button.symbol)},
          {"title", text(button.title)},
          {"colour", text(button.colour)}};
}

}  // namespace

TestReportModel::TestReportModel(editor::DragDropViewModel& editor, std::function<bool(const model::Test&)> hasRunHistory,
                                 QObject* parent)
    : QObject(parent), column_(std::make_unique<editor::TestReportColumn>(editor, std::move(hasRunHistory))) {
  subscription_ = editor.changes.subscribe([this](const auto&) { emit reportChanged(); });
}

TestReportModel::~TestReportModel() = default;

bool TestReportModel::shown() const { return column_->shown(); }

QVariantList TestReportModel::rows() const {
  QVariantList rows;
  for (const auto& row : column_->rows()) {
    QVariantList buttons;
    // Buttons are picked by their place in kButtons: the first is the recording, the next two are
    // history and analytics. A row with no recording but with history gets entries 1 and 2, so
    // reordering that array changes which button appears under which condition.
    const auto& all = editor::TestReportColumn::kButtons;
    if (row.showsRecording) buttons << buttonMap(all[0]);
    if (row.showsHistoryAndAnalytics) buttons << buttonMap(all[1]) << buttonMap(all[2]);
    // Optional texts arrive as empty strings, so QML tests for "" and never meets an undefined
    // value.
    rows << QVariantMap{{"testId", QString::fromStdString(row.test->id().string())},
                        {"name", QString::fromStdString(row.name)},
                        {"description", QString::fromStdString(row.description.value_or(""))},
                        {"symbol", text(row.indicator.symbol)},
                        {"colour", text(row.indicator.colour)},
                        {"finished", row.finished},
                        {"durationLine", QString::fromStdString(row.durationLine)},
                        {"failureReason", QString::fromStdString(row.failureReason.value_or(""))},
                        {"buttons", buttons}};
  }
  return rows;
}

QVariantMap TestReportModel::texts() const {
  using Column = editor::TestReportColumn;
  return {{"title", text(Column::kTitle)},
          {"clearSymbol", text(Column::kClearSymbol)},
          {"emptyText", text(history::TestReportPane::kEmptyText)},
          {"width", Column::kWidth},
          {"failureLineLimit", history::TestReportPane::kFailureReasonLineLimit}};
}

void TestReportModel::clear() { column_->clear(); }

}  // namespace quarnel::ui::qt
