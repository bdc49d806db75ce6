#include "app/instances/claims_registry.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "app/instances/cross_process_bus.hpp"
#include "app/instances/instance_roots.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "app/instances/internal/file_checks.hpp"
#include "app/instances/internal/posix_seam.hpp"
#include "base/repeating_timer.hpp"
#include "base/serial_queue.hpp"
#include "app/instances/multi_instance_trace.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "core/json_fields.hpp"

namespace fs = std::filesystem;

namespace quarnel::instances {
namespace {

using core::wire::lenient;
using internal::descriptorIsAtPath;
using internal::InstancesLogTag;
using internal::isDirectory;
using base::isHidden;

constexpr std::pair<ClaimKind, std::string_view> kKindNames[] = {
    {ClaimKind::simulator, "simulator"},         {ClaimKind::device, "device"},
    {ClaimKind::emulator, "emulator"},           {ClaimKind::android, "android"},
    {ClaimKind::scheduleEvent, "schedule-event"}, {ClaimKind::singleton, "singleton"},
    {ClaimKind::testRun, "test-run"},            {ClaimKind::triggerFile, "trigger-file"},
};

void storageError(const std::string& message) {
  internal::instancesLog(base::LogLevel::error, InstancesLogTag::Storage, "❌ " + message);
}

// Truncate, rewind, write everything: the heartbeat renews the record in place through the
// descriptor that holds the lock.
bool writeRecord(const ClaimRecord& record, int descriptor) {
  std::string bytes;
  try {
    bytes = record.encodePretty();
  } catch (const std::exception&) {
    return false;
  }
  if (::ftruncate(descriptor, 0) != 0) return false;
  if (::lseek(descriptor, 0, SEEK_SET) != 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

std::optional<base::Date> dateMember(const nlohmann::json& json, const char* name) {
  auto member = json.find(name);
  if (member == json.end() || !member->is_string()) return std::nullopt;
  return base::parseIso8601(member->get_ref<const std::string&>());
}

}  // namespace

std::string_view rawValue(ClaimKind kind) {
  for (const auto& [candidate, name] : kKindNames) {
    if (candidate == kind) return name;
  }
  return {};
}

std::optional<ClaimKind> claimKindFromRawValue(std::string_view raw) {
  for (const auto& [kind, name] : kKindNames) {
    if (name == raw) return kind;
  }
  return std::nullopt;
}

// ---- ClaimRecord

nlohmann::json ClaimRecord::toJson() const {
  nlohmann::json json = {
      {"ownerPid", ownerPid},
      {"ownerInstanceId", ownerInstanceId},
      {"ownerLabel", ownerLabel},
      {"kind", kind},
      {"key", key},
      {"acquiredAt", base::formatIso8601(acquiredAt)},
      {"leaseExpiresAt", base::formatIso8601(leaseExpiresAt)},
  };
  if (payload) json["payload"] = nlohmann::json(*payload);
  return json;
}

std::optional<ClaimRecord> ClaimRecord::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  auto pid = json.find("ownerPid");
  if (pid == json.end() || !pid->is_number_integer()) return std::nullopt;
  auto pidValue = pid->get<std::int64_t>();
  if (pidValue < INT32_MIN || pidValue > INT32_MAX) return std::nullopt;
  auto instanceId = lenient<std::string>(json, "ownerInstanceId", "");
  auto label = lenient<std::string>(json, "ownerLabel", "");
  auto kind = lenient<std::string>(json, "kind", "");
  auto key = lenient<std::string>(json, "key", "");
  auto acquiredAt = dateMember(json, "acquiredAt");
  auto leaseExpiresAt = dateMember(json, "leaseExpiresAt");
  if (!instanceId || !label || !kind || !key || !acquiredAt || !leaseExpiresAt) return std::nullopt;
  ClaimRecord record{static_cast<std::int32_t>(pidValue), *instanceId, *label, *kind, *key, *acquiredAt, *leaseExpiresAt, {}};
  if (auto payload = json.find("payload"); payload != json.end() && !payload->is_null()) {
    if (!payload->is_object()) return std::nullopt;
    ClaimPayload values;
    for (const auto& [name, value] : payload->items()) {
      if (!value.is_string()) return std::nullopt;
      values[name] = value.get<std::string>();
    }
    record.payload = std::move(values);
  }
  return record;
}

std::optional<ClaimRecord> ClaimRecord::decode(std::string_view text) {
  auto json = base::tryParseJson(text);
  if (!json) return std::nullopt;
  return fromJson(*json);
}

std::string ClaimRecord::encodePretty() const { return base::writeJson(toJson(), {.pretty = true}); }

// ---- Claim

Claim::Claim(ClaimKind kind, std::string key, fs::path recordURL, double lease, base::Date acquiredAt, ClaimPayload payload,
             FileLock fileLock, std::function<void(Claim&)> onRelease)
    : kind(kind),
      key(std::move(key)),
      recordURL(recordURL),
      lockURL(std::move(recordURL)),
      lease(lease),
      acquiredAt(acquiredAt),
      payload(std::move(payload)),
      fileLock_(std::move(fileLock)),
      onRelease_(std::move(onRelease)) {}

void Claim::release() {
  std::function<void(Claim&)> callback;
  {
    std::lock_guard lock(mutex_);
    if (releasedFlag_) return;
    releasedFlag_ = true;
    callback = onRelease_;
  }
  if (callback) callback(*this);
}

bool Claim::isHeld() const {
  std::lock_guard lock(mutex_);
  return !releasedFlag_ && fileLock_.held();
}

bool Claim::releasedFlag() const {
  std::lock_guard lock(mutex_);
  return releasedFlag_;
}

int Claim::fileDescriptor() const {
  std::lock_guard lock(mutex_);
  return fileLock_.descriptor();
}

// ---- ClaimsRegistry

struct ClaimsRegistry::Impl : std::enable_shared_from_this<Impl> {
  fs::path baseRoot;
  InstanceIdentity identity;
  std::string identityText;
  CrossProcessBus& bus;
  const base::Clock& clock;

