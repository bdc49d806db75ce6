/*
 * Reads typed values out of a tool call's JSON arguments and holds what the tool handlers share:
 * request ids, compact JSON, launching the application and building the tool list. The readers
 * take a pointer that may be null and answer null or nullopt for it, so one lookup can feed the
 * next without a check in between. Most typed readers go through lenientMember, while whole
 * numbers go through member and then intValue.
 */
#include "mcp/internal/tool_support.hpp"

#include "base/json_text.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "core/json_fields.hpp"
#include "mcp/logger.hpp"

namespace quarnel::mcp {

using nlohmann::json;

// The result points into the caller's JSON, so it lives only as long as that document. An array or
// a plain value gives null, just as absent arguments do.
const json* argumentsObject(const json* arguments) {
  return arguments && arguments->is_object() ? arguments : nullptr;
}

const json* member(const json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  return core::wire::member(*object, key);
}

const json* arrayOfObjectsMember(const json* object, std::string_view key) {
  const json* found = member(object, key);
  return found && core::wire::isArrayOfObjects(*found) ? found : nullptr;
}

// Arguments come from agents: a value of another kind counts as absent, never as an error.
template <class T>
std::optional<T> lenientMember(const json* object, std::string_view key) {
  if (!object || !object->is_object()) return std::nullopt;
  return core::wire::lenient<T>(*object, key, "");
}

std::optional<std::string> stringMember(const json* object, std::string_view key) {
  return lenientMember<std::string>(object, key);
}

std::optional<bool> boolMember(const json* object, std::string_view key) { return lenientMember<bool>(object, key); }

std::optional<std::vector<std::string>> stringsMember(const json* object, std::string_view key) {
  return lenientMember<std::vector<std::string>>(object, key);
}

std::optional<std::map<std::string, std::string>> stringMapMember(const json* object, std::string_view key) {
  return lenientMember<std::map<std::string, std::string>>(object, key);
}

// Takes a pointer so that intMember can hand on member's null for a missing key.
std::optional<std::int64_t> intValue(const json* value) {
  if (!value) return std::nullopt;
  return core::wire::wholeNumber(*value);
}

std::optional<std::int64_t> intMember(const json* object, std::string_view key) {
  return intValue(member(object, key));
}

std::optional<double> numberMember(const json* object, std::string_view key) {
  return lenientMember<double>(object, key);
}

std::string newRequestId() { return lowercasedAscii(base::Uuid::random().string()); }

// Lowercasing comes first, so an id sent in capitals yields the same text that newRequestId
// issued, and file names built from it match.
std::optional<std::string> canonicalRequestId(const std::string& text) {
  std::string lower = lowercasedAscii(text);
  if (!base::Uuid::parse(lower)) return std::nullopt;
  return lower;
}

std::string compactJson(const json& value) { return base::writeJson(value); }

// With no application found, the path is the literal "<not found>", launch is not called and the
// flag is false. warnWhenMissing changes the log, not the outcome.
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
