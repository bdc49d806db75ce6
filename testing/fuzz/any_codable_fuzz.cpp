// Feeds arbitrary bytes to the free-form JSON reader and writes back whatever it read: neither
// may crash, and a value that was read must write and read again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent_wire.hpp"
#include "core/any_codable.hpp"
#include "core/wire_errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  quarnel::core::AnyCodable value;
  try {
    value = quarnel::core::AnyCodable::parse(text);
  } catch (const quarnel::core::DecodingError&) {
    return 0;
  }
  std::string once = quarnel::core::AgentWire::encode(value.toJson());
  std::string twice = quarnel::core::AgentWire::encode(quarnel::core::AnyCodable::parse(once).toJson());
  if (once != twice) std::abort();
  return 0;
}
