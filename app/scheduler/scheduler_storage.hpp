// A project's schedule events in "Schedules/schedules.json": pretty, sorted keys, whole-second
// UTC dates, so the same list always gives the same bytes. Writers in every instance take the
// sibling ".lock" and replace the file by one rename; readers take no lock and see the old or
// the new file whole. After each write the other instances hear of the file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/instances/locked_file_storage.hpp"
#include "app/projects/schedule_event.hpp"
#include "base/error.hpp"
#include "base/uuid.hpp"

namespace quarnel::scheduler {

class SchedulerStorageError : public Error {
 public:
  enum class Kind {
    storageFailure,  // locking, reading, decoding, encoding or writing failed: underlying()
    eventNotFound,   // no file, or no event with the id in it
  };
  SchedulerStorageError(Kind kind, std::string underlying,
                        std::optional<instances::LockedFileStorageError::Kind> storageKind = std::nullopt);
  Kind kind() const { return kind_; }
  // The wrapped failure's description for storage failures.
  const std::string& underlying() const { return underlying_; }
  // Which locked-file step failed, when it was one.
  std::optional<instances::LockedFileStorageError::Kind> storageKind() const { return storageKind_; }

 private:
  Kind kind_;
  std::string underlying_;
  std::optional<instances::LockedFileStorageError::Kind> storageKind_;
};

// Holds no state but its collaborators: instances are interchangeable, since all coordination
// goes through the lock file.
class SchedulerStorage {
 public:
  // Told of every successful write with the schedules file and its project folder.
  using SavedFilePublisher =
      std::function<void(const std::filesystem::path& file, const std::filesystem::path& projectFolder)>;

  explicit SchedulerStorage(SavedFilePublisher publish, double lockTimeoutSeconds = 5.0);

  static std::filesystem::path schedulesFile(const std::filesystem::path& projectFolder);
  // "Schedules/schedules.json", as announced to the other instances.
  static constexpr const char* kRelativePath = "Schedules/schedules.json";

  // The stored events in file order; none for a missing or unusable file. Never fails.
  std::vector<projects::ScheduleEvent> loadEvents(const std::filesystem::path& projectFolder) const;
  // Replaces the file with `events` as given; every failure is dropped (nothing written,
  // nothing announced). May wait for the lock up to the timeout.
  void saveEvents(const std::vector<projects::ScheduleEvent>& events, const std::filesystem::path& projectFolder) const;
  // Read, change and write under one lock, so two processes recording runs of events of one
  // file lose neither change. Only the first event with `eventId` changes. Throws
  // SchedulerStorageError; on every failure the file is left as it was.
  projects::ScheduleEvent updateEvent(const base::Uuid& eventId, const std::filesystem::path& projectFolder,
                                      const std::function<void(projects::ScheduleEvent&)>& mutate) const;

  // The bytes saveEvents writes for `events`.
  static std::string encode(const std::vector<projects::ScheduleEvent>& events);

 private:
  SavedFilePublisher publish_;
  double lockTimeout_;
};

}  // namespace quarnel::scheduler
