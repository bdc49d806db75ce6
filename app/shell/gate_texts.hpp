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
  // Each tool's description, on macOS and where the tool cannot exist, and its action.
  static constexpr std::string_view xcodeOnMac =
      "Required to run the Simulator and build the Quarnel agent host for iOS targets. Heads up: Xcode is a ~7 GB "
      "download and can take a while \u2014 kick it off and come back to Quarnel when it's finished.";
  static constexpr std::string_view xcodeElsewhere =
      "Xcode runs only on macOS, so iOS simulators and devices cannot be driven from this machine. Switch iOS off above "
      "to work on Android.";
  static constexpr std::string_view xcodeAction = "Open App Store";
  static constexpr std::string_view commandLineToolsOnMac =
      "Provides xcrun, xcodebuild, simctl, and devicectl \u2014 used for every simulator and physical-device action.";
  static constexpr std::string_view commandLineToolsElsewhere =
      "xcrun, xcodebuild, simctl and devicectl come with Xcode and exist only on macOS.";
  static constexpr std::string_view commandLineToolsAction = "Install";
  static constexpr std::string_view xcodeLicenseOnMac =
      "xcodebuild refuses to run until the Xcode license is accepted. Click Copy Command, then paste it into Terminal "
      "and enter your password:\n\nsudo xcodebuild -license";
  static constexpr std::string_view xcodeLicenseElsewhere =
      "The Xcode license is accepted on macOS; there is nothing to accept on this machine.";
  static constexpr std::string_view copyCommand = "Copy Command";
  // Followed by the host's install command.
  static constexpr std::string_view adbDescription =
      "Every Android device action \u2014 install, launch, input, screenshots \u2014 goes through ADB.\n\nQuickest "
      "install:  ";
  static constexpr std::string_view emulatorOnMac =
      "Required to launch AVDs from Quarnel. Install Android Studio, then open it once and let the Setup Wizard "
      "download the SDK \u2014 that installs the Emulator package.";
  // The same words on every host: the SDK Manager's default folder is where the tools are looked for.
  static constexpr std::string_view emulatorElsewhere = emulatorOnMac;
  static constexpr std::string_view emulatorAction = "Open Download";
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
  static constexpr std::string_view openSettings = "Open Settings";
  // When a policy denied the permission: resetting the decision asks again.
  static constexpr std::string_view resetAndRetry = "Reset & Retry";
};

}  // namespace quarnel::shell
