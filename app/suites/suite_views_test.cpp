/*
 * Runs the suite view models against a real suite service, with a temporary home, a clock that
 * advances by itself and a main executor the test drives by hand. The tests build suites and
 * memberships through the service, call the forms, panel, menus and tab bar as an interface would,
 * and then check both the texts and looks they return and what the service holds afterwards.
 * Models that keep only a reference to the service see later changes; forms that hold a copy of a
 * suite have to be built from a fresh one.
 */
#include <gtest/gtest.h>

#include "app/history/history_storage.hpp"
#include "app/history/testing/history_fixtures.hpp"
#include "app/suites/hierarchical_test_menu_items.hpp"
#include "app/suites/suite_analytics_panel.hpp"
#include "app/suites/suite_membership_controls.hpp"
#include "app/suites/suite_sheets.hpp"
#include "app/suites/suite_tab_bar.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::suites {
namespace {

namespace fs = std::filesystem;
using history::testing::at;
using history::testing::minutesAfter;
using C = Tint::Colour;

// Member order matters: the service is given the executor, storage and bus declared above it, and
// its clock callback uses a member too. Members are destroyed in reverse, so the service goes
// before what it points to.
class SuiteViewsTest : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  quarnel::testing::ManualExecutor main;
  SuiteStorage storage{{}, {}};
  base::Date clock = at("2026-01-01T00:00:00Z");
  quarnel::testing::LocalBus bus;
  // Each call of the time callback moves the clock on by one second, so no two readings are equal;
  // the first gives 00:00:01.
  SuiteService service{{&main, &storage, &bus.bus,
                        [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                        [this] { return clock += std::chrono::seconds(1); }}};

  // The project is set before any test body runs, so the suites are created within it.
  void SetUp() override { service.setProject(project); }
  Suite create(const std::string& name, const std::optional<base::Uuid>& parent = std::nullopt) {
    // The result is dereferenced directly, so this helper is only for creations that must succeed;
    // the tests of blank names go through the forms instead.
    return *service.createSuite(name, std::nullopt, parent);
  }
  // Tests made without an index all share 0, so their order then depends on the list they are
  // passed in.
  static model::TestPtr test(const std::string& name, std::int64_t index = 0) {
    return model::Test::make(base::Uuid::random(), name, {}, index);
  }
};

TEST(SuiteAnalyticsTexts, ColoursAndDurations) {
  struct RateCase {
    double rate;
    C want;
  };
  // The limits belong to the better colour: exactly 0.9 is green and exactly 0.7 is orange, while
  // 0.69 is already red.
  for (auto [rate, want] : std::vector<RateCase>{{1, C::green}, {0.9, C::green}, {0.7, C::orange}, {0.69, C::red}, {0, C::red}}) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(passRateColour(rate), want);
  }
  struct DurationCase {
    double seconds;
    const char* want;
  };
  // Under a minute the seconds are rounded, so 59.6 gives "60s" and not "1:00". From 60 on the
  // fraction is dropped, so 125.7 gives 2:05, and minutes run past 59 instead of turning into
  // hours.
  for (auto [seconds, want] : std::vector<DurationCase>{{42.3, "42s"}, {59.6, "60s"}, {60, "1:00"}, {125.7, "2:05"}, {3600, "60:00"}}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(formatRecentRunDuration(seconds), want);
  }
  EXPECT_EQ(percentText(0.666), "67%");
  EXPECT_EQ(statusColour(history::TestRunStatus::cancelled), C::gray);
}

// With neither tests nor runs, the averages have nothing to divide by and must come out as plain
// zeros. The 0% rate is coloured red like any other low rate.
TEST_F(SuiteViewsTest, AnalyticsPanelOfAnEmptySuite) {
  auto suite = create("Smoke");
  std::vector<std::string> tracked;
  SuiteAnalyticsPanel panel(service, suite, {}, project, [] { return base::Date{}; },
                            {{}, {}, {}, [&](std::string_view screen) { tracked.emplace_back(screen); }});
  panel.onAppear();
  EXPECT_EQ(tracked, std::vector<std::string>{"suite_analytics"});
  EXPECT_EQ(panel.headerCountText(), "0 tests");
  auto cards = panel.statCards();
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].value, "0");
  EXPECT_EQ(cards[1].value, "0%");
  EXPECT_EQ(cards[1].tint.colour, C::red);
  EXPECT_EQ(cards[2].value, "0s");
  EXPECT_EQ(cards[3].value, "Never");
  EXPECT_EQ(panel.testsEmptyText(), "No tests in this suite");
  EXPECT_EQ(panel.recentEmptyText(), "No test runs yet");
  EXPECT_EQ(panel.resetMessage(),
            "This will permanently delete all run history, cost estimations, and capture recordings for all 0 tests in "
            "'Smoke'. This action cannot be undone.");
}

