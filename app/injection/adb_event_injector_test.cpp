// The adb injector against the stand-in device: what each operation sends, as the device
// received it after its shell parsed the command line.
#include "app/platform/process_runner.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/injection/adb_event_injector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "app/injection/automation_error.hpp"
#include "app/platform/platform_command_router.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::injection {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner injectorRunner;
// The injector and the router take the runner and delays by reference, so both live at namespace
// scope and outlast each fixture that uses them.
const platform::DelayConfiguration injectorDelays;

using nlohmann::json;
using Commands = std::vector<std::vector<std::string>>;
using core::ScrollDirection;
using core::ScrollSpeed;

// One app with a login screen holding two fields, on a 1080 by 2400 device. A rect is x, y, width,
// height: "user" spans y 400 to 520 and "note" 600 to 720, both centred on x 540. `focus` relies
// on these numbers, so move them together.
json shopScenario() {
  auto field = [](const char* id, int y) {
    return json{{"id", id}, {"text", id}, {"rect", {100, y, 880, 120}}, {"field", true}};
  };
  // The empty element list is written `json::array()` because bare braces would not give a JSON
  // array.
  return {{"width", 1080}, {"height", 2400}, {"start", "login"}, {"launcher", "home"},
          {"packages", {{"com.example.shop", {{"launch", "login"}}}}},
          {"screens",
           {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", json::array()}}},
            {"login", {{"package", "com.example.shop"}, {"elements", {field("user", 400), field("note", 600)}}}}}}};
}

// Member order matters: the router refers to the clock and the injector to both, so they are
// declared in that order and destroyed in reverse.
struct ADBInjectorTest : ::testing::Test {
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  base::ManualClock clock;
  platform::PlatformCommandRouter router{injectorRunner, injectorDelays, clock};
  ADBEventInjector injector{injectorRunner, injectorDelays, clock, router};
  std::string avd = testing::AndroidStandIn::uniqueAVDName("Pixel");
  std::string serial;

  void SetUp() override { bindTo({}); }

  // Defines a device with the given behaviour, starts it and binds the injector to it. The
  // scenario is added here, so callers pass just what differs. A failed assertion returns from
  // this function, and a fatal failure during SetUp keeps GoogleTest from running the test body.
  void bindTo(json behaviour) {
    behaviour["scenario"] = android.writeScenario("shop.json", shopScenario());
    android.defineAVD(avd, behaviour);
    serial = android.addRunningDevice(avd);
    router.currentPlatform = platform::TargetPlatform::android;
    injector.setIdentity(InjectorIdentity::emulator(avd));
    injector.setBoundSerial(serial);
    ASSERT_TRUE(injector.bind());
    // Drops the commands that binding sent, so a test's expectations start with its own first
    // operation.
    android.clearLog(serial);
  }
  // Reading also empties the log: each call returns what arrived since the last one. Tests call it
  // with the result unused to discard their preparation.
  Commands sent() { return android.shellCommands(serial, true); }
  // A field the device state does not list reads as an empty string.
  std::string field(const char* id) { return android.deviceState(serial)["fields"].value(id, std::string()); }
  // Taps the middle of a field, 400 + 120 / 2 = 460 for "user" and 660 for "note", as a fraction
  // of the height. Any id other than "user" selects "note". The tap is then drained from the log,
  // so it does not show up in the next `sent()`.
  void focus(const char* id) {
    injector.tap({0.5, (std::string(id) == "user" ? 460.0 : 660.0) / 2400, 0, 0});
    sent();
  }
};

