// The stand-in device must answer like the real tools, or tests against it prove nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "app/platform/process_runner.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/vision_service.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/screencap_source.hpp"
#include "testing/android/standin_device.hpp"
#include "testing/screen_render/screen_render.hpp"
#include "testing/temporary_home.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::testing {
namespace {

// Stateless: one runner serves every test here.
const platform::ProcessRunner runner;

using nlohmann::json;
using platform::ProcessRunner;

// A launcher screen, a login screen with a field and a button, and the screen the button leads to.
// The tests rely on the rects: the field covers y 400 to 519 and the button y 700 to 839, both
// with x 100 to 979.
json loginScenario() {
  return {{"width", 1080}, {"height", 2400}, {"start", "login"}, {"launcher", "home"},
          {"packages", {{"com.example.shop", {{"launch", "login"}}}}},
          {"screens",
           {{"home", {{"package", "com.google.android.apps.nexuslauncher"}, {"elements", json::array()}}},
            {"login",
             {{"package", "com.example.shop"},
              {"elements",
               {{{"id", "user"}, {"text", "Username"}, {"rect", {100, 400, 880, 120}}, {"field", true}},
                {{"id", "go"}, {"text", "Log in"}, {"rect", {100, 700, 880, 140}}, {"fill", {30, 90, 200}},
                 {"textColor", {255, 255, 255}}, {"tap", {{"goTo", "welcome"}}}}}}}},
            {"welcome", {{"package", "com.example.shop"}, {"elements", {{{"id", "hi"}, {"text", "Welcome"}, {"rect", {100, 400, 880, 120}}}}}}}}}};
}

struct StandIn : ::testing::Test {
  TemporaryHome home;
  AndroidStandIn android;
  std::string serial;
  void SetUp() override {
    auto avd = AndroidStandIn::uniqueAVDName("Pixel");
    android.defineAVD(avd, {{"scenario", android.writeScenario("login.json", loginScenario())}});
    serial = android.addRunningDevice(avd);
  }
  // Runs adb as a program of its own, so what one call changes reaches the next only through the
  // saved state.
  platform::ShellCommandResult adb(std::vector<std::string> args) {
    return runner.runCommand("adb", args);
  }
};

TEST_F(StandIn, ListsDevicesLikeAdb) {
  auto result = adb({"devices"});
  EXPECT_EQ(result.exitCode, 0);
  // The list closes with an empty line, hence the second newline.
  EXPECT_EQ(result.stdoutText, "List of devices attached\n" + serial + "\tdevice\n\n");
}

// The taps hit the middle of the field and of the button: 540 is 100 + 880 / 2, 460 is 400 + 120 /
// 2 and 770 is 700 + 140 / 2.
TEST_F(StandIn, TapsFieldsTypesAndFollowsButtons) {
  EXPECT_EQ(adb({"-s", serial, "shell", "input", "tap", "540", "460"}).exitCode, 0);
  // Two layers decode this argument. The device shell drops the backslash, without which
  // parseShell would refuse the &, and then the input command turns %s into a space.
  EXPECT_EQ(adb({"-s", serial, "shell", "input", "text", "a%sb\\&c"}).exitCode, 0);
  EXPECT_EQ(android.deviceState(serial)["fields"]["user"], "a b&c");
  EXPECT_EQ(adb({"-s", serial, "shell", "input", "tap", "540", "770"}).exitCode, 0);
  EXPECT_EQ(android.deviceState(serial)["screen"], "welcome");
  auto commands = android.shellCommands(serial);
  ASSERT_EQ(commands.size(), 3u);
  // The log holds arguments as the shell parsed them, so the backslash is gone but %s is still
  // there.
  EXPECT_EQ(commands[1], (std::vector<std::string>{"input", "text", "a%sb&c"}));
}

TEST_F(StandIn, RunsThePipelinesOfForegroundQueries) {
  // The single quotes travel to the device as part of the line, and parseShell takes them off;
  // left on, they would make the package lookup fail.
  auto launched = adb({"-s", serial, "shell", "monkey", "-p", "'com.example.shop'", "-c", "android.intent.category.LAUNCHER", "1"});
  EXPECT_EQ(launched.exitCode, 0) << launched.stderrText;
  EXPECT_EQ(launched.stdoutText.rfind("Events injected: 1\n", 0), 0u);
  // No serial is given, which works with the one device the fixture runs. The bar inside the
  // quotes belongs to the pattern, while the one outside starts the grep stage.
  auto result = adb({"shell", "dumpsys window displays | grep -E 'mCurrentFocus|mFocusedApp'"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.stdoutText.find("mCurrentFocus=Window{3b2a1c u0 com.example.shop/"), std::string::npos);
  // The unfiltered dump contains mStableInsets, so its absence shows that grep ran.
  EXPECT_EQ(result.stdoutText.find("mStable"), std::string::npos);
}

// tapp and rm reach the device shell and come back with statuses 1 and 127; the other two have to
// be refused before any device command runs.
TEST_F(StandIn, FailsLoudlyOnWhatItDoesNotKnow) {
  for (auto args : std::vector<std::vector<std::string>>{{"-s", serial, "shell", "input", "tapp", "1", "2"},
                                                          {"-s", serial, "reboot"},
                                                          {"-s", "emulator-9999", "shell", "wm", "size"},
                                                          {"-s", serial, "shell", "rm", "-rf", "/"}}) {
    SCOPED_TRACE(args.back());
    auto result = adb(args);
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.stderrText.empty());
  }
}

TEST_F(StandIn, ScreencapIsAPng) {
  auto result = adb({"-s", serial, "exec-out", "screencap", "-p"});
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_TRUE(result.stdoutData);
  // The signature holds a CR LF pair and a lone LF, so a newline translation on the way would
  // break this match.
  EXPECT_TRUE(result.stdoutData->starts_with("\x89PNG\r\n\x1a\n"));
}

// A device showing `screens` (the first one at start) of a scenario of the given size.
struct ScenarioDevice {
  AndroidStandIn& android;
  std::string serial;
  ScenarioDevice(AndroidStandIn& standIn, int width, int height, json screens, const std::string& start)
      : android(standIn) {
    auto avd = AndroidStandIn::uniqueAVDName("Pixel");
    json scenario{{"width", width}, {"height", height}, {"start", start}, {"screens", std::move(screens)}};
    // The scenario file takes the unique AVD name, so two devices in one test do not overwrite
    // each other's file.
    android.defineAVD(avd, {{"scenario", android.writeScenario(avd + ".json", scenario)}});
    serial = android.addRunningDevice(avd);
  }
};

// A missing capture becomes an empty string, so a comparison with a real picture fails instead of
// dereferencing nothing.
std::string bytesOf(const std::optional<injection::ScreenImage>& image) {
  return image ? std::string(image->begin(), image->end()) : std::string();
}

TEST(StandInScreencap, DrawsARenderersScreenWithItsIconsExactlyAsTheRendererDoes) {
  TemporaryHome home;
  AndroidStandIn android;
  Screen screen = vision::loginScreen(0.5);
  const ElementShape icons[] = {ElementShape::starIcon, ElementShape::triangleIcon, ElementShape::plusIcon,
                                ElementShape::ringIcon, ElementShape::circleIcon, ElementShape::pictureIcon};
  // Icons 60 wide at steps of 80 leave 20 pixels between neighbours, from x 30 to 490.
  for (int i = 0; i < 6; ++i)
    screen.elements.push_back({.text = "", .frame = {30 + i * 80, 1080, 60, 60}, .shape = icons[i], .fill = {40, 40, 40}});
  ScenarioDevice device(android, screen.width, screen.height, {{"login", android::scenarioScreen(screen)}}, "login");

  // The source is a callable; the second pair of parentheses takes the capture.
  auto captured = adbScreencapSource(runner, device.serial)();
  ASSERT_TRUE(captured);
  // Compared as a bool, so a mismatch does not print two PNG files.
  EXPECT_TRUE(bytesOf(captured) == renderScreen(screen).png);  // byte for byte
  EXPECT_EQ(android.screencaps(device.serial), std::vector<std::string>{"login"});
}

TEST(StandInScreencap, IconsThatLookAlikeHashApartAndTakeTheirOwnTaps) {
  TemporaryHome home;
  AndroidStandIn android;
  json elements = json::array();
  // The names serve as element ids, shapes and target screens alike, so the screen after a tap
  // tells which icon took it.
  const std::vector<std::string> shapes{"starIcon", "triangleIcon", "plusIcon", "ringIcon"};
  for (std::size_t i = 0; i < shapes.size(); ++i)
    elements.push_back({{"id", shapes[i]}, {"shape", shapes[i]}, {"fill", {90, 90, 90}},
                        {"rect", {40 + static_cast<int>(i) * 120, 300, 96, 96}}, {"tap", {{"goTo", shapes[i]}}}});
  json screens{{"icons", {{"elements", elements}}}};
  for (const auto& shape : shapes) screens[shape] = {{"elements", json::array()}};
  ScenarioDevice device(android, 540, 600, screens, "icons");

  auto png = adbScreencapSource(runner, device.serial)();
  ASSERT_TRUE(png);
  auto image = quarnel::vision::ImageUtils::imageFromData(bytesOf(png));
  ASSERT_TRUE(image);
  std::vector<std::uint64_t> hashes;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(shapes[i]);
    // The hash takes a box in fractions of the picture: the second icon starts at x 160 / 540,
    // about 0.296, and y 300 / 600, which is 0.5.
    const double x = (40 + i * 120) / 540.0, y = 300 / 600.0, w = 96 / 540.0, h = 96 / 600.0;
    auto hash = quarnel::vision::PerceptualHashService::pHash64(*image, quarnel::vision::NormalizedRect{x, y, w, h});
    ASSERT_TRUE(hash);
    // Compares with the hashes found so far, which over four icons covers all six pairs.
    for (auto other : hashes) EXPECT_LT(quarnel::vision::PerceptualHashService::similarity(*hash, other), 0.9);
    hashes.push_back(*hash);
    // at() takes the row first: 348 is 300 + 48, and the column is the icon's left edge plus 48.
    // The ring shows 255 there because a screen without a background is drawn on white.
    auto centre = image->pixels.at<cv::Vec4b>(348, 40 + static_cast<int>(i) * 120 + 48);
    EXPECT_EQ(centre[0], shapes[i] == "ringIcon" ? 255 : 90);  // a ring is hollow
  }

