// The engine's shared pauses around device actions and the per-speed drag delays. Four presets
// set every pause at once; the preset is remembered in the user defaults under "delayPreset"
// and applied when the configuration is made, so a change takes effect at the next launch.
#pragma once

#include <optional>
#include <string_view>

#include "base/user_defaults.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::platform {

enum class DelayPreset { conservative, balanced, fast, aggressive };

// "Conservative", "Balanced", "Fast", "Aggressive".
std::string_view rawValue(DelayPreset preset);
// Exact, case-sensitive match of a raw value; anything else is no preset.
std::optional<DelayPreset> delayPresetFromRawValue(std::string_view text);

// Only the drag delay drives device input here; the mouse and wheel delays of desktop input
// are not part of this build.
struct ScrollSpeedDelays {
  double dragDelay;
};

struct DelayConfiguration {
  using ScrollSpeedConfig = ScrollSpeedDelays;
  static constexpr std::string_view kPresetDefaultsKey = "delayPreset";

  DelayPreset currentPreset = DelayPreset::balanced;
  // Seconds; "post" pauses follow an action, "pre" pauses precede one. Balanced values.
  double postTapDelay = 1.5;
  double postGoHomeDelay = 1.5;    // after a launch, URL open, home or back key
  double postTerminateDelay = 1.5; // after terminating an app
  double testStartDelay = 1.0;
  double scrollUntilPostScrollDelay = 1.0;
  double scrollRecoveryDelay = 0.5;
  double preGptSubTileDelay = 0.1;
  double postImportDelay = 5.0;

  // Set once; no preset changes them.
  static constexpr ScrollSpeedConfig scrollSpeedUltraSlow{0.03};
  static constexpr ScrollSpeedConfig scrollSpeedSlow{0.02};
  static constexpr ScrollSpeedConfig scrollSpeedNormal{0.015};
  static constexpr ScrollSpeedConfig scrollSpeedFast{0.01};
  static constexpr ScrollSpeedConfig scrollSpeedUltraFast{0.005};

  // Balanced, with no user defaults behind it: applyPreset stores nothing.
  DelayConfiguration() = default;
  // Balanced, then the preset stored under "delayPreset" when it is one of the four raw values
  // exactly (written back as applyPreset does); any other stored text is left untouched.
  // The application makes one; services are handed the same object and read its fields when
  // each wait begins.
  explicit DelayConfiguration(base::UserDefaults defaults);

  // Makes the preset current, sets its pauses and stores its raw value under "delayPreset".
  // A store that cannot be written is logged; the pauses still change.
  void applyPreset(DelayPreset preset);
  // Each sets the pauses to its preset's values and nothing else.
  void applyConservativeValues();
  void applyBalancedValues();
  void applyFastValues();
  void applyAggressiveValues();

  // `auto` uses the values of `normal`.
  static ScrollSpeedConfig scrollSpeedDelays(core::ScrollSpeed speed);

 private:
  std::optional<base::UserDefaults> defaults_;
};

}  // namespace quarnel::platform
