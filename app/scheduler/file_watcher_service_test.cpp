/*
 * Drives the drop-folder watcher with real files in a temporary home, checking which files are
 * taken, where they end up and which tests run. Reads happen inline unless a case brings its own,
 * so a trigger pass goes from listing to queueing within the call that starts it. Runs and polls
 * wait on the manual main executor until the case drains or advances it. Instances built on one
 * data folder see each other's claims, and on one user root they compete for the same files. The
 * last case repeats that contest with forked processes.
 */
#include "app/scheduler/file_watcher_service.hpp"

#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/history/testing/history_fixtures.hpp"
#include "app/scheduler/testing/scheduler_rigs.hpp"
#include "base/files.hpp"
#include "testing/dates.hpp"
#include "testing/gate.hpp"
#include "testing/inline_executor.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::scheduler {
namespace {

namespace fs = std::filesystem;
using projects::ScheduleEvent;
using projects::ScheduleTarget;
using projects::ScheduleTrigger;
using std::chrono::milliseconds;
using Json = nlohmann::json;

using quarnel::testing::dateAt;

// Each call draws a new random id, so an event built for a schedule file adds to the project's
// events: two stored by SetUp and one imported give three.
ScheduleEvent storedEvent(const std::string& name, const std::string& testName) {
  ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = name;
  event.target = ScheduleTarget::testsByName({testName});
  event.trigger = ScheduleTrigger::onRequest();
  event.createdAt = dateAt("2026-03-01T00:00:00Z");
  return event;
}

// One application instance: its claims, scheduler, window and watcher on a shared user root.
struct Instance {
  // Without `elect` the watcher gets no bus, so startLeaderElection returns before it makes an
  // elector: the instance still scans triggers, but imports schedules only when a case calls the
  // import itself. `home` decides whose claims it sees, `userRoot` whose files.
  Instance(const fs::path& home, const fs::path& userRoot, base::Clock& clock, quarnel::testing::ManualExecutor& main,
           bool elect, std::optional<base::ForeignReads> reads = std::nullopt)
      : processes(home, clock),
        service(SchedulerServiceCollaborators{.mainExecutor = main, .clock = clock, .storage = storage,
                                              .preparation = preparation, .claims = processes.registry, .bus = nullptr,
                                              .suites = nullptr, .isAuthenticated = {}, .activeDeviceKey = {},
                                              .onProjectChanged = {}, .loadSettings = {}}),
        watcher(FileWatcherCollaborators{.mainExecutor = main, .clock = clock, .scheduler = service,
                                         .claims = processes.registry, .bus = elect ? &processes.bus : nullptr,
                                         .userRoot = [userRoot] { return userRoot; },
                                         .outageActive = [this] { return outage; },
                                         .reads = reads.value_or(base::ForeignReads{.worker = &now, .results = &now})}) {
    // The order shows in results: an `allSuites` run lists Login, then Checkout.
    for (const char* name : {"Login", "Checkout"}) window.tests.push_back(testing::oneStepTest(name));
    window.install(service.executor());
  }
  quarnel::testing::TestInstance processes;
  SchedulerStorage storage{nullptr};
  testing::ScriptedRunPreparation preparation;
  SchedulerService service;
  testing::ScriptedWindow window;
  // Asked again for each claimed file, so a case can flip it between two passes.
  bool outage = false;
  // The watcher's rules, with its reads and their results at once on this thread unless the
  // case brings its own.
  quarnel::testing::InlineExecutor now;
  // Declared last, so it is built after the scheduler, the registry and `now` that it refers to,
  // and goes before them: its destructor stops the reader while they still exist.
  FileWatcherService watcher;

