// The text engine splitting an image into ink and paper itself and the module splitting it before
// the engine sees it read the same words, with the same boxes and the same certainty.
#include "app/vision/internal/text_engine.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/vision/image_utils.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::vision::internal {
namespace {

std::vector<EngineWord> read(TextEngine& engine, const cv::Mat& gray, Layout layout, Binarising binarising) {
  std::vector<EngineWord> words;
  EXPECT_TRUE(engine.read(gray.data, gray.cols, gray.rows, static_cast<int>(gray.step), layout, binarising, words));
  return words;
}

// One line a word: everything the recogniser uses of it.
std::vector<std::string> described(const std::vector<EngineWord>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) {
    std::string line = w.text + " starts " + std::to_string(w.startsLine) + " ends " + std::to_string(w.endsLine) +
                       " text " + std::to_string(w.hasText) + " box " + std::to_string(w.hasBox) + " at " +
                       std::to_string(w.left) + "," + std::to_string(w.top) + "," + std::to_string(w.right) + "," +
                       std::to_string(w.bottom) + " sure " + std::to_string(w.confidence) + " letters";
    for (const auto& s : w.symbols)
      line += " " + std::to_string(s.length) + "@" + std::to_string(s.left) + "," + std::to_string(s.top) + "," +
              std::to_string(s.right) + "," + std::to_string(s.bottom);
    out.push_back(std::move(line));
  }
  return out;
}

cv::Mat grayOf(const quarnel::testing::Screen& screen) {
  const auto image = ImageUtils::imageFromData(quarnel::testing::renderScreen(screen).png);
  cv::Mat gray;
  cv::cvtColor(image->pixels, gray, cv::COLOR_BGRA2GRAY);
  return gray;
}

TEST(TextEngineBinarising, SplittingBeforeTheEngineReadsWhatTheEngineReadsSplittingItself) {
  const cv::Mat settings = grayOf(quarnel::testing::vision::settingsScreen(0.6));
  const cv::Mat login = grayOf(quarnel::testing::vision::loginScreen(0.6));
  struct Case {
    const char* name;
    cv::Mat gray;
    Layout layout;
  };
  const cv::Mat inverted = 255 - settings;
  // Text of one grey level on paper of another: every stroke pixel is at the threshold itself.
  cv::Mat twoLevels(settings.size(), CV_8UC1, cv::Scalar(200));
  twoLevels.setTo(100, settings < 128);
  const Case cases[] = {
      {"a screen, dark text on light", settings, Layout::scattered},
      {"the same screen inverted: the ink is the lighter class", inverted, Layout::scattered},
      // Rows longer than the pixels they hold, and an odd width: no whole number of bit words.
      {"a part of a screen", login(cv::Rect(3, 0, login.cols - 41, login.rows / 2)), Layout::scattered},
      {"one column of lines", settings(cv::Rect(0, 0, settings.cols, settings.rows / 3)), Layout::column},
      {"text at the threshold's level", twoLevels, Layout::scattered},
      {"one grey level: no ink", cv::Mat(200, 300, CV_8UC1, cv::Scalar(240)), Layout::scattered},
  };
  auto engine = openTextEngine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto itself = described(read(*engine, c.gray, c.layout, Binarising::byEngine));
    const auto before = described(read(*engine, c.gray, c.layout, Binarising::beforeEngine));
    EXPECT_EQ(before, itself);
    if (c.gray.cols > 300) {
      EXPECT_GT(itself.size(), 3u);  // the screens have words to compare
    }
  }
}

TEST(TextEngineLanguages, TheLocalesLanguagesAreNamedAsTheEngineNamesThem) {
  struct Case {
    const char* language;
    const char* lang;
    std::vector<std::string> names;
  } cases[] = {
      {nullptr, nullptr, {}},
      {nullptr, "C.UTF-8", {}},
      {"", "POSIX", {}},
      {nullptr, "en_GB.UTF-8", {}},
      {nullptr, "de_DE.UTF-8", {"deu"}},
      {nullptr, "de_AT.UTF-8@euro", {"deu"}},
      {"fr_CA:en_US:de", "de_DE.UTF-8", {"fra", "deu"}},
      {"zh_TW", "zh_CN.UTF-8", {"chi_tra", "chi_sim"}},
      {"xx_YY:pt_BR", "en_US.UTF-8", {"por"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(localeTextLanguages(c.language, c.lang), c.names)
        << (c.language ? c.language : "(none)") << " / " << (c.lang ? c.lang : "(none)");
}

}  // namespace
}  // namespace quarnel::vision::internal
