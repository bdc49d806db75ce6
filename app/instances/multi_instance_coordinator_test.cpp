/*
 * Runs a coordinator over two test instances that share one root folder, with counters and lambdas
 * standing in for the services that are not built for real. Tests set the fixture's probe, token
 * flag or user root first, then start the coordinator or publish through it, and read back service
 * states, counters, log lines or what the sibling's bus received. Events arrive on other threads,
 * so a test that must show that something was not sent publishes a known last event and waits for
 * that one. The locality precheck is also tested alone, with invented facts and with a real
 * folder.
 */
#include "app/instances/multi_instance_coordinator.hpp"

#include <gtest/gtest.h>

#include "app/instances/hardware_claim_watcher.hpp"
#include "app/instances/locked_file_storage.hpp"
#include "app/instances/sibling_auth_bridge.hpp"
#include "base/files.hpp"
#include "testing/instances/event_inbox.hpp"
#include "testing/instances/log_capture.hpp"
#include "testing/scoped_environment.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::instances {
namespace {

namespace fs = std::filesystem;
using Event = CrossProcessBusEvent;
using testing::ScopedEnvironment;

// The type and errno are captured by value, so the probe stays usable after this function returns.
// It ignores the folder it is asked about, so a row whose verdict depends on its path shows that
// through localityProblem alone.
FilesystemLocalityPrecheck::Probe reporting(std::string type, int statfsErrno = 0) {
  return [=](const fs::path&) { return FileSystemFacts{statfsErrno, type}; };
}

TEST(FilesystemLocalityPrecheck, NamesWhyLocksCannotBeTrusted) {
  // The reason repeats the type with the spelling the probe gave, so "NFS" stays in capitals. The
  // two cloud rows report types other than network ones and are still rejected, which pins the
  // check on the path itself. ENOENT is 2, hence "errno=2".
  struct Case { std::string folder; FilesystemLocalityPrecheck::Probe probe; std::optional<std::string> want; };
  for (const auto& [folder, probe, want] : std::vector<Case>{
           {"/home/me/.local/share/Quarnel", reporting("ext4"), std::nullopt},
           {"/mnt/share/Quarnel", reporting("smbfs"), "support folder is on smbfs; flock not honored cross-host"},
           {"/mnt/share/Quarnel", reporting("NFS"), "support folder is on NFS; flock not honored cross-host"},
           {"/mnt/share/Quarnel", reporting("nfs4"), "support folder is on nfs4; flock not honored cross-host"},
           {"/mnt/share/Quarnel", reporting("cifs"), "support folder is on cifs; flock not honored cross-host"},
           {"/home/me/Library/Mobile Documents/Quarnel", reporting("apfs"), "support folder lives under iCloud Drive / CloudStorage"},
           {"/home/me/Library/CloudStorage/Box/Quarnel", reporting("ext4"), "support folder lives under iCloud Drive / CloudStorage"},
           {"/gone", reporting("", ENOENT), "statfs failed (errno=2)"},
       }) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(FilesystemLocalityPrecheck::localityProblem(folder, probe), want);
  }
}

TEST(FilesystemLocalityPrecheck, ReadsTheRealFileSystemOfAFolder) {
  testing::TemporaryHome home;
  auto facts = FilesystemLocalityPrecheck::probeFileSystem(home.root());
  EXPECT_EQ(facts.statfsErrno, 0);
  // The type depends on the machine running the test, so only its presence can be checked.
  EXPECT_FALSE(facts.typeName.empty());
  // A folder that does not exist has to come back as an errno in the facts, not as an exception.
  EXPECT_EQ(FilesystemLocalityPrecheck::probeFileSystem(home.root() / "missing").statfsErrno, ENOENT);
}

class MultiInstanceCoordinatorTest : public ::testing::Test {
 protected:
  // Whether this process was started by a running instance, named before the instances'
  // bus threads start: they read the environment, and a setenv beside a getenv can crash.
  explicit MultiInstanceCoordinatorTest(std::optional<std::string> authorisedBy = std::nullopt)
      : authorisedBy_("QUARNEL_AUTHORIZED_BY_PRIMARY_PID", std::move(authorisedBy)) {}
  // Members are built in this order and destroyed in reverse, so the variable is in place before
  // the first instance exists and goes only after the last one.
  ScopedEnvironment authorisedBy_;
  testing::TemporaryHome home;
  fs::path root = home.root() / "Quarnel";
  // Equal to the root, as when nobody is signed in. The coordinator asks for it through a lambda,
  // so a test can still change it before start().
  fs::path userRoot = root;
  base::SystemClock clock;
  // Both instances use the same root and clock, which makes them siblings: what one publishes, the
  // other can receive.
  testing::TestInstance self{root, clock};
  testing::TestInstance sibling{root, clock};
  base::IoContextExecutor main;
  int refreshes = 0, presenceCleared = 0, announced = 0, withdrawn = 0;
  bool tokens = false;
  std::vector<std::string> alerts;
  // A local type by default. The coordinator reaches this member through a lambda, so replacing it
  // after construction takes effect.
  FilesystemLocalityPrecheck::Probe probe = reporting("ext4");
  // The bridge and the watcher use the bus of `self` and are handed to the coordinator by address,
  // so they must stay declared between the two.
  SiblingAuthBridge bridge{self.bus, main, [] {}};
  HardwareClaimWatcher watcher{self.bus, main, {[this] { ++refreshes; }, {}, {}}};