TEST_F(SuiteViewsTest, AnalyticsPanelOrdersTestsAndShowsFifteenRecentRuns) {
  // Three kinds of history are set up: A with many runs, B with none and C with a single run.
  auto suite = create("Smoke");
  auto a = test("A"), b = test("B"), c = test("C");
  for (const auto& t : {a, b, c}) service.addTests(t->id(), suite.id);
  history::HistoryStorage history;
  auto start = at("2026-03-04T05:00:00Z");
  // Eighteen runs of A at minutes 0 to 17 and one of C at minute 30 make 19, more than the 15 rows
  // the panel shows. C's run is the newest, so it has to come first.
  for (int i = 0; i < 18; ++i)
    history.saveRun(history::testing::run(a->id(), history::TestRunStatus::passed, minutesAfter(start, i)), project);
  history.saveRun(history::testing::run(c->id(), history::TestRunStatus::passed, minutesAfter(start, 30)), project);
  std::vector<std::string> selected;
  std::vector<base::Uuid> resets;
  // The panel's clock stands at minute 31, one minute after the last run, so no run lies in the
  // future.
  SuiteAnalyticsPanel panel(service, suite, {a, b, c}, project, [&] { return minutesAfter(start, 31); },
                            {{}, [&](const model::TestPtr& t) { selected.push_back(t->name()); },
                             [&](const base::Uuid& id, std::function<void()> done) {
                               resets.push_back(id);
                               // The history has to be gone before done is called, because done
                               // makes the panel reload; the other way round it would count the
                               // old runs again.
                               history.deleteAllHistory(project);
                               done();
                             },
                             {}});
  panel.onAppear();
  auto stats = panel.sortedTestStats();
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0].testName, "B");  // no runs: rate 0, first
  EXPECT_EQ(stats[1].testName, "A");  // equal rates keep the list order
  EXPECT_EQ(stats[2].testName, "C");
  panel.selectTest(stats[0]);
  EXPECT_EQ(selected, std::vector<std::string>{"B"});
  auto rows = panel.recentRunRows();
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_EQ(rows[0].testName, "C");
  EXPECT_EQ(rows[0].statusColour, C::green);

  // Asking for the reset only raises the confirmation; the callback runs on confirming, which also
  // lowers the flag.
  panel.requestReset();
  EXPECT_TRUE(panel.showResetConfirmation);
  panel.confirmReset();
  EXPECT_FALSE(panel.showResetConfirmation);
  EXPECT_EQ(resets, std::vector<base::Uuid>{suite.id});
  EXPECT_EQ(panel.viewModel().totalRuns.value(), 0);  // reloaded after the reset
}

TEST_F(SuiteViewsTest, SheetIdsNamesAndDefaultColour) {
  auto suite = create("Smoke");
  EXPECT_EQ((SuiteManagementSheet{SuiteManagementSheet::Create{}}).id(), "create");
  EXPECT_EQ((SuiteManagementSheet{SuiteManagementSheet::Edit{suite}}).id(), "edit-" + suite.id.string());
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((SuiteManagementSheet{SuiteManagementSheet::Delete{suite, 2}}).id(), "delete-" + suite.id.string());

  CreateSuiteForm form;
  std::vector<std::string> tracked;
  form.onAppear(service, [&](std::string_view screen) { tracked.emplace_back(screen); });
  EXPECT_EQ(form.selectedColor, SuiteColor::amber);  // coral is taken
  EXPECT_EQ(tracked, std::vector<std::string>{"suite_management"});
  EXPECT_EQ(form.previewText(), "Suite Name");
  // Spaces alone count as blank for the button, which trims the name, but not for the preview,
  // which falls back to its placeholder only when the text is completely empty.
  form.suiteName = "   ";
  EXPECT_FALSE(form.canCreate());
  EXPECT_FALSE(form.primaryButtonHex());
  EXPECT_EQ(form.previewText(), "   ");
  EXPECT_FALSE(form.create(service));
  form.suiteName = "  Smoke \n";
  EXPECT_EQ(form.primaryButtonHex(), "FFB347");
  ASSERT_TRUE(form.create(service));
  auto suites = service.suites();
  ASSERT_EQ(suites.size(), 2u);
  EXPECT_EQ(suites[1].name, "Smoke");  // trimmed, and a second suite of that name is fine
  // The form keeps its chosen colour after creating, so amber, second in the palette, is still
  // marked although a suite now uses it.
  auto swatches = form.swatches();
  ASSERT_EQ(swatches.size(), 18u);
  EXPECT_TRUE(swatches[1].selected);
  EXPECT_EQ(swatches[1].help, "Amber");
}

