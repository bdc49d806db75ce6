// Whether this machine may run local inference ("Local Support"): the on-device runtime is
// built for 64-bit x86 and Arm processors, and the machine must be able to hold the model
// list's models, in its memory or, where it has one, in its graphics card's memory, of at
// least the amount the caller requires. It also gives the one sentence that explains a machine
// that falls short. The facts come from a small interface whose Linux form reads files named
// by its inputs, so tests describe any machine with temporary files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::inference {

// What the operating system says about the processor and memory.
class HardwareFacts {
 public:
  virtual ~HardwareFacts() = default;
  // The kernel's name for the processor's architecture ("x86_64", "aarch64"); empty when it
  // cannot be read.
  virtual std::string processor() const = 0;
  virtual std::uint64_t physicalMemoryBytes() const = 0;
  // The memory of each graphics card whose memory could be read, in bytes.
  virtual std::vector<std::uint64_t> graphicsMemoryBytes() const = 0;
};

// Where Linux keeps the facts. Tests point them at files of their own.
struct MachineFactSources {
  std::filesystem::path meminfo = "/proc/meminfo";  // "MemTotal:"
  // One "cardN" folder per graphics card: "device/vendor" and, for drivers that publish it
  // (amdgpu, xe), "device/mem_info_vram_total" in bytes.
  std::filesystem::path drm = "/sys/class/drm";
  // Asked for the memory of an NVIDIA card, whose driver publishes none in the folder above,
  // found on the search path; empty: not asked.
  std::string nvidiaTool = "nvidia-smi";

  // The defaults with QUARNEL_MEMINFO_PATH, QUARNEL_DRM_DIR and QUARNEL_NVIDIA_SMI (each when
  // not empty) in their place.
  static MachineFactSources fromEnvironment();
};

// uname for the processor, read once; memory and graphics cards read afresh at every call.
std::shared_ptr<HardwareFacts> makeSystemHardwareFacts(MachineFactSources sources = {});

struct LocalSupportCapability {
  bool isSupportedProcessor = false;  // 64-bit x86 or Arm
  std::string processor;              // as the kernel names it; empty when it cannot be read
  std::int64_t physicalMemoryGB = 0;  // gibibytes, rounded half away from zero
  std::int64_t graphicsMemoryGB = 0;  // the largest card's, rounded alike; 0 without a card
  std::int64_t requiredRamGB = 0;
  bool operator==(const LocalSupportCapability&) const = default;

  static const std::vector<std::string>& supportedProcessors();
  static LocalSupportCapability detect(std::int64_t requiredRamGB, const HardwareFacts& facts);
  // None when the machine qualifies.
  std::optional<std::string> ineligibilityReason() const;
  // The models fit in the machine's memory, or in its graphics card's.
  bool holdsModels() const {
    return physicalMemoryGB >= requiredRamGB || (graphicsMemoryGB > 0 && graphicsMemoryGB >= requiredRamGB);
  }
  bool isEligible() const { return isSupportedProcessor && holdsModels(); }
};

}  // namespace quarnel::inference
