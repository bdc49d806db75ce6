/*
 * Turns the sync API's JSON and the local state files into records and back, and words a sync
 * status for display. The readers share a few helpers that call core's wire readers, with
 * SyncWording supplying the error texts. A required value that is missing or of the wrong kind
 * throws, so a caller gets a complete record or none. Dates are treated by source: server records
 * tolerate an unreadable one, local state files do not.
 */
#include "app/sync/cloud_sync_records.hpp"

#include <cmath>
#include <regex>

#include <nlohmann/json.hpp>

#include "app/history/relative_time_text.hpp"
#include "base/error.hpp"
#include "core/json_fields.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::sync {
using nlohmann::json;

namespace {

// The sync records' error texts over core's readers: each names the key alone (the records sit
// at the top of their documents or in lists of them), a null where a value belongs is a value of
// the wrong kind, and an element of a list is named by its list.
struct SyncWording {
  // Builds texts such as "'size' is not an integer". An empty path stands for the record itself.
  // For a list element the part from the bracket on is cut: "syncedFiles[2]" with kind "String"
  // gives "'syncedFiles' holds a value that is not a string".
  static std::string kindMismatch(const std::string& path, std::string_view kind) {
    if (path.empty()) return "expected an object";
    // A kind not listed here falls through to "an object", so a new kind needs its own line.
    std::string what = kind == "String"      ? "a string"
                       : kind == integerKind ? "an integer"
                       : kind == "Bool"      ? "a boolean"
                       : kind == "Array"     ? "an array"
                                             : "an object";
    if (auto bracket = path.find('['); bracket != std::string::npos)
      return "'" + path.substr(0, bracket) + "' holds a value that is not " + what;
    return "'" + path + "' is not " + what;
  }
  // A number outside the target's range gets the same words as a value that is no integer at all.
  static std::string numberDoesNotFit(const std::string& path) { return kindMismatch(path, integerKind); }
  static std::string missingKey(std::string_view key) { return "key '" + std::string(key) + "' not found"; }
  static constexpr std::string_view integerKind = "Int";
  static constexpr bool recordsMustBeObjects = true;
  static constexpr bool nullIsKindMismatch = true;
};

const json& record(const json& value) { return core::wire::requireObject<SyncWording>(value, ""); }

// Goes through record first, so a value that is no object is reported as that and not as a missing
// key.
template <class T>
T required(const json& object, const char* key) {
  return core::wire::get<T, SyncWording>(record(object), key, "");
}

// Does not itself check that it was given an object; the readers below call required on the same
// value first, and that order should stay.
std::optional<std::string> optionalText(const json& object, const char* key) {
  return core::wire::getOptional<std::string, SyncWording>(object, key, "");
}

// Lenient: text that is not a date counts the same as an absent key, so one odd date does not cost
// the whole project list.
std::optional<base::Date> optionalDate(const json& object, const char* key) {
  auto text = optionalText(object, key);
  return text ? parseWireDate(*text) : std::nullopt;
}

// Absent and unreadable differ here: the first gives no date, the second throws a DecodingError
// that names the key.
std::optional<base::Date> strictDate(const json& object, const char* key) {
  auto text = optionalText(object, key);
  if (!text) return std::nullopt;
  auto date = base::parseIso8601(*text);
  if (!date) throw core::DecodingError(key, std::string("'") + key + "' is not an ISO 8601 date");
  return date;
}

// A list of records under `key`, each read by `read`.
template <class Read>
auto listOf(const json& object, const char* key, Read read) {
  const json& list = core::wire::requiredMember<SyncWording>(record(object), key, "");
  // A range-for over nlohmann JSON also walks the values of an object, so without this check
  // {"backups": {...}} would be read as if it were a list.
  if (!list.is_array()) core::wire::typeMismatch<SyncWording>(key, "Array");
  // The element type is whatever read returns; the call inside decltype is never run.
  std::vector<decltype(read(list))> out;
  // An entry that throws ends the whole list; no shortened list is returned.
  for (const auto& entry : list) out.push_back(read(entry));
  return out;
}

}  // namespace

std::optional<base::Date> parseWireDate(const std::string& value) {
  // A fraction of a second is read to its instant; the strict parser then reads the rest.
  static const std::regex fractional(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})\.(\d+)(Z|[+-]\d{2}:\d{2})$)");
  std::smatch match;
  // The pattern tests the shape only, so a matching text can still be no date and then ends as
  // nullopt. Text without a fraction skips this branch.
  if (std::regex_match(value, match, fractional)) {
    // Joins the parts around the fraction: "2026-12-14T14:18:37.5Z" is parsed as
    // "2026-12-14T14:18:37Z".
    auto whole = base::parseIso8601(match[1].str() + match[3].str());
    if (!whole) return std::nullopt;
    // Nine digits are nanoseconds: "5" is padded to 500000000, half a second, and "1234567891" is
    // cut to 123456789. The cut also keeps stoll within its range.
    std::string digits = match[2].str().substr(0, 9);
    digits.resize(9, '0');
    return *whole + std::chrono::duration_cast<base::Date::duration>(std::chrono::nanoseconds(std::stoll(digits)));
  }
  return base::parseIso8601(value);
}

