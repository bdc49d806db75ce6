/*
 * Pins how the sync records are read from and written to JSON, the one-line status text of a
 * project, and the state files under the CloudSync folder. The decoding cases hand built JSON to
 * the decoders with one fixed time as `now` and check the value or the thrown text. The state file
 * cases go through CloudSyncStorage on a temporary home and compare the exact bytes on disk.
 * Inside the update case each step starts from the file the step before it left, so their order
 * matters; the cases themselves share no changing state.
 */
#include "app/sync/cloud_sync_records.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "app/sync/cloud_sync_storage.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::sync {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// A whole second on purpose of the comparisons below: state files keep no fraction, so a time with
// one would not equal itself after a write and a read.
const base::Date kRecordsNow = *base::parseIso8601("2026-12-14T14:18:37Z");

// Text that is present but is no date gives the `now` passed in. An offset is converted, not
// dropped: 05:04:05+02:00 must equal 03:04:05Z.
TEST(BackupInfoDecoding, ReadsTimesWithAndWithoutFractionAndFallsBackToNow) {
  struct Case { const char* timestamp; base::Date want; };
  for (auto [timestamp, want] : std::vector<Case>{
           {"2026-01-02T03:04:05Z", *base::parseIso8601("2026-01-02T03:04:05Z")},
           {"2026-01-02T03:04:05.250Z", *base::parseIso8601("2026-01-02T03:04:05Z") + 250ms},
           {"2026-01-02T05:04:05+02:00", *base::parseIso8601("2026-01-02T03:04:05Z")},
           {"yesterday", kRecordsNow},
       }) {
    auto backup = backupInfoFromJson(json{{"filename", "a.zip"}, {"timestamp", timestamp}, {"size", 12}, {"key", "k"}}, kRecordsNow);
    EXPECT_EQ(backup.timestamp, want) << timestamp;
  }
  // Written back in whole seconds, UTC.
  auto fractional = backupInfoFromJson(
      json{{"filename", "a.zip"}, {"timestamp", "2026-01-02T03:04:05.900Z"}, {"size", 1}, {"key", "k"}}, kRecordsNow);
  // The fraction is cut, not rounded: 05.900 is written as 05, not 06.
  EXPECT_EQ(toJson(fractional)["timestamp"], "2026-01-02T03:04:05Z");
}

// The fallback to `now` is for unreadable text only. With the member absent the decoder throws,
// and the valid a.zip entry before it is lost along with the listing.
TEST(BackupInfoDecoding, AMissingTimestampFailsTheWholeListing) {
  json listing{{"backups", json::array({json{{"filename", "a.zip"}, {"timestamp", "2026-01-02T03:04:05Z"}, {"size", 1}, {"key", "k"}},
                                        json{{"filename", "b.zip"}, {"size", 1}, {"key", "k"}}})}};
  EXPECT_THROW(backupsListFromJson(listing, kRecordsNow), std::exception);
}

// Dates of a project are optional, so null, text that is no date and a missing member all read as
// absent; unlike a backup's timestamp, none of them becomes the current time.
TEST(SyncedProjectDecoding, OptionalDatesAndRequiredMembers) {
  json base{{"projectName", "Shop"}, {"backupCount", 2}, {"syncedFiles", json::array({"history.json"})}};
  for (const json& lastBackup : {json(nullptr), json("not a date")}) {
    json entry = base;
    entry["lastBackupAt"] = lastBackup;
    EXPECT_FALSE(syncedProjectFromJson(entry).lastBackupAt);
  }
  EXPECT_FALSE(syncedProjectFromJson(base).lastBackupAt);
  // Each round erases one member from a fresh copy, so the failure can come from that member
  // alone.
  for (const char* required : {"backupCount", "syncedFiles", "projectName"}) {
    json entry = base;
    entry.erase(required);
    EXPECT_THROW(projectsListFromJson(json{{"projects", json::array({entry})}}), std::exception) << required;
  }
  json written = toJson(syncedProjectFromJson(base));
  EXPECT_FALSE(written.contains("lastSyncAt"));  // absent dates are left out, never null
}