TEST_F(ADBInjectorTest, BindingReadsTheScreenAndPreparesTheKeyboard) {
  // A second injector on the same device, because the fixture's own binding has already been
  // cleared from the log.
  ADBEventInjector fresh{injectorRunner, injectorDelays, clock, router};
  fresh.setBoundSerial(serial);
  ASSERT_TRUE(fresh.bind());
  EXPECT_EQ(fresh.deviceScreenSize(), (platform::PixelSize{1080, 2400}));
  EXPECT_EQ(fresh.cachedStableInsets(), (platform::StableInsetsPayload{1080, 2400, 63, 126, 0, 0}));
  EXPECT_EQ(fresh.clipboardCmdSupported(), true);
  EXPECT_EQ(fresh.keycombinationSupported(), true);
  // Compares the whole sequence, so an added, dropped or reordered query fails here. The last
  // entry is the key combination probe: it names no keys and so presses none.
  EXPECT_EQ(sent(), (Commands{{"wm", "size"},
                              {"wm", "size"},
                              {"dumpsys", "window"},
                              {"settings", "put", "secure", "show_ime_with_hard_keyboard", "0"},
                              {"ime", "list", "-s"},
                              {"ime", "disable", "com.google.android.inputmethod.latin/com.android.inputmethod.latin.LatinIME"},
                              {"cmd", "clipboard", "set-text", ""},
                              {"input", "keycombination"}}));
  auto insets = fresh.normalizedSafeAreaInsets();
  // The top inset is reported at three quarters of its measured share, 63 / 2400 * 0.75, about
  // 0.0197. The bottom one is reported in full, 126 / 2400 = 0.0525.
  EXPECT_DOUBLE_EQ(insets.top, 63.0 / 2400 * 0.75);
  EXPECT_DOUBLE_EQ(insets.bottom, 126.0 / 2400);
  EXPECT_TRUE(fresh.isDeviceReachable());
  fresh.unbind();
  EXPECT_EQ(fresh.identity(), InjectorIdentity::unbound());
  EXPECT_FALSE(fresh.isDeviceReachable());
  EXPECT_THROW(fresh.tap({0.5, 0.5, 0, 0}), AutomationError);
}

