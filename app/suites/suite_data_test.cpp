/*
 * Pins down the stored form of the suites document, how loading treats old, newer and damaged
 * files, and the colour palette. The fixture's storage records its two callbacks in vectors, so a
 * test can check both that a notice came and that none did. Files that the storage would not write
 * itself are put in place directly and then read back through it. One test writes with the lock
 * held elsewhere, to show that a failed save changes nothing.
 */
#include "app/suites/suite_data.hpp"

#include <gtest/gtest.h>

#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::suites {
namespace {

namespace fs = std::filesystem;
using history::testing::at;
using history::testing::uuidNumber;

// Chosen to reach the edges of the format: a name with a slash, which is written escaped, a colour
// outside the palette, a sub-suite, test ids given out of order and a membership without tests.
// The golden file holds the encoded form, so a change here needs a matching change there.
SuiteData sample() {
  SuiteData data;
  data.suites = {
      {uuidNumber(1), "Checkout / pay", "FF6B6B", at("2025-03-14T09:26:53Z"), std::nullopt},
      {uuidNumber(2), "Cards", "#abcdef", at("2025-03-14T09:27:00Z"), uuidNumber(1)},
  };
  data.memberships = {{uuidNumber(1), {uuidNumber(0x12), uuidNumber(0x11)}}, {uuidNumber(2), {}}};
  return data;
}

class SuiteStorageTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  std::vector<std::pair<fs::path, fs::path>> published;
  std::vector<model::TooNewSchemaError> tooNew;
  SuiteStorage storage{[this](const fs::path& file, const fs::path& folder) { published.emplace_back(file, folder); },
                       [this](model::TooNewSchemaError error) { tooNew.push_back(std::move(error)); }};

  // Bypasses SuiteStorage::save, so no lock is taken, nothing is published and the bytes may be
  // malformed.
  void writeFile(const std::string& bytes) {
    fs::create_directories(project / "Suites");
    base::writeFileAtomically(SuiteStorage::suitesFile(project), bytes);
  }
};

TEST_F(SuiteStorageTest, SaveWritesTheGoldenBytesAnnouncesAndLoadsBackEqual) {
  EXPECT_EQ(storage.load(project), SuiteData::empty());  // no Suites folder yet
  ASSERT_TRUE(storage.save(sample(), project));
  // Compares raw bytes, so a change of key order, indentation or escaping fails here even if the
  // data would still load equal.
  EXPECT_EQ(*base::readFile(SuiteStorage::suitesFile(project)),
            quarnel::testing::readSourceFile("app/suites/testdata/suites.json"));
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].first, SuiteStorage::suitesFile(project));
  EXPECT_EQ(storage.load(project), sample());
}

TEST_F(SuiteStorageTest, AnyInMemoryVersionIsWrittenAsTwo) {
  auto data = sample();
  // Equality of SuiteData includes schemaVersion, but encoding ignores it and writes the current
  // one.
  data.schemaVersion = 0;
  EXPECT_EQ(data.encoded(), sample().encoded());
}

TEST_F(SuiteStorageTest, OlderFilesMigrateToTwoAndTheirSuitesAreTopLevel) {
  // The version key is in turn absent, the string "2" and the number 1; each variant must load
  // rather than count as damaged.
  for (const char* version : {"", R"("schemaVersion":"2",)", R"("schemaVersion":1,)"}) {
    SCOPED_TRACE(version);
    writeFile(std::string("{") + version +
              R"("suites":[{"id":"00000000-0000-4000-8000-000000000001","name":"Old","colorHex":"FFB347",
                 "createdAt":"2025-03-14T09:26:53Z"}],"memberships":[{"suiteId":"00000000-0000-4000-8000-000000000001",
                 "testIds":["00000000-0000-4000-8000-000000000011","00000000-0000-4000-8000-000000000011"]}]})");
    auto result = storage.loadReporting(project);
    EXPECT_EQ(result.outcome, SuiteStorage::LoadOutcome::loaded);
    ASSERT_EQ(result.data.suites.size(), 1u);
    EXPECT_FALSE(result.data.suites[0].parentId);
    EXPECT_EQ(result.data.memberships[0].testIds.size(), 1u);  // duplicates collapse
  }
}

