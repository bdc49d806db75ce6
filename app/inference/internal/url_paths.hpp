// Building the inference services' request addresses from their configured base URLs.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::inference::internal {

// `base` and `component` joined by exactly the one slash a base without a trailing slash lacks.
inline std::string appendPathComponent(std::string base, std::string_view component) {
  if (base.empty() || base.back() != '/') base.push_back('/');
  return base + std::string(component);
}

}  // namespace quarnel::inference::internal