// With two emulators attached adb refuses a device command without a serial, so the bound
// device must be named in every query, the screen measurements included.
TEST(ADBInjectorBinding, MeasuresTheBoundOneOfTwoEmulators) {
  testing::TemporaryHome home;
  testing::AndroidStandIn android;
  base::ManualClock clock;
  platform::PlatformCommandRouter router{injectorRunner, injectorDelays, clock};
  router.currentPlatform = platform::TargetPlatform::android;
  auto phone = testing::AndroidStandIn::uniqueAVDName("Phone");
  auto tablet = testing::AndroidStandIn::uniqueAVDName("Tablet");
  // The two devices differ in both width and height, so a measurement taken from the wrong one
  // cannot pass for the right one.
  auto scenario = [](int width, int height) {
    return json{{"width", width}, {"height", height}, {"start", "home"}, {"launcher", "home"},
                {"screens", {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", json::array()}}}}}};
  };
  android.defineAVD(phone, {{"scenario", android.writeScenario("phone.json", scenario(1080, 2400))}});
  android.defineAVD(tablet, {{"scenario", android.writeScenario("tablet.json", scenario(1600, 2560))}});
  const auto first = android.addRunningDevice(phone);
  const auto second = android.addRunningDevice(tablet);
  ASSERT_NE(first, second);
  ASSERT_EQ(platform::ADBLocator::screenSize(injectorRunner), std::nullopt);  // adb: more than one device/emulator

  // Binds to the later device first and then to the earlier one, so code that simply picked one
  // fixed device would fail in one of the two rounds.
  for (const auto& [serial, size] : std::vector<std::pair<std::string, platform::PixelSize>>{
           {second, {1600, 2560}}, {first, {1080, 2400}}}) {
    SCOPED_TRACE(serial);
    ADBEventInjector injector{injectorRunner, injectorDelays, clock, router};
    injector.setBoundSerial(serial);
    ASSERT_TRUE(injector.bind());
    EXPECT_EQ(injector.deviceScreenSize(), size);
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(injector.cachedStableInsets());
    EXPECT_EQ(injector.cachedStableInsets()->widthPx, size.width);
    EXPECT_EQ(injector.cachedStableInsets()->heightPx, size.height);
  }

  // Closing the foreground app goes to the bound device too, the other hears nothing.
  ADBEventInjector injector{injectorRunner, injectorDelays, clock, router};
  injector.setBoundSerial(second);
  ASSERT_TRUE(injector.bind());
  // Cleared after binding, so the logs hold the effects of `terminateApp` alone.
  android.clearLog(first);
  android.clearLog(second);
  injector.terminateApp(std::nullopt);
  auto commands = android.shellCommands(second);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), (std::vector<std::string>{"dumpsys", "window", "displays"}));
  EXPECT_EQ(commands.back(), (std::vector<std::string>{"input", "keyevent", "3"}));
  EXPECT_TRUE(android.shellCommands(first).empty());
}

TEST_F(ADBInjectorTest, TapsAndSwipesInTruncatedPixels) {
  injector.tap({0.5, 0.5, 0, 0});
  injector.tap({0.3333, 0.5, 0, 0});
  injector.drag({0.1, 0.2}, {0.9, 0.8}, 0.4567);
  // Scrolling down moves the finger up. It starts at 90% of the height, 2160, and travels 691.2
  // pixels; 2160 - 691.2 = 1468.8 is cut to 1468.
  injector.scroll(ScrollDirection::down, ScrollSpeed::normal, true, {0, 0, 1, 1}, 0.5);
  injector.scroll(ScrollDirection::up, ScrollSpeed::ultraSlow, true, {0, 0, 1, 1}, 0.5);      // 2500+ ms: 2000
  injector.scroll(ScrollDirection::down, ScrollSpeed::normal, true, {0, 0, 1, 0.03}, 0.5);   // 16 ms: 40
  // A distance of 0.01 is raised to 0.05. Applied to the 80% of the width between the margins this
  // gives 0.05 * 864 = 43.2 pixels, so the swipe runs from 108 to 151.
  injector.scroll(ScrollDirection::left, ScrollSpeed::normal, false, {0, 0, 1, 1}, 0.01);    // fraction 0.05
  injector.scroll(ScrollDirection::right, ScrollSpeed::auto_, false, {0, 0, 1, 1}, 3.0);     // fraction 1
  EXPECT_EQ(sent(), (Commands{{"input", "tap", "540", "1200"},
                              {"input", "tap", "359", "1200"},
                              {"input", "swipe", "108", "480", "972", "1920", "456"},
                              {"input", "swipe", "540", "2160", "540", "1468", "576"},
                              {"input", "swipe", "540", "240", "540", "892", "2000"},
                              {"input", "swipe", "540", "64", "540", "44", "40"},
                              {"input", "swipe", "108", "1200", "151", "1200", "230"},
                              {"input", "swipe", "972", "1200", "107", "1200", "230"}}));  // 0.9 - 0.8 truncates to 107
}

// Converting NaN, infinity or an out-of-range double to an integer is undefined in C++, so such
// values have to be refused before the conversion. The error then carries the bare operation name,
// as there are no pixels to print; compare "tap(540,1200)" for a tap that adb itself fails.
TEST_F(ADBInjectorTest, RefusesPositionsAndDurationsThatGiveNoWholePixelOrMillisecond) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<void()> operation;
    const char* label;
  };
  // The lambdas capture the injector and the two constants by reference and run within this test.
  // The 1e12 case is finite, so a check for NaN and infinity alone would let it through.
  std::vector<Case> cases{
      {"tap at NaN", [&] { injector.tap({nan, 0.5, 0, 0}); }, "tap"},
      {"tap of infinite size", [&] { injector.tap({0.5, 0.5, 0, inf}); }, "tap"},
      {"tap far beyond the screen", [&] { injector.tap({1e12, 0.5, 0, 0}); }, "tap"},
      {"drag from NaN", [&] { injector.drag({nan, 0.2}, {0.9, 0.8}, 0.5); }, "drag"},
      {"drag of NaN seconds", [&] { injector.drag({0.1, 0.2}, {0.9, 0.8}, nan); }, "drag"},
      {"drag of endless seconds", [&] { injector.drag({0.1, 0.2}, {0.9, 0.8}, inf); }, "drag"},
      {"scroll in an infinite region",
       [&] { injector.scroll(ScrollDirection::down, ScrollSpeed::normal, true, {0, 0, 1, inf}, 0.5); }, "scroll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught by hand instead of with EXPECT_THROW, because the kind and label are examined too. A
    // missing error is recorded without ending the loop, so the remaining cases still run.
    try {
      c.operation();
      ADD_FAILURE() << "no error";
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.kind(), AutomationError::Kind::injectionFailed);
      EXPECT_EQ(error.first(), c.label);
    }
  }
  EXPECT_EQ(sent(), Commands{});  // nothing reached the device
}

