/*
 * Converts records between JSON values and text, translating the base parser's and writer's
 * exceptions into the wire's own error types. writeRecord builds on encode, so a record written to
 * disk gets the same layout as one encoded in memory.
 */
#include "core/agent_wire.hpp"

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::core {

base::JsonStyle AgentWire::encoder() { return base::JsonStyle{.pretty = false, .escapeSlashes = false}; }

std::string AgentWire::encode(const nlohmann::json& value) {
  try {
    return base::writeJson(value, encoder());
  } catch (const base::JsonWriteError& error) {
    throw EncodingError("", error.what());
  }
}

nlohmann::json AgentWire::decode(std::string_view text) {
  try {
    return base::parseJson(text);
  } catch (const base::JsonParseError& error) {
    throw DecodingError("", std::string("The given data was not valid JSON. ") + error.what());
  }
}

std::string AgentWire::encodeDate(base::Date date) { return base::formatIso8601(date); }

base::Date AgentWire::decodeDate(const nlohmann::json& value, const std::string& codingPath) {
  // This check comes first because get_ref throws the JSON library's own type error on a
  // non-string, which would escape without the coding path.
  if (!value.is_string()) throw DecodingError(codingPath, "Expected to decode a date string but found another kind.");
  auto date = base::parseIso8601(value.get_ref<const std::string&>());
  if (!date) throw DecodingError(codingPath, "Expected date string to be ISO8601-formatted.");
  return *date;
}

void AgentWire::writeRecord(const std::filesystem::path& file, const nlohmann::json& value,
                            base::Durability durability) {
  // The argument is encoded before the write is entered, so an EncodingError leaves an existing
  // file untouched.
  base::writeFileAtomically(file, encode(value), durability);
}

}  // namespace quarnel::core
