#include "app/vision/image_utils.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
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

std::string encodedByOpenCv(const cv::Mat& pixels, const char* extension, std::vector<int> parameters = {}) {
  std::vector<uchar> bytes;
  EXPECT_TRUE(cv::imencode(extension, pixels, bytes, parameters));
  return {bytes.begin(), bytes.end()};
}

cv::Mat asBgra(const cv::Mat& decoded) {
  cv::Mat eight = decoded, bgra;
  if (decoded.depth() == CV_16U) decoded.convertTo(eight, CV_8U, 1.0 / 257);
  const int code = eight.channels() == 1 ? cv::COLOR_GRAY2BGRA : eight.channels() == 3 ? cv::COLOR_BGR2BGRA : -1;
  if (code < 0) return eight;
  cv::cvtColor(eight, bgra, code);
  return bgra;
}

// The layouts OpenCV's encoder never writes (palettes, grey with alpha, transparency chunks,
// interlacing), written by libpng itself: `samples` holds each row's samples as the colour type
// lays them out, one byte each.
struct PngLayout {
  int colourType;
  int interlace = PNG_INTERLACE_NONE;
  std::vector<png_color> palette = {};
  std::vector<png_byte> paletteAlpha = {};
  std::optional<png_color_16> transparentColour = std::nullopt;
};

void appendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

std::string encodedByLibpng(const cv::Mat& samples, int width, const PngLayout& layout) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the test file";
    return {};
  }
  png_set_write_fn(png, &out, appendPngBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(samples.rows), 8, layout.colourType,
               layout.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.paletteAlpha.empty() || layout.transparentColour) {
    png_color_16 colour = layout.transparentColour.value_or(png_color_16{});
    png_set_tRNS(png, info, layout.paletteAlpha.empty() ? nullptr : layout.paletteAlpha.data(),
                 static_cast<int>(layout.paletteAlpha.size()), layout.transparentColour ? &colour : nullptr);
  }
  std::vector<png_bytep> rows;
  for (int y = 0; y < samples.rows; ++y) rows.push_back(const_cast<png_bytep>(samples.ptr(y)));
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Files come from other encoders (devices, simulators, the user's pictures) in every layout PNG
// and JPEG allow: each decodes to the pixels another decoder sees, as 8-bit BGRA.
TEST(ImageUtilsCodec, DecodesTheLayoutsOtherEncodersWrite) {
  cv::Mat colour(37, 53, CV_8UC3);
  cv::randu(colour, 0, 256);
  cv::GaussianBlur(colour, colour, {5, 5}, 0);  // JPEG-friendly, so both decoders agree closely
  cv::Mat grey, bgra, deep;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(colour, bgra, cv::COLOR_BGR2BGRA);
  bgra.col(3).setTo(cv::Scalar(0, 0, 0, 0));  // a transparent column
  colour.convertTo(deep, CV_16U, 257);
  cv::Mat rgb, greyAlpha, indices;
  cv::cvtColor(colour, rgb, cv::COLOR_BGR2RGB);
  cv::merge(std::vector<cv::Mat>{grey, 255 - grey}, greyAlpha);
  grey.convertTo(indices, CV_8U, 1.0 / 16);  // sixteen entries, the first two see-through
  std::vector<png_color> palette;
  for (int i = 0; i < 16; ++i)
    palette.push_back({static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 8), static_cast<png_byte>(i * 5)});
  // A grey marked see-through: OpenCV's decoder leaves it opaque, the format makes it clear.
  const auto firstGrey = static_cast<png_uint_16>(grey.at<uchar>(0, 0));
  cv::Mat greyWithClear = asBgra(grey);
  greyWithClear.setTo(cv::Scalar(firstGrey, firstGrey, firstGrey, 0), grey == firstGrey);
  struct Case {
    const char* layout;
    std::string bytes;
    int tolerance;
    cv::Mat expected = {};  // what OpenCV's decoder reads, unless given
  };
  const Case cases[] = {
      {"grey PNG", encodedByOpenCv(grey, ".png"), 0},
      {"colour PNG", encodedByOpenCv(colour, ".png"), 0},
      {"PNG with alpha", encodedByOpenCv(bgra, ".png"), 0},
      {"16-bit PNG", encodedByOpenCv(deep, ".png"), 1},
      {"one-bit PNG", encodedByOpenCv(grey > 128, ".png", {cv::IMWRITE_PNG_BILEVEL, 1}), 0},
      {"palette PNG with see-through entries",
       encodedByLibpng(indices, indices.cols, {PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, palette, {0, 128}}), 0},
      {"palette PNG", encodedByLibpng(indices, indices.cols, {PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, palette}), 0},
      {"grey PNG with alpha", encodedByLibpng(greyAlpha, grey.cols, {PNG_COLOR_TYPE_GRAY_ALPHA}), 0},
      {"grey PNG with a see-through grey",
       encodedByLibpng(grey, grey.cols, {PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}, {}, png_color_16{0, 0, 0, 0, firstGrey}}),
       0, greyWithClear},
      {"interlaced colour PNG", encodedByLibpng(rgb, rgb.cols, {PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7}), 0},
      {"colour JPEG", encodedByOpenCv(colour, ".jpg"), 2},
      {"grey JPEG", encodedByOpenCv(grey, ".jpg"), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    const cv::Mat expected =
        !c.expected.empty() ? c.expected
                            : asBgra(cv::imdecode(cv::Mat(1, static_cast<int>(c.bytes.size()), CV_8UC1,
                                                          const_cast<char*>(c.bytes.data())),
                                                  cv::IMREAD_UNCHANGED));
    auto decoded = ImageUtils::imageFromData(c.bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->pixels.type(), CV_8UC4);
    ASSERT_EQ(decoded->pixels.size(), expected.size());
    EXPECT_LE(cv::norm(decoded->pixels, expected, cv::NORM_INF), c.tolerance);
  }
  const std::string png = encodedByOpenCv(colour, ".png");
  EXPECT_FALSE(ImageUtils::imageFromData(png.substr(0, png.size() / 2)));  // cut short
  // A JPEG decoded at a fraction of its size; a PNG has no such scale and comes out whole.
  const std::string jpeg = encodedByOpenCv(cv::Mat(400, 800, CV_8UC3, cv::Scalar(40, 90, 200)), ".jpg");
  EXPECT_EQ(ImageUtils::reducedImageFromData(jpeg, 4)->pixels.size(), cv::Size(200, 100));
  EXPECT_EQ(ImageUtils::reducedImageFromData(png, 4)->pixels.size(), colour.size());
}

