/*
 * Plays Android devices out of JSON files: runDeviceShell and takeScreencap load a device record
 * and the scenario it names, work on them in memory and write the record back near the end. A
 * shell line goes through parseShell, then the installed handler or runCommand, then filter for
 * later pipeline stages. takeScreencap draws from the same record, and tapAt finds elements
 * through the same placedRect and hiddenOutsideSurface, so a tap lands where the picture shows the
 * element. Neither entry point locks, so the caller holds a StateLock around it.
 */
#include "testing/android/standin_device.hpp"
#include "testing/android/standin_slider.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "testing/android/standin_scroll_surfaces.hpp"

namespace quarnel::testing::android {
namespace fs = std::filesystem;
using nlohmann::json;

fs::path stateRoot() {
  const char* root = std::getenv("QUARNEL_ANDROID_STANDIN_DIR");
  // An empty value counts as unset; otherwise the state files would land relative to the working
  // directory.
  if (!root || !*root) throw std::runtime_error("QUARNEL_ANDROID_STANDIN_DIR is not set");
  return root;
}

// Blocks until the lock is free. flock belongs to the open file, not to the process, so a second
// StateLock made in the same process while this one lives would wait forever. The kernel drops the
// lock when a process dies, so a crashed tool leaves the lock file behind but not the lock.
StateLock::StateLock() {
  fs::create_directories(stateRoot());
  // O_CLOEXEC keeps programs started under the lock from inheriting the descriptor; an inherited
  // one would hold the lock after this object is gone.
  fd_ = ::open((stateRoot() / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock the stand-in state");
}

StateLock::~StateLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Only a file that cannot be opened gives null. An empty or malformed one makes json::parse throw.
json readJsonFile(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return nullptr;
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// Writes beside the target and renames over it, so a reader sees the old record or the new one,
// not half of one. The stream is a temporary, closed at the end of its statement, which has to
// come before the rename. A leftover such as emulator-5554.json.tmp has the extension .tmp, so
// liveSerials skips it.
void writeJsonFile(const fs::path& path, const json& value) {
  fs::create_directories(path.parent_path());
  auto temporary = path;
  temporary += ".tmp";
  std::ofstream(temporary) << value.dump(2);
  fs::rename(temporary, path);
}

fs::path avdConfigPath(const std::string& avdName) { return stateRoot() / "avds" / (avdName + ".json"); }
fs::path deviceRecordPath(const std::string& serial) { return stateRoot() / "devices" / (serial + ".json"); }
fs::path deviceLogPath(const std::string& serial) { return stateRoot() / "devices" / (serial + ".log"); }

namespace {

// Signal 0 sends nothing and only checks the pid. A zombie still answers it, so the state letter
// in the stat line decides. That line reads like "123 (name) S ...", and the name may itself hold
// parentheses, hence the search for the last one. When the stat file cannot be read, the answer of
// kill stands.
bool processRuns(int pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), {});
  auto close = content.rfind(')');
  return close == std::string::npos || content.compare(close + 1, 3, " Z ") != 0;
}

}  // namespace

// The record keeps just the path, so the scenario is read afresh on each call. A device without a
// scenario gets an empty object, while a path whose file is gone throws.
json scenarioOf(const json& device) {
  if (!device.contains("scenario") || device["scenario"].is_null()) return json::object();
  auto scenario = readJsonFile(device["scenario"].get<std::string>());
  if (scenario.is_null()) throw std::runtime_error("scenario file missing: " + device["scenario"].get<std::string>());
  return scenario;
}

static int screenWidth(const json& scenario) { return scenario.value("width", 1080); }
static int screenHeight(const json& scenario) { return scenario.value("height", 2400); }

// The result points into the scenario passed in, so that object must outlive it. An id the
// scenario lacks, or a device that has no screen yet, gives null.
const json* currentScreen(const json& scenario, const json& device) {
  if (!scenario.contains("screens")) return nullptr;
  auto id = device.value("screen", std::string());
  auto found = scenario["screens"].find(id);
  return found == scenario["screens"].end() ? nullptr : &*found;
}

// An element's rectangle on the screen as drawn now: listed elements move with the scroll offset.
std::array<int, 4> placedRect(const json& element, const json& device) {
  auto rect = element.at("rect").get<std::array<int, 4>>();
  if (element.value("scrolls", false)) {
    auto screenId = device.value("screen", std::string());
    // Offsets are kept per screen id: with 300 stored, an element at y 400 moves to y 100.
    rect[1] -= device["scroll"].value(screenId, 0);
  }
  return surfacePlacedRect(element, device, rect);
}

namespace {

// Checks the target first, so a bad name throws with the device unchanged. Focus, selection and
// capture count are reset, even when the target is the current screen; field texts, scroll offsets
// and the clipboard survive. A screen without a package keeps the previous foreground package.
void goTo(json& device, const json& scenario, const std::string& screen) {
  if (!scenario.contains("screens") || !scenario["screens"].contains(screen))
    throw std::runtime_error("scenario has no screen " + screen);
  device["screen"] = screen;
  device["screencapsOfScreen"] = 0;
  device["focused"] = nullptr;
  device["selectAll"] = false;
  auto package = scenario["screens"][screen].value("package", std::string());
  if (!package.empty()) device["foregroundPackage"] = package;
}

// An action may hold both parts. goTo runs first, so scrollBy then moves the list of the screen
// just entered.
void applyAction(json& device, const json& scenario, const json& action) {
  if (action.contains("goTo")) goTo(device, scenario, action["goTo"].get<std::string>());
  if (action.contains("scrollBy")) {
    auto screenId = device.value("screen", std::string());
    int offset = device["scroll"].value(screenId, 0) + action["scrollBy"].get<int>();
    // Offsets stop at 0, the top: 100 with a scrollBy of -250 gives 0. The other end has no limit
    // here.
    device["scroll"][screenId] = std::max(0, offset);
  }
}

// With selectAll set the text replaces the field's value, otherwise it is appended: "ab" and "c"
// give "abc", or "c" after a select-all. One edit uses the flag up.
void typeIntoFocus(json& device, const std::string& text) {
  if (device["focused"].is_null()) return;  // a real device drops keys with nothing focused
  auto id = device["focused"].get<std::string>();
  std::string value = device["fields"].value(id, std::string());
  if (device.value("selectAll", false)) value.clear();
  device["selectAll"] = false;
  device["fields"][id] = value + text;
}

// Removes the selection or the last character. For a value ending in "é", bytes C3 A9, the loop
// steps back over the continuation byte A9 and both are erased, so no half character stays in the
// field.
void deleteBackward(json& device) {
  if (device["focused"].is_null()) return;
  auto id = device["focused"].get<std::string>();
  std::string value = device["fields"].value(id, std::string());
  if (device.value("selectAll", false)) {
    value.clear();
  } else if (!value.empty()) {
    auto at = value.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80) --at;  // whole UTF-8 character
    value.erase(at);
  }
  device["selectAll"] = false;
  device["fields"][id] = value;
}

// Walks the elements from last to first and stops at the first hit, so where elements overlap the
// one listed last takes the tap.
void tapAt(json& device, const json& scenario, int x, int y) {
  const json* screen = currentScreen(scenario, device);
  if (!screen) return;
  const auto& elements = (*screen).value("elements", json::array());
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    if (hiddenOutsideSurface(*screen, *it, device)) continue;  // scrolled out of its list
    auto rect = placedRect(*it, device);
    // Right and bottom edges are exclusive: a rect of {100, 400, 880, 120} takes x 100 to 979 and
    // y 400 to 519.
    if (x < rect[0] || y < rect[1] || x >= rect[0] + rect[2] || y >= rect[1] + rect[3]) continue;
    // A tapped field has the focus at once, as on a device.
    if (it->value("field", false)) {
      device["focused"] = it->at("id");
      device["selectAll"] = false;
    } else {
      device["focused"] = nullptr;
    }
    // Runs after the focus is set, so a tap that goes to another screen ends with nothing focused.
    if (it->contains("tap")) applyAction(device, scenario, (*it)["tap"]);
    return;
  }
  device["focused"] = nullptr;
}

// Offers the stroke to slideHandle, moveListRow and swipeScrollSurface in turn, and the first that
// takes it ends the swipe. Only an unclaimed stroke reaches the screen's own "swipe" actions.
void swipe(json& device, const json& scenario, int x1, int y1, int x2, int y2) {
  const json* screen = currentScreen(scenario, device);
  if (screen && slideHandle(device, *screen, x1, y1, x2, y2)) return;
  if (screen && moveListRow(device, *screen, x1, y1, x2, y2)) return;
  if (screen && swipeScrollSurface(device, *screen, x1, y1, x2, y2)) return;
  if (!screen || !screen->contains("swipe")) return;
  int dx = x2 - x1, dy = y2 - y1;
  // The direction is that of the finger. The longer axis decides, and ties go to vertical: from
  // (500, 1500) to (520, 900) dx is 20 and dy is -600, so "up". A stroke of no length counts as
  // "down".
  std::string direction = std::abs(dy) >= std::abs(dx) ? (dy < 0 ? "up" : "down") : (dx < 0 ? "left" : "right");
  auto found = (*screen)["swipe"].find(direction);
  if (found != (*screen)["swipe"].end()) applyAction(device, scenario, *found);
}

// The codes in the switch return before the scenario's "keys" are looked at, so a scenario cannot
// redefine them. Other codes are looked up as decimal strings, since JSON object keys are strings,
// and one without an entry does nothing.
void pressKey(json& device, const json& scenario, int code) {
  switch (code) {
    case 3:  // home
      if (scenario.contains("launcher")) goTo(device, scenario, scenario["launcher"].get<std::string>());
      return;
    case 67: deleteBackward(device); return;
    case 279: typeIntoFocus(device, device.value("clipboard", std::string())); return;
    default: break;
  }
  const json* screen = currentScreen(scenario, device);
  if (screen && screen->contains("keys") && (*screen)["keys"].contains(std::to_string(code)))
    applyAction(device, scenario, (*screen)["keys"][std::to_string(code)]);
}

// Splits a device shell line the way sh does for the forms the tools use: words, single and
// double quotes, backslash escapes and pipelines. Anything else fails loudly.
std::vector<std::vector<std::string>> parseShell(const std::string& line) {
  // Starts with one empty stage, so a blank line yields a single stage without words, which
  // runDeviceShell answers with success.
  std::vector<std::vector<std::string>> pipeline(1);
  std::string word;
  // Tells an empty quoted word from no word at all: '' must reach the command as an empty
  // argument, while two spaces in a row must add nothing. Pieces without a space between them
  // join, so a'b c'd becomes the one word ab cd.
  bool inWord = false;
  auto endWord = [&] {
    if (inWord) pipeline.back().push_back(word);
    word.clear();
    inWord = false;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\'') {
      auto close = line.find('\'', i + 1);
      if (close == std::string::npos) throw std::runtime_error("unterminated quote");
      word += line.substr(i + 1, close - i - 1);
      inWord = true;
      i = close;
    } else if (c == '"') {
      inWord = true;
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // Inside double quotes a backslash is dropped only before one of these characters; before
        // another, such as a letter, both stay.
        if (line[i] == '\\' && i + 1 < line.size() && std::string("$`\"\\\n").find(line[i + 1]) != std::string::npos) ++i;
        word += line[i];
      }
      if (i >= line.size()) throw std::runtime_error("unterminated quote");
    } else if (c == '\\') {
      if (i + 1 >= line.size()) throw std::runtime_error("trailing backslash");
      word += line[++i];
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      endWord();
    } else if (c == '|') {
      endWord();
      pipeline.emplace_back();
    } else if (std::string(";&<>`$()").find(c) != std::string::npos) {
      // Throwing keeps a redirect or command substitution from passing as plain text;
      // runDeviceShell turns the exception into status 2.
      throw std::runtime_error(std::string("unsupported shell syntax '") + c + "'");
    } else {
      word += c;
      inWord = true;
    }
  }
  endWord();
  return pipeline;
}