  MultiInstanceCoordinator coordinator{CoordinatorServices{
      .baseRoot = [this] { return root; },
      .userRoot = [this] { return userRoot; },
      .keychainHoldsTokens = [this] { return tokens; },
      .registry = &self.registry,
      .bus = &self.bus,
      .authBridge = &bridge,
      .hardwareWatcher = &watcher,
      .clearProjectPresence = [this] { ++presenceCleared; },
      .probe = [this](const fs::path& folder) { return probe(folder); },
      .presentAlert = [this](const std::string& message, const std::string& text) { alerts.push_back(message + "|" + text); },
      .announceRunning = [this] { ++announced; },
      .withdrawRunning = [this] { ++withdrawn; },
  }};

  // Stops the services while every member they use is still alive. A test that has already stopped
  // the coordinator loses nothing, because a second stop() does no work.
  void TearDown() override { coordinator.stop(); }
};

TEST_F(MultiInstanceCoordinatorTest, AFirstInstanceRunsWhereverItsDataLives) {
  // The same file system gets an authorised second instance refused below; here the variable is
  // unset, so the launch goes ahead.
  probe = reporting("smbfs");
  EXPECT_TRUE(coordinator.start());
}

class AuthorisedSecondInstance : public MultiInstanceCoordinatorTest {
 protected:
  // The value goes through the constructor because a test body would set it too late, with the bus
  // threads already running.
  AuthorisedSecondInstance() : MultiInstanceCoordinatorTest("4711") {}
};

TEST_F(AuthorisedSecondInstance, OnANetworkShareIsRefused) {
  probe = reporting("smbfs");
  testing::LogCapture capture;
  announced = 0;
  EXPECT_FALSE(coordinator.start());
  EXPECT_TRUE(coordinator.didRefuseLaunch());
  EXPECT_FALSE(coordinator.isStarted());
  // The refusal comes before the registry is started and before the instance is announced, so a
  // refused launch leaves nothing to undo.
  EXPECT_FALSE(self.registry.isStarted());
  EXPECT_EQ(announced, 0);
  ASSERT_EQ(alerts.size(), 1u);
  // The fixture joins message and informative text with "|". The precheck's own reason appears
  // inside the parentheses.
  EXPECT_EQ(alerts[0],
            "Quarnel cannot open a second window here.|The Quarnel support folder is on a filesystem (support folder is "
            "on smbfs; flock not honored cross-host) that does not coordinate file locks across processes. Move the "
            "support folder to a local ext4 or Btrfs volume to use multiple Quarnel windows.");
  EXPECT_TRUE(capture.contains("[Storage] ❌ [FilesystemLocalityPrecheck] Refusing secondary launch: support folder is on smbfs"));
}

TEST_F(MultiInstanceCoordinatorTest, StartsEachServiceOnceAndAnnouncesAStoredSignIn) {
  testing::EventInbox inbox;
  // Subscribed before start(), or the sign-in event could pass before anyone listens.
  sibling.bus.subscribe(CrossProcessBusTopicGroup::auth, inbox.handler());
  tokens = true;
  // The test instance's bus is stopped first, so that finding it started further down proves the
  // coordinator did it.
  self.bus.stopOnQueue();
  testing::LogCapture capture;
  EXPECT_TRUE(coordinator.start());
  // A repeated start reports success but must do nothing more: the log lines, the refresh and the
  // announcement are each counted once below.
  EXPECT_TRUE(coordinator.start());
  // Informational lines carry the information marker, like every diagnostic of their level.
  EXPECT_EQ(capture.count("[Auth] \u2139\uFE0F [MultiInstanceCoordinator] Started (instance=" + self.identity.label + ")"), 1);
  EXPECT_EQ(capture.count("[API] \u2139\uFE0F [HardwareClaimWatcher] Started (sweep=30.0s)"), 1);
  EXPECT_TRUE(coordinator.isStarted());
  EXPECT_TRUE(self.registry.isStarted());
  EXPECT_TRUE(self.bus.isStarted());
  EXPECT_TRUE(bridge.isStarted());
  EXPECT_TRUE(watcher.isStarted());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(announced, 1);
  sibling.bus.publish(Event::authSignedOut());  // B does not hear itself; waits for A's one event
  // Sent on the same bus after both starts, so a second sign-in event would arrive ahead of it and
  // spoil the comparison.
  self.bus.publish(Event::authTokensRefreshed());
  ASSERT_TRUE(inbox.waitFor(2));
  EXPECT_EQ(inbox.events(), (std::vector{Event::authSignedIn(), Event::authTokensRefreshed()}));
}

