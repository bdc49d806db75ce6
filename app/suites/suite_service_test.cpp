/*
 * Checks the suite service against a real suites file under a temporary home, with an executor
 * driven by hand. Most tests share a fixture in which the storage callback counts saves and the
 * clock moves on with each reading, so a test can tell a refused change from a written one. They
 * change suites through the service, then read its published lists, its notice or the file itself.
 * The last test joins two services through separate buses over one folder, to follow a save from
 * one instance to a reload in the other.
 */
#include "app/suites/suite_service.hpp"

#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/testing/history_fixtures.hpp"
#include "app/instances/distributed_notification_center.hpp"
#include "app/instances/instance_identity.hpp"
#include "app/instances/project_presence_registry.hpp"
#include "app/suites/suite_texts.hpp"
#include "base/files.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::suites {
namespace {

namespace fs = std::filesystem;
using history::testing::at;

// Member order matters here: the service takes pointers to the executor, the storage and the bus,
// and its callbacks use the clock and the counts. All of these are declared before it, so they are
// built first and destroyed last.
class SuiteServiceTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  quarnel::testing::ManualExecutor main;
  int saves = 0;
  std::vector<std::int64_t> createdCounts;
  // The callback stands where the application would announce a saved file. Tests compare `saves`
  // before and after a call to prove that nothing was written.
  SuiteStorage storage{[this](const fs::path&, const fs::path&) { ++saves; }, {}};
  // Each reading adds a second before it is returned, so the first is 00:00:01 and no two suites
  // share a creation date. That keeps their order definite when a load sorts by date.
  base::Date clock = at("2026-01-01T00:00:00Z");
  quarnel::testing::LocalBus bus;
  SuiteService service{{&main, &storage, &bus.bus,
                        [this](environment::AnalyticsEvent event, const environment::AnalyticsProperties& properties) {
                          // Other events are ignored. The lookup and the typed read both throw if
                          // the event lacks a 64-bit integer `suite_count`, so a changed property
                          // fails the test.
                          if (event == environment::AnalyticsEvent::suiteCreated)
                            createdCounts.push_back(std::get<std::int64_t>(properties.at("suite_count")));
                        },
                        [this] { return clock += std::chrono::seconds(1); }}};

  // The project has no suites file yet, so each test starts from an empty, unblocked state.
  void SetUp() override { service.setProject(project); }
  // Dereferences the result, so it may be called only while changes are allowed; the test of
  // refused changes calls the service directly.
  Suite create(const std::string& name, const std::optional<base::Uuid>& parent = std::nullopt) {
    return *service.createSuite(name, std::nullopt, parent);
  }
  static model::TestPtr test(const std::string& name) { return model::Test::make(base::Uuid::random(), name, {}, 0); }
  static std::vector<std::string> names(const std::vector<Suite>& suites) {
    std::vector<std::string> out;
    for (const auto& suite : suites) out.push_back(suite.name);
    return out;
  }
};

