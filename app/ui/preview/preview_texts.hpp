// The device preview's own words: the connection panel's buttons and the pane's note while no
// device is connected. Statuses and their explanations come from the connection's view model.
#pragma once

#include <string_view>

namespace quarnel::ui::preview {

struct PreviewTexts {
  static constexpr std::string_view retry = "Retry";
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view disconnect = "Disconnect";
  static constexpr std::string_view noDevice = "No device connected";
};

}  // namespace quarnel::ui::preview
