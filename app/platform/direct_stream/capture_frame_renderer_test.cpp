/*
 * Checks which part of a frame a crop keeps and at what size, and that frames rendered off the
 * main thread arrive in order. The synthetic frames paint the part to be cut away red and the rest
 * green, so a crop taken from the wrong edge fails even when its size is right. The renderer tests
 * run completions on the test's own thread, either by pumping an executor or by releasing tasks
 * held in a queue, so their result lists need no lock.
 */
#include "app/platform/direct_stream/capture_frame_renderer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace quarnel::platform::direct_stream {
namespace {

using ToolbarSide = PlatformGeometry::ToolbarSide;

// A frame whose columns left of `splitColumn` and rows above `splitRow` are red, the rest
// green, so that a test sees which part a crop kept.
PixelBuffer makeFrame(int width, int height, int splitColumn = 0, int splitRow = 0) {
  // Four bytes per pixel and no padding between rows. The cast comes first so that the whole
  // product is computed in size_t rather than int.
  PixelBuffer frame{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* pixel = &frame.bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      // With both splits at their default of 0 neither condition can hold, and the whole frame is
      // green.
      const bool red = x < splitColumn || y < splitRow;
      pixel[0] = 0;
      pixel[1] = red ? 0 : 255;
      pixel[2] = red ? 255 : 0;
      pixel[3] = 255;
    }
  }
  return frame;
}

// The bytes of a pixel are blue, green, red, alpha, so i + 1 is green and i + 2 is red. The
// margins of 55 leave room for rounding in the scaler. An image without pixels passes, which is
// why callers check the size as well.
bool allGreen(const PixelBuffer& image) {
  for (std::size_t i = 0; i < image.bgra.size(); i += 4) {
    if (image.bgra[i + 1] < 200 || image.bgra[i + 2] > 55) return false;
  }
  return true;
}

TEST(FrameProcessorTest, CropsAndScalesAsTheGeometrySays) {
  struct Case {
    const char* name;
    PixelBuffer frame;
    std::optional<LogicalRect> windowFrame;
    TargetPlatform platform;
    PlatformGeometry geometry;
    int width;
    int height;
  };
  // With a window frame the size is the cropped logical size times 1.6: 461 x 1000 gives 737.6 x
  // 1600, expected as 737 x 1600, and a 50 point toolbar leaves (200 - 50) x 1.6 = 240. Without a
  // window frame the factor is not applied, so 90 rows less a bar of 10 stay 80.
  const std::vector<Case> cases = {
      {"whole portrait frame to the pipeline size", makeFrame(1179, 2556),
       LogicalRect{0, 0, 461, 1000}, TargetPlatform::iOS, {}, 737, 1600},
      {"frame smaller than its window frame is scaled up", makeFrame(100, 200),
       LogicalRect{0, 0, 461, 1000}, TargetPlatform::iOS, {}, 737, 1600},
      {"android toolbar on the left keeps the right edge", makeFrame(200, 100, 50),
       LogicalRect{0, 0, 200, 100}, TargetPlatform::android,
       {.sideToolbarWidth = 50, .toolbarSide = ToolbarSide::left}, 240, 160},
      {"no window frame cuts the bar from the top unscaled", makeFrame(120, 90, 0, 10),
       std::nullopt, TargetPlatform::iOS, {.windowBarHeight = 10}, 120, 80},
      {"window bar below the top edge of the frame", makeFrame(100, 100, 0, 20),
       LogicalRect{0, 0, 100, 100}, TargetPlatform::iOS, {.windowBarHeight = 20}, 160, 128},
  };
  FrameProcessor processor;
  for (const auto& c : cases) {
    const auto result = processor.process(c.frame, c.windowFrame, c.platform, c.geometry, 1.6);
    // A missing result has to end the test here, because the checks below dereference it.
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->width, c.width) << c.name;
    EXPECT_EQ(result->height, c.height) << c.name;
    EXPECT_TRUE(allGreen(*result)) << c.name;
  }
}

