/*
 * Drives the probe and the observer through whole sleep and wake sequences without real waiting.
 * Each test builds a rig whose constructor binds a scripted source, emits one frame and starts the
 * observer; no test emits another, so the frame's age is simply the time advanced since. Tests
 * then fire notifications by hand, move the clock and read the counters of the recording target.
 */
#include "app/platform/direct_stream/wake_recovery.hpp"

#include <gtest/gtest.h>

#include "app/platform/direct_stream/testing/capture_test_support.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"

namespace quarnel::platform::direct_stream {
namespace {

using namespace std::chrono_literals;

// Passes notifications straight to the subscribed handlers on the caller's stack. Unsubscribing
// empties them, so later notifications are dropped.
class HandSleepSignal final : public SystemSleepSignal {
 public:
  void subscribe(Handlers handlers) override { handlers_ = std::move(handlers); }
  void unsubscribe() override { handlers_ = {}; }
  void willSleep() { if (handlers_.willSleep) handlers_.willSleep(nullptr); }
  void didWake() { if (handlers_.didWake) handlers_.didWake(); }
  void screensDidWake() { if (handlers_.screensDidWake) handlers_.screensDidWake(); }

 private:
  Handlers handlers_;
};

struct WakeRig {
  base::ManualClock clock{base::Date{} + 1000h};
  internal::SteppedExecutor executor{clock};
  HandSleepSignal signal;
  ScreenCaptureService service{{.mainExecutor = executor,
                                .clock = clock,
                                .currentPlatform = [] { return TargetPlatform::iOS; },
                                .trackError = nullptr,
                                .freezeProbe = [](const std::string&, std::function<void()> done) { done(); }}};
  internal::RecordingWakeTarget coordinator;
  bool hasCoordinator = true;
  // Declared after the clock, executor, signal, service and coordinator it refers to, so it is
  // destroyed before them.
  SystemSleepObserver observer{{.mainExecutor = executor,
                                .clock = clock,
                                .signal = signal,
                                .captureService = service,
                                .coordinator = [this]() -> WakeRecoveryTarget* {
                                  return hasCoordinator ? &coordinator : nullptr;
                                }}};
  std::vector<std::shared_ptr<internal::ScriptedSource>> sources;

  WakeRig() {
    service.bindDirectSource("Pixel_7", [this] {
      sources.push_back(std::make_shared<internal::ScriptedSource>(false));
      return sources.back();
    });
    // Relies on bindDirectSource having called the factory before it returned; otherwise sources
    // would be empty here.
    sources.back()->emit(100, 200);
    observer.start();
  }
  ~WakeRig() {
    observer.stop();
    service.unbindDirectSource();
  }
};

TEST(DisplayWakeProbeTest, DoesNothingWhileFramesAreFresh) {
  WakeRig rig;
  // One second is inside the 5 second window, so the probe ends at its first check and never
  // polls.
  rig.executor.advance(1s);
  rig.signal.screensDidWake();
  rig.executor.advance(20s);
  EXPECT_EQ(rig.service.directRestartCount(), 0);
  EXPECT_EQ(rig.coordinator.reestablishes, 0);
}

TEST(DisplayWakeProbeTest, RestartsAStaleStreamAndEscalatesAfterEightSeconds) {
  WakeRig rig;
  rig.service.watchdog().cancel();  // keep the watchdog's own restarts out of the picture
  // Six seconds puts the only frame outside the 5 second window, so the probe must restart the
  // transport.
  rig.executor.advance(6s);
  rig.service.watchdog().cancel();
  rig.signal.screensDidWake();
  rig.signal.screensDidWake();  // one probe at a time
  rig.executor.advance(1100ms);
  EXPECT_GE(rig.service.directRestartCount(), 1);
  EXPECT_EQ(rig.coordinator.reestablishes, 0);
  // Together with the 1.1 seconds before, this passes the 8 second deadline even when the restart
  // itself takes a moment.
  rig.executor.advance(9s);
  EXPECT_EQ(rig.coordinator.reestablishes, 1);
  EXPECT_EQ(rig.coordinator.resumes, 1);
  // The recording target completes the resume at once, and that completion is what ends the probe.
  EXPECT_FALSE(rig.observer.displayWakeProbe().isRunning());
}

TEST(SystemSleepObserverTest, TakesTheTargetDownAndBringsItBackOnceAfterTheWake) {
  WakeRig rig;
  rig.signal.willSleep();
  EXPECT_TRUE(rig.observer.reconnectOnWake());
  EXPECT_EQ(rig.coordinator.reestablishes, 1);
  rig.signal.didWake();
  rig.signal.screensDidWake();  // armed: the resumption, not the probe, and only one
  EXPECT_FALSE(rig.observer.displayWakeProbe().isRunning());
  // The two steps stand on either side of the 3 second settle delay: nothing at 2.9 seconds, one
  // resume by 3.1.
  rig.executor.advance(2900ms);
  EXPECT_EQ(rig.coordinator.resumes, 0);
  rig.executor.advance(200ms);
  EXPECT_EQ(rig.coordinator.resumes, 1);
  EXPECT_FALSE(rig.observer.reconnectOnWake());
  // A second resumption queued by the screen wake would show up in this stretch.
  rig.executor.advance(10s);
  EXPECT_EQ(rig.coordinator.resumes, 1);
}

TEST(SystemSleepObserverTest, LeavesAnActivationAloneAndOnlyUnbindsWithoutATarget) {
  WakeRig rig;
  rig.coordinator.activating = true;
  rig.signal.willSleep();
  EXPECT_FALSE(rig.observer.reconnectOnWake());
  EXPECT_EQ(rig.coordinator.reestablishes, 0);
  // The early return for an activation comes before any unbinding, so the stream's binding must
  // survive.
  EXPECT_TRUE(rig.service.directTargetKey());
  rig.coordinator.activating = false;
  rig.coordinator.current = false;
  // With neither a target nor a connection, the observer unbinds the stream but does not arm a
  // reconnect.
  rig.service.clearDisplayedFrame();  // not connected
  rig.signal.willSleep();
  EXPECT_FALSE(rig.observer.reconnectOnWake());
  EXPECT_FALSE(rig.service.directTargetKey());
}

TEST(SystemSleepObserverTest, IgnoresWakesAfterStop) {
  WakeRig rig;
  rig.signal.willSleep();
  // The sleep has armed the reconnect, but stopping removes the handlers, so the wake below never
  // reaches the observer.
  rig.observer.stop();
  rig.signal.didWake();
  rig.executor.advance(5s);
  EXPECT_EQ(rig.coordinator.resumes, 0);
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
