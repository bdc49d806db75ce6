/*
 * Runs LogindSleepSignal against a private bus and checks which handlers get called, when the
 * sleep lock is let go and what is logged. A signal sent on that bus is read by the listener
 * thread, which posts a task to an executor the test controls; running that task calls the
 * handlers on the test's own thread. The usual order is therefore subscribe, wait for the status
 * to leave `connecting`, send, wait for the posted tasks and run them. The last two tests put a
 * sleep observer and a recording target behind the signal, with a hand-driven clock in place of
 * real delays.
 */
#include "app/platform/direct_stream/logind_sleep_signal.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/direct_stream/testing/capture_test_support.hpp"
#include "app/platform/direct_stream/screen_capture_service.hpp"
#include "base/log.hpp"
#include "testing/logind/logind_standin.hpp"
#include "testing/scoped_environment.hpp"

namespace quarnel::platform::direct_stream {
namespace {

using namespace std::chrono_literals;
using Status = LogindSleepSignal::Status;

// Upper bounds only: every wait ends as soon as its condition holds.
constexpr auto busLimit = 10s;

// A main loop the test drives by hand: deliveries queue up here from the listener thread and
// run on the test's thread when the test says so.
class QueuedExecutor final : public base::Executor {
 public:
  void post(Task task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    // Notified after the mutex is released, so a woken waiter can take it at once.
    posted_.notify_all();
  }
  // Kept apart: they run only when the test says their time has come.
  void postAfter(Duration, Task task) override {
    // The delay itself is dropped, so a hold limit of 2 s or 30 s runs out only when `runDelayed`
    // is called. Delayed tasks are not counted by `waitForTasks`, which keeps its counts equal to
    // the sleep and wake deliveries.
    std::lock_guard lock(mutex_);
    delayed_.push_back(std::move(task));
  }
  void runDelayed() {
    // The tasks are swapped out and run without the mutex: a task that posts again would otherwise
    // lock a mutex its own thread already holds. What it posts waits for the next run.
    std::deque<Task> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(delayed_);
    }
    for (auto& task : tasks) task();
  }

