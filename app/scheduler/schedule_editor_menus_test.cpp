/*
 * Checks the editor menus against a real SuiteService working in a temporary home, so the grouping
 * is exercised together with the translation into entries. The fixture builds a small project
 * before each test, and the tests compare titles in display order, then look at single entries for
 * kind, value, colour and checkmark. Cases cover the grouped test menu, the flat one, the suite
 * menu and its closed label.
 */
#include "app/scheduler/schedule_editor_menus.hpp"

#include <gtest/gtest.h>

#include "app/suites/suite_service.hpp"
#include "testing/instances/local_bus.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::scheduler {
namespace {

using MenuKind = EditorMenuEntry::Kind;

// A project with a parent suite "Checkout" (sub-suite "Cards", one direct test), a childless
// suite "Smoke" without tests, and a test in no suite.
class EditorMenus : public ::testing::Test {
 protected:
  // The project is set before any suite is created, and Checkout comes before Cards because Cards
  // needs its id as parent. The test is renamed last, after it was added to its suites, so the
  // expected titles show that the menu reads the current name.
  void SetUp() override {
    service.setProject(home.root() / "Projects" / "Shop");
    checkout = *service.createSuite("Checkout", std::nullopt, std::nullopt);
    cards = *service.createSuite("Cards", std::nullopt, checkout.id);
    smoke = *service.createSuite("Smoke", std::nullopt, std::nullopt);
    service.addTests(payByCard->id(), cards.id);
    service.addTests(payByCard->id(), checkout.id);  // listed under the sub-suite only
    service.addTests(applyCoupon->id(), checkout.id);
    payByCard->setName("Pay by card $card");
  }

  // Flattens one level only; nested entries need a call of their own. A divider has an empty
  // title, so it is written as "---" to make its position visible in the comparison.
  static std::vector<std::string> titles(const std::vector<EditorMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.kind == MenuKind::divider ? "---" : entry.title);
    return out;
  }

  quarnel::testing::TemporaryHome home;
  quarnel::testing::ManualExecutor main;
  suites::SuiteStorage storage{{}, {}};
  quarnel::testing::LocalBus bus;
  // The service is given the addresses of main, storage and bus, so it must stay declared after
  // them: members are built in this order and destroyed in reverse.
  suites::SuiteService service{{&main, &storage, &bus.bus,
                                [](environment::AnalyticsEvent, const environment::AnalyticsProperties&) {},
                                [] { return std::chrono::system_clock::now(); }}};
  projects::Suite checkout, cards, smoke;
  model::TestPtr payByCard = model::Test::make(base::Uuid::random(), "Pay by card", {}, 1);
  model::TestPtr applyCoupon = model::Test::make(base::Uuid::random(), "Apply coupon", {}, 0);
  model::TestPtr signIn = model::Test::make(base::Uuid::random(), "Sign in", {}, 2);
};

// Selects a test that belongs to both Cards and Checkout, and expects its checked row inside
// Cards, with only the coupon test among Checkout's direct rows.
TEST_F(EditorMenus, TheTestMenuGroupsTestsUnderTheirSuitesWithTheUnassignedLast) {
  auto entries = testMenuEntries(&service, {signIn, payByCard, applyCoupon}, payByCard->id());
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"\u2014 None \u2014", "Checkout", "Smoke", "---", "Unassigned"}));
  EXPECT_EQ(entries[0].value, std::nullopt);
  EXPECT_FALSE(entries[0].checked);

  const auto& checkoutMenu = entries[1];
  EXPECT_EQ(checkoutMenu.kind, MenuKind::submenu);
  EXPECT_EQ(checkoutMenu.colorHex, checkout.colorHex);
  EXPECT_EQ(titles(checkoutMenu.entries), (std::vector<std::string>{"Cards", "---", "Apply coupon"}));
  const auto& card = checkoutMenu.entries[0].entries.at(0);
  EXPECT_EQ(card.title, "Pay by card $card");
  EXPECT_EQ(card.detail, "(1 params)");
  EXPECT_TRUE(card.checked);
  EXPECT_EQ(card.value, payByCard->id());
  EXPECT_EQ(checkoutMenu.entries[2].value, applyCoupon->id());
  EXPECT_FALSE(checkoutMenu.entries[2].checked);

  // An ASSERT, because the next lines index the first entry and must not run on an empty list.
  ASSERT_EQ(entries[2].entries.size(), 1u);
  EXPECT_EQ(entries[2].entries[0].kind, MenuKind::note);
  EXPECT_EQ(entries[2].entries[0].title, "No tests");
  EXPECT_EQ(entries[4].symbol, "tray");
  EXPECT_EQ(titles(entries[4].entries), (std::vector<std::string>{"Sign in"}));
}

TEST_F(EditorMenus, WithoutTopLevelSuitesTheTestsAreListedFlatInTheirOrder) {
  // Cards is deleted before its parent Checkout. The service is still passed in, so this covers
  // the flat rows of the grouped menu, not the branch for a null service. The tests go in as sign
  // in, card, coupon and come out in another order, so the argument order does not decide the
  // result.
  for (const auto& suite : {cards, checkout, smoke}) service.deleteSuite(suite.id, false, {}, {});
  auto entries = testMenuEntries(&service, {signIn, payByCard, applyCoupon}, std::nullopt);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"\u2014 None \u2014", "Apply coupon", "Pay by card $card", "Sign in"}));
  for (const auto& entry : entries) EXPECT_FALSE(entry.checked);
}

TEST_F(EditorMenus, TheSuiteMenuOpensAParentOntoItselfAndItsChildrenAndChecksTheChoice) {
  auto all = service.suitesList.value();
  // The choice is a sub-suite, so the checkmark is expected on the child's row and not on the
  // parent's row beside it.
  auto entries = suiteMenuEntries(all, cards.id);
  EXPECT_EQ(titles(entries), (std::vector<std::string>{"Select a suite...", "Checkout", "Smoke"}));
  EXPECT_EQ(entries[0].value, std::nullopt);
  const auto& parent = entries[1];
  EXPECT_EQ(parent.kind, MenuKind::submenu);
  EXPECT_EQ(parent.colorHex, checkout.colorHex);
  EXPECT_EQ(titles(parent.entries), (std::vector<std::string>{"Checkout", "---", "Cards"}));
  EXPECT_EQ(parent.entries[0].value, checkout.id);
  EXPECT_FALSE(parent.entries[0].checked);
  EXPECT_TRUE(parent.entries[2].checked);
  EXPECT_EQ(parent.entries[2].colorHex, cards.colorHex);
  EXPECT_EQ(entries[2].kind, MenuKind::choice);
  EXPECT_EQ(entries[2].value, smoke.id);

  struct Case {
    std::optional<base::Uuid> selected;
    std::string text;
    bool placeholder;
  };
  // In turn: a sub-suite, a top-level suite, no selection, and an id that matches no suite, which
  // must read like no selection.
  for (const auto& c : std::vector<Case>{{cards.id, "Cards", false},
                                         {smoke.id, "Smoke", false},
                                         {std::nullopt, "Select a suite...", true},
                                         {base::Uuid::random(), "Select a suite...", true}}) {
    SCOPED_TRACE(c.text);
    auto label = suiteMenuLabel(all, c.selected);
    EXPECT_EQ(label.text, c.text);
    EXPECT_EQ(label.isPlaceholder, c.placeholder);
    EXPECT_EQ(label.colorHex.has_value(), !c.placeholder);
  }
}

}  // namespace
}  // namespace quarnel::scheduler
