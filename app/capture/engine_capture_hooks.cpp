/*
 * Carries the engine's capture calls over to the capture service by posting them to the main
 * executor, so the worker does not touch the service itself. Opening a session pushes a future
 * onto a stack, and the posted start fills it with the session's id and frame switches. Step
 * frames ask the innermost entry whether a screenshot is worth taking; ending a session pops its
 * entry and keeps it for the id query. Posted tasks that change the frames also copy the list
 * back, so it can be read from other threads. The mutex guards the stack, the last ended entry and
 * that copy.
 */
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
  // Reached only by a value outside the enumerators; such an end counts as a failure.
  return CaptureSessionStatus::failed;
}

ScrollIndicatorDirection scrollDirection(core::ScrollDirection direction) {
  switch (direction) {
    // The indicator has no automatic direction, so such a scroll is drawn as down.
    case core::ScrollDirection::auto_: return ScrollIndicatorDirection::down;
    case core::ScrollDirection::up: return ScrollIndicatorDirection::up;
    case core::ScrollDirection::down: return ScrollIndicatorDirection::down;
    case core::ScrollDirection::left: return ScrollIndicatorDirection::left;
    case core::ScrollDirection::right: return ScrollIndicatorDirection::right;
  }
  return ScrollIndicatorDirection::down;
}

}  // namespace

// Cuts by grapheme and not by byte, so a character made of several code points is not split at the
// limit.
std::string stepDescription(const std::string& prompt) { return std::string(base::firstGraphemes(prompt, 100)); }

// The service is held by reference and posted tasks use it even after this object is gone, so it
// must outlive them all.
EngineCaptureHooks::EngineCaptureHooks(std::shared_ptr<base::Executor> mainExecutor, CaptureService& service)
    : main_(std::move(mainExecutor)), service_(service) {}

void EngineCaptureHooks::recordTouchIndicator(const base::NormalizedRect& target) {
  // The centre is worked out before posting, so the task does not depend on the caller's rectangle
  // still existing.
  main_->post([&service = service_, x = target.midX(), y = target.midY()] { service.addTapIndicator(x, y); });
}

void EngineCaptureHooks::addScrollIndicator(core::ScrollDirection direction, const base::NormalizedRect& rect) {
  main_->post([&service = service_, direction = scrollDirection(direction), rect] {
    service.addScrollIndicator(direction, rect);
  });
}

void EngineCaptureHooks::addDragIndicator(const base::NormalizedPoint& from, const base::NormalizedPoint& to) {
  main_->post([&service = service_, from, to] { service.addDragIndicator(from.x, from.y, to.x, to.y); });
}

// The entry is pushed before the start is posted, so a frame or an end called right afterwards
// already finds it. `start` itself runs on the main executor.
void EngineCaptureHooks::beginSession(const std::function<std::optional<CaptureSession>()>& start, bool recorded) {
  auto promise = std::make_shared<std::promise<Opened>>();
  {
    std::lock_guard lock(mutex_);
    open_.push_back(promise->get_future().share());
  }
  // An unrecorded run still gets an entry, settled at once with no session, so that its later end
  // pops its own entry and not that of an outer session.
  if (!recorded) return promise->set_value(Opened{});
  main_->post([this, alive = lifetime_.watch(), &service = service_, promise, start] {
    Opened opened;
    if (auto session = start()) {
      // The switches are read in the same task that opened the session, so they match the id they
      // are stored with.
      const auto& configuration = service.configuration();
      opened.id = session->id;
      opened.before = configuration.captureBeforeStep;
      opened.after = configuration.captureAfterStep;
      opened.failure = configuration.captureOnFailure;
    }
    // The frames are copied before the promise is set, so whoever waits for the session finds the
    // list already up to date. The promise is set even when this object is gone, because a waiter
    // may hold its own copy of the future.
    if (alive) mirrorFrames();
    promise->set_value(opened);
  });
}

EngineCaptureHooks::Opened EngineCaptureHooks::valueOf(const OpenedFuture& opened) {
  try {
    // Destroying an unset promise makes its future ready with an error, so a caller's readiness
    // check passes and the exception surfaces only here.
    return opened.get();
  } catch (const std::future_error&) {
    // The main loop dropped the start without running it: no session was opened.
    return Opened{};
  }
}

// Example: with A open and B nested in it, the first end keeps B and leaves A open, the second
// keeps A. An end with nothing open clears the kept entry, so that an earlier session's id is not
// reported for it.
void EngineCaptureHooks::endSession() {
  std::lock_guard lock(mutex_);
  if (open_.empty()) {
    lastEnded_.reset();
    return;
  }
  lastEnded_ = open_.back();
  open_.pop_back();
}

void EngineCaptureHooks::startCaptureSession(const base::Uuid& testId, const std::string& testName,
                                             const std::optional<std::filesystem::path>& project,
                                             ScreenshotSource latestScreenshot) {
  {
    // A top-level run starts afresh, whatever an earlier run left open.
    std::lock_guard lock(mutex_);
    open_.clear();
  }
  // Without a project the continuous source keeps its previous value too.
  beginSession(
      [&service = service_, testId, testName, project, source = std::move(latestScreenshot)] {
        // Set in the same task and ahead of the start, so the session begins with this run's
        // source.
        service.screenshotProvider = source;
        // `project` may be dereferenced because without one `beginSession` returns before it posts
        // `start`.
        return service.startSession(testId, testName, *project);
      },
      project.has_value());
}

void EngineCaptureHooks::beginNestedCaptureSession(const base::Uuid& testId, const std::string& testName,
                                                   const std::optional<std::filesystem::path>& project) {
  // Unlike a top-level start, this keeps the open entries and leaves the screenshot source alone.
  beginSession([&service = service_, testId, testName,
                project] { return service.beginStackedSession(testId, testName, *project); },
               project.has_value());
}

