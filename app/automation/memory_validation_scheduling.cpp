// The engine's side of the background re-check of remembered taps (the scroll road schedules its
// list bounds': scroll/scroll_road.cpp): it hands the check to the validator and keeps the debug
// state and the run's invalidation bookkeeping from the verdicts, which arrive from other threads
// and wait in the inbox.
#include "app/automation/engine_context.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/vision/image.hpp"

namespace quarnel::automation {
std::function<void(std::function<void(EngineContext&)>)> EngineContext::postToEngine() {
  return [this, alive = lifetime_.watch()](std::function<void(EngineContext&)> task) {
    // The engine's end waits while the task is handed over; the task runs when the engine
    // drains its inbox, on its own strand, so the engine is alive then.
    alive.runIfAlive([&] { inbox().post([this, task = std::move(task)] { task(*this); }); });
  };
}

void EngineContext::scheduleTapMemoryValidation(const std::string& key, const std::string& description,
                                                const ImagePtr& screenshot, const base::NormalizedPoint& tapPoint) {
  if (tapDebug().lastTapValidationImage) update(&TapDebug::lastTapValidationImage, nullptr);
  update(&TapDebug::lastTapValidationStatus, MemoryValidationDebugStatus::none);
  update(&TapDebug::lastTapValidationReason, std::nullopt);
  update(&TapDebug::lastTapValidationActionKey, key);
  const auto runId = activeRun().currentTestRunId;
  const auto sequence = activeRun().tapValidationSequence + 1;
  update(&ActiveRun::tapValidationSequence, sequence);
  const std::weak_ptr<model::ToolboxItem> step = bookkeeping_->currentExecutingStepItem;
  const auto post = postToEngine();
  const auto platform = dependencies_.currentPlatform ? dependencies_.currentPlatform() : core::TargetPlatform::iOS;

  auto started = [post](std::shared_ptr<const vision::Image>) {
    post([](EngineContext& engine) { engine.update(&TapDebug::lastTapValidationReason, std::nullopt); });
  };
  auto finished = [post, runId, sequence, key, step, description](MemoryValidationVerdict verdict,
                                                                   const std::string& reason) {
    post([=](EngineContext& engine) {
      // A verdict counts only in the run it was scheduled in: one for another run, or one
      // scheduled outside any run (an exploration or an authoring session driving the steps),
      // changes nothing, so it can neither stop nor vouch for anything.
      if (!runId || engine.activeRun().currentTestRunId != runId) return;
      switch (verdict) {
        case MemoryValidationVerdict::valid:
          if (engine.activeRun().highestValidatedTapSequence < sequence)
            engine.update(&ActiveRun::highestValidatedTapSequence, sequence);
          break;
        case MemoryValidationVerdict::invalid:
          bookkeepingOf(engine).pendingTapInvalidations.push_back({key, sequence, [step, description, reason] {
            const auto item = step.lock();
            if (!item || item->runningStatus() == model::RunningStatus::running) return;
            item->setRunningStatus(model::RunningStatus::failed);
            // The step had passed when it tapped; its failure says what the re-check saw.
            item->setLastFailureReason("The re-check of this step's tap found that it had not hit \"" + description +
                                       "\"" + (reason.empty() ? std::string(".") : ": " + reason));
          }});
          break;
        case MemoryValidationVerdict::skipped:
          break;
      }
    });
  };
  tapMemoryValidation_->validateTapMemory(key, description, screenshot, *visualBrain_, tapPoint,
                                          activeRun().currentResolution, platform, std::move(started),
                                          std::move(finished));
}

void EngineContext::settleTapValidationSequence() {
  if (activeRun().highestValidatedTapSequence < activeRun().tapValidationSequence)
    update(&ActiveRun::highestValidatedTapSequence, activeRun().tapValidationSequence);
}

}  // namespace quarnel::automation
