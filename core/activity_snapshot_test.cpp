/*
 * Checks the snapshot's exact bytes on disk, its round trip, and what reading accepts or turns
 * down. Tests that touch the file first create a TemporaryHome, then go through write() or put raw
 * text in place with writeActivityText, and read back with AgentActivity::read(). Two fixtures,
 * one idle and one busy, are paired with golden files, so a change to a fixture or to the encoding
 * needs the matching golden file changed too.
 */
#include "core/activity_snapshot.hpp"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_wire.hpp"
#include "testing/dates.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;
using Json = nlohmann::json;
namespace fs = std::filesystem;

using quarnel::testing::kFixtureMoment;

// Everything but the date keeps its default, which leaves schemaVersion, updatedAt, queued,
// schedulerBusy and authoringActive as the keys written.
AgentActivity idleSnapshot() { return AgentActivity{.updatedAt = kFixtureMoment}; }

// Fills both optionals and queues two entries, because later tests edit "active", "device" and
// queue entries 0 and 1 in its JSON and need them to exist.
AgentActivity busySnapshot() {
  return AgentActivity{
      .updatedAt = kFixtureMoment,
      .active = AgentActivity::ActiveRequest{.requestId = "3f2a9c1e-8b7d-4e6f-a5c4-1d2e3f4a5b6c",
                                             .kind = "run",
                                             .startedAt = sys_days{2026y / 3 / 4} + 5h + 5min},
      .queued = {{.requestId = "9b1d4c2e-7a3f-4e8d-b6c5-0f1e2d3c4b5a", .kind = "explore", .position = 1},
                 {.requestId = "5c6d7e8f-9a0b-4c1d-8e2f-3a4b5c6d7e8f", .kind = "library", .position = 2}},
      .schedulerBusy = true,
      .authoringActive = true,
      .device = AgentActivity::Device{.platform = "android", .name = "Test_Phone_API_35", .connected = true},
  };
}

// Bypasses write() so that a test can store text the encoder would never produce. An ofstream
// doesn't create folders, hence the first step. The stream is a temporary, closed at the end of
// its statement, so the text is complete before the test reads it.
void writeActivityText(const std::string& text) {
  fs::create_directories(AgentPaths::agentMCPDirectory());
  std::ofstream(AgentPaths::agentActivityFile(), std::ios::binary) << text;
}

// AgentActivity declares no equality operator, so tests compare two snapshots by their encoded
// text.
std::string encodedActivity(const AgentActivity& activity) { return AgentWire::encode(activity.toJson()); }

std::string golden(const char* name) { return testing::readSourceFile(std::string("core/testdata/") + name); }

TEST(AgentActivity, AnIdleSnapshotHasExactlyFiveKeys) {
  testing::TemporaryHome home;
  idleSnapshot().write();  // creates "AgentMCP" on the way
  // Compares whole file contents, so an extra key, a written null or a changed layout fails here
  // even if it would still read back well.
  EXPECT_EQ(base::readFile(AgentPaths::agentActivityFile()), golden("activity_idle.json"));
  auto read = AgentActivity::read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->schemaVersion, 1);
  EXPECT_EQ(read->updatedAt, kFixtureMoment);
  EXPECT_FALSE(read->active || read->device || read->schedulerBusy || read->authoringActive);
  EXPECT_TRUE(read->queued.empty());
}

