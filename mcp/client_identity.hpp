// The name by which the connected coding client introduced itself in "initialize". Every
// request file a tool writes carries it as its clientName.
#pragma once

#include <optional>
#include <string>

namespace quarnel::mcp {

struct ClientIdentity {
  // Absent until an "initialize" carried a string name; the last one wins; never cleared.
  static std::optional<std::string> name();
  static void setName(std::string name);
};

}  // namespace quarnel::mcp
