// The findings of the test validator: one `ValidationIssue` per problem in an agent-authored
// test file, and the `ValidationResult` of one run in the order the rules found them. The
// result envelope carries the same issue record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "core/any_codable.hpp"
#include "core/enum_cases.hpp"

namespace quarnel::core {

#define QUARNEL_VALIDATION_SEVERITY_CASES(X) X(error) X(warning)
QUARNEL_DECLARE_ENUM(ValidationIssueSeverity, QUARNEL_VALIDATION_SEVERITY_CASES)

#define QUARNEL_VALIDATION_CODE_CASES(X)                                                                  \
  X(missingRequiredField) X(unknownParameter) X(invalidParameterType) X(invalidEnumValue)                 \
  X(missingFirstInteraction) X(missingSecondInteraction) X(missingLastInteraction) X(emptyInteractionsArray) \
  X(missingQuotedUiText) X(wrongAppNamePlaceholder) X(platformFieldMismatch) X(unknownInteractionType)      \
  X(missingTests) X(duplicateTestIndex) X(emptyInputText) X(invalidBackspaceCount) X(androidOnlyCommand)    \
  X(invalidConditionalStructure) X(compositionOnly)
QUARNEL_DECLARE_ENUM(ValidationIssueCode, QUARNEL_VALIDATION_CODE_CASES)

// One problem at one place of the test file. It is an immutable value and also an error:
// the MCP server throws it for an unusable argument and answers with just that issue. Its
// description is its message.
//
// `path` names the place as an agent writes it: a top-level key ("bundleIdentifier"), list
// positions as written in the file ("tests[0].interactions[3].children[1]"), members after a
// dot ("tests[0].selfHealingMode"), step parameters after ".parameters."
// ("tests[0].interactions[4].parameters.command").
class ValidationIssue : public Error {
 public:
  using Severity = ValidationIssueSeverity;
  using Code = ValidationIssueCode;

  ValidationIssue(Severity severity, Code code, std::string path, std::string message,
                  std::optional<AnyCodable> suggestion = std::nullopt);

  Severity severity() const { return severity_; }
  Code code() const { return code_; }
  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }
  // A value that would fix the problem when written at `path`, for the rules that name one.
  const std::optional<AnyCodable>& suggestion() const { return suggestion_; }

  // {"severity","code","path","message"} and "suggestion" only when there is one. Throws
  // EncodingError only when the suggestion holds a kind JSON cannot carry.
  nlohmann::json toJson() const;
  // The four strings are required; a missing or null "suggestion" reads as none. A severity
  // or code outside its raw names is a DecodingError.
  static ValidationIssue fromJson(const nlohmann::json& json, const std::string& codingPath = "");

 private:
  Severity severity_;
  Code code_;
  std::string path_;
  std::string message_;
  std::optional<AnyCodable> suggestion_;
};

struct ValidationResult {
  // In the order the rules reported them.
  std::vector<ValidationIssue> issues;

  // Derived on each access, never stored or written.
  std::vector<ValidationIssue> errors() const;
  bool hasErrors() const;

  // {"issues":[...]}; "issues" is required on reading.
  nlohmann::json toJson() const;
  static ValidationResult fromJson(const nlohmann::json& json, const std::string& codingPath = "");
};

// A finding as one line, "severity code path: message" and " (suggestion: …)" when there is one:
// how quarnel-validate prints it and how the application logs a refused import, so a person
// sees the same text on every road. Line breaks and control characters are written as their
// JSON escapes.
std::string findingLine(const ValidationIssue& issue);
// `text` with line breaks and other control characters written as JSON escapes.
std::string singleLine(std::string_view text);

}  // namespace quarnel::core
