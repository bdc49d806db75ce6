// The scroll road: scroll-until (the executor of every scroll step), the gestures it and the
// built-in commands make, and the background re-check of remembered list bounds. One exists per
// engine, made with it; it works through the engine context it is given (its screenshots and
// regions, visual checks, tile grid and injector) and the collaborators handed to it. Its stages
// - the list's area (scroll_area.hpp), a batch of gestures (scroll_batch.hpp), the scroll brain
// and the collection inventory - are functions and types of this folder over the context.
// Callers reach it as the command center's scroll(). Engine strand only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/automation/engine_context.hpp"
#include "app/automation/scroll/scroll_until.hpp"

namespace quarnel::automation {

class ScrollRoad {
 public:
  // What the road works with beside the engine's fields, screenshots and checks; the engine
  // hands in its own, which outlive the road.
  struct Collaborators {
    VisualBrainService& memory;    // remembered list bounds
    TapMemoryValidation& recheck;  // the background re-check of remembered list bounds
    EngineInbox& inbox;            // re-check verdicts, drained before every batch and gesture
    base::Clock& clock;            // every pause
    // Told the time of every injected gesture while the frame stream is bound to the target
    // directly; nothing to tell when empty.
    std::function<void(base::Date)> noteDirectInput;
    const platform::DelayConfiguration* delays = nullptr;  // the pauses after gestures; balanced when empty
    std::function<bool()> stopKeyHeld;                     // never when empty
    // Runs a task on the engine's strand at its next drain; callable from any thread, and a
    // no-op once the engine is gone. The re-check's verdicts come back through it.
    std::function<void(std::function<void(EngineContext&)>)> postToEngine;
    std::function<core::TargetPlatform()> currentPlatform;  // iOS when empty
  };

  ScrollRoad(EngineContext& engine, Collaborators collaborators);
  ScrollRoad(const ScrollRoad&) = delete;
  ScrollRoad& operator=(const ScrollRoad&) = delete;

  // --- Scroll-until -------------------------------------------------------------------------------
  // Scrolls the described list until the condition holds (see scroll_until.hpp), with the
  // road's pauses and stop key and the AI scroll brain. True when the condition was reached,
  // false when it never held, the run was stopped, or the re-check rejected the remembered list
  // bounds in use (the rejection is consumed: the step's next run detects the list afresh).
  // Throws AutomationError::evaluationUnavailable when capture, analysis or decision failures
  // used up the budget, or when the AI service could not be asked and the condition never got an
  // answer; a gesture's error passes through.
  bool scrollUntil(const std::string& description, core::ScrollDirection direction, const std::string& until,
                   core::RegionOfInterest regionOfInterest, core::ScrollSpeed speed, bool memoryEnabled,
                   const base::CancellationToken& token = {});
  // The same with the given brain, pauses and stop key instead of the road's.
  bool scrollUntil(const std::string& description, core::ScrollDirection direction, const std::string& until,
                   core::RegionOfInterest regionOfInterest, core::ScrollSpeed speed, bool memoryEnabled,
                   const base::CancellationToken& token, const scroll::ScrollUntilServices& services);

  // --- Gestures -----------------------------------------------------------------------------------
  // One scroll gesture on the active target's injector, after its check; the injector's
  // `ladder` is the step's explicit flag. Errors of the check and the injector pass through.
  void performScrollGesture(const base::NormalizedRect& rect, core::ScrollDirection direction, core::ScrollSpeed speed,
                            double distance, bool isExplicit);
  // The same, as the scroll step's runner names it; `useSpeedProfile` is the injector's ladder.
  // Throws AutomationError::targetNotReady without an injector.
  void injectScrollGesture(const base::NormalizedRect& region, core::ScrollDirection direction, core::ScrollSpeed speed,
                           double distance, bool useSpeedProfile);

  // --- Remembered list bounds ---------------------------------------------------------------------
  // Hands remembered scroll-list bounds (just stored, or recalled before they were confirmed) to
  // the background re-check; nothing when that key is being checked already. The verdict reaches
  // the debug state and, when it rejects the bounds, invalidatedScrollMemoryKeys, through the
  // inbox.
  void scheduleScrollListMemoryValidation(const std::string& key, const std::string& description,
                                          const ImagePtr& screenshot, const base::NormalizedRect& listBounds);
  // The visual memory key of a scroll step's list bounds.
  static std::string scrollListMemoryKey(std::string_view prompt, std::string_view until,
                                         core::RegionOfInterest region);

 private:
  EngineContext& engine_;
  Collaborators with_;
};

}  // namespace quarnel::automation
