// The device preview's model: the frame it shows and whether a device is connected to it. Frames
// come from the screen capture service's stream while one is bound; a physical iPhone's come
// from its device agent, and an emulator's, while no stream serves it (no scrcpy server file
// is installed), from adb's screencap. Both polls ask again as soon as a frame arrives and wait
// 0.25 s after an empty answer, so the preview refreshes as fast as the device answers.
//
// Threads: the observables live on the main executor. A poll blocks on its device, so it runs
// on a worker of its own and posts each frame to the main executor; at most one poll runs,
// and a new one cancels the previous one first. A frame that reaches the main executor after
// its poll was cancelled is dropped, so a late answer never brings back a device that was
// disconnected or replaced.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/injection/active_target_host.hpp"
#include "app/platform/direct_stream/pixel_buffer.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::base {
class SerialQueue;
}
namespace quarnel::platform {
class ProcessRunner;
}

namespace quarnel::injection {

// One frame as the preview draws it: the stream's pixels, or a device's encoded screenshot.
struct PreviewFrame {
  platform::direct_stream::PixelBufferRef pixels;
  ScreenImage encoded;
};
using PreviewFrameRef = std::shared_ptr<const PreviewFrame>;

// How long a screencap may take before it counts as failed: far beyond a device's usual second,
// short enough that a device or adb that stopped answering fails the step that looks instead
// of holding the run (and everything waiting for it) forever.
inline constexpr std::chrono::milliseconds kScreencapLimit{30'000};

// The emulator's screen as PNG bytes through `adb -s SERIAL exec-out screencap -p`; nothing when
// adb fails, answers something that is not a PNG, or has not answered within `limit`.
std::optional<ScreenImage> screencapPNG(const platform::ProcessRunner& runner, const std::string& serial,
                                        std::chrono::milliseconds limit = kScreencapLimit);

class AnalysisViewModel final : public DevicePreview {
 public:
  static constexpr base::Clock::Duration emptyAnswerPause = std::chrono::milliseconds(250);
  // One answer of a poll: a frame, nothing (ask again after the pause), or the source is gone.
  struct PollAnswer {
    std::optional<ScreenImage> frame;
    bool sourceGone = false;
  };
  using Fetch = std::function<PollAnswer()>;

  AnalysisViewModel(base::Executor& main, base::Clock& clock);
  ~AnalysisViewModel() override;
  AnalysisViewModel(const AnalysisViewModel&) = delete;
  AnalysisViewModel& operator=(const AnalysisViewModel&) = delete;

  // Every new frame is a new object, so each one notifies; none clears the preview.
  base::Observable<PreviewFrameRef> image;
  base::Observable<bool> connected{false};

  // The capture service's callbacks (main executor).
  void frameProcessed(platform::direct_stream::PixelBufferRef buffer);
  void connectionChanged(bool isConnected) { connected.set(isConnected); }

  // DevicePreview.
  bool isSimulatorConnected() const override { return connected.value(); }
  void setSimulatorConnected(bool value) override { connected.set(value); }
  void showImage(const ScreenImage& encoded) override;
  void cancelScreenshotPolling() override;
  // Drops the frame shown, once its source has been torn down.
  void clearImage() { image.set(nullptr); }
  void startScreenshotPolling(std::weak_ptr<XCUITestAgentInjector> injector) override;

  // Replaces any running poll with one over `fetch`; it ends when cancelled.
  void startPolling(Fetch fetch);
  // The emulator's screen, each request one screencap (screencapPNG).
  static Fetch screencap(const platform::ProcessRunner& runner, std::string serial);
  bool isPolling() const { return static_cast<bool>(polling_); }

 private:
  base::Executor& main_;
  base::Clock& clock_;
  base::Lifetime lifetime_;
  std::optional<base::CancellationToken> polling_;
  std::unique_ptr<base::SerialQueue> worker_;
};

}  // namespace quarnel::injection