// Speaks from the status alone, without the project's cloud record. rowStatus uses it just for the
// three transfer kinds and words the rest itself, so a change to the other texts does not show in
// the rows.
std::string CloudSyncStatus::displayText(base::Date now) const {
  struct Visitor {
    base::Date now;
    std::string operator()(const Syncing& s) const {
      // Cut, not rounded, so that 0.999 shows 99% and unfinished work does not read as 100%.
      return "Creating backup... " + std::to_string(static_cast<long long>(std::trunc(s.progress * 100))) + "%";
    }
    std::string operator()(const Uploading& s) const { return "Uploading " + s.filename + "..."; }
    std::string operator()(const Downloading& s) const { return "Downloading " + s.filename + "..."; }
    std::string operator()(const Completed& s) const { return "Backed up " + history::relativeTimeText(s.at, now); }
    std::string operator()(const Failed& s) const { return "Backup failed: " + s.error; }
    std::string operator()(const Idle&) const { return "Not backed up"; }
  };
  // The visitor needs an overload for each kind the status can hold; a new kind without one does
  // not compile.
  return std::visit(Visitor{now}, value);
}

// The timestamp key must still be there and hold text; only its content may be unreadable.
BackupInfo backupInfoFromJson(const json& object, base::Date now) {
  BackupInfo backup;
  backup.filename = required<std::string>(object, "filename");
  backup.size = required<std::int64_t>(object, "size");
  backup.key = required<std::string>(object, "key");
  // An unreadable time is no reason to hide the backup: it shows as made now.
  backup.timestamp = parseWireDate(required<std::string>(object, "timestamp")).value_or(now);
  return backup;
}

SyncedProjectInfo syncedProjectFromJson(const json& object) {
  SyncedProjectInfo project;
  project.projectName = required<std::string>(object, "projectName");
  project.backupCount = required<std::int64_t>(object, "backupCount");
  project.syncedFiles = required<std::vector<std::string>>(object, "syncedFiles");
  project.lastSyncAt = optionalDate(object, "lastSyncAt");
  project.lastBackupAt = optionalDate(object, "lastBackupAt");
  return project;
}

ProjectsListResponse projectsListFromJson(const json& object) {
  return {listOf(object, "projects", syncedProjectFromJson)};
}

BackupsListResponse backupsListFromJson(const json& object, base::Date now) {
  return {listOf(object, "backups", [now](const json& entry) { return backupInfoFromJson(entry, now); })};
}

UploadUrlResponse uploadUrlFromJson(const json& object) {
  // Braces evaluate their items from left to right, so when several keys are missing the error
  // names the first of them in this order.
  return {required<std::string>(object, "uploadUrl"), required<std::string>(object, "key"),
          required<std::int64_t>(object, "expiresIn")};
}

DownloadUrlResponse downloadUrlFromJson(const json& object) {
  return {required<std::string>(object, "downloadUrl"), required<std::string>(object, "key"),
          required<std::int64_t>(object, "expiresIn")};
}

LocalSyncState localSyncStateFromJson(const json& object) {
  LocalSyncState state;
  state.projectName = required<std::string>(object, "projectName");
  state.autoSyncEnabled = required<bool>(object, "autoSyncEnabled");
  // The state files hold whole seconds only; a fraction makes the document unreadable.
  state.lastSyncAt = strictDate(object, "lastSyncAt");
  state.lastBackupAt = strictDate(object, "lastBackupAt");
  return state;
}

json toJson(const BackupInfo& backup) {
  return {{"filename", backup.filename},
          {"timestamp", base::formatIso8601(backup.timestamp)},
          {"size", backup.size},
          {"key", backup.key}};
}

json toJson(const SyncedProjectInfo& project) {
  json object{{"projectName", project.projectName},
              {"backupCount", project.backupCount},
              {"syncedFiles", project.syncedFiles}};
  // An unset date leaves its key out, which optionalDate reads back as no date.
  if (project.lastSyncAt) object["lastSyncAt"] = base::formatIso8601(*project.lastSyncAt);
  if (project.lastBackupAt) object["lastBackupAt"] = base::formatIso8601(*project.lastBackupAt);
  return object;
}

// The dates written here are read back by strictDate, so formatIso8601 has to give whole seconds.
json toJson(const LocalSyncState& state) {
  json object{{"projectName", state.projectName}, {"autoSyncEnabled", state.autoSyncEnabled}};
  if (state.lastSyncAt) object["lastSyncAt"] = base::formatIso8601(*state.lastSyncAt);
  if (state.lastBackupAt) object["lastBackupAt"] = base::formatIso8601(*state.lastBackupAt);
  return object;
}

}  // namespace quarnel::sync
