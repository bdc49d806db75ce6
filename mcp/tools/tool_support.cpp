#include "mcp/internal/tool_support.hpp"

#include <cmath>
#include <limits>

#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;

const json* argumentsObject(const json* arguments) {
  return arguments && arguments->is_object() ? arguments : nullptr;
}

const json* member(const json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  auto found = object->find(std::string(key));
  return found == object->end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const json* object, std::string_view key) {
  auto value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> boolMember(const json* object, std::string_view key) {
  auto value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::int64_t> intValue(const json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    double number = value->get<double>();
    // 2^63 is the first double past the range; whole doubles beyond it give no integer.
    if (!std::isfinite(number) || number != std::floor(number) || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0)
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<std::int64_t> intMember(const json* object, std::string_view key) {
  return intValue(member(object, key));
}

std::optional<double> numberMember(const json* object, std::string_view key) {
  auto value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

namespace {

bool isWhiteSpaceOrNewline(char32_t scalar) {
  switch (scalar) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return scalar >= 0x2000 && scalar <= 0x200A;
  }
}

}  // namespace

std::string trimmed(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    auto decoded = base::decodeUtf8(text, start);
    if (decoded.length == 0 || !isWhiteSpaceOrNewline(decoded.scalar)) break;
    start += decoded.length;
  }
  std::size_t end = start;
  std::size_t keepEnd = start;
  while (end < text.size()) {
    auto decoded = base::decodeUtf8(text, end);
    std::size_t length = decoded.length == 0 ? 1 : decoded.length;
    if (decoded.length == 0 || !isWhiteSpaceOrNewline(decoded.scalar)) keepEnd = end + length;
    end += length;
  }
  return std::string(text.substr(start, keepEnd - start));
}

std::string lowercasedAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string newRequestId() { return lowercasedAscii(base::Uuid::random().string()); }

std::optional<std::string> canonicalRequestId(const std::string& text) {
  std::string lower = lowercasedAscii(text);
  if (!base::Uuid::parse(lower)) return std::nullopt;
  return lower;
}

std::string compactJson(const json& value) { return base::writeJson(value); }

LaunchOutcome launchApplication(const AppLauncher& launcher, bool warnWhenMissing) {
  auto app = launcher.findQuarnelApp();
  if (!app) {
    if (warnWhenMissing) Logger::emit("WARN", "Could not locate Quarnel.app to launch");
    return {"<not found>", false};
  }
  return {app->string(), launcher.launch(*app)};
}

std::vector<std::shared_ptr<const MCPTool>> makeTools(const ToolEnvironment& environment) {
  return {makeHealthTool(environment),     makeListInteractionTypesTool(),
          makeCreateTestTool(environment), makeRunTestTool(environment),
          makeGetResultTool(environment),  makeCancelRunTool(environment),
          makeDescribeProjectTool(environment), makeExploreFlowTool(environment),
          makeExtractUdiTool(environment), makeDeleteUdiTool(environment),
          makeResetWorldMapTool(environment), makeGetStatusTool(environment)};
}

}  // namespace quarnel::mcp
