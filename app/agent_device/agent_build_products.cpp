#include "app/agent_device/agent_build_products.hpp"

#include <plist/plist.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "app/platform/child_process.hpp"
#include "app/platform/process_runner.hpp"
#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"

namespace quarnel::agent_device {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHostAppName = "QuarnelAgentHost.app";

bool pathExists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

std::vector<std::string> listEntries(const std::string& folder, bool& ok) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  ok = !ec;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename().string());
  return names;
}

// Seconds since 1970; the far past (1 January of year 1) when the time cannot be read.
double modificationTime(const fs::path& file) {
  std::error_code ec;
  auto time = fs::last_write_time(file, ec);
  if (ec) return -62135596800.0;
  // Whole seconds and the fraction apart: the nanosecond count as one double loses digits at
  // today's dates (…0.25 would come out as …0.2499998).
  const auto since1970 = std::chrono::file_clock::to_sys(time).time_since_epoch();
  const auto whole = std::chrono::floor<std::chrono::seconds>(since1970);
  return static_cast<double>(whole.count()) + std::chrono::duration<double>(since1970 - whole).count();
}

std::optional<double> readStamp(const fs::path& stamp) {
  auto text = base::readFile(stamp);
  if (!text) return std::nullopt;
  std::string trimmed(base::trimmed(*text, base::TrimSet::asciiWhitespace));
  if (trimmed.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (ec != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Shortest plain decimal that reads back to the same double, always with a fractional part:
// the exponent form, shorter for whole seconds ending in zeros ("1.7e+09"), is never written.
std::string formatStamp(double seconds) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text.find_first_of(".n") == std::string::npos) text += ".0";
  return text;
}

struct PlistDeleter {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

bool isDictionaryArray(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_ARRAY) return false;
  for (uint32_t i = 0; i < plist_array_get_size(node); ++i) {
    if (plist_get_node_type(plist_array_get_item(node, i)) != PLIST_DICT) return false;
  }
  return true;
}

bool isStringMap(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_DICT) return false;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(node, &iter);
  bool ok = true;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(node, iter, &key, &value);
    if (!key) break;
    std::free(key);
    if (plist_get_node_type(value) != PLIST_STRING) ok = false;
  }
  std::free(iter);
  return ok;
}

void editTestTarget(plist_t target, std::uint16_t port) {
  plist_t environment = plist_dict_get_item(target, "EnvironmentVariables");
  plist_t edited = isStringMap(environment) ? plist_copy(environment) : plist_new_dict();
  plist_dict_set_item(edited, "QUARNEL_AGENT_PORT", plist_new_string(std::to_string(port).c_str()));
  plist_dict_set_item(target, "EnvironmentVariables", edited);
  plist_dict_set_item(target, "TestTimeoutsEnabled", plist_new_bool(0));
  plist_dict_set_item(target, "DefaultTestExecutionTimeAllowance", plist_new_uint(86400));
  plist_dict_set_item(target, "MaximumTestExecutionTimeAllowance", plist_new_uint(86400));
}

bool editConfigurationsLayout(plist_t root, std::uint16_t port) {
  plist_t configurations = plist_dict_get_item(root, "TestConfigurations");
  if (!isDictionaryArray(configurations)) return false;
  bool changed = false;
  for (uint32_t i = 0; i < plist_array_get_size(configurations); ++i) {
    plist_t configuration = plist_array_get_item(configurations, i);
    if (plist_dict_get_size(configuration) == 0) continue;
    plist_t targets = plist_dict_get_item(configuration, "TestTargets");
    if (!isDictionaryArray(targets)) continue;
    for (uint32_t j = 0; j < plist_array_get_size(targets); ++j) editTestTarget(plist_array_get_item(targets, j), port);
    if (plist_array_get_size(targets) > 0) changed = true;
  }
  return changed;
}

bool editFlatLayout(plist_t root, std::uint16_t port) {
  static const std::vector<std::string> skipped = {"__xctestrun_metadata__", "CodeCoverageBuildableInfos",
                                                   "ContainerInfo", "TestConfigurations"};
  bool changed = false;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(root, &iter);
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(root, iter, &key, &value);
    if (!key) break;
    bool skip = std::find(skipped.begin(), skipped.end(), key) != skipped.end();
    std::free(key);
    if (skip || plist_get_node_type(value) != PLIST_DICT) continue;
    editTestTarget(value, port);
    changed = true;
  }
  std::free(iter);
  return changed;
}

}  // namespace

std::uint16_t agentPortForTarget(std::string_view udid) {
  std::uint64_t h = 5381;
  for (unsigned char byte : udid) h = h * 33 + byte;
  return static_cast<std::uint16_t>(8200 + h % 300);
}

std::string tarPath() {
  const char* value = std::getenv("QUARNEL_TAR_PATH");
  return value && *value ? value : "/usr/bin/tar";
}

