#include "app/platform/log_category.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarnel::platform