TEST_F(ADBInjectorTest, TheFirstTextAfterATapReplacesTheFieldAndTheNextAppends) {
  focus("user");
  injector.type("hello world");
  injector.type("!");
  // The first text selects everything (Ctrl+A, keys 113 and 29) and deletes it before typing. The
  // second finds the edit chain active and skips both steps, yet still checks the focus. A space
  // travels as `%s`, which `input text` turns back into a space.
  EXPECT_EQ(sent(), (Commands{{"dumpsys", "input_method"},
                              {"input", "keycombination", "113", "29"},
                              {"input", "keyevent", "67"},
                              {"input", "text", "hello%sworld"},
                              {"dumpsys", "input_method"},
                              {"input", "text", "!"}}));
  EXPECT_EQ(field("user"), "hello world!");
  EXPECT_TRUE(injector.keyboardEditChainActive());
  // The emptiness is judged after expansion and before the focus check, so not even the `dumpsys`
  // reading is sent.
  injector.type("[[random(0)]]");  // expands to nothing: no command at all
  EXPECT_TRUE(sent().empty());
}

TEST_F(ADBInjectorTest, SendsLineFeedsAndTabsAsKeysAndPercentAwayFromS) {
  focus("note");
  injector.type("a\n\tb");
  injector.type("100%sure");
  auto commands = sent();
  Commands typed;
  // Keeps the text commands and the single key presses. The focus readings drop out because they
  // do not start with "input", and the select-all because it has four words.
  for (const auto& command : commands)
    if (command[0] == "input" && (command[1] == "text" || command.size() == 3)) typed.push_back(command);
  // The leading 67 clears the field for the first text. "100%sure" is cut after the percent sign:
  // sent whole, its `%s` would be read as a space and arrive as "100 ure".
  EXPECT_EQ(typed, (Commands{{"input", "keyevent", "67"},
                             {"input", "text", "a"},
                             {"input", "keyevent", "66"},
                             {"input", "keyevent", "61"},
                             {"input", "text", "b"},
                             {"input", "text", "100%"},
                             {"input", "text", "sure"}}));
  EXPECT_EQ(field("note"), "ab100%sure");  // the stand-in's field takes no line breaks or tabs
}

TEST_F(ADBInjectorTest, TypesNonASCIITextThroughTheClipboard) {
  focus("user");
  // The apostrophe also exercises the quoting: the text must reach the device as one word, with
  // its apostrophe and spaces intact.
  injector.type("l'\u00e9t\u00e9 \u00e0 Paris");
  auto commands = sent();
  // Guards the index below: with fewer than two commands the unsigned `size() - 2` would wrap
  // around.
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], (std::vector<std::string>{"cmd", "clipboard", "set-text", "l'\u00e9t\u00e9 \u00e0 Paris"}));
  EXPECT_EQ(commands.back(), (std::vector<std::string>{"input", "keyevent", "279"}));
  EXPECT_EQ(field("user"), "l'\u00e9t\u00e9 \u00e0 Paris");
}

TEST_F(ADBInjectorTest, RefusesToTypeWithoutAFocusedField) {
  // The clock is the manual one the injector was built with, so the pause can be compared exactly:
  // one 300 ms wait between two readings, and none after the second.
  auto before = clock.now();
  try {
    injector.type("hello");
    FAIL() << "typed without focus";
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.first(), "type(focusGate)");
    EXPECT_EQ(error.second(), "no focused text field (served view/editor is null) \u2014 the tap that should have "
                              "focused the field likely missed");
  }
  // Read twice, 0.3 s apart, then given up on.
  EXPECT_EQ(sent(), Commands(2, {"dumpsys", "input_method"}));
  EXPECT_EQ(clock.now() - before, std::chrono::milliseconds(300));
}

// A tapped field has the focus at once: one reading of it, and the text arrives.
TEST_F(ADBInjectorTest, ATappedFieldIsTypedIntoAfterOneReadingOfTheFocus) {
  focus("user");
  injector.type("ada");
  const auto commands = sent();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), std::vector<std::string>{"dumpsys", "input_method"}), 1);
  EXPECT_EQ(field("user"), "ada");
}

