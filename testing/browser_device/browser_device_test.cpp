// The browser-backed stand-in device against a real app (the TodoMVC examples from npm, path in
// QUARNEL_TODOMVC_DIR) and a long page: what the engine sends must do on the page what it does
// on a phone, and what the engine reads back (screencaps, metrics, the tile grid) must show it.
// One browser serves the whole suite; each test starts from a fresh app.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "app/injection/adb_event_injector.hpp"
#include "app/platform/android_screen_metrics.hpp"
#include "app/platform/direct_stream/scrcpy_frame_source.hpp"
#include "app/platform/direct_stream/testing/capture_test_support.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "app/platform/process_runner.hpp"
#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "base/clock.hpp"
#include "testing/android/android_standin.hpp"
#include "testing/android/screencap_source.hpp"
#include "testing/browser_device/browser_device.hpp"
#include "testing/h264/h264_fixture.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const platform::ProcessRunner runner;
constexpr double kDensity = 2.625;
const std::string kTodo = "org.todomvc.vanillajs";
const std::string kLongPage = "org.example.longpage";
const std::string kBands = "org.example.bands";
const std::string kLeaving = "org.example.leaving";

fs::path todoExample() {
  const char* folder = std::getenv("QUARNEL_TODOMVC_DIR");
  if (!folder || !*folder) return {};
  return fs::path(folder) / "examples/vanillajs/index.html";
}

// Rows of text as tall as the page is long: the scroll offset is what a test reads back.
std::string longPage() {
  std::string rows;
  for (int i = 0; i < 400; ++i) rows += "<p style='height:60px;margin:0'>Row " + std::to_string(i) + "</p>";
  return "<!doctype html><html><body style='margin:0;font:20px sans-serif'>" + rows + "</body></html>";
}

// Bands of colour 400 CSS pixels tall: where the screen is on the page shows in its pixels.
const std::vector<std::array<int, 3>> kBandColours{{200, 0, 0}, {0, 160, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}, {200, 0, 200}};
std::string bandsPage() {
  std::string bands;
  for (const auto& [r, g, b] : kBandColours)
    bands += "<div style='height:400px;background:rgb(" + std::to_string(r) + "," + std::to_string(g) + "," +
             std::to_string(b) + ")'></div>";
  return "<!doctype html><html><body style='margin:0'>" + bands + "</body></html>";
}

// A page that asks before it is left, as an editor with unsaved changes does. Browsers ask
// only once the person has touched the page.
std::string leavingPage() {
  return "<!doctype html><html><body style='margin:0;font:20px sans-serif'><p id='unsaved'>Unsaved draft</p>"
         "<script>addEventListener('beforeunload', e => { e.preventDefault(); e.returnValue = ''; });</script>"
         "</body></html>";
}

// The colour at device pixel (x, y) of a PNG screencap, as R, G, B.
std::array<int, 3> colourAt(const std::string& png, int x, int y) {
  auto picture = h264::decodePng(png);
  const auto* pixel = &picture.bgra.at((static_cast<std::size_t>(y) * picture.width + x) * 4);
  return {pixel[2], pixel[1], pixel[0]};
}

std::pair<int, int> pngSize(const std::string& png) {
  auto word = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  return png.size() > 24 ? std::pair{word(16), word(20)} : std::pair{0, 0};
}

std::string bytesOrEmpty(const std::optional<injection::ScreenImage>& image) {
  return image ? std::string(image->begin(), image->end()) : std::string();
}

class BrowserDevice : public ::testing::Test {
 protected:
  static inline TemporaryHome* home = nullptr;
  static inline AndroidStandIn* android = nullptr;
  static inline std::string serial;

