// The claim operations the device services need of the cross-instance claims registry: take
// a lease on a device, give it back, and list who holds which device. The registry itself
// lives with multi-instance coordination; the in-process table below serves tests and a
// single-instance set-up until it is wired in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quarnel::platform {

enum class ClaimKind { simulator, device, emulator, android, scheduleEvent, singleton, testRun, triggerFile };

struct ClaimHolderInfo {
  std::string key;  // the simulator UDID or the AVD name
  std::string ownerInstanceId;
  std::string ownerLabel;
  bool operator==(const ClaimHolderInfo&) const = default;
};

// A held lease. It is released once: the holder sets `releasedFlag` and calls `onRelease`,
// which the registry installs.
struct Claim {
  ClaimKind kind;
  std::string key;
  bool releasedFlag = false;
  std::function<void(Claim&)> onRelease;
};

// Releases a claim unless it already was.
void releaseClaim(Claim& claim);

// The claims one device service holds, each with a count of the callers that asked for it: a
// second take of a held key only counts up, and the lease goes back when the last one lets go.
class HeldClaims {
 public:
  // Counts up a key already held; false when it is not held.
  bool retain(const std::string& key);
  // Records a freshly taken claim with a count of one.
  void hold(const std::string& key, std::shared_ptr<Claim> claim);
  // Counts down; at zero the lease is released and the key forgotten. False when not held.
  bool release(const std::string& key);
  bool contains(const std::string& key) const { return held_.contains(key); }
  std::int64_t count(const std::string& key) const;

 private:
  struct Entry {
    std::shared_ptr<Claim> claim;
    std::int64_t count = 1;
  };
  std::map<std::string, Entry> held_;
};

class DeviceClaims {
 public:
  using Payload = std::map<std::string, std::string>;
  virtual ~DeviceClaims() = default;

  // Nothing when another instance holds the key (or the claim cannot be made).
  virtual std::shared_ptr<Claim> tryAcquire(ClaimKind kind, const std::string& key, std::chrono::seconds lease,
                                            const Payload& payload) = 0;
  // Every live claim of the kind on the machine, this instance's own included.
  virtual std::vector<ClaimHolderInfo> holders(ClaimKind kind) = 0;
  // The id of this running instance, compared with ClaimHolderInfo::ownerInstanceId.
  virtual std::string instanceId() const = 0;
};

// Claims shared by several DeviceClaims views in one process: each view stands for one
// application instance.
class InProcessClaimTable {
 public:
  struct Entry {
    ClaimHolderInfo holder;
    ClaimKind kind;
    DeviceClaims::Payload payload;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
};

class InProcessDeviceClaims final : public DeviceClaims {
 public:
  InProcessDeviceClaims(std::shared_ptr<InProcessClaimTable> table, std::string instanceId, std::string label);
  std::shared_ptr<Claim> tryAcquire(ClaimKind kind, const std::string& key, std::chrono::seconds lease,
                                    const Payload& payload) override;
  std::vector<ClaimHolderInfo> holders(ClaimKind kind) override;
  std::string instanceId() const override { return instanceId_; }

 private:
  std::shared_ptr<InProcessClaimTable> table_;
  std::string instanceId_;
  std::string label_;
};

}  // namespace quarnel::platform
