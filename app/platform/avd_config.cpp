#include "app/platform/avd_config.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/lines.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace quarnel::platform {
namespace {

using base::isValidUtf8;

}  // namespace

std::string AVDConfig::avdHome() {
  if (const char* value = std::getenv("ANDROID_AVD_HOME"); value && *value) return value;
  return base::userHomeDirectory().string() + "/.android/avd";
}

std::optional<std::string> AVDConfig::configPath(const std::string& avdName) {
  auto path = avdHome() + "/" + avdName + ".avd/config.ini";
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error)) return path;
  return std::nullopt;
}

bool AVDConfig::ensureDeviceFrameHidden(const std::string& avdName) {
  auto path = configPath(avdName);
  if (!path) return false;
  auto text = base::readFile(*path);
  if (!text || !isValidUtf8(*text)) return false;

  // Pieces, not lines: a final line feed leaves an empty last piece, so the file keeps it.
  auto lines = base::linePieces(*text);
  bool skinChanged = false;
  for (auto& line : lines) {
    auto trimmed = base::trimmedBytes(line, " \t");
    if (trimmed.starts_with("skin.name=") || trimmed.starts_with("skin.path=")) {
      line = "# quarnel-disabled: " + line;
      skinChanged = true;
    }
  }
  auto frameLine = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return base::trimmedBytes(line, " \t").starts_with("showDeviceFrame=");
  });
  if (frameLine != lines.end()) {
    if (*frameLine == "showDeviceFrame=no") {
      if (!skinChanged) return true;
    } else {
      *frameLine = "showDeviceFrame=no";
    }
  } else if (lines.back().empty()) {
    lines.back() = "showDeviceFrame=no";
    lines.emplace_back();
  } else {
    lines.emplace_back("showDeviceFrame=no");
  }

  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  try {
    base::writeFileAtomically(*path, joined);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace quarnel::platform
