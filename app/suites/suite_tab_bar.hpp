// The strip of suite tabs over the test columns: "All", one tab per top-level suite with its
// test count, a second row for the sub-suites of the expanded parent, and the drop of a dragged
// test onto a tab. Holds only the drop-target marker; everything else is read from the suite
// service at every render.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/test.hpp"
#include "app/suites/suite_service.hpp"
#include "app/suites/suite_view_looks.hpp"
#include "base/executor.hpp"

namespace quarnel::suites {

class SuiteTabBar {
 public:
  struct Actions {
    std::function<void()> onCreateSuite;
    std::function<void(const Suite&)> onEditSuite;
    std::function<void(const Suite&)> onDeleteSuite;
    std::function<void(const Suite&)> onShowSuiteAnalytics;
  };

  // How one tab, chip or the "All" tab looks.
  struct TabLook {
    std::string title;
    int count = 0;
    bool semibold = false;
    double contentOpacity = 1;
    Tint fill;
    Tint border;
    double borderWidth = 1;
    Tint countPill;
    double scale = 1;
    std::optional<std::string> chevron;  // suites with sub-suites only
    std::optional<Tint> dot;             // the suite's colour; none on "All"
    bool enabled = true;
  };

  struct ContextMenuItem {
    std::string title, icon;
    bool destructive = false;
    bool dividerBefore = false;
  };

  static constexpr std::string_view kAcceptedType = "public.plain-text";

  SuiteTabBar(SuiteService& suites, base::Executor& mainExecutor, std::vector<model::TestPtr> tests, Actions actions);

  // Derived at every render.
  int testCount(const Suite& suite) const;
  std::optional<Suite> expandedParentSuite() const;
  bool isHighlighted(const Suite& suite) const;
  std::vector<Suite> firstRowSuites() const { return suites_.topLevelSuites(); }
  // The sub-suites of the expanded parent; the row is absent when there is none.
  bool showsSecondRow() const { return expandedParentSuite().has_value(); }
  std::vector<Suite> secondRowSuites() const;

  TabLook allTabLook() const;
  TabLook suiteTabLook(const Suite& suite) const;
  TabLook parentChipLook(const Suite& parent) const;
  static std::vector<ContextMenuItem> contextMenu();

  // Taps.
  void tapAll() { suites_.selectedSuiteId.set(std::nullopt); }
  void tapParentChip(const Suite& parent) { suites_.selectedSuiteId.set(parent.id); }
  void tapSuite(const Suite& suite);
  void tapCreate() const {
    if (actions_.onCreateSuite) actions_.onCreateSuite();
  }
  void chooseFromContextMenu(std::size_t item, const Suite& suite) const;

  // Drag and drop onto a suite tab.
  std::optional<base::Uuid> isDropTargeted;
  bool isTargeted(const Suite& suite) const { return isDropTargeted == suite.id; }
  void setTargeted(const Suite& suite, bool targeted) { isDropTargeted = targeted ? std::optional(suite.id) : std::nullopt; }
  // The dropped items' payloads, loaded by the caller from any thread: only the first counts.
  // False (refused) without any; else accepted at once, and a readable test is added to the
  // suite on the main executor.
  bool handleDrop(const Suite& suite, const std::vector<std::string>& payloads);

 private:
  SuiteService& suites_;
  base::Executor& mainExecutor_;
  std::vector<model::TestPtr> tests_;
  Actions actions_;
};

}  // namespace quarnel::suites
