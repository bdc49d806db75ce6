/*
 * Points the process's environment at substitute command-line tools for the lifetime of one
 * object, then puts it back. The constructor saves five variables, redirects them to the tool
 * folder and to a state file and call log in a new temporary folder, and writes an empty state.
 * Programs launched afterwards inherit those variables, so they read what setState wrote and
 * append the calls that invocations parses. The environment is shared by the whole process, so
 * objects that overlap must be destroyed in reverse order of creation.
 */
#include "testing/ios_build_tools/ios_build_tools.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace quarnel::testing {
namespace fs = std::filesystem;

namespace {

// The value is copied because a later setenv may invalidate getenv's pointer. An unset variable
// gives nullopt, which keeps it apart from one set to empty text.
std::optional<std::string> getenvOptional(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

}  // namespace

IOSBuildToolsStandIn::IOSBuildToolsStandIn() {
  char pattern[] = "/tmp/quarnel-ios-tools-XXXXXX";
  folder_ = fs::path(::mkdtemp(pattern));
  savedPath_ = getenvOptional("PATH");
  savedXcrun_ = getenvOptional("QUARNEL_XCRUN_PATH");
  savedOpen_ = getenvOptional("QUARNEL_OPEN_PATH");
  savedState_ = getenvOptional("QUARNEL_IOS_TOOLS_STATE");
  savedLog_ = getenvOptional("QUARNEL_IOS_TOOLS_LOG");
  std::string bin = QUARNEL_IOS_BUILD_TOOLS_BIN;
  ::setenv("PATH", (bin + ":" + savedPath_.value_or("/usr/bin:/bin")).c_str(), 1);
  ::setenv("QUARNEL_XCRUN_PATH", (bin + "/xcrun").c_str(), 1);
  ::setenv("QUARNEL_OPEN_PATH", (bin + "/open").c_str(), 1);
  ::setenv("QUARNEL_IOS_TOOLS_STATE", (folder_ / "state.json").c_str(), 1);
  ::setenv("QUARNEL_IOS_TOOLS_LOG", (folder_ / "calls.log").c_str(), 1);
  // Gives state() a file to parse even before a test sets its own answers.
  setState(nlohmann::json::object());
}

IOSBuildToolsStandIn::~IOSBuildToolsStandIn() {
  restore("PATH", savedPath_);
  restore("QUARNEL_XCRUN_PATH", savedXcrun_);
  restore("QUARNEL_OPEN_PATH", savedOpen_);
  restore("QUARNEL_IOS_TOOLS_STATE", savedState_);
  restore("QUARNEL_IOS_TOOLS_LOG", savedLog_);
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code error;
  fs::remove_all(folder_, error);
}

std::string IOSBuildToolsStandIn::fixture(const std::string& name) {
  std::ifstream in(fs::path(QUARNEL_IOS_BUILD_TOOLS_FIXTURES) / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

nlohmann::json IOSBuildToolsStandIn::typicalState() {
  // The build output arrives in chunks that do not end at line breaks, as a pipe delivers it.
  std::string build = fixture("xcodebuild_build_stdout.txt");
  std::vector<std::string> chunks;
  // Cuts by bytes, so 1500 bytes give chunks of 700, 700 and 100; an empty fixture gives none.
  for (std::size_t at = 0; at < build.size(); at += 700) chunks.push_back(build.substr(at, 700));
  return {{"runtimes", fixture("simctl_list_runtimes.txt")},
          {"devices", nlohmann::json::parse(fixture("simctl_list_devices.json"))["devices"]},
          {"schemes", fixture("xcodebuild_list.txt")},
          {"buildStdout", chunks},
          {"buildStderr", nlohmann::json::array()},
          {"appName", "Shop.app"},
          {"infoPlist", fixture("Info.plist")}};
}

void IOSBuildToolsStandIn::setState(const nlohmann::json& state) { std::ofstream(folder_ / "state.json") << state.dump(2); }

nlohmann::json IOSBuildToolsStandIn::state() const {
  std::ifstream in(folder_ / "state.json");
  return nlohmann::json::parse(in);
}

std::vector<std::vector<std::string>> IOSBuildToolsStandIn::invocations() const {
  std::vector<std::vector<std::string>> calls;
  // Until a first call creates the log, the stream fails to open, the loop ends at once and the
  // result is empty.
  std::ifstream in(folder_ / "calls.log");
  std::string line;
  while (std::getline(in, line)) calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
  return calls;
}

}  // namespace quarnel::testing