// The texts are compared in full, so rewording a decoder's error breaks this case. Only Error is
// caught: a decoder that lets another exception type out ends the test at that row, and the rows
// after it do not run.
TEST(CloudSyncRecordDecoding, ErrorsNameTheKeyAndTheFault) {
  const json project{{"projectName", "Shop"}, {"backupCount", 2}, {"syncedFiles", json::array({"history.json"})}};
  const json backup{{"filename", "a.zip"}, {"timestamp", "2026-01-02T03:04:05Z"}, {"size", 1}, {"key", "k"}};
  const json state{{"projectName", "Shop"}, {"autoSyncEnabled", true}};
  // Takes the record by value, so the shared samples stay whole for the next row.
  auto changed = [](json record, const char* key, json value) {
    if (value.is_discarded()) record.erase(key);
    else record[key] = std::move(value);
    return record;
  };
  // Marks a member to be erased. Null cannot serve for that, since a null member is itself one of
  // the inputs tested.
  const json gone(json::value_t::discarded);
  struct Case {
    const char* name;
    std::function<void()> decode;
    const char* error;
  };
  // A braced {1} becomes a one-element array here, which is how the rows get an array holding a
  // number. The last row shows that state dates are stricter than wire dates: 03:04:05.5Z is an
  // error in a state, while a backup's timestamp may carry a fraction.
  for (const auto& c : std::vector<Case>{
           {"listing not an object", [] { projectsListFromJson(json::array()); }, "expected an object"},
           {"no projects", [] { projectsListFromJson(json::object()); }, "key 'projects' not found"},
           {"projects not an array", [] { projectsListFromJson({{"projects", 1}}); }, "'projects' is not an array"},
           {"project not an object", [] { projectsListFromJson({{"projects", {1}}}); }, "expected an object"},
           {"name a number", [&] { syncedProjectFromJson(changed(project, "projectName", 1)); }, "'projectName' is not a string"},
           {"name null", [&] { syncedProjectFromJson(changed(project, "projectName", nullptr)); }, "'projectName' is not a string"},
           {"count a text", [&] { syncedProjectFromJson(changed(project, "backupCount", "2")); }, "'backupCount' is not an integer"},
           {"count fractional", [&] { syncedProjectFromJson(changed(project, "backupCount", 2.5)); }, "'backupCount' is not an integer"},
           {"no files", [&] { syncedProjectFromJson(changed(project, "syncedFiles", gone)); }, "key 'syncedFiles' not found"},
           {"files a text", [&] { syncedProjectFromJson(changed(project, "syncedFiles", "a")); }, "'syncedFiles' is not an array"},
           {"files hold a number", [&] { syncedProjectFromJson(changed(project, "syncedFiles", {1})); },
            "'syncedFiles' holds a value that is not a string"},
           {"sync date a number", [&] { syncedProjectFromJson(changed(project, "lastSyncAt", 1)); }, "'lastSyncAt' is not a string"},
           {"no backups", [] { backupsListFromJson(json::object(), kRecordsNow); }, "key 'backups' not found"},
           {"backups not an array", [] { backupsListFromJson({{"backups", "x"}}, kRecordsNow); }, "'backups' is not an array"},
           {"no size", [&] { backupInfoFromJson(changed(backup, "size", gone), kRecordsNow); }, "key 'size' not found"},
           {"timestamp a number", [&] { backupInfoFromJson(changed(backup, "timestamp", 5), kRecordsNow); },
            "'timestamp' is not a string"},
           {"no upload address", [] { uploadUrlFromJson({{"key", "k"}, {"expiresIn", 60}}); }, "key 'uploadUrl' not found"},
           {"expiry a text", [] { uploadUrlFromJson({{"uploadUrl", "u"}, {"key", "k"}, {"expiresIn", "60"}}); },
            "'expiresIn' is not an integer"},
           {"download key a number", [] { downloadUrlFromJson({{"downloadUrl", "u"}, {"key", 1}, {"expiresIn", 60}}); },
            "'key' is not a string"},
           {"state not an object", [] { localSyncStateFromJson(json("x")); }, "expected an object"},
           {"flag a text", [&] { localSyncStateFromJson(changed(state, "autoSyncEnabled", "yes")); },
            "'autoSyncEnabled' is not a boolean"},
           {"no flag", [&] { localSyncStateFromJson(changed(state, "autoSyncEnabled", gone)); }, "key 'autoSyncEnabled' not found"},
           {"state date a number", [&] { localSyncStateFromJson(changed(state, "lastSyncAt", 1)); }, "'lastSyncAt' is not a string"},
           {"state date fractional", [&] { localSyncStateFromJson(changed(state, "lastBackupAt", "2026-01-02T03:04:05.5Z")); },
            "'lastBackupAt' is not an ISO 8601 date"}}) {
    SCOPED_TRACE(c.name);
    try {
      c.decode();
      // Reached only when the decoder accepted the bad input; the loop still goes on to the next
      // row.
      ADD_FAILURE() << "decoded";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
  // A null date reads as absent in both kinds of record.
  EXPECT_FALSE(localSyncStateFromJson(changed(state, "lastSyncAt", nullptr)).lastSyncAt);
  EXPECT_FALSE(syncedProjectFromJson(changed(project, "lastSyncAt", nullptr)).lastSyncAt);
}

// Progress is a share from 0 to 1 and its percentage is cut, so 0.999 shows 99% and 100% appears
// only for finished work.
TEST(CloudSyncStatusText, EveryCase) {
  struct Case { CloudSyncStatus status; const char* want; };
  for (const auto& [status, want] : std::vector<Case>{
           {CloudSyncStatus::syncing(0), "Creating backup... 0%"},
           {CloudSyncStatus::syncing(0.66), "Creating backup... 66%"},
           {CloudSyncStatus::syncing(0.999), "Creating backup... 99%"},
           {CloudSyncStatus::syncing(1), "Creating backup... 100%"},
           {CloudSyncStatus::uploading("a.zip"), "Uploading a.zip..."},
           {CloudSyncStatus::downloading("a.zip"), "Downloading a.zip..."},
           {CloudSyncStatus::failed("HTTP 500: x"), "Backup failed: HTTP 500: x"},
           {CloudSyncStatus::idle(), "Not backed up"},
           {CloudSyncStatus::completed(kRecordsNow - 5min), "Backed up 5 min. ago"},
       }) {
    EXPECT_EQ(status.displayText(kRecordsNow), want);
  }
  // Both hold the same file name, so equality has to look at which case is held as well as at its
  // contents.
  EXPECT_NE(CloudSyncStatus::uploading("a"), CloudSyncStatus::downloading("a"));
  EXPECT_NE(CloudSyncStatus::completed(kRecordsNow), CloudSyncStatus::completed(kRecordsNow + 1s));
  EXPECT_EQ(CloudSyncStatus::idle(), CloudSyncStatus::idle());
}

// A dash, space, dot or slash becomes % and two hex digits, while Cyrillic letters stay as they
// are. Encoding the slash keeps "a/b" one file name instead of a file inside a folder "a".
TEST(SyncStateFiles, NamesArePercentEncodedOutsideLettersMarksAndDigits) {
  EXPECT_EQ(stateFileName("my-app 2.0"), "my%2Dapp%202%2E0.json");
  EXPECT_EQ(stateFileName("Shop42"), "Shop42.json");
  EXPECT_EQ(stateFileName("Магазин"), "Магазин.json");
  EXPECT_EQ(stateFileName("a/b"), "a%2Fb.json");
}

TEST(SyncStateFiles, UpdateWritesSortedPrettyStateAndKeepsAnUnreadableOne) {
  quarnel::testing::TemporaryHome home;
  // The callback holds `home` by reference, so `home` has to be declared first in order to outlive
  // the storage.
  CloudSyncStorage storage([&] { return home.root(); });
  EXPECT_EQ(storage.loadState("my-app 2.0"), LocalSyncState::defaults("my-app 2.0"));

  // No file exists yet, so the change is applied to the defaults. The 900 ms are lost on writing,
  // which is why the state later reads back as exactly kRecordsNow.
  storage.updateState("my-app 2.0", [](LocalSyncState& state) { state.lastSyncAt = kRecordsNow + 900ms; });
  const fs::path file = home.root() / "CloudSync" / "my%2Dapp%202%2E0.json";
  // Byte for byte: sorted keys, a space on both sides of the colon, no newline at the end, and no
  // member for the absent lastBackupAt.
  EXPECT_EQ(*base::readFile(file),
            "{\n  \"autoSyncEnabled\" : true,\n  \"lastSyncAt\" : \"2026-12-14T14:18:37Z\",\n  \"projectName\" : \"my-app 2.0\"\n}");
  // The lock file stays beside the state after the update has ended.
  EXPECT_TRUE(fs::exists(home.root() / "CloudSync" / "my%2Dapp%202%2E0.json.lock"));
  EXPECT_EQ(storage.loadState("my-app 2.0").lastSyncAt, kRecordsNow);

  // A hand-edited false survives updates; a fraction of a second makes the file unreadable,
  // and then it is neither overwritten nor read.
  base::writeFileAtomically(file, R"({"autoSyncEnabled":false,"projectName":"my-app 2.0"})");
  // Sets the backup date alone. The update has to start from what is on disk, or autoSyncEnabled
  // would go back to its default of true.
  storage.updateState("my-app 2.0", [](LocalSyncState& state) { state.lastBackupAt = kRecordsNow; });
  EXPECT_FALSE(storage.loadState("my-app 2.0").autoSyncEnabled);
  const std::string odd = R"({"autoSyncEnabled":true,"lastSyncAt":"2026-12-14T14:18:37.5Z","projectName":"my-app 2.0"})";
  base::writeFileAtomically(file, odd);
  // Returns without throwing although the change is not stored.
  storage.updateState("my-app 2.0", [](LocalSyncState& state) { state.lastBackupAt = kRecordsNow; });
  EXPECT_EQ(*base::readFile(file), odd);
  EXPECT_EQ(storage.loadState("my-app 2.0"), LocalSyncState::defaults("my-app 2.0"));

  storage.removeState("my-app 2.0");
  storage.removeState("my-app 2.0");  // twice: nothing to report
  EXPECT_FALSE(fs::exists(file));
}

// Sorting and indentation reach nested objects too. The slash is written as \/, which JSON parsers
// read back as a plain slash.
TEST(SyncStateFiles, TheSharedStyleEscapesSlashesAndSortsKeys) {
  EXPECT_EQ(base::writeJson(json{{"b", "a/b"}, {"a", json{{"d", 1}, {"c", 2}}}}, kSortedPrettyJsonStyle),
            "{\n  \"a\" : {\n    \"c\" : 2,\n    \"d\" : 1\n  },\n  \"b\" : \"a\\/b\"\n}");
}

}  // namespace
}  // namespace quarnel::sync
