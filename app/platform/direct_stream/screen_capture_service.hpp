#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/platform/direct_stream/capture_frame_renderer.hpp"
#include "app/platform/direct_stream/capture_watchdog.hpp"
#include "app/platform/direct_stream/device_frame_source.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"

namespace quarnel::platform::direct_stream {

/// Turns the live frames of the bound device into screen images and keeps that stream alive:
/// it redelivers the last frame on short stalls, restarts the transport, reports stream famine
/// once per outage and its recovery, and gives the engine the stall age of its latest image.
///
/// Main-executor confined: every call, callback and timer runs on `mainExecutor`. Waits are
/// timers on that executor; ages are measured with `clock`.
class ScreenCaptureService {
 public:
  using SourceFactory = std::function<DeviceFrameSourceRef()>;

  struct Dependencies {
    base::Executor& mainExecutor;
    const base::Clock& clock;
    /// The window's current platform, for the renderer.
    std::function<TargetPlatform()> currentPlatform;
    /// Analytics error events: (area, code).
    std::function<void(const std::string&, const std::string&)> trackError;
    /// Probes whether the bound device itself is frozen or only its stream (a screenshot
    /// through the device's own tool, DeviceFreezeProbe); calls its completion on the main
    /// executor when done. Required: construction fails without it.
    std::function<void(const std::string& targetKey, std::function<void()> done)> freezeProbe;
  };

  explicit ScreenCaptureService(Dependencies dependencies);
  ~ScreenCaptureService();
  ScreenCaptureService(const ScreenCaptureService&) = delete;
  ScreenCaptureService& operator=(const ScreenCaptureService&) = delete;

  std::function<void(PixelBufferRef)> onFrameProcessed;  // nullptr clears the display
  std::function<void(bool)> onConnectionChanged;
  std::function<void()> onStreamFamine;
  std::function<void()> onStreamFamineRecovered;
  /// Set by the engine after each injected input while a direct source is bound.
  std::optional<base::Date> directLastInputAt;

  /// Binds to a target and starts its source; `completion` runs once the first start attempt
  /// has finished, successfully or not.
  void bindDirectSource(const std::string& targetKey, SourceFactory factory,
                        std::function<void()> completion = {});
  void unbindDirectSource();
  /// Unbinds but keeps the window frame, so the preview keeps its layout.
  void unbindForReconnect();
  void clearDisplayedFrame();
  /// Stops the source and starts a fresh one after a second; nothing while a restart runs or
  /// without a binding.
  void restartTransport(const std::string& reason, std::function<void()> completion = {});
  /// Any thread: the engine asks before it reads the latest frame, off the main loop.
  std::optional<double> streamStallAge() const;

  /// The binding as seen from another thread (the engine checks it before each step, off the
  /// main loop): the target streamed, whether a source runs, and whether a restart is under
  /// way, which leaves the target without a source for a second or more.
  struct Binding {
    std::optional<std::string> targetKey;
    bool hasSource = false;
    bool restarting = false;
    std::uint64_t version = 0;  // counts the changes
  };
  Binding binding() const;
  /// Returns once the binding has changed from `seen` (any thread but the main loop's), or
  /// after `atMost` of real time: the restart it waits for runs on the main loop's timers.
  void waitForBindingChange(const Binding& seen, std::chrono::milliseconds atMost) const;

  bool isConnected() const { return isConnected_; }
  bool isReconnecting() const { return isReconnecting_; }
  const std::optional<std::string>& directTargetKey() const { return directTargetKey_; }
  const DeviceFrameSourceRef& directSource() const { return directSource_; }
  base::Date directLastRealFrameAt() const { return directLastRealFrameAt_; }
  const std::optional<LogicalRect>& windowFrame() const { return windowFrame_; }
  const std::optional<LogicalRect>& contentFrame() const { return contentFrame_; }
  int directConsecutiveEmptyRestarts() const { return directConsecutiveEmptyRestarts_; }
  int directRestartCount() const { return directRestartCount_; }
  int directRedeliveryCount() const { return directRedeliveryCount_; }
  bool directFreezeProbeRunning() const { return directFreezeProbeRunning_; }
  CaptureWatchdog& watchdog() { return watchdog_; }

  /// One round of the health loop (every second while bound).
  void healthTick();

 private:
  void stopDirectSource();
  void startDirectSource(std::function<void()> completion);
  void handleDirectFrame(const PixelBufferRef& buffer, const DeviceFrameSource* source);
  void handleDirectFailure(const DeviceFrameSource* source);
  void deliverFrame(const PixelBufferRef& buffer);
  void handleWatchdogAction(CaptureWatchdog::Action action);
  bool redeliverLastFrame(base::Date now);
  void scheduleRestartVerification(base::Date restartedAt);
  void triggerFamineShed();
  void startRecoveryStabilityCheck();
  void startHealthTask();
  void scheduleHealthTick(int generation);
  void watchConstantRateFeed();
  void startFreezeProbe();
  void setConnected(bool connected);
  void publishBinding();
  // Copies what the stall age is computed from, for readers on other threads.
  void publishStall();
  void after(base::Executor::Duration delay, std::function<void()> work);
  double secondsSince(base::Date date) const;

  Dependencies deps_;
  base::Lifetime lifetime_;
  std::optional<LogicalRect> windowFrame_;
  std::optional<LogicalRect> contentFrame_;
  DeviceFrameSourceRef directSource_;
  std::optional<std::string> directTargetKey_;
  SourceFactory directSourceFactory_;
  std::pair<int, int> directLastPixelSize_{0, 0};
  PixelBufferRef directLastFrame_;
  int directRedeliveryStreak_ = 0;
  base::Date directLastRealFrameAt_ = base::Date::min();
  int directDecodedCount_ = 0;
  int directUIDeliveredCount_ = 0;
  int directRedeliveryCount_ = 0;
  int directRestartCount_ = 0;
  int healthGeneration_ = 0;
  int healthTicks_ = 0;
  std::int64_t healthPrevPayloads_ = 0;
  bool directFreezeProbeRunning_ = false;
  int directConsecutiveEmptyRestarts_ = 0;
  bool directFamineShedFired_ = false;
  int recoveryGeneration_ = 0;
  CaptureFrameRenderer frameRenderer_;
  int deliveryGeneration_ = 0;
  CaptureWatchdog watchdog_;
  bool isReconnecting_ = false;
  bool isConnected_ = false;
  mutable std::mutex bindingMutex_;
  mutable std::condition_variable bindingChanged_;
  Binding binding_;
  struct StallStamps {
    bool connected = false;
    bool famine = false;
    base::Date lastRealFrameAt = base::Date::min();
    base::Date lastDeliveredAt;  // the watchdog's last frame, real or redelivered
  };
  StallStamps stall_;  // guarded by bindingMutex_
};

}  // namespace quarnel::platform::direct_stream
