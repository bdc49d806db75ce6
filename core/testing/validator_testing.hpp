// Helpers for the test validator's tests: files built from small JSON texts through the real
// reader, and findings written compactly as "severity code path" so that a case lists the
// issues it expects, in walk order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/agent_test_schema.hpp"
#include "core/agent_wire.hpp"
#include "core/test_validator.hpp"

namespace quarnel::core::validator_testing {

// A header that draws no finding for iOS, to which a case adds or overrides members.
inline std::string iosHeader() {
  return R"("version": "1.0", "projectName": "Shop", "createdAt": "2026-01-02T03:04:05Z",
            "iosProjectPath": "/src/shop", "bundleIdentifier": "com.example.shop")";
}

constexpr std::string_view kTerminate =
    R"({"type": "builtIn", "description": "", "parameters": {"command": "terminateApplication"}})";
constexpr std::string_view kOpen =
    R"({"type": "builtIn", "description": "{{APP_NAME}}", "parameters": {"command": "openApplication"}})";

// `middle` (comma-separated step objects, possibly empty) between the three bookends:
// terminate, open ... terminate.
inline std::string bookended(std::string_view middle) {
  std::string steps = "[" + std::string(kTerminate) + ", " + std::string(kOpen) + ", ";
  if (!middle.empty()) steps += std::string(middle) + ", ";
  return steps + std::string(kTerminate) + "]";
}

inline AgentTestSchema decodeFile(std::string_view json) {
  try {
    return AgentTestSchema::decode(json);
  } catch (const std::exception& failure) {
    ADD_FAILURE() << "fixture does not decode: " << failure.what() << "\n" << json;
    return {};
  }
}

// A file with `header` members and one test named "Checkout" whose steps are `stepsJson`
// (a JSON array) and whose other members are `testExtra` (",\"selfHealingMode\": ...").
inline AgentTestSchema fileWithSteps(std::string_view stepsJson, std::string_view testExtra = "",
                                     const std::string& header = iosHeader()) {
  return decodeFile("{" + header + R"(, "tests": [{"name": "Checkout", "index": 0, "interactions": )" +
                    std::string(stepsJson) + std::string(testExtra) + "}]}");
}

inline std::string finding(const ValidationIssue& issue) {
  return std::string(rawValue(issue.severity())) + " " + std::string(rawValue(issue.code())) + " " + issue.path();
}

inline std::vector<std::string> findings(const ValidationResult& result) {
  std::vector<std::string> out;
  for (const auto& issue : result.issues) out.push_back(finding(issue));
  return out;
}

inline std::string encodedSuggestion(const ValidationIssue& issue) {
  return issue.suggestion() ? AgentWire::encode(issue.suggestion()->toJson()) : std::string();
}

}  // namespace quarnel::core::validator_testing
