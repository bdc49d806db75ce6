// Test support for the capture service and wake recovery: a main executor driven by a
// manual clock, and a frame source the test scripts. Test code only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/platform/direct_stream/device_frame_source.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::platform::direct_stream::internal {

using namespace std::chrono_literals;

// A main executor whose timers fire only as the test moves its manual clock; posts from the
// renderer's thread are picked up by runUntil.
class SteppedExecutor final : public base::Executor {
 public:
  explicit SteppedExecutor(base::ManualClock& clock) : clock_(clock) {}

  void post(Task task) override { postAfter(Duration::zero(), std::move(task)); }
  void postAfter(Duration delay, Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.emplace(std::pair{now_ + std::max(delay, Duration::zero()), sequence_++}, std::move(task));
    changed_.notify_all();
  }
  void runDue() {
    while (auto task = takeDue()) task();
  }
  // Moves time forward in steps of 100 ms, running what falls due.
  void advance(Duration duration) {
    for (Duration passed{}; passed < duration; passed += 100ms) {
      {
        std::lock_guard lock(mutex_);
        now_ += 100ms;
      }
      clock_.advance(100ms);
      runDue();
    }
  }
  bool runUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    while (true) {
      runDue();
      if (done()) return true;
      std::unique_lock lock(mutex_);
      if (!changed_.wait_until(lock, giveUp, [this] { return hasDue(); })) return false;
    }
  }

 private:
  bool hasDue() const { return !tasks_.empty() && tasks_.begin()->first.first <= now_; }
  Task takeDue() {
    std::lock_guard lock(mutex_);
    if (!hasDue()) return nullptr;
    auto task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    return task;
  }

  base::ManualClock& clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Duration now_{};
  std::uint64_t sequence_ = 0;
  std::map<std::pair<Duration, std::uint64_t>, Task> tasks_;
};

// A frame source the test drives: it starts at once and hands over frames on request.
class ScriptedSource final : public DeviceFrameSource {
 public:
  explicit ScriptedSource(bool simulator) : simulator_(simulator) {}
  void start(FrameHandler onFrame, FailureHandler onFailure, StartCompletion completion) override {
    onFrame_ = std::move(onFrame);
    onFailure_ = std::move(onFailure);
    completion(nullptr);
  }
  void stop() override { stopped = true; }
  std::int64_t receivedPayloadCount() const override { return 0; }
  bool isSimulatorSource() const override { return simulator_; }
  std::string transportStatusDescription() const override { return "scripted"; }

  void emit(int width, int height) {
    auto frame = std::make_shared<PixelBuffer>();
    frame->width = width;
    frame->height = height;
    frame->bgra.assign(static_cast<std::size_t>(width) * height * 4, 128);
    onFrame_(frame);
  }
  void failWith(const std::string& text) { onFailure_(text); }
  bool stopped = false;

 private:
  bool simulator_;
  FrameHandler onFrame_;
  FailureHandler onFailure_;
};

}  // namespace quarnel::platform::direct_stream::internal
