// The annotation images of an automatic drag, sampled at their markers, and the tournament
// report.
#include <gtest/gtest.h>

#include <cmath>

#include "app/automation/drag/drag_images.hpp"

namespace quarnel::automation {
namespace {

struct Pixel {
  int r, g, b;
};

// A screenshot of one colour, or two: the top half and the bottom half.
vision::Image screen(Pixel top, Pixel bottom, int width = 200, int height = 400, double density = 1) {
  // OpenCV keeps these four channels as blue, green, red, alpha, so the members of Pixel go in
  // reversed. Passing r first would turn the red test screens blue and shift the hues expected
  // below.
  cv::Mat pixels(height, width, CV_8UC4, cv::Scalar(top.b, top.g, top.r, 255));
  // The lower rectangle takes height - height / 2 rows, so an odd height leaves no row unpainted:
  // with 5 rows the top keeps 2 and the bottom gets 3.
  pixels(cv::Rect(0, height / 2, width, height - height / 2)).setTo(cv::Scalar(bottom.b, bottom.g, bottom.r, 255));
  auto image = vision::Image::fromPixels(pixels);
  // Layout is reckoned in points and sampling in pixels. At density 2 a screenshot 400 pixels wide
  // is 200 points wide, the same layout size as the default screen.
  image.pointWidth = width / density;
  image.pointHeight = height / density;
  return image;
}

Pixel at(const vision::Image& image, int x, int y) {
  // cv::Mat::at takes the row first, hence (y, x), and the channels come back as blue, green, red.
  // Swapping either pair would sample another place or another colour.
  const auto& p = image.pixels.at<cv::Vec4b>(y, x);
  return {p[2], p[1], p[0]};
}

// Scales channels from 0..1 to 0..255 and rounds instead of truncating: brightness 0.95 gives
// 242.25 and so 242.
Pixel byte(const DragColor& c) {
  return {static_cast<int>(std::lround(c.red * 255)), static_cast<int>(std::lround(c.green * 255)),
          static_cast<int>(std::lround(c.blue * 255))};
}

// Compares the channels one by one and leaves alpha out. The tolerance covers rounding and
// blending: the second palette colour works out at about 169.6 in green, against an expected 169.
void expectNear(Pixel got, Pixel want, int tolerance = 3) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

HandleCandidate candidate(int id, double x, double y, std::string confidence = "high",
                          std::optional<std::string> reasoning = std::nullopt) {
  return {id, {x, y}, std::move(confidence), std::move(reasoning)};
}

TEST(DragPalette, TurnsAroundTheScreensHueAndContrastsByLuminance) {
  const auto red = makeCandidatePalette(screen({200, 40, 40}, {200, 40, 40}));
  ASSERT_EQ(red.size(), 7u);
  EXPECT_EQ(red[0].name, "color-1");
  EXPECT_EQ(red[6].name, "color-7");
  expectNear(byte(red[0].color), {242, 24, 24});  // hue 0, saturation 0.9, brightness 0.95
  expectNear(byte(red[1].color), {242, 169, 24});  // +40 degrees
  expectNear(byte(red[2].color), {242, 24, 169});  // -40 wraps to 320 degrees

  struct Case {
    Pixel screenColor;
    DragColor wantText;
  };
  const Case cases[] = {
      {{230, 230, 30}, {0, 0, 0, 1}},    // a yellow hue: luminance about 0.85
      {{30, 30, 230}, {1, 1, 1, 1}},     // a blue hue: about 0.19
  };
  for (const auto& c : cases) {
    const auto palette = makeCandidatePalette(screen(c.screenColor, c.screenColor));
    // The first palette colour carries the screen's own hue, which is why the two cases can steer
    // its luminance through the screen colour alone.
    EXPECT_EQ(contrastingTextColor(palette[0].color), c.wantText);
  }
  // A screen without pixels falls back to grey, whose hue is 0.
  vision::Image empty;
  expectNear(byte(makeCandidatePalette(empty)[0].color), {242, 24, 24});
}

TEST(DragCandidatesImage, LaysOutCellsAndColoursMarkersByListPosition) {
  const auto shot = screen({200, 40, 40}, {200, 40, 40});
  const auto palette = makeCandidatePalette(shot);
  // Thumbnails of 180 x 360, cells of 184 x 389.
  struct Case {
    int candidates;
    int width, height;
  };
  // There is one cell more than there are candidates, and the last gap of 4 is cut off. Five
  // candidates make six cells, 6 * 184 - 4 = 1100 wide; a sixth makes seven cells, which wrap to a
  // second row, 2 * 389 - 4 = 774 high.
  for (auto [n, width, height] : {Case{5, 6 * 184 - 4, 385}, Case{6, 6 * 184 - 4, 2 * 389 - 4}, Case{1, 2 * 184 - 4, 385}}) {
    SCOPED_TRACE(n);
    std::vector<HandleCandidate> list;
    for (int i = 0; i < n; ++i) list.push_back(candidate(i + 1, 0.5, 0.25));
    auto image = renderCandidatesImage(shot, list);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), width);
    EXPECT_EQ(image->pixelHeight(), height);
    EXPECT_EQ(image->pointWidth, width);
  }
  // An empty list gives no image at all, unlike renderHandlePositionsImage, which hands back the
  // bare screen.
  EXPECT_FALSE(renderCandidatesImage(shot, {}));

