#include "testing/browser_device/browser_device.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testing/browser_device/devtools_client.hpp"

namespace quarnel::testing::browser {
namespace fs = std::filesystem;
using android::ShellOutcome;
using nlohmann::json;

bool isBrowserScenario(const json& scenario) {
  return scenario.is_object() && scenario.value("kind", std::string()) == "browser";
}

bool isBrowserDevice(const json& device) { return device.is_object() && device.contains("browser"); }

int Viewport::cssWidth() const { return static_cast<int>(std::floor(width / density)); }
int Viewport::cssHeight() const { return static_cast<int>(std::floor(height / density)); }

Viewport viewportOf(const json& scenario) {
  Viewport viewport{scenario.value("width", 1080), scenario.value("height", 2400), scenario.value("density", 2.625)};
  if (viewport.width <= 0 || viewport.height <= 0 || !(viewport.density > 0))
    throw std::runtime_error("browser scenario: width, height and density must be positive");
  return viewport;
}

namespace {

fs::path chromiumPath() {
  if (const char* chosen = std::getenv("QUARNEL_CHROMIUM"); chosen && *chosen) return chosen;
  // The program itself rather than Debian's wrapper script, whose flag files could turn
  // networking features back on.
  for (const char* candidate : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
    if (::access(candidate, X_OK) == 0) return candidate;
  throw std::runtime_error("Chromium is not installed (scripts/packages/browser_device.txt lists it)");
}

std::vector<std::string> chromiumArguments(const fs::path& profile, const Viewport& viewport) {
  return {"--headless",
          "--no-sandbox",  // tests run as root, where Chromium refuses its sandbox
          "--disable-gpu",
          "--disable-dev-shm-usage",
          "--user-data-dir=" + profile.string(),
          "--remote-debugging-address=127.0.0.1",
          "--remote-debugging-port=0",
          "--window-size=" + std::to_string(viewport.cssWidth()) + "," + std::to_string(viewport.cssHeight()),
          "--hide-scrollbars",
          // Pixels as the page asks for them, whatever display profile the machine has.
          "--force-color-profile=srgb",
          "--mute-audio",
          "--no-first-run",
          "--no-default-browser-check",
          "--no-pings",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--disable-default-apps",
          "--disable-extensions",
          "--disable-breakpad",
          "--disable-crash-reporter",
          "--disable-domain-reliability",
          "--disable-client-side-phishing-detection",
          "--metrics-recording-only",
          "--safebrowsing-disable-auto-update",
          "--password-store=basic",
          "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,"
          "CertificateTransparencyComponentUpdater,InterestFeedContentSuggestions",
          "about:blank"};
}

std::string tailOf(const fs::path& log) {
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// Chromium writes the port it chose and the browser's WebSocket path to this file once its
// DevTools server listens.
std::optional<std::pair<int, std::string>> activePort(const fs::path& profile) {
  std::ifstream in(profile / "DevToolsActivePort");
  std::string port, path;
  if (!std::getline(in, port) || !std::getline(in, path) || port.empty() || !path.starts_with("/")) return std::nullopt;
  return std::pair{std::stoi(port), path};
}

std::string attach(DevToolsClient& client, const std::string& targetId) {
  return client.call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}).at("sessionId");
}

}  // namespace

BrowserDevice::BrowserDevice(const std::string& serial, const json& scenario) {
  auto viewport = viewportOf(scenario);
  auto program = chromiumPath();
  profile_ = android::stateRoot() / "devices" / (serial + ".browser");
  fs::remove_all(profile_);
  fs::create_directories(profile_);
  auto log = profile_.string() + ".log";
  auto words = chromiumArguments(profile_, viewport);
  std::string programText = program.string();
  std::vector<char*> argv{programText.data()};
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start Chromium: fork failed");
  if (pid_ == 0) {
    // The browser must not outlive the device, however the device ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    ::execv(programText.c_str(), argv.data());
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::optional<std::pair<int, std::string>> endpoint;
  while (!(endpoint = activePort(profile_))) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("Chromium ended before its DevTools server listened: " + tailOf(log));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      throw std::runtime_error("Chromium's DevTools server did not listen within 60 s: " + tailOf(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  port_ = endpoint->first;
  path_ = endpoint->second;
  holder_ = std::make_unique<DevToolsClient>(port_, path_);
  for (const auto& target : holder_->call("Target.getTargets").at("targetInfos"))
    if (target.value("type", std::string()) == "page") {
      targetId_ = target.at("targetId");
      break;
    }
  if (targetId_.empty()) targetId_ = holder_->call("Target.createTarget", {{"url", "about:blank"}}).at("targetId");
  auto session = attach(*holder_, targetId_);
  // Not a mobile layout: pages without a viewport tag would be laid out 980 px wide and
  // shrunk, which no phone app looks like.
  holder_->call("Emulation.setDeviceMetricsOverride",
                {{"width", viewport.cssWidth()}, {"height", viewport.cssHeight()},
                 {"deviceScaleFactor", viewport.density}, {"mobile", false}},
                session);
  holder_->call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 1}}, session);
  // Chromium hands a page's question to the sessions that have the Page domain on when it
  // comes up; one that comes up with none waits for an answer that can never be given, and the
  // page takes no command meanwhile. This session has it on for as long as the device runs.
  holder_->call("Page.enable", json::object(), session);
  // The thread takes no signal: the device's process waits for its own in the main thread
  // (sigwait), and a signal delivered here would end it without its clean-up.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &previous);
  answerer_ = std::thread([holder = holder_.get()] {
    try {
      holder->answerLeavingQuestions();
    } catch (const DevToolsError&) {
      // The browser went away while answering; the device is ending.
    }
  });
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

BrowserDevice::~BrowserDevice() {
  if (answerer_.joinable()) {
    holder_->interrupt();
    answerer_.join();
  }
  holder_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code error;
  fs::remove_all(profile_, error);
  fs::remove(profile_.string() + ".log", error);
}

json BrowserDevice::record() const {
  return {{"pid", pid_}, {"port", port_}, {"path", path_}, {"targetId", targetId_}};
}

PageSession::PageSession(const json& device, int timeoutSeconds) {
  if (!isBrowserDevice(device)) throw std::runtime_error("the browser of this device has not started yet");
  const auto& browser = device["browser"];
  client_ = std::make_unique<DevToolsClient>(browser.at("port").get<int>(), browser.at("path").get<std::string>(),
                                             timeoutSeconds);
  session_ = attach(*client_, browser.at("targetId"));
}

PageSession::~PageSession() = default;

json PageSession::call(const std::string& method, const json& params) { return client_->call(method, params, session_); }

json PageSession::evaluate(const std::string& expression) {
  auto result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  if (result.contains("exceptionDetails"))
    throw DevToolsError("page script failed: " + result["exceptionDetails"].value("text", std::string()) + " " +
                        result["exceptionDetails"].value("exception", json::object()).value("description", std::string()));
  return result.at("result").value("value", json());
}

void PageSession::navigate(const std::string& url) {
  auto result = call("Page.navigate", {{"url", url}});
  if (result.contains("errorText") && !result["errorText"].get<std::string>().empty())
    throw DevToolsError("cannot open " + url + ": " + result["errorText"].get<std::string>());
  // The answer comes once the new document is committed; its load may still be under way,
  // and a script's context can be replaced once more by a redirect.
  std::string lastError;
  for (int attempt = 0; attempt < 20; ++attempt) {
    try {
      evaluate("new Promise(done => document.readyState === 'complete' ? done(true)"
               " : addEventListener('load', () => done(true), {once: true}))");
      return;
    } catch (const DevToolsError& error) {
      lastError = error.what();
    }
  }
  throw DevToolsError("page " + url + " did not load: " + lastError);
}

namespace {

std::string decodeBase64(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    auto index = alphabet.find(c);
    if (index == std::string::npos) continue;
    value = (value << 6) | static_cast<unsigned>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

struct CssPoint {
  double x, y;
};

CssPoint cssPoint(const Viewport& viewport, const std::string& x, const std::string& y) {
  return {std::stod(x) / viewport.density, std::stod(y) / viewport.density};
}

// `at`: when the event happened, in seconds since the epoch. The page's gesture handling
// reads a fling's speed from these times, so they are the times the moves were due rather than
// the times a loaded machine got to send them.
void touch(PageSession& page, const std::string& type, std::optional<CssPoint> point, std::optional<double> at = {}) {
  json points = json::array();
  if (point) points.push_back({{"x", point->x}, {"y", point->y}});
  json params{{"type", type}, {"touchPoints", points}};
  if (at) params["timestamp"] = *at;
  page.call("Input.dispatchTouchEvent", params);
}

// Android's `input swipe`: the finger goes down, moves evenly over the duration with a move
// every frame, and lifts; the page's own gesture handling turns that into a scroll and, when
// the finger was still moving fast, a fling.
void swipe(PageSession& page, CssPoint from, CssPoint to, int durationMs) {
  using clock = std::chrono::steady_clock;
  int steps = std::max(1, durationMs / 16);
  double startedAt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  touch(page, "touchStart", from, startedAt);
  auto start = clock::now();
  for (int step = 1; step <= steps; ++step) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(durationMs * step / steps));
    double t = static_cast<double>(step) / steps;
    touch(page, "touchMove", CssPoint{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t},
          startedAt + durationMs * t / 1000.0);
  }
  touch(page, "touchEnd", std::nullopt, startedAt + durationMs / 1000.0);
}

struct Key {
  const char* key;
  const char* code;
  int windowsCode;
  const char* text;
};

std::optional<Key> keyOf(int androidCode) {
  switch (androidCode) {
    case 66: return Key{"Enter", "Enter", 13, "\r"};
    case 67: return Key{"Backspace", "Backspace", 8, ""};
    case 112: return Key{"Delete", "Delete", 46, ""};
    case 61: return Key{"Tab", "Tab", 9, ""};
    case 111: return Key{"Escape", "Escape", 27, ""};
    case 122: return Key{"Home", "Home", 36, ""};
    case 123: return Key{"End", "End", 35, ""};
    case 19: return Key{"ArrowUp", "ArrowUp", 38, ""};
    case 20: return Key{"ArrowDown", "ArrowDown", 40, ""};
    case 21: return Key{"ArrowLeft", "ArrowLeft", 37, ""};
    case 22: return Key{"ArrowRight", "ArrowRight", 39, ""};
    default: return std::nullopt;
  }
}

void pressKey(PageSession& page, const Key& key, int modifiers = 0, const json& commands = json::array()) {
  json down{{"type", *key.text ? "keyDown" : "rawKeyDown"}, {"key", key.key}, {"code", key.code},
            {"windowsVirtualKeyCode", key.windowsCode}, {"modifiers", modifiers}};
  if (*key.text) down["text"] = key.text;
  if (!commands.empty()) down["commands"] = commands;
  page.call("Input.dispatchKeyEvent", down);
  page.call("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", key.key}, {"code", key.code},
                                       {"windowsVirtualKeyCode", key.windowsCode}, {"modifiers", modifiers}});
}

