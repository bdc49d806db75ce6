#include "app/platform/delay_configuration.hpp"

#include "base/installed.hpp"

namespace quarnel::platform {

namespace {
base::Installed<DelayConfiguration>& installedDelays() {
  static base::Installed<DelayConfiguration> slot("DelayConfiguration");
  return slot;
}
}  // namespace

DelayConfiguration& DelayConfiguration::shared() { return installedDelays().reference(); }

void DelayConfiguration::install(DelayConfiguration* configuration) { installedDelays().installUnowned(configuration); }

void DelayConfiguration::apply(Preset preset) {
  switch (preset) {
    case Preset::conservative: postGoHomeDelay = postTerminateDelay = 2.0; break;
    case Preset::balanced: postGoHomeDelay = postTerminateDelay = 1.5; break;
    case Preset::fast: postGoHomeDelay = postTerminateDelay = 1.0; break;
    case Preset::aggressive: postGoHomeDelay = postTerminateDelay = 0.6; break;
  }
}

ScrollSpeedDelays DelayConfiguration::scrollSpeedDelays(core::ScrollSpeed speed) {
  switch (speed) {
    case core::ScrollSpeed::ultraSlow: return {0.03};
    case core::ScrollSpeed::slow: return {0.02};
    case core::ScrollSpeed::fast: return {0.01};
    case core::ScrollSpeed::ultraFast: return {0.005};
    case core::ScrollSpeed::auto_:
    case core::ScrollSpeed::normal: break;
  }
  return {0.015};
}

}  // namespace quarnel::platform