  // Waits until `count` tasks are queued; false when they do not come within the limit.
  bool waitForTasks(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Tasks already queued satisfy the wait at once, and more than `count` also pass: with 3
    // queued, waiting for 2 returns true. The predicate also covers a notification that came
    // before the wait began.
    return posted_.wait_for(lock, busLimit, [&] { return tasks_.size() >= count; });
  }
  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  void runQueued() {
    std::deque<Task> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
  std::deque<Task> delayed_;
};

// Keeps the messages tagged Sleep and drops the rest, so a test can require that no warning was
// logged without being upset by other parts' output. Locked because the listener thread may log
// while the test reads.
class RecordingLogSink final : public base::LogSink {
 public:
  void write(const base::LogEntry& entry) override {
    std::lock_guard lock(mutex_);
    if (entry.tag == base::LogTag::Sleep) lines_.emplace_back(entry.message);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A signal built in a test body is a local, so it is destroyed, and its thread joined, before
// TearDown restores the log sink and before the executor and the bus here are destroyed. A signal
// kept as a fixture member would need to be declared after `executor_` to keep that order.
class LogindSleepSignalTest : public ::testing::Test {
 protected:
  // The log sink is global to the process, so the previous one is kept and put back for the tests
  // that follow.
  void SetUp() override { previousSink_ = base::setLogSink(sink_); }
  void TearDown() override { base::setLogSink(previousSink_); }

  // The will-sleep handler takes its hold by value and keeps no copy, so its share of the hold
  // ends when it returns. `events_` needs no lock because the handlers run inside `runQueued`, on
  // the test's thread.
  SystemSleepSignal::Handlers recordingHandlers() {
    return {.willSleep = [this](SleepHold) { events_.push_back("will-sleep"); },
            .didWake = [this] { events_.push_back("did-wake"); },
            .screensDidWake = [this] { events_.push_back("screens-did-wake"); }};
  }

  // Runs the deliveries once `count` have been posted.
  void deliver(std::size_t count) {
    // A failed ASSERT leaves only this helper, not the test that called it. On success everything
    // queued is run, even beyond `count`, so a surplus delivery shows up in `events_`.
    ASSERT_TRUE(executor_.waitForTasks(count)) << "only " << executor_.queued() << " delivered";
    executor_.runQueued();
  }

  LogindSleepSignal::Options onBus() { return {.busAddress = bus_.address()}; }

  testing::PrivateBus bus_;
  QueuedExecutor executor_;
  std::vector<std::string> events_;
  std::shared_ptr<RecordingLogSink> sink_ = std::make_shared<RecordingLogSink>();
  std::shared_ptr<base::LogSink> previousSink_;
};

TEST_F(LogindSleepSignalTest, DeliversLogindsSleepAndWakeInOrder) {
  LogindSleepSignal signal(executor_, onBus());
  signal.subscribe(recordingHandlers());
  // D-Bus does not replay broadcasts to a connection that adds its match rule later, so a signal
  // sent while still connecting could be missed. Each test that expects a delivery waits here
  // first.
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  testing::sendPrepareForSleep(bus_.address(), {true, false, true, false});

  deliver(4);
  EXPECT_EQ(events_, (std::vector<std::string>{"will-sleep", "did-wake", "will-sleep", "did-wake"}));
  EXPECT_TRUE(sink_->lines().empty());
}

// A delay lock is held from the subscription on, so logind's suspend waits for the will-sleep
// handler and then for as long as the handler keeps its hold (while the target goes down): the
// lock is let go with the hold, and the wake takes a new one for the next sleep. Unsubscribing
// lets go of the lock held.
TEST_F(LogindSleepSignalTest, HoldsADelayLockUntilTheWillSleepHandlerLetsItsHoldGo) {
  // Started before the subscription so that the first lock request finds a service to answer it.
  testing::LogindInhibitService logind(bus_.address());
  LogindSleepSignal signal(executor_, onBus());
  SleepHold kept;
  auto handlers = recordingHandlers();
  handlers.willSleep = [&](SleepHold hold) {
    events_.push_back("will-sleep");
    // Moving the hold out of the handler keeps it alive after the handler returns, as a take-down
    // still in progress would.
    kept = std::move(hold);
  };
  signal.subscribe(std::move(handlers));
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);
  // Read with no further wait: the first lock must already have been asked for when the status
  // becomes `listening`, or a sleep right after subscribing would not be delayed.
  auto calls = logind.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "sleep");
  EXPECT_EQ(calls[0].mode, "delay");
  EXPECT_EQ(calls[0].who, "Quarnel");
  EXPECT_FALSE(logind.released(0));

  logind.prepareForSleep({true});
  // The signal has arrived but its task has not run. The lock has to cover this gap too, or a busy
  // main loop could let the machine suspend before the handler starts.
  ASSERT_TRUE(executor_.waitForTasks(1));
  EXPECT_FALSE(logind.released(0)) << "let go before the will-sleep handler ran";
  executor_.runQueued();
  EXPECT_EQ(events_, std::vector<std::string>{"will-sleep"});
  ASSERT_TRUE(kept);
  EXPECT_FALSE(logind.released(0, 500ms)) << "let go while the handler still held the sleep";
  kept.reset();
  EXPECT_TRUE(logind.released(0, busLimit));

