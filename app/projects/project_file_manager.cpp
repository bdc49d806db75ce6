#include "app/projects/project_file_manager.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "app/environment/environment.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/model/versioned_document.hpp"
#include "base/files.hpp"

namespace quarnel::projects {
namespace fs = std::filesystem;

fs::path currentProjectsRoot() { return environment::userDataRoot() / "Projects"; }

ProjectFileManager::ProjectFileManager(std::function<fs::path()> projectsRoot, SavedFilePublisher publish)
    : projectsRoot_(std::move(projectsRoot)), publish_(std::move(publish)) {}

void ProjectFileManager::createDirectory(const fs::path& folder) const {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw base::FileError("Could not create the folder " + folder.string() + ": " + error.message());
  if (!fs::is_directory(folder, error)) throw base::FileError("A file is in the way of the folder " + folder.string() + ".");
}

void ProjectFileManager::removeItem(const fs::path& item) const {
  std::error_code error;
  auto removed = fs::remove_all(item, error);
  if (error) throw base::FileError("Could not remove " + item.string() + ": " + error.message());
  if (removed == 0) throw base::FileError("Nothing to remove at " + item.string() + ".");
}

void ProjectFileManager::save(const nlohmann::json& document, const fs::path& file) const {
  saveData(model::documentBytes(document), file);
}

void ProjectFileManager::saveData(std::string_view bytes, const fs::path& file) const {
  instances::FileLock lock = instances::LockedFileStorage::acquireLock(instances::LockedFileStorage::lockFileFor(file),
                                                                      instances::LockedFileStorage::kLockTimeout);
  instances::LockedFileStorage::writeAtomically(bytes, file);
  lock.unlock();  // before the save is announced, so a peer that reacts to it finds the lock free
  if (publish_) publish_(file, projectsRoot_());
}

}  // namespace quarnel::projects
