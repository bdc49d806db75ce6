// The project screen's own words: the landing's wordmark.
#pragma once

#include <string_view>

namespace quarnel::projects {

struct ProjectScreenTexts {
  static constexpr std::string_view wordmark = "QUARNEL";
};

}  // namespace quarnel::projects