const std::string kLauncher = "com.google.android.apps.nexuslauncher";

json packagesOf(const json& scenario) { return scenario.value("packages", json::object()); }

std::string startPageOf(const json& scenario, const std::string& package) {
  return packagesOf(scenario).at(package).at("url").get<std::string>();
}

// "scheme://host[:port]" of a URL; "file://" for files, which share one origin.
std::string originOf(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return {};
  if (url.compare(0, scheme, "file") == 0) return "file://";
  auto end = url.find('/', scheme + 3);
  return url.substr(0, end);
}

// A fresh page, as an app process starts afresh: the package's stored data is gone, the
// page is blank and BACK has nowhere to go.
void stopPackage(PageSession& page, json& device, const json& scenario, const std::string& package) {
  auto origin = originOf(startPageOf(scenario, package));
  if (origin == "file://") {
    // File pages are an opaque origin to the storage service: their storage is cleared from
    // a page of their own.
    auto current = page.evaluate("location.href").get<std::string>();
    if (!current.starts_with("file://")) page.navigate(startPageOf(scenario, package));
    page.evaluate("localStorage.clear(); sessionStorage.clear(); true");
  } else if (!origin.empty()) {
    page.call("Storage.clearDataForOrigin", {{"origin", origin}, {"storageTypes", "all"}});
  }
  page.navigate("about:blank");
  page.call("Page.resetNavigationHistory");
  if (device.value("foregroundPackage", std::string()) == package) device["foregroundPackage"] = kLauncher;
}

