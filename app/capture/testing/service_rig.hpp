// A capture service on a manual executor and clock with an injectable free-space figure, and a
// way to let recorded time pass: each frame interval moves the clock and runs what fell due,
// waiting for the encoder to take each frame so no frame is lost to a slow machine.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "app/capture/capture_service.hpp"
#include "app/capture/streaming_video_encoder.hpp"
#include "app/capture/testing/capture_fixtures.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::capture::testing {

// Ids 00000000-0000-4000-8000-000000000001, ...02, in order of use.
inline std::function<base::Uuid()> countingIds() {
  auto next = std::make_shared<int>(0);
  return [next] {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++*next);
    return *base::Uuid::parse(text);
  };
}

struct ServiceRig {
  TemporaryFolder project;
  std::shared_ptr<quarnel::testing::ManualExecutor> executor = std::make_shared<quarnel::testing::ManualExecutor>();
  base::ManualClock clock{*base::parseIso8601("2025-10-05T01:30:00Z")};
  std::atomic<std::int64_t> freeBytes{100'000'000'000};
  std::unique_ptr<CaptureService> service;
  CaptureImage screen = solidFrame(64, 48);
  int screenshotCalls = 0;

  explicit ServiceRig(bool countingIdsForGolden = false) {
    CaptureService::Dependencies dependencies;
    dependencies.mainExecutor = executor;
    dependencies.clock = &clock;
    dependencies.freeDiskBytesProvider = [this] { return freeBytes.load(); };
    if (countingIdsForGolden) dependencies.makeId = countingIds();
    service = std::make_unique<CaptureService>(std::move(dependencies));
    service->screenshotProvider = [this] { return screen; };
  }

  ScreenshotFunction shot() {
    return [this] {
      ++screenshotCalls;
      return screen;
    };
  }

  // Lets `seconds` of recording pass, one frame interval at a time: what is due runs, then
  // time moves on. A loop started at time 0 thus writes one frame per interval.
  void record(double seconds) {
    const auto interval = service->frameInterval();
    const auto steps = static_cast<long>(seconds * 1000 / interval.count() + 0.5);
    for (long i = 0; i < steps; ++i) {
      executor->runDue();
      if (auto* encoder = service->streamingEncoder())
        while (encoder->inFlightFrames() > 0) std::this_thread::yield();
      clock.advance(interval);
      executor->passTime(interval);
    }
  }
};

}  // namespace quarnel::capture::testing