  static void SetUpTestSuite() {
    home = new TemporaryHome;
    android = new AndroidStandIn;
    auto page = android->stateFolder() / "long.html";
    std::ofstream(page) << longPage();
    std::ofstream(android->stateFolder() / "bands.html") << bandsPage();
    std::ofstream(android->stateFolder() / "leaving.html") << leavingPage();
    auto avd = AndroidStandIn::uniqueAVDName("Browser");
    auto fileOf = [&](const char* name) { return "file://" + (android->stateFolder() / name).string(); };
    json scenario{{"kind", "browser"}, {"width", 1080}, {"height", 2400}, {"density", kDensity},
                  {"packages", {{kTodo, {{"url", "file://" + todoExample().string()}}},
                                {kLongPage, {{"url", "file://" + page.string()}}},
                                {kBands, {{"url", fileOf("bands.html")}}},
                                {kLeaving, {{"url", fileOf("leaving.html")}}}}},
                  {"startPackage", kTodo}};
    android->defineAVD(avd, {{"scenario", android->writeScenario("browser.json", scenario)},
                             {"scrcpy", {{"frames", "screen"}}}});
    android->startEmulatorProcess(avd);
    if (auto found = android->waitForDevice(avd)) serial = *found;
    // Booted once the browser is up with the start page open; generous for a loaded machine.
    for (int poll = 0; poll < 1200 && !serial.empty(); ++poll) {
      if (runner.runCommand("adb", {"-s", serial, "shell", "getprop", "sys.boot_completed"}).stdoutText == "1\n") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    serial.clear();
  }
  static void TearDownTestSuite() {
    delete android;
    delete home;
  }

  void SetUp() override {
    ASSERT_FALSE(todoExample().empty()) << "QUARNEL_TODOMVC_DIR is not set (scripts/checks/browser-device.sh sets it)";
    ASSERT_FALSE(serial.empty()) << "the browser device did not boot";
    ASSERT_EQ(adb({"shell", "am", "force-stop", kTodo}).exitCode, 0);
    ASSERT_EQ(adb({"shell", "monkey", "-p", kTodo, "-c", "android.intent.category.LAUNCHER", "1"}).exitCode, 0);
  }

  static platform::ShellCommandResult adb(std::vector<std::string> args) {
    args.insert(args.begin(), {"-s", serial});
    return runner.runCommand("adb", args);
  }
  static void shell(std::vector<std::string> words) {
    words.insert(words.begin(), "shell");
    auto result = adb(words);
    ASSERT_EQ(result.exitCode, 0) << result.stderrText;
  }
  static json onPage(const std::string& expression) {
    return browser::PageSession(android->deviceState(serial)).evaluate(expression);
  }
  // The centre of the first element matching `selector`, in device pixels.
  static std::pair<std::string, std::string> centreOf(const std::string& selector) {
    auto box = onPage("(() => { const r = document.querySelector('" + selector +
                      "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    return {std::to_string(std::lround(box[0].get<double>() * kDensity)),
            std::to_string(std::lround(box[1].get<double>() * kDensity))};
  }
  static void tap(const std::string& selector) {
    auto [x, y] = centreOf(selector);
    shell({"input", "tap", x, y});
  }
  static std::string screencap() {
    auto result = adb({"exec-out", "screencap", "-p"});
    return result.stdoutData.value_or(std::string());
  }
  // What text recognition reads on a fresh screencap, one line per recognised line.
  static std::string screenText() {
    vision::VisionService service;
    std::string text;
    for (const auto& line : service.recognizeText(screencap()).second) text += line.text + "\n";
    return text;
  }
  static void addTodo(const std::string& words) {
    tap("#new-todo");
    shell({"input", "text", words});
    shell({"input", "keyevent", "66"});
  }
  // Resolves once the page has not scrolled for a dozen frames: a fling has run out.
  static double settledScrollY() {
    return onPage("new Promise(done => { let last = -1, still = 0; const frame = () => {"
                  " if (scrollY === last) { if (++still >= 12) return done(scrollY); } else { still = 0; last = scrollY; }"
                  " requestAnimationFrame(frame); }; requestAnimationFrame(frame); })")
        .get<double>();
  }
};

TEST_F(BrowserDevice, AddsATodoFromATapTextAndEnterAndATapOnItsToggleCompletesIt) {
  addTodo("Buy%smilk");
  EXPECT_EQ(onPage("[...document.querySelectorAll('#todo-list label')].map(l => l.textContent).join('|')"), "Buy milk");
  auto text = screenText();
  EXPECT_NE(text.find("Buy milk"), std::string::npos) << text;
  EXPECT_NE(text.find("1 item left"), std::string::npos) << text;

  auto before = screencap();
  tap("#todo-list li .toggle");
  EXPECT_EQ(onPage("document.querySelectorAll('#todo-list li.completed').length"), 1);
  EXPECT_EQ(onPage("document.querySelector('#todo-count').innerText"), "0 items left");
  EXPECT_NE(screencap(), before);
}

TEST_F(BrowserDevice, ForceStopLeavesAFreshPageWithTheAppsStorageCleared) {
  addTodo("Buy%smilk");
  ASSERT_EQ(onPage("document.querySelectorAll('#todo-list li').length"), 1);
  shell({"am", "force-stop", kTodo});
  EXPECT_EQ(onPage("location.href"), "about:blank");
  EXPECT_NE(adb({"shell", "dumpsys", "window"}).stdoutText.find("mCurrentFocus=Window{3b2a1c u0 com.google.android.apps.nexuslauncher/"),
            std::string::npos);
  shell({"input", "keyevent", "4"});  // nothing to go back to
  EXPECT_EQ(onPage("location.href"), "about:blank");

  shell({"monkey", "-p", kTodo, "-c", "android.intent.category.LAUNCHER", "1"});
  EXPECT_EQ(onPage("document.querySelectorAll('#todo-list li').length"), 0);
  EXPECT_NE(adb({"shell", "dumpsys", "window"}).stdoutText.find("mCurrentFocus=Window{3b2a1c u0 " + kTodo + "/"),
            std::string::npos);
}

TEST_F(BrowserDevice, KeysEditTheFocusedFieldAndBackReturnsToThePreviousPage) {
  tap("#new-todo");
  shell({"input", "text", "Buy"});
  shell({"input", "keyevent", "67"});
  EXPECT_EQ(onPage("document.activeElement.value"), "Bu");
  shell({"input", "keycombination", "113", "29"});
  shell({"input", "keyevent", "67"});
  EXPECT_EQ(onPage("document.activeElement.value"), "");
  shell({"cmd", "clipboard", "set-text", "'Café au lait'"});
  shell({"input", "keyevent", "279"});
  EXPECT_EQ(onPage("document.activeElement.value"), "Café au lait");

  auto longPageUrl = "file://" + (android->stateFolder() / "long.html").string();
  auto started = adb({"shell", "am", "start", "-a", "android.intent.action.VIEW", "-d", longPageUrl});
  ASSERT_EQ(started.exitCode, 0) << started.stderrText;
  EXPECT_EQ(started.stdoutText, "Starting: Intent { act=android.intent.action.VIEW dat=" + longPageUrl + " }\n");
  EXPECT_EQ(onPage("location.href"), longPageUrl);
  shell({"input", "keyevent", "4"});
  EXPECT_EQ(onPage("new Promise(done => { const check = () => location.href.endsWith('index.html') ? done(true)"
                   " : setTimeout(check, 10); check(); })"),
            true);
}

TEST_F(BrowserDevice, ASwipeScrollsByItsLengthAndAFastOneFlingsFurther) {
  shell({"monkey", "-p", kLongPage, "-c", "android.intent.category.LAUNCHER", "1"});
  const double length = 1200 / kDensity;  // CSS pixels of a swipe from y 1800 to y 600
  struct Case {
    const char* duration;
    double least, most;
  } cases[] = {
      {"2000", 0.85 * length, 1.15 * length},  // slow: the page follows the finger, little fling
      {"120", 1.5 * length, 1e9},              // fast: momentum carries the page on
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.duration);
    onPage("scrollTo(0, 0); true");
    shell({"input", "swipe", "540", "1800", "540", "600", each.duration});
    auto scrolled = settledScrollY();
    std::cout << "swipe of " << length << " CSS px in " << each.duration << " ms: scrolled " << scrolled << "\n";
    EXPECT_GE(scrolled, each.least);
    EXPECT_LE(scrolled, each.most);
  }
}

