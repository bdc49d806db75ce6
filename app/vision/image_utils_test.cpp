#include "app/vision/image_utils.hpp"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "app/vision/embedded_image_detection.hpp"

namespace quarnel::vision {
namespace {

Image solid(int w, int h, cv::Scalar bgra = {10, 20, 30, 255}) { return Image::fromPixels(cv::Mat(h, w, CV_8UC4, bgra)); }

int alphaAt(const Image& image, int x, int y) { return image.pixels.at<cv::Vec4b>(y, x)[3]; }

TEST(ImageUtilsCodec, RoundTripsPngAndRefusesNonImages) {
  Image image = solid(20, 10);
  image.pixels.at<cv::Vec4b>(3, 4) = {1, 2, 3, 255};
  auto png = ImageUtils::pngData(image);
  ASSERT_TRUE(png);
  auto back = ImageUtils::imageFromData(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pointWidth, 20);
  EXPECT_EQ(back->pixels.at<cv::Vec4b>(3, 4), (cv::Vec4b{1, 2, 3, 255}));
  EXPECT_FALSE(ImageUtils::imageFromData("not an image"));
  EXPECT_FALSE(ImageUtils::imageFromData(""));
  auto jpeg = ImageUtils::downscaledJPEGData(solid(3000, 1000), 1568, 0.8);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(ImageUtils::imageFromData(*jpeg)->pixelWidth(), 1568);
}

// Repeated bytes are answered from the recently seen images: every answer must still be the
// caller's own pixels, untouched by what the encoder's source or an earlier answer went through.
TEST(ImageUtilsCodec, RepeatedBytesGiveIndependentCopies) {
  Image image = solid(8, 6);
  auto png = ImageUtils::pngData(image);
  ASSERT_TRUE(png);
  image.pixels.setTo(cv::Scalar(9, 9, 9, 255));  // the source changes after encoding
  auto first = ImageUtils::imageFromData(*png);
  ASSERT_TRUE(first);
  const cv::Vec4b original = first->pixels.at<cv::Vec4b>(0, 0);
  EXPECT_NE(original, (cv::Vec4b{9, 9, 9, 255}));
  first->pixels.setTo(cv::Scalar(7, 7, 7, 255));  // a caller draws into its copy
  auto second = ImageUtils::imageFromData(*png);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->pixels.at<cv::Vec4b>(0, 0), original);
}

TEST(ImageUtilsCrop, ClampsKeepsDensityAndRefusesSlivers) {
  Image image = solid(100, 200);
  auto clamped = ImageUtils::crop(image, 0.9, 0.9, 0.5, 0.5);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->pixelWidth(), 10);
  EXPECT_EQ(clamped->pixelHeight(), 20);
  EXPECT_FALSE(ImageUtils::crop(image, 0.1, 0.1, 0.001, 0.5));

  Image dense = solid(200, 100);
  dense.pointWidth = 100;
  dense.pointHeight = 50;
  auto half = ImageUtils::crop(dense, 0, 0, 0.5, 1);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->pointWidth, 50);
  EXPECT_DOUBLE_EQ(half->density(), 2.0);
}

TEST(ImageUtilsMasks, KeepOnlyTheChosenRegion) {
  Image image = solid(100, 100);
  auto upper = ImageUtils::highlightRect(image, 0, 0, 1, 0.5);
  ASSERT_TRUE(upper);
  EXPECT_EQ(alphaAt(*upper, 50, 10), 255);
  EXPECT_EQ(alphaAt(*upper, 50, 60), 0);

  auto bottom = ImageUtils::highlightRegion(image, ImageUtils::VerticalAnchor::bottom, ImageUtils::HorizontalAnchor::full, 0.15, 1);
  EXPECT_EQ(alphaAt(*bottom, 5, 90), 255);
  EXPECT_EQ(alphaAt(*bottom, 5, 80), 0);
  auto middle = ImageUtils::highlightRegion(image, ImageUtils::VerticalAnchor::middle, ImageUtils::HorizontalAnchor::center, 0.75, 0.33);
  EXPECT_EQ(alphaAt(*middle, 50, 50), 255);
  EXPECT_EQ(alphaAt(*middle, 20, 50), 0);
  EXPECT_EQ(alphaAt(*middle, 50, 5), 0);

  auto same = ImageUtils::clearMargins(image, 0, 0, 0, 0);
  EXPECT_EQ(same->pixels.data, image.pixels.data);
  auto top = ImageUtils::clearMargins(image, 0.1, 0, 0, 0);
  EXPECT_EQ(alphaAt(*top, 50, 5), 0);
  EXPECT_EQ(alphaAt(*top, 50, 15), 255);
}

