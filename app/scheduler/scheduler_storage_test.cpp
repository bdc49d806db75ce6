/*
 * These tests drive the schedules storage through real files in a temporary home and check three
 * things after each operation: the bytes on disk, the events read back, and the announcements
 * made. The fixture collects announcements in a list, which tests clear after their setup so that
 * only the step under test counts. Failure tests compare the file with the bytes it held before.
 * Locking is exercised against real contention, with a lock held elsewhere and with two child
 * processes updating one file.
 */
#include "app/scheduler/scheduler_storage.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/history/testing/history_fixtures.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::scheduler {
namespace {

namespace fs = std::filesystem;
using projects::RecurringSchedule;
using projects::ScheduleEvent;
using projects::ScheduleTarget;
using projects::ScheduleTrigger;
using Kind = SchedulerStorageError::Kind;
using StorageKind = instances::LockedFileStorageError::Kind;

// Both dates are whole seconds, the precision the file keeps, so an event saved and loaded
// compares equal to the one built here. The id is random: two calls with the same name give
// different events, and a test that looks for an event later must keep the returned value.
ScheduleEvent eventNamed(const std::string& name) {
  ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = name;
  event.target = ScheduleTarget::suiteByName("Smoke");
  event.trigger = ScheduleTrigger::every({RecurringSchedule::IntervalType::daily, 9, 30, std::nullopt});
  event.createdAt = base::parseIso8601("2026-03-04T09:30:00Z").value();
  event.nextRunAt = base::parseIso8601("2026-03-05T09:30:00Z").value();
  return event;
}

// Members are built in declaration order: the project path needs the home's root, and the
// storage's publisher appends to `announced`, so the storage comes last and is destroyed first.
// The project folder is only named here; the first save creates what it needs.
class SchedulerStorageTest : public ::testing::Test {
 protected:
  std::optional<std::string> bytes() const { return base::readFile(SchedulerStorage::schedulesFile(project)); }
  // What renaming the event with `id` threw; nothing, and a failed test, when it succeeded.
  std::optional<SchedulerStorageError> failureOfUpdating(const base::Uuid& id) const {
    // The change is a visible rename, so an update that wrongly reached the disk would show up in
    // the byte comparison that follows.
    try {
      storage.updateEvent(id, project, [](ScheduleEvent& stored) { stored.name = "Renamed"; });
    } catch (const SchedulerStorageError& error) {
      return error;
    }
    ADD_FAILURE() << "updated";
    return std::nullopt;
  }
  // The temporary files a write left beside the schedules file.
  std::vector<std::string> temporaries() const {
    // The error code overload makes a missing folder read as an empty list instead of throwing.
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(project / "Schedules", error))
      if (entry.path().filename().string().find(".tmp.") != std::string::npos)
        names.push_back(entry.path().filename().string());
    return names;
  }
  // Writes the text directly, past the storage: it takes no schedules lock and announces nothing,
  // so a test can plant content that the encoder would never produce.
  void store(const std::string& text) {
    fs::create_directories(project / "Schedules");
    base::writeFileAtomically(SchedulerStorage::schedulesFile(project), text);
  }

  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  std::vector<std::pair<fs::path, fs::path>> announced;
  SchedulerStorage storage{[this](const fs::path& file, const fs::path& folder) { announced.emplace_back(file, folder); }};
};

TEST_F(SchedulerStorageTest, SavingWritesSortedStableBytesAndAnnouncesOnce) {
  EXPECT_TRUE(storage.loadEvents(project).empty());
  EXPECT_FALSE(fs::exists(project / "Schedules"));  // reading creates nothing

  // An empty list is still written as a document with an empty "events" array, not skipped. The
  // parsed values are compared here because this step is about content, not layout.
  storage.saveEvents({}, project);
  EXPECT_EQ(nlohmann::json::parse(bytes().value()), nlohmann::json::parse(R"({"events":[]})"));
  EXPECT_TRUE(fs::exists(project / "Schedules" / "schedules.json.lock"));

  auto events = std::vector{eventNamed("Nightly"), eventNamed("Morning")};
  storage.saveEvents(events, project);
  auto first = bytes().value();
  storage.saveEvents(events, project);
  EXPECT_EQ(bytes().value(), first);
  // Keys are in alphabetical order, so within the first event "createdAt" precedes "id", which
  // precedes "isEnabled".
  EXPECT_LT(first.find("\"createdAt\""), first.find("\"id\""));
  EXPECT_LT(first.find("\"id\""), first.find("\"isEnabled\""));
  EXPECT_NE(first.find("\"2026-03-04T09:30:00Z\""), std::string::npos);
  EXPECT_EQ(storage.loadEvents(project), events);

  // Three saves were made: the empty list, the two events, and the same two again. The last one
  // changed no byte and still counts, since a save is announced whether or not the content
  // differs.
  ASSERT_EQ(announced.size(), 3u);
  EXPECT_EQ(announced[0], (std::pair{SchedulerStorage::schedulesFile(project), project}));
}