// A screen's JPEG is written from its BGRA pixels as they are: the alpha byte is skipped, never
// read as a colour, and blue stays blue.
TEST(ImageUtilsCodec, WritesAJpegOfBgraPixelsAsOfTheirColoursAlone) {
  cv::Mat colours(48, 64, CV_8UC4, cv::Scalar(200, 90, 20, 255));
  cv::Mat seeThrough = colours.clone();
  cv::Mat alpha(colours.size(), CV_8UC1);
  cv::randu(alpha, 0, 256);
  cv::insertChannel(alpha, seeThrough, 3);
  const auto opaque = ImageUtils::encodeWithProperties(Image::fromPixels(colours), 0.9);
  const auto varied = ImageUtils::encodeWithProperties(Image::fromPixels(seeThrough), 0.9);
  ASSERT_TRUE(opaque && varied);
  EXPECT_EQ(*opaque, *varied);
  const auto back = ImageUtils::imageFromData(*opaque);
  ASSERT_TRUE(back);
  EXPECT_LE(cv::norm(back->pixels.at<cv::Vec4b>(20, 30), cv::Vec4b(200, 90, 20, 255), cv::NORM_INF), 2);
}

// What this toolkit writes, other programs read: the same pixels through another decoder.
TEST(ImageUtilsCodec, WritesWhatOtherDecodersRead) {
  cv::Mat pixels(31, 47, CV_8UC4);
  cv::randu(pixels, 0, 256);
  pixels.col(0).setTo(cv::Scalar(1, 2, 3, 0));
  auto png = ImageUtils::pngData(Image::fromPixels(pixels.clone()));
  ASSERT_TRUE(png);
  const cv::Mat read = cv::imdecode(cv::Mat(1, static_cast<int>(png->size()), CV_8UC1, png->data()), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(cv::norm(read, pixels, cv::NORM_INF), 0);
  auto jpeg = ImageUtils::encodeWithProperties(solid(64, 32, {200, 100, 50, 255}), 0.9);
  ASSERT_TRUE(jpeg);
  const cv::Mat seen = cv::imdecode(cv::Mat(1, static_cast<int>(jpeg->size()), CV_8UC1, jpeg->data()), cv::IMREAD_COLOR);
  ASSERT_EQ(seen.size(), cv::Size(64, 32));
  EXPECT_LE(cv::norm(seen, cv::Mat(32, 64, CV_8UC3, cv::Scalar(200, 100, 50)), cv::NORM_INF), 3);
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

// Every layout is written in the file's channel order, an opaque BGRA image without its alpha;
// another decoder reads the same pixels back (more rows than the writer converts at a time).
TEST(ImageUtilsCodec, WritesEveryLayoutAndAnOpaqueImageAsItsColoursAlone) {
  struct Case {
    const char* name;
    int type;
    bool opaque;
    int channelsRead;
  };
  for (const Case& c : {Case{"grey", CV_8UC1, false, 1}, Case{"BGR", CV_8UC3, false, 3},
                        Case{"opaque BGRA", CV_8UC4, true, 3}, Case{"BGRA", CV_8UC4, false, 4}}) {
    SCOPED_TRACE(c.name);
    cv::Mat pixels(71, 41, c.type);
    cv::randu(pixels, 0, 256);
    if (c.type == CV_8UC4) {
      std::vector<cv::Mat> planes;
      cv::split(pixels, planes);
      if (c.opaque) planes[3].setTo(255);
      else planes[3].at<uchar>(70, 40) = 254;
      cv::merge(planes, pixels);
    }
    Image image;
    image.pixels = pixels;
    auto png = ImageUtils::pngData(image);
    ASSERT_TRUE(png);
    const cv::Mat read = cv::imdecode(cv::Mat(1, static_cast<int>(png->size()), CV_8UC1, png->data()), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.channels(), c.channelsRead);
    cv::Mat expected = pixels;
    if (c.opaque) cv::cvtColor(pixels, expected, cv::COLOR_BGRA2BGR);
    EXPECT_EQ(cv::norm(read, expected, cv::NORM_INF), 0);
  }
}

// The decoder reuses the buffers of earlier screens of the same size once nobody holds them:
// what a caller still holds must never change, whichever way the next screens arrive (bytes
// seen before or not, with or without alpha, decoded for a reader's own copy or read only).
TEST(ImageUtilsCodec, KeptBuffersNeverChangeWhatACallerHolds) {
  for (const bool readOnly : {false, true})
    for (const bool opaque : {true, false}) {
      SCOPED_TRACE(std::string(readOnly ? "read only, " : "own copies, ") + (opaque ? "opaque" : "with alpha"));
      auto decode = [&](std::string_view bytes) {
        return readOnly ? ImageUtils::readOnlyImageFromData(bytes) : ImageUtils::imageFromData(bytes);
      };
      auto screen = [&](int shade) {
        return solid(64, 48, cv::Scalar(shade, shade + 1, shade + 2, opaque ? 255 : 200));
      };
      auto freshPng = [&](int shade) {  // bytes the toolkit has not seen
        return encodedByOpenCv(opaque ? [&] {
          cv::Mat bgr;
          cv::cvtColor(screen(shade).pixels, bgr, cv::COLOR_BGRA2BGR);
          return bgr;
        }()
                                      : screen(shade).pixels,
                               ".png");
      };
      auto held = decode(freshPng(10));
      ASSERT_TRUE(held);
      const cv::Mat expected = held->pixels.clone();
      for (int shade = 20; shade < 80; shade += 10) {
        const std::string bytes = freshPng(shade);
        auto fresh = decode(bytes);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(fresh->pixels.at<cv::Vec4b>(5, 5)[0], shade);
        if (readOnly) {
          // The same bytes again are the remembered pixels themselves, not a copy of them.
          auto again = decode(bytes);
          ASSERT_TRUE(again);
          EXPECT_EQ(again->pixels.data, fresh->pixels.data);
          // Another unseen screen while the remembered ones are still read: made elsewhere.
          auto next = decode(freshPng(shade + 5));
          ASSERT_TRUE(next);
          EXPECT_EQ(next->pixels.at<cv::Vec4b>(5, 5)[0], shade + 5);
          EXPECT_EQ(cv::norm(held->pixels, expected, cv::NORM_INF), 0);
          EXPECT_EQ(fresh->pixels.at<cv::Vec4b>(5, 5)[0], shade);
        } else {
          fresh->pixels.setTo(cv::Scalar(1, 1, 1, 1));  // a caller drawing into its own copy
        }
        auto encoded = ImageUtils::pngData(screen(shade + 1));
        ASSERT_TRUE(encoded);
        auto repeated = decode(*encoded);  // answered from the remembered screens
        ASSERT_TRUE(repeated);
        EXPECT_EQ(repeated->pixels.at<cv::Vec4b>(5, 5)[0], shade + 1);
        EXPECT_EQ(cv::norm(held->pixels, expected, cv::NORM_INF), 0);
      }
    }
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

TEST(ImageUtilsCrop, AViewIsTheSameRegionOverTheImagesOwnPixels) {
  Image image = solid(100, 200);
  image.pixels(cv::Rect(40, 60, 10, 10)).setTo(cv::Scalar(1, 2, 3, 255));
  auto copy = ImageUtils::crop(image, 0.35, 0.25, 0.3, 0.2);
  auto view = ImageUtils::cropView(image, 0.35, 0.25, 0.3, 0.2);
  ASSERT_TRUE(copy && view);
  EXPECT_EQ(view->pixels.size(), copy->pixels.size());
  EXPECT_EQ(view->pointWidth, copy->pointWidth);
  EXPECT_EQ(cv::norm(view->pixels, copy->pixels, cv::NORM_INF), 0);
  EXPECT_EQ(view->pixels.datastart, image.pixels.datastart);
  EXPECT_NE(copy->pixels.datastart, image.pixels.datastart);
  EXPECT_FALSE(ImageUtils::cropView(image, 0.1, 0.1, 0.001, 0.5));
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

// Cleared margins are whole pixels of transparent black, outward from fractional edges, on a
// copy of their own; everything between them keeps its pixels, and the source is untouched.
TEST(ImageUtilsMasks, ClearedMarginsLeaveTheRestAsItWas) {
  Image image = solid(40, 50);
  cv::randu(image.pixels, cv::Scalar::all(1), cv::Scalar::all(256));
  image.pointWidth = 20, image.pointHeight = 25;
  const cv::Mat before = image.pixels.clone();
  auto safe = ImageUtils::clearMargins(image, 0.05, 0.11, 0.1, 0.02);
  ASSERT_TRUE(safe);
  EXPECT_EQ(safe->pointWidth, 20);
  EXPECT_EQ(safe->pointHeight, 25);
  EXPECT_NE(safe->pixels.data, image.pixels.data);
  EXPECT_EQ(cv::norm(image.pixels, before, cv::NORM_INF), 0);
  // Rows 0–2 (2.5 rounded out) and 44–49 (from 44.5) cleared, columns 0–3 and 39 (from 39.2).
  const cv::Rect kept(4, 3, 35, 41);
  cv::Mat expected(before.size(), CV_8UC4, cv::Scalar::all(0));
  before(kept).copyTo(expected(kept));
  EXPECT_EQ(cv::norm(safe->pixels, expected, cv::NORM_INF), 0);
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
  const auto density = EmbeddedImageNoiseReducer::measureEdgeDensity(screen);
  ASSERT_TRUE(density);
  EXPECT_GT(*density, 0.0);
  // One average pixel of 8 bits a channel: a whole level out of 255.
  EXPECT_DOUBLE_EQ(*density * 255, std::round(*density * 255));
  auto map = EmbeddedImageNoiseReducer::reduce(screen);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->pointWidth, 200);
  // Black edge lines on white around the button, white inside it and around it.
  EXPECT_EQ(map->pixels.at<cv::Vec4b>(70, 40)[0], 0);
  EXPECT_EQ(map->pixels.at<cv::Vec4b>(70, 100)[0], 255);
  EXPECT_EQ(map->pixels.at<cv::Vec4b>(200, 100)[0], 255);
}

// A boundary that is a strong step only at its left end (up to x = 40 or so) and a faint one
// along the rest: the hysteresis follows the faint part from the strong one by at most its
// passes, a pixel a pass.
TEST(EdgeMap, TheHysteresisFollowsAFaintEdgeOnlyForItsPasses) {
  // White over grey: black at the left, lighter to the right, from x = 40 on a faint 236.
  Image screen = solid(240, 120, {255, 255, 255, 255});
  for (int x = 0; x < 240; ++x) {
    const int level = x < 40 ? 236 * x / 40 : 236;
    cv::line(screen.pixels, {x, 60}, {x, 119}, cv::Scalar(level, level, level, 255));
  }
  // Whether the edge map has a line across the boundary at column x.
  const auto lineAt = [](const Image& map, int x) {
    for (int y = 52; y < 68; ++y)
      if (map.pixels.at<cv::Vec4b>(y, x)[0] == 0) return true;
    return false;
  };
  struct Case {
    int passes;
    bool nearTheStrongEnd, farAlong;
  } cases[] = {{0, false, false}, {6, true, false}, {1000, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passes);
    NoiseReductionParameters parameters;
    parameters.hysteresisPasses = c.passes;
    const auto map = EmbeddedImageNoiseReducer::apply(screen, parameters);
    ASSERT_TRUE(map);
    EXPECT_TRUE(lineAt(*map, 10));  // the strong step
    EXPECT_EQ(lineAt(*map, 42), c.nearTheStrongEnd);
    EXPECT_EQ(lineAt(*map, 150), c.farAlong);
  }
}

}  // namespace
}  // namespace quarnel::vision
