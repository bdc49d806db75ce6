#include "app/platform/direct_stream/screen_saver_wake_signal.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "app/platform/direct_stream/testing/capture_test_support.hpp"
#include "testing/logind/logind_standin.hpp"
#include "testing/x11/dpms_display_standin.hpp"

namespace quarnel::platform::direct_stream {
namespace {

using namespace std::chrono_literals;
using Status = ScreenSaverWakeSignal::Status;

// Upper bounds only: every wait ends as soon as its condition holds.
constexpr auto busLimit = 10s;
// No X server listens here, so only the screen saver can say anything.
constexpr const char* noDisplay = ":64999";

// Deliveries from the listener thread, counted as they arrive.
class CountingExecutor final : public base::Executor {
 public:
  void post(Task task) override {
    std::lock_guard lock(mutex_);
    task();
    ++ran_;
    changed_.notify_all();
  }
  void postAfter(Duration, Task task) override { post(std::move(task)); }
  bool waitForRuns(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, busLimit, [&] { return ran_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ran_ = 0;
};

class ScreenSaverWakeSignalTest : public ::testing::Test {
 protected:
  ScreenSaverWakeSignal::Options onBus() { return {.busAddress = bus_.address(), .display = noDisplay}; }

  SystemSleepSignal::Handlers recordingHandlers() {
    return {.willSleep = [this](SleepHold) { record("will-sleep"); },
            .didWake = [this] { record("did-wake"); },
            .screensDidWake = [this] { record("screens-did-wake"); }};
  }
  void record(const char* event) {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event);
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  testing::PrivateBus bus_;
  CountingExecutor executor_;
  std::mutex mutex_;
  std::vector<std::string> events_;
};

TEST_F(ScreenSaverWakeSignalTest, TheScreensWakingIsDeliveredFromEitherScreenSaver) {
  for (const auto& sender : {testing::gnomeScreenSaver(), testing::freedesktopScreenSaver()}) {
    SCOPED_TRACE(sender.wellKnownName);
    {
      std::lock_guard lock(mutex_);
      events_.clear();
    }
    auto screenSaver = std::make_unique<testing::LogindStandIn>(bus_.address(), sender);
    ScreenSaverWakeSignal signal(executor_, onBus());
    signal.subscribe(recordingHandlers());
    ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::screenSaver);

    // An impostor's wake sent straight to us, then the screens going to sleep, which asks
    // nothing, then the wake.
    auto impostor = sender;
    impostor.wellKnownName = "org.example.Impostor";
    impostor.directedToEveryPeer = true;  // past the bus's own rules
    testing::sendPrepareForSleep(bus_.address(), {false}, impostor);
    screenSaver->send({true, false});
    // The service leaving is seen after everything it sent before.
    screenSaver.reset();
    ASSERT_EQ(signal.waitWhile(Status::screenSaver, busLimit), Status::none);

    signal.unsubscribe();
    EXPECT_EQ(events(), std::vector<std::string>{"screens-did-wake"});
  }
}

TEST_F(ScreenSaverWakeSignalTest, FollowsAScreenSaverThatStartsLaterAndNothingAfterUnsubscribe) {
  ScreenSaverWakeSignal signal(executor_, onBus());
  signal.subscribe(recordingHandlers());
  // No service and no display: nothing to follow yet.
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::none);

  testing::LogindStandIn screenSaver(bus_.address(), testing::gnomeScreenSaver());
  ASSERT_EQ(signal.waitWhile(Status::none, busLimit), Status::screenSaver);
  screenSaver.send({false});
  ASSERT_TRUE(executor_.waitForRuns(1));