// Covers both sides of the nesting rule: a suite with sub-suites stays at the top level, while one
// without them can be moved under a parent and out again.
TEST_F(SuiteViewsTest, EditSheetKeepsTheNestingRule) {
  auto top = create("Top");
  auto sub = create("Sub", top.id);
  auto other = create("Other");
  // This colour is not in the palette, so no swatch may be marked, and saving the form must not
  // replace it with a palette colour.
  service.updateSuite(other.id, std::nullopt, std::string("abcdef"));

  EditSuiteForm parentForm(*service.suite(top.id));
  parentForm.onAppear();
  EXPECT_FALSE(parentForm.showsParentPicker(service));
  parentForm.suiteName = "Renamed";
  // Sets a parent although the picker is hidden. Saving must leave out the parent yet still store
  // the new name and report success.
  parentForm.selectedParentId = other.id;
  ASSERT_TRUE(parentForm.save(service));
  EXPECT_EQ(service.suite(top.id)->name, "Renamed");
  EXPECT_FALSE(service.suite(top.id)->parentId);

  // Reads the suite again from the service, since the local copy was taken before the colour
  // changed and the form works on the copy it is given.
  EditSuiteForm foreign(*service.suite(other.id));
  foreign.onAppear();
  for (const auto& swatch : foreign.swatches()) EXPECT_FALSE(swatch.selected);
  EXPECT_EQ(foreign.primaryButtonHex(), "abcdef");
  foreign.selectedParentId = top.id;
  ASSERT_TRUE(foreign.save(service));
  EXPECT_EQ(service.suite(other.id)->parentId, top.id);
  EXPECT_EQ(service.suite(other.id)->colorHex, "abcdef");

  EditSuiteForm subForm(*service.suite(sub.id));
  subForm.onAppear();
  EXPECT_EQ(subForm.selectedParentId, top.id);
  // An empty parent id is a real choice here: saving it moves the sub-suite back to the top level.
  subForm.selectedParentId.reset();
  subForm.save(service);
  EXPECT_FALSE(service.suite(sub.id)->parentId);
  subForm.suiteName.clear();
  EXPECT_FALSE(subForm.save(service));
}

TEST_F(SuiteViewsTest, DeleteConfirmationTexts) {
  auto suite = create("Smoke");
  DeleteSuiteConfirmation none(suite, 0);
  EXPECT_EQ(none.height(), 260);
  EXPECT_FALSE(none.showsDeleteTestsToggle());
  none.deleteTests = true;  // no switch is shown: cannot be sent
  std::vector<bool> answers;
  none.confirm([&](bool deleteTests) { answers.push_back(deleteTests); });

  DeleteSuiteConfirmation three(suite, 3);
  EXPECT_EQ(three.height(), 340);
  EXPECT_EQ(three.toggleDetailText(), "Tests will be moved to \"All\" (no suite)");
  EXPECT_EQ(three.confirmTitle(), "Delete Suite");
  three.deleteTests = true;
  EXPECT_EQ(three.toggleDetailText(), "\u26A0\uFE0F 3 tests will be permanently deleted");
  EXPECT_EQ(three.toggleBlockBackground(), (Tint{C::orange, 0.1}));
  EXPECT_EQ(three.confirmTitle(), "Delete Suite & Tests");
  three.confirm([&](bool deleteTests) { answers.push_back(deleteTests); });
  // The first answer is false although the flag had been set to true, because with 0 tests the
  // toggle is not shown. With 3 tests the flag passes through.
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
  EXPECT_EQ(DeleteSuiteConfirmation(suite, 1).countText(), "(1 tests)");
}

TEST_F(SuiteViewsTest, ParentPickerOffersOnlyOtherTopLevelSuites) {
  SuiteParentPicker empty(service, std::nullopt);
  // Even without any suites the top-level entry is there, and it is checked because no parent is
  // selected.
  EXPECT_EQ(empty.entries(std::nullopt).size(), 1u);
  EXPECT_TRUE(empty.entries(std::nullopt)[0].checked);
  EXPECT_FALSE(empty.hasDivider());

  auto a = create("A");
  auto sub = create("A1", a.id);
  auto b = create("B");
  SuiteParentPicker editingA(service, a.id);
  // A is left out as the edited suite and A1 because it is a sub-suite, which leaves the top-level
  // entry and B. The selected A1 matches neither, so nothing is checked, not even "None
  // (top-level)".
  auto entries = editingA.entries(sub.id);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].title, "B");
  for (const auto& entry : entries) EXPECT_FALSE(entry.checked);
  EXPECT_EQ(editingA.label(sub.id).text, "A1");  // a sub-suite still labels the control
  // An id that belongs to no suite falls back to the top-level label, without a colour.
  EXPECT_EQ(editingA.label(base::Uuid::random()).text, "None (top-level)");
  EXPECT_FALSE(editingA.label(base::Uuid::random()).colorHex);
  EXPECT_EQ(SuiteParentPicker(service, std::nullopt).eligibleParents().size(), 2u);
  (void)b;
}