std::string filter(const std::vector<std::string>& argv, const std::string& input) {
  std::istringstream lines(input);
  std::string out;
  if (argv[0] == "grep") {
    bool extended = argv.size() > 2 && argv[1] == "-E";
    std::string pattern = argv.back();
    // Without -E the pattern is matched literally: special characters get a backslash, so a.b
    // becomes a\.b and does not match axb.
    std::regex expression(extended ? pattern : std::regex_replace(pattern, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"));
    for (std::string line; std::getline(lines, line);)
      if (std::regex_search(line, expression)) out += line + "\n";
    return out;
  }
  if (argv[0] == "head") {
    // The count comes as in "head -5": stoi reads -5 and abs makes it 5.
    int count = argv.size() > 1 ? std::abs(std::stoi(argv[1])) : 10;
    for (std::string line; count > 0 && std::getline(lines, line); --count) out += line + "\n";
    return out;
  }
  throw std::runtime_error("unsupported pipeline command " + argv[0]);
}

std::string focusedWindowLine(const json& device) {
  auto package = device.value("foregroundPackage", std::string("com.google.android.apps.nexuslauncher"));
  return "  mCurrentFocus=Window{3b2a1c u0 " + package + "/" + package + ".MainActivity}\n"
         "  mFocusedApp=ActivityRecord{9f8e7d u0 " + package + "/.MainActivity t12}\n";
}

// Branches check the argument count as well as the name, so a tap with three numbers falls through
// to the unknown-command error instead of passing silently. Changes go into device in memory only;
// runDeviceShell saves them. Numbers are read by stoi, which throws on a word that does not start
// with one.
ShellOutcome runCommand(json& device, const json& scenario, const std::vector<std::string>& argv) {
  // Missing arguments read as empty strings, so the comparisons below simply fail without bounds
  // checks of their own.
  auto arg = [&](std::size_t i) { return i < argv.size() ? argv[i] : std::string(); };
  const auto& tool = argv.at(0);
  // This reference stays valid while goTo adds keys to device, since nlohmann's default object is
  // a std::map, whose nodes do not move.
  const json& behaviour = device["behaviour"];
  if (tool == "input") {
    auto verb = arg(1);
    if (verb == "tap" && argv.size() == 4) {
      tapAt(device, scenario, std::stoi(argv[2]), std::stoi(argv[3]));
      return {};
    }
    if (verb == "swipe" && (argv.size() == 6 || argv.size() == 7)) {
      // A seventh word, the duration, is accepted but has no effect.
      swipe(device, scenario, std::stoi(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]), std::stoi(argv[5]));
      return {};
    }
    if (verb == "text" && argv.size() == 3) {
      // The input tool takes %s for a space, so a%sb types "a b".
      typeIntoFocus(device, std::regex_replace(argv[2], std::regex("%s"), " "));
      return {};
    }
    if (verb == "keyevent" && argv.size() >= 3) {
      for (std::size_t i = 2; i < argv.size(); ++i) pressKey(device, scenario, std::stoi(argv[i]));
      return {};
    }
    if (verb == "keycombination") {
      // An AVD config with "keycombination": false plays a device whose input tool lacks the
      // command.
      if (!behaviour.value("keycombination", true))
        return {"", "Error: Unknown command: keycombination\nUsage: input [<source>] <command> [<arg>...]\n", 1};
      if (argv.size() == 2) return {"", "Error: Invalid arguments for command: keycombination\n", 1};
      // This pair marks the field's text as selected, and the next edit replaces it. Other
      // combinations succeed without effect.
      if (arg(2) == "113" && arg(3) == "29") device["selectAll"] = true;
      return {};
    }
    return {"", "Error: Unknown command: " + verb + "\n", 1};
  }
  if (tool == "wm" && arg(1) == "size" && argv.size() == 2)
    return {"Physical size: " + std::to_string(screenWidth(scenario)) + "x" + std::to_string(screenHeight(scenario)) + "\n", "", 0};
  if (tool == "getprop" && argv.size() == 2 && arg(1) == "sys.boot_completed") {
    int polls = device.value("bootPolls", 0);
    // Reads are counted, not time: with bootPolls 2 the first two reads print a blank line and the
    // third prints 1.
    int seen = device.value("bootPropertyReads", 0) + 1;
    device["bootPropertyReads"] = seen;
    return {seen > polls ? "1\n" : "\n", "", 0};
  }
  if (tool == "dumpsys") {
    auto service = arg(1);
    if (service == "window") {
      int inset = scenario.value("statusBarHeight", 63), bottom = scenario.value("navigationBarHeight", 126);
      // The stable insets as current system images print them.
      std::string frames = "  DisplayFrames w=" + std::to_string(screenWidth(scenario)) + " h=" +
                           std::to_string(screenHeight(scenario)) + "\n    mStableInsets=Insets{left=0, top=" +
                           std::to_string(inset) + ", right=0, bottom=" + std::to_string(bottom) + "}\n";
      return {"WINDOW MANAGER DISPLAY CONTENTS (dumpsys window displays)\n" + frames + focusedWindowLine(device), "", 0};
    }
    if (service == "activity") {
      auto package = device.value("foregroundPackage", std::string("com.google.android.apps.nexuslauncher"));
      return {"    mResumedActivity: ActivityRecord{5c4b3a u0 " + package + "/.MainActivity t12}\n"
              "  ACTIVITY " + package + "/.MainActivity 7d6c5b pid=4321\n"
              "  * Recent #0: Task{1a2b3c #12 type=standard A=10123:" + package + "}\n", "", 0};
    }
    if (service == "input_method") {
      // The focused field's id becomes the view's resource name, so this text tells which field
      // has the focus.
      bool focused = !device["focused"].is_null();
      std::string served = focused ? "EditText{8e7f6a VFED..CL. .F....ID 0,0-880,120 #7f0a0042 app:id/" +
                                         device["focused"].get<std::string>() + "}"
                                   : "null";
      return {"Input method service:\n  mServedView=" + served + " mCurrentFocusedEditor=" + (focused ? served : "null") +
                  "\n  mInputShown=" + (focused ? "true" : "false") + " mShowRequested=false\n", "", 0};
    }
    // A missing service is told on stderr with status 0, so the exit code alone does not reveal
    // it.
    return {"", "Can't find service: " + service + "\n", 0};
  }
  if (tool == "settings" && arg(1) == "put" && argv.size() == 5) return {};
  if (tool == "ime" && arg(1) == "list" && arg(2) == "-s")
    return {behaviour.value("imeList", std::string("com.google.android.inputmethod.latin/com.android.inputmethod.latin.LatinIME\n")), "", 0};
  if (tool == "ime" && arg(1) == "disable" && argv.size() == 3) return {"Input method " + arg(2) + ": now disabled\n", "", 0};
  if (tool == "cmd" && arg(1) == "clipboard") {
    if (!behaviour.value("clipboard", true)) return {"", "cmd: Can't find service: clipboard\n", 20};
    if (arg(2) == "set-text" && argv.size() == 4) {
      device["clipboard"] = argv[3];
      return {};
    }
    return {"", "Unknown command: " + arg(2) + "\n", 255};
  }
  if (tool == "am") {
    auto verb = arg(1);
    if ((verb == "force-stop" || verb == "kill") && argv.size() == 3) {
      // Stopping an app changes the screen only when it is in front; then the launcher takes over,
      // if the scenario names one.
      if (device.value("foregroundPackage", std::string()) == argv[2] && scenario.contains("launcher"))
        goTo(device, scenario, scenario["launcher"].get<std::string>());
      return {};
    }
    if (verb == "task" && arg(2) == "lock" && arg(3) == "stop") return {};
    // A VIEW intent: a scenario's "urls" map sends a known address to a screen.
    if (verb == "start" && argv.size() == 6 && arg(2) == "-a" && arg(3) == "android.intent.action.VIEW" && arg(4) == "-d") {
      const auto& urls = scenario.value("urls", json::object());
      if (urls.contains(argv[5])) goTo(device, scenario, urls[argv[5]].get<std::string>());
      return {"Starting: Intent { act=android.intent.action.VIEW dat=" + argv[5] + " }\n", "", 0};
    }
    return {"", "Unknown command: " + verb + "\n", 255};
  }
  // The system packages every image has, then the scenario's apps, as `pm` prints them.
  if (tool == "pm" && arg(1) == "list" && arg(2) == "packages" && argv.size() == 3) {
    std::string out = "package:com.android.settings\npackage:com.google.android.apps.nexuslauncher\n";
    // Held in a named object because items() only refers to it; a temporary in the loop header
    // would be destroyed before the first pass.
    const json packages = scenario.value("packages", json::object());
    for (const auto& entry : packages.items()) out += "package:" + entry.key() + "\n";
    return {out, "", 0};
  }
  if (tool == "monkey" && argv.size() == 6 && arg(1) == "-p" && arg(3) == "-c" && arg(5) == "1") {
    const auto& packages = scenario.value("packages", json::object());
    if (!packages.contains(argv[2])) return {"  bash arg: -p\n** No activities found to run, monkey aborted.\n", "", 251};
    goTo(device, scenario, packages[argv[2]].at("launch").get<std::string>());
    // Set after goTo, so the launched package wins over the "package" the target screen names.
    device["foregroundPackage"] = argv[2];
    return {"Events injected: 1\n## Network stats: elapsed time=12ms\n", "", 0};
  }
  return {"", "/system/bin/sh: " + tool + ": inaccessible or not found\n", 127};
}

}  // namespace