TEST(AgentActivity, ABusySnapshotIsWrittenExactlyAndReadsBack) {
  testing::TemporaryHome home;
  busySnapshot().write();
  EXPECT_EQ(base::readFile(AgentPaths::agentActivityFile()), golden("activity_busy.json"));
  auto read = AgentActivity::read();
  ASSERT_TRUE(read);
  // Covers every encoded field at once; the expectations below pin single values, which would
  // catch an error that encoding and decoding share.
  EXPECT_EQ(encodedActivity(*read), encodedActivity(busySnapshot()));
  ASSERT_TRUE(read->active && read->device);
  EXPECT_EQ(read->active->startedAt, sys_days{2026y / 3 / 4} + 5h + 5min);
  // Asserted rather than expected, so that a shorter queue stops the test before index 1 is used.
  ASSERT_EQ(read->queued.size(), 2u);
  EXPECT_EQ(read->queued[1].kind, "library");
  EXPECT_EQ(read->queued[1].position, 2);
  EXPECT_EQ(read->device->name, std::optional<std::string>("Test_Phone_API_35"));
}

// The missing name drops its key altogether, while connected is written even at its default of
// false. The keys come out in alphabetical order, not in the order toJson puts them.
TEST(AgentActivity, ADeviceWithoutANameHasOnlyPlatformAndConnected) {
  EXPECT_EQ(AgentWire::encode(AgentActivity::Device{.platform = "iOS"}.toJson()),
            R"({"connected":false,"platform":"iOS"})");
}

TEST(AgentActivity, QueuePositionsFollowTheQueueOrder) {
  testing::TemporaryHome home;
  AgentActivity activity = idleSnapshot();
  for (std::int64_t position : {1, 2, 3})
    activity.queued.push_back({.requestId = "r" + std::to_string(position), .kind = "run", .position = position});
  activity.write();
  auto read = AgentActivity::read();
  ASSERT_TRUE(read);
  ASSERT_EQ(read->queued.size(), 3u);
  // Array order and stored position must agree: index 0 holds position 1 and "r1", index 2 holds
  // position 3 and "r3".
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read->queued[i].position, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(read->queued[i].requestId, "r" + std::to_string(i + 1));
  }
}

TEST(AgentActivity, ReadsNullOptionalsAsAbsentAndIgnoresUnknownKeys) {
  testing::TemporaryHome home;
  Json json = busySnapshot().toJson();
  json["active"] = nullptr;
  json["device"] = nullptr;
  // Unknown keys are tried at the top level and inside a queue entry, as each level is decoded by
  // its own fromJson.
  json["instance"] = "second";
  json["queued"][0]["note"] = "extra";
  json["schemaVersion"] = 7;
  writeActivityText(json.dump());
  auto read = AgentActivity::read();
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->active || read->device);
  EXPECT_EQ(read->schemaVersion, 7);
  EXPECT_EQ(read->queued.size(), 2u);
  auto rewritten = encodedActivity(*read);
  EXPECT_EQ(rewritten.find("instance"), std::string::npos);
  EXPECT_EQ(rewritten.find("note"), std::string::npos);
  // Absent optionals must vanish on rewriting instead of returning as null. The text search works
  // because no key or value in the fixture contains "null".
  EXPECT_EQ(rewritten.find("null"), std::string::npos);
}