TEST(FrameProcessorTest, RefusesAnEmptyFrame) {
  EXPECT_FALSE(FrameProcessor{}.process(PixelBuffer{}, LogicalRect{0, 0, 10, 10},
                                        TargetPlatform::iOS, {}, 1.6));
}

// Which of the first two frames gets rendered depends on timing, so only the last delivery and the
// order are fixed. Each frame has its own width, 100 times its generation, which shows whether an
// image was paired with another frame's generation.
TEST(CaptureFrameRendererTest, RendersTheNewestFrameWithItsOwnGeneration) {
  base::IoContextExecutor main;
  std::vector<std::pair<int, int>> delivered;  // generation, width
  {
    // The inner scope ends the renderer before the last run of the executor, while the executor
    // and the list its completions write to live on.
    CaptureFrameRenderer renderer(main);
    for (int generation = 1; generation <= 3; ++generation) {
      auto frame = std::make_shared<PixelBuffer>(makeFrame(100 * generation, 100));
      renderer.render(frame,
                      {.windowFrame = std::nullopt,
                       .platform = TargetPlatform::iOS,
                       .geometry = {},
                       .pipelineScaleFactor = 1.6,
                       .generation = generation},
                      [&](PixelBufferRef image, int g) { delivered.emplace_back(g, image->width); });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits for generation 3 rather than for a number of deliveries, since earlier frames may be
    // superseded. The deadline turns a lost frame into a failed check instead of a hang.
    while ((delivered.empty() || delivered.back().first != 3) &&
           std::chrono::steady_clock::now() < deadline) {
      main.runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Runs completions that were posted but had not run when the renderer was destroyed.
  main.runUntilIdle();
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.back(), std::make_pair(3, 300));
  // A render never goes back to an older frame.
  for (std::size_t i = 1; i < delivered.size(); ++i) {
    // Strictly smaller, so a frame delivered twice fails too.
    EXPECT_LT(delivered[i - 1].first, delivered[i].first);
  }
}

// A main loop that only queues what is posted to it until the test runs it.
class HeldExecutor final : public base::Executor {
 public:
  void post(Task task) override {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }
  // The delay is dropped: a delayed task is queued at once like any other.
  void postAfter(Duration, Task task) override { post(std::move(task)); }
  bool waitForTasks(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The count covers tasks still queued, so it grows across calls until runQueued empties the
    // queue. False means the tasks did not arrive within ten seconds.
    return posted_.wait_for(lock, std::chrono::seconds(10), [&] { return tasks_.size() >= count; });
  }
  void runQueued() {
    std::deque<Task> tasks;
    {
      std::lock_guard lock(mutex_);
      // The tasks are taken out under the lock and run without it, so a task may post again
      // without deadlock. What it posts waits for the next call.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
};

// A main loop busy while two frames are rendered one after the other still receives both: a
// rendered frame is never dropped for a newer one.
TEST(CaptureFrameRendererTest, EveryRenderedFrameReachesABusyMainLoop) {
  HeldExecutor main;
  std::vector<int> delivered;
  CaptureFrameRenderer renderer(main);
  for (int generation = 1; generation <= 2; ++generation) {
    renderer.render(std::make_shared<PixelBuffer>(makeFrame(100, 100)),
                    {.windowFrame = std::nullopt,
                     .platform = TargetPlatform::iOS,
                     .geometry = {},
                     .pipelineScaleFactor = 1.6,
                     .generation = generation},
                    [&](PixelBufferRef, int g) { delivered.push_back(g); });
    // Waiting for the handover before the next render call keeps the first frame from being
    // superseded while it waits. Nothing runs in between, so the queue holds one task and then
    // two.
    EXPECT_TRUE(main.waitForTasks(static_cast<std::size_t>(generation))) << "frame " << generation << " not handed over";
  }
  main.runQueued();
  EXPECT_EQ(delivered, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