// Each is part of what the service does; the one left out would be skipped in silence.
TEST_F(SuiteServiceTest, AServiceWithoutOneOfItsCollaboratorsIsRefused) {
  const SuiteService::Services whole{&main, &storage, &bus.bus,
                                     [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                                     [] { return base::Date{}; }};
  EXPECT_NO_THROW(SuiteService{whole});
  const std::vector<std::pair<std::string, std::function<void(SuiteService::Services&)>>> missing{
      {"mainExecutor", [](auto& given) { given.mainExecutor = nullptr; }},
      {"storage", [](auto& given) { given.storage = nullptr; }},
      {"bus", [](auto& given) { given.bus = nullptr; }},
      {"track", [](auto& given) { given.track = {}; }},
      {"now", [](auto& given) { given.now = {}; }},
  };
  for (const auto& [name, leaveOut] : missing) {
    // Each round starts again from the complete set, so exactly one member is missing and the
    // printed name tells which.
    auto given = whole;
    leaveOut(given);
    EXPECT_THROW(SuiteService{given}, std::invalid_argument) << name;
  }
}

TEST_F(SuiteServiceTest, NewSuitesTakeThePaletteInOrderAndFreedColoursReturn) {
  std::vector<Suite> made;
  // The palette has 18 colours, at indexes 0 to 17, so the nineteenth suite is the first to find
  // none free.
  for (int i = 0; i < 19; ++i) made.push_back(create("S" + std::to_string(i)));
  EXPECT_EQ(made[0].colorHex, "FF6B6B");
  EXPECT_EQ(made[1].colorHex, "FFB347");
  EXPECT_EQ(made[17].colorHex, "E0A92E");
  EXPECT_EQ(made[18].colorHex, "FF6B6B");  // all taken: coral again
  // The 18 suites left cover 17 colours, because the first one is used twice. Only the deleted
  // suite's colour is free, so the next suite must take it.
  service.deleteSuite(made[3].id, false, {}, {});
  EXPECT_EQ(create("again").colorHex, "6BCB77");
  EXPECT_EQ(createdCounts.front(), 1);
  // Deleting brought 19 suites down to 18 and "again" made it 19 once more, so the count includes
  // the suite just created.
  EXPECT_EQ(createdCounts.back(), 19);
  // A colour that is asked for is used as given, even though every palette colour is taken by now.
  EXPECT_EQ(service.createSuite("given", SuiteColor::sky, std::nullopt)->colorHex, "56CCF2");
  // The file holds every suite, in list order, and loads back the same.
  EXPECT_EQ(storage.load(project).suites, service.suites());
}

TEST_F(SuiteServiceTest, NestingIsOneLevelDeep) {
  auto top = create("Top");
  auto sub = create("Sub", top.id);
  EXPECT_EQ(sub.parentId, top.id);
  // A parent that cannot be used does not stop the creation; the suite is made at the top level
  // instead.
  EXPECT_FALSE(create("Under a sub-suite", sub.id).parentId);
  EXPECT_FALSE(create("Under nothing", base::Uuid::random()).parentId);

  auto other = create("Other");
  int before = saves;
  service.setParent(top.id, other.id);  // has a sub-suite: refused
  service.setParent(other.id, other.id);  // under itself: refused
  service.setParent(other.id, sub.id);    // under a sub-suite: refused
  service.setParent(other.id, std::nullopt);  // already top-level: nothing written
  EXPECT_EQ(saves, before);
  service.setParent(other.id, top.id);
  EXPECT_EQ(service.suite(other.id)->parentId, top.id);
  // It already has no parent, so this writes nothing and the move just above accounts for the
  // single extra save.
  service.setParent(top.id, std::nullopt);
  EXPECT_EQ(saves, before + 1);
  EXPECT_EQ(names(service.subSuites(top.id)), (std::vector<std::string>{"Sub", "Other"}));
}

TEST_F(SuiteServiceTest, DeletingASuiteHandsOnlyItsOwnTestsOverAndLiftsItsSubSuites) {
  auto top = create("Top");
  auto sub = create("Sub", top.id);
  auto a = test("A"), b = test("B"), c = test("C");
  service.addTests(a->id(), top.id);
  service.addTests(b->id(), top.id);
  service.addTests(c->id(), sub.id);
  service.selectedSuiteId.set(top.id);
  std::vector<std::string> deleted;
  // The callback removes memberships while the deletion is still under way, so the service has to
  // cope with its list changing between one test and the next.
  service.deleteSuite(top.id, true, {a, c}, [&](const model::TestPtr& t) {
    deleted.push_back(t->name());
    service.removeTest(t->id());
  });
  EXPECT_EQ(deleted, std::vector<std::string>{"A"});  // B has no test in the list; C is the sub-suite's
  EXPECT_FALSE(service.suite(top.id));
  EXPECT_FALSE(service.suite(sub.id)->parentId);
  // Lifting the sub-suite to the top level leaves its own memberships as they were.
  EXPECT_EQ(service.testIds(sub.id), std::set<base::Uuid>{c->id()});
  EXPECT_FALSE(service.selectedSuiteId.value());
  // B's membership goes too, although B was never handed to the callback: clearing the suite's
  // records does not depend on the list of tests.
  for (const auto& record : service.memberships.value()) EXPECT_NE(record.suiteId, top.id);
}

TEST_F(SuiteServiceTest, QueriesOverMemberships) {
  auto top = create("Top");
  auto sub = create("Sub", top.id);
  auto second = create("Second");
  auto a = test("A"), b = test("B"), c = test("C"), d = test("D");
  service.addTests(c->id(), top.id);
  service.addTests(a->id(), sub.id);
  service.addTests(a->id(), second.id);
  service.addTests(b->id(), second.id);
  EXPECT_EQ(service.suitesContaining(a->id()), (std::vector<std::string>{"Sub", "Second"}));
  // A counts through the sub-suite and C directly; B is left out because it is only in the
  // unrelated suite.
  EXPECT_EQ(service.testIdsIncludingSubSuitesSet(top.id), (std::set<base::Uuid>{a->id(), c->id()}));
  EXPECT_TRUE(service.isTestInSuite(b->id(), second.id));
  EXPECT_EQ(service.unassignedTestIds({a->id(), d->id()}), std::set<base::Uuid>{d->id()});

  service.selectedSuiteId.set(top.id);
  // D is in no suite and B only in the second, so C and A remain, in the order they were passed.
  std::vector<model::TestPtr> shown = service.testsInSelectedSuite({d, c, b, a});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->name(), "C");  // the given order, not the set's
  EXPECT_EQ(shown[1]->name(), "A");

  // With `deleteTests` false only the link to this suite goes, and A stays in its other suite.
  service.deleteSuite(sub.id, false, {}, {});
  EXPECT_EQ(service.suitesContaining(a->id()), std::vector<std::string>{"Second"});
  int before = saves;
  service.removeTest(d->id());  // in no suite: nothing written
  EXPECT_EQ(saves, before);
}

