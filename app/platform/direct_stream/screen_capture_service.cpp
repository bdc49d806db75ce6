/*
 * Feeds the window with pictures from one bound device source and keeps that feed alive. Binding
 * stores a factory, builds a source and starts it; real frames are stamped, cached and rendered,
 * and onFrameProcessed gets the image. When frames stop, the watchdog, the one-second health tick
 * or a source failure leads to redelivery of the cached frame, a transport restart or a famine
 * report. Callbacks and delayed work are tied to lifetime_, to the source's identity or to
 * generation counters, so late ones fall away. State shared with other threads is copied under
 * bindingMutex_ by publishBinding and publishStall, which must follow changes to the fields they
 * copy.
 */
#include "app/platform/direct_stream/screen_capture_service.hpp"

#include <cmath>
#include <cstdio>

#include "app/platform/log_category.hpp"

namespace quarnel::platform::direct_stream {
namespace {

using namespace std::chrono_literals;

constexpr double pipelineScaleFactor = 1.6;

void note(DiagnosticLevel level, const std::string& text) {
  diagnose(level, LogCategory::DirectStream, "[ScreenCaptureService] " + text);
}

std::string oneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

}  // namespace

ScreenCaptureService::ScreenCaptureService(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      frameRenderer_(deps_.mainExecutor),
      watchdog_(deps_.mainExecutor, deps_.clock) {
  watchdog_.frameTimeoutSeconds = 5.0;
  watchdog_.isConnected = [this] { return isConnected_; };
  watchdog_.isReconnecting = [this] { return isReconnecting_; };
  watchdog_.onReconnectNeeded = [this](CaptureWatchdog::Action action) {
    handleWatchdogAction(action);
  };
  publishStall();
  // startFreezeProbe calls the probe without a check, so an empty one is refused here;
  // currentPlatform and trackError may be empty.
  if (!deps_.freezeProbe) throw Error("ScreenCaptureService needs a freeze probe");
}

ScreenCaptureService::~ScreenCaptureService() {
  // Ending the lifetime first makes callbacks raised by the stop below find a dead watch and leave
  // the half-destroyed service alone.
  lifetime_.end();
  watchdog_.cancel();
  if (directSource_) directSource_->stop();
}

// Callers capture a bare this in their work; the watch checked here is what keeps that work from
// running once the service is gone.
void ScreenCaptureService::after(base::Executor::Duration delay, std::function<void()> work) {
  deps_.mainExecutor.postAfter(delay, [weak = lifetime_.watch(), work = std::move(work)] {
    if (weak) work();
  });
}

double ScreenCaptureService::secondsSince(base::Date date) const {
  // Date::min() stands for "no frame yet". Subtracting it could overflow the duration, so a huge
  // age is returned, which exceeds every stall limit used here.
  if (date == base::Date::min()) return 1e12;
  return std::chrono::duration<double>(deps_.clock.now() - date).count();
}

void ScreenCaptureService::setConnected(bool connected) {
  if (isConnected_ == connected) return;
  isConnected_ = connected;
  // Published before the callback, so a listener that asks for streamStallAge already sees the new
  // state.
  publishStall();
  if (onConnectionChanged) onConnectionChanged(connected);
}

ScreenCaptureService::Binding ScreenCaptureService::binding() const {
  std::lock_guard lock(bindingMutex_);
  return binding_;
}

void ScreenCaptureService::waitForBindingChange(const Binding& seen, std::chrono::milliseconds atMost) const {
  std::unique_lock lock(bindingMutex_);
  // Comparing versions catches a change made between binding() and this call: with 4 seen and 5
  // current, it returns at once. A timeout returns in the same way, so the caller has to read
  // binding() again.
  bindingChanged_.wait_for(lock, atMost, [&] { return binding_.version != seen.version; });
}

void ScreenCaptureService::publishBinding() {
  {
    std::lock_guard lock(bindingMutex_);
    binding_ = Binding{.targetKey = directTargetKey_,
                       .hasSource = directSource_ != nullptr,
                       .restarting = isReconnecting_,
                       .version = binding_.version + 1};
  }
  bindingChanged_.notify_all();
}

void ScreenCaptureService::publishStall() {
  std::lock_guard lock(bindingMutex_);
  stall_ = StallStamps{.connected = isConnected_,
                       .famine = directFamineShedFired_,
                       .lastRealFrameAt = directLastRealFrameAt_,
                       .lastDeliveredAt = watchdog_.lastFrameTime};
}

void ScreenCaptureService::bindDirectSource(const std::string& targetKey, SourceFactory factory,
                                            std::function<void()> completion) {
  stopDirectSource();
  setConnected(false);
  directTargetKey_ = targetKey;
  // The factory is kept because each restart calls it again for a source.
  directSourceFactory_ = std::move(factory);
  publishBinding();
  directLastPixelSize_ = {0, 0};
  directDecodedCount_ = directUIDeliveredCount_ = directRedeliveryCount_ = directRestartCount_ = 0;
  startHealthTask();
  startDirectSource(std::move(completion));
}

void ScreenCaptureService::stopDirectSource() {
  watchdog_.cancel();
  // Raising both generations turns health ticks and recovery checks that are already queued into
  // no-ops.
  ++healthGeneration_;
  ++recoveryGeneration_;
  directConsecutiveEmptyRestarts_ = 0;
  directFamineShedFired_ = false;
  if (directSource_) directSource_->stop();
  directSource_.reset();
  directTargetKey_.reset();
  directSourceFactory_ = nullptr;
  directLastFrame_.reset();
  directLastPixelSize_ = {0, 0};
  directRedeliveryStreak_ = 0;
  directLastRealFrameAt_ = base::Date::min();
  directLastInputAt.reset();
  publishBinding();
  publishStall();
}

void ScreenCaptureService::unbindDirectSource() {
  stopDirectSource();
  windowFrame_.reset();
  contentFrame_.reset();
  ++deliveryGeneration_;
  if (onFrameProcessed) onFrameProcessed(nullptr);
  setConnected(false);
}

// Unlike unbindDirectSource, this keeps windowFrame_ and contentFrame_, so the last known geometry
// outlives the source.
void ScreenCaptureService::unbindForReconnect() {
  stopDirectSource();
  setConnected(false);
  ++deliveryGeneration_;
  if (onFrameProcessed) onFrameProcessed(nullptr);
}

// The source stays bound and running here, so its next real frame connects the service and fills
// the view again.
void ScreenCaptureService::clearDisplayedFrame() {
  ++deliveryGeneration_;
  if (onFrameProcessed) onFrameProcessed(nullptr);
  setConnected(false);
}

void ScreenCaptureService::startDirectSource(std::function<void()> completion) {
  if (!directSourceFactory_ || !directTargetKey_) {
    if (completion) completion();
    return;
  }
  auto source = directSourceFactory_();
  // Stored before start(), because the frame and failure handlers drop calls whose source is not
  // the current one.
  directSource_ = source;
  publishBinding();
  healthPrevPayloads_ = 0;
  // Only compared, never dereferenced, so it may outlive the source it points to.
  const DeviceFrameSource* identity = source.get();
  const auto weak = lifetime_.watch();
  source->start(
      [this, weak, identity](PixelBufferRef buffer) {
        if (weak) handleDirectFrame(buffer, identity);
      },
      [this, weak, identity](const std::string&) {
        if (weak) handleDirectFailure(identity);
      },
      [this, weak, identity, completion = std::move(completion)](std::exception_ptr error) {
        if (!weak) return;
        if (!error) {
          watchdog_.start();
        } else {
          if (deps_.trackError) deps_.trackError("platform", "direct_capture_start_failed");
          if (directSource_.get() == identity) directSource_.reset();
          publishBinding();
        }
        if (completion) completion();
      });
}

void ScreenCaptureService::handleDirectFrame(const PixelBufferRef& buffer,
                                             const DeviceFrameSource* source) {
  if (!directSource_ || directSource_.get() != source || !buffer) return;
  const auto now = deps_.clock.now();
  // Stamped before setConnected, which publishes the stall stamps: a reader must not see
  // "connected" beside an old delivery time.
  watchdog_.lastFrameTime = now;
  watchdog_.softReconnectAttempted = false;
  setConnected(true);
  const int w = buffer->width;
  const int h = buffer->height;
  if (w < 1 || h < 1) return;
  if (std::pair{w, h} != directLastPixelSize_) {
    directLastPixelSize_ = {w, h};
    // The longer side is 1000 points; std::round rounds half away from zero.
    const double width = w >= h ? 1000.0 : std::round(1000.0 * w / h);
    // A 64 × 48 picture gives 1000 × 750; 1080 × 1920 gives 563 × 1000, as 562.5 rounds up.
    const double height = w >= h ? std::round(1000.0 * h / w) : 1000.0;
    windowFrame_ = LogicalRect{0, 0, width, height};
    contentFrame_ = windowFrame_;
  }
  directLastFrame_ = buffer;
  directLastRealFrameAt_ = now;
  directRedeliveryStreak_ = 0;
  directDecodedCount_ += 1;
  if (directConsecutiveEmptyRestarts_ > 0 || directFamineShedFired_) {
    const bool famineReported = directFamineShedFired_;
    directConsecutiveEmptyRestarts_ = 0;
    directFamineShedFired_ = false;
    // Recovery is reported only if the famine was, and not on this first frame but after the
    // stability check.
    if (famineReported) startRecoveryStabilityCheck();
  }
  publishStall();
  deliverFrame(buffer);
}

void ScreenCaptureService::deliverFrame(const PixelBufferRef& buffer) {
  if (!windowFrame_) return;
  CaptureFrameRenderer::FrameContext context{
      .windowFrame = windowFrame_,
      .platform = deps_.currentPlatform ? deps_.currentPlatform() : TargetPlatform::iOS,
      .geometry = PlatformGeometry{},  // a direct stream has no window chrome
      .pipelineScaleFactor = pipelineScaleFactor,
      .generation = deliveryGeneration_};
  // Each place that blanks the view raises deliveryGeneration_, so an image still being rendered
  // at that moment is dropped here instead of covering the blank.
  frameRenderer_.render(buffer, context, [this, weak = lifetime_.watch()](PixelBufferRef image,
                                                                             int generation) {
    if (!weak || generation != deliveryGeneration_) return;
    directUIDeliveredCount_ += 1;
    if (onFrameProcessed) onFrameProcessed(image);
  });
}

void ScreenCaptureService::handleDirectFailure(const DeviceFrameSource* source) {
  if (!directSource_ || directSource_.get() != source) return;
  ++deliveryGeneration_;
  if (onFrameProcessed) onFrameProcessed(nullptr);
  watchdog_.softReconnectAttempted = false;
  // Posted rather than called, since restartTransport stops and releases the source whose failure
  // callback is still running.
  after(0s, [this] { restartTransport("transport failure"); });
}

void ScreenCaptureService::handleWatchdogAction(CaptureWatchdog::Action action) {
  if (action == CaptureWatchdog::Action::soft) {
    if (!redeliverLastFrame(deps_.clock.now())) restartTransport("watchdog soft (no cached frame)");
  } else {
    restartTransport("watchdog hard");
  }
}

// Returns false when the cached frame should not or cannot stand in for a live one; the watchdog's
// soft action then restarts the transport.
bool ScreenCaptureService::redeliverLastFrame(base::Date now) {
  if (!directTargetKey_ || !directSource_ || !directLastFrame_) return false;
  // An input should be followed by frames for at least a second. With input at 10 s and the last
  // real frame at 10.4 s, a call at 13.5 s reports famine; a last frame at 11.2 s would pass.
  if (directLastInputAt && directLastRealFrameAt_ < *directLastInputAt + 1s &&
      now > *directLastInputAt + 3s) {
    note(DiagnosticLevel::warning, "no sustained frame response 3s after injected input");
    triggerFamineShed();
    return false;
  }
  directRedeliveryStreak_ += 1;
  // Five redeliveries in a row are allowed; the sixth call resets the streak and returns false. A
  // real frame also resets it.
  if (directRedeliveryStreak_ >= 6) {
    directRedeliveryStreak_ = 0;
    return false;
  }
  // Redelivery counts as delivery for the watchdog but leaves directLastRealFrameAt_ alone, so the
  // true silence can still be measured.
  watchdog_.lastFrameTime = now;
  watchdog_.softReconnectAttempted = false;
  publishStall();
  directRedeliveryCount_ += 1;
  deliverFrame(directLastFrame_);
  return true;
}

void ScreenCaptureService::restartTransport(const std::string& reason, std::function<void()> completion) {
  // One restart runs at a time: a call during another completes at once and starts nothing.
  if (!directTargetKey_ || isReconnecting_) {
    if (completion) completion();
    return;
  }
  note(DiagnosticLevel::information, "restarting transport: " + reason);
  isReconnecting_ = true;
  directRestartCount_ += 1;
  if (directSource_) directSource_->stop();
  directSource_.reset();
  publishBinding();
  after(1s, [this, completion = std::move(completion)]() mutable {
    if (!directTargetKey_) {
      isReconnecting_ = false;
      publishBinding();
      if (completion) completion();
      return;
    }
    startDirectSource([this, weak = lifetime_.watch(), completion = std::move(completion)] {
      if (!weak) return;
      // Reached after a failed start too, so a restart that could not start is also checked for
      // frames.
      scheduleRestartVerification(deps_.clock.now());
      isReconnecting_ = false;
      publishBinding();
      if (completion) completion();
    });
  });
}

void ScreenCaptureService::scheduleRestartVerification(base::Date restartedAt) {
  after(8s, [this, restartedAt] {
    // A start completed at 20 s is judged at 28 s, and only a real frame stamped 20 s or later
    // counts as success.
    if (!directTargetKey_ || directLastRealFrameAt_ >= restartedAt) return;
    startFreezeProbe();
    directConsecutiveEmptyRestarts_ += 1;
    note(DiagnosticLevel::warning,
         "restart " + std::to_string(directConsecutiveEmptyRestarts_) + " restored nothing");
    triggerFamineShed();
  });
}

// Fires once per famine: the flag holds back repeats until a real frame or an unbind clears it.
void ScreenCaptureService::triggerFamineShed() {
  if (directFamineShedFired_) return;
  directFamineShedFired_ = true;
  publishStall();
  // Cancels a pending recovery check, so an earlier short burst of frames cannot be announced as
  // recovery.
  ++recoveryGeneration_;
  if (onStreamFamine) onStreamFamine();
}

void ScreenCaptureService::startRecoveryStabilityCheck() {
  const int generation = ++recoveryGeneration_;
  after(3s, [this, generation] {
    if (generation != recoveryGeneration_ || !directTargetKey_ || directFamineShedFired_) return;
    // Frames must still be flowing after the 3 s wait: a last frame 0.2 s old reports recovery,
    // one 2 s old does not.
    if (secondsSince(directLastRealFrameAt_) < 1.5 && onStreamFamineRecovered) {
      onStreamFamineRecovered();
    }
  });
}

void ScreenCaptureService::startHealthTask() {
  const int generation = ++healthGeneration_;
  healthTicks_ = 0;
  healthPrevPayloads_ = 0;
  scheduleHealthTick(generation);
}

void ScreenCaptureService::scheduleHealthTick(int generation) {
  after(1s, [this, generation] {
    if (generation != healthGeneration_ || !directTargetKey_) return;
    healthTick();
    // Checked again because the tick can call onStreamFamine, whose handler may unbind or bind
    // anew; a new binding has its own chain of ticks.
    if (generation == healthGeneration_ && directTargetKey_) scheduleHealthTick(generation);
  });
}

void ScreenCaptureService::healthTick() {
  watchConstantRateFeed();
  if (isConnected_) {
    double stall = 0;
    // Once famine is reported, the age of the last real frame counts. Before that, redelivery
    // keeps lastFrameTime fresh, so only more than 10 s without any delivery is a stall.
    if (directFamineShedFired_) {
      stall = secondsSince(directLastRealFrameAt_);
    } else if (const double since = secondsSince(watchdog_.lastFrameTime); since > 10.0) {
      stall = since;
    }
    if (stall > 3.0) {
      note(DiagnosticLevel::warning, "stalled " + oneDecimal(stall) + "s past redelivery");
      if (!directFamineShedFired_) triggerFamineShed();
    }
  }
  healthTicks_ += 1;
  if (healthTicks_ % 5 == 0) {
    // The value -1 marks a missing source in the log; the difference and the stored count treat it
    // as zero.
    const std::int64_t payloads = directSource_ ? directSource_->receivedPayloadCount() : -1;
    note(DiagnosticLevel::debug,
         "health payloads=" + std::to_string(payloads) + " (+" +
             std::to_string(std::max<std::int64_t>(payloads, 0) - healthPrevPayloads_) +
             ") decoded=" + std::to_string(directDecodedCount_) +
             " ui=" + std::to_string(directUIDeliveredCount_) +
             " redeliver=" + std::to_string(directRedeliveryCount_) + " lastFrameAge=" +
             oneDecimal(secondsSince(directLastRealFrameAt_)) + "s " +
             (directSource_ ? directSource_->transportStatusDescription() : std::string("no source")));
    healthPrevPayloads_ = std::max<std::int64_t>(payloads, 0);
  }
}

// Silence means trouble only for a simulator source that has already delivered, so after more than
// 2 s this reports famine and restarts without waiting for the watchdog.
void ScreenCaptureService::watchConstantRateFeed() {
  if (!directSource_ || !directSource_->isSimulatorSource() || !isConnected_ ||
      directLastRealFrameAt_ == base::Date::min()) {
    return;
  }
  const double silent = secondsSince(directLastRealFrameAt_);
  if (silent <= 2.0) return;
  note(DiagnosticLevel::warning, "constant-rate feed silent " + oneDecimal(silent) + "s");
  triggerFamineShed();
  // If the famine handler has unbound the source by then, the posted restart finds no target key
  // and does nothing.
  if (!isReconnecting_) after(0s, [this] { restartTransport("constant-rate famine"); });
}

// Works on a copy of the stamps taken under the lock, and returns nothing while disconnected or
// when deliveries are at most 10 s old.
std::optional<double> ScreenCaptureService::streamStallAge() const {
  StallStamps stall;
  {
    std::lock_guard lock(bindingMutex_);
    stall = stall_;
  }
  if (!stall.connected) return std::nullopt;
  if (stall.famine) return secondsSince(stall.lastRealFrameAt);
  const double since = secondsSince(stall.lastDeliveredAt);
  if (since > 10.0) return since;
  return std::nullopt;
}

void ScreenCaptureService::startFreezeProbe() {
  // Only a simulator is probed: its key has a UDID's form, 36 characters holding a "-".
  if (!directTargetKey_ || directFreezeProbeRunning_) return;
  if (directTargetKey_->size() != 36 || directTargetKey_->find('-') == std::string::npos) return;
  // Set before the call because the probe may run done at once; setting it afterwards would leave
  // it true and block later probes.
  directFreezeProbeRunning_ = true;
  auto done = [this, weak = lifetime_.watch()] {
    if (weak) directFreezeProbeRunning_ = false;
  };
  deps_.freezeProbe(*directTargetKey_, done);
}

}  // namespace quarnel::platform::direct_stream
