// Whether this machine may run local inference: an Arm 64-bit Apple processor of one of the
// Pro, Max or Ultra chips named below, with at least the memory the caller requires, and the
// one sentence that explains a machine that falls short. The facts come from a small
// interface, so the answer for another machine can be shown in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::inference {

// What the operating system says about the processor and memory.
class HardwareFacts {
 public:
  virtual ~HardwareFacts() = default;
  virtual bool isAppleSilicon() const = 0;
  virtual std::string chipBrand() const = 0;  // empty when it cannot be read
  virtual std::uint64_t physicalMemoryBytes() const = 0;
};

// uname, /proc/cpuinfo and sysconf. Apple silicon is an arm64 machine whose CPU implementer
// is Apple's (0x61); the brand is the processor's "model name", which Arm kernels do not give,
// and both are read once per process.
std::shared_ptr<HardwareFacts> makeSystemHardwareFacts();

struct LocalSupportCapability {
  bool isAppleSilicon = false;
  std::string chipBrand;
  bool isSupportedChip = false;
  std::int64_t physicalMemoryGB = 0;  // gibibytes, rounded half away from zero
  std::int64_t requiredRamGB = 0;
  bool operator==(const LocalSupportCapability&) const = default;

  static const std::vector<std::string>& supportedChips();
  static LocalSupportCapability detect(std::int64_t requiredRamGB, const HardwareFacts& facts);
  // None when the machine qualifies.
  std::optional<std::string> ineligibilityReason() const;
  bool isEligible() const { return isAppleSilicon && isSupportedChip && physicalMemoryGB >= requiredRamGB; }
};

}  // namespace quarnel::inference
