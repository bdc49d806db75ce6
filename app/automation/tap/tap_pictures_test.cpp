// A tap on a label that sits beside a photo, against the stand-in Android device with the
// picture model that ships with the program: the label is tapped by its text, and the outlines
// that contour detection finds inside the photo are gone from the elements.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/automation/testing/automation_rig.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

struct TapBesidePhotos : ::testing::Test, rig::DeviceWorld {};

TEST_F(TapBesidePhotos, ALabelBesideAPhotoIsTappedByItsTextWithThePhotosOutlinesGone) {
  namespace screens = quarnel::testing::vision;
  start({{"main", testing::android::scenarioScreen(screens::feedScreen(screens::FeedPictures::photos))}}, "main", 1080,
        2400);
  ASSERT_TRUE(onEngine([&] {
    return engine->tap().analyzeTapTarget("Raindrops", core::RegionOfInterest::all, 1, false, false);
  })) << engine->status().lastAnalysisResult.value_or("");
  EXPECT_EQ(aiCalls(), aiCalls("regionOfInterestSelection"));  // a crowded grid's region request at most
  const auto tapped = taps();
  ASSERT_EQ(tapped.size(), 1u);
  // The label's row: right of the photo, 740 to 1040 down.
  EXPECT_GE(tapped[0].first, 570);
  EXPECT_GE(tapped[0].second, 740);
  EXPECT_LE(tapped[0].second, 1040);

  // Each photo was found, and no speck of contour detection is left inside a found photo.
  const auto frames = screens::feedPictureFrames();
  const auto pictures = engine->visionService().detectedEmbeddedImages.value();
  ASSERT_EQ(pictures.size(), frames.size());
  for (const auto& f : frames) {
    const base::NormalizedRect frame{f.x / 1080.0, f.y / 2400.0, f.width / 1080.0, f.height / 2400.0};
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(), [&](const auto& p) {
      const auto i = p.boundingBox.intersection(frame);
      return i && i->area() / (p.boundingBox.area() + frame.area() - i->area()) >= 0.5;
    })) << f.x << ", " << f.y;
  }
  for (const auto& element : vision::Contour::leaves(engine->visionService().detectContoursObservations.value())) {
    const auto& b = element.boundingBox;
    const bool speck = b.width * 1080 < 18 || b.height * 2400 < 18;
    const bool inPhoto =
        std::any_of(pictures.begin(), pictures.end(), [&](const auto& p) { return p.boundingBox.contains(b); });
    EXPECT_FALSE(speck && inPhoto) << "an outline inside a photo at " << b.x * 1080 << ", " << b.y * 2400;
  }
}

}  // namespace
}  // namespace quarnel::automation
