// The test report column the strip puts at its leading edge once a run has started: the
// editor's report pane over its view model, without Qt. It shows while the view model's report
// flag is on, lists what the pane derives from the tests at every look, offers a test's
// recording only while the open project holds a capture of it, and its trash button clears the
// run results, which also closes it.
#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "app/history/test_report_pane.hpp"
#include "app/model/test.hpp"

namespace quarnel::ui::editor {

class DragDropViewModel;

class TestReportColumn {
 public:
  static constexpr std::string_view kTitle = "Report";
  static constexpr std::string_view kClearSymbol = "trash";
  // The column's width beside the test columns.
  static constexpr double kWidth = 290;

  // A row's action buttons, in their order: Recording, then History and Analytics together.
  struct Button {
    std::string_view action;
    std::string_view symbol;
    std::string_view title;
    std::string_view colour;
  };
  static constexpr std::array<Button, 3> kButtons{{
      {"recording", "play.rectangle.fill", "Recording", "blue"},
      {"history", "clock.arrow.circlepath", "History", "purple"},
      {"analytics", "chart.line.uptrend.xyaxis", "Analytics", "orange"},
  }};

  // `hasRunHistory`: the editor's run-history check of a test; unset, no row offers its
  // history or analytics.
  TestReportColumn(DragDropViewModel& model, std::function<bool(const model::Test&)> hasRunHistory);

  bool shown() const;
  std::vector<history::TestReportPane::Row> rows() const;
  // The trash button: every test's run state back to not run, and the column closes. Nothing
  // stored is deleted.
  void clear();

 private:
  DragDropViewModel& model_;
  history::TestReportPane pane_;
};

}  // namespace quarnel::ui::editor
