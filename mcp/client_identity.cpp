#include "mcp/client_identity.hpp"

#include <mutex>

namespace quarnel::mcp {

namespace {
// Written by the read loop, read by tool threads: a lock keeps the string whole.
std::mutex mutex;
std::optional<std::string> current;
}  // namespace

std::optional<std::string> ClientIdentity::name() {
  std::lock_guard lock(mutex);
  return current;
}

void ClientIdentity::setName(std::string name) {
  std::lock_guard lock(mutex);
  current = std::move(name);
}

}  // namespace quarnel::mcp
