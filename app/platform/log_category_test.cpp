#include "app/platform/log_category.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "testing/capturing_log_sink.hpp"

namespace quarnel::platform {
namespace {

TEST(LogCategory, MatchesTagsExactly) {
  EXPECT_EQ(logCategoryFromRawValue("Platform"), LogCategory::Platform);
  EXPECT_EQ(logCategoryFromRawValue("Self-Author"), LogCategory::SelfAuthor);
  EXPECT_EQ(logCategoryFromRawValue("webclip"), LogCategory::webclip);
  EXPECT_EQ(logCategoryFromRawValue("CostDashboard"), LogCategory::CostDashboard);
  for (auto text : {"platform", "Platforms", "SelfAuthor", "Webclip", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(logCategoryFromRawValue(text), std::nullopt);
  }
}

TEST(LogCategory, PutsTheLevelMarkerBeforeTheMessage) {
  auto diagnostic = makeDiagnostic(DiagnosticLevel::upload, "[Uploader] sent", LogCategory::Upload);
  EXPECT_EQ(diagnostic.text, "\U0001F4E4 [Uploader] sent");
  EXPECT_EQ(diagnostic.category, LogCategory::Upload);
  EXPECT_EQ(levelMarker(DiagnosticLevel::warning), "\u26A0\uFE0F ");
}

TEST(LogCategory, EveryCategoryReachesTheLogUnderItsTag) {
  auto sink = std::make_shared<testing::CapturingLogSink>();
  auto previous = base::setLogSink(sink);
  diagnose(DiagnosticLevel::information, LogCategory::SelfAuthor, "[Author] drafted");
  diagnose(DiagnosticLevel::error, LogCategory::webclip, "[WebClip] failed");
  diagnose(DiagnosticLevel::debug, LogCategory::CostDashboard, "[Costs] shown");
  base::setLogSink(previous);
  EXPECT_EQ(sink->entries(), (std::vector<std::string>{"[Self-Author] \u2139\uFE0F [Author] drafted",
                                                    "[webclip] \u274C [WebClip] failed",
                                                    "[CostDashboard] \U0001F41B [Costs] shown"}));
}

}  // namespace
}  // namespace quarnel::platform
