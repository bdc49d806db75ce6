#include "app/platform/direct_stream/device_freeze_probe.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/platform/emulator_lifecycle_manager.hpp"
#include "app/platform/process_runner.hpp"
#include "base/clock.hpp"
#include "base/log.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::platform::direct_stream {
namespace {

// The probe asks the device itself for a screenshot and logs what came back: a running
// emulator answers through adb's screencap, an AVD without a running emulator has no serial.
TEST(DeviceFreezeProbe, AsksAnEmulatorForItsScreenThroughAdbAndLogsTheOutcome) {
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  base::SystemClock clock;
  testing::TestInstance instance{home.root() / "Quarnel", clock, "Window A"};
  const ProcessRunner runner;
  testing::ManualExecutor main;
  EmulatorLifecycleManager emulators{runner, instance.registry, clock, main};
  DeviceFreezeProbe probe{runner, emulators, main};
  const auto avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  android.defineAVD(avd);
  android.addRunningDevice(avd);

  struct Case {
    std::string key;
    std::string logged;
  };
  for (const auto& [key, logged] : std::vector<Case>{{avd, "[FreezeProbe] SUCCEEDED in "},
                                                     {"Gone_AVD", "[FreezeProbe] no adb serial for emulator Gone_AVD"}}) {
    SCOPED_TRACE(key);
    auto sink = std::make_shared<testing::CapturingLogSink>();
    auto previous = base::setLogSink(sink);
    bool done = false;
    probe.probe(key, [&] { done = true; });
    EXPECT_TRUE(main.runUntil([&] { return done; }));
    base::setLogSink(previous);
    EXPECT_NE(sink->lines().find(logged), std::string::npos) << sink->lines();
  }
}

// A simulator is shot into a file in the temporary folder, and the file is gone afterwards
// whatever came of it: also when the screenshot hung, was stopped and left a partial file.
TEST(DeviceFreezeProbe, ShootsASimulatorIntoAFileItRemovesWhateverTheOutcome) {
  namespace fs = std::filesystem;
  testing::TemporaryHome home;
  const fs::path temporary = home.root() / "tmp";
  fs::create_directories(temporary);
  testing::ScopedEnvironment tmpdir("TMPDIR", temporary.string());
  const fs::path shot = temporary / "quarnel-freeze-probe.png";
  const fs::path xcrun = home.root() / "xcrun";
  testing::ScopedEnvironment tool("QUARNEL_XCRUN_PATH", xcrun.string());
  base::SystemClock clock;
  testing::TestInstance instance{home.root() / "Quarnel", clock, "Window A"};
  const ProcessRunner runner;
  testing::ManualExecutor main;
  EmulatorLifecycleManager emulators{runner, instance.registry, clock, main};
  DeviceFreezeProbe probe{runner, emulators, main};

  struct Case {
    const char* name;
    std::string afterWriting;  // what the stand-in screenshot tool does once it wrote its file
    std::string logged;
  };
  for (const auto& c : std::vector<Case>{
           {"answers", "exit 0", "[FreezeProbe] SUCCEEDED in "},
           {"hangs half-way", "exec sleep 60", "[FreezeProbe] simctl screenshot did not end within 10s"},
       }) {
    SCOPED_TRACE(c.name);
    {
      // Called as: simctl io <udid> screenshot <path>.
      std::ofstream script(xcrun);
      script << "#!/bin/sh\nprintf 'PNG' > \"$5\"\n" << c.afterWriting << "\n";
    }
    fs::permissions(xcrun, fs::perms::owner_all);
    auto sink = std::make_shared<testing::CapturingLogSink>();
    auto previous = base::setLogSink(sink);
    bool done = false;
    probe.probe("0F0E0D0C-0B0A-0908-0706-050403020100", [&] { done = true; });
    EXPECT_TRUE(main.runUntil([&] { return done; }));
    base::setLogSink(previous);
    EXPECT_NE(sink->lines().find(c.logged), std::string::npos) << sink->lines();
    EXPECT_FALSE(fs::exists(shot));
  }
}

TEST(DeviceFreezeProbe, TellsADeviceThatAnswersFromOneThatDoesNot) {
  EXPECT_EQ(DeviceFreezeProbe::outcomeText(0, 120, 2048),
            "SUCCEEDED in 120ms (2048 bytes \xE2\x80\x94 outage is video-stream-specific)");
  EXPECT_EQ(DeviceFreezeProbe::outcomeText(0, 5, 0), "FAILED exit=0 in 5ms");
  EXPECT_EQ(DeviceFreezeProbe::outcomeText(1, 7, 2048), "FAILED exit=1 in 7ms");
  EXPECT_TRUE(DeviceFreezeProbe::isSimulatorKey("0F0E0D0C-0B0A-0908-0706-050403020100"));
  EXPECT_FALSE(DeviceFreezeProbe::isSimulatorKey("Pixel_7_API_34"));
}

}  // namespace
}  // namespace quarnel::platform::direct_stream