  std::mutex queue;  // the registry's serial queue: every field below
  std::map<fs::path, std::shared_ptr<Claim>> heldClaims;
  bool started = false;
  base::RepeatingTimer heartbeatTimer;

  // Releases a claim's owner asked for, queued so that the owner returns at once; each run
  // under `queue` before anything else done there, so work asked for after a release finds it
  // done. A claim waiting here is still in heldClaims, which keeps it alive.
  std::mutex pendingMutex;
  std::vector<std::pair<fs::path, const Claim*>> pendingReleases;
  base::SerialQueue releases{"app.quarnel.claimsRegistry.releases"};

  Impl(fs::path root, InstanceIdentity who, CrossProcessBus& theBus, const base::Clock& theClock)
      : baseRoot(std::move(root)), identity(std::move(who)), identityText(identity.id.string()), bus(theBus), clock(theClock) {}

  fs::path claimsFolder() const { return baseRoot / "Claims"; }

  fs::path claimFile(ClaimKind kind, std::string_view key) const {
    std::string fileKey(key);
    for (char& c : fileKey) {
      if (c == '/') c = '_';
    }
    constexpr std::string_view kEnding = ".claim";
    if (fileKey.size() + kEnding.size() > base::kMaxFileNameBytes) {
      // A key longer than a file name can be (a trigger file with a long name) keeps as much
      // of itself as fits, cut at a character, and a digest of the whole key keeps it apart
      // from every other key that starts the same.
      std::uint64_t digest = 14695981039346656037ull;  // FNV-1a: the same in every process
      for (unsigned char c : key) digest = (digest ^ c) * 1099511628211ull;
      char tail[24];
      std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(digest));
      fileKey = std::string(base::cutAtCharacter(fileKey, base::kMaxFileNameBytes - kEnding.size() - 17)) + tail;
    }
    return claimsFolder() / std::string(rawValue(kind)) / (fileKey + std::string(kEnding));
  }

  ClaimRecord recordFor(const Claim& claim, base::Date now, bool emptyPayloadAsNone) const {
    ClaimRecord record{identity.pid, identityText, identity.label, std::string(rawValue(claim.kind)), claim.key,
                       claim.acquiredAt, now + std::chrono::duration_cast<base::Date::duration>(std::chrono::duration<double>(claim.lease)),
                       std::nullopt};
    if (!(emptyPayloadAsNone && claim.payload.empty())) record.payload = claim.payload;
    return record;
  }

