// quarnel-validate: runs the test validator over one agent-authored test file and prints every
// finding, one a line, then a summary line. Exit status: 0 without errors, 1 with errors,
// 2 when the file cannot be read or is not an agent-authored test file.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/agent_test_schema.hpp"
#include "core/agent_wire.hpp"
#include "core/test_validator.hpp"
#include "core/wire_errors.hpp"

namespace {

using quarnel::core::AgentTestSchema;
using quarnel::core::ValidationIssue;

constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr int kUnreadable = 2;

// A finding is one line: a line break or other control character inside a message (an
// agent's description is echoed in some) is written as its JSON escape.
std::string singleLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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

std::string describe(const ValidationIssue& issue) {
  std::string line = std::string(rawValue(issue.severity())) + " " + std::string(rawValue(issue.code())) + " " +
                     singleLine(issue.path()) + ": " + singleLine(issue.message());
  if (issue.suggestion()) {
    try {
      line += " (suggestion: " + singleLine(quarnel::core::AgentWire::encode(issue.suggestion()->toJson())) + ")";
    } catch (const std::exception& failure) {
      line += " (suggestion cannot be shown: " + singleLine(failure.what()) + ")";
    }
  }
  return line;
}

std::string counted(std::size_t count, std::string_view noun) {
  return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

int validateFile(const std::string& path) {
  auto text = quarnel::base::readFile(path);
  if (!text) {
    std::cerr << "quarnel-validate: cannot read " << path << "\n";
    return kUnreadable;
  }
  AgentTestSchema file;
  try {
    file = AgentTestSchema::decode(*text);
  } catch (const quarnel::core::DecodingError& failure) {
    std::cerr << "quarnel-validate: " << path << " is not an agent-authored test file: " << singleLine(failure.what());
    if (!failure.codingPath().empty()) std::cerr << " (at " << singleLine(failure.codingPath()) << ")";
    std::cerr << "\n";
    return kUnreadable;
  } catch (const std::exception& failure) {
    std::cerr << "quarnel-validate: " << path << " is not an agent-authored test file: " << singleLine(failure.what())
              << "\n";
    return kUnreadable;
  }

  auto result = quarnel::core::TestValidator::validate(file);
  std::size_t errors = 0;
  for (const auto& issue : result.issues) {
    if (issue.severity() == ValidationIssue::Severity::error) ++errors;
    std::cout << describe(issue) << "\n";
  }
  std::size_t warnings = result.issues.size() - errors;
  std::cout << "Summary: " << counted(errors, "error") << ", " << counted(warnings, "warning") << "; the file "
            << (errors == 0 ? "would be accepted" : "would be refused") << ".\n";
  return errors == 0 ? kAccepted : kRefused;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: quarnel-validate <agent-authored test file>\n";
    return kUnreadable;
  }
  return validateFile(argv[1]);
}
