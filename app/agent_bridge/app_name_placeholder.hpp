// Agent-authored tests name the app under test as "{{APP_NAME}}" in their open- and
// terminate-application steps; before they run it becomes the name the device tools start
// and stop the app by. The tests change in place; saving is the caller's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/toolbox_item.hpp"
#include "app/projects/project.hpp"
#include "core/target_platform.hpp"

namespace quarnel::agent_bridge {

struct AppNamePlaceholder {
  static constexpr std::string_view kToken = "{{APP_NAME}}";
  // The app name of the platform's last successful build (the Android application id, the
  // iOS app name), or nothing before one.
  using LastBuiltAppName = std::function<std::optional<std::string>(core::TargetPlatform)>;

  // Replaces the token in every open- and terminate-application prompt of the project's
  // tests, at any depth, with `appName` trimmed; the number of steps changed. An empty name
  // changes nothing.
  static int fill(const projects::Project& project, const std::string& appName);
  // `fill` with the platform's last built name, looked up only when some built-in step of
  // the project holds the token.
  static int fillFromLastBuild(const projects::Project& project, core::TargetPlatform platform,
                               const LastBuiltAppName& lastBuiltAppName);
  // A built-in step of any command, here or in a child, holds the token.
  static bool contains(const model::ToolboxItem& step);

 private:
  static int fillStep(const model::ToolboxItem& step, const std::string& appName);
};

}  // namespace quarnel::agent_bridge
