/*
 * Turns a named preset into eight pause lengths and keeps the chosen name in the user defaults.
 * The constructor looks up the stored name and, if it is known, goes through applyPreset, the same
 * path a later change takes. applyPreset records the preset, fills the pauses through setPauses
 * and then stores the name, so a failed write cannot leave the pauses half changed. Scroll speeds
 * are mapped separately and do not depend on the preset.
 */
#include "app/platform/delay_configuration.hpp"

#include <string>

#include "base/files.hpp"
#include "base/log.hpp"

namespace quarnel::platform {

namespace {
// The preset rows below fill this by position, so reordering these fields silently moves values to
// other pauses.
struct Pauses {
  double postTap, postGoHome, postTerminate, testStart, scrollUntilPostScroll, scrollRecovery, preGptSubTile,
      postImport;
};

void setPauses(DelayConfiguration& configuration, const Pauses& pauses) {
  configuration.postTapDelay = pauses.postTap;
  configuration.postGoHomeDelay = pauses.postGoHome;
  configuration.postTerminateDelay = pauses.postTerminate;
  configuration.testStartDelay = pauses.testStart;
  configuration.scrollUntilPostScrollDelay = pauses.scrollUntilPostScroll;
  configuration.scrollRecoveryDelay = pauses.scrollRecovery;
  configuration.preGptSubTileDelay = pauses.preGptSubTile;
  configuration.postImportDelay = pauses.postImport;
}
}  // namespace

std::string_view rawValue(DelayPreset preset) {
  switch (preset) {
    case DelayPreset::conservative: return "Conservative";
    case DelayPreset::balanced: return "Balanced";
    case DelayPreset::fast: return "Fast";
    case DelayPreset::aggressive: return "Aggressive";
  }
  // Reached only by a value outside the four enumerators, for instance one made by a cast.
  return "Balanced";
}

std::optional<DelayPreset> delayPresetFromRawValue(std::string_view text) {
  // Searching through rawValue keeps the spellings in one place; a preset missing from this list
  // could be stored but not read back.
  for (auto preset : {DelayPreset::conservative, DelayPreset::balanced, DelayPreset::fast, DelayPreset::aggressive}) {
    if (rawValue(preset) == text) return preset;
  }
  return std::nullopt;
}

DelayConfiguration::DelayConfiguration(base::UserDefaults defaults) : defaults_(std::move(defaults)) {
  // Reads through the member because the parameter has already been moved from. With nothing
  // stored, the field initialisers stay in force.
  auto stored = defaults_->string(kPresetDefaultsKey);
  if (!stored) return;
  if (auto preset = delayPresetFromRawValue(*stored)) applyPreset(*preset);
}

void DelayConfiguration::applyPreset(DelayPreset preset) {
  currentPreset = preset;
  switch (preset) {
    case DelayPreset::conservative: applyConservativeValues(); break;
    case DelayPreset::balanced: applyBalancedValues(); break;
    case DelayPreset::fast: applyFastValues(); break;
    case DelayPreset::aggressive: applyAggressiveValues(); break;
  }
  if (!defaults_) return;
  // Only a FileError is absorbed here; any other exception reaches the caller, with the new pauses
  // already set.
  try {
    defaults_->setString(kPresetDefaultsKey, rawValue(preset));
  } catch (const base::FileError& error) {
    // The pauses are in force for this launch either way; only the next launch forgets them.
    base::log(base::LogLevel::warn, base::LogTag::Platform,
              "DelayConfiguration", std::string("could not store the delay preset: ") + error.what());
  }
}

// Values follow the field order of Pauses: here 2.0 is the pause after a tap, 0.15 the one before
// a GPT sub-tile and 6.0 the one after an import.
void DelayConfiguration::applyConservativeValues() { setPauses(*this, {2.0, 2.0, 2.0, 1.5, 1.5, 0.6, 0.15, 6.0}); }
void DelayConfiguration::applyBalancedValues() { setPauses(*this, {1.5, 1.5, 1.5, 1.0, 1.0, 0.5, 0.1, 5.0}); }
void DelayConfiguration::applyFastValues() { setPauses(*this, {0.6, 1.0, 1.0, 0.5, 0.6, 0.3, 0.08, 5.0}); }
void DelayConfiguration::applyAggressiveValues() { setPauses(*this, {0.5, 0.6, 0.6, 0.3, 0.4, 0.2, 0.05, 2.0}); }

DelayConfiguration::ScrollSpeedConfig DelayConfiguration::scrollSpeedDelays(core::ScrollSpeed speed) {
  switch (speed) {
    case core::ScrollSpeed::ultraSlow: return scrollSpeedUltraSlow;
    case core::ScrollSpeed::slow: return scrollSpeedSlow;
    case core::ScrollSpeed::fast: return scrollSpeedFast;
    case core::ScrollSpeed::ultraFast: return scrollSpeedUltraFast;
    // These two leave the switch and share the final return, which also serves a value outside the
    // enumeration.
    case core::ScrollSpeed::auto_:
    case core::ScrollSpeed::normal: break;
  }
  return scrollSpeedNormal;
}

}  // namespace quarnel::platform