TEST_F(SuiteStorageTest, UnusableFilesLoadEmptyAndOnlyANewerOneRaisesTheAlert) {
  const std::string suites = R"("suites":[],"memberships":[])";
  struct Case {
    const char* name;
    std::string bytes;
    bool alert;
  };
  // Only the first case is a sound document from a later schema. The others are damaged, and a
  // negative version is one of them, not an old file to migrate. A fraction of a second in
  // createdAt is enough to reject the document.
  for (const auto& [name, bytes, alert] : std::vector<Case>{
           {"newer schema", "{\"schemaVersion\":3," + suites + "}", true},
           {"negative schema", "{\"schemaVersion\":-1," + suites + "}", false},
           {"array at the top", "[]", false},
           {"no suites key", R"({"schemaVersion":2,"memberships":[]})", false},
           {"malformed", "{\"schemaVersion\":2,", false},
           {"fractional createdAt", R"({"schemaVersion":2,"memberships":[],"suites":[{"id":"00000000-0000-4000-8000-000000000001",
               "name":"A","colorHex":"FFB347","createdAt":"2025-03-14T09:26:53.5Z"}]})", false},
       }) {
    SCOPED_TRACE(name);
    // The cases share one fixture, so an alert from an earlier case would be counted again.
    tooNew.clear();
    writeFile(bytes);
    auto result = storage.loadReporting(project);
    EXPECT_EQ(result.outcome, SuiteStorage::LoadOutcome::unusable);
    EXPECT_EQ(result.data, SuiteData::empty());
    // Has to stop the test on a mismatch, since the lines below index the first alert.
    ASSERT_EQ(tooNew.size(), alert ? 1u : 0u);
    if (alert) {
      EXPECT_EQ(tooNew[0].documentType(), "SuiteData");
      EXPECT_EQ(tooNew[0].fileVersion(), 3);
      EXPECT_EQ(tooNew[0].supportedVersion(), 2);
    }
  }
}

TEST_F(SuiteStorageTest, ForeignColoursSurviveALoadAndASave) {
  auto data = SuiteData::empty();
  // The last two resemble coral but differ from its raw value in case or by the "#". They must
  // come back unchanged, neither normalised nor replaced.
  for (const char* hex : {"123456", "ff6b6b", "#FF6B6B"})
    data.suites.push_back({base::Uuid::random(), hex, hex, at("2025-03-14T09:26:53Z"), std::nullopt});
  ASSERT_TRUE(storage.save(data, project));
  auto loaded = storage.load(project);
  EXPECT_EQ(loaded, data);
  // A second round trip shows that what was loaded also saves without loss.
  ASSERT_TRUE(storage.save(loaded, project));
  EXPECT_EQ(storage.load(project), data);
}

TEST_F(SuiteStorageTest, WithTheLockHeldElsewhereASaveWritesAndAnnouncesNothing) {
  ASSERT_TRUE(storage.save(sample(), project));
  auto before = *base::readFile(SuiteStorage::suitesFile(project));
  // The first save was announced too; forgetting it leaves the vector to the refused save alone.
  published.clear();
  // Waits at most 0.3 seconds for the lock instead of the default 5, which keeps the test short.
  SuiteStorage quick{[this](const fs::path& file, const fs::path& folder) { published.emplace_back(file, folder); }, {}, 0.3};
  // The holder must use the same lock path that save() derives from the suites file, or the two
  // would not exclude each other.
  history::testing::LockHeldElsewhere holder(instances::LockedFileStorage::lockFileFor(SuiteStorage::suitesFile(project)));
  ASSERT_TRUE(holder.held());
  EXPECT_FALSE(quick.save(SuiteData::empty(), project));
  EXPECT_EQ(*base::readFile(SuiteStorage::suitesFile(project)), before);
  EXPECT_TRUE(published.empty());
}

TEST(SuitePalette, RawValuesNamesAndTheNextFreeColour) {
  EXPECT_EQ(kAllSuiteColors.size(), 18u);
  // Coral and gold are the first and last enumerators, so a palette row missing or out of place
  // between them shifts gold and fails.
  EXPECT_EQ(rawValue(SuiteColor::coral), "FF6B6B");
  EXPECT_EQ(rawValue(SuiteColor::gold), "E0A92E");
  EXPECT_EQ(displayName(SuiteColor::lavender), "Lavender");
  EXPECT_EQ(suiteColorFromRawValue("2BB673"), SuiteColor::emerald);
  for (const char* raw : {"2bb673", "#2BB673", ""}) EXPECT_EQ(suiteColorFromRawValue(raw), std::nullopt) << raw;

  std::set<std::string> all;
  for (auto color : kAllSuiteColors) all.insert(std::string(rawValue(color)));
  struct Case {
    std::set<std::string> used;
    SuiteColor want;
  };
  // With every colour used, the choice starts again at coral. A lower-case "ff6b6b" does not count
  // as coral's raw value, so coral is still free.
  for (const auto& [used, want] : std::vector<Case>{
           {{}, SuiteColor::coral},
           {{"FF6B6B", "FFB347"}, SuiteColor::citrus},
           {all, SuiteColor::coral},
           {{"ff6b6b"}, SuiteColor::coral},
       }) {
    SCOPED_TRACE(used.size());
    EXPECT_EQ(nextAvailable(used), want);
  }
}

}  // namespace
}  // namespace quarnel::suites
