// quarnel-validate run as a child process, as the main job runs it: its output lines and
// its exit status for accepted, refused and unreadable files.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "core/testing/validator_roads.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

class ValidateTool : public ::testing::Test {
 protected:
  // Arguments are single-quoted for the shell; none of ours holds a quote.
  ProgramRun run(const std::vector<std::string>& arguments) {
    std::string command = "'" + std::string(QUARNEL_VALIDATE_PROGRAM) + "'";
    for (const auto& argument : arguments) command += " '" + argument + "'";
    const fs::path errFile = home_.root() / "stderr.txt";
    command += " 2>'" + errFile.string() + "'";
    ProgramRun result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      ADD_FAILURE() << "cannot start " << command;
      return result;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = base::readFile(errFile).value_or("");
    return result;
  }

  std::string fileWith(const std::string& name, const std::string& bytes) {
    fs::path path = home_.root() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  testing::TemporaryHome home_;
};

TEST_F(ValidateTool, PrintsEveryFindingAndASummary) {
  auto refused = run({testing::sourcePath("core/testdata/validator_refused.quarnel.json").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, testing::readSourceFile("core/testdata/validator_refused.txt"));
  EXPECT_EQ(refused.err, "");

  auto example = run({testing::sourcePath("examples/checkout.quarnel.json").string()});
  EXPECT_EQ(example.status, 0);
  EXPECT_NE(example.out.find("\nSummary: 0 errors, 2 warnings; the file would be accepted.\n"), std::string::npos)
      << example.out;
}

// The files every road must judge alike: the program refuses exactly those with errors and
// prints each expected finding (the importer's and create_test's tests hold the other roads).
TEST_F(ValidateTool, JudgesTheSharedRoadFilesAsTheOtherRoadsDo) {
  for (const auto& c : validator_roads::roadCases()) {
    SCOPED_TRACE(c.name);
    auto result = run({fileWith("road.quarnel.json", c.file)});
    EXPECT_EQ(result.status, c.refused ? 1 : 0) << result.out << result.err;
    std::vector<std::string> seen;
    std::size_t at = 0;
    for (std::size_t end; (end = result.out.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = result.out.substr(at, end - at);
      if (line.rfind("Summary: ", 0) == 0) continue;
      seen.push_back(line.substr(0, line.find(':')));
    }
    EXPECT_EQ(seen, c.findings) << result.out;
  }
}

TEST_F(ValidateTool, UnreadableInputIsReportedNotCrashedOn) {
  const std::string header = R"({"version": "1.0", "projectName": "Shop", "createdAt": "2026-01-02T03:04:05Z")";
  struct Case {
    std::string name;
    std::string bytes;
    std::string wantInError;
  };
  for (const auto& [name, bytes, wantInError] : std::vector<Case>{
           {"truncated.json", header + R"(, "tests": [)", "is not an agent-authored test file: "},
           {"not-json.json", "checkout, please", "is not an agent-authored test file: "},
           {"list.json", "[]", "is not an agent-authored test file: "},
           {"wrong-kind.json", header + R"(, "tests": [{"name": "T", "index": "0", "interactions": []}]})",
            "(at tests[0].index)"},
           {"fraction.json", header + R"(, "tests": [{"name": "T", "index": 2.5, "interactions": []}]})",
            "(at tests[0].index)"},
           {"no-description.json",
            header + R"(, "tests": [{"name": "T", "index": 0, "interactions": [{"type": "tap"}]}]})",
            "(at tests[0].interactions[0].description)"},
           {"deep.json", header + R"(, "tests": [{"name": "T", "index": 0, "interactions": [], "x": )" +
                             std::string(100000, '[') + std::string(100000, ']') + "}]}",
            "is not an agent-authored test file: "},
           {"empty.json", "", "is not an agent-authored test file: "},
       }) {
    SCOPED_TRACE(name);
    auto result = run({fileWith(name, bytes)});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(wantInError), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }

  auto missing = run({(home_.root() / "absent.json").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"a.json", "b.json"}).status, 2);
}

}  // namespace
}  // namespace quarnel::core
