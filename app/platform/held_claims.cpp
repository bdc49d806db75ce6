#include "app/platform/held_claims.hpp"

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
  if (found->second.claim) found->second.claim->release();
  held_.erase(found);
  return true;
}

std::int64_t HeldClaims::count(const std::string& key) const {
  auto found = held_.find(key);
  return found == held_.end() ? 0 : found->second.count;
}

}  // namespace quarnel::platform
