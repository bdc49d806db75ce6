// Pictures on rendered screens through the vision service with the model that ships with the
// program: photos are found where they were drawn and the outlines inside them leave the
// elements; screens without photos keep every element they had.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::vision {
namespace {

namespace screens = quarnel::testing::vision;
using screens::FeedPictures;

double photoOverlap(const NormalizedRect& a, const NormalizedRect& b) {
  auto i = a.intersection(b);
  if (!i) return 0;
  return i->area() / (a.area() + b.area() - i->area());
}

struct Reading {
  std::vector<EmbeddedImageDetection::Prediction> pictures;
  std::vector<Contour> withModel, withoutModel;
};

// The service's own order: pictures, text, then elements on the annotated copy, once with the
// shipped model and once with none.
Reading readWithAndWithoutModel(const testing::Screen& screen) {
  static VisionService withModel;  // the shipped model, as the program builds it
  static VisionService withoutModel(makeTesseractRecognizer(), EmbeddedImageDetection());
  const auto png = testing::renderScreen(screen).png;
  const auto image = ImageUtils::imageFromData(png);
  Reading out;
  withModel.detectEmbeddedImages(*image);
  withoutModel.detectEmbeddedImages(*image);
  out.pictures = withModel.detectedEmbeddedImages.value();
  EXPECT_TRUE(withoutModel.detectedEmbeddedImages.value().empty());
  auto [annotated, lines] = withModel.recognizeText(*image);
  withModel.detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
  withoutModel.detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
  out.withModel = withModel.detectContoursObservations.value();
  out.withoutModel = withoutModel.detectContoursObservations.value();
  return out;
}

struct PictureCase {
  const char* name;
  testing::Screen screen;
  std::vector<testing::PixelRect> photos;  // where the screen's photos were drawn
};

TEST(VisionServicePictures, FindsThePhotosOfAScreenAndDropsTheOutlinesInsideThem) {
  const PictureCase cases[] = {
      {"feed with photos", screens::feedScreen(FeedPictures::photos, 0.6), screens::feedPictureFrames(0.6)},
      {"feed with photos, full size", screens::feedScreen(FeedPictures::photos, 1.0), screens::feedPictureFrames(1.0)},
      {"feed with flat tiles", screens::feedScreen(FeedPictures::flatTiles, 0.6), {}},
      {"feed with labels alone", screens::feedScreen(FeedPictures::none, 0.6), {}},
      {"settings", screens::settingsScreen(0.6), {}},
      {"login", screens::loginScreen(0.6), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = readWithAndWithoutModel(c.screen);
    std::vector<NormalizedRect> photos;
    for (const auto& f : c.photos)
      photos.push_back({static_cast<double>(f.x) / c.screen.width, static_cast<double>(f.y) / c.screen.height,
                        static_cast<double>(f.width) / c.screen.width, static_cast<double>(f.height) / c.screen.height});

    // Each photo is found once, nothing else is.
    std::string found;
    for (const auto& p : r.pictures)
      found += " (" + std::to_string(p.boundingBox.x) + ", " + std::to_string(p.boundingBox.y) + ", " +
               std::to_string(p.boundingBox.width) + ", " + std::to_string(p.boundingBox.height) + ": " +
               std::to_string(p.confidence) + ")";
    ASSERT_EQ(r.pictures.size(), photos.size()) << "found" << found;
    for (const auto& photo : photos)
      EXPECT_EQ(std::count_if(r.pictures.begin(), r.pictures.end(),
                              [&](const auto& p) { return photoOverlap(p.boundingBox, photo) >= 0.5; }),
                1);

    if (photos.empty()) {
      // Nothing to drop: the same elements with the model as without.
      ASSERT_EQ(r.withModel.size(), r.withoutModel.size());
      for (std::size_t i = 0; i < r.withModel.size(); ++i)
        EXPECT_EQ(r.withModel[i].boundingBox, r.withoutModel[i].boundingBox);
      continue;
    }
    // Without the model the photos' insides give outlines of their own; with it none of them is
    // left, and every row label still is. Text read inside a photo is not an outline: the model
    // leaves it to the text filters.
    auto insideAPhoto = [&](const Contour& c) {
      return std::any_of(r.pictures.begin(), r.pictures.end(), [&](const auto& p) {
        return p.boundingBox.contains(c.boundingBox) && c.boundingBox.area() < 0.25 * p.boundingBox.area();
      });
    };
    auto leaves = [](const std::vector<Contour>& list) { return Contour::leaves(list); };
    const auto before = leaves(r.withoutModel), after = leaves(r.withModel);
    EXPECT_GT(std::count_if(before.begin(), before.end(), insideAPhoto), 0);
    EXPECT_LT(after.size(), before.size());
    const double w = c.screen.width, h = c.screen.height;
    for (const auto& e : after)
      if (insideAPhoto(e) && !e.ocrResult)
        EXPECT_TRUE(e.boundingBox.width * w >= 18 && e.boundingBox.height * h >= 18)
            << "a speck at " << e.boundingBox.x << ", " << e.boundingBox.y;
    for (const char* label : screens::kFeedLabels)
      EXPECT_TRUE(std::any_of(r.withModel.begin(), r.withModel.end(), [&](const Contour& c) {
        return c.ocrResult && c.ocrResult->text.find(label) != std::string::npos;
      })) << label;
  }
}

}  // namespace
}  // namespace quarnel::vision
