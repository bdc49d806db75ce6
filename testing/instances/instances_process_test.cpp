// Several real instances on one temporary base root: claims, leader election, the bus and
// locked writes, with SIGKILL at awkward moments.
#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/instances/claims_registry.hpp"
#include "app/instances/cross_process_bus.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/instances/child_process.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using namespace std::chrono_literals;

class InstancesProcessTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path root = home.root() / "Quarnel";

  static std::unique_ptr<ChildProcess> helper(const std::vector<std::string>& arguments) {
    return std::make_unique<ChildProcess>(QUARNEL_INSTANCE_HELPER, arguments);
  }

  static std::optional<std::string> waitForMarker(const fs::path& marker) {
    for (int spin = 0; spin < 800; ++spin) {
      if (auto text = base::readFile(marker)) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return std::nullopt;
  }

  // The test process as one more instance.
  struct Observer {
    explicit Observer(const fs::path& root)
        : identity(InstanceIdentity::make(::getpid())),
          center(root / "Bus", identity.id.string()),
          bus(center, identity),
          registry(root, identity, bus, clock) {}
    base::SystemClock clock;
    InstanceIdentity identity;
    DistributedNotificationCenter center;
    CrossProcessBus bus;
    ClaimsRegistry registry;
  };
};

TEST_F(InstancesProcessTest, ContendersNeverHoldOneClaimTogether) {
  fs::path markers = home.root() / "markers";
  fs::create_directories(markers);
  std::vector<std::unique_ptr<ChildProcess>> contenders;
  for (int i = 0; i < 4; ++i) contenders.push_back(helper({"contend", root.string(), "run-1", "150", markers.string()}));
  int total = 0;
  for (auto& contender : contenders) {
    auto line = contender->waitForLine("DONE", 60s);
    ASSERT_TRUE(line) << "a contender saw another holder or stalled";
    total += std::stoi(line->substr(5));
    EXPECT_EQ(contender->wait(), 0);
  }
  EXPECT_GT(total, 0);
}

TEST_F(InstancesProcessTest, AKilledHoldersClaimIsTakenOverAndALiveOnesNever) {
  Observer self(root);
  auto holder = helper({"hold", root.string(), "UDID-7"});
  ASSERT_TRUE(holder->waitForLine("HELD"));

  EXPECT_FALSE(self.registry.tryAcquire(ClaimKind::simulator, "UDID-7", 30));
  auto holders = self.registry.holders(ClaimKind::simulator);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].ownerPid, holder->pid());

  holder->kill(SIGKILL);
  holder->wait();
  EXPECT_TRUE(self.registry.holders(ClaimKind::simulator).empty());  // the stale file goes
  EXPECT_FALSE(fs::exists(self.registry.claimFile(ClaimKind::simulator, "UDID-7")));
  auto claim = self.registry.tryAcquire(ClaimKind::simulator, "UDID-7", 30);
  ASSERT_TRUE(claim);
  EXPECT_EQ(self.registry.holders(ClaimKind::simulator)[0].ownerInstanceId, self.identity.id);
}

TEST_F(InstancesProcessTest, OneLeaderAtATimeWhoseReleaseHandsOverAtOnce) {
  fs::path marker = home.root() / "leader";
  // A minute-long poll: a takeover within the test's time can only come from the release event.
  std::vector<std::unique_ptr<ChildProcess>> electors;
  for (int i = 0; i < 3; ++i) {
    electors.push_back(helper({"elect", root.string(), "file-watcher", "60000", marker.string()}));
    ASSERT_TRUE(electors.back()->waitForLine("WAITING"));
  }
  std::set<pid_t> resigned;
  for (int round = 0; round < 2; ++round) {
    auto text = waitForMarker(marker);
    ASSERT_TRUE(text);
    pid_t leaderPid = std::stoi(*text);
    ChildProcess* leader = nullptr;
    for (auto& elector : electors) {
      if (elector->pid() == leaderPid) leader = elector.get();
    }
    ASSERT_NE(leader, nullptr) << "no leader in round " << round;
    leader->writeLine("quit");
    ASSERT_TRUE(leader->waitForLine("RESIGNED"));
    resigned.insert(leader->pid());
    // The next leader is one that has not resigned.
    bool handedOver = false;
    for (int spin = 0; spin < 1200 && !handedOver; ++spin) {  // at most 30 s; at once in practice
      auto text = base::readFile(marker);
      handedOver = text && !resigned.contains(std::stoi(*text));
      if (!handedOver) std::this_thread::sleep_for(25ms);
    }
    ASSERT_TRUE(handedOver) << "no takeover after the release in round " << round;
  }
  for (auto& elector : electors) {
    elector->closeInput();
    EXPECT_EQ(elector->wait(), 0);
  }
  // Every LEADER line came from a distinct process, and nobody saw a second leader in office.
  // Each has exited, so the read ends at its output's end; the bound only guards a hang.
  for (auto& elector : electors) EXPECT_FALSE(elector->waitForLine("VIOLATION", 10s));
}

