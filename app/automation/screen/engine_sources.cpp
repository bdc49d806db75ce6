// Reading the installed screenshot sources outside the engine's own capture rule.
#include "app/automation/automation_command_center.hpp"

namespace quarnel::automation {

ImagePtr AutomationCommandCenter::latestScreenshot() const {
  ScreenshotSource source;
  {
    std::lock_guard lock(installedMutex_);
    source = latestScreenshot_;
  }
  return source ? source() : nullptr;
}

std::optional<double> AutomationCommandCenter::captureStreamStallAge() const {
  StallAgeSource source;
  {
    std::lock_guard lock(installedMutex_);
    source = captureStreamStallAge_;
  }
  return source ? source() : std::nullopt;
}

}  // namespace quarnel::automation