  // Flattens all runs in the order they happened; the bounds between runs are lost, so a case that
  // needs them must look at the window's runs or the recorded pins.
  std::vector<std::string> ran() const {
    std::vector<std::string> names;
    for (const auto& run : window.runs)
      for (const auto& test : run) names.push_back(test->name());
    return names;
  }
};

class FileWatcherTest : public ::testing::Test {
 protected:
  // Building `one` has already created the drop folders, so a case may drop files before it starts
  // a watcher.
  void drop(const std::string& folder, const std::string& name, const std::string& text) {
    base::writeFileAtomically(userRoot / folder / name, text);
  }
  // `run` takes both spellings of a trigger: a string such as "eventName:nightly" or an object
  // with a "type". Without a device the key is left out altogether, which is a different input
  // from a blank key.
  void dropTrigger(const std::string& name, Json run, std::string project = "Shop", std::optional<std::string> device = {}) {
    Json json{{"projectName", project}, {"buildFirst", false}, {"run", std::move(run)}};
    if (device) json["deviceKey"] = *device;
    drop("Triggers", name, json.dump());
  }
  // Names in a processed folder, with their time stamps cut off.
  std::vector<std::string> processed(const std::string& outcome) const {
    std::vector<std::string> names;
    std::error_code error;
    // An outcome folder that no file has reached yet sets `error` and gives an empty list.
    for (fs::directory_iterator it(userRoot / "Processed" / outcome, error), end; !error && it != end; it.increment(error)) {
      auto name = it->path().filename().string();
      // The stamp has no underscore, so the first one ends it:
      // "2025-03-04T09-30-00Z_nightly.trigger.json" gives "nightly.trigger.json", and underscores
      // in the dropped name itself survive.
      names.push_back(name.substr(name.find('_') + 1));
    }
    // Directory order is unspecified; sorting lets the cases compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  quarnel::testing::TemporaryHome home;
  fs::path userRoot = home.root() / "user";
  fs::path project = userRoot / "Projects" / "Shop";
  // No case moves this clock, so all processed names carry the same stamp. Two files of one name
  // and outcome would therefore collide, and the later one would be removed instead of kept.
  base::ManualClock clock{dateAt("2025-03-04T09:30:00Z")};
  quarnel::testing::ManualExecutor main;
  // Holds references to `clock` and `main`, so it must stay declared after them.
  Instance one{home.root() / "data", userRoot, clock, main, false};

  void SetUp() override {
    fs::create_directories(project);
    one.storage.saveEvents({storedEvent("Nightly", "Login"), storedEvent("Checkout run", "Checkout")}, project);
  }
};

TEST_F(FileWatcherTest, ATriggerIsClaimedMovedQueuedAndRun) {
  // `Projects/shop` does not exist where names are case-sensitive, so the lookup falls through to
  // its walk over the folders and returns `Shop` as it is spelled on disk.
  dropTrigger("nightly.trigger.json", "eventName:nightly", "shop");  // the folder's name in another case
  one.watcher.start(nullptr);
  EXPECT_TRUE(fs::exists(userRoot / "Processed" / "success" / "2025-03-04T09-30-00Z_nightly.trigger.json"));
  EXPECT_FALSE(fs::exists(userRoot / "Triggers" / "nightly.trigger.json"));
  EXPECT_EQ(one.watcher.lastProcessedFile.value(), "nightly.trigger.json");
  // Still queued although the file has already moved: the pass ran inside start(), but draining
  // was only posted to `main`.
  EXPECT_EQ(one.watcher.queuedTriggers(), 1u);

  main.runDue();
  EXPECT_EQ(one.ran(), std::vector<std::string>{"Login"});
  EXPECT_EQ(one.service.currentProjectPath, project);
  EXPECT_EQ(one.storage.loadEvents(project).at(0).lastRunStatus, ScheduleEvent::RunStatus::success);
  // The finished run posts one more drain step, which finds the queue empty and clears the flag.
  EXPECT_FALSE(one.watcher.isDrainingTriggers());
}

// A project folder whose accent is its own combining character is the project a person types
// with the accented letter, in either case.
TEST_F(FileWatcherTest, ATriggerFindsAProjectComposedOtherwise) {
  // The folder ends in a plain e followed by a combining accent, while the trigger below uses the
  // single capital letter. The bytes differ, so the direct path check misses and only the
  // collating comparison can match them.
  fs::path cafe = userRoot / "Projects" / "Cafe\u0301";
  fs::create_directories(cafe);
  one.storage.saveEvents({storedEvent("Nightly", "Login")}, cafe);
  dropTrigger("cafe.trigger.json", "eventName:Nightly", "CAF\u00c9");
  one.watcher.start(nullptr);
  EXPECT_EQ(processed("success"), std::vector<std::string>{"cafe.trigger.json"});
  main.runDue();
  EXPECT_EQ(one.ran(), std::vector<std::string>{"Login"});
  // The path must be the one on disk, not one built from the trigger's spelling.
  EXPECT_EQ(one.service.currentProjectPath, cafe);
}

TEST_F(FileWatcherTest, ATriggerWithALongNameIsClaimedAndRun) {
  // 250 bytes: the claim file and the processed name around it would pass 255.
  std::string name = std::string(250 - std::string(kTriggerFileSuffix).size(), 'n') + std::string(kTriggerFileSuffix);
  ASSERT_EQ(name.size(), 250u);
  dropTrigger(name, "eventName:nightly");
  one.watcher.start(nullptr);
  EXPECT_FALSE(fs::exists(userRoot / "Triggers" / name));
  EXPECT_EQ(one.watcher.queuedTriggers(), 1u);
  // The stamp and its underscore take 21 bytes, and 21 + 250 = 271 is over 255, so the stem is cut
  // and 234 bytes of the dropped name remain. The full name can no longer be compared, but its
  // ending must survive.
  auto kept = processed("success");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].ends_with(kTriggerFileSuffix));
  main.runDue();
  EXPECT_EQ(one.ran(), std::vector<std::string>{"Login"});
}

