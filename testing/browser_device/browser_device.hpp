// The stand-in Android device whose screen is a page in headless Chromium: real layout, fonts,
// scrolling and momentum, driven over the DevTools Protocol on loopback. An AVD shows it when
// its scenario file says so:
//   {"kind": "browser", "width": 1080, "height": 2400, "density": 2.625,
//    "packages": {"org.example.todo": {"url": "file:///…/index.html"}},
//    "startPackage": "org.example.todo"}
// The stand-in `emulator` starts the browser (BrowserDevice) and keeps it while the device
// runs; every `adb` command then opens a session of its own on the device's page (PageSession).
// Coordinates of `input` are device pixels, divided by the density into CSS pixels; the page's
// viewport is the screen's size in CSS pixels and a screencap is the page at device pixels.
// Chromium runs headless without background networking, component updates, sync, metrics or
// pings; pages come from file:// or loopback. Tests also start it in a network namespace of
// its own (scripts/checks/browser-device.sh), so nothing can leave the machine.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/android/standin_device.hpp"

namespace quarnel::testing::browser {

class DevToolsClient;

bool isBrowserScenario(const nlohmann::json& scenario);

struct Viewport {
  int width = 1080;  // device pixels
  int height = 2400;
  double density = 2.625;
  int cssWidth() const;  // 411 × 914 for the default
  int cssHeight() const;
};
Viewport viewportOf(const nlohmann::json& scenario);

// The browser of one running device: started headless with its own profile folder next to the
// device record, its page sized to the viewport. Destroying it ends the browser and removes
// the profile; the browser also ends when the process that started it dies.
class BrowserDevice {
 public:
  BrowserDevice(const std::string& serial, const nlohmann::json& scenario);
  ~BrowserDevice();
  BrowserDevice(const BrowserDevice&) = delete;
  BrowserDevice& operator=(const BrowserDevice&) = delete;

  // What the device record keeps as "browser", for PageSession: {"pid", "port", "path", "targetId"}.
  nlohmann::json record() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string path_, targetId_;
  std::filesystem::path profile_;
  // The session that holds the viewport and touch emulation: Chromium drops both when the
  // session that set them detaches. It also answers the page's questions before it is left
  // (answerer_), whichever command or script leaves the page.
  std::unique_ptr<DevToolsClient> holder_;
  std::thread answerer_;
};

// A DevTools session on a running browser device's page, for the length of one command.
class PageSession {
 public:
  // Throws when the device has no browser yet. A command not answered within `timeoutSeconds`
  // fails with DevToolsError.
  explicit PageSession(const nlohmann::json& device, int timeoutSeconds = 60);
  ~PageSession();
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object());
  // The value of a JavaScript expression (a promise is awaited); throws on an exception.
  nlohmann::json evaluate(const std::string& expression);
  // Opens `url` and waits until the page has loaded.
  void navigate(const std::string& url);

 private:
  std::unique_ptr<DevToolsClient> client_;
  std::string session_;
};

bool isBrowserDevice(const nlohmann::json& device);

// The browser device's answer to one device shell command (argv after the shell's parsing), or
// nothing for the commands it answers as the scenario device does (settings, ime, clipboard,
// dumpsys activity). Installed as the stand-in device's shell handler.
std::optional<android::ShellOutcome> runBrowserShell(nlohmann::json& device, const nlohmann::json& scenario,
                                                     const std::vector<std::string>& argv);

// `screencap -p` of a browser device: the page as PNG bytes at the screen's device pixels.
std::string browserScreencap(const nlohmann::json& device);

}  // namespace quarnel::testing::browser
