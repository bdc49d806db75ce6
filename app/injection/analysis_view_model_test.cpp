#include "app/injection/analysis_view_model.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/platform/process_runner.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::injection {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const platform::ProcessRunner previewRunner;

// Serves `main` until `done` holds; false after a generous deadline.
bool serveUntil(base::IoContextExecutor& main, const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  bool met = false;
  std::function<void()> check = [&] {
    met = done();
    if (met || std::chrono::steady_clock::now() > giveUp) return main.stop();
    main.postAfter(5ms, check);
  };
  main.post(check);
  main.run();
  return met;
}

// Without a stream server the emulator's screen is polled through screencap, one request right
// after the other, and every frame is a new image for the preview.
TEST(AnalysisViewModel, PollsAnEmulatorsScreenThroughScreencapWithoutPausing) {
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  const auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  android.defineAVD(avd);
  const auto serial = android.addRunningDevice(avd);
  base::IoContextExecutor main;
  base::ManualClock clock;
  AnalysisViewModel preview(main, clock);
  int frames = 0;
  PreviewFrameRef last;
  auto watched = preview.image.subscribe([&](const PreviewFrameRef& frame) {
    ++frames;
    last = frame;
  });
  preview.startPolling(AnalysisViewModel::screencap(previewRunner, serial));
  ASSERT_TRUE(serveUntil(main, [&] { return frames >= 3; }));
  preview.cancelScreenshotPolling();
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->pixels);
  ASSERT_GT(last->encoded.size(), 8u);
  EXPECT_EQ(std::string(last->encoded.begin(), last->encoded.begin() + 4), "\x89PNG");
  EXPECT_GE(android.screencaps(serial).size(), 3u);
  EXPECT_EQ(clock.now(), base::Date{});  // never paused: every answer was a frame
  EXPECT_EQ(screencapPNG(previewRunner, "emulator-0000"), std::nullopt);
}

// An adb that has stopped answering (a device gone silent mid-command) is given up at the
// limit: the look that asked fails, rather than holding the run that waits for it.
TEST(AnalysisViewModel, AScreencapThatNeverAnswersFailsAtItsLimit) {
  testing::TemporaryHome home;
  const auto tools = home.root() / "stuck-tools";
  fs::create_directories(tools);
  std::ofstream(tools / "adb") << "#!/bin/sh\nprintf '\\211PNG'\nexec sleep 30\n";
  fs::permissions(tools / "adb", fs::perms::owner_all);
  testing::ScopedEnvironment adb("QUARNEL_ADB_PATH", (tools / "adb").string());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(screencapPNG(previewRunner, "emulator-5554", 300ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// adb is taken from the fixed places only: one that merely lies on the search path is never
// started, so the look finds nothing.
TEST(AnalysisViewModel, AScreencapIgnoresAnAdbThatIsOnlyOnTheSearchPath) {
  testing::TemporaryHome home;
  const auto tools = home.root() / "path-tools";
  fs::create_directories(tools);
  std::ofstream(tools / "adb") << "#!/bin/sh\ntouch \"$0.ran\"\nprintf '\\211PNG\\r\\n\\032\\n'\n";
  fs::permissions(tools / "adb", fs::perms::owner_all);
  testing::ScopedEnvironment adb("QUARNEL_ADB_PATH", std::nullopt);
  testing::ScopedEnvironment path("PATH", tools.string() + ":" + std::getenv("PATH"));
  if (fs::exists("/usr/local/bin/adb") || fs::exists("/usr/bin/adb")) GTEST_SKIP() << "a system adb is installed";
  EXPECT_EQ(screencapPNG(previewRunner, "emulator-5554", 2s), std::nullopt);
  EXPECT_FALSE(fs::exists(tools / "adb.ran"));
}

// An empty answer waits 0.25 s before the next request; a cancel during the wait ends the loop
// without another request, and a new poll replaces the old one.
TEST(AnalysisViewModel, AsksAgainAQuarterSecondAfterAnEmptyAnswerUntilCancelled) {
  base::IoContextExecutor main;
  base::ManualClock clock;
  AnalysisViewModel preview(main, clock);
  std::mutex mutex;
  std::vector<base::Date> asked;
  std::atomic<bool> replaced{false};
  preview.startPolling([&]() -> AnalysisViewModel::PollAnswer {
    std::lock_guard lock(mutex);
    asked.push_back(clock.now());
    return {};
  });
  ASSERT_TRUE(serveUntil(main, [&] {
    std::lock_guard lock(mutex);
    return asked.size() >= 4;
  }));
  // Asked on the poll's worker, read here: counted before the flag this thread waits for.
  std::atomic<int> second{0};
  preview.startPolling([&]() -> AnalysisViewModel::PollAnswer {
    ++second;
    replaced = true;
    return {std::nullopt, true};  // the source is gone: the loop ends
  });
  ASSERT_TRUE(serveUntil(main, [&] { return replaced.load(); }));
  std::lock_guard lock(mutex);
  for (std::size_t index = 1; index < std::min<std::size_t>(asked.size(), 4); ++index)
    EXPECT_EQ(asked[index] - asked[index - 1], AnalysisViewModel::emptyAnswerPause);
  const auto askedBefore = asked.size();
  main.runUntilIdle();
  EXPECT_EQ(second.load(), 1);
  EXPECT_LE(asked.size(), askedBefore + 1);  // at most the request already under way
  EXPECT_EQ(preview.image.value(), nullptr);
}

// A disconnect cancels the poll and clears the frame; the answer that was under way then
// arrives too late to bring the device's screen back.
TEST(AnalysisViewModel, AnAnswerOvertakenByACancelIsNotShown) {
  base::IoContextExecutor main;
  base::ManualClock clock;
  AnalysisViewModel preview(main, clock);
  std::mutex mutex;
  std::condition_variable changed;
  bool asked = false, answer = false;
  preview.startPolling([&]() -> AnalysisViewModel::PollAnswer {
    std::unique_lock lock(mutex);
    asked = true;
    changed.notify_all();
    changed.wait(lock, [&] { return answer; });
    return {ScreenImage{0x89, 'P', 'N', 'G'}, true};
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return asked; });
  }
  preview.showImage(ScreenImage{1});
  preview.cancelScreenshotPolling();
  preview.clearImage();
  {
    std::lock_guard lock(mutex);
    answer = true;
  }
  changed.notify_all();
  // The poll worker is serial: once a new poll runs, the old one has posted its late frame.
  std::atomic<bool> next{false};
  preview.startPolling([&]() -> AnalysisViewModel::PollAnswer {
    next = true;
    return {std::nullopt, true};
  });
  ASSERT_TRUE(serveUntil(main, [&] { return next.load(); }));
  main.runUntilIdle();
  EXPECT_EQ(preview.image.value(), nullptr);
}

TEST(AnalysisViewModel, StreamFramesAndConnectionChangesReachThePreview) {
  base::IoContextExecutor main;
  base::ManualClock clock;
  AnalysisViewModel preview(main, clock);
  auto buffer = std::make_shared<platform::direct_stream::PixelBuffer>();
  preview.frameProcessed(buffer);
  ASSERT_TRUE(preview.image.value());
  EXPECT_EQ(preview.image.value()->pixels, buffer);
  preview.frameProcessed(nullptr);
  EXPECT_EQ(preview.image.value(), nullptr);
  preview.connectionChanged(true);
  EXPECT_TRUE(preview.isSimulatorConnected());
  preview.setSimulatorConnected(false);
  EXPECT_FALSE(preview.connected.value());
}

}  // namespace
}  // namespace quarnel::injection
