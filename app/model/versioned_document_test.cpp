/*
 * Feeds the migration loader documents at old, current and too-new schema versions and checks
 * either the decoded result or the error that comes back. Most tests use the shared loader with
 * its registered steps, while one builds its own so that a step can throw. The two small document
 * types declared here hand back the JSON they are given, so a test can compare the whole object as
 * migration left it; Test and ToolboxItem show what a full decode ends with. Expected versions are
 * literals, so raising a type's current version means revising these cases as well.
 */
#include "app/model/versioned_document.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "core/wire_errors.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::model {
namespace {

using nlohmann::json;

// A document type with the suites document's name and version; records what it was given.
struct SuiteDocument {
  // The loader finds steps by this name, so the steps registered for "SuiteData" run on documents
  // read through this type.
  static constexpr std::string_view documentType = "SuiteData";
  static constexpr std::int64_t currentSchemaVersion = 2;
  // The loader's return type is deduced from this function, so decoding gives the migrated JSON
  // itself.
  static json fromJson(const json& object, const std::string&) { return object; }
};

// A type the registry knows nothing about.
struct UnregisteredDocument {
  static constexpr std::string_view documentType = "Unregistered";
  // Must be above 0: "{}" counts as version 0, and only a gap between the two versions makes the
  // loader look for a step.
  static constexpr std::int64_t currentSchemaVersion = 1;
  static json fromJson(const json& object, const std::string&) { return object; }
};

std::string fixture(const std::string& name) { return testing::readSourceFile("app/model/testdata/migrations/" + name); }

TEST(MigrationRegistry, HoldsTheStepsOfEachTypeInVersionOrder) {
  const auto& byType = MigrationLoader::shared().migrationsByType();
  ASSERT_EQ(byType.size(), 3u);
  for (const auto& [type, steps] : byType)
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Position equal to fromVersion means each chain starts at 0 with no gap or duplicate: steps
      // 0→1, 1→2 and 2→3 sit at indexes 0, 1 and 2.
      EXPECT_EQ(steps[i].fromVersion, static_cast<std::int64_t>(i)) << type;
      EXPECT_EQ(steps[i].toVersion, steps[i].fromVersion + 1) << type;
    }
  // Pins registration order, which is separate from the grouping by type: a step inserted among
  // the first four moves this one and fails here.
  EXPECT_EQ(SchemaMigrations::all()[3].summary, "Add UDI templateStepId + isLocallyOverridden (per-step root-edit propagation)");
}

TEST(MigrationLoad, LiftsEveryOlderTestVersion) {
  struct Case {
    const char* file;
    const char* description;
    SelfHealingMode mode;
  };
  for (const auto& [file, description, mode] : std::vector<Case>{
           {"test_v0.json", "", SelfHealingMode::off},
           {"test_v1.json", "", SelfHealingMode::off},
           {"test_v2.json", "", SelfHealingMode::perStep},
       }) {
    SCOPED_TRACE(file);
    auto test = MigrationLoader::shared().decodeVersionedDocument<model::Test>(fixture(file));
    EXPECT_EQ(test->testDescription(), description);
    EXPECT_EQ(test->selfHealingMode(), mode);
    // A document saved again carries the current version, whichever version it was read from.
    EXPECT_EQ(test->toJson()["schemaVersion"], 3);
  }
  auto legacy = MigrationLoader::shared().decodeVersionedDocument<model::Test>(fixture("test_v0.json"));
  // Fatal on purpose, since the next line indexes the first item.
  ASSERT_EQ(legacy->toolboxItems().size(), 1u);
  EXPECT_EQ(legacy->toolboxItems()[0]->interaction()->aiSegmentationMode(), AISegmentationMode::auto_);
}

TEST(MigrationLoad, LiftsEveryOlderStepVersion) {
  struct Case {
    const char* file;
    bool selfHealing;
    const char* prompt;
  };
  for (const auto& [file, selfHealing, prompt] : std::vector<Case>{
           {"step_v0.json", false, "Go Back"},
           {"step_v1.json", true, "2.0 seconds"},
           {"step_v2.json", false, "3.0 total seconds"},
       }) {
    SCOPED_TRACE(file);
    auto step = MigrationLoader::shared().decodeVersionedDocument<ToolboxItem>(fixture(file));
    EXPECT_EQ(step->selfHealingEnabled(), selfHealing);
    // These two fields came with a later step, so the older files must load as not overridden and
    // without a template.
    EXPECT_FALSE(step->isLocallyOverridden());
    EXPECT_FALSE(step->templateStepId());
    // The prompt is built from the decoded interaction, so it also proves that the nested values
    // were read: a stored 2 seconds in the v1 file shows as "2.0 seconds".
    EXPECT_EQ(step->interaction()->prompt(), prompt);
  }
}