// A missing "devices" folder sets the error code and gives an empty list. Deleting the record of a
// dead process frees its port for registerDevice; its log file stays.
std::vector<std::string> liveSerials() {
  std::vector<std::pair<int, std::string>> found;
  std::error_code error;
  for (fs::directory_iterator it(stateRoot() / "devices", error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != ".json") continue;
    auto record = readJsonFile(it->path());
    if (record.is_null() || !processRuns(record.value("pid", 0))) {
      fs::remove(it->path());
      continue;
    }
    found.emplace_back(record.value("port", 0), record.value("serial", std::string()));
  }
  // The pairs compare by port first, as numbers, so 5556 comes before 10000; sorted as text it
  // would not.
  std::sort(found.begin(), found.end());
  std::vector<std::string> serials;
  for (auto& [port, serial] : found) serials.push_back(serial);
  return serials;
}

std::string registerDevice(const std::string& avdName, int pid) {
  auto taken = liveSerials();
  // Ports go up in steps of two, as an emulator uses an even console port and the odd one after it
  // for adb. With emulator-5554 live, the next device is emulator-5556.
  int port = 5554;
  while (std::find(taken.begin(), taken.end(), "emulator-" + std::to_string(port)) != taken.end()) port += 2;
  auto serial = "emulator-" + std::to_string(port);
  auto behaviour = readJsonFile(avdConfigPath(avdName));
  if (behaviour.is_null()) behaviour = json::object();
  json device{{"serial", serial}, {"port", port}, {"avdName", avdName}, {"pid", pid},
              {"bootPolls", behaviour.value("bootPolls", 0)}, {"bootPropertyReads", 0}, {"behaviour", behaviour},
              {"focused", nullptr}, {"fields", json::object()}, {"scroll", json::object()}, {"clipboard", ""},
              {"selectAll", false}, {"installed", json::array()}};
  // goTo writes into the record, so the start screen is entered once the record is built. A
  // scenario without "start" leaves the device with no screen.
  if (behaviour.contains("scenario")) {
    device["scenario"] = behaviour["scenario"];
    auto scenario = scenarioOf(device);
    if (scenario.contains("start")) goTo(device, scenario, scenario["start"].get<std::string>());
  }
  // Comes before the log because it creates the folder the log needs. Truncating the log then
  // keeps a reused serial from showing its predecessor's commands.
  writeJsonFile(deviceRecordPath(serial), device);
  std::ofstream(deviceLogPath(serial), std::ios::trunc);
  return serial;
}

