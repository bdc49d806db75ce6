/*
 * Turns validator findings into JSON and back, and into single lines of text for people. A result
 * writes and reads its list of issues as one member, while its errors are filtered from that list
 * on each call, so they cannot disagree with it. The text form passes path, message and suggestion
 * through the same escaping, which is what keeps a finding on one line whatever the test file
 * contained.
 */
#include "core/validation_issue.hpp"

#include <algorithm>
#include <cstdio>

#include "core/agent_wire.hpp"
#include "core/json_fields.hpp"

namespace quarnel::core {

// The base class is initialised before the members, so Error gets the message while the parameter
// is still intact; only then is it moved into message_.
ValidationIssue::ValidationIssue(Severity severity, Code code, std::string path, std::string message,
                                 std::optional<AnyCodable> suggestion)
    : Error(message),
      severity_(severity),
      code_(code),
      path_(std::move(path)),
      message_(std::move(message)),
      suggestion_(std::move(suggestion)) {}

nlohmann::json ValidationIssue::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "severity", severity_);
  wire::put(json, "code", code_);
  wire::put(json, "path", path_);
  wire::put(json, "message", message_);
  // A suggestion that holds null is still a suggestion and is written as null. Reading turns that
  // null into no suggestion, so this one value does not survive a round trip.
  if (suggestion_) json["suggestion"] = suggestion_->toJson("suggestion");
  return json;
}

ValidationIssue ValidationIssue::fromJson(const nlohmann::json& json, const std::string& codingPath) {
  wire::requireObject(json, codingPath);
  auto suggestion = wire::getOptional<AnyCodable>(json, "suggestion", codingPath);
  // C++ leaves the order of these arguments open, so when several members are faulty, which one
  // the error names is not fixed.
  return ValidationIssue(wire::get<Severity>(json, "severity", codingPath), wire::get<Code>(json, "code", codingPath),
                         wire::get<std::string>(json, "path", codingPath),
                         wire::get<std::string>(json, "message", codingPath), std::move(suggestion));
}

std::vector<ValidationIssue> ValidationResult::errors() const {
  std::vector<ValidationIssue> found;
  std::copy_if(issues.begin(), issues.end(), std::back_inserter(found),
               [](const ValidationIssue& issue) { return issue.severity() == ValidationIssue::Severity::error; });
  return found;
}

// Stops at the first error and copies nothing, unlike asking whether errors() is empty.
bool ValidationResult::hasErrors() const {
  return std::any_of(issues.begin(), issues.end(),
                     [](const ValidationIssue& issue) { return issue.severity() == ValidationIssue::Severity::error; });
}

nlohmann::json ValidationResult::toJson() const {
  wire::Json json = wire::Json::object();
  wire::put(json, "issues", issues);
  return json;
}

ValidationResult ValidationResult::fromJson(const nlohmann::json& json, const std::string& codingPath) {
  wire::requireObject(json, codingPath);
  return ValidationResult{wire::get<std::vector<ValidationIssue>>(json, "issues", codingPath)};
}

std::string singleLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // char may be signed. Without the cast a UTF-8 byte such as 0xC3 would be negative, fall below
    // 0x20 and be escaped; as unsigned it passes through unchanged.
    auto byte = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}

std::string findingLine(const ValidationIssue& issue) {
  std::string line = std::string(rawValue(issue.severity())) + " " + std::string(rawValue(issue.code())) + " " +
                     singleLine(issue.path()) + ": " + singleLine(issue.message());
  if (issue.suggestion()) {
    // Encoding throws for a suggestion JSON cannot carry. Catching it here keeps the severity,
    // code, path and message in the line and puts the reason in the suggestion's place.
    try {
      line += " (suggestion: " + singleLine(AgentWire::encode(issue.suggestion()->toJson())) + ")";
    } catch (const std::exception& failure) {
      line += " (suggestion cannot be shown: " + singleLine(failure.what()) + ")";
    }
  }
  return line;
}

}  // namespace quarnel::core
