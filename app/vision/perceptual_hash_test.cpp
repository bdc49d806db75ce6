#include "app/vision/perceptual_hash.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/imgproc.hpp>

namespace quarnel::vision {
namespace {

Image checkerboard(int w, int h, int cell) {
  cv::Mat pixels(h, w, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x / cell + y / cell) % 2) pixels.at<cv::Vec4b>(y, x) = {20, 60, 200, 255};
  return Image::fromPixels(pixels);
}

TEST(PerceptualHashDct, IsTheUnnormalisedTransform) {
  EXPECT_FALSE(PerceptualHashService::dct2D(std::vector<float>(1023, 1)));
  auto constant = PerceptualHashService::dct2D(std::vector<float>(1024, 1));
  ASSERT_TRUE(constant);
  EXPECT_NEAR((*constant)[0], 1024, 1e-3);
  EXPECT_NEAR((*constant)[1], 0, 1e-3);
  // A first horizontal harmonic in every row: only (v = 0, u = 1) answers, with 16 · 32.
  std::vector<float> wave(1024);
  for (int r = 0; r < 32; ++r)
    for (int n = 0; n < 32; ++n) wave[r * 32 + n] = static_cast<float>(std::cos(std::numbers::pi / 32 * (n + 0.5)));
  auto coefficients = PerceptualHashService::dct2D(wave);
  EXPECT_NEAR((*coefficients)[1], 512, 1e-2);
  EXPECT_NEAR((*coefficients)[32], 0, 1e-2);
}

TEST(PerceptualHashBits, TakeTheLowBlockAndCompareWithTheMedian) {
  std::vector<float> coefficients(1024);
  for (int i = 0; i < 1024; ++i) coefficients[i] = static_cast<float>(i);
  auto block = PerceptualHashService::lowFrequencyBlock(coefficients, 8);
  ASSERT_EQ(block.size(), 64u);
  EXPECT_EQ(block.front(), 1);   // the DC term is skipped
  EXPECT_EQ(block[7], 32);       // second row starts at index 32
  EXPECT_EQ(block.back(), 8);    // (v = 0, u = 8) closes the list
  EXPECT_EQ(PerceptualHashService::lowFrequencyBlock(coefficients, 16).size(), 256u);

  EXPECT_EQ(PerceptualHashService::medianHashBits64(std::vector<float>(64, 3.0f)), 0u);
  std::vector<float> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<float>(i);
  EXPECT_EQ(PerceptualHashService::medianHashBits64(ramp), 0x00000000FFFFFFFFull);
  auto wide = PerceptualHashService::medianHashBits256(std::vector<float>(256, 1.0f));
  EXPECT_EQ(wide, PerceptualHashService::Hash256{});
}

TEST(PerceptualHashSimilarity, CountsEqualBitsAndColourDistance) {
  EXPECT_EQ(PerceptualHashService::similarity(std::uint64_t{0x1234}, ~std::uint64_t{0x1234}), 0.0);
  EXPECT_EQ(PerceptualHashService::similarity(std::uint64_t{0}, std::uint64_t{0x3F}), 0.90625);
  EXPECT_EQ(PerceptualHashService::similarity(std::uint64_t{0}, std::uint64_t{0x7F}), 0.890625);
  EXPECT_EQ(PerceptualHashService::similarity(PerceptualHashService::Hash256{1, 2, 3, 4}, PerceptualHashService::Hash256{1, 2, 3, 5}), 255.0 / 256);

  PerceptualHashService::ColorHash dark{1, 2, 3, 0.0f, 0.0f, 0.0f};
  PerceptualHashService::ColorHash light{1, 2, 3, 255.0f, 255.0f, 255.0f};
  EXPECT_NEAR(PerceptualHashService::similarity(dark, light), 0.0, 1e-9);
  light.dcR.reset();
  EXPECT_EQ(PerceptualHashService::similarity(dark, light), 1.0);

  nlohmann::json stored = light;
  EXPECT_FALSE(stored.contains("dcR"));
  EXPECT_EQ(stored.get<PerceptualHashService::ColorHash>(), light);
}

TEST(PerceptualHashImages, AreStableAndFollowRegions) {
  Image image = checkerboard(120, 240, 15);
  auto a = PerceptualHashService::pHash64(image), b = PerceptualHashService::pHash64(image);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(PerceptualHashService::similarity(*PerceptualHashService::hash256(image), *PerceptualHashService::hash256(image)), 1.0);
  auto colour = PerceptualHashService::colorHash(image);
  ASSERT_TRUE(colour);
  EXPECT_EQ(PerceptualHashService::similarity(*colour, *colour), 1.0);
  EXPECT_GT(*colour->dcR, *colour->dcB);  // red squares on white

  EXPECT_FALSE(PerceptualHashService::gridHashes(image, 0));
  auto grid = PerceptualHashService::gridHashes(image, 4);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->size(), 16u);
  EXPECT_EQ((*grid)[0], *PerceptualHashService::pHash64(image, NormalizedRect{0, 0, 0.25, 0.25}));
  EXPECT_EQ((*grid)[4], *PerceptualHashService::pHash64(image, NormalizedRect{0, 0.25, 0.25, 0.25}));

  EXPECT_FALSE(PerceptualHashService::pHash64(image, NormalizedRect{0.1, 0.1, 0.0005, 0.5}));
  EXPECT_TRUE(PerceptualHashService::pHash64(Image::fromPixels(cv::Mat(2000, 1, CV_8UC4, cv::Scalar(9, 9, 9, 255)))));
  EXPECT_FALSE(PerceptualHashService::pHash64(Image{}));
}

TEST(Sha256Hex, WritesLowerCaseDigits) {
  EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace quarnel::vision
