#include "app/injection/analysis_view_model.hpp"

#include "app/injection/xcuitest_agent_injector.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/platform/process_runner.hpp"
#include "base/log.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::injection {

AnalysisViewModel::AnalysisViewModel(base::Executor& main, base::Clock& clock)
    : main_(main), clock_(clock), worker_(std::make_unique<base::SerialQueue>("preview-poll")) {}

AnalysisViewModel::~AnalysisViewModel() {
  cancelScreenshotPolling();
  worker_.reset();  // joins a poll waiting for its device
}

void AnalysisViewModel::frameProcessed(platform::direct_stream::PixelBufferRef buffer) {
  if (!buffer) {
    image.set(nullptr);
    return;
  }
  image.set(std::make_shared<const PreviewFrame>(PreviewFrame{std::move(buffer), {}}));
}

void AnalysisViewModel::showImage(const ScreenImage& encoded) {
  image.set(std::make_shared<const PreviewFrame>(PreviewFrame{nullptr, encoded}));
}

void AnalysisViewModel::cancelScreenshotPolling() {
  if (polling_) polling_->cancel();
  polling_.reset();
}

void AnalysisViewModel::startScreenshotPolling(std::weak_ptr<XCUITestAgentInjector> injector) {
  // The loop ends once the injector is released.
  startPolling([injector = std::move(injector)]() -> PollAnswer {
    auto agent = injector.lock();
    if (!agent) return {std::nullopt, true};
    return {agent->screenshot(), false};
  });
}

void AnalysisViewModel::startPolling(Fetch fetch) {
  cancelScreenshotPolling();
  base::CancellationToken token;
  polling_ = token;
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [this, alive = lifetime_.watch(), token, fetch = std::move(fetch), weakPoll = std::weak_ptr(poll)]() {
    // Runs on the worker: one request, then the next at once, or after a pause when empty.
    if (token.isCancelled()) return;
    PollAnswer answer;
    try {
      answer = fetch();
    } catch (const std::exception&) {
      answer = {};  // a failed request is an empty answer
    }
    if (answer.frame) {
      // A frame as its source goes is still shown; one overtaken by a cancel is not.
      main_.post([this, alive, token, frame = std::move(*answer.frame)] {
        if (alive && !token.isCancelled()) showImage(frame);
      });
    }
    if (answer.sourceGone) return;
    if (!answer.frame && !clock_.sleepFor(emptyAnswerPause, token)) return;
    if (token.isCancelled()) return;
    if (auto next = weakPoll.lock()) worker_->post([next] { (*next)(); });
  };
  // The loop holds itself through each posted task; a cancel lets it go.
  worker_->post([poll] { (*poll)(); });
}

std::optional<ScreenImage> screencapPNG(const platform::ProcessRunner& runner, const std::string& serial,
                                        std::chrono::milliseconds limit) {
  // The adb of the fixed places, as every other adb command: a bare name would be looked up
  // on whatever search path the program was started with.
  auto adb = platform::ADBLocator::adbPath();
  if (!adb) return std::nullopt;
  auto result = runner.runCommandWithin(*adb, {"-s", serial, "exec-out", "screencap", "-p"}, limit);
  if (result.timedOut)
    base::log(base::LogLevel::warn, base::LogTag::ActiveTarget,
              "AnalysisViewModel", "The screen of " + serial + " could not be read: " + result.stderrText +
                  " The device or adb has stopped answering; restart the device (or `adb kill-server`) if it persists.");
  if (result.exitCode != 0 || !result.stdoutData || !result.stdoutData->starts_with("\x89PNG\r\n\x1a\n"))
    return std::nullopt;
  return ScreenImage(result.stdoutData->begin(), result.stdoutData->end());
}

AnalysisViewModel::Fetch AnalysisViewModel::screencap(const platform::ProcessRunner& runner, std::string serial) {
  return [&runner, serial = std::move(serial)] { return PollAnswer{screencapPNG(runner, serial), false}; };
}

}  // namespace quarnel::injection
