/*
 * Reads what the machine has (processor, memory, graphics memory) and turns it into a verdict on
 * local inference. detect asks a HardwareFacts for raw byte counts and stores rounded whole
 * gibibytes, and ineligibilityReason works from those stored numbers alone. The Linux facts come
 * from uname, meminfo, the drm folder and, where a card's driver gives no figure there, a child
 * process. A source that can't be read ends as an empty name, a zero or a missing card rather than
 * an error, so it counts against the machine.
 */
#include "app/inference/local/local_support_capability.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/inference/internal/child_run.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "base/text.hpp"

namespace quarnel::inference {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNvidiaVendor = "0x10de";

// Reads the digits at the front and ignores what follows them, so "8192 MiB" gives 8192. Text
// without leading digits, a negative number or one too large for 64 bits gives none.
std::optional<std::uint64_t> parseCount(std::string_view text) {
  text = base::trimmed(text);
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// "MemTotal:  32768000 kB" (the kernel's kB are 1024 bytes).
std::uint64_t memTotalBytes(const fs::path& meminfo) {
  // A missing file, a missing line or an unreadable number gives 0, which callers see as a machine
  // without memory.
  std::ifstream in(meminfo);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("MemTotal:")) continue;
    auto rest = base::trimmed(std::string_view(line).substr(9));
    auto kibibytes = parseCount(rest.substr(0, rest.find_first_not_of("0123456789")));
    return kibibytes ? *kibibytes * 1024 : 0;
  }
  return 0;
}

// The memory the machine has installed. MemTotal leaves out what the firmware and the kernel
// keep for themselves, a few hundred MiB and more (a 24 GB machine reads 23.4 GiB), while
// installed memory comes in whole GiB: the next whole GiB up is the machine's own size.
std::uint64_t installedMemoryBytes(std::uint64_t memTotal) {
  constexpr std::uint64_t kGiB = 1ULL << 30;
  // 32768000 kB is 31.25 GiB and becomes 32 GiB. An exact multiple stays as it is, and 0 stays 0,
  // so unreadable memory isn't rounded up to 1 GiB.
  return (memTotal + kGiB - 1) / kGiB * kGiB;
}

std::string firstLineOf(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return std::string(base::trimmed(line));
}

// The memory.total of every card the NVIDIA tool lists, in MiB, as bytes.
std::vector<std::uint64_t> nvidiaMemory(const std::string& tool) {
  // env finds the tool on the search path. A tool that is missing, fails or outlasts the five
  // seconds yields an empty list, not an error.
  base::SystemClock clock;
  internal::ChildRunRequest request{
      "/usr/bin/env", {tool, "--query-gpu=memory.total", "--format=csv,noheader,nounits"}, std::nullopt,
      std::nullopt,   std::nullopt, std::chrono::seconds(5)};
  auto outcome = internal::runChild(request, clock);
  std::vector<std::uint64_t> cards;
  if (!outcome || outcome->exitStatus != 0) return cards;
  std::size_t start = 0;
  const auto& text = outcome->standardOutput;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A shift by 20 turns MiB into bytes: 24576 becomes 25769803776, which is 24 GiB. Lines
    // without a number are skipped.
    if (auto mebibytes = parseCount(std::string_view(text).substr(start, end - start))) cards.push_back(*mebibytes << 20);
    start = end + 1;
  }
  return cards;
}

