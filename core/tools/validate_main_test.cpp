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

// What one run of the program left behind. The status keeps -1 when the shell could not be started
// or the process did not exit normally, so it cannot be mistaken for the exit codes 0, 1 and 2 the
// tests expect.
struct ProgramRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the real program through the shell and hands back its output, error text and exit code.
// Input files and the captured error text live in the fixture's own home folder, which GoogleTest
// builds anew for each test.
class ValidateTool : public ::testing::Test {
 protected:
  // Arguments are single-quoted for the shell; none of ours holds a quote.
  ProgramRun run(const std::vector<std::string>& arguments) {
    std::string command = "'" + std::string(QUARNEL_VALIDATE_PROGRAM) + "'";
    for (const auto& argument : arguments) command += " '" + argument + "'";
    // popen gives back a single stream, so standard error goes to a file of its own. That keeps
    // the two apart and lets a test require that one of them is empty. Each run truncates the
    // file, so no text from an earlier run in the same test is left in it.
    const fs::path errFile = home_.root() / "stderr.txt";
    command += " 2>'" + errFile.string() + "'";
    ProgramRun result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
      ADD_FAILURE() << "cannot start " << command;
      return result;
    }
    char buffer[4096];
    // Reads until fread returns 0. Appending by count rather than as a C string keeps a NUL byte
    // and whatever follows it.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.out.append(buffer, n);
    // pclose waits for the process to end, so it has to come before the error file is read, or
    // that text could still be incomplete. It returns a wait status, not an exit code: exit code 1
    // has to be unpacked with WEXITSTATUS.
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = base::readFile(errFile).value_or("");
    return result;
  }

  std::string fileWith(const std::string& name, const std::string& bytes) {
    fs::path path = home_.root() / name;
    // The stream is a temporary, destroyed at the end of this statement. The bytes are therefore
    // flushed and the file closed before a caller starts the program on it. Binary mode writes
    // them exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  testing::TemporaryHome home_;
};

TEST_F(ValidateTool, PrintsEveryFindingAndASummary) {
  auto refused = run({testing::sourcePath("core/testdata/validator_refused.quarnel.json").string()});
  EXPECT_EQ(refused.status, 1);
  // Compares the whole output, so a change to the wording or order of the findings needs the
  // expected text file updated with it.
  EXPECT_EQ(refused.out, testing::readSourceFile("core/testdata/validator_refused.txt"));
  EXPECT_EQ(refused.err, "");

  auto example = run({testing::sourcePath("examples/checkout.quarnel.json").string()});
  // Warnings alone leave the exit status at 0; the two in this example do not refuse the file.
  EXPECT_EQ(example.status, 0);
  EXPECT_NE(example.out.find("\nSummary: 0 errors, 2 warnings; the file would be accepted by create_test.\n"
                            "Import folder: the file would be imported as written.\n"),
            std::string::npos)
      << example.out;
}

// The import folder takes what create_test's authoring rules refuse, and refuses only a file it
// cannot store: the report tells the two apart, finding by finding.
TEST_F(ValidateTool, MarksCreateTestsAuthoringRulesAndSaysWhatTheImportFolderDoes) {
  // A lone tap with nothing before or after it breaks three authoring rules at once: the first
  // step, the last step and the concrete step type.
  auto concrete = run({fileWith("concrete.quarnel.json",
                                validator_roads::androidFile(R"([{"type": "tap", "description": "Tap 'Pay'"}])"))});
  EXPECT_EQ(concrete.status, 1);
  EXPECT_NE(concrete.out.find("error compositionOnly tests[0].interactions[0].type: 'tap' is a concrete step"),
            std::string::npos)
      << concrete.out;
  std::size_t marked = 0;
  // The marker is searched with its line break, so only findings that end in it count. The closing
  // import folder line also quotes the marker, but a bracket follows it there. Moving one past
  // each match keeps find from returning the same one forever.
  for (std::size_t at = 0; (at = concrete.out.find(" [create_test authoring rule]\n", at)) != std::string::npos; ++at)
    ++marked;
  EXPECT_EQ(marked, 3u) << concrete.out;  // no first and no last bookend, and the tap
  EXPECT_NE(concrete.out.find("\nImport folder: the file would be imported as written; 3 findings come from "
                              "create_test's authoring rules (marked [create_test authoring rule]), which the import "
                              "folder does not apply.\n"),
            std::string::npos)
      << concrete.out;

  auto json = validator_roads::androidFile(validator_roads::bookended(validator_roads::kLogIn));
  // The 6 is the length of "Shop" with its two quotes. If the shared file builder stopped using
  // that name, find would return npos and replace would throw std::out_of_range.
  json.replace(json.find("\"Shop\""), 6, "\"../x\"");
  auto unsafe = run({fileWith("unsafe.quarnel.json", json)});
  // The exit status follows create_test's verdict alone: it is 0 here although the import folder
  // would refuse the file.
  EXPECT_EQ(unsafe.status, 0);
  EXPECT_NE(unsafe.out.find("\nImport folder: the file would be refused: projectName '../x' cannot name a project "
                            "folder.\n"),
            std::string::npos)
      << unsafe.out;
}