  // 328 is 40 + 2 * 120 + 48, the middle of the third icon.
  EXPECT_EQ(runner.runCommand("adb", {"-s", device.serial, "shell", "input", "tap", "328", "348"}).exitCode, 0);
  EXPECT_EQ(android.deviceState(device.serial)["screen"], "plusIcon");
}

// Bare glyphs read as characters to the text recogniser ("*", "+", ">"), and the annotated
// copy paints recognised lines out before contours are found; app icons drawn as a white glyph
// on a coloured tile, with room between them, are found as elements of their own.
TEST(StandInScreencap, TheVisionPipelineFindsEachTiledIconOfACapturedScreen) {
  TemporaryHome home;
  AndroidStandIn android;
  json elements{{{"id", "title"}, {"text", "Favourites"}, {"rect", {40, 60, 460, 80}}, {"fontSize", 40}}};
  // The star comes twice, so two equal icons must be found separately too.
  const std::vector<std::string> glyphs{"starIcon", "triangleIcon", "plusIcon", "starIcon"};
  // Tiles start at x 40, 148, 256 and 364; being 48 wide, they leave 60 pixels between them.
  auto tileAt = [](std::size_t i) { return std::array<int, 4>{40 + static_cast<int>(i) * 108, 300, 48, 48}; };
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    auto [x, y, w, h] = tileAt(i);
    elements.push_back({{"id", "tile" + std::to_string(i)}, {"shape", "roundedRectangle"}, {"fill", {30, 90, 200}},
                        {"rect", {x, y, w, h}}});
    // Listed after its tile so that it shows on top, and inset by 12 on all sides: 12 + 24 + 12 is
    // 48.
    elements.push_back({{"id", "glyph" + std::to_string(i)}, {"shape", glyphs[i]}, {"fill", {255, 255, 255}},
                        {"rect", {x + 12, y + 12, 24, 24}}});
  }
  ScenarioDevice device(android, 540, 600, {{"icons", {{"elements", elements}}}}, "icons");

  auto png = bytesOf(adbScreencapSource(runner, device.serial)());
  quarnel::vision::VisionService service;
  auto [annotated, lines] = service.recognizeText(png);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) { return line.text == "Favourites"; }));
  // Leaves its result in detectContoursObservations, so it has to run before the leaves are read.
  service.detectContours(*quarnel::vision::ImageUtils::pngData(annotated), lines,
                         quarnel::vision::NormalizedRect{0, 0, 1, 1});
  auto found = quarnel::vision::Contour::leaves(service.detectContoursObservations.value());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    auto [x, y, w, h] = tileAt(i);
    const quarnel::vision::NormalizedRect icon{x / 540.0, y / 600.0, w / 540.0, h / 600.0};
    // A match shares over 80% of the tile and is under one and a half times its size. Against a
    // tile of 2304 pixels, the 576 of its glyph are too few, and a box around two neighbours is
    // too large.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const quarnel::vision::Contour& c) {
      auto shared = c.boundingBox.intersection(icon);
      return shared && shared->area() > 0.8 * icon.area() && c.boundingBox.area() < 1.5 * icon.area();
    }));
  }
}