TEST_F(InstancesProcessTest, ALeadersDeathIsNoticedAtThePoll) {
  fs::path marker = home.root() / "leader";
  constexpr int kPollMs = 1000;
  std::vector<std::unique_ptr<ChildProcess>> electors;
  for (int i = 0; i < 3; ++i) {
    electors.push_back(helper({"elect", root.string(), "agent-test-importer", std::to_string(kPollMs), marker.string()}));
    ASSERT_TRUE(electors.back()->waitForLine("WAITING"));
  }
  auto first = waitForMarker(marker);
  ASSERT_TRUE(first);
  for (auto& elector : electors) {
    if (elector->pid() == std::stoi(*first)) {
      elector->kill(SIGKILL);
      elector->wait();
    }
  }
  auto start = std::chrono::steady_clock::now();
  std::optional<std::string> next;
  while (std::chrono::steady_clock::now() - start < 20s) {
    next = base::readFile(marker);
    if (next && *next != *first) break;
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_TRUE(next && *next != *first) << "nobody took over from the killed leader";
}

TEST_F(InstancesProcessTest, BusDeliversEachMessageOnceInSenderOrderToEveryOtherInstance) {
  constexpr int kBurst = 150;
  std::vector<std::unique_ptr<ChildProcess>> peers;
  for (int i = 0; i < 3; ++i) {
    peers.push_back(helper({"bus", root.string()}));
    ASSERT_TRUE(peers.back()->waitForLine("READY"));
  }
  for (auto& peer : peers) peer->writeLine("burst " + std::to_string(kBurst));
  for (auto& peer : peers) {
    std::map<std::string, std::vector<int>> bySender;
    int received = 0;
    while (received < 2 * kBurst) {
      auto line = peer->readLine(30s);
      ASSERT_TRUE(line) << "peer " << peer->pid() << " stalled after " << received;
      if (!line->starts_with("RX ")) continue;
      auto space = line->find(' ', 3);
      bySender[line->substr(3, space - 3)].push_back(std::stoi(line->substr(space + 1)));
      ++received;
    }
    EXPECT_EQ(bySender.size(), 2u);
    EXPECT_FALSE(bySender.contains(std::to_string(peer->pid()))) << "heard its own echo";
    for (const auto& [sender, sequence] : bySender) {
      std::vector<int> expected(kBurst);
      for (int i = 0; i < kBurst; ++i) expected[i] = i;
      EXPECT_EQ(sequence, expected) << "from " << sender;
    }
    EXPECT_FALSE(peer->readLine(200ms).value_or("").starts_with("RX ")) << "a message arrived twice";
  }
}

TEST_F(InstancesProcessTest, AWriterKilledMidWriteLeavesAWholeDocumentAndNoLock) {
  fs::path document = root / "Projects" / "Shop" / "history.json";
  std::mt19937 random(12345);
  int lastSeq = 0;
  for (int round = 0; round < 6; ++round) {
    auto writer = helper({"write-loop", document.string()});
    ASSERT_TRUE(writer->waitForLine("WRITING"));
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    writer->kill(SIGKILL);
    writer->wait();

    auto json = base::parseJson(*base::readFile(document));
    int seq = json["seq"];
    EXPECT_GE(seq, lastSeq);
    EXPECT_EQ(json["filler"], std::string(256 * 1024, static_cast<char>('a' + seq % 26)));
    lastSeq = seq;
    // The dead writer's lock went with it.
    EXPECT_TRUE(LockedFileStorage::acquireLock(LockedFileStorage::lockFileFor(document), 0.5).held());
  }
}

}  // namespace
}  // namespace quarnel::instances