TEST_F(SuiteViewsTest, TabBarSelectionRowsAndLooks) {
  auto parent = create("Checkout");
  auto child = create("Cards", parent.id);
  auto lone = create("Lone");
  auto ghost = create("Ghost");
  auto a = test("A"), b = test("B");
  service.addTests(a->id(), parent.id);
  service.addTests(a->id(), child.id);
  service.addTests(b->id(), child.id);
  service.addTests(b->id(), lone.id);
  // The only member of this suite is an id the bar has no test for, so its count is 0 and its tab
  // is drawn and treated as empty.
  service.addTests(base::Uuid::random(), ghost.id);
  // The empty braces leave the callbacks unset; this test needs only selection and looks.
  SuiteTabBar bar(service, main, {a, b}, {});

  EXPECT_FALSE(bar.showsSecondRow());
  EXPECT_EQ(bar.allTabLook().count, 2);
  EXPECT_EQ(bar.testCount(parent), 2);  // A once, though in the parent and its sub-suite
  auto ghostLook = bar.suiteTabLook(ghost);
  EXPECT_FALSE(ghostLook.enabled);
  EXPECT_EQ(ghostLook.contentOpacity, 0.3);
  EXPECT_EQ(ghostLook.fill, (Tint{C::suite, 0.04}));
  bar.tapSuite(ghost);
  EXPECT_FALSE(service.selectedSuiteId.value());

  // Tapped twice on purpose: without sub-suites there is nothing to collapse, so the second tap
  // must not clear the selection.
  bar.tapSuite(lone);
  bar.tapSuite(lone);
  EXPECT_EQ(service.selectedSuiteId.value(), lone.id);
  EXPECT_FALSE(bar.showsSecondRow());

  bar.tapSuite(parent);
  ASSERT_TRUE(bar.showsSecondRow());
  EXPECT_EQ(bar.suiteTabLook(parent).chevron, "chevron.down");
  EXPECT_EQ(bar.parentChipLook(parent).title, "All Checkout");
  EXPECT_EQ(bar.parentChipLook(parent).count, 2);
  // Selecting the sub-suite keeps its parent expanded and highlighted, which is what lets the next
  // tap on the parent collapse the row.
  bar.tapSuite(child);
  EXPECT_EQ(service.selectedSuiteId.value(), child.id);
  EXPECT_TRUE(bar.isHighlighted(parent));
  bar.tapSuite(parent);  // highlighted parent: back to "All"
  EXPECT_FALSE(service.selectedSuiteId.value());
  EXPECT_EQ(bar.suiteTabLook(parent).chevron, "chevron.right");

  // A drop target is marked even on an empty suite, which cannot be tapped but can still receive a
  // test.
  bar.setTargeted(ghost, true);
  EXPECT_EQ(bar.suiteTabLook(ghost).borderWidth, 2);
  EXPECT_EQ(bar.suiteTabLook(ghost).scale, 1.05);
  bar.setTargeted(lone, false);  // leaving any tab clears the marker
  EXPECT_FALSE(bar.isDropTargeted);
}

TEST_F(SuiteViewsTest, DroppingATestOnATabAddsTheFirstOnTheMainExecutor) {
  auto suite = create("Smoke");
  auto a = test("A"), b = test("B");
  SuiteTabBar bar(service, main, {a, b}, {});
  EXPECT_FALSE(bar.handleDrop(suite, {}));
  // An unreadable payload is still reported as accepted, but it posts no task, so it adds nothing
  // when the executor runs below.
  EXPECT_TRUE(bar.handleDrop(suite, {"not json"}));
  EXPECT_TRUE(bar.handleDrop(suite, {model::TestDragObject::forTest(*a).payload(), model::TestDragObject::forTest(*b).payload()}));
  EXPECT_TRUE(service.testIds(suite.id).empty());  // not yet: the change waits for the main executor
  // Runs the posted task. Only A arrives, because the second payload of the same drop is ignored.
  main.runDue();
  EXPECT_EQ(service.testIds(suite.id), std::set<base::Uuid>{a->id()});
}