void launchPackage(PageSession& page, json& device, const json& scenario, const std::string& package) {
  page.navigate(startPageOf(scenario, package));
  device["foregroundPackage"] = package;
}

std::string focusedWindowLines(const json& device) {
  auto package = device.value("foregroundPackage", kLauncher);
  return "  mCurrentFocus=Window{3b2a1c u0 " + package + "/" + package + ".MainActivity}\n"
         "  mFocusedApp=ActivityRecord{9f8e7d u0 " + package + "/.MainActivity t12}\n";
}

// The focused element when it takes text, as `dumpsys input_method` names the served view.
std::string focusedEditor(PageSession& page) {
  auto id = page.evaluate(
      "(() => { const e = document.activeElement;"
      " if (!e || e === document.body) return '';"
      " const editable = e.isContentEditable || e.tagName === 'TEXTAREA' ||"
      "   (e.tagName === 'INPUT' && !['checkbox','radio','button','submit','reset','range','color','file','image']"
      "     .includes(e.type));"
      " return editable ? (e.id || e.name || e.tagName.toLowerCase()) : ''; })()");
  return id.is_string() ? id.get<std::string>() : std::string();
}

ShellOutcome runInput(PageSession& page, json& device, const Viewport& viewport, const std::vector<std::string>& argv) {
  auto verb = argv.size() > 1 ? argv[1] : std::string();
  if (verb == "tap" && argv.size() == 4) {
    auto point = cssPoint(viewport, argv[2], argv[3]);
    touch(page, "touchStart", point);
    touch(page, "touchEnd", std::nullopt);
    return {};
  }
  if (verb == "swipe" && (argv.size() == 6 || argv.size() == 7)) {
    int duration = argv.size() == 7 ? std::stoi(argv[6]) : 300;  // Android's default
    swipe(page, cssPoint(viewport, argv[2], argv[3]), cssPoint(viewport, argv[4], argv[5]), std::max(0, duration));
    return {};
  }
  if (verb == "text" && argv.size() == 3) {
    std::string text;
    for (std::size_t i = 0; i < argv[2].size(); ++i) {
      if (argv[2].compare(i, 2, "%s") == 0) {
        text += ' ';
        ++i;
      } else {
        text += argv[2][i];
      }
    }
    page.call("Input.insertText", {{"text", text}});
    return {};
  }
  if (verb == "keyevent" && argv.size() >= 3) {
    for (std::size_t i = 2; i < argv.size(); ++i) {
      int code = std::stoi(argv[i]);
      if (code == 4) {
        page.evaluate("history.back(); true");
      } else if (code == 3) {
        page.navigate("about:blank");
        device["foregroundPackage"] = kLauncher;
      } else if (code == 279) {
        page.call("Input.insertText", {{"text", device.value("clipboard", std::string())}});
      } else if (auto key = keyOf(code)) {
        pressKey(page, *key);
      }
    }
    return {};
  }
  if (verb == "keycombination") {
    if (argv.size() == 2) return {"", "Error: Invalid arguments for command: keycombination\n", 1};
    if (argv.size() == 4 && argv[2] == "113" && argv[3] == "29")  // ctrl+A
      pressKey(page, Key{"a", "KeyA", 65, ""}, 2, json::array({"selectAll"}));
    return {};
  }
  return {"", "Error: Unknown command: " + verb + "\n", 1};
}

}  // namespace

