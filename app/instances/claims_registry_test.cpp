#include "app/instances/claims_registry.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/instances/cross_process_bus.hpp"
#include "app/instances/internal/posix_seam.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/instances/event_inbox.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;
using Event = CrossProcessBusEvent;

// One instance of the application inside the test process.
struct Instance {
  Instance(const fs::path& root, const base::Clock& clock)
      : identity(InstanceIdentity::make(::getpid())),
        center(root / "Bus", identity.id.string()),
        bus(center, identity),
        registry(root, identity, bus, clock) {
    bus.start();
  }
  InstanceIdentity identity;
  DistributedNotificationCenter center;
  CrossProcessBus bus;
  ClaimsRegistry registry;
};

// A process id that no process has any more.
pid_t endedPid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

class ClaimsRegistryTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path root = home.root() / "Quarnel";
  base::ManualClock clock{base::dateFromUnixSeconds(1'800'000'000)};
  Instance a{root, clock};
  Instance b{root, clock};

  fs::path writeForeignRecord(ClaimKind kind, const std::string& fileKey, const std::string& text) {
    fs::path file = root / "Claims" / std::string(rawValue(kind)) / (fileKey + ".claim");
    fs::create_directories(file.parent_path());
    base::writeFileAtomically(file, text);
    return file;
  }

  std::string recordText(std::int32_t pid, const std::string& owner = "6A1C2D5E-0000-4000-8000-000000000001",
                         const std::string& date = "2027-01-15T08:00:00Z") {
    return "{\"acquiredAt\":\"" + date + "\",\"key\":\"k\",\"kind\":\"simulator\",\"leaseExpiresAt\":\"" + date +
           "\",\"ownerInstanceId\":\"" + owner + "\",\"ownerLabel\":\"Quarnel #" + std::to_string(pid) +
           "\",\"ownerPid\":" + std::to_string(pid) + "}";
  }

  // Holds the lock of `file` as another live instance would.
  static int lockAsAnotherHolder(const fs::path& file) {
    int descriptor = ::open(file.c_str(), O_RDWR);
    EXPECT_EQ(::flock(descriptor, LOCK_EX | LOCK_NB), 0);
    return descriptor;
  }
};

TEST_F(ClaimsRegistryTest, OneHolderPerKeyAcrossInstancesAndDescriptors) {
  auto claim = a.registry.tryAcquire(ClaimKind::simulator, "UDID-1", 30);
  ASSERT_TRUE(claim);
  EXPECT_TRUE(claim->isHeld());
  EXPECT_FALSE(b.registry.tryAcquire(ClaimKind::simulator, "UDID-1", 30));
  EXPECT_FALSE(a.registry.tryAcquire(ClaimKind::simulator, "UDID-1", 30));  // already held here
  EXPECT_TRUE(b.registry.tryAcquire(ClaimKind::emulator, "UDID-1", 30));    // another kind, another file

  auto slashed = a.registry.tryAcquire(ClaimKind::device, "a/b", 30);
  ASSERT_TRUE(slashed);
  EXPECT_EQ(slashed->recordURL, root / "Claims" / "device" / "a_b.claim");
  EXPECT_FALSE(b.registry.tryAcquire(ClaimKind::device, "a_b", 30));

  claim->release();
  EXPECT_FALSE(claim->isHeld());
  // The release is queued: another instance finds the key free once it has run.
  EXPECT_TRUE(testing::eventually([&] { return !fs::exists(claim->recordURL); }));
  EXPECT_TRUE(b.registry.tryAcquire(ClaimKind::simulator, "UDID-1", 30));
}

// A release returns at once even while the registry is busy with another caller's file work;
// what this instance asks of the registry afterwards finds the claim released.
TEST_F(ClaimsRegistryTest, ReleaseReturnsAtOnceWhileTheRegistryIsBusy) {
  auto claim = a.registry.tryAcquire(ClaimKind::emulator, "emulator-5554", 30);
  ASSERT_TRUE(claim);
  std::mutex m;
  std::condition_variable changed;
  bool inside = false, letGo = false;
  std::thread busy;
  {
    internal::ScopedPosixSeam slowOpen({.open = [&](const char* path, int flags, mode_t mode) {
                                          std::unique_lock lock(m);
                                          inside = true;
                                          changed.notify_all();
                                          changed.wait(lock, [&] { return letGo; });
                                          return ::open(path, flags, mode);
                                        },
                                        .kill = {}});
    busy = std::thread([&] { a.registry.tryAcquire(ClaimKind::simulator, "UDID-9", 30); });
    {
      std::unique_lock lock(m);
      changed.wait(lock, [&] { return inside; });
    }
    auto released = std::async(std::launch::async, [&] { claim->release(); });
    const bool returned = released.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    {
      std::lock_guard lock(m);
      letGo = true;
      changed.notify_all();
    }
    busy.join();
    released.wait();
    EXPECT_TRUE(returned) << "the release waited for the registry";
  }
  EXPECT_TRUE(a.registry.tryAcquire(ClaimKind::emulator, "emulator-5554", 30));
}

TEST_F(ClaimsRegistryTest, RecordCarriesOwnerAndLeaseAndHeartbeatRenewsIt) {
  auto claim = a.registry.tryAcquire(ClaimKind::scheduleEvent, "evt", 30, ClaimPayload{});
  ASSERT_TRUE(claim);
  auto json = base::parseJson(*base::readFile(claim->recordURL));
  EXPECT_EQ(json["ownerPid"], ::getpid());
  EXPECT_EQ(json["ownerInstanceId"], a.identity.id.string());
  EXPECT_EQ(json["ownerLabel"], a.identity.label);
  EXPECT_EQ(json["kind"], "schedule-event");
  EXPECT_EQ(json["acquiredAt"], "2027-01-15T08:00:00Z");
  EXPECT_EQ(json["leaseExpiresAt"], "2027-01-15T08:00:30Z");
  EXPECT_EQ(json["payload"], nlohmann::json::object());  // an empty payload is written at first

  clock.advance(std::chrono::seconds(10));
  a.registry.heartbeat();
  json = base::parseJson(*base::readFile(claim->recordURL));
  EXPECT_EQ(json["acquiredAt"], "2027-01-15T08:00:00Z");
  EXPECT_EQ(json["leaseExpiresAt"], "2027-01-15T08:00:40Z");
  EXPECT_FALSE(json.contains("payload"));  // and dropped by the first beat

  auto bare = a.registry.tryAcquire(ClaimKind::testRun, "t", 30);
  EXPECT_FALSE(base::parseJson(*base::readFile(bare->recordURL)).contains("payload"));
}

TEST_F(ClaimsRegistryTest, HoldersListEveryLiveHolderWhateverTheLeaseSays) {
  auto mine = a.registry.tryAcquire(ClaimKind::simulator, "one", 30, ClaimPayload{{"role", "x"}});
  auto theirs = b.registry.tryAcquire(ClaimKind::simulator, "two", 30);
  clock.advance(std::chrono::hours(1));  // both leases long past: nobody has renewed them
  auto holders = a.registry.holders(ClaimKind::simulator);
  ASSERT_EQ(holders.size(), 2u);
  std::map<std::string, ClaimHolderInfo> byKey;
  for (const auto& holder : holders) byKey.emplace(holder.key, holder);
  EXPECT_EQ(byKey.at("one").ownerInstanceId, a.identity.id);
  EXPECT_EQ(byKey.at("one").payload, (ClaimPayload{{"role", "x"}}));
  EXPECT_EQ(byKey.at("two").ownerInstanceId, b.identity.id);
  EXPECT_EQ(byKey.at("two").ownerLabel, b.identity.label);
  EXPECT_TRUE(a.registry.holders(ClaimKind::device).empty());  // never claimed: no folder
}

TEST_F(ClaimsRegistryTest, AClaimWhoseHolderIsGoneIsDeletedAndFree) {
  fs::path file = writeForeignRecord(ClaimKind::simulator, "k", recordText(endedPid()));
  EXPECT_TRUE(a.registry.holders(ClaimKind::simulator).empty());
  EXPECT_FALSE(fs::exists(file));
  writeForeignRecord(ClaimKind::simulator, "k", recordText(endedPid()));
  EXPECT_TRUE(a.registry.tryAcquire(ClaimKind::simulator, "k", 30));
}

TEST_F(ClaimsRegistryTest, StalenessIsJudgedByTheLock) {
  struct Case { const char* name; std::string text; bool locked; bool kept; bool reported; };
  for (const auto& [name, text, locked, kept, reported] : std::vector<Case>{
           {"live owner, lock held", recordText(::getppid()), true, true, true},
           {"non-positive pid, lock free", recordText(0), false, false, false},
           {"non-positive pid, lock held", recordText(-1), true, true, true},
           {"owner not a UUID, lock held", recordText(::getppid(), "not-a-uuid"), true, true, false},
           {"fractional seconds, lock free", recordText(::getppid(), "6A1C2D5E-0000-4000-8000-000000000001",
                                                        "2027-01-15T08:00:00.5Z"), false, false, false},
           // A holder's heartbeat caught between truncate and write: the lock says it is live.
           {"torn record, lock held", "", true, true, false},
           {"torn record, lock free", "{\"ownerPid\":", false, false, false},
       }) {
    SCOPED_TRACE(name);
    fs::path file = writeForeignRecord(ClaimKind::simulator, "k", text);
    int holder = locked ? lockAsAnotherHolder(file) : -1;
    EXPECT_EQ(a.registry.holders(ClaimKind::simulator).size(), reported ? 1u : 0u);
    EXPECT_EQ(fs::exists(file), kept);
    EXPECT_EQ(static_cast<bool>(a.registry.tryAcquire(ClaimKind::simulator, "k", 30)), !kept);
    if (holder >= 0) ::close(holder);
    a.registry.stop();  // gives back what the case acquired
    fs::remove(file);
  }
}

TEST_F(ClaimsRegistryTest, ReleasingTwiceOrAfterStopAnnouncesOnce) {
  testing::EventInbox inbox;
  b.bus.subscribe(CrossProcessBusTopicGroup::claims, inbox.handler());
  auto once = a.registry.tryAcquire(ClaimKind::singleton, "file-watcher", 30);
  once->release();
  once->release();
  auto stopped = a.registry.tryAcquire(ClaimKind::singleton, "agent-test-importer", 30);
  a.registry.stop();
  EXPECT_FALSE(stopped->isHeld());
  EXPECT_FALSE(stopped->releasedFlag());
  EXPECT_FALSE(fs::exists(stopped->recordURL));
  stopped->release();
  b.bus.publish(Event::authSignedIn());  // not heard by B itself; A hears it. Marker below.
  a.bus.publish(Event::claimsAcquired("marker", "end"));
  ASSERT_TRUE(inbox.waitFor(5));
  EXPECT_EQ(inbox.events(), (std::vector{Event::claimsAcquired("singleton", "file-watcher"),
                                         Event::claimsReleased("singleton", "file-watcher"),
                                         Event::claimsAcquired("singleton", "agent-test-importer"),
                                         Event::claimsReleased("singleton", "agent-test-importer"),
                                         Event::claimsAcquired("marker", "end")}));
}

TEST_F(ClaimsRegistryTest, StartSweepsStaleClaimAndPresenceFiles) {
  fs::path staleClaim = writeForeignRecord(ClaimKind::device, "gone", recordText(endedPid()));
  fs::path presenceFolder = root / "Claims" / "project" / "_p";
  fs::create_directories(presenceFolder);
  fs::path deadPresence = presenceFolder / "A-1.presence", otherUser = presenceFolder / "B-1.presence",
           garbage = presenceFolder / "C-1.presence", unrelated = presenceFolder / "notes.txt";
  pid_t foreignUserPid = endedPid();
  base::writeFileAtomically(deadPresence, recordText(endedPid()));
  base::writeFileAtomically(otherUser, recordText(foreignUserPid));
  base::writeFileAtomically(garbage, "nope");
  base::writeFileAtomically(unrelated, "nope");
  // A process of another user answers EPERM: it exists, so its presence stays.
  internal::PosixSeam seamCalls;
  seamCalls.kill = [foreignUserPid](pid_t pid, int signal) {
    if (pid == foreignUserPid) {
      errno = EPERM;
      return -1;
    }
    return ::kill(pid, signal);
  };
  internal::ScopedPosixSeam seam(seamCalls);
  a.registry.start();
  EXPECT_TRUE(a.registry.isStarted());
  EXPECT_FALSE(fs::exists(staleClaim));
  EXPECT_FALSE(fs::exists(deadPresence));
  EXPECT_FALSE(fs::exists(garbage));
  EXPECT_TRUE(fs::exists(otherUser));
  EXPECT_TRUE(fs::exists(unrelated));
}

TEST_F(ClaimsRegistryTest, UnopenableClaimFileIsReportedAndRefused) {
  testing::LogCapture capture;
  internal::PosixSeam deniedCalls;
  deniedCalls.open = [](const char*, int, mode_t) {
    errno = EACCES;
    return -1;
  };
  internal::ScopedPosixSeam denied(deniedCalls);
  EXPECT_FALSE(a.registry.tryAcquire(ClaimKind::simulator, "k", 30));
  EXPECT_TRUE(capture.contains("[Storage] ❌ [ClaimsRegistry] open() failed for " +
                               (root / "Claims" / "simulator" / "k.claim").string() + ": errno=" + std::to_string(EACCES)));
}

TEST_F(ClaimsRegistryTest, FoldersThatCannotBeMadeAreReportedUnderStorage) {
  testing::LogCapture capture;
  base::writeFileAtomically(root / "Claims", "a file where the claims folder belongs");
  a.registry.start();
  EXPECT_TRUE(a.registry.isStarted());  // start goes on without its folder
  EXPECT_TRUE(capture.contains("[Storage] ❌ [ClaimsRegistry] Failed to create claims dir: "));
  EXPECT_FALSE(a.registry.tryAcquire(ClaimKind::simulator, "UDID-9", 30));
  EXPECT_TRUE(capture.contains("[Storage] ❌ [ClaimsRegistry] Failed to create claim dir for simulator/UDID-9: "));
  a.registry.stop();
}

TEST(ClaimKind, ParsesExactlyItsRawValues) {
  for (auto kind : {ClaimKind::simulator, ClaimKind::device, ClaimKind::emulator, ClaimKind::android,
                    ClaimKind::scheduleEvent, ClaimKind::singleton, ClaimKind::testRun, ClaimKind::triggerFile}) {
    EXPECT_EQ(claimKindFromRawValue(rawValue(kind)), kind);
  }
  EXPECT_EQ(rawValue(ClaimKind::triggerFile), "trigger-file");
  EXPECT_EQ(claimKindFromRawValue("Simulator"), std::nullopt);
  EXPECT_EQ(claimKindFromRawValue("scheduleEvent"), std::nullopt);
}

}  // namespace
}  // namespace quarnel::instances
