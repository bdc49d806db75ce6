// Stand-in `xcrun` for `simctl` and the app listing of `devicectl`: simulators, their apps and
// physical devices ("physicalDevices": {id: {"apps": [...]}}) live in the JSON file
// $QUARNEL_XCRUN_STANDIN_DIR/simulators.json ({"devices": {runtime: [device...]}} as simctl
// lists them, each device optionally with "apps" and "failBoot"); every invocation is logged
// to xcrun.log. Output formats follow simctl; anything unknown fails loudly.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;


namespace {

fs::path root() {
  const char* dir = std::getenv("QUARNEL_XCRUN_STANDIN_DIR");
  // An empty value is refused like a missing one, because the paths built from it would otherwise
  // land in the current directory.
  if (!dir || !*dir) throw std::runtime_error("QUARNEL_XCRUN_STANDIN_DIR is not set");
  return dir;
}

json load() {
  std::ifstream in(root() / "simulators.json");
  // A missing file means no simulators. Malformed JSON throws instead, and main turns that into
  // status 2.
  if (!in) return {{"devices", json::object()}};
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

void save(const json& state) {
  auto temporary = root() / "simulators.json.tmp";
  // The temporary stream closes at the end of this statement, so the text is complete before the
  // rename. The rename replaces the old file in one step, so a test reading the file without the
  // lock sees either the old state or the new one, not half of it.
  std::ofstream(temporary) << state.dump(2);
  fs::rename(temporary, root() / "simulators.json");
}

// The pointer refers into the caller's state, so a change made through it is kept once that same
// state is passed to save. It is valid only while that object lives and its lists are not resized.
// Null means no device has this udid.
json* findDevice(json& state, const std::string& udid) {
  for (auto& [runtime, list] : state["devices"].items())
    for (auto& device : list)
      if (device.value("udid", std::string()) == udid) return &device;
  return nullptr;
}

// simctl's listing without the stand-in's own keys.
json listing(const json& state) {
  json out = {{"devices", json::object()}};
  for (const auto& [runtime, list] : state["devices"].items()) {
    out["devices"][runtime] = json::array();
    // Each device is copied by value, so erasing keys here leaves the loaded state intact.
    for (auto device : list) {
      device.erase("apps");
      device.erase("failBoot");
      device.erase("appsFormat");
      out["devices"][runtime].push_back(device);
    }
  }
  return out;
}

std::string quoted(const std::string& text) {
  // The empty string needs quotes too, or nothing would be printed where a value belongs. For
  // example, com.example.app stays bare, while My App is quoted because of its space.
  bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.$/:-") == std::string::npos;
  if (plain) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The old-style property list simctl prints for listapps.
void writeOldStylePlist(std::ostream& out, const json& value, int depth) {
  // This indent is for the closing bracket; members sit four spaces deeper. At depth 0 an object
  // holding a, itself an object holding b, prints a after 4 spaces, b after 8 and the inner
  // closing brace after 4. The opening bracket gets no indent because it follows the key on the
  // same line.
  std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
  if (value.is_object()) {
    out << "{\n";
    for (const auto& [key, member] : value.items()) {
      out << indent << "    " << quoted(key) << " = ";
      writeOldStylePlist(out, member, depth + 1);
      out << ";\n";
    }
    out << indent << "}";
  } else if (value.is_array()) {
    out << "(\n";
    for (std::size_t i = 0; i < value.size(); ++i) {
      out << indent << "    ";
      writeOldStylePlist(out, value[i], depth + 1);
      // Commas only separate array elements, so the last has none, whereas every dictionary entry
      // above ends with a semicolon.
      out << (i + 1 < value.size() ? ",\n" : "\n");
    }
    out << indent << ")";
  } else if (value.is_string()) {
    out << quoted(value.get<std::string>());
  } else if (value.is_boolean()) {
    // The old-style format has no boolean type, so true and 1 look the same to a reader. The XML
    // writer keeps them apart.
    out << (value.get<bool>() ? "1" : "0");
  } else {
    out << value.dump();
  }
}

// Going through the input one character at a time means the ampersands added here are not escaped
// again. Quotes can stay as they are because the text is placed between tags, not inside
// attributes.
std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

void writeXmlPlistValue(std::ostream& out, const json& value) {
  if (value.is_object()) {
    out << "<dict>";
    for (const auto& [key, member] : value.items()) {
      out << "<key>" << xmlEscaped(key) << "</key>";
      writeXmlPlistValue(out, member);
    }
    out << "</dict>";
  } else if (value.is_array()) {
    out << "<array>";
    for (const auto& member : value) writeXmlPlistValue(out, member);
    out << "</array>";
  } else if (value.is_string()) {
    out << "<string>" << xmlEscaped(value.get<std::string>()) << "</string>";
  } else if (value.is_boolean()) {
    out << (value.get<bool>() ? "<true/>" : "<false/>");
  } else if (value.is_number_integer()) {
    out << "<integer>" << value.dump() << "</integer>";
  } else {
    out << "<real>" << value.dump() << "</real>";
  }
}

// The same listing as an XML property list, for a device whose "appsFormat" is "xml".
void writeXmlPlist(std::ostream& out, const json& value) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">";
  writeXmlPlistValue(out, value);
  out << "</plist>\n";
}

// Returns the status as well as printing the message, so a caller can report and leave in one
// statement.
int invalidDevice(const std::string& udid) {
  std::cerr << "Invalid device: " << udid << "\n";
  return 148;
}

int simctl(const std::vector<std::string>& args) {
  auto state = load();
  // An index past the end gives an empty string, so a call without arguments matches no verb and
  // reaches the unknown subcommand error.
  auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
  const auto& verb = arg(0);
  if (verb == "list" && args.size() == 3 && arg(1) == "devices" && (arg(2) == "--json" || arg(2) == "-j")) {
    // This failure prints no listing at all, unlike listExitStatus below, which changes only the
    // status after a full listing.
    if (state.value("listFails", false)) {
      std::cerr << "CoreSimulatorService connection became invalid.\n";
      return 1;
    }
    std::cout << listing(state).dump(2) << "\n";
    // simctl can print the listing and still end with a failure status.
    return state.value("listExitStatus", 0);
  }
  if ((verb == "boot" || verb == "shutdown") && args.size() == 2) {
    json* device = findDevice(state, arg(1));
    if (!device) return invalidDevice(arg(1));
    // Any state other than Booted, including a missing one, counts as shut down for both verbs.
    bool booted = device->value("state", std::string()) == "Booted";
    if (verb == "boot") {
      if (booted) {
        std::cerr << "An error was encountered processing the command (domain=com.apple.CoreSimulator.SimError, code=405):\n"
                     "Unable to boot device in current state: Booted\n";
        return 149;
      }
      // Checked only for a device that is not booted yet. Returning here skips the save, so the
      // device keeps its earlier state.
      if (device->value("failBoot", false)) {
        std::cerr << "An error was encountered processing the command (domain=NSPOSIXErrorDomain, code=60):\nOperation timed out\n";
        return 60;
      }
      (*device)["state"] = "Booted";
    } else {
      if (!booted) {
        std::cerr << "An error was encountered processing the command (domain=com.apple.CoreSimulator.SimError, code=405):\n"
                     "Unable to shutdown device in current state: Shutdown\n";
        return 149;
      }
      (*device)["state"] = "Shutdown";
    }
    // The device pointer refers into state, so this stores the change made above. Every failure
    // has already returned, which leaves the file untouched.
    save(state);
    return 0;
  }
  if ((verb == "launch" || verb == "terminate" || verb == "openurl") && args.size() == 3) {
    json* device = findDevice(state, arg(1));
    if (!device) return invalidDevice(arg(1));
    if (device->value("state", std::string()) != "Booted") {
      std::cerr << "Unable to lookup in current state: Shutdown\n";
      return 149;
    }
    // The third argument of openurl is a URL, not an app, so it must not reach the installed check
    // below.
    if (verb == "openurl") return 0;
    // The lookup is by key, so a simulator's apps must be an object keyed by the identifier that
    // launch receives; an array would never match.
    bool installed = device->contains("apps") && (*device)["apps"].contains(arg(2));
    if (!installed) {
      std::cerr << "An error was encountered processing the command (domain=FBSOpenApplicationServiceErrorDomain, code=4):\n"
                   "The request to open \"" << arg(2) << "\" failed.\n";
      return 4;
    }
    // The process id is fixed and nothing is recorded, so terminate succeeds for an installed app
    // even if it was not launched before.
    if (verb == "launch") std::cout << arg(2) << ": 4242\n";
    return 0;
  }
  if (verb == "listapps" && args.size() == 2) {
    json* device = findDevice(state, arg(1));
    if (!device) return invalidDevice(arg(1));
    // A device without apps lists an empty dictionary. Unlike launch, this works whether or not
    // the device is booted.
    const json apps = device->value("apps", json::object());
    if (device->value("appsFormat", std::string()) == "xml") {
      writeXmlPlist(std::cout, apps);
      return 0;
    }
    writeOldStylePlist(std::cout, apps, 0);
    std::cout << "\n";
    return 0;
  }
  std::cerr << "simctl: unknown subcommand:";
  for (const auto& a : args) std::cerr << " " << a;
  std::cerr << "\n";
  return 64;
}

// devicectl's app listing of a physical device: "physicalDevices": {id: {"apps": [...]}}.
int devicectl(const std::vector<std::string>& args) {
  // Matches one exact argument order: args[4] is the device id and args[6] the file that receives
  // the result. Extra or reordered options fall through to the error with status 64.
  if (args.size() == 7 && args[0] == "device" && args[1] == "info" && args[2] == "apps" && args[3] == "--device" &&
      args[5] == "--json-output") {
    auto state = load();
    auto devices = state.value("physicalDevices", json::object());
    if (!devices.contains(args[4])) {
      std::cerr << "ERROR: The specified device was not found. (com.apple.dt.CoreDeviceError error 1000.)\n";
      return 1;
    }
    // The answer goes to the named file, not to standard output. The stream closes with this
    // statement, so the file is written before the process reports success.
    std::ofstream(args[6]) << json{{"info", {{"outcome", "success"}}}, {"result", {{"apps", devices[args[4]].value("apps", json::array())}}}}.dump(2);
    return 0;
  }
  std::cerr << "devicectl: unknown command\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Inside the try block so that an unset folder variable ends in status 2 with a message. The
    // folder has to exist before the lock and log files can be created in it.
    fs::create_directories(root());
    // The descriptor stays open until the process ends, which releases the lock, so calls run one
    // after another. Otherwise two boots of different devices could both load the old state, and
    // the later save would undo the earlier one.
    int lock = ::open((root() / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ::flock(lock, LOCK_EX);
    // Logged before dispatch, so failing and unknown commands are recorded too. JSON escapes line
    // breaks inside arguments, which keeps each call on a single line for the reader of the log.
    std::ofstream(root() / "xcrun.log", std::ios::app) << json(args).dump() << "\n";
    // The tool name is dropped, so index 0 in simctl and devicectl is the subcommand.
    if (!args.empty() && args[0] == "simctl") return simctl(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "devicectl") return devicectl(std::vector<std::string>(args.begin() + 1, args.end()));
    std::cerr << "xcrun: error: unable to find utility \"" << (args.empty() ? "" : args[0]) << "\", not a developer tool or in PATH\n";
    return 72;
  } catch (const std::exception& error) {
    std::cerr << "stand-in xcrun: " << error.what() << "\n";
    return 2;
  }
}