TEST_F(SuiteServiceTest, AThirdLevelReadFromAFileIsNotVisited) {
  auto a = base::Uuid::random(), b = base::Uuid::random(), c = base::Uuid::random();
  auto top = history::testing::uuidNumber(1), mid = history::testing::uuidNumber(2), low = history::testing::uuidNumber(3);
  SuiteData data;
  // Out of creation order on disk: shown sorted after a load.
  data.suites = {{low, "Low", "FF6B6B", at("2025-01-03T00:00:00Z"), mid},
                 {top, "Top", "FF6B6B", at("2025-01-01T00:00:00Z"), std::nullopt},
                 {mid, "Mid", "FF6B6B", at("2025-01-02T00:00:00Z"), top}};
  data.memberships = {{top, {a}}, {mid, {b}}, {low, {c}}};
  // Writes past the service, which would refuse to nest this deep itself. The published lists
  // change only with the reload that follows.
  storage.save(data, project);
  service.reload();
  EXPECT_EQ(names(service.suites()), (std::vector<std::string>{"Top", "Mid", "Low"}));
  // The walk goes from the top suite to its direct sub-suites and stops, so the test held by the
  // lowest suite is missing from the result.
  EXPECT_EQ(service.testIdsIncludingSubSuitesSet(top), (std::set<base::Uuid>{a, b}));
}

TEST_F(SuiteServiceTest, WithoutAProjectChangesStayInMemory) {
  service.setProject(std::nullopt);
  int before = saves;
  auto suite = create("Memory only");
  EXPECT_TRUE(service.suite(suite.id));
  EXPECT_EQ(saves, before);
  // The project was left before any change was made, so not even its own file was created.
  EXPECT_FALSE(fs::exists(SuiteStorage::suitesFile(project)));
}

TEST_F(SuiteServiceTest, ADamagedFileIsKeptAndEveryChangeIsRefusedWithItsReasonUntilAReloadSucceeds) {
  const std::string garbled = "{\"suites\":[";
  auto capture = std::make_shared<quarnel::testing::CapturingLogSink>();
  // The log sink is shared by the whole process, so the earlier one is kept and put back below.
  auto previous = base::setLogSink(capture);
  // No save has happened yet, so the folder has to be made before the damaged file can be put in
  // it.
  fs::create_directories(project / "Suites");
  base::writeFileAtomically(SuiteStorage::suitesFile(project), garbled);
  service.reload();
  EXPECT_TRUE(service.savingBlocked());
  ASSERT_TRUE(service.storageNotice.value());
  EXPECT_EQ(*service.storageNotice.value(), SuiteStorageTexts::unreadable);

  // A whole session of changes: none is kept in memory to shadow the file, each is told.
  auto id = base::Uuid::random();
  EXPECT_FALSE(service.createSuite("Would replace the file", SuiteColor::coral, std::nullopt));
  service.addTests(base::Uuid::random(), id);
  service.updateSuite(id, "Renamed", std::nullopt);
  service.setParent(id, std::nullopt);
  EXPECT_TRUE(service.suites().empty());
  EXPECT_TRUE(service.memberships.value().empty());
  // The notice has moved on from the unreadable file to the refused change.
  EXPECT_EQ(*service.storageNotice.value(), SuiteStorageTexts::changeRefused);
  service.setProject(std::nullopt);
  base::setLogSink(previous);
  // Neither the refused changes nor leaving the project may write, so the damaged bytes must still
  // be there exactly.
  EXPECT_EQ(*base::readFile(SuiteStorage::suitesFile(project)), garbled);
  EXPECT_NE(capture->lines().find("[TestSuites] \u26A0\uFE0F [SuiteService] Suite change refused: "), std::string::npos)
      << capture->lines();

  fs::remove(SuiteStorage::suitesFile(project));  // repaired by removal: the next load lifts the refusal
  // The project was set to none above, so this counts as a change of project and loads again. A
  // missing file loads as an empty list, not as an unreadable one.
  service.setProject(project);
  EXPECT_FALSE(service.savingBlocked());
  EXPECT_FALSE(service.storageNotice.value());
  create("Saved");
  EXPECT_EQ(names(storage.load(project).suites), std::vector<std::string>{"Saved"});
}

