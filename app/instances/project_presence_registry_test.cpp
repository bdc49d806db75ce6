#include "app/instances/project_presence_registry.hpp"

#include <sys/wait.h>

#include <cerrno>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/instances/internal/posix_seam.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "testing/instances/event_inbox.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;
using Event = CrossProcessBusEvent;

class ProjectPresenceRegistryTest : public ::testing::Test {
 protected:
  testing::TemporaryHome home;
  fs::path root = home.root() / "Quarnel";
  base::ManualClock clock{base::dateFromUnixSeconds(1'800'000'000)};
  testing::TestInstance a{root, clock};
  testing::TestInstance b{root, clock};
  bool started = true;
  ProjectPresenceRegistry aPresence{root, a.identity, a.bus, [this] { return started; }, clock};
  ProjectPresenceRegistry bPresence{root, b.identity, b.bus, [this] { return started; }, clock};
  base::Uuid aWindow = base::Uuid::random(), bWindow = base::Uuid::random();
  fs::path shop = "/Users/me/Work/Shop";
  fs::path blog = "/Users/me/Work/Blog";

  static pid_t endedPid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
  }

  void writeForeign(const fs::path& project, const std::string& name, const std::string& text) {
    fs::path folder = aPresence.presenceFolder(project);
    fs::create_directories(folder);
    base::writeFileAtomically(folder / name, text);
  }

  static std::string record(pid_t pid) {
    return "{\"acquiredAt\":\"2027-01-15T08:00:00Z\",\"key\":\"/x\",\"kind\":\"project\",\"leaseExpiresAt\":"
           "\"2027-01-16T08:00:00Z\",\"ownerInstanceId\":\"6A1C2D5E-0000-4000-8000-000000000002\",\"ownerLabel\":"
           "\"Quarnel #1\",\"ownerPid\":" + std::to_string(pid) + "}";
  }
};

TEST_F(ProjectPresenceRegistryTest, DiskKeysReplaceEverySlash) {
  EXPECT_EQ(ProjectPresenceRegistry::diskKey("/Users/me/Work/Shop"), "_Users_me_Work_Shop");
  EXPECT_EQ(ProjectPresenceRegistry::diskKey("/Shop"), "_Shop");
  EXPECT_EQ(ProjectPresenceRegistry::diskKey("/Users/me/./Work/../Shop/"), "_Users_me_Shop");
}

TEST_F(ProjectPresenceRegistryTest, TwoInstancesSeeEachOtherAndAClosedProjectIsAnnounced) {
  testing::EventInbox bInbox;
  b.bus.subscribe(CrossProcessBusTopicGroup::project, bInbox.handler());
  aPresence.registerProject(shop, aWindow);
  bPresence.registerProject(shop, bWindow);
  EXPECT_EQ(aPresence.liveOtherWindowCount(shop, aWindow), 1);
  EXPECT_EQ(bPresence.liveOtherWindowCount(shop, bWindow), 1);

  fs::path file = *aPresence.boundPresenceFile();
  EXPECT_EQ(file.filename(), a.identity.id.string() + "-" + aWindow.string() + ".presence");
  auto json = base::parseJson(*base::readFile(file));
  EXPECT_EQ(json["kind"], "project");
  EXPECT_EQ(json["key"], "/Users/me/Work/Shop");
  EXPECT_EQ(json["leaseExpiresAt"], "2027-01-16T08:00:00Z");
  EXPECT_FALSE(json.contains("payload"));

  aPresence.clear();
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(bInbox.waitFor(2));
  EXPECT_EQ(bInbox.events().back(), Event::projectPresenceChanged("/Users/me/Work/Shop"));
  EXPECT_EQ(bPresence.liveOtherWindowCount(shop, bWindow), 0);
}

TEST_F(ProjectPresenceRegistryTest, ReRegisteringRenewsTheFileAndSwitchingMovesIt) {
  testing::EventInbox bInbox;
  b.bus.subscribe(CrossProcessBusTopicGroup::project, bInbox.handler());
  aPresence.registerProject(shop, aWindow);
  fs::path shopFile = *aPresence.boundPresenceFile();
  clock.advance(std::chrono::hours(1));
  aPresence.registerProject(shop, aWindow);
  EXPECT_EQ(base::parseJson(*base::readFile(shopFile))["acquiredAt"], "2027-01-15T09:00:00Z");

  aPresence.registerProject(blog, aWindow);
  EXPECT_FALSE(fs::exists(shopFile));
  EXPECT_TRUE(fs::exists(*aPresence.boundPresenceFile()));
  EXPECT_EQ(aPresence.boundProjectPath(), "/Users/me/Work/Blog");
  ASSERT_TRUE(bInbox.waitFor(4));
  EXPECT_EQ(bInbox.events(), (std::vector{Event::projectPresenceChanged("/Users/me/Work/Shop"),
                                          Event::projectPresenceChanged("/Users/me/Work/Shop"),
                                          Event::projectPresenceChanged("/Users/me/Work/Shop"),
                                          Event::projectPresenceChanged("/Users/me/Work/Blog")}));
}

TEST_F(ProjectPresenceRegistryTest, CountingDropsDeadAndUnreadableFilesAndKeepsOtherUsers) {
  pid_t otherUser = endedPid();
  writeForeign(shop, "DEAD-1.presence", record(endedPid()));
  writeForeign(shop, "ZERO-1.presence", record(0));
  writeForeign(shop, "BAD-1.presence", "{not json");
  writeForeign(shop, "USER-1.presence", record(otherUser));
  writeForeign(shop, "notes.txt", "ignored");
  internal::PosixSeam calls;
  calls.kill = [otherUser](pid_t pid, int signal) {
    if (pid == otherUser) {
      errno = EPERM;
      return -1;
    }
    return ::kill(pid, signal);
  };
  internal::ScopedPosixSeam seam(calls);
  EXPECT_EQ(aPresence.liveOtherWindowCount(shop, aWindow), 1);
  fs::path folder = aPresence.presenceFolder(shop);
  EXPECT_FALSE(fs::exists(folder / "DEAD-1.presence"));
  EXPECT_FALSE(fs::exists(folder / "ZERO-1.presence"));
  EXPECT_FALSE(fs::exists(folder / "BAD-1.presence"));
  EXPECT_TRUE(fs::exists(folder / "USER-1.presence"));
  EXPECT_EQ(aPresence.liveOtherWindowCount(blog, aWindow), 0);  // no folder at all
}

TEST_F(ProjectPresenceRegistryTest, AnotherWindowOfTheSameProcessCounts) {
  aPresence.registerProject(shop, aWindow);
  EXPECT_EQ(aPresence.liveOtherWindowCount(shop, base::Uuid::random()), 1);
  EXPECT_EQ(aPresence.liveOtherWindowCount(shop, aWindow), 0);
}

TEST_F(ProjectPresenceRegistryTest, NothingIsWrittenBeforeTheCoordinatorStarts) {
  started = false;
  testing::EventInbox bInbox;
  b.bus.subscribe(CrossProcessBusTopicGroup::all, bInbox.handler());
  aPresence.registerProject(shop, aWindow);
  EXPECT_FALSE(aPresence.boundPresenceFile());
  EXPECT_FALSE(fs::exists(aPresence.presenceFolder(shop)));
  a.bus.publish(Event::authSignedIn());  // a marker: everything A sent before it has arrived
  ASSERT_TRUE(bInbox.waitFor(1));
  EXPECT_EQ(bInbox.events(), std::vector{Event::authSignedIn()});
}

}  // namespace
}  // namespace quarnel::instances
