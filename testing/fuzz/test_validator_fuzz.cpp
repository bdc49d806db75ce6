// Feeds arbitrary bytes to the agent-authored test reader and validates whatever decodes:
// neither may crash, and every finding must encode.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/agent_test_schema.hpp"
#include "core/agent_wire.hpp"
#include "core/test_validator.hpp"
#include "core/wire_errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<quarnel::core::AgentTestSchema> file;
  try {
    file = quarnel::core::AgentTestSchema::decode(text);
  } catch (const quarnel::core::DecodingError&) {
    return 0;
  }
  auto result = quarnel::core::TestValidator::validate(*file);
  (void)quarnel::core::AgentWire::encode(result.toJson());
  return 0;
}
