#include "app/projects/local_project_deletion.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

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

namespace {

icu::UnicodeString trimmedWhitespaceAndNewlines(const icu::UnicodeString& text) {
  int32_t begin = 0, end = text.length();
  while (begin < end && u_isUWhiteSpace(text.char32At(begin))) begin = text.moveIndex32(begin, 1);
  while (end > begin) {
    int32_t last = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(last))) break;
    end = last;
  }
  return text.tempSubStringBetween(begin, end);
}

}  // namespace

bool confirmsDeletion(const std::string& typed, const std::string& projectName) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return typed == deletionPhrase(projectName);
  auto left = nfc->normalize(trimmedWhitespaceAndNewlines(icu::UnicodeString::fromUTF8(typed)), status);
  auto right = nfc->normalize(icu::UnicodeString::fromUTF8(deletionPhrase(projectName)), status);
  return U_SUCCESS(status) && left == right;
}

}  // namespace quarnel::projects