TEST_F(ADBInjectorTest, KeysAndBackspaces) {
  focus("user");
  injector.type("abcd");
  sent();
  // Zero and negative counts send nothing. A count of three becomes one command with the key
  // repeated, which saves separate adb calls.
  injector.hitBackspaceKey(0);
  injector.hitBackspaceKey(-2);
  injector.hitBackspaceKey(3);
  injector.simulateEnterKeyPress();
  EXPECT_EQ(sent(), (Commands{{"input", "keyevent", "67", "67", "67"}, {"input", "keyevent", "66"}}));
  EXPECT_EQ(field("user"), "a");
}

TEST_F(ADBInjectorTest, AppCommandsQuotePackagesAndNeverFail) {
  // Unquoted, the device shell would split this name at the space and end the command at the
  // semicolon. No such package exists in the scenario, yet the launch does not throw and the name
  // still becomes the target.
  injector.launchApp("com.example shop;x");
  EXPECT_EQ(injector.targetPackage(), "com.example shop;x");
  injector.launchApp("com.example.shop");
  injector.terminateTargetApp();
  auto commands = sent();
  // Each launch sends a force-stop and a `monkey` start, and the termination at least one more
  // command, hence five as the minimum.
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(commands[0], (std::vector<std::string>{"am", "force-stop", "com.example shop;x"}));
  EXPECT_EQ(commands[1], (std::vector<std::string>{"monkey", "-p", "com.example shop;x", "-c", "android.intent.category.LAUNCHER", "1"}));
  EXPECT_EQ(commands.back(), (std::vector<std::string>{"am", "force-stop", "com.example.shop"}));
  EXPECT_EQ(android.deviceState(serial)["screen"], "home");
  EXPECT_FALSE(injector.keyboardEditChainActive());
}

TEST_F(ADBInjectorTest, AppCommandsADeviceRefusesGoOnAndAreNoted) {
  auto sink = std::make_shared<testing::CapturingLogSink>();
  // The sink is global, so the previous one is put back before the log is examined. The EXPECT
  // checks in between do not return early, so the restoring line is reached.
  auto previous = base::setLogSink(sink);
  injector.setBoundSerial("emulator-9998");  // no such device: every command fails
  EXPECT_NO_THROW(injector.goHome(true));
  EXPECT_NO_THROW(injector.terminateApp(std::string("com.example.shop")));
  base::setLogSink(previous);
  // A line counts only if it has the category and tag at its start, the operation's label
  // somewhere within and "(ignored)" at its end.
  auto noted = [&](const std::string& label) {
    for (const auto& line : sink->entries())
      if (line.starts_with("[EventInjection] \U0001F41B [ADBInput] ") && line.find(label) != std::string::npos &&
          line.ends_with("(ignored)"))
        return true;
    return false;
  };
  EXPECT_TRUE(noted("goHome")) << sink->lines();
  EXPECT_TRUE(noted("terminateApp(com.example.shop)")) << sink->lines();
}

TEST_F(ADBInjectorTest, WithoutATargetPackageTheForegroundAppIsStopped) {
  injector.launchApp("com.example.shop");
  // The launch set the target package on the fixture's injector alone. This second one knows no
  // target and has to go through the router, which asks the device what is in front.
  ADBEventInjector other{injectorRunner, injectorDelays, clock, router};
  other.setBoundSerial(serial);
  ASSERT_TRUE(other.bind());
  sent();
  other.terminateApp(std::nullopt);
  auto commands = sent();
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(commands[0], (std::vector<std::string>{"dumpsys", "window", "displays"}));
  // The order matters here: the foreground package is read first, then stopped, then its task lock
  // is ended, and the Home key comes last.
  EXPECT_EQ(commands[2], (std::vector<std::string>{"am", "force-stop", "com.example.shop"}));
  EXPECT_EQ(commands[3], (std::vector<std::string>{"am", "task", "lock", "stop", "com.example.shop"}));
  EXPECT_EQ(commands[4], (std::vector<std::string>{"input", "keyevent", "3"}));
}