TEST(MigrationLoad, ReadsAStringVersionAsVersionZero) {
  json current = json::parse(fixture("test_v2.json"));
  // Only an integer counts as a version. The text "3" is read as 0, so every Test step runs over a
  // body that is already newer and must leave its values alone.
  current["schemaVersion"] = "3";
  // The v2 file loads with an empty description, so a distinct value is needed to show that no
  // step overwrites a stored one.
  current["testDescription"] = "kept";
  auto test = MigrationLoader::shared().decodeVersionedDocument<model::Test>(current.dump());
  EXPECT_EQ(test->testDescription(), "kept");
  EXPECT_EQ(test->selfHealingMode(), SelfHealingMode::perStep);
}

TEST(MigrationLoad, RefusesDocumentsItCannotRead) {
  struct Case {
    const char* what;
    std::function<void()> load;
    std::string message;
  };
  const auto& loader = MigrationLoader::shared();
  // Serves as a label only, because the bytes are passed separately. The messages show just its
  // last component, and cases without it drop the "in test.json" part.
  std::filesystem::path url = "/projects/Shop/tests/Login/test.json";
  // Migration errors name the single step that was not found, not the whole way: version -1 of
  // Test asks for -1 → 0 although the target is 3. An array is valid JSON, so it gets past parsing
  // and is reported as corrupt.
  for (const auto& [what, load, message] : std::vector<Case>{
           {"test too new", [&] { loader.decodeVersionedDocument<model::Test>(fixture("test_v4.json"), url); },
            "This Test in test.json was created by a newer version of Quarnel (schema v4). This build only supports up to v3. "
            "Please update Quarnel to open this file."},
           {"step too new", [&] { loader.decodeVersionedDocument<ToolboxItem>(R"({"schemaVersion":4})"); },
            "This ToolboxItem was created by a newer version of Quarnel (schema v4). This build only supports up to v3. "
            "Please update Quarnel to open this file."},
           {"suites too new", [&] { loader.decodeVersionedDocument<SuiteDocument>(R"({"schemaVersion":3})"); },
            "This SuiteData was created by a newer version of Quarnel (schema v3). This build only supports up to v2. "
            "Please update Quarnel to open this file."},
           {"negative version", [&] { loader.decodeVersionedDocument<model::Test>(R"({"schemaVersion":-1})"); },
            "No migration registered for Test v-1 \u2192 v0."},
           {"unregistered type", [&] { loader.decodeVersionedDocument<UnregisteredDocument>("{}"); },
            "No migration registered for Unregistered v0 \u2192 v1."},
           {"top-level array", [&] { loader.decodeVersionedDocument<model::Test>("[]", url); },
            "Document Test (test.json) is corrupt: Top-level JSON is not an object"},
           {"missing name", [&] { loader.decodeVersionedDocument<model::Test>(fixture("test_missing_name.json")); },
            "Document Test is corrupt: No value associated with key \"name\"."},
       }) {
    SCOPED_TRACE(what);
    try {
      load();
      // Reached only when nothing was thrown. It does not end the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "loaded";
    } catch (const Error& error) {
      EXPECT_EQ(error.description(), message);
    }
  }
}

TEST(MigrationLoad, TellsTheErrorKinds) {
  const auto& loader = MigrationLoader::shared();
  try {
    loader.decodeVersionedDocument<model::Test>(fixture("test_v4.json"));
    ADD_FAILURE();
  } catch (const TooNewSchemaError& error) {
    EXPECT_EQ(error.fileVersion(), 4);
    EXPECT_EQ(error.supportedVersion(), 3);
    EXPECT_EQ(error.documentType(), "Test");
  }
  try {
    loader.decodeVersionedDocument<model::Test>(fixture("test_missing_name.json"));
    ADD_FAILURE();
  } catch (const CorruptDocumentError& error) {
    // The cause is kept as an exception pointer, so its type can be checked only by throwing it
    // again.
    EXPECT_THROW(std::rethrow_exception(error.underlying()), core::DecodingError);
  }
  // "5", a quoted text and "null" are valid JSON, yet they are refused as parse errors like broken
  // text; only an object or array gets further.
  for (const char* notJson : {"", "not json", "5", "\"text\"", "null"}) {
    SCOPED_TRACE(notJson);
    EXPECT_THROW(loader.decodeVersionedDocument<model::Test>(notJson), base::JsonParseError);
  }
}

