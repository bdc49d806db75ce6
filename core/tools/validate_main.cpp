// quarnel-validate: runs the test validator over one agent-authored test file and prints every
// finding, one a line, then a summary line for create_test and one for the import folder.
// create_test refuses a file with any error; the import folder imports every file that decodes
// and can be stored, so the findings that are only create_test's authoring rules are marked.
// Exit status: 0 without errors, 1 with errors, 2 when the file cannot be read or is not an
// agent-authored test file.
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
using quarnel::core::singleLine;

constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr int kUnreadable = 2;

// Ends each finding line of a rule only create_test applies.
constexpr std::string_view kAuthoringMark = "[create_test authoring rule]";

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

  using quarnel::core::TestValidator;
  auto result = TestValidator::validate(file);
  std::size_t errors = 0;
  std::size_t authoring = 0;
  for (const auto& issue : result.issues) {
    if (issue.severity() == ValidationIssue::Severity::error) ++errors;
    std::cout << quarnel::core::findingLine(issue);
    if (TestValidator::isAuthoringRule(issue)) {
      ++authoring;
      std::cout << " " << kAuthoringMark;
    }
    std::cout << "\n";
  }
  std::size_t warnings = result.issues.size() - errors;
  std::cout << "Summary: " << counted(errors, "error") << ", " << counted(warnings, "warning") << "; the file "
            << (errors == 0 ? "would be accepted" : "would be refused") << " by create_test.\n";
  if (auto problem = file.projectFolderNameProblem()) {
    std::cout << "Import folder: the file would be refused: " << singleLine(*problem) << "\n";
  } else if (authoring > 0) {
    std::cout << "Import folder: the file would be imported as written; " << counted(authoring, "finding")
              << (authoring == 1 ? " comes" : " come") << " from create_test's authoring rules (marked " << kAuthoringMark
              << "), which the import folder does not apply.\n";
  } else {
    std::cout << "Import folder: the file would be imported as written.\n";
  }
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
