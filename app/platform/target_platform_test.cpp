/*
 * Checks that the JSON forms of TargetPlatform and PlatformGeometry read back equal and that near
 * misses throw DecodingError. The geometry's failure cases each alter one key in a copy of a valid
 * document, so the error can only come from that key.
 */
#include "app/platform/target_platform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace quarnel::platform {
namespace {

using nlohmann::json;

TEST(TargetPlatform, ReadsOnlyTheTwoStoredStrings) {
  EXPECT_EQ(json("iOS").get<TargetPlatform>(), TargetPlatform::iOS);
  EXPECT_EQ(json("android").get<TargetPlatform>(), TargetPlatform::android);
  for (auto text : {"ios", "Android", "", "IOS"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(json(text).get<TargetPlatform>(), DecodingError);
  }
  EXPECT_THROW(json(1).get<TargetPlatform>(), DecodingError);
  EXPECT_EQ(json(TargetPlatform::android), json("android"));
  EXPECT_EQ(displayName(TargetPlatform::android), "Android");
  EXPECT_EQ(kAllTargetPlatforms, (std::array{TargetPlatform::iOS, TargetPlatform::android}));
}

TEST(PlatformGeometry, RoundTripsAndRequiresEveryKey) {
  // Values go in by field order: window bar 57, no toolbar, leading and trailing insets 11, bottom
  // inset 2. Reordering the double fields would still compile but change what these mean.
  PlatformGeometry geometry{57, 0, 0, 0, PlatformGeometry::ToolbarSide::none, 11, 11, 2};
  json stored = geometry;
  EXPECT_EQ(stored["toolbarSide"], "none");
  EXPECT_EQ(stored.get<PlatformGeometry>(), geometry);

  auto withoutBottomInset = stored;
  withoutBottomInset.erase("bottomInset");
  EXPECT_THROW(withoutBottomInset.get<PlatformGeometry>(), DecodingError);
  auto topSide = stored;
  topSide["toolbarSide"] = "top";
  EXPECT_THROW(topSide.get<PlatformGeometry>(), DecodingError);
  auto textLength = stored;
  // A text made of digits must be refused, not converted.
  textLength["leadingInset"] = "11";
  EXPECT_THROW(textLength.get<PlatformGeometry>(), DecodingError);
}

TEST(PlatformGeometry, ComparesEveryFieldAndNaNEqualsNothing) {
  PlatformGeometry left{24, 0, 0, 52, PlatformGeometry::ToolbarSide::right, 0, 0, 0};
  auto other = left;
  other.toolbarSide = PlatformGeometry::ToolbarSide::left;
  EXPECT_NE(left, other);
  auto notANumber = left;
  notANumber.bottomInset = std::nan("");
  // NaN differs from itself, so even one object compared with itself is unequal.
  EXPECT_NE(notANumber, notANumber);
}

}  // namespace
}  // namespace quarnel::platform
