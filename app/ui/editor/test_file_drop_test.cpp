/*
 * Runs handOverTestFile on real files in a temporary home. The fixture writes the dropped files
 * under Downloads and names an import folder beside it, which the tests leave for the function to
 * create. One test follows accepted files to their final names, the other checks the title and
 * message of each refusal and that nothing was placed.
 */
#include "app/ui/editor/test_file_drop.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::ui::editor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAuthored =
    R"({"version": "1.0", "createdAt": "2026-03-14T09:26:53Z", "projectName": "Shop",
        "tests": [{"name": "Buy", "description": "", "index": 0,
                   "interactions": [{"type": "tap", "description": "Tap 'Buy'"}]}]})";

class DroppedTestFile : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the path is returned.
  fs::path write(const std::string& name, std::string_view text) {
    auto path = home_.root() / "Downloads" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
  }
  fs::path imports() const { return home_.root() / "AgentImports"; }

  testing::TemporaryHome home_;
};

TEST_F(DroppedTestFile, AnAuthoredTestGoesToTheImportFolderUnderANameTheImporterTakes) {
  struct Case {
    std::string dropped;
    std::string placed;
  };
  // Into one folder, in order: a name already taken gets the next free number.
  for (const auto& c : {Case{"checkout.quarnel.json", "checkout.quarnel.json"}, Case{"checkout.json", "checkout 2.quarnel.json"},
                        Case{"checkout", "checkout 3.quarnel.json"}, Case{"basket.json", "basket.quarnel.json"}}) {
    SCOPED_TRACE(c.dropped);
    // The drops share one folder, and their order decides the names: the first three all map to
    // "checkout.quarnel.json", so the second and third get 2 and 3, while "basket" starts afresh.
    auto placed = handOverTestFile(write(c.dropped, kAuthored), imports());
    ASSERT_TRUE(placed) << placed.error().message;
    EXPECT_EQ(*placed, imports() / c.placed);
    EXPECT_EQ(base::readFile(*placed), std::string(kAuthored));
  }
  // The example an agent would write is taken as it is.
  const char* source = std::getenv("QUARNEL_SOURCE_DIR");
  // Building a path from a null pointer is undefined, so the test stops here when the variable is
  // not set.
  ASSERT_NE(source, nullptr);
  auto placed = handOverTestFile(fs::path(source) / "examples" / "checkout.quarnel.json", imports());
  ASSERT_TRUE(placed) << placed.error().message;
  // The loop above has used the plain name and the numbers 2 and 3, so this file gets 4.
  EXPECT_EQ(*placed, imports() / "checkout 4.quarnel.json");
}

TEST_F(DroppedTestFile, AnythingElseIsTurnedAwayWithWhatWasWrongAndNothingReachesTheImporter) {
  struct Case {
    const char* why;
    fs::path file;
    std::string_view title;
    std::string said;
  };
  // A directory with a .json name shows that the refusal comes from reading, not from the
  // extension.
  fs::create_directories(home_.root() / "Downloads" / "folder.json");
  for (const auto& c : {
           Case{"not JSON", write("notes.json", "shopping list"), kNotATestFileTitle, "\u201Cnotes.json\u201D is not a test"},
           Case{"another JSON document", write("package.json", R"({"name": "shop", "version": "1.0.0"})"),
                kNotATestFileTitle, "authoring schema"},
           Case{"a project name that cannot be a folder", write("bad.quarnel.json", R"({"version": "1.0", "createdAt": "2026-03-14T09:26:53Z", "projectName": "../up", "tests": []})"),
                kNotATestFileTitle, "\u201Cbad.quarnel.json\u201D"},
           Case{"missing", home_.root() / "Downloads" / "gone.json", kTestFileNotImportedTitle, "could not be read"},
           Case{"a folder", home_.root() / "Downloads" / "folder.json", kTestFileNotImportedTitle, "could not be read"},
       }) {
    SCOPED_TRACE(c.why);
    auto placed = handOverTestFile(c.file, imports());
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().title, c.title);
    EXPECT_NE(placed.error().message.find(c.said), std::string::npos) << placed.error().message;
  }
  // Holds both when the import folder was never made and when it exists but is empty.
  EXPECT_FALSE(fs::exists(imports()) && !fs::is_empty(imports()));
}

}  // namespace
}  // namespace quarnel::ui::editor