  // A claim file is stale when nobody holds its lock. The file is deleted only while we hold
  // the probe lock: an unreadable record may be a holder's heartbeat caught between truncate
  // and write, or an acquirer that has locked but not yet written, and deleting either would
  // let a second instance claim the same key.
  bool removeIfStaleClaimFile(const fs::path& file) {
    auto text = base::readFile(file);
    std::optional<ClaimRecord> record = text ? ClaimRecord::decode(*text) : std::nullopt;
    if (record && record->ownerInstanceId == identityText) return false;
    int descriptor = internal::seamOpen(file.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (descriptor < 0) return errno == ENOENT;  // already gone counts as stale
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      ::close(descriptor);
      return false;
    }
    FileLock probe(descriptor);
    bool stale = descriptorIsAtPath(descriptor, file);
    if (stale) {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
    probe.unlock();  // only now, after the unlink
    return stale;
  }

  bool removeIfStalePresenceFile(const fs::path& file) {
    std::error_code ignored;
    auto text = base::readFile(file);
    auto record = text ? ClaimRecord::decode(*text) : std::nullopt;
    if (!record) {
      fs::remove(file, ignored);
      return true;
    }
    if (record->ownerInstanceId == identityText) return false;
    if (record->ownerPid > 0 && internal::seamKill(record->ownerPid, 0) != 0 && errno == ESRCH) {
      fs::remove(file, ignored);
      return true;
    }
    return false;
  }

  void sweepStaleClaims(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return;
    std::vector<fs::directory_entry> list(begin(entries), end(entries));
    for (const auto& entry : list) {
      if (isHidden(entry.path())) continue;
      if (isDirectory(entry)) {
        sweepStaleClaims(entry.path());
      } else if (entry.path().extension() == ".claim") {
        removeIfStaleClaimFile(entry.path());
      } else if (entry.path().extension() == ".presence") {
        removeIfStalePresenceFile(entry.path());
      }
    }
  }

  std::shared_ptr<Claim> tryAcquire(ClaimKind kind, const std::string& key, double lease,
                                    const std::optional<ClaimPayload>& payload) {
    std::lock_guard lock(queue);
    releasePendingLocked();
    fs::path file = claimFile(kind, key);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) {
      storageError("[ClaimsRegistry] Failed to create claim dir for " + std::string(rawValue(kind)) + "/" + key + ": " +
                   error.message());
      return nullptr;
    }
    FileLock fileLock;
    // A sweeper may delete a free file between our open and our lock; then the lock guards
    // nothing and we open whatever stands at the path now.
    for (int attempt = 0; attempt < 3 && !fileLock; ++attempt) {
      int opened = internal::seamOpen(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (opened < 0) {
        int failure = errno;
        storageError("[ClaimsRegistry] open() failed for " + file.string() + ": errno=" + std::to_string(failure));
        return nullptr;
      }
      if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        ::close(opened);
        return nullptr;  // held elsewhere, or here through another descriptor
      }
      FileLock candidate(opened);
      if (descriptorIsAtPath(opened, file)) fileLock = std::move(candidate);  // else unlocked as it goes
    }
    if (!fileLock) return nullptr;

    base::Date now = clock.now();
    auto expires = now + std::chrono::duration_cast<base::Date::duration>(std::chrono::duration<double>(lease));
    ClaimRecord record{identity.pid, identityText, identity.label, std::string(rawValue(kind)), key, now, expires, payload};
    if (!writeRecord(record, fileLock.descriptor())) return nullptr;
    std::weak_ptr<Impl> weak = weak_from_this();
    auto claim = std::make_shared<Claim>(kind, key, file, lease, now, payload.value_or(ClaimPayload{}), std::move(fileLock),
                                         [weak](Claim& released) {
                                           if (auto registry = weak.lock()) registry->releaseLater(released);
                                         });
    heldClaims[file] = claim;
    bus.publish(CrossProcessBusEvent::claimsAcquired(std::string(rawValue(kind)), key));
    multiInstanceTrace("claim acquired on disk kind=" + std::string(rawValue(kind)) + " key=" + key + " label=" + identity.label);
    return claim;
  }

  // Called with `queue` held.
  void releaseLocked(Claim& claim) {
    std::shared_ptr<Claim> keepAlive;  // the claim may die with its map entry; not inside its own lock
    bool wasHeld = false;
    if (auto found = heldClaims.find(claim.recordURL); found != heldClaims.end() && found->second.get() == &claim) {
      keepAlive = found->second;
      heldClaims.erase(found);
      wasHeld = true;
    }
    {
      std::lock_guard lock(claim.mutex_);
      if (claim.fileLock_) {
        // Deleted while still locked, so no instance can find it unlocked and half-released.
        std::error_code ignored;
        fs::remove(claim.recordURL, ignored);
        claim.fileLock_.unlock();
      }
    }
    if (wasHeld) {
      bus.publish(CrossProcessBusEvent::claimsReleased(std::string(rawValue(claim.kind)), claim.key));
      multiInstanceTrace("claim released kind=" + std::string(rawValue(claim.kind)) + " key=" + claim.key +
                         " label=" + identity.label);
    }
  }