// Reads the service, so it belongs on the main executor. The list is rebuilt in full and swapped
// in under the lock, which is therefore held only briefly; with no current session or folder the
// copy becomes empty.
void EngineCaptureHooks::mirrorFrames() {
  std::vector<RecordedFrame> frames;
  const auto& session = service_.currentSession();
  const auto& folder = service_.sessionDirectory();
  if (session && folder) {
    // A frame taken after a step has neither flag set: not before the step and not on failure.
    for (const auto& frame : session->frames)
      frames.push_back({frame.stepIndex, frame.status == CapturedFrameStatus::beforeStep, *folder / frame.imageFileName,
                        frame.status == CapturedFrameStatus::onFailure});
  }
  std::lock_guard lock(mutex_);
  frames_ = std::move(frames);
}

bool EngineCaptureHooks::wantsStepFrame(CapturedFrameStatus status) const {
  OpenedFuture innermost;
  {
    std::lock_guard lock(mutex_);
    if (open_.empty()) return false;
    innermost = open_.back();
  }
  // The worker does not wait for a start still in the queue. It answers yes, at the cost of a
  // perhaps needless screenshot, and the posted task checks the switch again.
  if (innermost.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
  const auto opened = valueOf(innermost);
  return status == CapturedFrameStatus::beforeStep  ? opened.before
         : status == CapturedFrameStatus::afterStep ? opened.after
                                                    : opened.failure;
}

std::vector<automation::CaptureHooks::RecordedFrame> EngineCaptureHooks::recordedFrames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

std::vector<automation::CaptureHooks::RecordedFrame> EngineCaptureHooks::settledFrames(std::chrono::milliseconds wait) const {
  // The main executor runs tasks in order: once this one ran, so did every frame posted before.
  auto reached = std::make_shared<std::promise<void>>();
  // The promise is shared with the task, so one that runs after the wait timed out still has a
  // valid promise to set. After a timeout the result is whatever has been copied so far.
  auto turn = reached->get_future();
  main_->post([reached] { reached->set_value(); });
  (void)turn.wait_for(wait);
  return recordedFrames();
}

std::optional<base::Uuid> EngineCaptureHooks::capturedSessionId(std::chrono::milliseconds wait) const {
  std::optional<OpenedFuture> ended;
  {
    std::lock_guard lock(mutex_);
    // Only the copy is taken under the lock. Waiting while holding it would stall the main
    // executor in `mirrorFrames`, which needs the same mutex before the promise is set.
    ended = lastEnded_;
  }
  // A start the main loop has not run by now is too late to name the record's session.
  if (!ended || ended->wait_for(wait) != std::future_status::ready) return std::nullopt;
  return valueOf(*ended).id;
}

void EngineCaptureHooks::frame(CapturedFrameStatus status, std::int64_t stepIndex, const std::string& title,
                               const std::string& prompt, const ScreenshotSource& latestScreenshot) {
  // A frame its switch turns off costs no screenshot; one that is wanted is read now, on the
  // engine's worker, so it shows the screen of the hook's moment.
  if (!wantsStepFrame(status)) return;
  auto screenshot = latestScreenshot ? latestScreenshot() : nullptr;
  main_->post([this, alive = lifetime_.watch(), &service = service_, status, step = CaptureStepInfo{stepIndex, title, stepDescription(prompt)},
               screenshot = std::move(screenshot)] {
    // Checked again because the start may not have run when the worker asked, or the settings may
    // have changed since.
    const auto& configuration = service.configuration();
    const bool wanted = status == CapturedFrameStatus::beforeStep  ? configuration.captureBeforeStep
                        : status == CapturedFrameStatus::afterStep ? configuration.captureAfterStep
                                                                   : configuration.captureOnFailure;
    if (!wanted) return;
    // Hands over the picture already taken, so the service does not get a later screen when the
    // task runs late.
    service.captureFrame(step, status, [screenshot] { return screenshot; });
    if (alive) mirrorFrames();
  });
}

void EngineCaptureHooks::captureBeforeStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                                           ScreenshotSource latestScreenshot) {
  frame(CapturedFrameStatus::beforeStep, stepIndex, title, prompt, latestScreenshot);
}

void EngineCaptureHooks::captureAfterStep(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                                          ScreenshotSource latestScreenshot) {
  frame(CapturedFrameStatus::afterStep, stepIndex, title, prompt, latestScreenshot);
}

void EngineCaptureHooks::captureOnFailure(std::int64_t stepIndex, const std::string& title, const std::string& prompt,
                                          ScreenshotSource latestScreenshot) {
  frame(CapturedFrameStatus::onFailure, stepIndex, title, prompt, latestScreenshot);
}

void EngineCaptureHooks::endNestedCaptureSession(RunEnd status) {
  // The entry is popped right away on the calling thread, so the next step's frame is judged by
  // the outer session's switches, while the service closes the nested one in its turn, after the
  // frames posted before.
  endSession();
  main_->post([this, alive = lifetime_.watch(), &service = service_, status] {
    service.endStackedSession(sessionStatus(status));
    if (alive) mirrorFrames();
  });
}

void EngineCaptureHooks::finishCaptureSession(RunEnd status) {
  endSession();
  main_->post([this, alive = lifetime_.watch(), &service = service_, status] {
    service.finishSession(sessionStatus(status));
    // Copies again after the service has finished, so readers see the frames of whatever session
    // is then current, or none.
    if (alive) mirrorFrames();
  });
}

}  // namespace quarnel::capture
