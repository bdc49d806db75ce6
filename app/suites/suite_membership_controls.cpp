/*
 * Builds a test's suite menu and badges afresh from the suite service on each call, and passes
 * changes back to it.
 */
#include "app/suites/suite_membership_controls.hpp"

namespace quarnel::suites {

std::vector<SuiteMembershipMenu::Group> SuiteMembershipMenu::groups() const {
  std::vector<Group> groups;
  for (const auto& suite : suites_.topLevelSuites()) {
    Group group{entry(suite), {}, suites_.hasSubSuites(suite.id)};
    for (const auto& sub : suites_.subSuites(suite.id)) group.subSuites.push_back(entry(sub));
    groups.push_back(std::move(group));
  }
  return groups;
}

// Follows the state that was shown, not the current one. If the test was meanwhile added
// elsewhere, clicking an unchecked entry adds it again without effect instead of removing it.
void SuiteMembershipMenu::toggleMembership(const Entry& entry) {
  if (entry.member)
    suites_.removeTestFromSuite(testId_, entry.suite.id);
  else
    suites_.addTests(testId_, entry.suite.id);
}

std::vector<SuiteBadgesRow::Badge> SuiteBadgesRow::badges() const {
  std::vector<Badge> badges;
  for (const auto& id : suites_.suiteIdsContaining(testId_)) {
    auto suite = suites_.suite(id);
    // A membership can name a suite that is no longer in the list.
    if (!suite) continue;
    std::optional<std::string> parentName;
    if (suite->parentId)
      if (auto parent = suites_.suite(*suite->parentId)) parentName = parent->name;
    badges.push_back({*suite, parentName, allowRemoval_});
  }
  return badges;
}

// Sub-suite "Cards" of "Checkout" reads "Checkout / Cards".
std::string SuiteBadgesRow::badgeText(const Badge& badge) {
  return badge.parentName ? *badge.parentName + " / " + badge.suite.name : badge.suite.name;
}

void SuiteBadgesRow::remove(const Badge& badge) {
  if (badge.removable) suites_.removeTestFromSuite(testId_, badge.suite.id);
}

}  // namespace quarnel::suites