  void releaseLater(Claim& claim) {
    {
      std::lock_guard lock(pendingMutex);
      pendingReleases.emplace_back(claim.recordURL, &claim);
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    releases.post([weak] {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard lock(self->queue);
      self->releasePendingLocked();
    });
  }

  // Called with `queue` held.
  void releasePendingLocked() {
    std::vector<std::pair<fs::path, const Claim*>> pending;
    {
      std::lock_guard lock(pendingMutex);
      pending.swap(pendingReleases);
    }
    for (const auto& [file, claim] : pending) {
      auto found = heldClaims.find(file);
      if (found != heldClaims.end() && found->second.get() == claim) releaseLocked(*found->second);
    }
  }

  std::vector<ClaimHolderInfo> holders(ClaimKind kind) {
    std::lock_guard lock(queue);
    releasePendingLocked();
    std::vector<ClaimHolderInfo> result;
    std::error_code error;
    fs::directory_iterator entries(claimsFolder() / std::string(rawValue(kind)), error);
    if (error) return result;
    std::vector<fs::directory_entry> list(begin(entries), end(entries));
    for (const auto& entry : list) {
      const fs::path& file = entry.path();
      if (isHidden(file) || file.extension() != ".claim") continue;
      if (removeIfStaleClaimFile(file)) continue;
      auto text = base::readFile(file);
      auto record = text ? ClaimRecord::decode(*text) : std::nullopt;
      if (!record) continue;
      auto owner = base::Uuid::parse(record->ownerInstanceId);
      if (!owner) continue;
      result.push_back({kind, record->key, *owner, record->ownerLabel, record->ownerPid, record->acquiredAt,
                        record->leaseExpiresAt, record->payload.value_or(ClaimPayload{})});
    }
    return result;
  }

  void heartbeat() {
    std::lock_guard lock(queue);
    releasePendingLocked();
    base::Date now = clock.now();
    for (const auto& [file, claim] : heldClaims) {
      std::lock_guard claimLock(claim->mutex_);
      if (!claim->fileLock_) continue;
      writeRecord(recordFor(*claim, now, true), claim->fileLock_.descriptor());  // a failure waits for the next beat
    }
  }
};

ClaimsRegistry::ClaimsRegistry(fs::path baseRoot, InstanceIdentity identity, CrossProcessBus& bus, const base::Clock& clock)
    : impl_(std::make_shared<Impl>(std::move(baseRoot), std::move(identity), bus, clock)) {}

ClaimsRegistry::~ClaimsRegistry() { stop(); }

void ClaimsRegistry::start() {
  {
    std::lock_guard lock(impl_->queue);
    impl_->releasePendingLocked();
    if (impl_->started) return;
    impl_->started = true;
    std::error_code error;
    fs::create_directories(impl_->claimsFolder(), error);
    if (error) storageError("[ClaimsRegistry] Failed to create claims dir: " + error.message());
    std::error_code listError;
    fs::directory_iterator entries(impl_->claimsFolder(), listError);
    if (!listError) {
      std::vector<fs::directory_entry> list(begin(entries), end(entries));
      for (const auto& entry : list) {
        if (!isHidden(entry.path()) && isDirectory(entry)) impl_->sweepStaleClaims(entry.path());
      }
    }
  }
  std::weak_ptr<Impl> weak = impl_;
  impl_->heartbeatTimer.start(kHeartbeatInterval, [weak] {
    if (auto registry = weak.lock()) registry->heartbeat();
  });
}

void ClaimsRegistry::stop() {
  impl_->heartbeatTimer.cancel();  // outside the queue: a beat under way needs it to finish
  std::lock_guard lock(impl_->queue);
  impl_->releasePendingLocked();
  auto held = impl_->heldClaims;
  for (const auto& [file, claim] : held) impl_->releaseLocked(*claim);
  impl_->heldClaims.clear();
  impl_->started = false;
}

bool ClaimsRegistry::isStarted() const {
  std::lock_guard lock(impl_->queue);
  return impl_->started;
}

std::shared_ptr<Claim> ClaimsRegistry::tryAcquire(ClaimKind kind, const std::string& key, double lease,
                                                  const std::optional<ClaimPayload>& payload) {
  return impl_->tryAcquire(kind, key, lease, payload);
}

std::vector<ClaimHolderInfo> ClaimsRegistry::holders(ClaimKind kind) { return impl_->holders(kind); }

void ClaimsRegistry::heartbeat() { impl_->heartbeat(); }

bool ClaimsRegistry::removeIfStaleClaimFile(const fs::path& file) {
  std::lock_guard lock(impl_->queue);
  impl_->releasePendingLocked();
  return impl_->removeIfStaleClaimFile(file);
}

bool ClaimsRegistry::removeIfStalePresenceFile(const fs::path& file) {
  std::lock_guard lock(impl_->queue);
  impl_->releasePendingLocked();
  return impl_->removeIfStalePresenceFile(file);
}

fs::path ClaimsRegistry::claimsFolder() const { return impl_->claimsFolder(); }

fs::path ClaimsRegistry::claimFile(ClaimKind kind, std::string_view key) const { return impl_->claimFile(kind, key); }

const InstanceIdentity& ClaimsRegistry::identity() const { return impl_->identity; }

}  // namespace quarnel::instances