TEST(StandInScreencap, AScreenChangesAfterItsCountOfCapturesAndStartsCountingWhenEnteredAgain) {
  TemporaryHome home;
  AndroidStandIn android;
  json screens{
      {"analysed", {{"background", {250, 250, 250}}, {"afterScreencaps", {{"count", 2}, {"goTo", "changed"}}},
                    {"elements", {{{"id", "go"}, {"text", "Go"}, {"rect", {20, 20, 200, 80}}, {"fill", {0, 90, 200}}}}}}},
      {"changed", {{"background", {20, 20, 20}},
                   {"elements", {{{"id", "back"}, {"text", "Back"}, {"rect", {20, 20, 200, 80}},
                                  {"tap", {{"goTo", "analysed"}}}}}}}},
  };
  ScenarioDevice device(android, 240, 320, screens, "analysed");
  auto capture = adbScreencapSource(runner, device.serial);

  std::vector<std::string> shots;
  // The first two captures find 0 and 1 taken, below the count of 2; the third finds 2 and is
  // drawn after the change. "changed" has no rule of its own, so the fourth equals the third.
  for (int i = 0; i < 4; ++i) shots.push_back(bytesOf(capture()));
  EXPECT_EQ(shots[0], shots[1]);
  EXPECT_NE(shots[1], shots[2]);
  EXPECT_EQ(shots[2], shots[3]);  // and stays changed
  EXPECT_EQ(android.screencaps(device.serial),
            (std::vector<std::string>{"analysed", "analysed", "changed", "changed"}));

  // Entering the screen again gives it its two captures afresh.
  EXPECT_EQ(runner.runCommand("adb", {"-s", device.serial, "shell", "input", "tap", "100", "60"}).exitCode, 0);
  // Drops the earlier entries so the next check sees the new captures only; the capture count
  // lives in the device record, not in the log.
  android.clearLog(device.serial);
  for (int i = 0; i < 3; ++i) capture();
  EXPECT_EQ(android.screencaps(device.serial), (std::vector<std::string>{"analysed", "analysed", "changed"}));
}

TEST(StandInScreencap, TheHookGivesNothingWhenAdbPrintsNoScreen) {
  TemporaryHome home;
  AndroidStandIn android;
  // Starting the device does not look at shapes, so the unknown one comes to light only when it is
  // drawn.
  ScenarioDevice device(android, 100, 100, {{"s", {{"elements", {{{"rect", {0, 0, 50, 50}}, {"shape", "hexagon"}}}}}}}, "s");
  EXPECT_FALSE(adbScreencapSource(runner, device.serial)());  // the screencap fails loudly on the unknown shape
  // The source gives just an empty result, so the same command is run directly to see the exit
  // code and the message thrown by shapeNamed.
  auto result = runner.runCommand("adb", {"-s", device.serial, "exec-out", "screencap", "-p"});
  EXPECT_NE(result.exitCode, 0);
  EXPECT_NE(result.stderrText.find("unknown element shape hexagon"), std::string::npos);
  // A serial without a device ends the same way, with no image.
  EXPECT_FALSE(adbScreencapSource(runner, "emulator-9998")());
}

}  // namespace
}  // namespace quarnel::testing
