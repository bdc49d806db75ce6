// The scroll road's own members: its gestures and the re-check of remembered list bounds;
// scroll-until is in scroll_until.cpp.
#include "app/automation/scroll/scroll_road.hpp"

#include <utility>

#include "app/automation/visual_memory_records.hpp"
#include "app/injection/automation_error.hpp"
#include "app/vision/image.hpp"

namespace quarnel::automation {
namespace {

// There is no default label, so a compiler that checks enum switches can report a verdict added
// later. Skipped leaves the switch and shares the final return.
MemoryValidationDebugStatus debugStatusOf(MemoryValidationVerdict verdict) {
  switch (verdict) {
    case MemoryValidationVerdict::valid: return MemoryValidationDebugStatus::valid;
    case MemoryValidationVerdict::invalid: return MemoryValidationDebugStatus::invalid;
    case MemoryValidationVerdict::skipped: break;
  }
  return MemoryValidationDebugStatus::skipped;
}

}  // namespace

ScrollRoad::ScrollRoad(EngineContext& engine, Collaborators collaborators)
    : engine_(engine), with_(std::move(collaborators)) {}

// Adds nothing of its own: isExplicit arrives as useSpeedProfile, and the errors are those of
// injectScrollGesture.
void ScrollRoad::performScrollGesture(const base::NormalizedRect& rect, core::ScrollDirection direction,
                                      core::ScrollSpeed speed, double distance, bool isExplicit) {
  injectScrollGesture(rect, direction, speed, distance, isExplicit);
}

void ScrollRoad::injectScrollGesture(const base::NormalizedRect& region, core::ScrollDirection direction,
                                     core::ScrollSpeed speed, double distance, bool useSpeedProfile) {
  // Looked up for each gesture rather than kept, so the gesture goes to the injector the engine
  // has at this moment.
  auto injector = engine_.eventInjector();
  if (!injector) throw AutomationError::targetNotReady("No device input is installed for the active target.");
  // The check comes before the scroll, so an error from it means that no gesture was made.
  if (auto* coordinator = engine_.activeTargetCoordinator()) coordinator->validateActiveInjector(*injector, false);
  injector->scroll(direction, speed, useSpeedProfile, region, distance);
  // Noted after the injector returns: a scroll that throws is not reported as input.
  if (with_.noteDirectInput) with_.noteDirectInput(with_.clock.now());
}

void ScrollRoad::scheduleScrollListMemoryValidation(const std::string& key,
                                                                 const std::string& description,
                                                                 const ImagePtr& screenshot,
                                                                 const base::NormalizedRect& listBounds) {
  // Leaves before any debug field is touched, so the check already running for this key keeps its
  // image and status.
  if (with_.recheck.isValidating(key)) return;
  if (engine_.scrollDebug().lastScrollListMemoryValidationImage)
    engine_.update(&ScrollDebug::lastScrollListMemoryValidationImage, nullptr);
  engine_.update(&ScrollDebug::lastScrollListMemoryValidationStatus, MemoryValidationDebugStatus::none);
  engine_.update(&ScrollDebug::lastScrollListMemoryValidationReason, std::nullopt);
  // The finished callback compares against this key to see whether the debug fields are still its
  // own, so it is set before the check is handed over.
  engine_.update(&ScrollDebug::lastScrollListMemoryValidationActionKey, key);
  // Copied so that the callbacks below hold what they need themselves. They capture no pointer to
  // the road and reach the engine just through the tasks they post.
  const auto post = with_.postToEngine;
  const auto platform = with_.currentPlatform ? with_.currentPlatform() : core::TargetPlatform::iOS;

  auto started = [post](std::shared_ptr<const vision::Image> annotated) {
    post([annotated](EngineContext& engine) {
      engine.update(&ScrollDebug::lastScrollListMemoryValidationImage, annotated);
      engine.update(&ScrollDebug::lastScrollListMemoryValidationStatus, MemoryValidationDebugStatus::pending);
      engine.update(&ScrollDebug::lastScrollListMemoryValidationReason, std::nullopt);
    });
  };
  auto finished = [post, key](MemoryValidationVerdict verdict, const std::string& reason) {
    post([=](EngineContext& engine) {
      // A check of another key may have taken over the debug fields in the meantime; its status
      // must not be overwritten by this older verdict.
      if (engine.scrollDebug().lastScrollListMemoryValidationActionKey == key) {
        engine.update(&ScrollDebug::lastScrollListMemoryValidationStatus, debugStatusOf(verdict));
        engine.update(&ScrollDebug::lastScrollListMemoryValidationReason, reason);
      }
      // Stands outside the key test on purpose of the run, not the display: a rejection counts
      // whichever key the debug fields show. ScrollUntilRun::boundsRejected looks for the key in
      // this set and removes it.
      if (verdict == MemoryValidationVerdict::invalid) {
        auto keys = engine.activeRun().invalidatedScrollMemoryKeys;
        keys.insert(key);
        engine.update(&ActiveRun::invalidatedScrollMemoryKeys, std::move(keys));
      }
    });
  };
  with_.recheck.validateScrollListMemory(key, description, screenshot, with_.memory, listBounds,
                                         engine_.activeRun().currentResolution, platform, std::move(started),
                                         std::move(finished));
}

std::string ScrollRoad::scrollListMemoryKey(std::string_view prompt, std::string_view until,
                                            core::RegionOfInterest region) {
  // The namespace is spelled out because the member of the same name would otherwise hide the free
  // function.
  return automation::scrollListMemoryKey(prompt, until, core::rawValue(region));
}

}  // namespace quarnel::automation
