// The engine's capture hooks: what a test run asks of the capture service, carried from the
// engine's worker to the main executor where the service lives. Screenshots travel with the
// call, taken when the hook was called rather than when the posted task runs. The hooks also
// mirror, for the engine's worker, whether the open session records step frames, the frames it
// recorded so far and which session a run that just ended was captured in.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "app/automation/engine_hooks.hpp"
#include "app/capture/capture_service.hpp"

#include "base/lifetime.hpp"

namespace quarnel::capture {

// The description of a frame: the first 100 user-perceived characters of the step's prompt.
std::string stepDescription(const std::string& prompt);

class EngineCaptureHooks final : public automation::CaptureHooks {
 public:
  // `service` must outlive the hooks and live on `mainExecutor`.
  EngineCaptureHooks(std::shared_ptr<base::Executor> mainExecutor, CaptureService& service);

  void recordTouchIndicator(const base::NormalizedRect& target) override;
  void addScrollIndicator(core::ScrollDirection direction, const base::NormalizedRect& rect) override;
  // Drawn on the frames and the video recorded next, as the drag travels from `from` to `to`.
  void addDragIndicator(const base::NormalizedPoint& from, const base::NormalizedPoint& to) override;
  void startCaptureSession(const base::Uuid& testId, const std::string& testName,
                           const std::optional<std::filesystem::path>& project, ScreenshotSource latestScreenshot) override;
  void beginNestedCaptureSession(const base::Uuid& testId, const std::string& testName,
                                 const std::optional<std::filesystem::path>& project) override;
  void captureBeforeStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                         ScreenshotSource latestScreenshot) override;
  void captureAfterStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                        ScreenshotSource latestScreenshot) override;
  void captureOnFailure(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                        ScreenshotSource latestScreenshot) override;
  void endNestedCaptureSession(RunEnd status) override;
  void finishCaptureSession(RunEnd status) override;
  // True while a session of the running test is open with this kind of frame switched on, and
  // while its start has not reached the service yet (the service drops frames it does not want).
  bool wantsStepFrame(CapturedFrameStatus status) const;
  // The frames of the open session (the innermost one while a nested test runs).
  std::vector<RecordedFrame> recordedFrames() const override;
  // The same once every frame asked for before this call has reached the service. Engine
  // worker, never the main executor: it waits up to `wait` for the main executor's turn.
  std::vector<RecordedFrame> settledFrames(std::chrono::milliseconds wait = std::chrono::seconds(2)) const;

  // The id of the session that the last ended run (top-level or nested) was captured in;
  // none when it had none. Engine worker: called after the run's end hook, it waits up to
  // `wait` for the session's start to reach the service.
  std::optional<base::Uuid> capturedSessionId(std::chrono::milliseconds wait = std::chrono::seconds(2)) const;

 private:
  struct Opened {
    std::optional<base::Uuid> id;
    // The configuration's switches when the session opened.
    bool before = false, after = false, failure = false;
  };
  using OpenedFuture = std::shared_future<Opened>;

  void frame(CapturedFrameStatus status, std::int64_t stepIndex, const std::string& title, const std::string& prompt,
             const ScreenshotSource& latestScreenshot);
  // On the main executor: takes the open session's frames into the mirror.
  void mirrorFrames();
  void beginSession(const std::function<std::optional<CaptureSession>()>& start, bool recorded);
  void endSession();
  static Opened valueOf(const OpenedFuture& opened);

  std::shared_ptr<base::Executor> main_;
  CaptureService& service_;
  // Engine worker: the sessions begun and not yet ended, innermost last, and the last ended.
  std::vector<OpenedFuture> open_;
  std::optional<OpenedFuture> lastEnded_;
  mutable std::mutex mutex_;  // guards open_, lastEnded_ and frames_
  std::vector<RecordedFrame> frames_;
  // Posted tasks that outlive the hooks leave the mirror alone.
  base::Lifetime lifetime_;
};

}  // namespace quarnel::capture