std::optional<ShellOutcome> runBrowserShell(json& device, const json& scenario, const std::vector<std::string>& argv) {
  if (!isBrowserScenario(scenario) || argv.empty()) return std::nullopt;
  auto arg = [&](std::size_t i) { return i < argv.size() ? argv[i] : std::string(); };
  const auto& tool = argv[0];
  auto viewport = viewportOf(scenario);
  // Booted once the emulator has handed over its browser.
  if (tool == "getprop" && argv.size() == 2 && arg(1) == "sys.boot_completed")
    return ShellOutcome{isBrowserDevice(device) ? "1\n" : "\n", "", 0};
  if (tool == "wm" && arg(1) == "size" && argv.size() == 2)
    return ShellOutcome{"Physical size: " + std::to_string(viewport.width) + "x" + std::to_string(viewport.height) + "\n", "", 0};
  if (tool == "pm" && arg(1) == "list" && arg(2) == "packages" && argv.size() <= 4) {
    std::string out;
    const auto packages = packagesOf(scenario);
    for (const auto& [package, ignored] : packages.items())
      if (argv.size() < 4 || package.find(argv[3]) != std::string::npos) out += "package:" + package + "\n";
    return ShellOutcome{out, "", 0};
  }
  if (tool == "dumpsys" && arg(1) == "window") {
    // A page has no status or navigation bar: the whole viewport is the app's.
    return ShellOutcome{"WINDOW MANAGER DISPLAY CONTENTS (dumpsys window displays)\n  DisplayFrames w=" +
                            std::to_string(viewport.width) + " h=" + std::to_string(viewport.height) +
                            "\n    mStableInsets=Insets{left=0, top=0, right=0, bottom=0}\n" + focusedWindowLines(device),
                        "", 0};
  }
  bool input = tool == "input", inputMethod = tool == "dumpsys" && arg(1) == "input_method";
  bool activity = tool == "am" && (arg(1) == "start" || arg(1) == "force-stop" || arg(1) == "kill");
  bool monkey = tool == "monkey" && argv.size() == 6 && arg(1) == "-p" && arg(3) == "-c" && arg(5) == "1";
  if (!input && !inputMethod && !activity && !monkey) return std::nullopt;
  if (!isBrowserDevice(device)) return ShellOutcome{"", "error: device still booting\n", 1};
  PageSession page(device);
  if (input) return runInput(page, device, viewport, argv);
  if (inputMethod) {
    auto focused = focusedEditor(page);
    std::string served = focused.empty() ? "null" : "EditText{8e7f6a VFED..CL. .F....ID 0,0-880,120 #7f0a0042 app:id/" + focused + "}";
    return ShellOutcome{"Input method service:\n  mServedView=" + served + " mCurrentFocusedEditor=" + served +
                            "\n  mInputShown=" + (focused.empty() ? "false" : "true") + " mShowRequested=false\n",
                        "", 0};
  }
  if (monkey) {
    if (!packagesOf(scenario).contains(argv[2])) return ShellOutcome{"  bash arg: -p\n** No activities found to run, monkey aborted.\n", "", 251};
    launchPackage(page, device, scenario, argv[2]);
    return ShellOutcome{"Events injected: 1\n## Network stats: elapsed time=12ms\n", "", 0};
  }
  if (arg(1) == "start") {
    std::string action, data;
    for (std::size_t i = 2; i + 1 < argv.size(); ++i) {
      if (argv[i] == "-a") action = argv[++i];
      else if (argv[i] == "-d") data = argv[++i];
    }
    if (action != "android.intent.action.VIEW" || data.empty())
      return ShellOutcome{"", "Error: the stand-in browser device starts only VIEW intents with -d URL\n", 1};
    page.navigate(data);
    return ShellOutcome{"Starting: Intent { act=android.intent.action.VIEW dat=" + data + " }\n", "", 0};
  }
  if (argv.size() != 3) return ShellOutcome{"", "Unknown command: " + arg(1) + "\n", 255};
  if (packagesOf(scenario).contains(argv[2])) stopPackage(page, device, scenario, argv[2]);
  return ShellOutcome{};
}