  logind.prepareForSleep({false});
  deliver(1);
  EXPECT_EQ(events_, (std::vector<std::string>{"will-sleep", "did-wake"}));
  // Index 0 is the lock of the sleep just ended, index 1 the one taken at the wake. The new
  // request must have been made by the time did-wake is delivered, since nothing waits for it
  // here.
  ASSERT_EQ(logind.calls().size(), 2u);
  EXPECT_FALSE(logind.released(1));
  signal.unsubscribe();
  EXPECT_TRUE(logind.released(1, busLimit));
  EXPECT_TRUE(sink_->lines().empty());
}

// A take-down that never ends holds the suspend only up to the limit, counted from the signal.
TEST_F(LogindSleepSignalTest, AHoldKeptPastTheLimitNoLongerHoldsTheSleep) {
  testing::LogindInhibitService logind(bus_.address());
  // The 2 s do not pass in real time: the queued executor ignores the delay and `runDelayed` below
  // stands for its end.
  LogindSleepSignal signal(executor_, {.busAddress = bus_.address(), .sleepHoldLimit = 2s});
  SleepHold kept;
  auto handlers = recordingHandlers();
  handlers.willSleep = [&](SleepHold hold) { kept = std::move(hold); };
  signal.subscribe(std::move(handlers));
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  logind.prepareForSleep({true});
  deliver(1);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(logind.released(0, 300ms));
  executor_.runDelayed();  // the limit has passed
  // Let go although `kept` still holds its copy, so the limit releases the lock itself and does
  // not depend on the handler.
  EXPECT_TRUE(logind.released(0, busLimit));
  kept.reset();  // letting go later changes nothing
  // Still one request, because a new lock is taken at a wake and none was sent.
  EXPECT_EQ(logind.calls().size(), 1u);
}

// The main loop may run the will-sleep handler only after the wake has come (logind waits for
// the lock only so long): the lock taken at the wake is the next sleep's and stays held.
TEST_F(LogindSleepSignalTest, ALateWillSleepHandlerLetsGoOnlyTheLockItHeld) {
  testing::LogindInhibitService logind(bus_.address());
  LogindSleepSignal signal(executor_, onBus());
  signal.subscribe(recordingHandlers());
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  logind.prepareForSleep({true, false});
  ASSERT_TRUE(executor_.waitForTasks(2));
  // Both signals were handled before any handler ran, so two locks are held at once: 0 for the
  // late will-sleep handler and 1 for the next sleep. Running the queue drops the recording
  // handler's hold, which must free 0 and leave 1 alone.
  ASSERT_EQ(logind.calls().size(), 2u);
  EXPECT_FALSE(logind.released(0)) << "let go before the will-sleep handler ran";
  executor_.runQueued();
  EXPECT_EQ(events_, (std::vector<std::string>{"will-sleep", "did-wake"}));
  EXPECT_TRUE(logind.released(0, busLimit));
  EXPECT_FALSE(logind.released(1)) << "the next sleep's lock was let go";
  signal.unsubscribe();
  EXPECT_TRUE(logind.released(1, busLimit));
}

TEST_F(LogindSleepSignalTest, FollowsALogindThatWasRunningBeforeTheSubscription) {
  // The name already has an owner here, so no ownership change will be announced after the
  // subscription. The listener has to ask the bus for the current owner to recognise this sender.
  testing::LogindStandIn logind(bus_.address());
  LogindSleepSignal signal(executor_, onBus());
  signal.subscribe(recordingHandlers());
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  logind.prepareForSleep({true});

  deliver(1);
  EXPECT_EQ(events_, std::vector<std::string>{"will-sleep"});
}

TEST_F(LogindSleepSignalTest, IgnoresTheSignalFromAnyoneButLogind) {
  struct Case {
    const char* name;
    testing::SleepSignalSender sender;
  };
  // Each case changes only the fields it names and leaves the sender's others at their defaults.
  // The directed cases matter because a bus hands a message addressed to a connection to it
  // without consulting match rules, so the listener must check the sender itself.
  const std::vector<Case> cases{
      {"another well-known name", {.wellKnownName = "org.example.Impostor"}},
      {"a connection with no well-known name", {.wellKnownName = ""}},
      {"logind's name on another path", {.path = "/org/freedesktop/login1/session/self"}},
      {"logind's name with another interface", {.interface = "org.example.Manager"}},
      {"another name sent straight to every connection",
       {.wellKnownName = "org.example.Impostor", .directedToEveryPeer = true}},
      {"no well-known name, sent straight to every connection",
       {.wellKnownName = "", .directedToEveryPeer = true}},
  };
  for (const auto& [name, sender] : cases) {
    SCOPED_TRACE(name);
    events_.clear();
    LogindSleepSignal signal(executor_, onBus());
    signal.subscribe(recordingHandlers());
    ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

    // The two sends carry different values so they can be told apart: an accepted impostor would
    // put "will-sleep" into `events_`, while the genuine signal gives "did-wake".
    testing::sendPrepareForSleep(bus_.address(), {true}, sender);
    // The bus routed the impostor's signal before logind's, so it would arrive first.
    testing::sendPrepareForSleep(bus_.address(), {false});

    deliver(1);
    EXPECT_EQ(events_, std::vector<std::string>{"did-wake"});
  }
}

TEST_F(LogindSleepSignalTest, DeliversNothingAfterUnsubscribeNotEvenWhatWasQueued) {
  LogindSleepSignal signal(executor_, onBus());
  signal.subscribe(recordingHandlers());
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);
  testing::sendPrepareForSleep(bus_.address(), {true});
  // Makes sure the will-sleep task is already queued before unsubscribing. The executor cannot
  // take it back, so the task still runs below and has to find out for itself that the
  // subscription is over.
  ASSERT_TRUE(executor_.waitForTasks(1));

