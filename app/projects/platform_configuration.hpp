// What a window of project management needs of the device layer's platform configuration:
// the platform it works on, and a say in which project folder the platform is saved to.
// The device layer, which comes later in the build order, implements it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/target_platform.hpp"

namespace quarnel::projects {

class PlatformConfiguration {
 public:
  virtual ~PlatformConfiguration() = default;
  std::function<std::optional<std::filesystem::path>()> currentProjectPathProvider;
  virtual core::TargetPlatform currentPlatform() const = 0;
};

}  // namespace quarnel::projects
