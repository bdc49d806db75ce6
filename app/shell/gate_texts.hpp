// The start-up gates' own words: the minimum requirements gate (its explanation, the platform
// choice and each tool's row) and the local network permission gate. A tool's status and its
// actions come from the requirements themselves.
#pragma once

#include <string_view>

namespace quarnel::shell {

struct RequirementsGateTexts {
  static constexpr std::string_view title = "Minimum Requirements";
  static constexpr std::string_view heading = "Set up your dev tools";
  static constexpr std::string_view explanation =
      "Quarnel drives the iOS Simulator and Android Emulator using your installed dev tools. Tell us which platforms "
      "you'll be working on and we'll check the toolchains. You can skip a platform here and set it up later \u2014 the "
      "rest of Quarnel still works.";
  static constexpr std::string_view platformsHeading = "I'LL BE WORKING ON";
  static constexpr std::string_view iosHeading = "IOS";
  static constexpr std::string_view xcode = "Xcode";
  static constexpr std::string_view commandLineTools = "Command Line Tools";
  static constexpr std::string_view xcodeLicense = "Xcode License";
  static constexpr std::string_view androidHeading = "ANDROID";
  static constexpr std::string_view adb = "ADB (Android Debug Bridge)";
  static constexpr std::string_view emulator = "Android Emulator";
  static constexpr std::string_view watching =
      "Quarnel watches for installs automatically \u2014 kick off whichever tool you need and come back here when it's "
      "done. Rows turn green on their own.";
  static constexpr std::string_view installing = "Installing\u2026";
};

struct PermissionsGateTexts {
  static constexpr std::string_view title = "Permission Required";
  static constexpr std::string_view whyHeading = "Why does Quarnel need this?";
  static constexpr std::string_view why =
      "Quarnel discovers and communicates with paired physical iOS and Android devices over your local network. This "
      "permission must be granted for the app to function.";
  static constexpr std::string_view localNetwork = "Local Network";
  static constexpr std::string_view localNetworkExplanation =
      "Required to discover and communicate with paired physical iOS and Android devices over Bonjour.\n\nClick Privacy "
      "& Security \u2192 Local Network and allow Quarnel to communicate with devices on your local network.";
};

}  // namespace quarnel::shell
