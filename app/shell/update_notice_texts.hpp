// The update notices' own words beside the versions they compare. The notice's title, message
// and buttons come from the update's state (app_update.hpp).
#pragma once

#include <string_view>

namespace quarnel::shell {

struct UpdateNoticeTexts {
  static constexpr std::string_view currentVersion = "CURRENT";
  static constexpr std::string_view newVersion = "NEW";
};

}  // namespace quarnel::shell
