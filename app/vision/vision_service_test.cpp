// Reads screens rendered with real fonts through the whole road: text, elements, keywords, the
// tile grid and the quoted-text filter.
#include "app/vision/vision_service.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include <opencv2/core.hpp>

#include "app/vision/image_utils.hpp"
#include "base/text.hpp"
#include "app/vision/ocr_contour_filter.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::vision {
namespace {

namespace screens = quarnel::testing::vision;
using quarnel::testing::RenderedScreen;

constexpr double kScale = 0.6;

NormalizedRect normalised(const quarnel::testing::PixelRect& r, const quarnel::testing::Screen& s) {
  return NormalizedRect{static_cast<double>(r.x) / s.width, static_cast<double>(r.y) / s.height,
                        static_cast<double>(r.width) / s.width, static_cast<double>(r.height) / s.height};
}

double overlap(const NormalizedRect& a, const NormalizedRect& b) {
  auto i = a.intersection(b);
  if (!i) return 0;
  return i->area() / (a.area() + b.area() - i->area());
}

struct ReadScreen {
  quarnel::testing::Screen screen;
  RenderedScreen rendered;
  std::vector<OCRResult> lines;
  std::vector<Contour> elements;
  std::vector<Contour> elementsFromPixels;  // the annotated copy given as pixels, not as its PNG
  std::string annotatedPng;
};

// One engine for the whole group keeps the run short.
VisionService& service() {
  static VisionService instance;
  return instance;
}

ReadScreen read(quarnel::testing::Screen screen) {
  ReadScreen out{screen, quarnel::testing::renderScreen(screen), {}, {}, {}, {}};
  auto [annotated, lines] = service().recognizeText(out.rendered.png);
  out.lines = lines;
  out.annotatedPng = *ImageUtils::pngData(annotated);
  service().detectContours(out.annotatedPng, lines, NormalizedRect{0, 0, 1, 1});
  out.elements = service().detectContoursObservations.value();
  service().detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
  out.elementsFromPixels = service().detectContoursObservations.value();
  return out;
}

const ReadScreen& settings() {
  static const ReadScreen s = read(screens::settingsScreen(kScale));
  return s;
}
const ReadScreen& login() {
  static const ReadScreen s = read(screens::loginScreen(kScale));
  return s;
}

std::string lower(const std::string& s) { return base::lowercased(s); }

void expectEveryLabelFound(const ReadScreen& s) {
  for (const auto& truth : s.rendered.texts) {
    SCOPED_TRACE(truth.text);
    const NormalizedRect box = normalised(truth.box, s.screen);
    auto found = std::find_if(s.lines.begin(), s.lines.end(), [&](const OCRResult& line) {
      return lower(line.text) == lower(truth.text) && overlap(line.rect, box) >= 0.5;
    });
    EXPECT_NE(found, s.lines.end());
  }
}

// Each test reads its screen once; the engine is slow enough that one read per process counts.
// The quoted passage is split at white space in the Unicode sense: a no-break space, an
// ideographic space, a vertical tab or a line separator parts the words as a space does.
TEST(VisionServiceTargetWords, UnitesTheWordBoxesOfAPassageSplitAtAnyWhiteSpace) {
  GridTile tile;
  tile.contour.ocrResult = OCRResult{{0.1, 0.1, 0.5, 0.05},
                                     "Log in now",
                                     {{base::Uuid::random(), {0.1, 0.1, 0.1, 0.05}, "Log"},
                                      {base::Uuid::random(), {0.25, 0.1, 0.05, 0.05}, "in"},
                                      {base::Uuid::random(), {0.35, 0.1, 0.1, 0.05}, "now"}}};
  for (const char* description : {"tap 'Log in'", "tap 'Log\u00a0in'", "tap 'Log\u3000in'", "tap \"Log\vin\"", "tap \"Log\u2028in\""}) {
    SCOPED_TRACE(description);
    auto words = VisionService::targetWordsRect(tile, description);
    ASSERT_TRUE(words);
    EXPECT_NEAR(words->x, 0.1, 1e-9);
    EXPECT_NEAR(words->width, 0.2, 1e-9);
  }
}

TEST(VisionServiceSettingsScreen, ReadsEveryRowAndGivesIconsTheirRowKeywords) {
  const ReadScreen& s = settings();
  expectEveryLabelFound(s);
  // In reading order: no line lies wholly above one that came before it.
  for (std::size_t i = 1; i < s.lines.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_GT(s.lines[i].rect.maxY(), s.lines[j].rect.y) << s.lines[i].text << " after " << s.lines[j].text;
  // The icon of the Notifications row (third row) has no text of its own.
  const NormalizedRect icon = normalised(s.screen.elements[1 + 2 * 3 + 1].frame, s.screen);
  auto element = std::find_if(s.elements.begin(), s.elements.end(),
                              [&](const Contour& c) { return overlap(c.boundingBox, icon) >= 0.5; });
  ASSERT_NE(element, s.elements.end());
  EXPECT_FALSE(element->ocrResult);
  EXPECT_EQ(element->keywords, "notifications");

  // The engine hands over the annotated copy's pixels where it needs no PNG of it: the same
  // elements, in the same order.
  ASSERT_EQ(s.elementsFromPixels.size(), s.elements.size());
  for (std::size_t i = 0; i < s.elements.size(); ++i) {
    EXPECT_EQ(s.elementsFromPixels[i].boundingBox, s.elements[i].boundingBox);
    EXPECT_EQ(s.elementsFromPixels[i].keywords, s.elements[i].keywords);
  }
}

TEST(VisionServiceLoginScreen, ReadsTheWhiteLabelOnTheBlueButtonWithWordBoxes) {
  const ReadScreen& s = login();
  expectEveryLabelFound(s);
  auto button = std::find_if(s.lines.begin(), s.lines.end(), [](const OCRResult& l) { return l.text == "Log in"; });
  ASSERT_NE(button, s.lines.end());
  ASSERT_EQ(button->wordRects.size(), 2u);
  EXPECT_EQ(button->wordRects[0].word, "Log");
  EXPECT_EQ(button->wordRects[1].word, "in");
  EXPECT_LT(button->wordRects[0].rect.maxX(), button->wordRects[1].rect.minX() + 1e-9);
  EXPECT_TRUE(button->rect.contains(button->wordRects[0].rect));

  // The annotated copy: every line painted over in one solid colour, the rest untouched.
  auto annotated = ImageUtils::imageFromData(s.annotatedPng);
  ASSERT_TRUE(annotated);
  auto original = ImageUtils::imageFromData(s.rendered.png);
  auto middleOf = [&](const OCRResult& line) {
    return annotated->pixels.at<cv::Vec4b>(static_cast<int>(line.rect.midY() * annotated->pixelHeight()),
                                           static_cast<int>(line.rect.midX() * annotated->pixelWidth()));
  };
  for (const auto& line : s.lines) EXPECT_EQ(middleOf(line), middleOf(s.lines[0]));
  EXPECT_NE(middleOf(s.lines[0]), original->pixels.at<cv::Vec4b>(5, 5));
  EXPECT_EQ(annotated->pixels.at<cv::Vec4b>(5, 5), original->pixels.at<cv::Vec4b>(5, 5));

  // The button and the two fields come back as detected elements that carry their text.
  for (std::size_t index : {std::size_t{1}, std::size_t{2}, screens::kLoginButtonElement}) {
    const auto& element = s.screen.elements[index];
    SCOPED_TRACE(element.text);
    const NormalizedRect frame = normalised(element.frame, s.screen);
    auto match = std::find_if(s.elements.begin(), s.elements.end(), [&](const Contour& c) {
      return c.rawValue && overlap(c.boundingBox, frame) >= 0.85 && c.ocrResult && c.ocrResult->text == element.text;
    });
    EXPECT_NE(match, s.elements.end());
  }

  // A quoted target text resolves to its tile without the AI.
  auto [grid, tiles] = ImageUtils::makeGridImageAsync(s.rendered.png, s.elements, 1000, ImageUtils::kNoScreenBackingScaleFactor);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(tiles);
  ASSERT_EQ(tiles->size(), s.elements.size());
  OCRContourFilter filter;
  OCRFilterResult link = filter.filter(*tiles, "tap 'Forgot password?'");
  ASSERT_EQ(link.kind, OCRFilterResult::Kind::exactMatch);
  EXPECT_EQ(link.tiles[0].contour.ocrResult->text, "Forgot password?");
  // The button and its own label both read Log in: the AI chooses between those two only.
  OCRFilterResult buttonTiles = filter.filter(*tiles, "tap \u201CLog in\u201D");
  ASSERT_EQ(buttonTiles.kind, OCRFilterResult::Kind::filteredCandidates);
  EXPECT_EQ(buttonTiles.tiles.size(), 2u);
  auto words = VisionService::targetWordsRect(buttonTiles.tiles[0], "tap 'Log in'");
  ASSERT_TRUE(words);
  EXPECT_TRUE(buttonTiles.tiles[0].contour.boundingBox.contains(*words));
}

// The kinds of label that real app screens draw and one global binarisation loses: white on
// mid-tone badges, light grey on white and on light grey, a pale bold title, labels inside
// outlined buttons and fields, a done item struck through, a title so large and bold that its
// letters stand apart, a title drawn over the line below it and one over a card's edge, and code
// at the very edge of its dark block. Each must be read where it is drawn.
// At a phone's full size the space in "Log in" is wider than a line's joining, so "in" is read
// apart from "Log"; bold, it is mostly white, yet it stands on the button's blue like "Log".
TEST(VisionServiceLoginScreen, ReadsAShortBoldWordApartFromItsLineOnTheLinesBackground) {
  const ReadScreen s = read(screens::loginScreen(1.0));
  expectEveryLabelFound(s);
}

TEST(VisionServiceHardLabels, ReadsEachLabelWhereverItsColoursPutIt) {
  using quarnel::testing::ElementShape;
  using quarnel::testing::Rgb;
  struct Case {
    const char* text;
    ElementShape shape;
    Rgb fill, ink;
    double size;
    bool bold;
    bool struckThrough = false;
    // A smaller line drawn over the bottom of the label's letters (a large title mid-collapse):
    // the label must be read; the line, whose letters the title's strokes cut, may be.
    const char* under = nullptr;
    // A card outlined in light grey whose top edge runs through the label's letters (a large
    // title scrolled over the list below it), with a line of its own in its first row that the
    // label's letters reach: the label must be read; the line may be.
    const char* cardLine = nullptr;
    // The label drawn this far from its shape's left edge, not centred (the wrapped piece of a line
    // of code at the very edge of its dark block).
    int edgeGap = 0;
  };
  const Case cases[] = {
      {"Execute", ElementShape::roundedRectangle, {73, 204, 144}, {255, 255, 255}, 40, true},  // green badge
      {"Approve", ElementShape::filledRectangle, {252, 161, 48}, {255, 255, 255}, 40, true},   // orange badge
      {"Completed", ElementShape::none, {255, 255, 255}, {175, 175, 175}, 36, false},         // grey on white
      {"Yesterday", ElementShape::filledRectangle, {238, 238, 238}, {140, 140, 140}, 36, false},  // grey on grey
      {"Upcoming", ElementShape::none, {255, 255, 255}, {214, 214, 214}, 80, true},           // pale title
      {"Cancel", ElementShape::outlinedRectangle, {60, 120, 220}, {60, 120, 220}, 40, false}, // outlined button
      {"Delete", ElementShape::outlinedRectangle, {230, 60, 60}, {230, 60, 60}, 40, false},
      {"Renew passport", ElementShape::none, {255, 255, 255}, {160, 160, 160}, 40, false, true},  // done item
      {"todos", ElementShape::none, {255, 255, 255}, {205, 205, 205}, 150, true},               // letters apart
      {"Trips", ElementShape::filledRectangle, {239, 239, 244}, {0, 0, 0}, 90, true, false, "Upcoming"},  // over a line
      {"Trips", ElementShape::none, {239, 239, 244}, {0, 0, 0}, 90, true, false, nullptr, "Flight LH 1173"},  // over a card
      {"17T14", ElementShape::filledRectangle, {41, 44, 51}, {255, 255, 255}, 32, false, false, nullptr, nullptr, 4},  // code
      {"eiusmod incididunt", ElementShape::none, {255, 255, 255}, {102, 102, 102}, 42, false},  // the dots of its i apart
      {"3", ElementShape::none, {255, 255, 255}, {33, 37, 41}, 42, false},  // a table row's number, alone
      {"3", ElementShape::none, {255, 255, 255}, {33, 37, 41}, 42, false},  // the same pixels again, read where they are
  };
  quarnel::testing::Screen screen;
  screen.height = 4700;
  std::vector<std::size_t> mayMiss;  // elements whose text need not be read
  int y = 120;
  for (const auto& c : cases) {
    // A block of code is taller than its one line here: its edges are a frame's.
    const int height = c.edgeGap > 0 ? 260 : static_cast<int>(c.size * 2.4);
    int below = 0;  // how far the element's company reaches under it
    if (c.cardLine) {  // drawn first: the label is drawn over the card, on a grey page
      quarnel::testing::ScreenElement page;
      page.shape = ElementShape::filledRectangle;
      page.fill = c.fill;
      page.frame = {0, y - 60, 1080, height + 560};
      screen.elements.push_back(page);
      quarnel::testing::ScreenElement card;
      card.shape = ElementShape::filledRectangle;
      card.fill = {255, 255, 255};
      card.frame = {236, y + height * 2 / 5, 800, 400};
      quarnel::testing::ScreenElement edge = card;
      edge.shape = ElementShape::outlinedRectangle;
      edge.fill = {222, 222, 226};
      quarnel::testing::ScreenElement line;
      line.text = c.cardLine;
      line.fontSize = c.size * 0.45;
      line.alignment = quarnel::testing::TextAlignment::leading;
      line.frame = {card.frame.x + 44, card.frame.y + 30, 700, static_cast<int>(c.size * 0.6)};
      screen.elements.push_back(card);
      screen.elements.push_back(edge);
      mayMiss.push_back(screen.elements.size());
      screen.elements.push_back(line);
      below = card.frame.y + card.frame.height - (y + height);
    }
    quarnel::testing::ScreenElement e;
    e.text = c.text;
    e.shape = c.shape;
    e.fill = c.fill;
    e.textColor = c.ink;
    e.fontSize = c.size;
    e.bold = c.bold;
    e.frame = {240, y, 600, height};
    if (c.cardLine) e.alignment = quarnel::testing::TextAlignment::leading;  // where a large title stands
    if (c.edgeGap > 0) e.alignment = quarnel::testing::TextAlignment::leading, e.padding = c.edgeGap;
    screen.elements.push_back(e);
    if (c.struckThrough) {  // a line of the text's colour through the middle of its words
      quarnel::testing::ScreenElement line;
      line.shape = ElementShape::filledRectangle;
      line.fill = c.ink;
      line.frame = {250, y + e.frame.height / 2, 580, 3};
      screen.elements.push_back(line);
    }
    if (c.under) {  // its capitals where the label's descenders reach
      quarnel::testing::ScreenElement line;
      line.text = c.under;
      line.textColor = {110, 110, 115};
      line.fontSize = c.size / 2;
      line.bold = true;
      line.frame = {e.frame.x, e.frame.y + e.frame.height * 11 / 20, e.frame.width, e.frame.height / 4};
      mayMiss.push_back(screen.elements.size());
      screen.elements.push_back(line);
    }
    y += e.frame.height + below + 140;
  }
  const RenderedScreen rendered = quarnel::testing::renderScreen(screen);
  auto lines = service().recognizeText(rendered.png).second;
  for (const auto& drawn : rendered.texts) {
    if (std::find(mayMiss.begin(), mayMiss.end(), drawn.elementIndex) != mayMiss.end()) continue;
    const NormalizedRect box = normalised(drawn.box, screen);
    // A word of a phrase lies inside the phrase's box; a one-word label is its box.
    const bool phrase = drawn.text.find(' ') != std::string::npos;
    auto placed = [&](const NormalizedRect& read) {
      if (!phrase) return overlap(read, box) >= 0.5;
      auto common = read.intersection(box);
      return common && common->area() >= 0.5 * read.area();
    };
    std::istringstream words(drawn.text);
    for (std::string word; words >> word;) {
      SCOPED_TRACE(word);
      auto read = std::find_if(lines.begin(), lines.end(), [&](const OCRResult& line) {
        return std::any_of(line.wordRects.begin(), line.wordRects.end(), [&](const OCRWordResult& w) {
          return w.word == word && placed(w.rect);
        });
      });
      EXPECT_NE(read, lines.end()) << [&] {
        std::string all;
        for (const auto& line : lines) all += "[" + line.text + "] ";
        return all;
      }();
    }
  }
  // Only the labels: the frames and badges around them read as nothing.
  EXPECT_GE(lines.size(), rendered.texts.size() - mayMiss.size());
  EXPECT_LE(lines.size(), rendered.texts.size());
}

bool samePixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

std::string rectText(const NormalizedRect& r) {
  std::ostringstream out;
  out.precision(17);
  out << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height;
  return out.str();
}

// Everything of a line but its words' random ids.
std::string lineText(const OCRResult& line) {
  std::string out = rectText(line.rect) + " '" + line.text + "'";
  for (const auto& word : line.wordRects) out += " [" + rectText(word.rect) + " '" + word.word + "']";
  return out;
}

// Everything of an element but its random id.
std::string elementText(const Contour& c) {
  std::string out = rectText(c.boundingBox);
  if (c.ocrResult) out += " text " + lineText(*c.ocrResult);
  if (c.keywords) out += " keywords '" + *c.keywords + "'";
  if (c.rawValue) {
    out += " outline";
    for (const auto& [x, y] : c.rawValue->points) out += " " + std::to_string(x) + "," + std::to_string(y);
  }
  if (c.sourceContours) {
    out += " of {";
    for (const auto& source : *c.sourceContours) out += elementText(source) + "; ";
    out += "}";
  }
  return out;
}

struct RoadResult {
  Image annotated;
  std::vector<std::string> lines, elements;
  std::optional<Image> grid;
  std::optional<std::vector<GridTile>> tiles;
};

template <class Screenshot>
RoadResult throughTheRoad(const Screenshot& screenshot) {
  RoadResult out;
  auto [annotated, lines] = service().recognizeText(screenshot);
  for (const auto& line : lines) out.lines.push_back(lineText(line));
  service().detectContours(annotated, lines, NormalizedRect{0, 0, 1, 1});
  const auto elements = service().detectContoursObservations.value();
  for (const auto& element : elements) out.elements.push_back(elementText(element));
  std::tie(out.grid, out.tiles) = ImageUtils::makeGridImageAsync(screenshot, elements, 1000, ImageUtils::kNoScreenBackingScaleFactor);
  out.annotated = std::move(annotated);
  return out;
}

// The tap road's screens as the devices give them (opaque BGRA) and as its region masks them
// (transparent outside the band and the safe area): read from their pixels, they give the same
// lines, annotated copy, elements, grid and tiles as from their PNG decoded afresh.
TEST(VisionServicePixels, GiveTheSameRoadResultsAsTheScreenshotsPng) {
  const Image settingsShot = *ImageUtils::imageFromData(settings().rendered.png);
  const Image loginShot = *ImageUtils::imageFromData(login().rendered.png);
  auto maskedOf = [](const Image& shot) {
    auto band = ImageUtils::highlightRegion(shot, ImageUtils::VerticalAnchor::middle, ImageUtils::HorizontalAnchor::full,
                                            0.8, 1);
    return *ImageUtils::clearMargins(*band, 0.04, 0.03, 0, 0);
  };
  const struct {
    const char* name;
    Image screen;
  } cases[] = {
      {"settings, opaque", settingsShot},
      {"login, opaque", loginShot},
      {"settings, masked", maskedOf(settingsShot)},
      {"login, masked", maskedOf(loginShot)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cv::Mat before = c.screen.pixels.clone();
    const auto png = ImageUtils::pngData(c.screen);
    ASSERT_TRUE(png);
    // The toolkit remembers the images of the last bytes it encoded: these push the screenshot out.
    for (int i = 1; i <= 4; ++i) ImageUtils::pngData(Image::fromPixels(cv::Mat(1, i, CV_8UC4, cv::Scalar::all(i))));
    const RoadResult fromPng = throughTheRoad(std::string_view(*png));
    const RoadResult fromPixels = throughTheRoad(c.screen);

    EXPECT_FALSE(fromPng.lines.empty());
    EXPECT_EQ(fromPixels.lines, fromPng.lines);
    EXPECT_TRUE(samePixels(fromPixels.annotated.pixels, fromPng.annotated.pixels));
    EXPECT_EQ(fromPixels.annotated.pointWidth, fromPng.annotated.pointWidth);
    EXPECT_EQ(fromPixels.annotated.pointHeight, fromPng.annotated.pointHeight);
    EXPECT_EQ(fromPixels.elements, fromPng.elements);
    ASSERT_TRUE(fromPng.grid && fromPng.tiles && fromPixels.grid && fromPixels.tiles);
    EXPECT_TRUE(samePixels(fromPixels.grid->pixels, fromPng.grid->pixels));
    ASSERT_EQ(fromPixels.tiles->size(), fromPng.tiles->size());
    for (std::size_t i = 0; i < fromPng.tiles->size(); ++i) {
      const GridTile &a = (*fromPixels.tiles)[i], &b = (*fromPng.tiles)[i];
      EXPECT_EQ(a.id, b.id);
      EXPECT_TRUE(samePixels(a.image.pixels, b.image.pixels)) << "tile " << b.id;
      EXPECT_EQ(a.image.pointWidth, b.image.pointWidth);
      EXPECT_EQ(elementText(a.contour), elementText(b.contour));
      EXPECT_EQ(a.mergedContourCount, b.mergedContourCount);
      EXPECT_EQ(a.isComposedOnlyOfOCRContours, b.isComposedOnlyOfOCRContours);
    }

    // The screenshot is only read; an annotated copy that is held is never painted again.
    EXPECT_TRUE(samePixels(c.screen.pixels, before));
    const cv::Mat held = fromPixels.annotated.pixels.clone();
    auto again = service().recognizeText(c.screen);
    EXPECT_NE(again.first.pixels.data, fromPixels.annotated.pixels.data);
    EXPECT_TRUE(samePixels(fromPixels.annotated.pixels, held));
    EXPECT_TRUE(samePixels(again.first.pixels, held));
  }
}

// A German settings screen, its umlauts and sharp s in every row.
quarnel::testing::Screen germanScreen() {
  quarnel::testing::Screen screen{.width = 648, .height = 1440, .background = {255, 255, 255}, .elements = {}};
  const char* labels[] = {"Schriftgröße", "Übersicht", "Schließen", "Töne und Geräusche", "Straßenkarte"};
  for (int i = 0; i < 5; ++i)
    screen.elements.push_back({.text = labels[i], .frame = {40, 120 + i * 150, 560, 90}, .fontSize = 40});
  return screen;
}

// The lines of the screen as an engine made under the locale reads them: a thread of its own
// makes its own engine, and the engine takes the locale's languages when it is made.
std::vector<std::string> readUnderLocale(const char* lang, const std::string& png) {
  const char* kept = std::getenv("LANG");
  const std::string previous = kept ? kept : "";
  ::unsetenv("LANGUAGE");
  ::setenv("LANG", lang, 1);
  std::vector<std::string> texts;
  std::thread reader([&] {
    VisionService vision;
    for (const auto& line : vision.recognizeText(png).second) texts.push_back(line.text);
  });
  reader.join();
  if (kept) ::setenv("LANG", previous.c_str(), 1); else ::unsetenv("LANG");
  return texts;
}

// With German in the locale and its data installed (tesseract-ocr-deu), every German label
// is read letter for letter; English alone reads the same screen with its letters mistaken.
TEST(VisionServiceLanguages, ASecondLanguageOfTheLocaleIsReadWhenItsDataIsInstalled) {
  const auto screen = germanScreen();
  const auto png = quarnel::testing::renderScreen(screen).png;
  const auto german = readUnderLocale("de_DE.UTF-8", png);
  for (const auto& element : screen.elements)
    EXPECT_NE(std::find(german.begin(), german.end(), element.text), german.end())
        << element.text << " not among: " << ::testing::PrintToString(german);
  const auto english = readUnderLocale("C.UTF-8", png);
  std::size_t readWhole = 0;
  for (const auto& element : screen.elements)
    readWhole += std::find(english.begin(), english.end(), element.text) != english.end();
  EXPECT_LT(readWhole, screen.elements.size()) << ::testing::PrintToString(english);
}

TEST(VisionServiceFailures, RefusesDataThatIsNotAnImage) {
  VisionService vision;
  EXPECT_THROW(vision.recognizeText("not an image"), VisionError);
  EXPECT_THROW(vision.recognizeText(Image{}), VisionError);
  vision.detectContoursObservations.set({Contour{}});
  vision.detectContours("not an image", {}, NormalizedRect{0, 0, 1, 1});
  EXPECT_EQ(vision.detectContoursObservations.value().size(), 1u);
  vision.detectContours(Image{}, {}, NormalizedRect{0, 0, 1, 1});
  EXPECT_EQ(vision.detectContoursObservations.value().size(), 1u);
}

}  // namespace
}  // namespace quarnel::vision