TEST_F(FileWatcherTest, AFifoOrADeviceLinkAmongTheTriggersIsSetAside) {
  fs::create_directories(userRoot / "Triggers");
  ASSERT_EQ(::mkfifo((userRoot / "Triggers" / "a-fifo.trigger.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", userRoot / "Triggers" / "b-zero.trigger.json");
  // Made last, and its `c-` name decides a tie of birth times, so it is handled last. Setting a
  // file aside lets the pass go on, while queueing ends it: were this file first, the two bad
  // entries would still be waiting at the check.
  dropTrigger("c-nightly.trigger.json", "eventName:nightly");
  one.watcher.start(nullptr);  // would wait for a writer, or read zeros, for ever
  for (int pass = 0; pass < 3 && one.watcher.queuedTriggers() == 0; ++pass) one.watcher.scanTriggerFiles();
  EXPECT_EQ(one.watcher.queuedTriggers(), 1u);
  EXPECT_EQ(processed("failed"), (std::vector<std::string>{"a-fifo.trigger.json", "b-zero.trigger.json"}));
}

// A read that takes its time (a slow or hung disk) happens beside the main loop, which runs on
// meanwhile; the file is taken once its read ends, and a pass asked for meanwhile runs after.
TEST_F(FileWatcherTest, ASlowReadOfATriggerOrScheduleFileNeverHoldsTheMainLoop) {
  // One row for each kind of drop file, so both go through the same steps: how to drop it, which
  // pass picks it up, where it waits, and what shows that it was fully handled.
  struct Road {
    const char* name;
    std::function<void()> drop;
    std::function<void(FileWatcherService&)> pass;
    fs::path file;
    std::function<bool(Instance&)> taken;
  };
  auto imported = storedEvent("Imported", "Checkout");
  std::vector<Road> roads{
      {"trigger", [&] { dropTrigger("nightly.trigger.json", "eventName:nightly"); },
       [](FileWatcherService& watcher) { watcher.scanTriggerFiles(); }, userRoot / "Triggers" / "nightly.trigger.json",
       [](Instance& instance) { return instance.ran() == std::vector<std::string>{"Login"}; }},
      {"schedule",
       [&] { drop("Schedules", "team.schedule.json", Json{{"projectName", "Shop"}, {"events", Json::array({imported.toJson()})}}.dump()); },
       [](FileWatcherService& watcher) { watcher.importScheduleFiles(); }, userRoot / "Schedules" / "team.schedule.json",
       [&](Instance& instance) { return instance.storage.loadEvents(project).size() == 3; }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    // Raised on the reading thread and tested on this one, hence atomic.
    std::atomic<int> reads{0};
    quarnel::testing::Gate gate;
    // Only `read` is supplied, so unlike the other cases the work goes to the reader's own thread
    // and comes back through `main`. Each row has its own data folder, so no claims carry over.
    Instance slow{home.root() / road.name, userRoot, clock, main, false,
                  base::ForeignReads{.read = [&](const fs::path& file, std::size_t bound) {
                    ++reads;
                    gate.wait();
                    return base::readForeignFile(file, bound);
                  }}};
    // Declared after `slow`, so it goes first when a failed ASSERT leaves the body early.
    // Otherwise the watcher's destructor would wait for a read that is itself waiting at the gate.
    quarnel::testing::Gate::Opener opener{gate};  // before the watcher joins its reading thread
    road.drop();
    // Called directly, since this watcher was never started: no minute poll can add a read of its
    // own to the count.
    road.pass(slow.watcher);
    // A trigger is read once claimed, which the main loop does when the listing is back.
    ASSERT_TRUE(main.runUntil([&] { return reads == 1; }));
    // Finds the in-flight flag set and only notes that another pass is wanted, so the file is not
    // listed a second time while its read hangs.
    road.pass(slow.watcher);  // asked while the first is under way
    bool loopRan = false;
    main.post([&] { loopRan = true; });
    main.runDue();
    EXPECT_TRUE(loopRan);
    // A file is moved only after its read is back on the main loop, so it must still be in place
    // here.
    EXPECT_TRUE(fs::exists(road.file));
    EXPECT_FALSE(road.taken(slow));

    gate.open();
    ASSERT_TRUE(main.runUntil([&] { return road.taken(slow); }));
    EXPECT_FALSE(fs::exists(road.file));
    EXPECT_EQ(reads, 1);  // taken once; the pass after it found the folder empty
  }
}

TEST_F(FileWatcherTest, BadFilesFailAndAnOutageDefersWithoutARun) {
  drop("Triggers", "torn.trigger.json", "{\"projectName\":");
  dropTrigger("nowhere.trigger.json", "allEnabled", "Nowhere");
  dropTrigger("outside.trigger.json", "allEnabled", "../user/Projects/Shop");
  // Its name is not a trigger file's, so the listing passes over it and it is neither claimed nor
  // moved.
  drop("Triggers", "note.txt", "left alone");
  // One pass handles all three bad files, because a file set aside does not end the pass.
  one.watcher.start(nullptr);
  EXPECT_EQ(processed("failed"), (std::vector<std::string>{"nowhere.trigger.json", "outside.trigger.json", "torn.trigger.json"}));
  EXPECT_TRUE(fs::exists(userRoot / "Triggers" / "note.txt"));

  one.outage = true;
  dropTrigger("later.trigger.json", "allEnabled");
  one.watcher.scanTriggerFiles();
  one.outage = false;
  // Covers two minute polls with the outage over: a deferred file has left the trigger folder, so
  // nothing brings it back to run late.
  main.advance(std::chrono::seconds(120));
  EXPECT_EQ(processed("deferred-outage"), std::vector<std::string>{"later.trigger.json"});
  EXPECT_TRUE(one.window.runs.empty());
}

TEST_F(FileWatcherTest, ADirectTargetRunsPinnedToTheNamedDeviceAndLeavesTheScheduleAlone) {
  auto before = base::readFile(SchedulerStorage::schedulesFile(project));
  dropTrigger("a-direct.trigger.json", Json{{"type", "testsByName"}, {"testNames", {"Checkout"}}}, "Shop", " emulator-5554\n");
  // A blank key trims to nothing and so pins no device, which shows below as the empty second pin;
  // the first key loses its space and line break.
  dropTrigger("b-second.trigger.json", Json{{"type", "allSuites"}}, "Shop", "  ");
  one.watcher.start(nullptr);
  main.advance(milliseconds(200));  // the fast poll takes the second file
  main.runDue();
  // The direct target gives the first Checkout; `allSuites` then adds Login and Checkout.
  EXPECT_EQ(one.ran(), (std::vector<std::string>{"Checkout", "Login", "Checkout"}));
  EXPECT_EQ(one.preparation.pins, (std::vector<std::string>{"emulator-5554", ""}));
  EXPECT_EQ(one.preparation.calls.at(0), "device Direct Trigger");
  // A direct run builds its event in memory and hands it straight to the executor, so not even a
  // last-run status may reach the project's schedule file.
  EXPECT_EQ(base::readFile(SchedulerStorage::schedulesFile(project)), before);
  EXPECT_FALSE(one.service.lastError.value());
}

TEST_F(FileWatcherTest, ATriggerClaimedByAnotherInstanceStaysForIt) {
  Instance two{home.root() / "data", userRoot, clock, main, false};
  dropTrigger("nightly.trigger.json", "eventName:Nightly");
  // Claims are keyed by file name alone, so taking that name is enough to keep the other watcher
  // off the file.
  auto held = two.processes.registry.tryAcquire(instances::ClaimKind::triggerFile, "nightly.trigger.json", 30);
  ASSERT_TRUE(held);
  one.watcher.start(nullptr);
  EXPECT_TRUE(fs::exists(userRoot / "Triggers" / "nightly.trigger.json"));
  held->release();
  // Takes the file and moves it before returning, so the scan by `one` on the next line finds the
  // folder empty.
  two.watcher.start(nullptr);
  one.watcher.scanTriggerFiles();
  main.runDue();
  EXPECT_EQ(two.ran(), std::vector<std::string>{"Login"});
  EXPECT_TRUE(one.window.runs.empty());
  EXPECT_EQ(processed("success"), std::vector<std::string>{"nightly.trigger.json"});
}

TEST_F(FileWatcherTest, OnlyTheLeaderImportsScheduleFiles) {
  Instance leader{home.root() / "data", userRoot, clock, main, true};
  leader.watcher.start(nullptr);
  // The elector reports from its own queue, so this has to wait for the notice and not merely
  // drain what is due. Settling it before the follower exists also fixes which of the two leads.
  ASSERT_TRUE(main.runUntil([&] { return leader.watcher.isWatching.value(); }));
  Instance follower{home.root() / "data", userRoot, clock, main, true};
  follower.watcher.start(nullptr);

  auto imported = storedEvent("Imported", "Checkout");
  drop("Schedules", "team.schedule.json", (Json{{"projectName", "Shop"}, {"events", {imported.toJson()}}}).dump());
  // Well-formed JSON, but a schedule without events does not validate and ends up with the failed
  // files.
  drop("Schedules", "bad.schedule.json", R"({"projectName":"Shop","events":[]})");
  // The leader's first import ran when it was elected, before these files were dropped, so only
  // the minute poll can find them.
  main.advance(FileWatcherService::kPollInterval);
  EXPECT_FALSE(follower.watcher.isWatching.value());
  EXPECT_EQ(processed("success"), std::vector<std::string>{"team.schedule.json"});
  EXPECT_EQ(processed("failed"), std::vector<std::string>{"bad.schedule.json"});
  auto events = leader.storage.loadEvents(project);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].name, "Imported");
  EXPECT_EQ(leader.service.currentProjectPath, project);
  // An import selects the project in the scheduler of the instance that does it, so an unset path
  // shows that the follower took no part.
  EXPECT_FALSE(follower.service.currentProjectPath);
}

// A burst of trigger files: each is read once, after its claim, however many wait; a file
// another instance holds is never read here.
TEST_F(FileWatcherTest, EachTriggerFileIsReadOnceAndOnlyAfterItsClaim) {
  std::vector<std::string> reads;
  quarnel::testing::InlineExecutor inline_;
  Instance counted{home.root() / "data", userRoot, clock, main, false,
                   base::ForeignReads{.worker = &inline_,
                                      .results = &inline_,
                                      .read = [&](const fs::path& file, std::size_t bound) {
                                        reads.push_back(file.filename().string());
                                        return base::readForeignFile(file, bound);
                                      }}};
  Instance other{home.root() / "data", userRoot, clock, main, false};
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("t" + std::to_string(i) + ".trigger.json");
    dropTrigger(names.back(), "eventName:Nightly");
  }
  auto held = other.processes.registry.tryAcquire(instances::ClaimKind::triggerFile, names[2], 30);
  ASSERT_TRUE(held);
  counted.watcher.start(nullptr);
  // One trigger a pass, the next 0.2 s later, until only the held file is left.
  for (int pass = 0; pass < 8; ++pass) main.advance(FileWatcherService::kFastPollInterval);
  // start() takes t0 and four fast polls take t1, t3, t4 and t5. The next pass meets only the held
  // t2, queues nothing and so asks for no further fast poll; the remaining advances find nothing
  // to do.
  std::vector<std::string> taken{names[0], names[1], names[3], names[4], names[5]};
  EXPECT_EQ(reads, taken);
  EXPECT_EQ(processed("success"), taken);
  EXPECT_TRUE(fs::exists(userRoot / "Triggers" / names[2]));
  held->release();
}