// After a scroll the engine must see the screen the person sees, or its taps land off by the
// scroll offset.
TEST_F(BrowserDevice, AScreencapShowsThePageWhereItIsScrolledTo) {
  shell({"monkey", "-p", kBands, "-c", "android.intent.category.LAUNCHER", "1"});
  struct Case {
    int scrollY;        // CSS pixels
    int topBand, bottomBand;  // the bands at the screen's first and last rows
  } cases[] = {{0, 0, 2}, {800, 2, 4}, {1000, 2, 4}, {1486, 3, 5}};  // 1486: the page's end, 2400 − 914
  for (const auto& each : cases) {
    SCOPED_TRACE(each.scrollY);
    onPage("scrollTo(0, " + std::to_string(each.scrollY) + "); scrollY");
    auto png = screencap();
    ASSERT_EQ(pngSize(png), (std::pair{1080, 2400}));
    EXPECT_EQ(colourAt(png, 540, 5), kBandColours[each.topBand]);
    EXPECT_EQ(colourAt(png, 540, 2394), kBandColours[each.bottomBand]);
  }
  // What a swipe scrolled shows too.
  onPage("scrollTo(0, 0); true");
  shell({"input", "swipe", "540", "1800", "540", "600", "2000"});
  auto scrolled = settledScrollY();
  ASSERT_GT(scrolled, 100);
  auto png = screencap();
  // The screen row at the middle of a band, away from the edges where rounding could tell.
  int onPage = static_cast<int>(std::lround(scrolled));
  int row = (200 - onPage % 400 + 400) % 400;
  EXPECT_EQ(colourAt(png, 540, static_cast<int>(row * kDensity)), kBandColours[static_cast<std::size_t>((onPage + row) / 400)])
      << "scrolled " << scrolled;
}