std::optional<std::string> locateAgentBuild(const std::optional<fs::path>& resourceDirectory) {
  if (!resourceDirectory) return std::nullopt;
  std::string folder = resourceDirectory->string() + "/QuarnelAgentBuild";
  if (pathExists(folder)) return folder;
  std::string packed = resourceDirectory->string() + "/QuarnelAgent.dat";
  if (pathExists(packed)) return unpackAgentProducts(packed);
  return std::nullopt;
}

std::optional<std::string> unpackAgentProducts(const fs::path& packedFile) {
  fs::path support;
  try {
    support = base::userApplicationSupportDirectory();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!base::ensureDirectory(support)) return std::nullopt;
  fs::path unpackFolder = support / "Quarnel" / "AgentBuild";
  fs::path stamp = support / "Quarnel" / "AgentBuild.stamp";
  double archiveTime = modificationTime(packedFile);
  auto stampTime = readStamp(stamp);
  if (pathExists(unpackFolder) && stampTime && std::abs(archiveTime - *stampTime) < 1.0) return unpackFolder.string();

  std::error_code ignored;
  fs::remove_all(unpackFolder, ignored);
  if (!base::ensureDirectory(unpackFolder) || !base::ensureDirectory(support / "Quarnel")) return std::nullopt;

  platform::ChildProcess::Options options;
  options.executable = tarPath();
  options.arguments = {"-xzf", "-", "-C", unpackFolder.string()};
  options.pipeStdin = true;
  auto launched = platform::ChildProcess::launch(std::move(options));
  if (!launched) return std::nullopt;
  auto tar = std::move(*launched);
  std::FILE* input = std::fopen(packedFile.c_str(), "rb");
  if (!input) {
    tar->terminate();
    tar->waitForExit();
    return std::nullopt;
  }
  // Streamed through a fixed buffer: the archive is never held whole, nor stored unmasked.
  std::vector<char> buffer(65536);
  for (;;) {
    std::size_t n = std::fread(buffer.data(), 1, buffer.size(), input);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(buffer[i] ^ kAgentArchiveMask);
    if (!tar->writeInput(buffer.data(), n)) {
      std::fclose(input);
      tar->terminate();
      tar->waitForExit();
      return std::nullopt;
    }
  }
  if (!tar->closeInput()) {
    std::fclose(input);
    tar->terminate();
    tar->waitForExit();
    return std::nullopt;
  }
  std::fclose(input);
  if (tar->waitForExit() != 0) return std::nullopt;
  try {
    base::writeFileAtomically(stamp, formatStamp(archiveTime));
  } catch (const std::exception&) {
    // The next start unpacks again; nothing is lost.
  }
  return unpackFolder.string();
}

std::optional<std::string> locateAgentHostApp(const std::string& buildFolder, bool isDevice) {
  std::string candidate =
      buildFolder + "/" + (isDevice ? "Debug-iphoneos" : "Debug-iphonesimulator") + "/" + kHostAppName;
  if (pathExists(candidate)) return candidate;
  bool ok = false;
  for (const auto& name : listEntries(buildFolder, ok)) {
    std::string path = buildFolder + "/" + name + "/" + kHostAppName;
    if (pathExists(path)) return path;
  }
  return std::nullopt;
}

bool installHostAppOnSimulator(const platform::ProcessRunner& runner, const std::string& buildFolder,
                               const std::string& udid, base::Clock& clock,
                               const base::CancellationToken& token) {
  auto hostApp = locateAgentHostApp(buildFolder, false);
  if (!hostApp) return false;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    auto result = runner.runCommandAsync("xcrun", {"simctl", "install", udid, *hostApp}).get();
    if (result.exitCode == 0) return true;
    if (attempt < 3) (void)clock.sleepFor(std::chrono::seconds(2), token);
  }
  return false;
}

std::optional<std::string> findXCTestRun(const std::string& buildFolder, bool isDevice) {
  bool ok = false;
  auto names = listEntries(buildFolder, ok);
  if (!ok) return std::nullopt;
  std::vector<std::string> kept;
  for (const auto& name : names) {
    if (name.size() >= 10 && name.ends_with(".xctestrun")) kept.push_back(name);
  }
  if (kept.empty()) return std::nullopt;
  const char* platform = isDevice ? "iphoneos" : "iphonesimulator";
  for (const auto& name : kept) {
    if (name.find(platform) != std::string::npos) return buildFolder + "/" + name;
  }
  return buildFolder + "/" + kept.front();
}

std::optional<std::string> injectPortIntoXCTestRun(const std::string& xctestrunPath, std::uint16_t port) {
  auto bytes = base::readFile(xctestrunPath);
  if (!bytes || bytes->empty()) return std::nullopt;
  plist_t parsed = nullptr;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &parsed);
  PlistPtr root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
  if (!editConfigurationsLayout(root.get(), port) && !editFlatLayout(root.get(), port)) return std::nullopt;

  char* xml = nullptr;
  uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  if (!xml) return std::nullopt;
  std::string text(xml, length);
  std::free(xml);
  std::string target = fs::path(xctestrunPath).parent_path().string() + "/QuarnelAgent_port" + std::to_string(port) +
                       ".xctestrun";
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) return std::nullopt;
  return target;
}

}  // namespace quarnel::agent_device