// The fast poll looks at the folder after the pass: a file dropped while the pass read another
// is taken 0.2 s later, not at the next minute's poll.
TEST_F(FileWatcherTest, AFileDroppedDuringAPassIsTakenByTheFastPoll) {
  quarnel::testing::InlineExecutor inline_;
  std::vector<std::string> reads;
  Instance watching{home.root() / "data", userRoot, clock, main, false,
                    base::ForeignReads{.worker = &inline_,
                                       .results = &inline_,
                                       .read = [&](const fs::path& file, std::size_t bound) {
                                         reads.push_back(file.filename().string());
                                         // Dropped after the pass made its list, so that pass
                                         // cannot know of it; only the fresh listing afterwards
                                         // can. The count keeps the second read from dropping the
                                         // file again.
                                         if (reads.size() == 1) dropTrigger("second.trigger.json", "eventName:Nightly");
                                         return base::readForeignFile(file, bound);
                                       }}};
  dropTrigger("first.trigger.json", "eventName:Nightly");
  watching.watcher.start(nullptr);
  EXPECT_EQ(processed("success"), std::vector<std::string>{"first.trigger.json"});
  main.advance(FileWatcherService::kFastPollInterval);
  EXPECT_EQ(reads, (std::vector<std::string>{"first.trigger.json", "second.trigger.json"}));
  EXPECT_EQ(processed("success"), (std::vector<std::string>{"first.trigger.json", "second.trigger.json"}));
}