  // Candidates 3 and 4 of a second pass take the first two colours here.
  auto image = renderCandidatesImage(shot, {candidate(3, 0.5, 0.25), candidate(4, 0.25, 0.75)});
  ASSERT_TRUE(image);
  // The first candidate sits in the second cell. Its marker centre is 184 + 0.5 * 180 = 274 across
  // and, below the strip of 25 above the thumbnail, 25 + 0.25 * 360 = 115 down.
  const int firstX = 184 + 90, firstY = 25 + 90;
  // Samples are taken 9 pixels left of the centre, where the disc's fill shows, and not at the
  // centre itself.
  expectNear(at(*image, firstX - 9, firstY), byte(palette[0].color));
  expectNear(at(*image, firstX + 13, firstY), {255, 255, 255});  // the contrasting outline
  // The second candidate is in the third cell, which starts at 2 * 184. Position (0.25, 0.75) lies
  // 45 across and 270 down its thumbnail.
  expectNear(at(*image, 2 * 184 + 45 - 9, 25 + 270), byte(palette[1].color));
  expectNear(at(*image, 184 + 10, 25 + 300), {200, 40, 40});  // the thumbnail
  expectNear(at(*image, 182, 200), {0, 0, 0});                // the gap between cells
}

TEST(DragMatchImages, ColourMarkersByCandidateNumberOnThreeAndTwoPanels) {
  const auto shot = screen({200, 40, 40}, {200, 40, 40});
  const auto palette = makeCandidatePalette(shot);
  // The ids pick the palette entries here, so candidates 3 and 4 get palette[3] and palette[4]. In
  // the candidates image the same two would get the first two colours.
  auto match = renderMatchImage(shot, candidate(3, 0.5, 0.25), candidate(4, 0.5, 0.75), palette);
  ASSERT_TRUE(match);
  // Three panels of 180 with two gaps of 4 make 548.
  EXPECT_EQ(match->pixelWidth(), 3 * 180 + 8);
  EXPECT_EQ(match->pixelHeight(), 360 + 25);
  expectNear(at(*match, 90 - 9, 25 + 90), byte(palette[3].color));
  expectNear(at(*match, 2 * 184 + 90 - 9, 25 + 270), byte(palette[4].color));
  // The middle panel is the plain thumbnail.
  expectNear(at(*match, 184 + 90 - 9, 25 + 90), {200, 40, 40});

  auto validation = renderValidationImage(shot, candidate(9, 0.5, 0.25), palette);
  ASSERT_TRUE(validation);
  EXPECT_EQ(validation->pixelWidth(), 2 * 180 + 4);
  EXPECT_EQ(validation->pixelHeight(), 385);
  expectNear(at(*validation, 90 - 9, 25 + 90), byte(palette[2].color));  // 9 mod 7
  expectNear(at(*validation, 184 + 90 - 9, 25 + 90), {200, 40, 40});
}

TEST(DragMatchImages, KeepTheScreenshotsDensityAndDrawMarkersWithoutPixels) {
  // 400 by 800 pixels at density 2 are 200 by 400 points, so the panels keep the sizes of the
  // other tests while the pixel count doubles from 548 to 1096.
  const auto dense = screen({200, 40, 40}, {200, 40, 40}, 400, 800, 2);
  auto image = renderMatchImage(dense, candidate(1, 0.5, 0.5), candidate(2, 0.5, 0.5), makeCandidatePalette(dense));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pointWidth, 3 * 180 + 8);
  EXPECT_EQ(image->pixelWidth(), 2 * (3 * 180 + 8));

  // This image has a size in points but no pixels. The layout can still be worked out, so the
  // marker appears at its usual place over black.
  vision::Image blank;
  blank.pointWidth = 200;
  blank.pointHeight = 400;
  const auto palette = makeCandidatePalette(blank);
  auto drawn = renderValidationImage(blank, candidate(1, 0.5, 0.25), palette);
  ASSERT_TRUE(drawn);
  expectNear(at(*drawn, 90 - 9, 25 + 90), byte(palette[1].color));
  expectNear(at(*drawn, 90, 300), {0, 0, 0});

  // A canvas under one pixel is no image.
  vision::Image sizeless;
  EXPECT_FALSE(renderHandlePositionsImage(sizeless, {{{0.5, 0.5}, 1, true}}, "knob"));
}

