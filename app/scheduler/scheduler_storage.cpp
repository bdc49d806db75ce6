#include "app/scheduler/scheduler_storage.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/instances/locked_file_storage.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"

namespace quarnel::scheduler {

namespace fs = std::filesystem;
using instances::LockedFileStorage::acquireLock;
using instances::LockedFileStorage::lockFileFor;
using instances::LockedFileStorage::writeAtomically;
using LockError = instances::LockedFileStorageError;
using projects::ScheduleData;
using projects::ScheduleEvent;

namespace {

constexpr base::JsonStyle kStyle{.pretty = true, .escapeSlashes = false};

// Throws what the caller wraps: a read or decoding failure as decodeFailed.
ScheduleData readData(const fs::path& file) {
  std::ifstream input(file, std::ios::binary);
  if (!input) throw LockError(LockError::Kind::decodeFailed, file.string(), 0, "The file could not be read.");
  try {
    return ScheduleData::decode(input);
  } catch (const std::exception& error) {
    throw LockError(LockError::Kind::decodeFailed, file.string(), 0, error.what());
  }
}

}  // namespace

SchedulerStorageError::SchedulerStorageError(Kind kind, std::string underlying,
                                             std::optional<instances::LockedFileStorageError::Kind> storageKind)
    : Error(kind == Kind::eventNotFound ? "The schedule event was not found."
                                        : "The schedules file could not be changed: " + underlying),
      kind_(kind),
      underlying_(std::move(underlying)),
      storageKind_(storageKind) {}

SchedulerStorage::SchedulerStorage(SavedFilePublisher publish, double lockTimeoutSeconds)
    : publish_(std::move(publish)), lockTimeout_(lockTimeoutSeconds) {}

fs::path SchedulerStorage::schedulesFile(const fs::path& projectFolder) {
  return projectFolder / "Schedules" / "schedules.json";
}

std::string SchedulerStorage::encode(const std::vector<ScheduleEvent>& events) {
  // The bytes of the whole document in kStyle, written one event at a time so that the
  // events are never held as one JSON document. An event's own text sits two levels deep:
  // every line break in it is structural (a string's breaks are escaped), so each takes the
  // two levels' indent, but for the empty line inside an empty list.
  constexpr std::string_view kIndent = "    ";
  std::string out = "{\n  \"events\" : [\n";
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) out += ",\n";
    out += kIndent;
    const std::string event = base::writeJson(events[i].toJson(), kStyle);
    for (std::size_t at = 0; at < event.size(); ++at) {
      out.push_back(event[at]);
      if (event[at] == '\n' && at + 1 < event.size() && event[at + 1] != '\n') out += kIndent;
    }
    // Room for the rest at the first event's size and an eighth more, so that a large file is
    // not grown by doubling, the old text beside the new each time.
    if (i == 0) out.reserve(out.size() + (out.size() + 2) * (events.size() - 1) * 9 / 8 + 16);
  }
  out += "\n  ]\n}";
  return out;
}

std::vector<ScheduleEvent> SchedulerStorage::loadEvents(const fs::path& projectFolder) const {
  fs::path file = schedulesFile(projectFolder);
  std::error_code error;
  if (!fs::exists(file, error)) return {};
  try {
    return readData(file).events;
  } catch (const std::exception&) {
    return {};  // a torn or foreign file reads as no events and stays as it is
  }
}

void SchedulerStorage::saveEvents(const std::vector<ScheduleEvent>& events, const fs::path& projectFolder) const {
  fs::path file = schedulesFile(projectFolder);
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return;
  std::string bytes;
  try {
    bytes = encode(events);  // before the lock, so the lock covers only the write
    auto lock = acquireLock(lockFileFor(file), lockTimeout_);
    writeAtomically(bytes, file);
  } catch (const std::exception& failure) {
    base::log(base::LogLevel::warn, base::LogTag::Scheduler,
              "Saving " + file.string() + " failed: " + failure.what());
    return;
  }
  if (publish_) publish_(file, projectFolder);
}

ScheduleEvent SchedulerStorage::updateEvent(const base::Uuid& eventId, const fs::path& projectFolder,
                                            const std::function<void(ScheduleEvent&)>& mutate) const {
  fs::path file = schedulesFile(projectFolder);
  ScheduleEvent changed;
  try {
    auto lock = acquireLock(lockFileFor(file), lockTimeout_);
    std::error_code error;
    if (!fs::exists(file, error)) throw SchedulerStorageError(SchedulerStorageError::Kind::eventNotFound, {});
    ScheduleData data = readData(file);
    auto found = std::find_if(data.events.begin(), data.events.end(),
                              [&](const ScheduleEvent& event) { return event.id == eventId; });
    if (found == data.events.end()) throw SchedulerStorageError(SchedulerStorageError::Kind::eventNotFound, {});
    mutate(*found);
    changed = *found;
    std::string bytes;
    try {
      bytes = encode(data.events);
    } catch (const std::exception& failure) {
      throw LockError(LockError::Kind::encodeFailed, file.string(), 0, failure.what());
    }
    writeAtomically(bytes, file);
  } catch (const SchedulerStorageError&) {
    throw;
  } catch (const LockError& failure) {
    throw SchedulerStorageError(SchedulerStorageError::Kind::storageFailure, failure.what(), failure.kind());
  } catch (const std::exception& failure) {
    throw SchedulerStorageError(SchedulerStorageError::Kind::storageFailure, failure.what());
  }
  if (publish_) publish_(file, projectFolder);
  return changed;
}

}  // namespace quarnel::scheduler