// The files create_test must judge alike: the program refuses exactly those with errors, prints
// each expected finding and marks the authoring rules (create_test's tests hold its road; the
// importer's show that the import folder takes every one of these files).
TEST_F(ValidateTool, JudgesTheSharedRoadFilesAsTheOtherRoadsDo) {
  for (const auto& c : validator_roads::roadCases()) {
    SCOPED_TRACE(c.name);
    auto result = run({fileWith("road.quarnel.json", c.file)});
    EXPECT_EQ(result.status, c.refused ? 1 : 0) << result.out << result.err;
    std::vector<std::string> seen;
    std::size_t at = 0;
    // Walks the complete lines; each pass takes the text up to the next line break and starts
    // again just after it.
    for (std::size_t end; (end = result.out.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = result.out.substr(at, end - at);
      if (line.rfind("Summary: ", 0) == 0 || line.rfind("Import folder: ", 0) == 0) continue;
      // Keeps what stands before the first colon: "error compositionOnly
      // tests[0].interactions[0].type: 'tap' is…" becomes "error compositionOnly
      // tests[0].interactions[0].type". The shared cases thus fix severity, code and path but not
      // the wording.
      seen.push_back(line.substr(0, line.find(':')));
      // The three codes that count as authoring rules. The spaces around each make it match as the
      // separate word between severity and path. A further authoring code has to be added here
      // too.
      const bool authoring = line.find(" compositionOnly ") != std::string::npos ||
                             line.find(" missingFirstInteraction ") != std::string::npos ||
                             line.find(" missingLastInteraction ") != std::string::npos;
      // Checks both directions: a missing marker on an authoring finding fails, and so does a
      // marker on another finding.
      EXPECT_EQ(line.ends_with(" [create_test authoring rule]"), authoring) << line;
    }
    // Compares whole lists, so a finding that is extra, missing or out of order fails.
    EXPECT_EQ(seen, c.findings) << result.out;
  }
}

TEST_F(ValidateTool, UnreadableInputIsReportedNotCrashedOn) {
  // Left without its closing brace on purpose: the cases append the rest of the object, and the
  // truncated one never closes it.
  const std::string header = R"({"version": "1.0", "projectName": "Shop", "createdAt": "2026-01-02T03:04:05Z")";
  struct Case {
    std::string name;
    std::string bytes;
    std::string wantInError;
  };
  // Some cases break the JSON itself, others only one member, whose path the message must then
  // name. The deep one nests 100,000 lists inside an unknown member, enough to exhaust the stack
  // of a reader that recurses without a limit.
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
    // Status 2 means the file could not be judged at all, as opposed to 1 for a file that was read
    // and refused.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(wantInError), std::string::npos) << result.err;
    // The first line break must be the last character, which makes the message exactly one line.
    // For empty text both sides would wrap to npos and agree, so it is the check before this one
    // that catches a silent failure.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }

  auto missing = run({(home_.root() / "absent.json").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

  // The program takes exactly one file: no argument and two arguments both end with status 2.
  EXPECT_EQ(run({}).status, 2);
  EXPECT_EQ(run({"a.json", "b.json"}).status, 2);
}

}  // namespace
}  // namespace quarnel::core