TEST_F(ADBInjectorTest, ReportsTheFailingCommandWithItsStatusAndError) {
  injector.setBoundSerial("emulator-9998");
  try {
    injector.tap({0.5, 0.5, 0, 0});
    FAIL();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.first(), "tap(540,1200)");
    EXPECT_EQ(error.second(), "exit 1: adb: device 'emulator-9998' not found");
  }
  // The path changes after binding, and the next command already fails on it: the binary is looked
  // up again rather than remembered from `bind`.
  setenv("QUARNEL_ADB_PATH", "/nonexistent/adb", 1);
  try {
    injector.hitBackspaceKey(2);
    FAIL();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.first(), "hitBackspace(2x)");
    EXPECT_EQ(error.second(), "adb binary not found");
  }
  ADBEventInjector unbound{injectorRunner, injectorDelays, clock, router};
  EXPECT_FALSE(unbound.bind());
  // Restored before the drag, so its refusal comes from the missing screen size and not from the
  // missing binary.
  unsetenv("QUARNEL_ADB_PATH");
  try {
    unbound.drag({0, 0}, {1, 1}, 1);
    FAIL();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.kind(), AutomationError::Kind::targetNotReady);
    EXPECT_EQ(error.first(), "ADB injector not ready (no device screen size)");
  }
}

// Repeats the fixture's tests' setup with both capabilities switched off. It replaces the base
// SetUp instead of extending it, so only this one device is defined and bound.
struct LimitedDeviceTest : ADBInjectorTest {
  void SetUp() override { bindTo({{"clipboard", false}, {"keycombination", false}}); }
};

TEST_F(LimitedDeviceTest, FallsBackWithoutKeyCombinationsAndRefusesNonASCIIWithoutClipboard) {
  // False and not empty: the probe ran and the device turned it down, whereas an empty optional
  // would mean no answer is held.
  EXPECT_EQ(injector.clipboardCmdSupported(), false);
  EXPECT_EQ(injector.keycombinationSupported(), false);
  focus("user");
  injector.type("x");
  auto commands = sent();
  // Four commands: the focus reading, the move to the end of the text (key 123), the deletes and
  // the text. Deleting works backwards, so the cursor must be at the end first.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[1], (std::vector<std::string>{"input", "keyevent", "123"}));
  EXPECT_EQ(commands[2].size(), 62u);  // "input", "keyevent" and sixty deletes
  try {
    // The ASCII "x" went through `input text` on this same device, so the missing clipboard
    // matters only for text that needs it. Such text raises an error instead of arriving
    // incomplete.
    injector.type("\u00e9");
    FAIL();
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.first(), "type(clipboard)");
    EXPECT_EQ(error.second(), "payload contains non-ASCII characters but this device lacks `cmd clipboard` \u2014 "
                              "`input text` would silently drop them");
  }
}

}  // namespace
}  // namespace quarnel::injection

namespace quarnel::injection {
namespace {

struct OddKeyboardTest : ADBInjectorTest {
  void SetUp() override {
    // The first listed name contains a semicolon followed by a complete command. If the name
    // reached the device shell unquoted, that tail would run as a Home key press.
    bindTo({{"imeList", "com.example.inputmethod.latin/.Ime;input keyevent 3\ncom.other.keyboard/.Ime\n"}});
  }
};

TEST_F(OddKeyboardTest, DisablesAListedKeyboardAsOneWordWhateverItsName) {
  ADBEventInjector fresh{injectorRunner, injectorDelays, clock, router};
  fresh.setBoundSerial(serial);
  ASSERT_TRUE(fresh.bind());
  auto commands = sent();
  EXPECT_NE(std::find(commands.begin(), commands.end(),
                      std::vector<std::string>{"ime", "disable", "com.example.inputmethod.latin/.Ime;input keyevent 3"}),
            commands.end());
  // The log holds commands as the device shell split them, so a tail that had broken loose would
  // appear as an entry of its own.
  for (const auto& command : commands) EXPECT_NE(command, (std::vector<std::string>{"input", "keyevent", "3"}));
}

}  // namespace
}  // namespace quarnel::injection
