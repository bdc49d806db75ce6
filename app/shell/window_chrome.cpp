#include "app/shell/window_chrome.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace quarnel::shell {

std::string sameProjectSuffix(long long otherWindows) {
  if (otherWindows < 1) return {};
  if (otherWindows == 1) return " (Same project opened in 1 other window)";
  return " (Same project opened in " + std::to_string(otherWindows) + " other windows)";
}

std::string documentWindowTitle(const std::optional<std::string>& projectName,
                                const std::optional<std::string>& selectedSuiteName, long long otherWindows) {
  std::string suffix = sameProjectSuffix(otherWindows);
  if (!projectName || base::trimmed(*projectName).empty()) {
    return std::string(WindowTitleTexts::product) + suffix;
  }
  std::string suite = selectedSuiteName ? *selectedSuiteName : std::string(WindowTitleTexts::allSuites);
  return *projectName + std::string(WindowTitleTexts::separator) + suite + suffix;
}

std::optional<WindowRect> fittedWindowFrame(const std::optional<WindowRect>& visible) {
  if (!visible) return std::nullopt;
  double width = std::min(visible->width, WindowFitting::maximumWidth);
  double height = std::min(visible->height, WindowFitting::maximumHeight);
  double centreX = visible->x + visible->width / 2, centreY = visible->y + visible->height / 2;
  return WindowRect{centreX - width / 2, centreY - height / 2, width, height};
}

}  // namespace quarnel::shell