TEST_F(MultiInstanceCoordinatorTest, WithoutStoredTokensNothingIsAnnounced) {
  testing::EventInbox inbox;
  sibling.bus.subscribe(CrossProcessBusTopicGroup::auth, inbox.handler());
  EXPECT_TRUE(coordinator.start());
  // Silence cannot be waited for. This event closes the list instead: had start() announced a
  // sign-in, it would be the first entry.
  self.bus.publish(Event::authTokensRefreshed());
  ASSERT_TRUE(inbox.waitFor(1));
  EXPECT_EQ(inbox.events(), std::vector{Event::authTokensRefreshed()});
}

TEST_F(MultiInstanceCoordinatorTest, StartSweepsTheUserRootAndStopUndoesEverythingInOrder) {
  userRoot = root / "Users" / "user-1";
  fs::create_directories(userRoot / "Projects" / "Shop");
  fs::create_directories(userRoot / "CloudSync");
  // Neither lock file has its data file beside it: there is no gone.json, and no state.json below.
  base::writeFileAtomically(userRoot / "Projects" / "Shop" / "gone.json.lock", "");
  base::writeFileAtomically(userRoot / "CloudSync" / "state.json.lock", "");
  base::writeFileAtomically(root / "Projects.lock", "");  // outside the user root: untouched
  ASSERT_TRUE(coordinator.start());
  EXPECT_FALSE(fs::exists(userRoot / "Projects" / "Shop" / "gone.json.lock"));
  EXPECT_FALSE(fs::exists(userRoot / "CloudSync" / "state.json.lock"));
  EXPECT_TRUE(fs::exists(root / "Projects.lock"));

  // A claim taken while running shows that stopping the registry also ends the claims it still
  // holds.
  auto claim = self.registry.tryAcquire(ClaimKind::device, "UDID", 30);
  coordinator.stop();
  EXPECT_FALSE(coordinator.isStarted());
  EXPECT_FALSE(watcher.isStarted());
  EXPECT_FALSE(bridge.isStarted());
  EXPECT_EQ(presenceCleared, 1);
  EXPECT_FALSE(self.bus.isStarted());
  EXPECT_FALSE(self.registry.isStarted());
  EXPECT_FALSE(claim->isHeld());
  EXPECT_EQ(withdrawn, 1);
  coordinator.stop();  // not started: only a trace
  EXPECT_EQ(presenceCleared, 1);
}

// The coordinator is not started here, yet the events go out: publishing needs only a running bus.
TEST_F(MultiInstanceCoordinatorTest, SavedFilesAreAnnouncedRelativeToTheirProject) {
  testing::EventInbox inbox;
  sibling.bus.subscribe(CrossProcessBusTopicGroup::project, inbox.handler());
  coordinator.publishSavedFile("/P/Shop/Tests/a.json", "/P/Shop");
  coordinator.publishSavedFile("/P/Shop", "/P/Shop");           // the folder itself: nothing
  coordinator.publishSavedFile("/P/Other/a.json", "/P/Shop");   // outside: nothing
  // "/P/Shopping" begins with the text "/P/Shop" but is another folder, so the comparison must go
  // by whole path components.
  coordinator.publishSavedFile("/P/Shopping/a.json", "/P/Shop");
  coordinator.publishSavedFileBelowRoot("/P/Blog/suites.json", "/P");
  // Only the first folder below the root names the project: "/P/Blog/x/y.json" gives "/P/Blog" and
  // "x/y.json". The root's trailing slash makes no difference.
  coordinator.publishSavedFileBelowRoot("/P/Blog/x/y.json", "/P/");
  coordinator.publishSavedFileBelowRoot("/P/top.json", "/P");    // directly in the root: nothing
  self.bus.publish(Event::projectPresenceChanged("end"));
  // Three of the seven calls publish and the closing event is the fourth, so an unwanted one would
  // show up in the list.
  ASSERT_TRUE(inbox.waitFor(4));
  EXPECT_EQ(inbox.events(), (std::vector{Event::projectSavedFile("/P/Shop", "Tests/a.json"),
                                         Event::projectSavedFile("/P/Blog", "suites.json"),
                                         Event::projectSavedFile("/P/Blog", "x/y.json"),
                                         Event::projectPresenceChanged("end")}));
}

}  // namespace
}  // namespace quarnel::instances
