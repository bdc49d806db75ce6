// The one way files inside project folders are written: the sibling ".lock" is taken, the
// file replaced atomically, the lock released, then the other running instances are told
// which project file changed. Also where the projects root is worked out.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quarnel::projects {

// The user root (with "Users/<id>" while someone is signed in) plus "Projects", worked out
// again at every call so sign-in and sign-out move it at once.
std::filesystem::path currentProjectsRoot();

class ProjectFileManager {
 public:
  // Told of every successful write with the file and the projects root of that moment.
  using SavedFilePublisher = std::function<void(const std::filesystem::path& file, const std::filesystem::path& projectsRoot)>;

  ProjectFileManager(std::function<std::filesystem::path()> projectsRoot, SavedFilePublisher publish);


  std::filesystem::path projectsRoot() const { return projectsRoot_(); }

  // Creates the folder and its missing parents; an existing folder is success. Throws
  // base::FileError (a file in the way, no permission).
  void createDirectory(const std::filesystem::path& folder) const;
  // Removes a file, or a folder with its contents. Throws base::FileError, also when nothing
  // is there.
  void removeItem(const std::filesystem::path& item) const;

  // Writes the document's stored bytes (compact, slashes escaped). Throws what encoding
  // throws before any lock file exists, then the lock and write errors of
  // instances::LockedFileStorageError.
  void save(const nlohmann::json& document, const std::filesystem::path& file) const;
  // The same write of bytes encoded by the caller.
  void saveData(std::string_view bytes, const std::filesystem::path& file) const;

  // Replaces the folder as a whole, so that a reader (or a kill at any moment) finds either
  // the old folder or the new one: `files` (each with its lock file) are written into a
  // hidden folder beside it, which is then swapped in with one atomic exchange. Entries of the old folder that are not in
  // `files` move over unless `dropped` claims them (the writer's own files it no longer
  // writes). Each file is announced after the swap. Throws base::FileError; the old folder is
  // then as it was.
  void replaceFolder(const std::filesystem::path& folder,
                     const std::vector<std::pair<std::string, std::string>>& files,
                     const std::function<bool(std::string_view name)>& dropped) const;

  // Removes what saves killed half-way left beside the folders of `projectFolder`: hidden
  // replacement folders of processes that are gone. A sub-folder still inside one that its
  // folder lacks is moved back first, so nothing of the user's is lost. Returns how many went.
  static int sweepInterruptedReplacements(const std::filesystem::path& projectFolder);

 private:
  std::function<std::filesystem::path()> projectsRoot_;
  SavedFilePublisher publish_;
};

}  // namespace quarnel::projects