// dump() without an indent escapes newlines inside strings, so an entry stays on one line.
void appendLog(const std::string& serial, const json& entry) {
  std::ofstream(deviceLogPath(serial), std::ios::app) << entry.dump() << "\n";
}

namespace {

// Anything but an array of three gives the fallback, which lets callers pass null for an absent
// colour.
Rgb colorOf(const json& value, Rgb fallback) {
  if (!value.is_array() || value.size() != 3) return fallback;
  return Rgb{value[0].get<std::uint8_t>(), value[1].get<std::uint8_t>(), value[2].get<std::uint8_t>()};
}

json jsonOf(Rgb c) { return json::array({c.r, c.g, c.b}); }

// Read in both directions, by shapeNamed and nameOfShape. A new shape needs a row here, or both
// throw for it.
constexpr std::pair<ElementShape, const char*> kShapeNames[] = {
    {ElementShape::none, "none"},
    {ElementShape::filledRectangle, "filledRectangle"},
    {ElementShape::roundedRectangle, "roundedRectangle"},
    {ElementShape::outlinedRectangle, "outlinedRectangle"},
    {ElementShape::circleIcon, "circleIcon"},
    {ElementShape::pictureIcon, "pictureIcon"},
    {ElementShape::starIcon, "starIcon"},
    {ElementShape::triangleIcon, "triangleIcon"},
    {ElementShape::plusIcon, "plusIcon"},
    {ElementShape::ringIcon, "ringIcon"},
    {ElementShape::photo, "photo"},
};

constexpr std::pair<TextAlignment, const char*> kAlignmentNames[] = {
    {TextAlignment::leading, "leading"}, {TextAlignment::center, "center"}, {TextAlignment::trailing, "trailing"}};

TextAlignment alignmentNamed(const std::string& name) {
  for (auto [alignment, each] : kAlignmentNames)
    if (name == each) return alignment;
  throw std::runtime_error("unknown text alignment " + name);
}

// An element as the screencap draws it. Without a "shape", a field is an outlined box and an
// element with a "fill" a filled rectangle, as earlier scenarios expect.
ScreenElement drawnElement(const json& element, const json& device) {
  auto rect = placedRect(element, device);
  ScreenElement drawn;
  drawn.frame = {rect[0], rect[1], rect[2], rect[3]};
  drawn.text = element.value("text", std::string());
  const bool field = element.value("field", false);
  if (field) {
    // A typed value replaces the label; an empty field shows its "text" again, like a placeholder.
    auto value = device["fields"].value(element.value("id", std::string()), std::string());
    if (!value.empty()) drawn.text = value;
  }
  // An explicit shape wins, even for a field. A missing or malformed fill becomes grey in the
  // first two branches and a malformed one white in the last.
  if (element.contains("shape")) {
    drawn.shape = shapeNamed(element["shape"].get<std::string>());
    drawn.fill = colorOf(element.value("fill", json()), Rgb{120, 120, 120});
  } else if (field) {
    drawn.shape = ElementShape::outlinedRectangle;
    drawn.fill = colorOf(element.value("fill", json()), Rgb{120, 120, 120});
  } else if (element.contains("fill")) {
    drawn.shape = ElementShape::filledRectangle;
    drawn.fill = colorOf(element["fill"], Rgb{255, 255, 255});
  }
  drawn.textColor = colorOf(element.value("textColor", json()), Rgb{0, 0, 0});
  drawn.fontSize = element.value("fontSize", 40.0);
  drawn.bold = element.value("bold", false);
  drawn.alignment = alignmentNamed(element.value("alignment", std::string("center")));
  drawn.padding = element.value("padding", 0);
  drawn.imageFile = element.value("image", std::string());
  return drawn;
}

}  // namespace

