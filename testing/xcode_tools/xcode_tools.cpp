/*
 * Redirects xcrun through changed environment variables while an object lives, and exchanges files
 * with the program started in its place. The constructor saves the old values before overwriting
 * them. setScript then writes the answers into a temporary folder, and invocations reads back the
 * log the program appends there.
 */
#include "testing/xcode_tools/xcode_tools.hpp"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

namespace quarnel::testing {

XcodeToolsStandIn::XcodeToolsStandIn() {
  folder_ = std::filesystem::temp_directory_path() /
            ("quarnel-xcode-tools-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(folder_);
  if (const char* xcrun = std::getenv("QUARNEL_XCRUN_PATH")) savedXcrun_ = xcrun;
  ::setenv("QUARNEL_XCRUN_PATH", (std::string(QUARNEL_XCODE_TOOLS_BIN) + "/xcrun").c_str(), 1);
  if (const char* path = std::getenv("PATH")) savedPath_ = path;
  std::string path = std::string(QUARNEL_XCODE_TOOLS_BIN) + ":" + savedPath_.value_or("/usr/bin:/bin");
  ::setenv("PATH", path.c_str(), 1);
  ::setenv("QUARNEL_XCODE_TOOLS_DIR", folder_.c_str(), 1);
}

XcodeToolsStandIn::~XcodeToolsStandIn() {
  if (savedPath_) ::setenv("PATH", savedPath_->c_str(), 1);
  ::unsetenv("QUARNEL_XCODE_TOOLS_DIR");
  if (savedXcrun_) {
    ::setenv("QUARNEL_XCRUN_PATH", savedXcrun_->c_str(), 1);
  } else {
    ::unsetenv("QUARNEL_XCRUN_PATH");
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder_, ignored);
}

void XcodeToolsStandIn::setScript(const nlohmann::json& script) {
  std::ofstream(folder_ / "script.json") << script.dump();
  // The program counts used entries in these files. Without removing them, a second script would
  // start partway through its lists instead of at the first entry.
  for (const char* kind : {"simctlInstall", "list", "pair", "install", "terminate", "runners"}) {
    std::error_code ignored;
    std::filesystem::remove(folder_ / (std::string(kind) + ".count"), ignored);
  }
}

std::vector<std::vector<std::string>> XcodeToolsStandIn::invocations() const {
  std::vector<std::vector<std::string>> calls;
  // Before the first call there is no log, so the loop ends at once and the result is empty.
  std::ifstream in(folder_ / "invocations.jsonl");
  std::string line;
  while (std::getline(in, line)) calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
  return calls;
}

}  // namespace quarnel::testing
