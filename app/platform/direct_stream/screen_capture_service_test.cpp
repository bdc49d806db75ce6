#include "app/platform/direct_stream/screen_capture_service.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/platform/direct_stream/testing/capture_test_support.hpp"

namespace quarnel::platform::direct_stream {
namespace {

using namespace std::chrono_literals;
using internal::ScriptedSource;
using internal::SteppedExecutor;

struct ServiceRig {
  base::ManualClock clock{base::Date{} + 1000h};
  SteppedExecutor executor{clock};
  ScreenCaptureService service{{.mainExecutor = executor,
                                .clock = clock,
                                .currentPlatform = [] { return TargetPlatform::iOS; },
                                .trackError = nullptr,
                                .freezeProbe = [this](const std::string& udid, std::function<void()> done) {
                                  probes.push_back(udid);
                                  done();
                                }}};
  std::vector<std::shared_ptr<ScriptedSource>> sources;
  std::vector<PixelBufferRef> images;
  std::vector<bool> connectionChanges;
  int famines = 0;
  int recoveries = 0;
  std::vector<std::string> probes;

  explicit ServiceRig(bool simulator = false, std::string key = "Pixel_7") {
    service.onFrameProcessed = [this](PixelBufferRef image) { images.push_back(image); };
    service.onConnectionChanged = [this](bool connected) { connectionChanges.push_back(connected); };
    service.onStreamFamine = [this] { ++famines; };
    service.onStreamFamineRecovered = [this] { ++recoveries; };
    service.bindDirectSource(key, [this, simulator] {
      sources.push_back(std::make_shared<ScriptedSource>(simulator));
      return sources.back();
    });
  }
  std::size_t renderedCount() const {
    std::size_t count = 0;
    for (const auto& image : images) count += image != nullptr;
    return count;
  }
  void waitForRendered(std::size_t count) {
    ASSERT_TRUE(executor.runUntil([&] { return renderedCount() >= count; }));
  }
};

TEST(ScreenCaptureServiceTest, FirstFramesSetTheWindowFrameAndDeliverPipelineImages) {
  ServiceRig rig;
  rig.sources.back()->emit(1179, 2556);
  EXPECT_EQ(rig.service.windowFrame(), (LogicalRect{0, 0, 461, 1000}));
  EXPECT_EQ(rig.connectionChanges, std::vector<bool>{true});
  rig.waitForRendered(1);
  EXPECT_EQ(rig.images.back()->width, 737);
  EXPECT_EQ(rig.images.back()->height, 1600);
  rig.sources.back()->emit(2556, 1179);
  EXPECT_EQ(rig.service.windowFrame(), (LogicalRect{0, 0, 1000, 461}));
  rig.sources.back()->emit(0, 10);  // ignored after the connection is reported
  EXPECT_EQ(rig.service.windowFrame(), (LogicalRect{0, 0, 1000, 461}));
  rig.service.unbindForReconnect();
  EXPECT_TRUE(rig.service.windowFrame());
  EXPECT_EQ(rig.connectionChanges, (std::vector<bool>{true, false}));
  EXPECT_FALSE(rig.service.streamStallAge());
  rig.service.unbindDirectSource();
  EXPECT_FALSE(rig.service.windowFrame());
  EXPECT_EQ(rig.images.back(), nullptr);
}

TEST(ScreenCaptureServiceTest, IgnoresFramesOfAReplacedSourceAndRestartsAfterAFailure) {
  ServiceRig rig;
  auto first = rig.sources.back();
  first->emit(100, 200);
  first->failWith("scrcpy stream ended");
  EXPECT_EQ(rig.images.back(), nullptr);
  rig.executor.advance(1100ms);
  ASSERT_EQ(rig.sources.size(), 2u);
  EXPECT_TRUE(first->stopped);
  EXPECT_TRUE(rig.service.isConnected());  // a restart keeps the connection
  const auto windowBefore = rig.service.windowFrame();
  first->emit(300, 100);
  EXPECT_EQ(rig.service.windowFrame(), windowBefore);
  rig.service.unbindDirectSource();
}

TEST(ScreenCaptureServiceTest, RedeliversFiveTimesThenRestartsOnTheSixthSoftAction) {
  ServiceRig rig;
  rig.sources.back()->emit(100, 200);
  // Soft actions come every 6 s (the first check past 5 s); each redelivery resets the clock.
  for (int soft = 1; soft <= 5; ++soft) {
    rig.executor.advance(6s);
    EXPECT_EQ(rig.service.directRedeliveryCount(), soft);
    EXPECT_EQ(rig.service.directRestartCount(), 0);
    EXPECT_FALSE(rig.service.streamStallAge());
  }
  rig.executor.advance(6s);
  EXPECT_EQ(rig.service.directRedeliveryCount(), 5);
  EXPECT_EQ(rig.service.directRestartCount(), 1);
  EXPECT_EQ(rig.famines, 0);
  rig.service.unbindDirectSource();
}

TEST(ScreenCaptureServiceTest, UnansweredInputReportsFamineAndRestartsInsteadOfRedelivering) {
  ServiceRig rig;
  rig.sources.back()->emit(100, 200);
  rig.service.directLastInputAt = rig.clock.now();
  rig.executor.advance(6s);
  EXPECT_EQ(rig.service.directRedeliveryCount(), 0);
  EXPECT_EQ(rig.famines, 1);
  EXPECT_EQ(rig.service.directRestartCount(), 1);
  rig.service.unbindDirectSource();
}

TEST(ScreenCaptureServiceTest, AnEmptyRestartProbesASimulatorAndReportsFamineOncePerOutage) {
  ServiceRig rig(true, "0F0E0D0C-0B0A-0908-0706-050403020100");
  rig.sources.back()->emit(100, 200);
  rig.service.restartTransport("test");
  rig.service.restartTransport("overlapping");  // ignored while the first runs
  rig.executor.advance(1100ms);
  EXPECT_EQ(rig.sources.size(), 2u);
  EXPECT_EQ(rig.service.directRestartCount(), 1);
  // The new source stays silent: the constant-rate check, the health loop and the restart
  // verification all see the outage; famine is reported once.
  rig.executor.advance(12s);
  EXPECT_EQ(rig.famines, 1);
  EXPECT_GE(rig.service.directConsecutiveEmptyRestarts(), 1);
  ASSERT_FALSE(rig.probes.empty());
  EXPECT_EQ(rig.probes.front(), "0F0E0D0C-0B0A-0908-0706-050403020100");
  EXPECT_TRUE(rig.service.streamStallAge());
  // Fresh frames: recovery after 3 s of them.
  for (int i = 0; i < 40; ++i) {
    rig.sources.back()->emit(100, 200);
    rig.executor.advance(100ms);
  }
  EXPECT_EQ(rig.recoveries, 1);
  EXPECT_EQ(rig.famines, 1);
  EXPECT_FALSE(rig.service.streamStallAge());
  rig.service.unbindDirectSource();
}

// Only a key in a simulator UDID's form (36 characters holding a "-") is probed: an emulator's
// AVD name, and keys that have only one of the two marks, are not.
TEST(ScreenCaptureServiceTest, AnEmptyRestartProbesNoKeyButASimulatorsUDID) {
  for (const std::string key : {"Pixel_7_API_34", "0F0E0D0C0B0A09080706050403020100ABCD", "0F0E0D0C-0B0A-0908-0706-05040302010"}) {
    SCOPED_TRACE(key);
    ServiceRig rig(false, key);
    rig.sources.back()->emit(100, 200);
    rig.service.restartTransport("test");
    rig.executor.advance(10s);
    EXPECT_EQ(rig.service.directConsecutiveEmptyRestarts(), 1);
    EXPECT_EQ(rig.famines, 1);
    EXPECT_EQ(rig.probes, std::vector<std::string>{}) << key.size() << " characters";
    rig.service.unbindDirectSource();
  }
}

TEST(ScreenCaptureServiceTest, ClearingTheDisplayDiscardsAnImageBeingRendered) {
  ServiceRig rig;
  rig.sources.back()->emit(100, 200);
  rig.service.clearDisplayedFrame();
  ASSERT_TRUE(rig.executor.runUntil([] { return true; }));
  rig.executor.advance(500ms);
  EXPECT_EQ(rig.renderedCount(), 0u);
  EXPECT_EQ(rig.connectionChanges, (std::vector<bool>{true, false}));
  rig.service.unbindDirectSource();
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