  signal.unsubscribe();
  testing::sendPrepareForSleep(bus_.address(), {false});
  executor_.runQueued();

  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(signal.status(), Status::stopped);
}

TEST_F(LogindSleepSignalTest, ResubscribingReplacesTheHandlers) {
  LogindSleepSignal signal(executor_, onBus());
  signal.subscribe(recordingHandlers());
  std::vector<std::string> second;
  SystemSleepSignal::Handlers onlySleep;
  onlySleep.willSleep = [&](SleepHold) { second.push_back("will-sleep"); };
  // Subscribes again without unsubscribing, so this call has to end the first listener. Otherwise
  // both would post and the first handlers would still fill `events_`.
  signal.subscribe(std::move(onlySleep));
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  testing::sendPrepareForSleep(bus_.address(), {true, false});

  // The wake has no handler in the second set and is dropped without harm.
  deliver(2);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(second, std::vector<std::string>{"will-sleep"});
}

TEST_F(LogindSleepSignalTest, UsesTheSystemBusAddressVariable) {
  // Named before the signal starts its thread and put back after that thread ends.
  testing::ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
  // Built without options, so `busAddress` is empty and the variable decides. Being declared after
  // `systemBus`, the signal is destroyed before the variable is restored.
  LogindSleepSignal signal(executor_);
  signal.subscribe(recordingHandlers());
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  testing::sendPrepareForSleep(bus_.address(), {true});

  deliver(1);
  EXPECT_EQ(events_, std::vector<std::string>{"will-sleep"});
}

TEST_F(LogindSleepSignalTest, WithoutABusWarnsOnceAndDeliversNothing) {
  const auto missing = "unix:path=" + (bus_.folder() / "no-such-bus").string();
  LogindSleepSignal signal(executor_, {.busAddress = missing});
  // Both attempts must end as unavailable, yet only the first may log: the flag that remembers the
  // warning belongs to the signal and outlives each listener.
  for (int attempt = 0; attempt < 2; ++attempt) {
    signal.subscribe(recordingHandlers());
    EXPECT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::unavailable);
    signal.unsubscribe();
  }

  const auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[LogindSleepSignal] no system bus answered at " + missing),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(executor_.queued(), 0u);
}

TEST_F(LogindSleepSignalTest, ABusThatGoesAwayIsReportedOnce) {
  // A bus of its own, held by pointer, so that it can be ended in the middle of the test.
  auto bus = std::make_unique<testing::PrivateBus>();
  LogindSleepSignal signal(executor_, {.busAddress = bus->address()});
  signal.subscribe(recordingHandlers());
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  bus.reset();

  EXPECT_EQ(signal.waitWhile(Status::listening, busLimit), Status::unavailable);
  // Read as soon as the status has changed, with the listener not yet stopped, so the warning must
  // be logged before the status becomes `unavailable`.
  const auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("the system bus went away"), std::string::npos) << lines[0];
  EXPECT_EQ(executor_.queued(), 0u);
}

// A socket that takes connections into its backlog and never says a word: the listener must
// still stop at once, since nothing it does waits on the bus.
TEST_F(LogindSleepSignalTest, StopsWhileABusNeverAnswers) {
  const auto path = bus_.folder() / "silent";
  const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing ever accepts. A Unix socket connection succeeds once it is in the backlog, so the
  // listener gets past connecting the socket and is left waiting for a reply to its
  // authentication.
  ASSERT_EQ(::listen(silent, 8), 0);
  const LogindSleepSignal::Options options{.busAddress = "unix:path=" + path.string()};

  for (const bool byDestruction : {false, true}) {
    SCOPED_TRACE(byDestruction ? "destroyed" : "unsubscribed");
    auto signal = std::make_unique<LogindSleepSignal>(executor_, options);
    signal->subscribe(recordingHandlers());
    // A limit of zero reads the status without waiting; it must still be `connecting`, so that the
    // stop below really interrupts an unfinished connection.
    EXPECT_EQ(signal->waitWhile(Status::connecting, 0ms), Status::connecting);
    if (byDestruction) {
      signal.reset();
    } else {
      signal->unsubscribe();
      EXPECT_EQ(signal->status(), Status::stopped);
    }
  }
  ::close(silent);
  // Stopping during the connection is not the same as finding no bus, so it must not log the
  // warning.
  EXPECT_TRUE(sink_->lines().empty());
  EXPECT_EQ(executor_.queued(), 0u);
}

