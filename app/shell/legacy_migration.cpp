#include "app/shell/legacy_migration.hpp"

#include <filesystem>
#include <functional>
#include <system_error>

#include "app/environment/environment.hpp"
#include "core/agent_paths.hpp"

namespace quarnel::shell {

namespace fs = std::filesystem;

namespace {

// Unmarked (an unwritable settings file), the next launch goes over the legacy folder again,
// skipping what it copied before.
void markDone(base::UserDefaults& defaults) {
  try {
    defaults.setBoolean(kDataMigrationCompletedKey, true);
  } catch (const std::exception&) {
  }
}

bool existsAnything(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void copyEntry(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

// Copies each entry of `folder` whose destination is free; a listing failure or the first
// failed copy ends the step, unreported.
void copyEntries(const fs::path& folder, const std::function<fs::path(const std::string&)>& destination) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    fs::path target = destination(entry.path().filename().string());
    if (existsAnything(target)) continue;
    try {
      fs::create_directories(target.parent_path());
      copyEntry(entry.path(), target);
    } catch (const std::exception&) {
      return;
    }
  }
}

}  // namespace

LegacyMigrationResult migrateLegacyDataIfNeeded(base::UserDefaults& defaults) {
  LegacyMigrationResult result;
  if (defaults.boolean(kDataMigrationCompletedKey).value_or(false)) return result;
  environment::ensureDataDirectories();
  auto legacy = environment::legacyContainerDocumentsURL();
  if (!legacy) {
    markDone(defaults);
    return result;
  }

  // Projects: folders holding a project record, except the two data folders and hidden ones.
  std::error_code error;
  fs::directory_iterator entries(*legacy, error);
  if (error) {
    result.errors.push_back("Failed to read legacy directory: " + error.message());
  } else {
    for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
      if (error) {
        result.errors.push_back("Failed to read legacy directory: " + error.message());
        break;
      }
      bool isFolder = entry->is_directory(error);
      if (error) {
        result.errors.push_back("Failed to read legacy directory: " + error.message());
        break;
      }
      std::string name = entry->path().filename().string();
      if (!isFolder || name == "CursorImports" || name == "UserDefinedInteractions" || name.starts_with('.')) continue;
      if (!fs::exists(entry->path() / "metadata.json", error)) continue;
      fs::path target = environment::userDataRoot() / "Projects" / name;
      if (existsAnything(target)) continue;
      try {
        copyEntry(entry->path(), target);
        ++result.migratedProjectCount;
      } catch (const fs::filesystem_error& failure) {
        result.errors.push_back("Failed to migrate project '" + name + "': " + failure.code().message());
      }
    }
  }

  if (fs::is_directory(*legacy / "CursorImports", error)) {
    copyEntries(*legacy / "CursorImports",
                [](const std::string& name) { return core::AgentPaths::legacyCursorImportsDirectory() / name; });
  }
  if (fs::is_directory(*legacy / "UserDefinedInteractions", error)) {
    copyEntries(*legacy / "UserDefinedInteractions",
                [](const std::string& name) { return environment::userDataRoot() / "UserDefinedInteractions" / name; });
  }
  markDone(defaults);
  result.didMigrate = true;
  return result;
}

}  // namespace quarnel::shell
