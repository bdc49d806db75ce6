#include "app/sync/cloud_sync_records.hpp"

#include <cmath>
#include <regex>

#include <nlohmann/json.hpp>

#include "app/history/relative_time_text.hpp"
#include "base/error.hpp"

namespace quarnel::sync {
using nlohmann::json;

namespace {

const json& member(const json& object, const char* key) {
  if (!object.is_object()) throw Error("expected an object");
  auto found = object.find(key);
  if (found == object.end()) throw Error(std::string("key '") + key + "' not found");
  return *found;
}

std::string text(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_string()) throw Error(std::string("'") + key + "' is not a string");
  return value.get<std::string>();
}

std::int64_t integer(const json& object, const char* key) {
  const json& value = member(object, key);
  if (!value.is_number_integer()) throw Error(std::string("'") + key + "' is not an integer");
  return value.get<std::int64_t>();
}

std::optional<base::Date> optionalDate(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw Error(std::string("'") + key + "' is not a string");
  return parseWireDate(found->get<std::string>());
}

std::optional<base::Date> strictDate(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw Error(std::string("'") + key + "' is not a string");
  auto date = base::parseIso8601(found->get<std::string>());
  if (!date) throw Error(std::string("'") + key + "' is not an ISO 8601 date");
  return date;
}

}  // namespace

std::optional<base::Date> parseWireDate(const std::string& value) {
  // A fraction of a second is read to its instant; the strict parser then reads the rest.
  static const std::regex fractional(R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})\.(\d+)(Z|[+-]\d{2}:\d{2})$)");
  std::smatch match;
  if (std::regex_match(value, match, fractional)) {
    auto whole = base::parseIso8601(match[1].str() + match[3].str());
    if (!whole) return std::nullopt;
    std::string digits = match[2].str().substr(0, 9);
    digits.resize(9, '0');
    return *whole + std::chrono::duration_cast<base::Date::duration>(std::chrono::nanoseconds(std::stoll(digits)));
  }
  return base::parseIso8601(value);
}

std::string CloudSyncStatus::displayText(base::Date now) const {
  struct Visitor {
    base::Date now;
    std::string operator()(const Syncing& s) const {
      return "Creating backup... " + std::to_string(static_cast<long long>(std::trunc(s.progress * 100))) + "%";
    }
    std::string operator()(const Uploading& s) const { return "Uploading " + s.filename + "..."; }
    std::string operator()(const Downloading& s) const { return "Downloading " + s.filename + "..."; }
    std::string operator()(const Completed& s) const { return "Backed up " + history::relativeTimeText(s.at, now); }
    std::string operator()(const Failed& s) const { return "Backup failed: " + s.error; }
    std::string operator()(const Idle&) const { return "Not backed up"; }
  };
  return std::visit(Visitor{now}, value);
}

BackupInfo backupInfoFromJson(const json& object, base::Date now) {
  BackupInfo backup;
  backup.filename = text(object, "filename");
  backup.size = integer(object, "size");
  backup.key = text(object, "key");
  // An unreadable time is no reason to hide the backup: it shows as made now.
  backup.timestamp = parseWireDate(text(object, "timestamp")).value_or(now);
  return backup;
}

SyncedProjectInfo syncedProjectFromJson(const json& object) {
  SyncedProjectInfo project;
  project.projectName = text(object, "projectName");
  project.backupCount = integer(object, "backupCount");
  const json& files = member(object, "syncedFiles");
  if (!files.is_array()) throw Error("'syncedFiles' is not an array");
  for (const auto& file : files) {
    if (!file.is_string()) throw Error("'syncedFiles' holds a value that is not a string");
    project.syncedFiles.push_back(file.get<std::string>());
  }
  project.lastSyncAt = optionalDate(object, "lastSyncAt");
  project.lastBackupAt = optionalDate(object, "lastBackupAt");
  return project;
}

ProjectsListResponse projectsListFromJson(const json& object) {
  const json& list = member(object, "projects");
  if (!list.is_array()) throw Error("'projects' is not an array");
  ProjectsListResponse response;
  for (const auto& entry : list) response.projects.push_back(syncedProjectFromJson(entry));
  return response;
}

BackupsListResponse backupsListFromJson(const json& object, base::Date now) {
  const json& list = member(object, "backups");
  if (!list.is_array()) throw Error("'backups' is not an array");
  BackupsListResponse response;
  for (const auto& entry : list) response.backups.push_back(backupInfoFromJson(entry, now));
  return response;
}

UploadUrlResponse uploadUrlFromJson(const json& object) {
  return {text(object, "uploadUrl"), text(object, "key"), integer(object, "expiresIn")};
}

DownloadUrlResponse downloadUrlFromJson(const json& object) {
  return {text(object, "downloadUrl"), text(object, "key"), integer(object, "expiresIn")};
}

LocalSyncState localSyncStateFromJson(const json& object) {
  LocalSyncState state;
  state.projectName = text(object, "projectName");
  const json& enabled = member(object, "autoSyncEnabled");
  if (!enabled.is_boolean()) throw Error("'autoSyncEnabled' is not a boolean");
  state.autoSyncEnabled = enabled.get<bool>();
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
  if (project.lastSyncAt) object["lastSyncAt"] = base::formatIso8601(*project.lastSyncAt);
  if (project.lastBackupAt) object["lastBackupAt"] = base::formatIso8601(*project.lastBackupAt);
  return object;
}

json toJson(const LocalSyncState& state) {
  json object{{"projectName", state.projectName}, {"autoSyncEnabled", state.autoSyncEnabled}};
  if (state.lastSyncAt) object["lastSyncAt"] = base::formatIso8601(*state.lastSyncAt);
  if (state.lastBackupAt) object["lastBackupAt"] = base::formatIso8601(*state.lastBackupAt);
  return object;
}

}  // namespace quarnel::sync