TEST_F(SuiteViewsTest, MembershipMenuAndBadges) {
  auto testId = base::Uuid::random();
  // Built before any suite exists and used again after some are created: the menu reads the
  // service at each call, so its groups are current.
  SuiteMembershipMenu menu(service, testId);
  EXPECT_TRUE(menu.showsNoSuitesText());
  auto checkout = create("Checkout");
  auto smoke = create("Smoke", checkout.id);
  auto gone = create("Gone");
  auto groups = menu.groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_TRUE(groups[0].isSubmenu);
  ASSERT_EQ(groups[0].subSuites.size(), 1u);
  menu.toggleMembership(groups[0].subSuites[0]);
  EXPECT_TRUE(service.isTestInSuite(testId, smoke.id));
  EXPECT_FALSE(service.isTestInSuite(testId, checkout.id));  // the parent is its own entry
  EXPECT_TRUE(menu.groups()[0].subSuites[0].member);
  service.addTests(testId, gone.id);
  // The test was a member of this suite, so the single badge expected below also shows that a
  // deleted suite leaves no badge behind.
  service.deleteSuite(gone.id, false, {}, {});

  SuiteBadgesRow fixed(service, testId, false);
  auto badges = fixed.badges();
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(SuiteBadgesRow::badgeText(badges[0]), "Checkout / Smoke");
  EXPECT_FALSE(badges[0].removable);
  fixed.select(badges[0]);
  // Selecting a badge sets the same selected id the tab bar reads, even on a row whose badges
  // cannot be removed.
  EXPECT_EQ(service.selectedSuiteId.value(), smoke.id);
  SuiteBadgesRow removable(service, testId, true);
  removable.remove(removable.badges()[0]);
  EXPECT_TRUE(removable.badges().empty());
}

TEST_F(SuiteViewsTest, HierarchicalMenuGroupsTestsLikeTheSuites) {
  // The indexes run against the list order, so sorting shows: D has 0, B and C share 1, and A has
  // 2.
  auto a = test("A", 2), b = test("B", 1), c = test("C", 1), d = test("D", 0);
  // The three placeholders in the name are what the "(3 params)" text counts.
  b->setName("B $user $pass $code");
  auto flat = HierarchicalTestMenuItems(service, {a, b, c, d}, a->id()).entries();
  ASSERT_EQ(flat.flat.size(), 4u);
  EXPECT_EQ(flat.flat[0].name, "D");
  EXPECT_EQ(flat.flat[1].parameterText, "(3 params)");  // equal index keeps the list order
  EXPECT_EQ(flat.flat[2].name, "C");
  EXPECT_TRUE(flat.flat[3].checked);

  auto parent = create("Parent");
  auto sub = create("Sub", parent.id);
  auto single = create("Single");
  auto empty = create("Empty");
  service.addTests(a->id(), parent.id);
  service.addTests(a->id(), sub.id);  // in a parent and its sub-suite: under the sub-suite only
  service.addTests(b->id(), parent.id);
  service.addTests(a->id(), single.id);
  // As its only member is an unknown id, this suite still gets a submenu, but one that says it has
  // no tests.
  service.addTests(base::Uuid::random(), empty.id);
  auto grouped = HierarchicalTestMenuItems(service, {a, b, c, d}, a->id()).entries();
  // Only the top-level suites become submenus; Sub appears inside Parent's.
  ASSERT_EQ(grouped.submenus.size(), 3u);
  const auto& parentMenu = grouped.submenus[0];
  ASSERT_EQ(parentMenu.subSuites.size(), 1u);
  EXPECT_EQ(parentMenu.subSuites[0].rows[0].name, "A");
  EXPECT_TRUE(parentMenu.subSuites[0].rows[0].checked);
  // Only B is left among the parent's own rows, as A is listed under Sub.
  ASSERT_EQ(parentMenu.rows.size(), 1u);
  EXPECT_TRUE(parentMenu.dividerBeforeRows);
  EXPECT_TRUE(grouped.submenus[1].rows[0].checked);  // A in two suites: both checked
  EXPECT_TRUE(grouped.submenus[2].showsNoTests);
  ASSERT_TRUE(grouped.unassigned);
  // C and D are in no suite. D comes first because its index 0 is lower than C's 1, although C
  // precedes it in the list.
  ASSERT_EQ(grouped.unassigned->rows.size(), 2u);
  EXPECT_EQ(grouped.unassigned->rows[0].name, "D");
  (void)sub;
}

}  // namespace
}  // namespace quarnel::suites
