// Why deleting a project from this machine was refused or failed, in the words the deletion
// sheet shows.
#pragma once

#include <string>

#include "base/error.hpp"

namespace quarnel::projects {

class LocalProjectDeletionError : public Error {
 public:
  enum class Kind {
    confirmationMismatch,
    otherWindowsHaveProjectOpen,
    filesystemFailed,
    noProjectLoaded,
    pathNotInsideProjectsDirectory,
    pathDoesNotMatchRegisteredProject,
    notADirectory,
    userBusyPlaying,
    projectChangedDuringConfirmation,
  };

  static LocalProjectDeletionError confirmationMismatch(const std::string& expectedPhrase) {
    return {Kind::confirmationMismatch, "Confirmation must exactly match: " + expectedPhrase};
  }
  static LocalProjectDeletionError otherWindowsHaveProjectOpen(int count) {
    return {Kind::otherWindowsHaveProjectOpen,
            "Another Quarnel window still has this project open (" + std::to_string(count) + "); close it and try again."};
  }
  static LocalProjectDeletionError filesystemFailed(const std::string& description) {
    return {Kind::filesystemFailed, "Could not delete the project folder: " + description};
  }
  static LocalProjectDeletionError of(Kind kind);

  Kind kind() const { return kind_; }

 private:
  LocalProjectDeletionError(Kind kind, const std::string& description) : Error(description), kind_(kind) {}
  Kind kind_;
};

// "delete " followed by the project's name as stored.
std::string deletionPhrase(const std::string& projectName);
// The typed text, trimmed of white space and line breaks at both ends, equals the phrase,
// canonically equivalent forms counting as equal.
bool confirmsDeletion(const std::string& typed, const std::string& projectName);

}  // namespace quarnel::projects