  signal.unsubscribe();
  screenSaver.send({false});
  EXPECT_EQ(signal.status(), Status::stopped);
  EXPECT_EQ(events(), std::vector<std::string>{"screens-did-wake"});
}

// With no screen saver service, the display's power state: its return to "on" from standby,
// suspend or off is the wake, with or without a session bus; once a service owns its name the
// display is no longer read.
TEST_F(ScreenSaverWakeSignalTest, WithoutAScreenSaverTheDisplaysReturnToOnIsTheWake) {
  const std::string noBus = "unix:path=" + (bus_.folder() / "no-such-bus").string();
  for (const bool withBus : {true, false}) {
    SCOPED_TRACE(withBus ? "a session bus without a screen saver" : "no session bus");
    {
      std::lock_guard lock(mutex_);
      events_.clear();
    }
    testing::DpmsDisplayStandIn display;
    CountingExecutor executor;
    ScreenSaverWakeSignal signal(executor, {.busAddress = withBus ? bus_.address() : noBus,
                                            .display = display.name(),
                                            .displayPowerInterval = 10ms});
    signal.subscribe(recordingHandlers());
    ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::displayPower);

    // Asleep, through each low-power level, then back on: one wake.
    for (const auto level : {testing::DpmsDisplayStandIn::off, testing::DpmsDisplayStandIn::suspend,
                             testing::DpmsDisplayStandIn::standby, testing::DpmsDisplayStandIn::on}) {
      display.setPowerLevel(level);
      ASSERT_TRUE(display.waitForInfoRequestsAbove(display.infoRequests() + 1));
    }
    ASSERT_TRUE(executor.waitForRuns(1));
    EXPECT_EQ(events(), std::vector<std::string>{"screens-did-wake"});

    if (withBus) {
      testing::LogindStandIn screenSaver(bus_.address(), testing::freedesktopScreenSaver());
      ASSERT_EQ(signal.waitWhile(Status::displayPower, busLimit), Status::screenSaver);
      // At most the reading already under way; at the interval's pace five more would come.
      const int readings = display.infoRequests();
      std::this_thread::sleep_for(50ms);
      EXPECT_LE(display.infoRequests(), readings + 1);
    }
    signal.unsubscribe();
  }
}

// The screens wake with no system sleep and the stream has gone stale: the probe restarts its
// transport, and when that brings no frame within 8 seconds the target is taken down and
// bound again, once.
TEST_F(ScreenSaverWakeSignalTest, AWakeOfTheScreensAloneRestartsAStaleStreamThenBindsTheTargetAgain) {
  base::ManualClock clock{base::Date{} + 1000h};
  internal::SteppedExecutor main{clock};
  testing::LogindStandIn screenSaver(bus_.address(), testing::gnomeScreenSaver());
  ScreenSaverWakeSignal wakeSignal(main, onBus());
  ScreenCaptureService service{{.mainExecutor = main,
                                .clock = clock,
                                .currentPlatform = [] { return TargetPlatform::iOS; },
                                .trackError = nullptr,
                                .freezeProbe = [](const std::string&, std::function<void()> done) { done(); }}};
  std::vector<std::shared_ptr<internal::ScriptedSource>> sources;
  service.bindDirectSource("Pixel_7", [&] {
    sources.push_back(std::make_shared<internal::ScriptedSource>(false));
    return sources.back();
  });
  sources.back()->emit(100, 200);
  internal::RecordingWakeTarget target;
  SleepSignalGroup signals({std::shared_ptr<SystemSleepSignal>(&wakeSignal, [](auto*) {})});
  SystemSleepObserver observer{{.mainExecutor = main,
                                .clock = clock,
                                .signal = signals,
                                .captureService = service,
                                .coordinator = [&]() -> WakeRecoveryTarget* { return &target; }}};
  observer.start();
  ASSERT_EQ(wakeSignal.waitWhile(Status::connecting, busLimit), Status::screenSaver);

  // Frames stop while the screens sleep; the capture watchdog's own restarts stay out of it.
  service.watchdog().cancel();
  main.advance(6s);
  service.watchdog().cancel();
  const int restartsBefore = service.directRestartCount();
  screenSaver.send({true, false});
  ASSERT_TRUE(main.runUntil([&] { return observer.displayWakeProbe().isRunning(); }));
  main.advance(1100ms);
  EXPECT_EQ(service.directRestartCount(), restartsBefore + 1);
  EXPECT_EQ(target.reestablishes, 0);

  main.advance(9s);
  EXPECT_EQ(target.reestablishes, 1);
  EXPECT_EQ(target.resumes, 1);
  EXPECT_FALSE(observer.displayWakeProbe().isRunning());
  observer.stop();
  service.unbindDirectSource();
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
