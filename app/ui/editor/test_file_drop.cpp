/*
 * Takes a dropped file through a fixed series of checks and copies it into the import folder. The
 * bytes are read under a size limit, decoded as an agent test, and written unchanged under a free
 * name; the decoded schema serves only as a check. Each failure returns a refusal with its own
 * message, and exceptions from decoding or writing are turned into refusals too.
 */
#include "app/ui/editor/test_file_drop.hpp"

#include <exception>
#include <system_error>

#include "app/agent_bridge/agent_test_importer.hpp"
#include "base/files.hpp"
#include "core/agent_test_schema.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::ui::editor {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& file) { return "\u201C" + file.filename().string() + "\u201D"; }

// The file's name with ".quarnel.json" where the importer looks for it: "checkout.json" and
// "checkout" both become "checkout.quarnel.json"; a name the importer takes stays as it is.
std::string importName(const fs::path& file) {
  const auto name = file.filename().string();
  if (agent_bridge::isAgentTestFileName(name)) return name;
  // The comparison is case-sensitive and strips one extension: "a.v2.json" becomes
  // "a.v2.quarnel.json", while "a.JSON" keeps its ending and becomes "a.JSON.quarnel.json".
  auto stem = file.extension() == ".json" ? file.stem().string() : name;
  return stem + ".quarnel.json";
}

fs::path freeName(const fs::path& folder, const std::string& name) {
  const std::string suffix = ".quarnel.json";
  // The double extension is split off by hand, since the path's own stem of
  // "checkout.quarnel.json" is "checkout.quarnel" and the number would land before ".json" alone.
  const bool standard = name.size() > suffix.size() && name.ends_with(suffix);
  const auto stem = standard ? name.substr(0, name.size() - suffix.size()) : fs::path(name).stem().string();
  const auto extension = standard ? suffix : fs::path(name).extension().string();
  auto candidate = folder / name;
  std::error_code error;
  // A lookup that fails returns false and sets the error, so testing the error as well makes such
  // a name count as taken.
  for (int n = 2; n < 1000 && (fs::exists(candidate, error) || error); ++n) candidate = folder / (stem + " " + std::to_string(n) + extension);
  return candidate;
}

}  // namespace

base::Expected<fs::path, TestFileRefusal> handOverTestFile(const fs::path& file, const fs::path& importsFolder) {
  auto read = base::readForeignFile(file, kMaxDroppedTestFileBytes);
  if (!read.bytes) {
    return base::Unexpected(TestFileRefusal{
        std::string(kTestFileNotImportedTitle),
        quoted(file) + " could not be read: " + std::string(base::describe(read.problem)) + "."});
  }
  try {
    auto schema = core::AgentTestSchema::decode(*read.bytes);
    if (auto problem = schema.projectFolderNameProblem()) throw core::DecodingError(*problem);
  } catch (const std::exception& failure) {
    // The message goes on with its own full stop, so trailing dots and spaces are cut: "no tests.
    // " becomes "no tests".
    std::string reason = failure.what();
    while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
    return base::Unexpected(TestFileRefusal{
        std::string(kNotATestFileTitle),
        quoted(file) + " is not a test written by an agent: " + reason +
            ". Drop a test file in the authoring schema (a .quarnel.json file an agent wrote)."});
  }
  // Made only after the file has passed its checks, so a refused file does not create the folder.
  if (!base::ensureDirectory(importsFolder)) {
    return base::Unexpected(TestFileRefusal{std::string(kTestFileNotImportedTitle),
                                            "The import folder " + importsFolder.string() + " could not be made."});
  }
  auto target = freeName(importsFolder, importName(file));
  try {
    base::writeFileAtomically(target, *read.bytes);
  } catch (const std::exception& failure) {
    return base::Unexpected(TestFileRefusal{
        std::string(kTestFileNotImportedTitle),
        quoted(file) + " could not be put into the import folder " + importsFolder.string() + ": " + failure.what()});
  }
  return target;
}

}  // namespace quarnel::ui::editor