// A page that asks before it is left gets no answer from anyone on a phone: the app is
// stopped or replaced all the same, and the device answers in its usual time.
TEST_F(BrowserDevice, APageThatAsksBeforeItIsLeftNeverHoldsTheDevice) {
  using clock = std::chrono::steady_clock;
  const auto usual = std::chrono::seconds(20);  // well under the DevTools time-out of 60 s
  auto openAndTouch = [&] {
    shell({"monkey", "-p", kLeaving, "-c", "android.intent.category.LAUNCHER", "1"});
    auto [x, y] = centreOf("#unsaved");
    shell({"input", "tap", x, y});
  };
  auto leavingUrl = "file://" + (android->stateFolder() / "leaving.html").string();

  openAndTouch();
  auto started = clock::now();
  shell({"am", "force-stop", kLeaving});
  EXPECT_LT(clock::now() - started, usual);
  EXPECT_EQ(onPage("location.href"), "about:blank");

  openAndTouch();
  auto longPageUrl = "file://" + (android->stateFolder() / "long.html").string();
  started = clock::now();
  shell({"am", "start", "-a", "android.intent.action.VIEW", "-d", longPageUrl});
  EXPECT_LT(clock::now() - started, usual);
  EXPECT_EQ(onPage("location.href"), longPageUrl);
}

// The page leaves on its own after the command that touched it has ended: the question comes
// up with no command waiting, and the next screencap must still answer with the next page.
TEST_F(BrowserDevice, APageThatLeavesOnItsOwnAfterAskingNeverHoldsTheScreencap) {
  using clock = std::chrono::steady_clock;
  const auto usual = std::chrono::seconds(20);
  auto openAndTouch = [&] {
    shell({"monkey", "-p", kLeaving, "-c", "android.intent.category.LAUNCHER", "1"});
    auto [x, y] = centreOf("#unsaved");
    shell({"input", "tap", x, y});
  };
  auto leavingUrl = "file://" + (android->stateFolder() / "leaving.html").string();
  openAndTouch();
  ASSERT_EQ(onPage("location.href"), leavingUrl);
  auto bandsUrl = "file://" + (android->stateFolder() / "bands.html").string();
  onPage("setTimeout(() => { location.href = '" + bandsUrl + "'; }, 0); true");
  auto started = clock::now();
  auto png = screencap();
  EXPECT_LT(clock::now() - started, usual);
  EXPECT_EQ(pngSize(png), (std::pair{1080, 2400}));
  // Bounded on the page: a page that never leaves fails here, saying so.
  EXPECT_EQ(onPage("new Promise(done => { const until = Date.now() + 20000; const check = () =>"
                   " location.href.endsWith('bands.html') ? done(true) : Date.now() > until ? done(location.href)"
                   " : setTimeout(check, 10); check(); })"),
            true)
      << "the page did not leave for bands.html within 20 s";
}