TEST(AgentActivity, ReadGivesNothingForAnythingUndecodable) {
  // Each edit changes the JSON in place, and the name labels the case in a failure message.
  struct Case { const char* name; std::function<void(Json&)> edit; };
  // Each case breaks one thing in an otherwise valid busy snapshot. They show that a required key
  // can't be null, that an optional one may be absent but not of the wrong kind, that 1 doesn't
  // pass for true, and that a date must have whole seconds and the "T" separator. A fault inside a
  // nested entry discards the whole snapshot, not just that entry.
  std::vector<Case> cases{
      {"no queued", [](Json& j) { j.erase("queued"); }},
      {"no schedulerBusy", [](Json& j) { j.erase("schedulerBusy"); }},
      {"no authoringActive", [](Json& j) { j.erase("authoringActive"); }},
      {"no schemaVersion", [](Json& j) { j.erase("schemaVersion"); }},
      {"no updatedAt", [](Json& j) { j.erase("updatedAt"); }},
      {"null queued", [](Json& j) { j["queued"] = nullptr; }},
      {"position as text", [](Json& j) { j["queued"][0]["position"] = "1"; }},
      {"queued entry without kind", [](Json& j) { j["queued"][1].erase("kind"); }},
      {"active without startedAt", [](Json& j) { j["active"].erase("startedAt"); }},
      {"active as text", [](Json& j) { j["active"] = "run"; }},
      {"device without connected", [](Json& j) { j["device"].erase("connected"); }},
      {"device without platform", [](Json& j) { j["device"].erase("platform"); }},
      {"device name as a number", [](Json& j) { j["device"]["name"] = 5; }},
      {"busy flag as a number", [](Json& j) { j["schedulerBusy"] = 1; }},
      {"date with a fraction", [](Json& j) { j["updatedAt"] = "2026-03-04T05:06:07.250Z"; }},
      {"date in another form", [](Json& j) { j["updatedAt"] = "2026-03-04 05:06:07Z"; }},
  };
  testing::TemporaryHome home;
  EXPECT_EQ(AgentActivity::read(), std::nullopt);  // nothing published yet
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case, so edits don't add up and a failure belongs to the named one.
    Json json = busySnapshot().toJson();
    c.edit(json);
    writeActivityText(json.dump());
    EXPECT_FALSE(AgentActivity::read());
  }
  auto whole = encodedActivity(busySnapshot());
  // Three texts that fail differently: JSON cut off halfway, an empty file, and valid JSON whose
  // root is an array instead of an object.
  for (const std::string& text : {whole.substr(0, whole.size() / 2), std::string(), std::string("[]")}) {
    SCOPED_TRACE(text);
    writeActivityText(text);
    EXPECT_FALSE(AgentActivity::read());
  }
}

// Fractions are cut off, not rounded: 10 ms and 990 ms past the fixture moment both encode as that
// moment, where rounding would push the second into the next second. This relies on kFixtureMoment
// being a whole second.
TEST(AgentActivity, SnapshotsOfOneSecondCarryTheSameDate) {
  AgentActivity first = idleSnapshot(), second = idleSnapshot();
  first.updatedAt += 10ms;
  second.updatedAt += 990ms;
  EXPECT_EQ(encodedActivity(first), encodedActivity(second));
  EXPECT_EQ(encodedActivity(first), golden("activity_idle.json"));
}

TEST(AgentActivity, WritingAgainRecreatesADeletedFolderAndReplacesTheSnapshot) {
  testing::TemporaryHome home;
  busySnapshot().write();
  // Removes the folder between two writes, so the second passes only if write() ensures the folder
  // every time and not just once.
  fs::remove_all(AgentPaths::agentMCPDirectory());
  idleSnapshot().write();
  EXPECT_EQ(base::readFile(AgentPaths::agentActivityFile()), golden("activity_idle.json"));
  // Going from busy to idle and back to busy shows that nothing of the earlier, differently sized
  // content survives a write.
  busySnapshot().write();
  EXPECT_EQ(base::readFile(AgentPaths::agentActivityFile()), golden("activity_busy.json"));
  // No temporary file of the atomic write is left beside the snapshot.
  EXPECT_EQ(std::distance(fs::directory_iterator(AgentPaths::agentMCPDirectory()), fs::directory_iterator()), 1);
}

TEST(AgentActivity, AFailedWritePassesTheErrorOn) {
  testing::TemporaryHome home;
  // Creating the child makes "activity.json" itself a folder, and a non-empty one, so a file can't
  // take its place.
  fs::create_directories(AgentPaths::agentActivityFile() / "in-the-way");  // a folder where the file goes
  EXPECT_THROW(idleSnapshot().write(), base::FileError);
  EXPECT_TRUE(fs::is_directory(AgentPaths::agentActivityFile()));
  // Reading reports the unreadable path as no snapshot, while writing to it throws.
  EXPECT_EQ(AgentActivity::read(), std::nullopt);
}

}  // namespace
}  // namespace quarnel::core