class SystemHardwareFacts final : public HardwareFacts {
 public:
  explicit SystemHardwareFacts(MachineFactSources sources) : sources_(std::move(sources)) {
    utsname names{};
    // If uname fails the name stays empty, which matches no supported processor.
    if (::uname(&names) == 0) processor_ = names.machine;
  }
  std::string processor() const override { return processor_; }
  std::uint64_t physicalMemoryBytes() const override { return installedMemoryBytes(memTotalBytes(sources_.meminfo)); }
  std::vector<std::uint64_t> graphicsMemoryBytes() const override {
    std::vector<std::uint64_t> cards;
    bool unreadNvidia = false;
    std::error_code error;
    // With the error code passed in, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(sources_.drm, error)) {
      // "card0" is a card; "card0-HDMI-A-1" one of its outputs.
      auto name = entry.path().filename().string();
      // The length test is needed because all_of is true for an empty range, which would let a
      // plain "card" through.
      if (!name.starts_with("card") || name.size() == 4 ||
          !std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      auto device = entry.path() / "device";
      if (auto bytes = parseCount(firstLineOf(device / "mem_info_vram_total")); bytes && *bytes > 0) {
        cards.push_back(*bytes);
      } else if (base::lowercasedAscii(firstLineOf(device / "vendor")) == kNvidiaVendor) {
        // Only noted here, because one run of the tool lists all its cards; asking once per folder
        // would add them repeatedly.
        unreadNvidia = true;
      }
    }
    if (unreadNvidia && !sources_.nvidiaTool.empty()) {
      auto nvidia = nvidiaMemory(sources_.nvidiaTool);
      cards.insert(cards.end(), nvidia.begin(), nvidia.end());
    }
    return cards;
  }

 private:
  MachineFactSources sources_;
  std::string processor_;
};

std::string machineSettingOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so it can't blank out a default.
  return value && *value ? std::string(value) : fallback;
}

std::int64_t roundedGibibytes(std::uint64_t bytes) {
  // Rounding to the nearest keeps a card that reports slightly under its nominal size: 8176 MiB is
  // 7.98 GiB and counts as 8.
  return std::llround(static_cast<double>(bytes) / static_cast<double>(1ULL << 30));
}

}  // namespace

MachineFactSources MachineFactSources::fromEnvironment() {
  MachineFactSources sources;
  sources.meminfo = machineSettingOr("QUARNEL_MEMINFO_PATH", sources.meminfo.string());
  sources.drm = machineSettingOr("QUARNEL_DRM_DIR", sources.drm.string());
  sources.nvidiaTool = machineSettingOr("QUARNEL_NVIDIA_SMI", sources.nvidiaTool);
  return sources;
}

std::shared_ptr<HardwareFacts> makeSystemHardwareFacts(MachineFactSources sources) {
  return std::make_shared<SystemHardwareFacts>(std::move(sources));
}

const std::vector<std::string>& LocalSupportCapability::supportedProcessors() {
  // The architectures the runtime is published for.
  static const std::vector<std::string> processors{"x86_64", "aarch64"};
  return processors;
}

LocalSupportCapability LocalSupportCapability::detect(std::int64_t requiredRamGB, const HardwareFacts& facts) {
  LocalSupportCapability capability;
  capability.processor = facts.processor();
  const auto& processors = supportedProcessors();
  capability.isSupportedProcessor =
      std::find(processors.begin(), processors.end(), capability.processor) != processors.end();
  capability.physicalMemoryGB = roundedGibibytes(facts.physicalMemoryBytes());
  // The largest card counts, not the sum: two cards of 8 GiB give 8, not 16.
  for (auto bytes : facts.graphicsMemoryBytes())
    capability.graphicsMemoryGB = std::max(capability.graphicsMemoryGB, roundedGibibytes(bytes));
  capability.requiredRamGB = requiredRamGB;
  return capability;
}

// Gives none exactly when isEligible() is true, so the two must change together. The processor is
// checked first, since more memory would not help there.
std::optional<std::string> LocalSupportCapability::ineligibilityReason() const {
  if (!isSupportedProcessor) {
    return "Local Support needs a 64-bit x86 or Arm processor \xE2\x80\x94 " +
           (processor.empty() ? std::string("this machine's processor") : processor) +
           " isn't supported for on-device inference.";
  }
  if (holdsModels()) return std::nullopt;
  if (graphicsMemoryGB > 0) {
    return "Local Support requires at least " + std::to_string(requiredRamGB) +
           " GB of memory or graphics memory (this machine has " + std::to_string(physicalMemoryGB) +
           " GB, its graphics card " + std::to_string(graphicsMemoryGB) + " GB).";
  }
  return "Local Support requires at least " + std::to_string(requiredRamGB) + " GB of memory (this machine has " +
         std::to_string(physicalMemoryGB) + " GB).";
}

}  // namespace quarnel::inference
