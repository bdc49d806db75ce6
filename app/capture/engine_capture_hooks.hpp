// The engine's capture hooks: what a test run asks of the capture service, carried from the
// engine's worker to the main executor where the service lives. Screenshots travel with the
// call, taken when the hook was called rather than when the posted task runs.
#pragma once

#include <memory>

#include "app/automation/engine_hooks.hpp"
#include "app/capture/capture_service.hpp"

namespace quarnel::capture {

// The description of a frame: the first 100 user-perceived characters of the step's prompt.
std::string stepDescription(const std::string& prompt);

class EngineCaptureHooks final : public automation::CaptureHooks {
 public:
  // `service` must outlive the hooks and live on `mainExecutor`.
  EngineCaptureHooks(std::shared_ptr<base::Executor> mainExecutor, CaptureService& service);

  void recordTouchIndicator(const base::NormalizedRect& target) override;
  void addScrollIndicator(core::ScrollDirection direction, const base::NormalizedRect& rect) override;
  void startCaptureSession(const base::Uuid& testId, const std::string& testName,
                           const std::optional<std::filesystem::path>& project, ScreenshotSource latestScreenshot) override;
  void beginNestedCaptureSession(const base::Uuid& testId, const std::string& testName,
                                 const std::optional<std::filesystem::path>& project) override;
  void captureBeforeStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                         std::shared_ptr<const vision::Image> screenshot) override;
  void captureAfterStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                        std::shared_ptr<const vision::Image> screenshot) override;
  void captureOnFailure(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                        std::shared_ptr<const vision::Image> screenshot) override;
  void endNestedCaptureSession(RunEnd status) override;
  void finishCaptureSession(RunEnd status) override;

 private:
  void frame(CapturedFrameStatus status, std::int64_t stepIndex, const std::string& title, const std::string& prompt,
             std::shared_ptr<const vision::Image> screenshot);

  std::shared_ptr<base::Executor> main_;
  CaptureService& service_;
};

}  // namespace quarnel::capture