// The file is written an event at a time, to the very bytes of the whole document.
TEST(SchedulerStorageEncoding, WritesTheWholeDocumentsBytes) {
  auto onRequest = eventNamed("Now and then");
  onRequest.trigger = ScheduleTrigger::onRequest();
  // A quote, a line break and, in the device name below, a slash: the first two must be escaped
  // and the slash must stay bare, as in the reference encoding.
  onRequest.target = ScheduleTarget::testsByName({"Log in", "Check \"out\"\nand pay"});
  onRequest.pinnedDevice = projects::PinnedDevice{"emulator-5554", "Pixel / 8"};
  auto noTests = eventNamed("Empty");
  noTests.target = ScheduleTarget::testsByName({});
  // The list sizes cover the places where separators differ: no event, one without a comma, and
  // three with commas between them. The last case has an empty array nested inside an event.
  for (const auto& events : std::vector<std::vector<ScheduleEvent>>{
           {}, {eventNamed("Nightly")}, {eventNamed("Nightly"), onRequest, eventNamed("Morning")}, {noTests}}) {
    SCOPED_TRACE(events.size());
    EXPECT_EQ(SchedulerStorage::encode(events),
              base::writeJson(projects::ScheduleData{events}.toJson(), {.pretty = true, .escapeSlashes = false}));
  }
}

TEST_F(SchedulerStorageTest, AnUnusableFileReadsAsNoEventsAndOnlyASaveReplacesIt) {
  auto event = eventNamed("Nightly");
  // Three ways to be unusable: valid JSON without the "events" member, JSON cut off in the middle
  // of an event, and a complete document whose event lacks its required members.
  for (const char* text : {"{}", "{\"events\":[{\"id\":", R"({"events":[{"type":"x"}]})"}) {
    SCOPED_TRACE(text);
    store(text);
    announced.clear();
    EXPECT_TRUE(storage.loadEvents(project).empty());
    try {
      storage.updateEvent(event.id, project, [](ScheduleEvent&) {});
      ADD_FAILURE() << "updated";
    } catch (const SchedulerStorageError& error) {
      EXPECT_EQ(error.kind(), Kind::storageFailure);
      EXPECT_EQ(error.storageKind(), StorageKind::decodeFailed);
    }
    EXPECT_EQ(bytes(), text);
    EXPECT_TRUE(announced.empty());
  }
  // Saving does not depend on the old content, so it succeeds over the broken text left by the
  // last round.
  storage.saveEvents({event}, project);
  EXPECT_EQ(storage.loadEvents(project), std::vector{event});
}

TEST_F(SchedulerStorageTest, UpdatingChangesOnlyTheFirstEventWithTheId) {
  auto first = eventNamed("First");
  auto twin = eventNamed("Twin");
  twin.id = first.id;
  auto other = eventNamed("Other");
  // The twin sits last with another event between, so an update that went on after its first match
  // would be caught at index 2.
  storage.saveEvents({first, other, twin}, project);
  announced.clear();

  auto changed = storage.updateEvent(first.id, project, [](ScheduleEvent& event) { event.name = "Renamed"; });
  EXPECT_EQ(changed.name, "Renamed");
  auto stored = storage.loadEvents(project);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].name, "Renamed");
  EXPECT_EQ(stored[1], other);
  EXPECT_EQ(stored[2], twin);
  EXPECT_EQ(announced.size(), 1u);
}

