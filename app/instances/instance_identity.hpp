// Who this running instance is: the sender of every bus event, the owner of every claim and
// presence file, and the prefix of every multi-instance trace line.
#pragma once

#include <cstdint>
#include <string>

#include "base/iso8601.hpp"
#include "base/uuid.hpp"

namespace quarnel::instances {

struct InstanceIdentity {
  base::Uuid id;
  std::string label;  // "Quarnel #" and the decimal process id
  std::int32_t pid = 0;
  base::Date launchedAt;

  // Made once, on first use, from any thread; never changes for the life of the process.
  static const InstanceIdentity& current();

  // A fresh identity for `pid`: what current() holds, drawn anew. Tests use it to stand for
  // several instances inside one process.
  static InstanceIdentity make(std::int32_t pid);

  static std::string labelFor(std::int32_t pid) { return "Quarnel #" + std::to_string(pid); }

  bool operator==(const InstanceIdentity&) const = default;
};

}  // namespace quarnel::instances
