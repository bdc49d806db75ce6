// The "Report" pane beside the test columns: the tests of the current or latest run with their
// live status and, once finished, the duration, the first failure and the buttons that open
// the recording, the run history and the analytics. Holds no state: everything is derived from
// the editor's tests at every render.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/test.hpp"

namespace quarnel::history {

class TestReportPane {
 public:
  static constexpr std::string_view kEmptyText = "No tests to display.";
  static constexpr int kFailureReasonLineLimit = 7;

  // What the pane asks the editor about a test's stored data.
  struct Lookups {
    std::function<bool(const model::Test&)> hasCaptureSession;
    std::function<bool(const model::Test&)> hasRunHistory;
  };

  struct Indicator {
    std::string_view symbol;  // empty: the spinner
    std::string_view colour;
  };

  struct Row {
    model::TestPtr test;
    std::string name;
    std::optional<std::string> description;
    Indicator indicator;
    bool finished = false;
    std::string durationLine;  // "Duration: 01:05"
    std::optional<std::string> failureReason;
    bool showsRecording = false;
    bool showsHistoryAndAnalytics = false;
  };

  explicit TestReportPane(Lookups lookups) : lookups_(std::move(lookups)) {}

  // A queued run lists every test; a single run only its test; otherwise the tests that ran.
  static std::vector<model::TestPtr> reportTests(const std::vector<model::TestPtr>& tests,
                                                 const model::TestPtr& currentRunningTest, bool isQueuedRunActive);
  std::vector<Row> rows(const std::vector<model::TestPtr>& tests, const model::TestPtr& currentRunningTest,
                        bool isQueuedRunActive) const;

  static Indicator indicator(model::RunningStatus status);
  // "00:00" unless positive; minutes go on past 59 (3700 s is "61:40"); seconds rounded.
  static std::string durationText(double seconds);

 private:
  Lookups lookups_;
};

}  // namespace quarnel::history