TEST_F(SchedulerStorageTest, UpdatingAMissingEventOrFileChangesAndAnnouncesNothing) {
  // Used twice below: first with no file at all, then with a file whose only event has a different
  // id. Both must give the same kind of error.
  auto expectNotFound = [&] {
    try {
      storage.updateEvent(base::Uuid::random(), project, [](ScheduleEvent& event) { event.name = "x"; });
      ADD_FAILURE() << "updated";
    } catch (const SchedulerStorageError& error) {
      EXPECT_EQ(error.kind(), Kind::eventNotFound);
    }
  };
  expectNotFound();
  EXPECT_FALSE(fs::exists(SchedulerStorage::schedulesFile(project)));
  storage.saveEvents({eventNamed("Nightly")}, project);
  auto before = bytes();
  announced.clear();
  expectNotFound();
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(temporaries().empty());
  EXPECT_TRUE(announced.empty());
}

// Every event read is written on to the replacement before the file is known to be sound or
// the write has gone through, so a fault found after the changed event, or a write the disk
// refuses, must still leave the old file, no temporary and no announcement.
TEST_F(SchedulerStorageTest, AFailureOnTheWayLeavesTheFileAndNoTemporary) {
  std::vector<ScheduleEvent> events;
  // The first event is the one updated, so 199 unchanged events follow it before any of the
  // planted faults is reached.
  for (int i = 0; i < 200; ++i) events.push_back(eventNamed("Event " + std::to_string(i)));
  storage.saveEvents(events, project);
  const std::string sound = bytes().value();
  // The last ']' in the file closes the events list, since no event here has an array after it.
  // Cutting there lets each case below append its own ending.
  const std::string body = sound.substr(0, sound.rfind(']'));  // every event, the list still open
  struct Case {
    std::string text;
    StorageKind kind;
    rlim_t sizeLimit = RLIM_INFINITY;  // below the file's size, the writes fail as a full disk's
  };
  // In order: an extra event with an invalid id, a list that never closes, a fault after the list
  // has closed, and a sound file whose replacement may only grow to half its size.
  for (const auto& [text, kind, sizeLimit] : std::vector<Case>{
           {body + R"(, {"id": "broken"}]})", StorageKind::decodeFailed},
           {body, StorageKind::decodeFailed},
           {body + R"(], "more": })", StorageKind::decodeFailed},
           {sound, StorageKind::writeFailed, sound.size() / 2}}) {
    // Each text starts with `body`, so the trace shows just the ending that sets the case apart.
    SCOPED_TRACE(text.substr(body.size()));
    store(text);
    announced.clear();
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error instead, and the storage can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. An infinite
    // case limit yields the saved one, leaving the first three cases unrestricted.
    limited.rlim_cur = std::min(sizeLimit, saved.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The lowered limit spans just this call. The file was stored before it, and it is lifted
    // before the assertions, so an early return cannot leave it in force for later tests.
    auto failure = failureOfUpdating(events.front().id);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Kind::storageFailure);
    EXPECT_EQ(failure->storageKind(), kind);
    EXPECT_EQ(bytes(), text);
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(announced.empty());
  }
}