TEST(MigrationLoad, RefusesANumberBeyondADoubleInsteadOfLoadingAStepItCannotSave) {
  json step = json::parse(fixture("step_v1.json"));
  // The compact dump puts no space after the colon, which the search below relies on.
  std::string text = step.dump();
  auto at = text.find("\"seconds\":2");
  // Without a match, replace would be given npos and throw out_of_range, hiding the real reason.
  ASSERT_NE(at, std::string::npos);
  // 11 is the length of "seconds":2 with its quotes. The edit is made in the text because 1e400
  // exceeds the largest double, about 1.8e308, and could not be set as a finite JSON number.
  text.replace(at, 11, "\"seconds\":1e400");
  EXPECT_THROW(MigrationLoader::shared().decodeVersionedDocument<ToolboxItem>(text), base::JsonParseError);
}

TEST(MigrationLoad, PassesAFailingStepsErrorOnUnwrapped) {
  // The steps are listed in reverse on purpose: the constructor sorts them, so "{}" goes through 0
  // → 1 first and then fails in 1 → 2.
  MigrationLoader loader({{"SuiteData", 1, 2, "fails", [](json) -> json { throw std::runtime_error("step broke"); }},
                          {"SuiteData", 0, 1, "first", [](json object) {
                             object["touched"] = true;
                             return object;
                           }}});
  EXPECT_THROW(loader.decodeVersionedDocument<SuiteDocument>("{}"), std::runtime_error);
  // A repeat gives the same result, so a failed load leaves nothing behind in the loader.
  EXPECT_THROW(loader.decodeVersionedDocument<SuiteDocument>("{}"), std::runtime_error);
  auto current = loader.decodeVersionedDocument<SuiteDocument>(R"({"schemaVersion":2,"x":1})");
  EXPECT_EQ(current, (json{{"schemaVersion", 2}, {"x", 1}}));  // no step runs at the current version
}

TEST(MigrationLoad, StampsEachStepsVersionAndAddsOnlyAbsentKeys) {
  // No version means 0, so two steps run. The steps do not write "schemaVersion" themselves; the 2
  // comes from the loader, and the exact comparison shows that no other key was added.
  auto suites = MigrationLoader::shared().decodeVersionedDocument<SuiteDocument>(R"({"suites":[]})");
  EXPECT_EQ(suites, (json{{"schemaVersion", 2}, {"suites", json::array()}}));
  auto step = MigrationLoader::shared().decodeVersionedDocument<ToolboxItem>(fixture("step_v1.json"));
  EXPECT_TRUE(step->selfHealingEnabled());  // already present: left as stored
}

TEST(MigrationLoad, ReadsFilesAndNamesThemInErrors) {
  testing::TemporaryHome home;
  auto file = home.root() / "Login.json";
  base::writeFileAtomically(file, fixture("test_v4.json"));
  try {
    MigrationLoader::shared().load<model::Test>(file);
    ADD_FAILURE();
  } catch (const TooNewSchemaError& error) {
    // The error keeps the full path, while its text names only the file.
    EXPECT_EQ(error.fileURL(), file);
    EXPECT_NE(std::string(error.description()).find("This Test in Login.json was created"), std::string::npos);
  }
  // Reading fails before any decoding starts, so the file error arrives as it is and not as a
  // corrupt document.
  EXPECT_THROW(MigrationLoader::shared().load<model::Test>(home.root() / "missing.json"), base::FileError);

  auto saved = home.root() / "saved.json";
  auto test = model::Test::make(base::Uuid::random(), "Saved", {}, 0);
  base::writeFileAtomically(saved, test->encoded());
  // Comparing encoded forms shows that a document at the current version passes through load
  // without any change to what is saved.
  EXPECT_EQ(MigrationLoader::shared().load<model::Test>(saved)->encoded(), test->encoded());
}

}  // namespace
}  // namespace quarnel::model
