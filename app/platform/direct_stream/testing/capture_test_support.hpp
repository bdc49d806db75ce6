// Test support for the capture service and wake recovery: a main executor driven by a
// manual clock, a frame source the test scripts, and a wake recovery target that counts what
// it is asked. Test code only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/platform/direct_stream/device_frame_source.hpp"
#include "app/platform/direct_stream/wake_recovery.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::platform::direct_stream::internal {

using namespace std::chrono_literals;

// A main executor whose timers fire only as the test moves its manual clock, in steps of
// 100 ms with the clock moved first, as the capture service's polls expect; posts from the
// renderer's thread are picked up by runUntil.
class SteppedExecutor final : public testing::ManualExecutor {
 public:
  explicit SteppedExecutor(base::ManualClock& clock) : clock_(clock) {}

  void advance(Duration duration) {
    for (Duration passed{}; passed < duration; passed += 100ms) {
      passTime(100ms);
      clock_.advance(100ms);
      runDue();
    }
  }

 private:
  base::ManualClock& clock_;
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

// A wake recovery target that counts the take-downs and resumes it is asked for and finishes
// each resume at once. A take-down ends at once, or, with `holdTakeDowns`, once the test calls
// the answer it keeps.
class RecordingWakeTarget final : public WakeRecoveryTarget {
 public:
  bool isActivating() const override { return activating; }
  bool hasCurrentTarget() const override { return current; }
  void reestablish(std::function<void()> done) override {
    ++reestablishes;
    if (holdTakeDowns) {
      takeDownsUnderWay.push_back(std::move(done));
    } else {
      done();
    }
  }
  bool holdTakeDowns = false;
  std::vector<std::function<void()>> takeDownsUnderWay;
  void resumeAfterWake(std::function<void()> done) override {
    ++resumes;
    done();
  }
  bool activating = false;
  bool current = true;
  int reestablishes = 0;
  int resumes = 0;
};

}  // namespace quarnel::platform::direct_stream::internal
