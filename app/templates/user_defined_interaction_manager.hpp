// The library of the signed-in user's templates: a list the interface observes, backed by one
// compact JSON file per template ("template_<UUID>.json") in the user root's
// "UserDefinedInteractions" folder. Writes go under the file's ".lock" sibling through a
// temporary file renamed into place; loads and deletes take no lock. Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "app/model/observable_object.hpp"
#include "app/templates/user_defined_template.hpp"
#include "base/uuid.hpp"

namespace quarnel::templates {

class UserDefinedInteractionManager final : public model::ObservableObject {
 public:
  static constexpr std::string_view storageDirectoryName = "UserDefinedInteractions";

  // `userRoot` answers the user root of the moment (with "Users/<id>" while someone is signed
  // in); it is asked again in every operation, so a sign-in moves the folder at once.
  // Creates the folder (a failure is ignored) and loads the library.
  explicit UserDefinedInteractionManager(std::function<std::filesystem::path()> userRoot,
                                         double lockTimeoutSeconds = 5.0);

  std::filesystem::path storageDirectory() const;
  std::filesystem::path templateFileURL(const base::Uuid& id) const;

  // Creates the storage folder when missing; a failure is ignored.
  void ensureStorageDirectory() const;
  // Replaces the list with the readable templates of the folder, sorted by name (localised,
  // ignoring case, stable). Unreadable files are skipped and left alone. Never fails.
  void loadTemplates();
  // Writes the template's file, then replaces the first entry with its id in place or inserts
  // it at its name position. Throws instances::LockedFileStorageError; the list stays as it was.
  void saveTemplate(const UserDefinedTemplate& record);
  // Removes the file (when there is one) and every entry with the id. Throws base::FileError
  // when an existing file cannot be removed; the list stays as it was.
  void deleteTemplate(const base::Uuid& id);
  // The first entry with the id.
  const UserDefinedTemplate* templateWithId(const base::Uuid& id) const;

  QUARNEL_PUBLISHED_FIELD(std::vector<UserDefinedTemplate>, templates, setTemplates)

 private:
  std::function<std::filesystem::path()> userRoot_;
  double lockTimeoutSeconds_;
};

// Stable sort by name, localised and ignoring case.
void sortByName(std::vector<UserDefinedTemplate>& templates);

}  // namespace quarnel::templates
