// The idle-sleep inhibitor of a test run on Linux: logind's Inhibit("idle", ...) on the system
// bus, whose answer is a descriptor that holds the inhibition until it is closed.
#pragma once

#include <string>

#include "app/automation/run/test_execution.hpp"

namespace quarnel::automation {

class LogindIdleInhibitor final : public SleepInhibitor {
 public:
  struct Options {
    // A D-Bus address ("unix:path=...") in place of the system bus. Empty: the address in
    // DBUS_SYSTEM_BUS_ADDRESS, else the standard system bus socket.
    std::string busAddress;
  };
  LogindIdleInhibitor() = default;
  explicit LogindIdleInhibitor(Options options) : options_(std::move(options)) {}

  // Blocks for the one method call (at most a few seconds). Nothing, with a warning logged,
  // when no bus answers, the peer holding logind's name refuses or no descriptor comes back:
  // the run goes on without one.
  std::unique_ptr<Hold> begin(const std::string& reason) override;

  static constexpr const char* kWho = "Quarnel";

 private:
  Options options_;
};

}  // namespace quarnel::automation