// A file as another writer, or an older version, may have left it: keys in any order, escapes,
// other members, a zone offset, no platform, a status this version does not know, a key it
// does not keep. The update writes what encoding the events as read writes, whichever changes.
TEST_F(SchedulerStorageTest, UpdatingWritesWhatEncodingTheEventsAsReadWrites) {
  const std::string text = R"({"version": 2, "events": [
    {"name": "Caf\u00e9 \u2615 \u65e5\u672c", "id": "6f1c0a4e-3b1d-4c55-9a51-0d2c7e9b8a11", "isEnabled": true,
     "target": {"type": "testsByName", "testNames": ["Log in", "Pay \"now\"\n\/ leave"]},
     "trigger": {"onRequest": {}}, "targetPlatform": "android",
     "pinnedDevice": {"name": "Pixel \/ 8 – Zoë", "key": "emulator-5554"},
     "createdAt": "2026-03-04T11:30:00+02:00"},
    {"id": "1B7E4A2C-9D3F-4E61-8A0B-5C6D7E8F9A0B", "name": "Überall", "isEnabled": false,
     "target": {"type": "testsByName", "testNames": []},
     "trigger": {"recurring": {"_0": {"intervalType": "daily", "hour": 9, "minute": 30}}},
     "createdAt": "2026-03-04T09:30:00Z", "lastRunAt": "2026-03-05T09:30:00Z",
     "lastRunStatus": "aborted", "colour": "teal"},
    {"id": "0A0A0A0A-0B0B-4C0C-8D0D-0E0E0E0E0E0E", "name": "日曜", "isEnabled": true,
     "target": {"type": "allSuites"}, "trigger": {"onRequest": {}}, "createdAt": "2026-03-04T09:30:00Z"}
  ]})";
  store(text);
  // The expectation is built from the events as loaded, not from the text above, so whatever
  // reading drops or normalises is already gone from both sides of the comparison.
  const auto asRead = storage.loadEvents(project);
  ASSERT_EQ(asRead.size(), 3u);
  const auto now = base::parseIso8601("2026-03-06T08:00:00Z").value();
  // The time is fixed, so applying this to the expected copy and to the stored event gives equal
  // results.
  auto record = [&](ScheduleEvent& event) { event.recordRun(ScheduleEvent::RunStatus::partial, true, now); };
  for (std::size_t changedAt = 0; changedAt < asRead.size(); ++changedAt) {
    SCOPED_TRACE(changedAt);
    // The previous round rewrote the file in the storage's own form, so the foreign text is put
    // back before each update.
    store(text);
    auto expected = asRead;
    record(expected[changedAt]);
    EXPECT_EQ(storage.updateEvent(asRead[changedAt].id, project, record), expected[changedAt]);
    EXPECT_EQ(bytes(), SchedulerStorage::encode(expected));
  }
}

TEST_F(SchedulerStorageTest, ALockHeldElsewhereTimesOutWithoutWriting) {
  // Two calls below wait out the whole timeout, so 0.3 seconds keeps the test near 0.6 instead of
  // the 10 that the default would take.
  SchedulerStorage quick([this](const fs::path& file, const fs::path& folder) { announced.emplace_back(file, folder); }, 0.3);
  auto event = eventNamed("Nightly");
  quick.saveEvents({event}, project);
  auto before = bytes();
  announced.clear();
  history::testing::LockHeldElsewhere other(project / "Schedules" / "schedules.json.lock");
  ASSERT_TRUE(other.held());

  // A save drops its failure, so the unchanged bytes and the empty announcement list are its only
  // evidence. The update must throw and name the lock step.
  quick.saveEvents({}, project);
  try {
    quick.updateEvent(event.id, project, [](ScheduleEvent& stored) { stored.name = "x"; });
    ADD_FAILURE() << "updated";
  } catch (const SchedulerStorageError& error) {
    EXPECT_EQ(error.kind(), Kind::storageFailure);
    EXPECT_EQ(error.storageKind(), StorageKind::lockAcquireTimeout);
  }
  EXPECT_EQ(bytes(), before);
  EXPECT_TRUE(announced.empty());
}

// Two processes recording runs of different events of one file at once: each change is read,
// made and written under the lock, so neither overwrites the other's.
TEST_F(SchedulerStorageTest, TwoProcessesUpdatingOneFileLoseNeitherChange) {
  auto a = eventNamed("A");
  auto b = eventNamed("B");
  storage.saveEvents({a, b}, project);
  const int kRuns = 40;
  // Each child builds its own storage, so the lock file is all they share. They get no publisher,
  // because anything a child appended to `announced` would stay in that child's memory.
  ASSERT_TRUE(history::testing::inChildProcesses(2, [&](int child) {
    SchedulerStorage mine(nullptr, 120.0);  // a loaded machine may keep the other waiting long
    const auto& id = child == 0 ? a.id : b.id;
    for (int i = 0; i < kRuns; ++i)
      mine.updateEvent(id, project, [](ScheduleEvent& event) { event.name += "+"; });
  }));
  auto stored = storage.loadEvents(project);
  ASSERT_EQ(stored.size(), 2u);
  // Each run appends one '+', so an overwritten change would leave a name with fewer than 40.
  EXPECT_EQ(stored[0].name, "A" + std::string(kRuns, '+'));
  EXPECT_EQ(stored[1].name, "B" + std::string(kRuns, '+'));
}

}  // namespace
}  // namespace quarnel::scheduler
