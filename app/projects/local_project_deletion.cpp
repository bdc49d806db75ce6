#include "app/projects/local_project_deletion.hpp"

#include "base/text.hpp"

namespace quarnel::projects {

LocalProjectDeletionError LocalProjectDeletionError::of(Kind kind) {
  switch (kind) {
    case Kind::noProjectLoaded: return {kind, "No project is loaded."};
    case Kind::pathNotInsideProjectsDirectory:
      return {kind, "This project folder is not in the expected Projects directory; deletion was refused."};
    case Kind::pathDoesNotMatchRegisteredProject:
      return {kind, "The loaded project path does not match the registered folder for this project name; deletion was refused."};
    case Kind::notADirectory: return {kind, "Project path is not a directory; deletion was refused."};
    case Kind::userBusyPlaying: return {kind, "Stop test playback or authoring before deleting this project."};
    case Kind::projectChangedDuringConfirmation:
      return {kind, "The open project changed before deletion could run. Close Project Settings and try again."};
    case Kind::confirmationMismatch:
    case Kind::otherWindowsHaveProjectOpen:
    case Kind::filesystemFailed: break;
  }
  return {kind, ""};
}

std::string deletionPhrase(const std::string& projectName) { return "delete " + projectName; }

// Typed text is judged as a reader sees it: surrounding white space and line breaks aside, and
// canonically equivalent spellings (a precomposed "é" or "e" with an accent) alike.
bool confirmsDeletion(const std::string& typed, const std::string& projectName) {
  return base::nfc(base::trimmed(typed)) == base::nfc(deletionPhrase(projectName));
}

}  // namespace quarnel::projects
