// A main window's title and frame. The title names what the window shows: the product while
// a gate is up; with a project open, the project, the selected suite and how many other
// windows show the same project. The frame rule fits a window to its screen at launch.
// Main executor only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::shell {

struct WindowTitleTexts {
  static constexpr std::string_view product = "QUARNEL";
  static constexpr std::string_view separator = " - ";
  static constexpr std::string_view allSuites = "All";
};

// The title behind either gate.
inline std::string shellWindowTitle() { return std::string(WindowTitleTexts::product); }
// Empty below 1; " (Same project opened in 1 other window)"; " (Same project opened in N other windows)".
std::string sameProjectSuffix(long long otherWindows);
// `projectName` as stored (none without a project); `selectedSuiteName` the selected suite's
// name, none when no suite is selected or the selection names no suite. A name that is blank
// after trimming gives the product title with the suffix.
std::string documentWindowTitle(const std::optional<std::string>& projectName,
                                const std::optional<std::string>& selectedSuiteName, long long otherWindows);

struct WindowRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct WindowFitting {
  static constexpr double maximumWidth = 1200, maximumHeight = 1000;
  static constexpr double minimumWidth = 1200, minimumHeight = 840;
};

// The frame a main window gets on a screen whose free area is `visible`: at most 1200 x 1000,
// centred on it, smaller than the minimum size when the screen is; none without a screen
// (the window keeps its frame).
std::optional<WindowRect> fittedWindowFrame(const std::optional<WindowRect>& visible);

}  // namespace quarnel::shell
