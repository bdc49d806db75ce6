// The per-project settings that tie a project to its app under test on each platform, stored
// as "settings.json" in the project folder. Every reader applies one rule (anything missing
// or unreadable gives the all-empty record) and every writer goes through
// ProjectSettingsStorage::save, which locks, replaces atomically and tells other instances.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "core/target_platform.hpp"

namespace quarnel::projects {

// The platform a project works on, stored as "iOS" or "android" (exact case).
using core::TargetPlatform;
using core::storedString;
using core::targetPlatformFromStoredString;

struct ProjectSettings {
  static constexpr std::string_view kFileName = "settings.json";

  std::optional<std::string> xcodeProjectPath;
  std::optional<std::string> bundleIdentifier;
  std::optional<std::string> simulatorUDID;
  bool buildBeforeScheduledRuns = false;
  std::optional<std::string> androidProjectPath;
  std::optional<std::string> applicationId;
  std::optional<std::string> avdName;
  bool androidBuildBeforeScheduledRuns = false;
  // A project that never chose a platform works on the one this machine can drive.
  TargetPlatform activePlatform = core::kPlatformThatRunsHere;
  std::optional<std::string> windowNameOverride;

  static const ProjectSettings& defaultSettings();

  // A platform the tester or an importer chose. Whether the record changed.
  bool choosePlatform(TargetPlatform platform);

  // Consult the file system at every read; a path or identifier counts as set when present
  // and not empty. Stop early: an unset path is never looked up.
  bool xcodeProjectExists() const;
  bool androidProjectExists() const;
  bool hasXcodeProject() const;
  bool hasAndroidProject() const;
  bool hasConfiguredPlatform() const;

  // Absent texts are left out; both flags and the platform are always written.
  nlohmann::json toJson() const;
  // Every key optional (null counts as missing), unknown keys ignored; a value of another kind
  // or a platform other than the two throws ProjectSettingsDecodingError.
  static ProjectSettings fromJson(const nlohmann::json& json);
  // Pretty-printed, sorted keys, slashes escaped.
  std::string encoded() const;

  bool operator==(const ProjectSettings&) const = default;
};

class ProjectSettingsDecodingError : public Error {
 public:
  using Error::Error;
};

class ProjectSettingsStorage {
 public:
  // Told of every successful save with the settings file and its project folder.
  using SavedFilePublisher =
      std::function<void(const std::filesystem::path& file, const std::filesystem::path& projectFolder)>;

  explicit ProjectSettingsStorage(SavedFilePublisher publish) : publish_(std::move(publish)) {}

  static std::filesystem::path settingsFile(const std::filesystem::path& projectFolder) {
    return projectFolder / ProjectSettings::kFileName;
  }

  // Never fails and takes no lock: missing, unreadable or undecodable gives the default.
  ProjectSettings load(const std::filesystem::path& projectFolder) const;
  // The platform the file names, by the same rule; nothing when the file, or its platform, is
  // missing, unreadable or undecodable: the project never chose one.
  std::optional<TargetPlatform> storedPlatform(const std::filesystem::path& projectFolder) const;
  // Locked, atomic write, then the saved-file broadcast. Every failure is dropped; the file
  // keeps its previous content and nothing is announced. May wait up to 5 s for the lock.
  void save(const ProjectSettings& settings, const std::filesystem::path& projectFolder) const;

 private:
  SavedFilePublisher publish_;
};

}  // namespace quarnel::projects
