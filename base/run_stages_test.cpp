/*
 * Checks the exact text RunStages::line() builds from a table of cases, without touching the
 * shared start time or the log.
 */
#include "base/run_stages.hpp"

#include <gtest/gtest.h>

namespace quarnel::base {
namespace {

using std::chrono::milliseconds;

// The stage lines are what the stage benchmark reads from quarnel.log.
TEST(RunStagesTest, LinesCarryTheStageItsDurationAndTheTimeSinceTheRequest) {
  struct Case {
    std::string_view stage;
    RunStages::Clock::duration took;
    std::optional<RunStages::Clock::duration> since;
    std::string_view detail;
    std::string_view line;
  };
  // An empty detail drops the colon, and a missing time since begin drops the parentheses. The
  // 1999 microseconds show as 1 ms because the conversion truncates.
  const Case cases[] = {
      {"device bound", milliseconds(812), milliseconds(3420), "Pixel", "Run stage: device bound in 812 ms (+3420 ms): Pixel"},
      {"app found", {}, milliseconds(7), "", "Run stage: app found in 0 ms (+7 ms)"},
      {"stream up", std::chrono::microseconds(1999), std::nullopt, "", "Run stage: stream up in 1 ms"},
  };
  for (const auto& each : cases) EXPECT_EQ(RunStages::line(each.stage, each.took, each.since, each.detail), each.line);
}

}  // namespace
}  // namespace quarnel::base