// Two real instance processes on one user root, each watching and polling: every trigger file
// dropped while both run is handled by exactly one of them, and only the leader imports the
// schedule file.
TEST(FileWatcherProcesses, ExactlyOneProcessHandlesEachTriggerFile) {
  quarnel::testing::TemporaryHome home;
  fs::path userRoot = home.root() / "user";
  fs::path project = userRoot / "Projects" / "Shop";
  fs::create_directories(project);
  SchedulerStorage(nullptr).saveEvents({storedEvent("Nightly", "Login"), storedEvent("Checkout run", "Checkout")}, project);
  constexpr int kTriggers = 12;
  // Opened before the fork so that all children inherit it; each watcher sends one byte through it
  // once it has started.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  auto successes = [&] {
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(userRoot / "Processed" / "success", error), end; !error && it != end; it.increment(error)) ++count;
    return count;
  };

  // The dropper is a third process, not a thread: a fork while another thread holds the
  // allocator's lock leaves the child waiting on it for ever.
  constexpr int kDropper = 2;
  bool exitedWell = history::testing::inChildProcesses(3, [&](int child) {
    if (child == kDropper) {
      char byte;
      // Waits for one byte from each watcher, so no file lands before both are competing for it.
      for (int i = 0; i < 2; ++i)
        if (::read(ready[0], &byte, 1) != 1) throw std::runtime_error("pipe");
      for (int i = 0; i < kTriggers; ++i) {
        // Each trigger names a test of its own, T0 to T11, so a test name in the results tells
        // which file was run.
        Json run{{"type", "testsByName"}, {"testNames", Json::array({"T" + std::to_string(i)})}};
        base::writeFileAtomically(userRoot / "Triggers" / ("t" + std::to_string(i) + ".trigger.json"),
                                  Json{{"projectName", "Shop"}, {"buildFirst", false}, {"run", run}}.dump());
      }
      auto imported = storedEvent("Imported", "Checkout");
      base::writeFileAtomically(userRoot / "Schedules" / "team.schedule.json",
                                Json{{"projectName", "Shop"}, {"events", Json::array({imported.toJson()})}}.dump());
      return;
    }
    base::ManualClock clock{dateAt("2025-03-04T09:30:00Z")};
    quarnel::testing::ManualExecutor main;
    // Built after the fork, so the threads it starts belong to this child.
    Instance instance{home.root() / "data", userRoot, clock, main, true};
    for (int i = 0; i < kTriggers; ++i) instance.window.tests.push_back(testing::oneStepTest("T" + std::to_string(i)));
    instance.watcher.start(nullptr);
    if (::write(ready[1], "r", 1) != 1) throw std::runtime_error("pipe");
    // Real time, because the manual clock stands still and could never end a stuck loop.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The count on disk covers both processes: 12 triggers and the schedule file make 13. The
    // queue and drain checks are for this process alone, so that it does not leave with a trigger
    // accepted but not yet run.
    while (successes() < kTriggers + 1 || instance.watcher.queuedTriggers() > 0 || instance.watcher.isDrainingTriggers()) {
      if (std::chrono::steady_clock::now() > giveUp) throw std::runtime_error("timed out");
      main.advance(FileWatcherService::kFastPollInterval);  // the fast poll's pace, and now and then the minute poll
      std::this_thread::sleep_for(milliseconds(5));
    }
    std::string ran;
    for (const auto& name : instance.ran()) ran += name + "\n";
    if (instance.watcher.isWatching.value()) ran += "leader\n";
    // Memory is not shared after a fork, so each child leaves its results in a file for the parent
    // to gather.
    base::writeFileAtomically(home.root() / ("child-" + std::to_string(child)), ran);
  });
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(exitedWell);

  // A multiset keeps repeats: a trigger run by both processes would appear twice and a lost one
  // not at all, and either breaks the comparison.
  std::multiset<std::string> ran;
  int leaders = 0;
  for (int child = 0; child < 2; ++child) {
    std::istringstream text(base::readFile(home.root() / ("child-" + std::to_string(child))).value());
    for (std::string line; std::getline(text, line);) {
      if (line == "leader") ++leaders;
      else if (!line.empty()) ran.insert(line);
    }
  }
  std::multiset<std::string> expected;
  for (int i = 0; i < kTriggers; ++i) expected.insert("T" + std::to_string(i));
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(leaders, 1);
  EXPECT_EQ(SchedulerStorage(nullptr).loadEvents(project).size(), 3u);  // imported once
  EXPECT_TRUE(fs::is_empty(userRoot / "Triggers"));
}

TEST(ProcessedName, ReplacesColonsInTheUtcTime) {
  // Only the time's colons change, 09:30:00 to 09-30-00; a name this short is appended whole.
  EXPECT_EQ(FileWatcherService::processedName(dateAt("2025-03-04T09:30:00Z"), "nightly.trigger.json"),
            "2025-03-04T09-30-00Z_nightly.trigger.json");
}

}  // namespace
}  // namespace quarnel::scheduler
