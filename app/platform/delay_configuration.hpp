// The engine's shared waits after app commands and the per-speed drag delays.
#pragma once

#include "core/step_vocabulary.hpp"

namespace quarnel::platform {

// Only the drag delay drives device input here; the mouse and wheel delays of desktop input
// are not part of this build.
struct ScrollSpeedDelays {
  double dragDelay;
};

struct DelayConfiguration {
  enum class Preset { conservative, balanced, fast, aggressive };

  double postGoHomeDelay = 1.5;    // seconds after a launch, URL open, home or back key
  double postTerminateDelay = 1.5; // seconds after terminating an app

  // The application's delays, as installed; throws NotInstalledError before. Services are
  // handed the same object and read its fields when each wait begins.
  static DelayConfiguration& shared();
  // Installs the delays shared() returns; they stay alive while installed. nullptr uninstalls.
  static void install(DelayConfiguration* configuration);
  void apply(Preset preset);
  // `auto` uses the values of `normal`; presets never change these.
  static ScrollSpeedDelays scrollSpeedDelays(core::ScrollSpeed speed);
};

}  // namespace quarnel::platform