TEST(DragHandlePositionsImage, PaintsDiscsInTheScreensOwnAverageColour) {
  // Black above, (100, 100, 200) below: the average (50, 50, 100) is dark, so the number is white.
  const auto shot = screen({0, 0, 0}, {100, 100, 200});
  auto one = renderHandlePositionsImage(shot, {{{0.5, 0.25}, 1, true}}, "volume slider");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->pixelWidth(), 200);
  EXPECT_EQ(one->pixelHeight(), 400);
  expectNear(at(*one, 100 - 10, 100), {50, 50, 100});
  // Fourteen pixels from the centre lies on the outline, which is white because the disc's average
  // colour is dark.
  expectNear(at(*one, 100 + 14, 100), {255, 255, 255});
  expectNear(at(*one, 150, 300), {100, 100, 200});

  // Earlier markers are faded to half over the screen; a dashed path joins them.
  auto two = renderHandlePositionsImage(shot, {{{0.5, 0.75}, 1, false}, {{0.5, 0.25}, 2, true}}, "volume slider");
  ASSERT_TRUE(two);
  // Half of the disc's (50, 50, 100) over the screen's (100, 100, 200) gives (75, 75, 150).
  expectNear(at(*two, 100 - 10, 300), {75, 75, 150});
  int drawnOnPath = 0;
  // Counts the rows of the column joining the markers that differ from the picture without a path.
  // Rows 130 to 269 stay clear of both discs; with 5 of every 8 drawn, about 87 of the 140 should
  // differ, and the bounds reject both a missing path and a solid one.
  for (int y = 130; y < 270; ++y) drawnOnPath += at(*two, 100, y).b != at(*one, 100, y).b;
  EXPECT_GT(drawnOnPath, 60);   // dashes of 5 and gaps of 3
  EXPECT_LT(drawnOnPath, 130);

  auto none = renderHandlePositionsImage(shot, {}, "volume slider");
  ASSERT_TRUE(none);
  // A largest difference of zero means that not one channel of one pixel was touched.
  EXPECT_EQ(cv::norm(none->pixels, shot.pixels, cv::NORM_INF), 0);
}

TEST(DragReport, ListsCandidatesMatchesValidationAndChampion) {
  TournamentDebugInfo info;
  // The second candidate has no reasoning, so the report must go straight from its line to the
  // blank line, without an empty branch below it.
  info.candidates = {candidate(1, 0.25, 0.5, "high", "the round knob"), candidate(2, 0.75, 0.5, "low")};
  info.matches.push_back({"Match-1", info.candidates[0], info.candidates[1], PairwiseResult::winnerB, "B is the knob", nullptr});
  info.soloValidation = SoloValidation{info.candidates[1], true, std::string("N/A"), nullptr};
  info.champion = info.candidates[1];
  const std::string rule =
      "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
      "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
      "\u2550";
  EXPECT_EQ(reportText(info), rule + "\n\U0001F3C6 TOURNAMENT DEBUG INFO\n" + rule +
                                  "\n\n"
                                  "\U0001F4CB CANDIDATES (2):\n"
                                  "  #1: (0.250, 0.500) [high]\n"
                                  "      \u2514\u2500 the round knob\n"
                                  "  #2: (0.750, 0.500) [low]\n"
                                  "\n"
                                  "\u2694\uFE0F MATCHES (1):\n"
                                  "  Match 1 [Match-1]: #1 vs #2 \u2192 #2 WINS\n"
                                  "      \u2514\u2500 B is the knob\n"
                                  "\n"
                                  "\U0001F50D SOLO VALIDATION:\n"
                                  "  Candidate #2: \u2705 VALID\n"
                                  "      \u2514\u2500 N/A\n"
                                  "\n"
                                  "\U0001F3C6 CHAMPION: #2 at (0.750, 0.500)");

  // A lone candidate has no match to play. The matches section must still appear with a count of
  // 0, and a failed validation must leave the report without a champion.
  TournamentDebugInfo lone;
  lone.candidates = {candidate(3, 0.5, 0.5)};
  lone.soloValidation = SoloValidation{lone.candidates[0], false, std::nullopt, nullptr};
  const auto text = reportText(lone);
  EXPECT_NE(text.find("\n\u2694\uFE0F MATCHES (0):\n\n\U0001F50D SOLO VALIDATION:\n  Candidate #3: \u274C INVALID\n\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("\n\u274C NO CHAMPION"));

  // No solo validation is set, so its whole section has to be absent: the closing line follows the
  // match after a single blank line.
  TournamentDebugInfo neither;
  neither.candidates = {candidate(1, 0.1, 0.1), candidate(2, 0.2, 0.2)};
  neither.matches.push_back({"Match-1", neither.candidates[0], neither.candidates[1], PairwiseResult::neither, std::nullopt, nullptr});
  EXPECT_NE(reportText(neither).find("  Match 1 [Match-1]: #1 vs #2 \u2192 NEITHER (both eliminated)\n\n\u274C NO CHAMPION"),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel::automation