TEST_F(SuiteServiceTest, AFailedSaveIsToldAndTheNextChangeSavesAgain) {
  create("First");
  // A file where the folder should be: the write cannot happen.
  fs::remove_all(project / "Suites");
  base::writeFileAtomically(project / "Suites", "not a folder");
  create("Second");
  ASSERT_TRUE(service.storageNotice.value());
  EXPECT_EQ(*service.storageNotice.value(), SuiteStorageTexts::saveFailed);
  // A failed write does not undo the change: the suite stays in memory, unlike one refused because
  // the file could not be read.
  EXPECT_EQ(service.suites().size(), 2u);

  fs::remove(project / "Suites");
  create("Third");
  EXPECT_FALSE(service.storageNotice.value());
  // Each save writes the whole state, so the third change also brings the second suite to disk.
  EXPECT_EQ(names(storage.load(project).suites), (std::vector<std::string>{"First", "Second", "Third"}));
}

TEST(SuiteServiceAcrossInstances, ASaveInOneInstanceReloadsTheOtherOverTheBus) {
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  fs::path otherProject = home.root() / "Projects" / "Other";
  // Both instances live in this process and share its number, so their identities are told apart
  // by id.
  auto aIdentity = instances::InstanceIdentity::make(::getpid());
  auto bIdentity = instances::InstanceIdentity::make(::getpid());
  instances::DistributedNotificationCenter aCenter{home.root() / "Bus", aIdentity.id.string()};
  instances::DistributedNotificationCenter bCenter{home.root() / "Bus", bIdentity.id.string()};
  instances::CrossProcessBus aBus{aCenter, aIdentity};
  instances::CrossProcessBus bBus{bCenter, bIdentity};
  aBus.start();
  bBus.start();
  // What the coordinator announces for a saved file of a project folder.
  auto announceOn = [](instances::CrossProcessBus& bus) {
    return [&bus](const fs::path& file, const fs::path& folder) {
      // Both paths are standardised first so that the root is a true prefix of the file. For a
      // root "/p/Shop" and a file "/p/Shop/Suites/x", cutting the root's length plus one for the
      // slash leaves "Suites/x".
      auto root = instances::ProjectPresenceRegistry::standardizedPath(folder);
      auto path = instances::ProjectPresenceRegistry::standardizedPath(file);
      bus.publish(instances::CrossProcessBusEvent::projectSavedFile(root, path.substr(root.size() + 1)));
    };
  };
  SuiteStorage aStorage{announceOn(aBus), {}};
  SuiteStorage bStorage{announceOn(bBus), {}};
  quarnel::testing::ManualExecutor aMain, bMain;
  auto now = [] { return base::Date{}; };
  auto untracked = [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {};
  SuiteService a{{&aMain, &aStorage, &aBus, untracked, now}};
  SuiteService b{{&bMain, &bStorage, &bBus, untracked, now}};
  a.setProject(project);
  b.setProject(project);

  a.createSuite("From A", std::nullopt, std::nullopt);
  // The reload is posted to b's executor, so nothing changes in b until that executor is run here.
  ASSERT_TRUE(bMain.runUntil([&] { return b.suites().size() == 1; }));
  EXPECT_EQ(b.suites()[0].name, "From A");

  // A save of another project's suites file does not reload: b's list, set aside by hand, is
  // only replaced by the reload that a's next save brings (one sender's events keep their order).
  b.suitesList.set({Suite{base::Uuid::random(), "marker", "FF6B6B", {}, std::nullopt}});
  std::vector<std::size_t> seen;
  auto watching = b.suitesList.subscribe([&](const std::vector<Suite>& suites) { seen.push_back(suites.size()); });
  SuiteService elsewhere{{&aMain, &aStorage, &aBus, untracked, now}};
  elsewhere.setProject(otherProject);
  elsewhere.createSuite("Elsewhere", std::nullopt, std::nullopt);
  a.createSuite("Second from A", std::nullopt, std::nullopt);
  ASSERT_TRUE(bMain.runUntil([&] { return b.suites().size() == 2; }));
  // A reload set off by the other project would have added an entry of its own, so a single entry
  // proves that only a's save was acted on.
  EXPECT_EQ(seen, std::vector<std::size_t>{2});
  EXPECT_EQ(b.suites()[1].name, "Second from A");
  // The saving instance hears nothing of its own.
  aMain.runDue();
  EXPECT_EQ(a.suites().size(), 2u);
}

}  // namespace
}  // namespace quarnel::suites
