// Emulator claims handed straight to the real lifecycle manager, as the window's claim broker
// hands them on; other kinds of target are refused. For tests of the connection road.
#pragma once

#include <string>

#include "app/injection/target_claim_broker.hpp"
#include "app/platform/emulator_lifecycle_manager.hpp"

namespace quarnel::injection::rig {

class EmulatorClaims final : public TargetClaimBroking {
 public:
  using Kind = platform::ActiveTarget::Kind;
  explicit EmulatorClaims(platform::EmulatorLifecycleManager& emulators) : emulators_(emulators) {}
  bool claim(Kind kind, const std::string& key, double) override { return kind == Kind::androidEmulator && emulators_.claim(key); }
  void release(Kind kind, const std::string& key) override {
    if (kind == Kind::androidEmulator) emulators_.release(key);
  }
  bool isHeld(Kind kind, const std::string& key) const override {
    return kind == Kind::androidEmulator && emulators_.holdsClaim(key);
  }
  std::string claimFailureReason(Kind) const override { return emulators_.currentError().value_or("refused"); }

 private:
  platform::EmulatorLifecycleManager& emulators_;
};

}  // namespace quarnel::injection::rig
