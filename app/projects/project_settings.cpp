/*
 * Turns a project's settings into JSON and back, and keeps them in a file in the project folder.
 * Decoding is strict and throws on a wrong type or an unknown platform; the storage catches that
 * and falls back to defaults, or to no platform. Saving encodes first, then writes atomically
 * under a file lock, and publishes the change only after the lock is released.
 */
#include "app/projects/project_settings.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "app/instances/locked_file_storage.hpp"
#include "app/projects/internal/optional_text.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"

namespace quarnel::projects {
namespace fs = std::filesystem;

namespace {

using internal::isSet;

// Looks at the entry itself without following a link, so a link whose target is gone still counts
// as existing. An error such as a denied folder counts as not existing.
bool existsAt(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// A missing key and a null both mean unset, while an empty string is kept as a value. Any other
// type throws, so a number under "avdName" rejects the record.
std::optional<std::string> readText(const nlohmann::json& json, const char* key) {
  auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw ProjectSettingsDecodingError(std::string("\"") + key + "\" is not a string.");
  return found->get<std::string>();
}

// Missing and null read as false. Only a JSON boolean is accepted: 1 or "true" throws.
bool readFlag(const nlohmann::json& json, const char* key) {
  auto found = json.find(key);
  if (found == json.end() || found->is_null()) return false;
  if (!found->is_boolean()) throw ProjectSettingsDecodingError(std::string("\"") + key + "\" is not true or false.");
  return found->get<bool>();
}

}  // namespace

const ProjectSettings& ProjectSettings::defaultSettings() {
  static const ProjectSettings settings;
  return settings;
}

// Returns whether the platform changed, so a caller can tell a real change from choosing the same
// one again.
bool ProjectSettings::choosePlatform(TargetPlatform platform) {
  if (activePlatform == platform) return false;
  activePlatform = platform;
  return true;
}

// isSet has to come first, because reading the path of an empty optional is undefined.
bool ProjectSettings::xcodeProjectExists() const { return isSet(xcodeProjectPath) && existsAt(*xcodeProjectPath); }
bool ProjectSettings::androidProjectExists() const { return isSet(androidProjectPath) && existsAt(*androidProjectPath); }
// Needs both a path that exists on disk now and an identifier, so the answer can change when the
// project is moved or deleted.
bool ProjectSettings::hasXcodeProject() const { return xcodeProjectExists() && isSet(bundleIdentifier); }
bool ProjectSettings::hasAndroidProject() const { return androidProjectExists() && isSet(applicationId); }
bool ProjectSettings::hasConfiguredPlatform() const { return hasXcodeProject() || hasAndroidProject(); }

// Unset texts leave their key out, which readText turns back into unset. The two flags and the
// platform are written in every case.
nlohmann::json ProjectSettings::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  auto put = [&json](const char* key, const std::optional<std::string>& text) {
    if (text) json[key] = *text;
  };
  put("xcodeProjectPath", xcodeProjectPath);
  put("bundleIdentifier", bundleIdentifier);
  put("simulatorUDID", simulatorUDID);
  json["buildBeforeScheduledRuns"] = buildBeforeScheduledRuns;
  put("androidProjectPath", androidProjectPath);
  put("applicationId", applicationId);
  put("avdName", avdName);
  json["androidBuildBeforeScheduledRuns"] = androidBuildBeforeScheduledRuns;
  json["activePlatform"] = std::string(storedString(activePlatform));
  put("windowNameOverride", windowNameOverride);
  return json;
}

ProjectSettings ProjectSettings::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw ProjectSettingsDecodingError("The settings are not a JSON object.");
  ProjectSettings settings;
  settings.xcodeProjectPath = readText(json, "xcodeProjectPath");
  settings.bundleIdentifier = readText(json, "bundleIdentifier");
  settings.simulatorUDID = readText(json, "simulatorUDID");
  settings.buildBeforeScheduledRuns = readFlag(json, "buildBeforeScheduledRuns");
  settings.androidProjectPath = readText(json, "androidProjectPath");
  settings.applicationId = readText(json, "applicationId");
  settings.avdName = readText(json, "avdName");
  settings.androidBuildBeforeScheduledRuns = readFlag(json, "androidBuildBeforeScheduledRuns");
  // Without a stored platform the record keeps the one a new ProjectSettings starts with. A name
  // that is not known throws.
  if (auto platform = readText(json, "activePlatform")) {
    auto decoded = targetPlatformFromStoredString(*platform);
    if (!decoded) throw ProjectSettingsDecodingError("\"" + *platform + "\" is not a platform.");
    settings.activePlatform = *decoded;
  }
  settings.windowNameOverride = readText(json, "windowNameOverride");
  return settings;
}

// Slashes are written as \/ in paths, which JSON readers decode back to a plain slash.
std::string ProjectSettings::encoded() const { return base::writeJson(toJson(), {.pretty = true, .escapeSlashes = true}); }

// The fallback covers the whole record: one field of the wrong type gives defaults for all of
// them, not just for that field.
ProjectSettings ProjectSettingsStorage::load(const fs::path& projectFolder) const {
  auto bytes = base::readFile(settingsFile(projectFolder));
  if (!bytes) return ProjectSettings::defaultSettings();
  auto json = base::tryParseJson(*bytes);
  if (!json) return ProjectSettings::defaultSettings();
  try {
    return ProjectSettings::fromJson(*json);
  } catch (const ProjectSettingsDecodingError&) {
    return ProjectSettings::defaultSettings();
  }
}

// Unlike load, this tells a stored choice from a default: an empty result means that no usable
// platform is on file.
std::optional<TargetPlatform> ProjectSettingsStorage::storedPlatform(const fs::path& projectFolder) const {
  auto bytes = base::readFile(settingsFile(projectFolder));
  if (!bytes) return std::nullopt;
  auto json = base::tryParseJson(*bytes);
  if (!json || !json->is_object()) return std::nullopt;
  auto platform = json->find("activePlatform");
  if (platform == json->end() || platform->is_null()) return std::nullopt;
  try {
    // Decodes the full record and not just this key, so a platform beside a malformed field is
    // ignored, as it is in load.
    return ProjectSettings::fromJson(*json).activePlatform;
  } catch (const ProjectSettingsDecodingError&) {
    return std::nullopt;
  }
}

void ProjectSettingsStorage::save(const ProjectSettings& settings, const fs::path& projectFolder) const {
  // Every failure is dropped by design: the settings sheet writes every edit at once, so the
  // next edit writes the whole record again.
  std::string bytes;
  // Encoding comes before the lock, so a record that cannot be encoded leaves the file untouched.
  try {
    bytes = settings.encoded();
  } catch (const std::exception&) {
    return;
  }
  fs::path file = settingsFile(projectFolder);
  // Declared outside the try block so that the lock is still held during the write below.
  instances::FileLock lock;
  try {
    lock = instances::LockedFileStorage::acquireLock(instances::LockedFileStorage::lockFileFor(file),
                                                     instances::LockedFileStorage::kLockTimeout);
  } catch (const std::exception&) {
    return;
  }
  bool written = true;
  try {
    instances::LockedFileStorage::writeAtomically(bytes, file);
  } catch (const std::exception&) {
    written = false;
  }
  // Released before publishing, so that a listener which takes the same lock does not have to wait
  // for this call. A failed write is not announced, and publish_ may be empty.
  lock.unlock();
  if (written && publish_) publish_(file, projectFolder);
}

}  // namespace quarnel::projects
