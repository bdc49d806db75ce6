// The device actions of built-in steps: open an app or a URL on iOS or Android, the safe
// dismiss tap, and the command switch that the built-in step runner calls. Every adb command
// names the bound device's serial and passes the step's text as one quoted shell word, so an
// `&` or `;` in a URL or an app name never splits the command on the device.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/cancellation.hpp"
#include "base/geometry.hpp"
#include "core/target_platform.hpp"

namespace quarnel::model {
class BuiltInInteraction;
}

namespace quarnel::automation {

class AutomationCommandCenter;

// Opens the first installed package whose lower-cased name contains the lower-cased name (not
// trimmed) through its launcher intent, then asks the visual check that an app is showing.
// Throws AutomationError::validationFailed with a reason in pendingStepFailureReason.
void openApplicationOnAndroid(AutomationCommandCenter& engine, const std::string& name,
                              const base::CancellationToken& token = {});
// iOS: by identifier on a simulator (resolved, dotted name, web clip), by the device agent on a
// physical device, else through the App Library search.
void openApplication(AutomationCommandCenter& engine, const std::string& name, const base::CancellationToken& token = {});
void openThroughAppLibrary(AutomationCommandCenter& engine, const std::string& name,
                           const base::CancellationToken& token = {});
// The bundle identifier of an app on a physical iPhone: system table, the router's cache, the
// last build, the project settings, the device's app list, a dotted name itself.
std::optional<std::string> resolvePhysicalDeviceBundleID(AutomationCommandCenter& engine, const std::string& name);
// Trimmed; blank fails. Android: a VIEW intent; iOS: only on a simulator.
void openURL(AutomationCommandCenter& engine, const std::string& url, core::TargetPlatform platform,
             const base::CancellationToken& token = {});

// The safe dismiss tap: true when a tap was sent; false (nothing tapped) when no screenshot,
// recognition or contours could be had or every candidate point is covered. Only the injector
// check and the tap throw.
bool tapToDismiss(AutomationCommandCenter& engine, const base::CancellationToken& token = {});
// The first of the eleven candidate points that no obstacle (grown by 0.03 on each side)
// covers; nothing when all are covered.
std::optional<base::NormalizedPoint> safeDismissPoint(const std::vector<base::NormalizedRect>& obstacles);

// Backspace presses for the step's text: a decimal integer (optional sign) at least 1; any
// other text gives 1.
int backspaceCount(const std::string& prompt);

// The built-in command switch.
void executeBuiltInCommand(AutomationCommandCenter& engine, model::BuiltInInteraction& builtIn,
                           const base::CancellationToken& token = {});

}  // namespace quarnel::automation