TEST_F(BrowserDevice, AnswersScreenQueriesFromTheViewportAndPackagesFromTheScenario) {
  EXPECT_EQ(adb({"shell", "wm", "size"}).stdoutText, "Physical size: 1080x2400\n");
  EXPECT_EQ(onPage("[innerWidth, innerHeight, devicePixelRatio]"), json({411, 914, kDensity}));
  auto size = platform::AndroidScreenMetrics::screenSize(runner, serial);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1080);
  EXPECT_EQ(size->height, 2400);
  auto insets = platform::AndroidScreenMetrics::stableInsets(runner, serial);
  ASSERT_TRUE(insets);
  EXPECT_EQ(*insets, (platform::StableInsetsPayload{1080, 2400, 0, 0, 0, 0}));
  EXPECT_EQ(adb({"shell", "pm", "list", "packages"}).stdoutText,
            "package:" + kBands + "\npackage:" + kLeaving + "\npackage:" + kLongPage + "\npackage:" + kTodo + "\n");
  EXPECT_EQ(adb({"shell", "pm", "list", "packages", "todomvc"}).stdoutText, "package:" + kTodo + "\n");
  auto unknown = adb({"shell", "monkey", "-p", "com.example.none", "-c", "android.intent.category.LAUNCHER", "1"});
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_NE(unknown.stdoutText.find("No activities found"), std::string::npos);

  auto png = bytesOrEmpty(adbScreencapSource(runner, serial)());
  ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(pngSize(png), (std::pair{1080, 2400}));
}

TEST_F(BrowserDevice, TheProductsInjectorTapsTypesAndEntersIntoTheApp) {
  const platform::DelayConfiguration delays;
  base::ManualClock clock;
  platform::PlatformCommandRouter router{runner, delays, clock};
  injection::ADBEventInjector injector{runner, delays, clock, router};
  router.currentPlatform = platform::TargetPlatform::android;
  injector.setIdentity(injection::InjectorIdentity::emulator(android->deviceState(serial)["avdName"].get<std::string>()));
  injector.setBoundSerial(serial);
  ASSERT_TRUE(injector.bind());
  ASSERT_TRUE(injector.deviceScreenSize());
  EXPECT_EQ(injector.deviceScreenSize()->width, 1080);

  auto box = onPage("(() => { const r = document.querySelector('#new-todo').getBoundingClientRect();"
                    " return [r.x / innerWidth, r.y / innerHeight, r.width / innerWidth, r.height / innerHeight]; })()");
  injector.tap(base::NormalizedRect{box[0], box[1], box[2], box[3]});
  injector.type("Buy milk");
  injector.simulateEnterKeyPress();
  EXPECT_EQ(onPage("[...document.querySelectorAll('#todo-list label')].map(l => l.textContent).join('|')"), "Buy milk");
}