TEST(ImageUtilsScaling, DownscalesAndCombinesSideBySide) {
  Image scaled = ImageUtils::downscaleToWidth(solid(640, 1386), 320);
  EXPECT_EQ(scaled.pointWidth, 320);
  EXPECT_EQ(scaled.pixelHeight(), 693);
  Image narrow = solid(200, 50);
  Image copy = ImageUtils::downscaleToWidth(narrow, 320);
  EXPECT_EQ(copy.pixelWidth(), 200);
  EXPECT_NE(copy.pixels.data, narrow.pixels.data);

  Image combined = ImageUtils::combineSideBySide(solid(300, 600), solid(300, 400, {200, 200, 200, 255}), {0, 0, 0, 1});
  EXPECT_EQ(combined.pixelWidth(), 600);
  EXPECT_EQ(combined.pixelHeight(), 600);
  EXPECT_EQ(combined.pixels.at<cv::Vec4b>(99, 450)[0], 0);
  EXPECT_EQ(combined.pixels.at<cv::Vec4b>(100, 450)[0], 200);
  EXPECT_EQ(combined.pixels.at<cv::Vec4b>(500, 450)[0], 0);

  Image clear = solid(4, 4, {100, 100, 100, 0});
  EXPECT_EQ(ImageUtils::flattenOnBlack(clear)->pixels.at<cv::Vec4b>(1, 1), (cv::Vec4b{0, 0, 0, 255}));
  EXPECT_FALSE(ImageUtils::redrawRGB(clear, 0, 5));
  EXPECT_EQ(ImageUtils::redrawRGB(clear, 8, 2)->pixelWidth(), 8);
}

TEST(EdgeMap, ChoosesParametersFromTheEdgeDensity) {
  EXPECT_EQ(EmbeddedImageNoiseReducer::adaptiveParameters(0.02), NoiseReductionParameters{});
  auto half = EmbeddedImageNoiseReducer::adaptiveParameters(0.045);
  EXPECT_NEAR(half.gaussianSigma, 1.225, 1e-12);
  EXPECT_NEAR(half.thresholdLow, 0.175, 1e-12);
  EXPECT_NEAR(half.thresholdHigh, 0.335, 1e-12);
  EXPECT_NEAR(half.morphologyRadius, 1.7, 1e-12);
  EXPECT_EQ(EmbeddedImageNoiseReducer::adaptiveParameters(0.2), EmbeddedImageNoiseReducer::adaptiveParameters(0.06));

  EXPECT_FALSE(EmbeddedImageNoiseReducer::measureEdgeDensity(solid(4, 100)));
  Image screen = solid(200, 300, {255, 255, 255, 255});
  cv::rectangle(screen.pixels, cv::Rect(40, 40, 120, 60), cv::Scalar(200, 90, 0, 255), cv::FILLED);
  EXPECT_GT(*EmbeddedImageNoiseReducer::measureEdgeDensity(screen), 0.0);
  auto map = EmbeddedImageNoiseReducer::reduce(screen);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->pointWidth, 200);
  // Black edge lines on white around the button, white inside it and around it.
  EXPECT_EQ(map->pixels.at<cv::Vec4b>(70, 40)[0], 0);
  EXPECT_EQ(map->pixels.at<cv::Vec4b>(70, 100)[0], 255);
  EXPECT_EQ(map->pixels.at<cv::Vec4b>(200, 100)[0], 255);
}

}  // namespace
}  // namespace quarnel::vision