std::string browserScreencap(const json& device) {
  auto scenario = android::scenarioOf(device);
  auto viewport = viewportOf(scenario);
  // A page that leaves on its own (a timer, a redirect) may ask its question before it is left
  // while no command waits, and a capture asked for meanwhile waits for the page. Each try is
  // bounded, its session has the Page domain on so that a question that comes up while it
  // waits is answered here too, and a try after one that timed out first answers a question
  // that may be showing: the device answers in its usual time, with the page as it is then.
  constexpr int kTries = 3;
  constexpr int kTrySeconds = 8;
  std::string lastError;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    try {
      PageSession page(device, kTrySeconds);
      page.call("Page.enable");
      if (attempt > 0) {
        try {
          page.call("Page.handleJavaScriptDialog", {{"accept", true}});
        } catch (const DevToolsError&) {
          // "No dialog is showing": the usual answer.
        }
      }
      // The clip is in CSS pixels of the document and its scale makes them device pixels:
      // the screen where the page is scrolled to now, exactly the screen's size also where
      // the CSS viewport is a fraction of a pixel narrower.
      auto visible = page.call("Page.getLayoutMetrics").at("cssVisualViewport");
      auto shot = page.call("Page.captureScreenshot",
                            {{"format", "png"},
                             {"clip", {{"x", visible.value("pageX", 0.0)}, {"y", visible.value("pageY", 0.0)},
                                       {"width", viewport.width / viewport.density},
                                       {"height", viewport.height / viewport.density}, {"scale", viewport.density}}}});
      return decodeBase64(shot.at("data").get<std::string>());
    } catch (const DevToolsError& error) {
      lastError = error.what();
    }
  }
  throw DevToolsError("screencap: the page gave no picture in " + std::to_string(kTries) + " tries: " + lastError);
}

}  // namespace quarnel::testing::browser