std::set<std::string> wordsOf(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

TEST_F(BrowserDevice, TheTileGridOfAScreencapReadsThePlaceholderAndTheFooter) {
  addTodo("Buy%smilk");
  // The field keeps its focus after Enter, and its blinking caret stands on the placeholder's
  // first letter in some frames and not in others; this case is about what the grid reads.
  onPage("document.activeElement.blur(); true");
  auto png = screencap();
  vision::VisionService service;
  auto [annotated, lines] = service.recognizeText(png);
  service.detectContours(*vision::ImageUtils::pngData(annotated), lines, vision::NormalizedRect{0, 0, 1, 1});
  auto [grid, tiles] = vision::ImageUtils::makeGridImageAsync(png, service.detectContoursObservations.value(), 1600,
                                                              vision::ImageUtils::kNoScreenBackingScaleFactor);
  ASSERT_TRUE(tiles);
  std::string tileText;
  for (const auto& tile : *tiles)
    if (tile.contour.ocrResult) tileText += tile.contour.ocrResult->text + "\n";
  // The filters are read only in part (the outlined "All" is not), so they count in the
  // figure below rather than here.
  for (const char* expected : {"What needs to be done?", "1 item left", "Buy milk"})
    EXPECT_NE(tileText.find(expected), std::string::npos) << expected << " not in\n" << tileText;

  // The figure: how many of the words the page shows the grid reads.
  auto pageWords = wordsOf(onPage("document.body.innerText + ' ' + document.querySelector('#new-todo').placeholder")
                               .get<std::string>());
  auto tileWords = wordsOf(tileText);
  std::size_t found = 0;
  std::string missed;
  for (const auto& word : pageWords) {
    if (tileWords.contains(word)) ++found;
    else missed += " " + word;
  }
  RecordProperty("words_found", static_cast<int>(found));
  RecordProperty("words_on_page", static_cast<int>(pageWords.size()));
  std::cout << "tile grid: " << found << " of " << pageWords.size() << " page words found in " << tiles->size() << " tiles; missed:" << missed << "\n";
  EXPECT_GE(found * 2, pageWords.size());
}

// The screen stream: the feeder encodes the page's screencaps with libx264 as the real server
// encodes the display, and the product's scrcpy source decodes what the page shows.
TEST_F(BrowserDevice, TheScreenStreamCarriesThePageAsItIsNow) {
  addTodo("Buy%smilk");
  auto resources = home->root() / "Resources";
  fs::create_directories(resources);
  std::ofstream(resources / "scrcpy-server-v4.0") << "stand-in server file";
  ScopedEnvironment resourcesDir("QUARNEL_RESOURCES_DIR", resources.string());
  base::ManualClock clock;
  platform::direct_stream::internal::SteppedExecutor executor{clock};
  std::vector<platform::direct_stream::PixelBufferRef> frames;
  std::vector<std::string> failures;
  bool started = false;
  auto source = platform::direct_stream::ScrcpyFrameSource::make(runner, serial, 25, executor, clock);
  source->start([&](platform::direct_stream::PixelBufferRef frame) { frames.push_back(std::move(frame)); },
                [&](const std::string& text) { failures.push_back(text); },
                [&](std::exception_ptr) { started = true; });
  // Manual time at the pace of real time: a screencap of the page takes a second or more, and
  // the decoder hands a picture over when the next one begins.
  for (int step = 0; step < 900 && frames.size() < 2; ++step) {
    executor.runDue();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    executor.advance(std::chrono::milliseconds(100));
  }
  source->stop();
  ASSERT_TRUE(started);
  ASSERT_GE(frames.size(), 2u) << (failures.empty() ? std::string("no failure") : failures.front());
  const auto& frame = *frames.back();
  ASSERT_EQ(frame.width, 1080);
  ASSERT_EQ(frame.height, 2400);
  const auto now = h264::decodePng(screencap());
  // Sharp coloured text through 4:2:0 chroma and the encoder's quantisation: about 5.6 levels a
  // channel on this page. What the frame shows is checked by text recognition below.
  EXPECT_LT(h264::meanAbsoluteDifference(frame.bgra, now.bgra), 8.0);
  // Text recognition reads the item off the decoded frame as it does off a screencap.
  const auto framePng = vision::ImageUtils::pngData(vision::Image::fromPixels(
      cv::Mat(frame.height, frame.width, CV_8UC4, const_cast<std::uint8_t*>(frame.bgra.data())).clone()));
  ASSERT_TRUE(framePng);
  std::string text;
  for (const auto& line : vision::VisionService().recognizeText(*framePng).second) text += line.text + "\n";
  EXPECT_NE(text.find("Buy milk"), std::string::npos) << text;
}

// A browser that cannot start leaves no device behind that would look booted, and says why.
TEST(BrowserDeviceStart, ABrowserThatDoesNotStartEndsTheEmulatorAndItsDevice) {
  TemporaryHome home;
  AndroidStandIn android;
  auto avd = AndroidStandIn::uniqueAVDName("Broken");
  android.defineAVD(avd, {{"scenario", android.writeScenario("broken.json", {{"kind", "browser"}, {"packages", json::object()}})}});
  setenv("QUARNEL_CHROMIUM", "/bin/false", 1);
  auto emulator = runner.runCommand("emulator", {"-avd", avd, "-no-snapshot", "-no-window"});
  unsetenv("QUARNEL_CHROMIUM");
  EXPECT_NE(emulator.exitCode, 0);
  EXPECT_NE(emulator.stderrText.find("Chromium ended before its DevTools server listened"), std::string::npos)
      << emulator.stderrText;
  EXPECT_EQ(runner.runCommand("adb", {"devices"}).stdoutText, "List of devices attached\n\n");
}

}  // namespace
}  // namespace quarnel::testing
