// Leases on devices and duties shared by every instance on this machine. A claim is a claim
// file under "Claims/<kind>/" of the base root on which its holder keeps an exclusive flock for
// the claim's life; when the holder's process ends the lock goes with it, so a crashed
// instance never blocks a device for good.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/instances/instance_identity.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "base/clock.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::instances {

class CrossProcessBus;

enum class ClaimKind { simulator, device, emulator, android, scheduleEvent, singleton, testRun, triggerFile };

// The claim folder's name and the kind string of records and bus events ("schedule-event").
std::string_view rawValue(ClaimKind kind);
// Exactly one of the eight raw values; anything else is none.
std::optional<ClaimKind> claimKindFromRawValue(std::string_view raw);

using ClaimPayload = std::map<std::string, std::string>;

// The content of a claim file, and of a presence file.
struct ClaimRecord {
  std::int32_t ownerPid = 0;
  std::string ownerInstanceId;  // canonical upper-case UUID text
  std::string ownerLabel;
  std::string kind;
  std::string key;  // exactly as the acquirer gave it
  base::Date acquiredAt;
  base::Date leaseExpiresAt;
  std::optional<ClaimPayload> payload;

  nlohmann::json toJson() const;
  // None unless every key but "payload" is there with its type and the dates are whole-second
  // ISO 8601 text.
  static std::optional<ClaimRecord> fromJson(const nlohmann::json& json);
  static std::optional<ClaimRecord> decode(std::string_view text);
  // Indented, sorted keys: the bytes of a claim file.
  std::string encodePretty() const;

  bool operator==(const ClaimRecord&) const = default;
};

// One claim this instance holds, shared by the registry and the claim's owner.
class Claim {
 public:
  Claim(ClaimKind kind, std::string key, std::filesystem::path recordURL, double lease, base::Date acquiredAt,
        ClaimPayload payload, FileLock fileLock, std::function<void(Claim&)> onRelease);
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  // Gives the claim back: queues the registry's release and returns at once, so an owner on the
  // main thread never waits behind the registry's file work. Whatever the registry is asked
  // after this call (an acquisition, a holders query) finds the claim released. Later calls do
  // nothing.
  void release();

  // Neither released nor closed by the registry.
  bool isHeld() const;

  const ClaimKind kind;
  const std::string key;
  const std::filesystem::path recordURL;
  const std::filesystem::path lockURL;  // the same file as recordURL
  const double lease;
  const base::Date acquiredAt;
  const ClaimPayload payload;

  bool releasedFlag() const;
  int fileDescriptor() const;

 private:
  friend class ClaimsRegistry;
  mutable std::mutex mutex_;
  bool releasedFlag_ = false;
  // Held on recordURL for the claim's life; one still held when the claim dies belongs to no
  // registry any more and goes with it.
  FileLock fileLock_;
  std::function<void(Claim&)> onRelease_;
};

struct ClaimHolderInfo {
  ClaimKind kind;
  std::string key;
  base::Uuid ownerInstanceId;
  std::string ownerLabel;
  std::int32_t ownerPid;
  base::Date acquiredAt;
  base::Date leaseExpiresAt;
  ClaimPayload payload;

  bool operator==(const ClaimHolderInfo&) const = default;
};

class ClaimsRegistry {
 public:
  static constexpr std::chrono::seconds kHeartbeatInterval{10};

  // Claims live below `baseRoot`/"Claims"; acquisitions and releases are announced on `bus`.
  ClaimsRegistry(std::filesystem::path baseRoot, InstanceIdentity identity, CrossProcessBus& bus,
                 const base::Clock& clock);
  ~ClaimsRegistry();
  ClaimsRegistry(const ClaimsRegistry&) = delete;
  ClaimsRegistry& operator=(const ClaimsRegistry&) = delete;

  // Creates the claims folder, sweeps stale claim and presence files, starts the heartbeat.
  void start();
  void stop();
  void stopOnQueue() { stop(); }
  bool isStarted() const;

  // None when the claim is held elsewhere (or already here) or on any failure.
  std::shared_ptr<Claim> tryAcquire(ClaimKind kind, const std::string& key, double lease,
                                    const std::optional<ClaimPayload>& payload = std::nullopt);

  // Every live holder of the kind, this instance's own claims included; removes stale files.
  std::vector<ClaimHolderInfo> holders(ClaimKind kind);

  // Rewrites every held record with a lease renewed from now. Runs every 10 seconds while
  // started; public so tests can beat without waiting.
  void heartbeat();

  // The judgements behind the sweep and the holder query. True: the file was stale and has
  // been deleted.
  bool removeIfStaleClaimFile(const std::filesystem::path& file);
  bool removeIfStalePresenceFile(const std::filesystem::path& file);

  std::filesystem::path claimsFolder() const;
  std::filesystem::path claimFile(ClaimKind kind, std::string_view key) const;
  const InstanceIdentity& identity() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::instances
