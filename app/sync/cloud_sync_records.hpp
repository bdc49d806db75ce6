// The values cloud sync passes between the sync API, the local sync state files, the service
// and its views: a backup in the cloud, a project as the cloud knows it, the API's answers, the
// state kept on this machine for one project and the passing status of a project's sync work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/iso8601.hpp"

namespace quarnel::sync {

struct BackupInfo {
  std::string filename;
  base::Date timestamp;
  std::int64_t size = 0;
  std::string key;

  // Identity of a list row: the file name alone.
  const std::string& id() const { return filename; }
  bool operator==(const BackupInfo&) const = default;
};

struct SyncedProjectInfo {
  std::string projectName;
  std::optional<base::Date> lastSyncAt;
  std::optional<base::Date> lastBackupAt;
  std::int64_t backupCount = 0;
  std::vector<std::string> syncedFiles;

  const std::string& id() const { return projectName; }
  bool operator==(const SyncedProjectInfo&) const = default;
};

struct ProjectsListResponse {
  std::vector<SyncedProjectInfo> projects;
};
struct BackupsListResponse {
  std::vector<BackupInfo> backups;
};
struct UploadUrlResponse {
  std::string uploadUrl, key;
  std::int64_t expiresIn = 0;
};
struct DownloadUrlResponse {
  std::string downloadUrl, key;
  std::int64_t expiresIn = 0;
};

struct LocalSyncState {
  std::string projectName;
  std::optional<base::Date> lastSyncAt;
  std::optional<base::Date> lastBackupAt;
  bool autoSyncEnabled = true;

  // What a project without a readable state counts as.
  static LocalSyncState defaults(std::string projectName) { return {std::move(projectName), {}, {}, true}; }
  bool operator==(const LocalSyncState&) const = default;
};

// The passing status of one project's sync work; kept in memory only.
struct CloudSyncStatus {
  struct Syncing { double progress = 0; bool operator==(const Syncing&) const = default; };
  struct Uploading { std::string filename; bool operator==(const Uploading&) const = default; };
  struct Downloading { std::string filename; bool operator==(const Downloading&) const = default; };
  struct Completed { base::Date at; bool operator==(const Completed&) const = default; };
  struct Failed { std::string error; bool operator==(const Failed&) const = default; };
  struct Idle { bool operator==(const Idle&) const = default; };
  std::variant<Syncing, Uploading, Downloading, Completed, Failed, Idle> value = Idle{};

  static CloudSyncStatus syncing(double progress) { return {Syncing{progress}}; }
  static CloudSyncStatus uploading(std::string filename) { return {Uploading{std::move(filename)}}; }
  static CloudSyncStatus downloading(std::string filename) { return {Downloading{std::move(filename)}}; }
  static CloudSyncStatus completed(base::Date at) { return {Completed{at}}; }
  static CloudSyncStatus failed(std::string error) { return {Failed{std::move(error)}}; }
  static CloudSyncStatus idle() { return {Idle{}}; }

  template <class Case>
  bool is() const { return std::holds_alternative<Case>(value); }
  // The one-line text of a project row; the relative time of `completed` is taken against `now`.
  std::string displayText(base::Date now) const;
  bool operator==(const CloudSyncStatus&) const = default;
};

// Dates of backups and synced projects on the wire: RFC 3339 with or without a fraction of a
// second; anything else is no date.
std::optional<base::Date> parseWireDate(const std::string& text);

// Decoders throw (nlohmann's type and out-of-range errors, or quarnel::Error) naming the first
// missing or mistyped required member; the client turns that into a decoding error.
BackupInfo backupInfoFromJson(const nlohmann::json& json, base::Date now);
SyncedProjectInfo syncedProjectFromJson(const nlohmann::json& json);
ProjectsListResponse projectsListFromJson(const nlohmann::json& json);
BackupsListResponse backupsListFromJson(const nlohmann::json& json, base::Date now);
UploadUrlResponse uploadUrlFromJson(const nlohmann::json& json);
DownloadUrlResponse downloadUrlFromJson(const nlohmann::json& json);
LocalSyncState localSyncStateFromJson(const nlohmann::json& json);

nlohmann::json toJson(const BackupInfo& backup);
nlohmann::json toJson(const SyncedProjectInfo& project);
nlohmann::json toJson(const LocalSyncState& state);

}  // namespace quarnel::sync
