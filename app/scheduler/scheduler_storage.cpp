#include "app/scheduler/scheduler_storage.hpp"

#include <exception>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/instances/locked_file_storage.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"

namespace quarnel::scheduler {

namespace fs = std::filesystem;
using instances::LockedFileStorage::AtomicFileWriter;
using instances::LockedFileStorage::acquireLock;
using instances::LockedFileStorage::lockFileFor;
using instances::LockedFileStorage::writeAtomically;
using LockError = instances::LockedFileStorageError;
using projects::ScheduleData;
using projects::ScheduleEvent;

namespace {

constexpr base::JsonStyle kStyle{.pretty = true, .escapeSlashes = false};

// The whole document in kStyle is this head, the events one after another, and this tail.
constexpr std::string_view kHead = "{\n  \"events\" : [\n";
constexpr std::string_view kTail = "\n  ]\n}";

// Appends one event's text as the whole document holds it, after the one before unless it is
// the first. An event's own text sits two levels deep: every line break in it is structural (a
// string's breaks are escaped), so each takes the two levels' indent, but for the empty line
// inside an empty list. Throws encodeFailed.
void appendEvent(const ScheduleEvent& event, bool first, std::string& out) {
  constexpr std::string_view kIndent = "    ";
  std::string text;
  try {
    text = base::writeJson(event.toJson(), kStyle);
  } catch (const std::exception& failure) {
    throw LockError(LockError::Kind::encodeFailed, {}, 0, failure.what());
  }
  if (!first) out += ",\n";
  out += kIndent;
  for (std::size_t at = 0; at < text.size(); ++at) {
    out.push_back(text[at]);
    if (text[at] == '\n' && at + 1 < text.size() && text[at + 1] != '\n') out += kIndent;
  }
}

std::ifstream openForReading(const fs::path& file) {
  std::ifstream input(file, std::ios::binary);
  if (!input) throw LockError(LockError::Kind::decodeFailed, file.string(), 0, "The file could not be read.");
  return input;
}

// Throws what the caller wraps: a read or decoding failure as decodeFailed.
ScheduleData readData(const fs::path& file) {
  std::ifstream input = openForReading(file);
  try {
    return ScheduleData::decode(input);
  } catch (const std::exception& error) {
    throw LockError(LockError::Kind::decodeFailed, file.string(), 0, error.what());
  }
}

// Hands each stored event to `event` as it is read, as readData would have read them. A read or
// decoding failure throws decodeFailed; what `event` throws comes out as it was thrown.
void readEachEvent(const fs::path& file, const std::function<void(ScheduleEvent&&)>& event) {
  struct Passed {};  // carries the callback's own failure past the decoding's handler
  std::exception_ptr passed;
  std::ifstream input = openForReading(file);
  try {
    ScheduleData::decodeEach(input, [&](ScheduleEvent&& read) {
      try {
        event(std::move(read));
      } catch (...) {
        passed = std::current_exception();
        throw Passed{};
      }
    });
  } catch (const Passed&) {
    std::rethrow_exception(passed);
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
  // Written one event at a time, so that the events are never held as one JSON document.
  std::string out(kHead);
  for (std::size_t i = 0; i < events.size(); ++i) {
    appendEvent(events[i], i == 0, out);
    // Room for the rest at the first event's size and an eighth more, so that a large file is
    // not grown by doubling, the old text beside the new each time.
    if (i == 0) out.reserve(out.size() + (out.size() + 2) * (events.size() - 1) * 9 / 8 + 16);
  }
  out += kTail;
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
              "SchedulerStorage", "Saving " + file.string() + " failed: " + failure.what());
    return;
  }
  if (publish_) publish_(file, projectFolder);
}

ScheduleEvent SchedulerStorage::updateEvent(const base::Uuid& eventId, const fs::path& projectFolder,
                                            const std::function<void(ScheduleEvent&)>& mutate) const {
  fs::path file = schedulesFile(projectFolder);
  std::optional<ScheduleEvent> changed;
  try {
    auto lock = acquireLock(lockFileFor(file), lockTimeout_);
    std::error_code error;
    if (!fs::exists(file, error)) throw SchedulerStorageError(SchedulerStorageError::Kind::eventNotFound, {});
    // Each event goes to the replacement as it is read, so that neither all the events nor the
    // new text are ever held; any failure on the way, or no such event, drops the replacement
    // unrenamed (a small file's before any of it reached the disk).
    AtomicFileWriter replacement(file);
    replacement.write(kHead);
    std::string text;
    bool first = true;
    readEachEvent(file, [&](ScheduleEvent&& event) {
      if (!changed && event.id == eventId) {
        mutate(event);
        changed = event;
      }
      text.clear();
      appendEvent(event, first, text);
      first = false;
      replacement.write(text);
    });
    if (!changed) throw SchedulerStorageError(SchedulerStorageError::Kind::eventNotFound, {});
    replacement.write(kTail);
    replacement.commit();
  } catch (const SchedulerStorageError&) {
    throw;
  } catch (const LockError& failure) {
    throw SchedulerStorageError(SchedulerStorageError::Kind::storageFailure, failure.what(), failure.kind());
  } catch (const std::exception& failure) {
    throw SchedulerStorageError(SchedulerStorageError::Kind::storageFailure, failure.what());
  }
  if (publish_) publish_(file, projectFolder);
  return *std::move(changed);
}

}  // namespace quarnel::scheduler
