// Project folders into backup archives and back, through the system's zip and unzip run by
// absolute path. An archive holds "metadata.json", "History", "Costs", "Suites" and the test
// folders, never captures, segmentation data or visual memory. Archiving reads a snapshot of
// the project, so a save during the backup is in the archive whole or not at all; a restore
// unpacks into a staging folder beside the project, refuses entries that would leave it, and
// only then swaps the result in, so a failed restore leaves the project as it was.
// Every operation blocks; the service runs them on its worker.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace quarnel::sync {

class ArchiveError : public Error {
 public:
  enum class Kind { archiveFailed, extractFailed, projectNotFound, invalidArchive, noDataToArchive };
  static ArchiveError archiveFailed(const std::string& message) { return {Kind::archiveFailed, "Archive failed: " + message}; }
  static ArchiveError extractFailed(const std::string& message) { return {Kind::extractFailed, "Extract failed: " + message}; }
  static ArchiveError projectNotFound() { return {Kind::projectNotFound, "Project directory not found"}; }
  static ArchiveError invalidArchive() { return {Kind::invalidArchive, "Invalid archive format"}; }
  static ArchiveError noDataToArchive() { return {Kind::noDataToArchive, "No data found to archive"}; }
  Kind kind() const { return kind_; }

 private:
  ArchiveError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}
  Kind kind_;
};

// The project data items, in the order they are archived and cleared.
inline constexpr const char* kProjectDataItems[] = {"metadata.json", "History", "Costs", "Suites"};

// "2026-12-14T14:18:37Z" with ":" and "." made "-": the name of a backup (without ".zip").
std::string backupTimeText(std::chrono::system_clock::time_point when);

class ProjectArchiver {
 public:
  // The system's zip and unzip, started by their paths directly (not through the shared runner or
  // a search path); a test points them at a stand-in.
  explicit ProjectArchiver(std::string zipTool = "/usr/bin/zip", std::string unzipTool = "/usr/bin/unzip");

  // Writes the archive at `output` (its folder is made); none: a new "quarnel-backup-<UUID>"
  // folder in the temporary folder, named by the time now. Returns the archive's path.
  std::filesystem::path createBackup(const std::filesystem::path& project,
                                     const std::optional<std::filesystem::path>& output = std::nullopt) const;
  // The two halves of createBackup. takeSnapshot copies what an archive holds into `snapshot`
  // (hard links where the file system allows, else copies; never a symbolic link), fast enough
  // to run where saves run, so no save is half in it; throws projectNotFound and
  // noDataToArchive. archiveSnapshot zips it into `output`.
  void takeSnapshot(const std::filesystem::path& project, const std::filesystem::path& snapshot) const;
  void archiveSnapshot(const std::filesystem::path& snapshot, const std::filesystem::path& output) const;
  void restoreBackup(const std::filesystem::path& archive, const std::filesystem::path& project, bool merge) const;
  std::pair<std::int64_t, std::int64_t> countTestsAndSuites(const std::filesystem::path& project) const;
  std::optional<std::string> mergedHistoryData(const std::filesystem::path& project) const;
  std::optional<std::string> mergedCostsData(const std::filesystem::path& project) const;

  // Named steps, public for the tests and the benchmark.
  static std::vector<std::string> archiveItems(const std::filesystem::path& project);
  static std::vector<std::string> zipExclusionArguments();
  static std::optional<std::string> mergedRunsData(const std::filesystem::path& project, const std::string& folder);
  // Entry names an archive lists; throws extractFailed when unzip cannot read it.
  std::vector<std::string> listEntries(const std::filesystem::path& archive) const;

 private:
  void runZip(const std::vector<std::string>& items, const std::filesystem::path& folder,
              const std::filesystem::path& output) const;
  void extractArchive(const std::filesystem::path& archive, const std::filesystem::path& folder) const;
  std::string zipTool_, unzipTool_;
};

}  // namespace quarnel::sync
