// Test files dropped on the editor from the file manager. A file an agent wrote (a test in the
// authoring schema) goes into the folder agents drop their tests in, under a name the importer
// takes, and the importer brings it in by the same rules as every file there (its project, its
// build and run options, its log). Anything else is turned away with what was wrong.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace quarnel::ui::editor {

// The largest file taken: an authored test is a few kilobytes.
inline constexpr std::size_t kMaxDroppedTestFileBytes = 4 * 1024 * 1024;

inline constexpr std::string_view kNotATestFileTitle = "Not a test file";
inline constexpr std::string_view kTestFileNotImportedTitle = "Test file not imported";

struct TestFileRefusal {
  std::string title;
  std::string message;
  bool operator==(const TestFileRefusal&) const = default;
};

// Reads and checks `file`, then writes its text, in one step, into `importsFolder` (made when
// missing) as "<name>.quarnel.json", with " 2", " 3", ... before the extension when the name
// is taken. The answer is where it was put. Blocks on the file system: off the main loop.
base::Expected<std::filesystem::path, TestFileRefusal> handOverTestFile(const std::filesystem::path& file,
                                                                       const std::filesystem::path& importsFolder);

}  // namespace quarnel::ui::editor
