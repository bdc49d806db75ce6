#include "app/platform/android_screen_metrics.hpp"

#include <algorithm>
#include <charconv>
#include <regex>

#include "app/platform/process_runner.hpp"

namespace quarnel::platform {
namespace {

// A group that does not read as a number counts as 0, so one odd source cannot hide the rest.
double number(const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// The decimal numbers of a matched text, in order, split at every non-digit.
std::vector<double> numbersIn(const std::string& text) {
  std::vector<double> numbers;
  std::string run;
  for (char c : text + " ") {
    if (c >= '0' && c <= '9') {
      run.push_back(c);
    } else if (!run.empty()) {
      numbers.push_back(number(run));
      run.clear();
    }
  }
  return numbers;
}

std::optional<StableInsetsPayload> fromInsetSources(const std::string& output, PixelSize size) {
  static const std::regex source(
      R"(InsetsSource\s+id=\S+\s+type=(statusBars|navigationBars|displayCutout)\s+frame=\[(\d+),(\d+)\]\[(\d+),(\d+)\]\s+visible=true[^\n]*?sideHint=(TOP|BOTTOM|LEFT|RIGHT))");
  double top = 0, bottom = 0, left = 0, right = 0;
  for (auto it = std::sregex_iterator(output.begin(), output.end(), source); it != std::sregex_iterator(); ++it) {
    const auto& match = *it;
    double frameLeft = number(match[2]), frameTop = number(match[3]);
    double frameRight = number(match[4]), frameBottom = number(match[5]);
    const std::string side = match[6];
    if (side == "TOP") top = std::max(top, frameBottom - frameTop);
    else if (side == "BOTTOM") bottom = std::max(bottom, size.height - frameTop);
    else if (side == "LEFT") left = std::max(left, frameRight - frameLeft);
    else right = std::max(right, size.width - frameLeft);
  }
  if (top + bottom + left + right > 0) return StableInsetsPayload{size.width, size.height, top, bottom, left, right};
  return std::nullopt;
}

// The device's shell command line, addressed to `serial` when one is given.
std::vector<std::string> deviceShell(const std::optional<std::string>& serial, std::vector<std::string> command) {
  std::vector<std::string> arguments;
  if (serial) arguments = {"-s", *serial};
  arguments.push_back("shell");
  arguments.insert(arguments.end(), command.begin(), command.end());
  return arguments;
}

}  // namespace

std::optional<std::string> AndroidScreenMetrics::firstExistingPath(const std::vector<std::string>& candidates) {
  return ADBLocator::firstExistingPath(candidates);
}

std::optional<StableInsetsPayload> AndroidScreenMetrics::parseStableInsets(const std::string& output, PixelSize size) {
  if (auto payload = fromInsetSources(output, size)) return payload;
  static const std::regex insetsLine(R"(mStableInsets=Insets\{left=(\d+),\s*top=(\d+),\s*right=(\d+),\s*bottom=(\d+)\})");
  static const std::regex stableFrame(R"(stable=\[(\d+),(\d+),(\d+),(\d+)\])");
  std::smatch match;
  if (std::regex_search(output, match, insetsLine)) {
    if (auto n = numbersIn(match.str(0)); n.size() >= 4)
      return StableInsetsPayload{size.width, size.height, n[1], n[3], n[0], n[2]};
  }
  if (std::regex_search(output, match, stableFrame)) {
    if (auto n = numbersIn(match.str(0)); n.size() >= 4)
      return StableInsetsPayload{size.width, size.height, n[1], n[3], n[0], n[2]};
  }
  return std::nullopt;
}

std::optional<PixelSize> AndroidScreenMetrics::screenSize(const ProcessRunner& runner, const std::optional<std::string>& serial) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return std::nullopt;
  auto result = runner.runCommandAsync(*adb, deviceShell(serial, {"wm", "size"})).get();
  if (result.exitCode != 0) return std::nullopt;
  return ADBLocator::parseScreenSize(result.stdoutText);
}

std::optional<StableInsetsPayload> AndroidScreenMetrics::stableInsets(const ProcessRunner& runner,
                                                                   const std::optional<std::string>& serial) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return std::nullopt;
  auto size = screenSize(runner, serial);
  if (!size) return std::nullopt;
  auto result = runner.runCommandAsync(*adb, deviceShell(serial, {"dumpsys", "window"})).get();
  if (result.exitCode != 0) return std::nullopt;
  return parseStableInsets(result.stdoutText, *size);
}

}  // namespace quarnel::platform
