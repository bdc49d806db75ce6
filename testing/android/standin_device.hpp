// The scriptable Android device behind the stand-in `adb` and `emulator`. Its state lives in
// the folder $QUARNEL_ANDROID_STANDIN_DIR, shared by every tool invocation under one lock:
//   avds/<name>.json      how the emulator of an AVD behaves (boot polls, ignored signals,
//                         capabilities, the scenario it shows)
//   devices/<serial>.json one running device: its process, screen, focus, fields, clipboard
//   devices/<serial>.log  every command the device received, one JSON object a line
//   adb-devices-delay-ms  when present, how long `adb devices` takes to answer (a slow server)
// A scenario file describes the screens: elements with text, rectangle, colours and shape (the
// renderer's shapes, icons among them, by name), and what a tap, a swipe, a key or typed text
// does (go to another screen, focus and fill a field, scroll a list by an offset). A screen may
// also change by itself after it has been captured a number of times:
//   "afterScreencaps": {"count": 1, "goTo": "changed"}
// shows it for one `screencap` and the next capture the "changed" screen (any action of a tap
// may stand there; the count starts again whenever the screen is entered or the action ran).
// `pm list packages` lists two system packages and the scenario's "packages"; a VIEW intent
// (`am start -a android.intent.action.VIEW -d <url>`) goes to the screen the scenario's "urls"
// names for that address and otherwise stays.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/screen_render/screen_render.hpp"

namespace quarnel::testing::android {

std::filesystem::path stateRoot();  // throws when the variable is unset: a stand-in never guesses

// An exclusive lock on the state folder for the lifetime of the object.
class StateLock {
 public:
  StateLock();
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  int fd_ = -1;
};

nlohmann::json readJsonFile(const std::filesystem::path& path);  // null when missing
void writeJsonFile(const std::filesystem::path& path, const nlohmann::json& json);

std::filesystem::path avdConfigPath(const std::string& avdName);
std::filesystem::path deviceRecordPath(const std::string& serial);
std::filesystem::path deviceLogPath(const std::string& serial);

// The serials of devices whose process still runs, in port order; records of dead devices
// are removed on the way. Call under the lock.
std::vector<std::string> liveSerials();

// A new device record for `avdName` (first free emulator port), with the AVD's behaviour and
// scenario. Call under the lock.
std::string registerDevice(const std::string& avdName, int pid);

struct ShellOutcome {
  std::string out;
  std::string err;
  int status = 0;
};

// Runs one device shell command line (as `adb shell` joins its arguments) against the
// device, updating and logging its state. Call under the lock.
ShellOutcome runDeviceShell(const std::string& serial, const std::string& commandLine);

// The scenario a device shows, its current screen (null when none) and where an element is
// drawn now (listed elements move with the scroll offset).
nlohmann::json scenarioOf(const nlohmann::json& device);
const nlohmann::json* currentScreen(const nlohmann::json& scenario, const nlohmann::json& device);
std::array<int, 4> placedRect(const nlohmann::json& element, const nlohmann::json& device);

void appendLog(const std::string& serial, const nlohmann::json& entry);

// One `screencap` of the device: applies a change due after the captures already taken,
// counts this one, logs {"screencap": <screen id>} and returns the screen as drawn now (its
// fields' text, its lists at their scroll offsets). Call under the lock.
Screen takeScreencap(const std::string& serial);

// A screen of the renderer as a scenario screen ({"background", "elements"}) that the
// screencap draws exactly as renderScreen draws the screen itself; element ids are "e<index>".
// Add actions ("tap", "field", "scrolls") to its elements as a test needs.
nlohmann::json scenarioScreen(const Screen& screen);

// The renderer's shape names in scenarios ("circleIcon", "starIcon", ...); throws on others.
ElementShape shapeNamed(const std::string& name);
std::string nameOfShape(ElementShape shape);

// A device whose screen is not drawn from its scenario (testing/browser_device) answers the
// commands it knows itself: the tool that links it installs the handler, and nothing back
// leaves the command to the scenario device.
using ShellHandler = std::optional<ShellOutcome> (*)(nlohmann::json& device, const nlohmann::json& scenario,
                                                     const std::vector<std::string>& argv);
void setShellHandler(ShellHandler handler);

}  // namespace quarnel::testing::android
