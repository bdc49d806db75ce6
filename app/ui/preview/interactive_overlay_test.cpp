#include "app/ui/preview/interactive_overlay.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/injection/adb_event_injector.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::preview {
namespace {

using namespace std::chrono_literals;
using Commands = std::vector<std::vector<std::string>>;

const platform::ProcessRunner runner;
const platform::DelayConfiguration delays;

// The preview over the stand-in device, 1080 × 2400 pixels, shown at 270 × 600 points: what the
// tester does there arrives at the device as its adb input.
struct PreviewInput : ::testing::Test {
  void SetUp() override {
    nlohmann::json scenario{{"width", 1080}, {"height", 2400}, {"start", "login"},
                            {"screens", {{"login", {{"elements", {{{"id", "user"}, {"text", "user"}, {"rect", {100, 400, 880, 120}}, {"field", true}}}}}}}}};
    android.defineAVD(avd, {{"scenario", android.writeScenario("login.json", scenario)}});
    serial = android.addRunningDevice(avd);
    router.currentPlatform = platform::TargetPlatform::android;
    injector->setIdentity(injection::InjectorIdentity::emulator(avd));
    injector->setBoundSerial(serial);
    ASSERT_TRUE(injector->bind());
    android.clearLog(serial);
    overlay.enabled = true;
  }
  Commands sent() {
    injections.runDue();
    return android.shellCommands(serial, true);
  }
  void click(Point from, Point to, std::chrono::milliseconds held = 100ms) {
    overlay.pointerChanged(from);
    clock.advance(held);
    overlay.pointerEnded(to, size);
  }

  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  std::string serial;
  base::ManualClock clock;
  platform::PlatformCommandRouter router{runner, delays, clock};
  std::shared_ptr<injection::ADBEventInjector> injector =
      std::make_shared<injection::ADBEventInjector>(runner, delays, clock, router);
  testing::ManualExecutor injections;
  InteractiveOverlay overlay{injections, [this] { return injector; }, clock};
  PointSize size{270, 600};
};

TEST_F(PreviewInput, AClickTapsTheDeviceWhereItWasAndADragSwipes) {
  click({135, 300}, {135, 300});
  EXPECT_TRUE(overlay.isFocused);
  EXPECT_EQ(sent(), (Commands{{"input", "tap", "540", "1200"}}));
  // 4.9 points of travel held for 3 s is still a tap, at the release point.
  click({100, 100}, {104.9, 100}, 3000ms);
  EXPECT_EQ(sent(), (Commands{{"input", "tap", "419", "400"}}));

  click({135, 500}, {135, 100}, 700ms);
  auto swipe = sent();
  ASSERT_EQ(swipe.size(), 1u);
  EXPECT_EQ(swipe[0], (std::vector<std::string>{"input", "swipe", "540", "2000", "540", "400", "700"}));
  // Past the right edge the end is clamped to it; the duration to 0.05 s at least.
  click({135, 300}, {400, 300}, 10ms);
  swipe = sent();
  ASSERT_EQ(swipe.size(), 1u);
  EXPECT_EQ(swipe[0][4], "1080");
  EXPECT_EQ(swipe[0].back(), "50");
}

TEST_F(PreviewInput, KeysTypeTextReturnAndBackspace) {
  click({135, 115}, {135, 115});  // the field
  sent();
  EXPECT_TRUE(overlay.handleKeyPress({KeyPress::Key::other, "a", false, false}));
  EXPECT_TRUE(overlay.handleKeyPress({KeyPress::Key::other, "A", false, false}));
  EXPECT_FALSE(overlay.handleKeyPress({KeyPress::Key::other, "v", true, false}));  // a shortcut of the window
  EXPECT_FALSE(overlay.handleKeyPress({KeyPress::Key::other, "\t", false, false}));
  EXPECT_FALSE(overlay.handleKeyPress({KeyPress::Key::other, "\xef\x9c\x80", false, false}));  // an arrow key's character
  EXPECT_TRUE(overlay.handleKeyPress({KeyPress::Key::deleteKey, "\x7f", false, false}));
  EXPECT_TRUE(overlay.handleKeyPress({KeyPress::Key::returnKey, "\r", false, false}));
  const auto commands = sent();
  EXPECT_EQ(android.deviceState(serial)["fields"]["user"], "a");
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], (std::vector<std::string>{"input", "keyevent", "67"}));
  EXPECT_EQ(commands.back(), (std::vector<std::string>{"input", "keyevent", "66"}));

  EXPECT_EQ(typedText("e\xcc\x81 x\n\xf0\x9f\x98\x80!"), "e\xcc\x81 x\xf0\x9f\x98\x80!");
}

// Delete is a function key: it reaches neither the device (as a forward delete or, by its DEL
// character, as a backspace) nor the typed text, and goes on to the window.
TEST_F(PreviewInput, ForwardDeleteIsLeftToTheWindow) {
  click({135, 115}, {135, 115});  // the field
  sent();
  EXPECT_FALSE(overlay.handleKeyPress({KeyPress::Key::forwardDeleteKey, "\x7f", false, false}));
  EXPECT_TRUE(sent().empty());
}

TEST_F(PreviewInput, ADisabledOverlaySendsNothing) {
  overlay.enabled = false;
  click({135, 300}, {135, 300});
  EXPECT_FALSE(overlay.isPressing());
  EXPECT_FALSE(overlay.handleKeyPress({KeyPress::Key::other, "a", false, false}));
  overlay.enabled = true;
  overlay.pointerEnded({10, 10}, {0, 600});  // a zero-sized overlay
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace quarnel::ui::preview
