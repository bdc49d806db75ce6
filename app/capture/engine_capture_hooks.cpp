#include "app/capture/engine_capture_hooks.hpp"

#include "base/text.hpp"

namespace quarnel::capture {

namespace {

CaptureSessionStatus sessionStatus(automation::CaptureHooks::RunEnd end) {
  switch (end) {
    case automation::CaptureHooks::RunEnd::completed: return CaptureSessionStatus::completed;
    case automation::CaptureHooks::RunEnd::failed: return CaptureSessionStatus::failed;
    case automation::CaptureHooks::RunEnd::cancelled: return CaptureSessionStatus::cancelled;
  }
  return CaptureSessionStatus::failed;
}

ScrollIndicatorDirection scrollDirection(core::ScrollDirection direction) {
  switch (direction) {
    case core::ScrollDirection::auto_: return ScrollIndicatorDirection::down;
    case core::ScrollDirection::up: return ScrollIndicatorDirection::up;
    case core::ScrollDirection::down: return ScrollIndicatorDirection::down;
    case core::ScrollDirection::left: return ScrollIndicatorDirection::left;
    case core::ScrollDirection::right: return ScrollIndicatorDirection::right;
  }
  return ScrollIndicatorDirection::down;
}

}  // namespace

std::string stepDescription(const std::string& prompt) { return std::string(base::firstGraphemes(prompt, 100)); }

EngineCaptureHooks::EngineCaptureHooks(std::shared_ptr<base::Executor> mainExecutor, CaptureService& service)
    : main_(std::move(mainExecutor)), service_(service) {}

void EngineCaptureHooks::recordTouchIndicator(const base::NormalizedRect& target) {
  main_->post([&service = service_, x = target.midX(), y = target.midY()] { service.addTapIndicator(x, y); });
}

void EngineCaptureHooks::addScrollIndicator(core::ScrollDirection direction, const base::NormalizedRect& rect) {
  main_->post([&service = service_, direction = scrollDirection(direction), rect] {
    service.addScrollIndicator(direction, rect);
  });
}

void EngineCaptureHooks::startCaptureSession(const base::Uuid& testId, const std::string& testName,
                                             const std::optional<std::filesystem::path>& project,
                                             ScreenshotSource latestScreenshot) {
  if (!project) return;  // the continuous source keeps its previous value too
  main_->post([&service = service_, testId, testName, project = *project, source = std::move(latestScreenshot)] {
    service.screenshotProvider = source;
    service.startSession(testId, testName, project);
  });
}

void EngineCaptureHooks::beginNestedCaptureSession(const base::Uuid& testId, const std::string& testName,
                                                   const std::optional<std::filesystem::path>& project) {
  if (!project) return;
  main_->post([&service = service_, testId, testName, project = *project] {
    service.beginStackedSession(testId, testName, project);
  });
}

void EngineCaptureHooks::frame(CapturedFrameStatus status, std::int64_t stepIndex, const std::string& title,
                               const std::string& prompt, std::shared_ptr<const vision::Image> screenshot) {
  main_->post([&service = service_, status, step = CaptureStepInfo{stepIndex, title, stepDescription(prompt)},
               screenshot = std::move(screenshot)] {
    const auto& configuration = service.configuration();
    const bool wanted = status == CapturedFrameStatus::beforeStep  ? configuration.captureBeforeStep
                        : status == CapturedFrameStatus::afterStep ? configuration.captureAfterStep
                                                                   : configuration.captureOnFailure;
    if (!wanted) return;
    service.captureFrame(step, status, [screenshot] { return screenshot; });
  });
}

void EngineCaptureHooks::captureBeforeStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                                           std::shared_ptr<const vision::Image> screenshot) {
  frame(CapturedFrameStatus::beforeStep, stepIndex, title, prompt, std::move(screenshot));
}

void EngineCaptureHooks::captureAfterStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                                          std::shared_ptr<const vision::Image> screenshot) {
  frame(CapturedFrameStatus::afterStep, stepIndex, title, prompt, std::move(screenshot));
}

void EngineCaptureHooks::captureOnFailure(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                                          std::shared_ptr<const vision::Image> screenshot) {
  frame(CapturedFrameStatus::onFailure, stepIndex, title, prompt, std::move(screenshot));
}

void EngineCaptureHooks::endNestedCaptureSession(RunEnd status) {
  main_->post([&service = service_, status] { service.endStackedSession(sessionStatus(status)); });
}

void EngineCaptureHooks::finishCaptureSession(RunEnd status) {
  main_->post([&service = service_, status] { service.finishSession(sessionStatus(status)); });
}

}  // namespace quarnel::capture