ElementShape shapeNamed(const std::string& name) {
  for (auto [shape, each] : kShapeNames)
    if (name == each) return shape;
  throw std::runtime_error("unknown element shape " + name);
}

std::string nameOfShape(ElementShape shape) {
  for (auto [each, name] : kShapeNames)
    if (shape == each) return name;
  throw std::runtime_error("unnamed element shape");
}

Screen takeScreencap(const std::string& serial) {
  auto device = readJsonFile(deviceRecordPath(serial));
  auto scenario = scenarioOf(device);
  // With count 2, the captures that find 0 and 1 already taken are drawn as they are; the third
  // finds 2 and applies the action first, so its picture shows the change.
  if (const json* current = currentScreen(scenario, device); current && current->contains("afterScreencaps")) {
    const json rule = (*current)["afterScreencaps"];
    if (device.value("screencapsOfScreen", 0) >= rule.value("count", 0)) {
      applyAction(device, scenario, rule);
      // goTo has already reset the count, but an action that only scrolls has not; without this
      // line it would run again on each later capture.
      device["screencapsOfScreen"] = 0;
    }
  }
  Screen screen;
  screen.width = screenWidth(scenario);
  screen.height = screenHeight(scenario);
  // Looked up again, because the action may have moved to another screen.
  if (const json* current = currentScreen(scenario, device)) {
    screen.background = colorOf(current->value("background", json()), Rgb{255, 255, 255});
    for (const auto& element : current->value("elements", json::array())) {
      if (hiddenOutsideSurface(*current, element, device)) continue;
      screen.elements.push_back(drawnElement(element, device));
    }
    appendSliderElements(screen, *current, device);
    appendReorderListElements(screen, *current, device);
  }
  // Reached only once the drawing succeeded, so a capture that throws, say on an unknown shape, is
  // neither counted nor logged.
  device["screencapsOfScreen"] = device.value("screencapsOfScreen", 0) + 1;
  writeJsonFile(deviceRecordPath(serial), device);
  appendLog(serial, {{"screencap", device.value("screen", std::string())}});
  return screen;
}

