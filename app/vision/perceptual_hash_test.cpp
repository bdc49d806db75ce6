/*
 * Pins down the numeric behaviour of PerceptualHashService from the bottom up: the transform, the
 * low block and the median bits on small made-up vectors, then similarity and JSON, then whole
 * images. The images are synthetic: checkerboard and pattern build opaque ones and maskedRegion
 * lays transparency over a pattern, so the inputs are the same in each run. Expected values come
 * from plain arithmetic, from recorded constants, or from a second call that must agree, such as a
 * grid cell against pHash64 of the same region. The tests share these builders but no state, so
 * their order does not matter.
 */
#include "app/vision/perceptual_hash.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"
#include "base/json_text.hpp"

namespace quarnel::vision {
namespace {

// Cells whose column and row numbers add up to an odd number are painted; the rest stay white.
// Pixels are stored blue first, so {20, 60, 200, 255} is an opaque red.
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
  // At zero frequency both cosines are 1, so the coefficient is the plain sum of the 1,024 ones; a
  // normalised transform would give a smaller number.
  EXPECT_NEAR((*constant)[0], 1024, 1e-3);
  EXPECT_NEAR((*constant)[1], 0, 1e-3);
  // A first horizontal harmonic in every row: only (v = 0, u = 1) answers, with 16 · 32.
  std::vector<float> wave(1024);
  for (int r = 0; r < 32; ++r)
    for (int n = 0; n < 32; ++n) wave[r * 32 + n] = static_cast<float>(std::cos(std::numbers::pi / 32 * (n + 0.5)));
  auto coefficients = PerceptualHashService::dct2D(wave);
  // The squared cosine sums to 16 over a row's 32 samples, and 32 equal rows make 512.
  // Coefficients are stored as v * 32 + u, so u = 1 is index 1.
  EXPECT_NEAR((*coefficients)[1], 512, 1e-2);
  // Index 32 is (v = 1, u = 0). Swapped axes would put the 512 here.
  EXPECT_NEAR((*coefficients)[32], 0, 1e-2);
}

TEST(PerceptualHashBits, TakeTheLowBlockAndCompareWithTheMedian) {
  std::vector<float> coefficients(1024);
  // Each coefficient holds its own index, so a value in the block tells which position it was
  // taken from.
  for (int i = 0; i < 1024; ++i) coefficients[i] = static_cast<float>(i);
  // An 8 × 8 block without its first term has 63 values: seven from row 0 (1 to 7), then eight
  // from each of the rows starting at 32, 64 and so on. One more is needed to fill 64 bits.
  auto block = PerceptualHashService::lowFrequencyBlock(coefficients, 8);
  ASSERT_EQ(block.size(), 64u);
  EXPECT_EQ(block.front(), 1);   // the DC term is skipped
  EXPECT_EQ(block[7], 32);       // second row starts at index 32
  EXPECT_EQ(block.back(), 8);    // (v = 0, u = 8) closes the list
  EXPECT_EQ(PerceptualHashService::lowFrequencyBlock(coefficients, 16).size(), 256u);

  // A bit is set only for a value strictly above the median, so a flat input, where each value
  // equals it, gives zero.
  EXPECT_EQ(PerceptualHashService::medianHashBits64(std::vector<float>(64, 3.0f)), 0u);
  std::vector<float> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<float>(i);
  // Values 32 to 63 lie above the median and fill the low 32 bits, so earlier values land in the
  // higher half of the word. A median taken as 32, the upper of the two middle values, would leave
  // only 31 bits set.
  EXPECT_EQ(PerceptualHashService::medianHashBits64(ramp), 0x00000000FFFFFFFFull);
  auto wide = PerceptualHashService::medianHashBits256(std::vector<float>(256, 1.0f));
  EXPECT_EQ(wide, PerceptualHashService::Hash256{});
}

TEST(PerceptualHashSimilarity, CountsEqualBitsAndColourDistance) {
  EXPECT_EQ(PerceptualHashService::similarity(std::uint64_t{0x1234}, ~std::uint64_t{0x1234}), 0.0);
  // Six bits differ, so 58 of 64 agree: 0.90625. The next line has seven, 57 of 64. Such fractions
  // are exact in a double, which is why plain equality works.
  EXPECT_EQ(PerceptualHashService::similarity(std::uint64_t{0}, std::uint64_t{0x3F}), 0.90625);
  EXPECT_EQ(PerceptualHashService::similarity(std::uint64_t{0}, std::uint64_t{0x7F}), 0.890625);
  // 4 and 5 differ in their lowest bit alone, so 255 of the 256 bits agree.
  EXPECT_EQ(PerceptualHashService::similarity(PerceptualHashService::Hash256{1, 2, 3, 4}, PerceptualHashService::Hash256{1, 2, 3, 5}), 255.0 / 256);

  // The three channel hashes are equal in both, so only the means can lower the result; black
  // against white is the largest distance they can have.
  PerceptualHashService::ColorHash dark{1, 2, 3, 0.0f, 0.0f, 0.0f};
  PerceptualHashService::ColorHash light{1, 2, 3, 255.0f, 255.0f, 255.0f};
  EXPECT_NEAR(PerceptualHashService::similarity(dark, light), 0.0, 1e-9);
  // With one mean missing on either side the colour distance is left out altogether, and the equal
  // bits alone give 1.
  light.dcR.reset();
  EXPECT_EQ(PerceptualHashService::similarity(dark, light), 1.0);

  nlohmann::json stored = light;
  // An absent mean is left out as a key, not written as null, and reading the object back must
  // leave it empty again.
  EXPECT_FALSE(stored.contains("dcR"));
  EXPECT_EQ(stored.get<PerceptualHashService::ColorHash>(), light);

  // The means are 32-bit floats and are written as such, not as the digits of a double.
  PerceptualHashService::ColorHash means{1, 2, 3, 130545.0f / 1024, 0.5f, 255.0f};
  nlohmann::json written = means;
  // 130545 / 1024 is 127.4853515625 exactly; 127.48535 is enough digits to find the same float
  // again, which the parse below confirms. The keys are in alphabetical order because the JSON
  // library keeps objects sorted.
  EXPECT_EQ(base::writeJson(written), R"({"b":3,"dcB":255,"dcG":0.5,"dcR":127.48535,"g":2,"r":1})");
  EXPECT_EQ(nlohmann::json::parse(base::writeJson(written)).get<PerceptualHashService::ColorHash>(), means);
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
  // Cells are stored row by row: in a grid of 4, index 0 is the top left quarter-by-quarter cell
  // and index 4 starts the second row, at y = 0.25.
  EXPECT_EQ((*grid)[0], *PerceptualHashService::pHash64(image, NormalizedRect{0, 0, 0.25, 0.25}));
  EXPECT_EQ((*grid)[4], *PerceptualHashService::pHash64(image, NormalizedRect{0, 0.25, 0.25, 0.25}));

  // 0.0005 of 120 pixels is 0.06 of a pixel: a region this thin gives no hash. A whole image one
  // pixel wide, as in the next line, still does.
  EXPECT_FALSE(PerceptualHashService::pHash64(image, NormalizedRect{0.1, 0.1, 0.0005, 0.5}));
  EXPECT_TRUE(PerceptualHashService::pHash64(Image::fromPixels(cv::Mat(2000, 1, CV_8UC4, cv::Scalar(9, 9, 9, 255)))));
  EXPECT_FALSE(PerceptualHashService::pHash64(Image{}));
}

// A deterministic pattern with every channel varying, so that each colour hash differs.
Image pattern(int w, int h) {
  cv::Mat pixels(h, w, CV_8UC4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pixels.at<cv::Vec4b>(y, x) = {static_cast<uchar>((x * 7 + y * 3) % 256), static_cast<uchar>((x * x + y * 11) % 256),
                                    static_cast<uchar>((x ^ y) * 5 % 256), 255};
  return Image::fromPixels(pixels);
}

// Lets the expected means be given as exact bit patterns, so that a change in the last bit of a
// float is noticed.
float floatOfBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The fingerprints of opaque images are stored in visual memory and segmentation caches: they
// must not move when the handling of transparency changes. These are the values the opaque
// images gave before transparent pixels were composited.
TEST(PerceptualHashImages, OpaqueImagesKeepTheirStoredValues) {
  struct Case {
    const char* name;
    Image image;
    std::uint64_t pHash, regionHash;
    PerceptualHashService::Hash256 wide;
    std::uint64_t r, g, b;
    std::uint32_t dcR, dcG, dcB;
  };
  // The checkerboard means can be checked by hand: half the cells are white and half red, so red
  // is (255 + 200) / 2 = 227.5, whose bits are 0x43638000. Both boards have whole cells in equal
  // numbers, hence the same three means.
  for (const auto& c : std::vector<Case>{
           {"large checkerboard", checkerboard(120, 240, 15), 0x05ae40ae51afaeae, 0xa5e4e4e4e1e1e05e,
            {0xaeefaf0054eeaf00, 0x55ffaf01bf04af00, 0x54faaf0154eeaf00, 0xfb11af01a6c4af01},
            0x05ae41ae01afaeae, 0x05ae01be01bfaabe, 0x44ae01be01bfaabe, 0x43638000, 0x431d8000, 0x43098000},
           {"small checkerboard", checkerboard(40, 50, 5), 0x05be82aeebaf00ae, 0x051e705e5fa1a0e0,
            {0x0445bf0092b6af00, 0xeb15af0104eeaf00, 0x01e8af01af0050fe, 0x09ef50ff04ee50ff},
            0x05be03ae4bff00ae, 0x05ee81aeabaf00be, 0x44ae09aeebaf00be, 0x43638000, 0x431d8000, 0x43098000},
           {"large pattern", pattern(333, 517), 0xf234f23437c0f2c5, 0x8596417f65a01f97,
            {0xf28c35b8f38635f8, 0x368dc1aef38ec5ae, 0x878d59aed18d41ae, 0x5190ba04fa05ea25},
            0xfa35aa343dc1e8c4, 0xd2f252b25330f1f4, 0x54ab54ab54ab54ab, 0x42fee600, 0x42febf80, 0x42fefd80},
           {"small pattern", pattern(50, 70), 0x86453b13ce003ffd, 0xbc1d79f27f201261,
            {0x80ae01f738ab02e2, 0xcd8e01e23f8ffc1d, 0x35f2f63d7032089f, 0x0ff1ff031daae085},
            0xa44d2d3bc65af681, 0xfe007e00fa001fff, 0xc2963366ad50afe8, 0x42de9680, 0x42fede00, 0x43017240},
       }) {
    SCOPED_TRACE(c.name);
    // An optional compared with a plain value is unequal when empty, so a missing hash fails here
    // too.
    EXPECT_EQ(PerceptualHashService::pHash64(c.image), c.pHash);
    EXPECT_EQ(PerceptualHashService::pHash64(c.image, NormalizedRect{0.1, 0.2, 0.5, 0.4}), c.regionHash);
    EXPECT_EQ(PerceptualHashService::hash256(c.image), c.wide);
    EXPECT_EQ(PerceptualHashService::colorHash(c.image),
              (PerceptualHashService::ColorHash{c.r, c.g, c.b, floatOfBits(c.dcR), floatOfBits(c.dcG), floatOfBits(c.dcB)}));
  }
}

// A screen region with an alpha gradient (from fully transparent to opaque, left to right) over
// a pattern, and a fully transparent lower part whose stored colour is `hidden`.
Image maskedRegion(cv::Vec4b hidden) {
  Image image = pattern(96, 160);
  for (int y = 0; y < image.pixels.rows; ++y)
    for (int x = 0; x < image.pixels.cols; ++x) {
      auto& pixel = image.pixels.at<cv::Vec4b>(y, x);
      // With 160 rows, the hidden part is rows 100 to 159. The lower-half region used by the tests
      // starts at row 80 and so takes in 20 rows of the gradient as well.
      if (y >= 100) {
        pixel = hidden;
      } else {
        // Over 96 columns, x = 0 gives 0, x = 1 gives 255 / 95 = 2 and x = 95 gives 255, so only
        // the first column is fully transparent here.
        pixel[3] = static_cast<uchar>(x * 255 / (image.pixels.cols - 1));
        // The whole pixel is replaced, alpha included, so `hidden` must itself have alpha 0 to
        // stay invisible.
        if (pixel[3] == 0) pixel = hidden;
      }
    }
  return image;
}

TEST(PerceptualHashImages, ColoursBehindTransparentPixelsChangeNoFingerprint) {
  const Image reference = maskedRegion({0, 0, 0, 0});
  const auto pHash = PerceptualHashService::pHash64(reference);
  const auto regionHash = PerceptualHashService::pHash64(reference, NormalizedRect{0, 0.5, 1, 0.5});
  const auto wide = PerceptualHashService::hash256(reference);
  const auto colour = PerceptualHashService::colorHash(reference);
  const auto regionColour = PerceptualHashService::colorHash(reference, NormalizedRect{0, 0.5, 1, 0.5});
  const auto grid = PerceptualHashService::gridHashes(reference, 4);
  // Two empty optionals compare equal, so these reference results must exist before the
  // comparisons below mean anything.
  ASSERT_TRUE(pHash && wide && colour && regionColour && grid);
  for (cv::Vec4b hidden : {cv::Vec4b{0, 0, 255, 0}, cv::Vec4b{0, 255, 0, 0}, cv::Vec4b{255, 255, 255, 0},
                           cv::Vec4b{37, 201, 90, 0}}) {
    SCOPED_TRACE(::testing::Message() << "hidden colour " << hidden);
    const Image image = maskedRegion(hidden);
    EXPECT_EQ(PerceptualHashService::pHash64(image), pHash);
    EXPECT_EQ(PerceptualHashService::pHash64(image, NormalizedRect{0, 0.5, 1, 0.5}), regionHash);
    EXPECT_EQ(PerceptualHashService::hash256(image), wide);
    EXPECT_EQ(PerceptualHashService::colorHash(image), colour);  // the channel means included
    EXPECT_EQ(PerceptualHashService::colorHash(image, NormalizedRect{0, 0.5, 1, 0.5}), regionColour);
    EXPECT_EQ(PerceptualHashService::gridHashes(image, 4), grid);
  }
}

TEST(PerceptualHashImages, ThumbnailsSeeTransparencyAsTheEmptyBitmapBehindIt) {
  // Left half transparent with red stored behind it, right half opaque white.
  cv::Mat pixels(32, 32, CV_8UC4, cv::Scalar(255, 255, 255, 255));
  pixels(cv::Rect(0, 0, 16, 32)).setTo(cv::Scalar(0, 0, 255, 0));
  const Image half = Image::fromPixels(pixels);
  auto grey = PerceptualHashService::grayscaleThumbnail(half);
  ASSERT_TRUE(grey);
  // Red stored behind the transparent half would read as a grey of about 76 if alpha were ignored.
  EXPECT_EQ((*grey)[0], 0.0f);
  EXPECT_EQ((*grey)[31], 255.0f);
  auto colour = PerceptualHashService::colorHash(half);
  ASSERT_TRUE(colour);
  // Transparent pixels count as black in the mean: half of 255 is 127.5. Leaving them out of the
  // mean, or seeing the hidden red, would give 255 for this channel.
  EXPECT_EQ(colour->dcR, 127.5f);
  EXPECT_EQ(colour->dcG, 127.5f);
  EXPECT_EQ(colour->dcB, 127.5f);

  // White whose alpha rises along the rows reads as the alpha itself: colour times alpha.
  cv::Mat ramp(32, 32, CV_8UC4);
  for (int x = 0; x < 32; ++x) ramp.col(x).setTo(cv::Scalar(255, 255, 255, x * 8));
  auto rampGrey = PerceptualHashService::grayscaleThumbnail(Image::fromPixels(ramp));
  auto rampColour = PerceptualHashService::rgbThumbnail(Image::fromPixels(ramp));
  ASSERT_TRUE(rampGrey && rampColour);
  for (int x = 0; x < 32; ++x) {
    SCOPED_TRACE(x);
    // Row 5, column x of the thumbnail. At x = 10 the alpha is 80, and white at that alpha over
    // black is 80; the tolerance of 1 leaves room for rounding.
    EXPECT_NEAR((*rampGrey)[5 * 32 + x], x * 8, 1);
    for (const auto& channel : *rampColour) EXPECT_NEAR(channel[5 * 32 + x], x * 8, 1);
  }

  // A translucent image hashes exactly as the same image flattened onto black.
  const Image region = maskedRegion({0, 0, 255, 0});
  const Image flat = *ImageUtils::flattenOnBlack(region);
  // The gradient's partial alphas matter here: the service must blend and round them as
  // flattenOnBlack does, since the colour means are compared exactly.
  EXPECT_EQ(PerceptualHashService::pHash64(region), PerceptualHashService::pHash64(flat));
  EXPECT_EQ(PerceptualHashService::hash256(region), PerceptualHashService::hash256(flat));
  EXPECT_EQ(PerceptualHashService::colorHash(region), PerceptualHashService::colorHash(flat));
}

}  // namespace
}  // namespace quarnel::vision
