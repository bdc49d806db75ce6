// The claims one device service holds on the cross-instance claims registry, each with a count
// of the callers that asked for it: a second take of a held key only counts up, and the lease
// goes back to the registry when the last one lets go.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/instances/claims_registry.hpp"

namespace quarnel::platform {

// The device services speak of claims in the registry's own terms.
using instances::Claim;
using instances::ClaimHolderInfo;
using instances::ClaimKind;
using instances::ClaimPayload;
using instances::ClaimsRegistry;

// Every device lease runs for 30 seconds and is renewed by the registry's heartbeat.
inline constexpr double kDeviceClaimLeaseSeconds = 30;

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

}  // namespace quarnel::platform
