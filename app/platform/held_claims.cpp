#include "app/platform/device_claims.hpp"

#include <algorithm>

namespace quarnel::platform {

bool HeldClaims::retain(const std::string& key) {
  auto found = held_.find(key);
  if (found == held_.end()) return false;
  ++found->second.count;
  return true;
}

void HeldClaims::hold(const std::string& key, std::shared_ptr<Claim> claim) { held_[key] = Entry{std::move(claim), 1}; }

bool HeldClaims::release(const std::string& key) {
  auto found = held_.find(key);
  if (found == held_.end()) return false;
  if (found->second.count > 1) {
    --found->second.count;
    return true;
  }
  if (found->second.claim) releaseClaim(*found->second.claim);
  held_.erase(found);
  return true;
}

std::int64_t HeldClaims::count(const std::string& key) const {
  auto found = held_.find(key);
  return found == held_.end() ? 0 : found->second.count;
}

void releaseClaim(Claim& claim) {
  if (claim.releasedFlag) return;
  claim.releasedFlag = true;
  if (claim.onRelease) claim.onRelease(claim);
}

InProcessDeviceClaims::InProcessDeviceClaims(std::shared_ptr<InProcessClaimTable> table, std::string instanceId,
                                             std::string label)
    : table_(std::move(table)), instanceId_(std::move(instanceId)), label_(std::move(label)) {}

std::shared_ptr<Claim> InProcessDeviceClaims::tryAcquire(ClaimKind kind, const std::string& key, std::chrono::seconds,
                                                         const Payload& payload) {
  std::lock_guard lock(table_->mutex);
  for (const auto& entry : table_->entries)
    if (entry.kind == kind && entry.holder.key == key) return nullptr;
  table_->entries.push_back({{key, instanceId_, label_}, kind, payload});
  auto claim = std::make_shared<Claim>(Claim{kind, key, false, nullptr});
  std::weak_ptr<InProcessClaimTable> weakTable = table_;
  auto owner = instanceId_;
  claim->onRelease = [weakTable, owner](Claim& released) {
    auto table = weakTable.lock();
    if (!table) return;
    std::lock_guard lock(table->mutex);
    std::erase_if(table->entries, [&](const InProcessClaimTable::Entry& entry) {
      return entry.kind == released.kind && entry.holder.key == released.key && entry.holder.ownerInstanceId == owner;
    });
  };
  return claim;
}

std::vector<ClaimHolderInfo> InProcessDeviceClaims::holders(ClaimKind kind) {
  std::lock_guard lock(table_->mutex);
  std::vector<ClaimHolderInfo> result;
  for (const auto& entry : table_->entries)
    if (entry.kind == kind) result.push_back(entry.holder);
  return result;
}

}  // namespace quarnel::platform
