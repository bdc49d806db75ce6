#include "app/inference/local/local_support_capability.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "base/text.hpp"

namespace quarnel::inference {

namespace {

// The value of the first "<key> : value" line of /proc/cpuinfo.
std::string cpuinfoValue(const std::string& key) {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (base::trimmed(std::string_view(line).substr(0, colon)) == key) {
      return std::string(base::trimmed(std::string_view(line).substr(colon + 1)));
    }
  }
  return "";
}

class SystemHardwareFacts final : public HardwareFacts {
 public:
  SystemHardwareFacts() {
    utsname names{};
    std::string machine = ::uname(&names) == 0 ? names.machine : "";
    appleSilicon_ = (machine == "aarch64" || machine == "arm64") && cpuinfoValue("CPU implementer") == "0x61";
    brand_ = cpuinfoValue("model name");
  }
  bool isAppleSilicon() const override { return appleSilicon_; }
  std::string chipBrand() const override { return brand_; }
  std::uint64_t physicalMemoryBytes() const override {
    long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
  }

 private:
  bool appleSilicon_ = false;
  std::string brand_;
};

}  // namespace

std::shared_ptr<HardwareFacts> makeSystemHardwareFacts() {
  static auto facts = std::make_shared<SystemHardwareFacts>();
  return facts;
}

const std::vector<std::string>& LocalSupportCapability::supportedChips() {
  static const std::vector<std::string> chips{
      "Apple M1 Pro", "Apple M1 Max", "Apple M1 Ultra", "Apple M2 Pro", "Apple M2 Max",
      "Apple M2 Ultra", "Apple M3 Pro", "Apple M3 Max", "Apple M3 Ultra", "Apple M4 Pro",
      "Apple M4 Max", "Apple M5 Pro", "Apple M5 Max", "Apple M5 Ultra"};
  return chips;
}

LocalSupportCapability LocalSupportCapability::detect(std::int64_t requiredRamGB, const HardwareFacts& facts) {
  LocalSupportCapability capability;
  capability.isAppleSilicon = facts.isAppleSilicon();
  capability.chipBrand = facts.chipBrand();
  const auto& chips = supportedChips();
  capability.isSupportedChip = std::find(chips.begin(), chips.end(), capability.chipBrand) != chips.end();
  capability.physicalMemoryGB =
      std::llround(static_cast<double>(facts.physicalMemoryBytes()) / static_cast<double>(1ULL << 30));
  capability.requiredRamGB = requiredRamGB;
  return capability;
}

std::optional<std::string> LocalSupportCapability::ineligibilityReason() const {
  if (!isAppleSilicon) return "Local Support requires an Apple silicon Mac.";
  if (isSupportedChip && physicalMemoryGB >= requiredRamGB) return std::nullopt;
  if (isSupportedChip) {
    return "Local Support requires at least " + std::to_string(requiredRamGB) + " GB of memory (this Mac has " +
           std::to_string(physicalMemoryGB) + " GB).";
  }
  return "Local Support needs a Pro, Max, or Ultra chip \xE2\x80\x94 " + (chipBrand.empty() ? "this Mac's chip" : chipBrand) +
         " isn't supported for on-device inference.";
}

}  // namespace quarnel::inference