// The reverse of drawnElement. The shape is written even when it is "none", so drawnElement takes
// its explicit branch and does not turn the fill into a rectangle.
json scenarioScreen(const Screen& screen) {
  json elements = json::array();
  for (std::size_t i = 0; i < screen.elements.size(); ++i) {
    const auto& e = screen.elements[i];
    std::string alignment;
    for (auto [each, name] : kAlignmentNames)
      if (e.alignment == each) alignment = name;
    elements.push_back({{"id", "e" + std::to_string(i)},
                        {"text", e.text},
                        {"rect", {e.frame.x, e.frame.y, e.frame.width, e.frame.height}},
                        {"shape", nameOfShape(e.shape)},
                        {"fill", jsonOf(e.fill)},
                        {"textColor", jsonOf(e.textColor)},
                        {"fontSize", e.fontSize},
                        {"bold", e.bold},
                        {"alignment", alignment},
                        {"padding", e.padding}});
    if (!e.imageFile.empty()) elements.back()["image"] = e.imageFile;
  }
  return {{"background", jsonOf(screen.background)}, {"elements", elements}};
}

namespace {
// One pointer for the whole process, null until a handler is installed; setting another replaces
// it.
ShellHandler shellHandler = nullptr;
}  // namespace

void setShellHandler(ShellHandler handler) { shellHandler = handler; }

