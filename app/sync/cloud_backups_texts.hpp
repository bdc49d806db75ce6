// The cloud backups' own words: the account panel's card, the backups modal (its auto-backup
// note, the project list and the restore choices) and a project's row. Counts, dates and the
// cloud restore's message are data from the view model.
#pragma once

#include <string_view>

namespace quarnel::sync {

struct CloudBackupsTexts {
  static constexpr std::string_view title = "Cloud Backups";
  static constexpr std::string_view enabled = "Enabled";
  static constexpr std::string_view projects = "Projects";
  static constexpr std::string_view backups = "Backups";
  static constexpr std::string_view manageBackups = "Manage Backups";
  static constexpr std::string_view refresh = "Refresh";
  static constexpr std::string_view autoBackupHeading = "Auto-Backup";
  static constexpr std::string_view autoBackupNote =
      "Quarnel automatically backs up your projects when tests are created, edited, or deleted. Backups are batched "
      "(5 minute delay) to capture meaningful changes, with a minimum of 2 minutes between backups.";
  static constexpr std::string_view backupNowNote = "Use the \"Backup\" button to create an immediate backup at any time.";
  static constexpr std::string_view noProjects = "No projects found";
  static constexpr std::string_view localRestoreMessage = "Choose how to restore the backup to your local project.";
  static constexpr std::string_view restore = "Restore";
  static constexpr std::string_view cancel = "Cancel";
  static constexpr std::string_view merge = "Merge with existing";
  static constexpr std::string_view replace = "Replace all data";
  static constexpr std::string_view backup = "Backup";
  static constexpr std::string_view syncDataOnly = "Sync data only";
  static constexpr std::string_view loadingBackups = "Loading backups...";
  static constexpr std::string_view noBackups = "No backups found";
  static constexpr std::string_view restoreProjectTitle = "Restore Project?";
  static constexpr std::string_view restoreBackupTitle = "Restore Backup?";
  static constexpr std::string_view restoreHelp = "Restore this backup";
  static constexpr std::string_view deleteHelp = "Delete this backup";
};

}  // namespace quarnel::sync
