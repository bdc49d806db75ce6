#include "app/shell/window_chrome.hpp"

#include <gtest/gtest.h>

namespace quarnel::shell {
namespace {

TEST(WindowTitleTest, NamesTheProjectTheSuiteAndTheOtherWindows) {
  struct Case {
    std::optional<std::string> project, suite;
    long long others;
    std::string title;
  } cases[] = {
      {std::nullopt, std::nullopt, 0, "QUARNEL"},
      {std::nullopt, std::nullopt, 2, "QUARNEL (Same project opened in 2 other windows)"},
      {"Shop", std::nullopt, 0, "Shop - All"},
      {"Shop", "Smoke", -1, "Shop - Smoke"},
      {"Shop", "Smoke", 1, "Shop - Smoke (Same project opened in 1 other window)"},
      {"Shop", std::nullopt, 10, "Shop - All (Same project opened in 10 other windows)"},
      // Blanks around a name stay; a name of blanks alone is no name.
      {"  Shop ", std::nullopt, 0, "  Shop  - All"},
      {" \t\n ", "Smoke", 1, "QUARNEL (Same project opened in 1 other window)"},
      {"", std::nullopt, 0, "QUARNEL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(documentWindowTitle(c.project, c.suite, c.others), c.title);
  }
}

TEST(WindowFittingTest, FitsToAtMost1200By1000CentredOnTheScreen) {
  EXPECT_EQ(fittedWindowFrame(WindowRect{0, 25, 1920, 1055}), (WindowRect{360, 52.5, 1200, 1000}));
  // A short screen gives a window below its minimum height.
  EXPECT_EQ(fittedWindowFrame(WindowRect{0, 0, 1280, 775}), (WindowRect{40, 0, 1200, 775}));
  EXPECT_EQ(fittedWindowFrame(WindowRect{1920, 0, 1000, 700}), (WindowRect{1920, 0, 1000, 700}));
  EXPECT_EQ(fittedWindowFrame(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quarnel::shell