ShellOutcome runDeviceShell(const std::string& serial, const std::string& commandLine) {
  auto device = readJsonFile(deviceRecordPath(serial));
  auto scenario = scenarioOf(device);
  std::vector<std::vector<std::string>> pipeline;
  try {
    pipeline = parseShell(commandLine);
  } catch (const std::exception& error) {
    appendLog(serial, {{"shell", commandLine}, {"error", error.what()}});
    return {"", std::string("/system/bin/sh: ") + error.what() + "\n", 2};
  }
  // Logged before running, so commands that fail are recorded too.
  for (const auto& stage : pipeline) appendLog(serial, {{"argv", stage}});
  if (pipeline.front().empty()) return {"", "", 0};
  ShellOutcome outcome;
  try {
    // The handler sees the first stage only; its output then passes through the filters like that
    // of runCommand.
    auto handled = shellHandler ? shellHandler(device, scenario, pipeline.front()) : std::nullopt;
    outcome = handled ? *handled : runCommand(device, scenario, pipeline.front());
    // The filters replace the text; status and stderr stay those of the first stage.
    for (std::size_t i = 1; i < pipeline.size(); ++i) outcome.out = filter(pipeline[i], outcome.out);
  } catch (const std::exception& error) {
    // Returns before the record is written, so after a key sequence with a bad last code the
    // earlier keys are not saved either.
    return {"", std::string("stand-in device: ") + error.what() + "\n", 2};
  }
  writeJsonFile(deviceRecordPath(serial), device);
  return outcome;
}

}  // namespace quarnel::testing::android
