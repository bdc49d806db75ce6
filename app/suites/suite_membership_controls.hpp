// A test's suites from its column header: the folder menu that puts the test in or takes it out
// of each suite, and the row of badges naming its suites. Stateless; every change goes through
// the suite service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/suites/suite_service.hpp"

namespace quarnel::suites {

class SuiteMembershipMenu {
 public:
  static constexpr std::string_view kNoSuitesText = "No suites created";
  static constexpr std::string_view kButtonHelp = "Add to suite";
  static constexpr std::string_view kButtonIcon = "folder.badge.plus";

  struct Entry {
    Suite suite;
    bool member = false;  // shows the checkmark
  };
  // A top-level suite: its own entry, and its sub-suites' entries after a divider when it has any
  // (then the group is a submenu).
  struct Group {
    Entry parent;
    std::vector<Entry> subSuites;
    bool isSubmenu = false;
  };

  SuiteMembershipMenu(SuiteService& suites, base::Uuid testId) : suites_(suites), testId_(testId) {}

  // Empty when the project has no suites: the menu then holds kNoSuitesText alone.
  std::vector<Group> groups() const;
  bool showsNoSuitesText() const { return suites_.suites().empty(); }
  // Acts on the membership the entry showed.
  void toggleMembership(const Entry& entry);

  static double buttonOpacity(bool disabled) { return disabled ? 0.5 : 1.0; }

 private:
  Entry entry(const Suite& suite) const { return {suite, suites_.isTestInSuite(testId_, suite.id)}; }
  SuiteService& suites_;
  base::Uuid testId_;
};

class SuiteBadgesRow {
 public:
  static constexpr std::string_view kBadgeHelp = "Filter to this suite";

  struct Badge {
    Suite suite;
    std::optional<std::string> parentName;  // drawn dimmer, followed by " / "
    bool removable = false;
  };

  SuiteBadgesRow(SuiteService& suites, base::Uuid testId, bool allowRemoval)
      : suites_(suites), testId_(testId), allowRemoval_(allowRemoval) {}

  // In the stored order of the memberships; memberships of deleted suites give no badge. An
  // empty list: the row takes no space.
  std::vector<Badge> badges() const;
  static std::string badgeText(const Badge& badge);
  void select(const Badge& badge) { suites_.selectedSuiteId.set(badge.suite.id); }
  void remove(const Badge& badge);

 private:
  SuiteService& suites_;
  base::Uuid testId_;
  bool allowRemoval_;
};

}  // namespace quarnel::suites