TEST_F(LogindSleepSignalTest, LogindsSignalTakesTheTargetDownAndBringsItBackAfterTheWake) {
  base::ManualClock clock{base::Date{} + 1000h};
  // Delayed work follows the manual clock, so the settle delay after a wake passes by advancing
  // the clock and costs no real time.
  internal::SteppedExecutor main{clock};
  LogindSleepSignal signal(main, onBus());
  ScreenCaptureService service{{.mainExecutor = main,
                                .clock = clock,
                                .currentPlatform = [] { return TargetPlatform::iOS; },
                                .trackError = nullptr,
                                .freezeProbe = [](const std::string&, std::function<void()> done) { done(); }}};
  internal::RecordingWakeTarget target;
  SystemSleepObserver observer{{.mainExecutor = main,
                                .clock = clock,
                                .signal = signal,
                                .captureService = service,
                                .coordinator = [&]() -> WakeRecoveryTarget* { return &target; }}};
  observer.start();
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  testing::sendPrepareForSleep(bus_.address(), {true});
  // The bus and the listener thread run in real time, so the main executor is stepped until the
  // effect shows up.
  ASSERT_TRUE(main.runUntil([&] { return target.reestablishes == 1; }));
  EXPECT_TRUE(observer.reconnectOnWake());

  testing::sendPrepareForSleep(bus_.address(), {false});
  ASSERT_TRUE(main.runUntil([&] { return observer.hasResumeTask(); }));
  // Goes 100 ms beyond the settle delay so that the resume task is due. Before this step the task
  // is only pending.
  main.advance(SystemSleepObserver::wakeSettleDelay + 100ms);
  EXPECT_EQ(target.resumes, 1);
  EXPECT_FALSE(observer.reconnectOnWake());

  observer.stop();
  // The observer owns the subscription, so stopping it has to stop the signal as well.
  EXPECT_EQ(signal.status(), Status::stopped);
}

// Through the sleep observer: logind's suspend waits until the active target is down, not only
// until the will-sleep handler has returned.
TEST_F(LogindSleepSignalTest, TheSuspendWaitsUntilTheTargetIsDown) {
  testing::LogindInhibitService logind(bus_.address());
  base::ManualClock clock{base::Date{} + 1000h};
  internal::SteppedExecutor main{clock};
  LogindSleepSignal signal(main, onBus());
  ScreenCaptureService service{{.mainExecutor = main,
                                .clock = clock,
                                .currentPlatform = [] { return TargetPlatform::iOS; },
                                .trackError = nullptr,
                                .freezeProbe = [](const std::string&, std::function<void()> done) { done(); }}};
  internal::RecordingWakeTarget target;
  // The target parks each take-down in `takeDownsUnderWay` instead of finishing it, which lets the
  // test decide when the target is down.
  target.holdTakeDowns = true;
  SystemSleepObserver observer{{.mainExecutor = main,
                                .clock = clock,
                                .signal = signal,
                                .captureService = service,
                                .coordinator = [&]() -> WakeRecoveryTarget* { return &target; }}};
  observer.start();
  ASSERT_EQ(signal.waitWhile(Status::connecting, busLimit), Status::listening);

  logind.prepareForSleep({true});
  ASSERT_TRUE(main.runUntil([&] { return target.reestablishes == 1; }));
  ASSERT_EQ(target.takeDownsUnderWay.size(), 1u);
  EXPECT_FALSE(logind.released(0, 500ms)) << "the suspend went on while the target was still going down";
  // Moved out and the list cleared, so that this local is the only take-down left and no stored
  // copy keeps the hold alive.
  auto takeDown = std::move(target.takeDownsUnderWay.front());
  target.takeDownsUnderWay.clear();
  takeDown();
  // Calling the take-down does not destroy what it captured. Clearing it drops any copy of the
  // hold still inside, and only when the last copy is gone can the lock be let go.
  takeDown = nullptr;
  EXPECT_TRUE(logind.released(0, busLimit));
  observer.stop();
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
