#include "app/history/test_filter_service.hpp"

#include <gtest/gtest.h>

#include "app/history/search_filter_bar.hpp"
#include "app/history/testing/history_fixtures.hpp"

namespace quarnel::history {
namespace {

using model::RunningStatus;
using testing::tapStep;

model::TestPtr testWith(const std::string& name, const std::string& description, RunningStatus status) {
  model::ToolboxItems steps;
  if (status != RunningStatus::notRunning) steps.push_back(tapStep("Tap", "x", status));
  auto test = model::Test::make(base::Uuid::random(), name, steps, 0);
  test->setTestDescription(description);
  return test;
}

std::vector<std::string> names(const TestFilterService::Tests& tests) {
  std::vector<std::string> out;
  for (const auto& test : tests) out.push_back(test->name());
  return out;
}

class TestFilterTest : public ::testing::Test {
 protected:
  TestFilterService::Tests tests{
      testWith("checkout flow", "", RunningStatus::success),
      testWith("Login", "Then open the Checkout page", RunningStatus::failed),
      testWith("Settings", "", RunningStatus::notRunning),
      testWith("Caf\u00e9 order", "two words", RunningStatus::running),
      testWith("Profile", "warned", RunningStatus::warning),
  };
};

TEST_F(TestFilterTest, DefaultCriteriaKeepEverythingInOrder) {
  EXPECT_EQ(names(TestFilterService::filter(tests, {})), names(tests));
}

TEST_F(TestFilterTest, SearchMatchesNameThenDescriptionIgnoringCase) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  for (const auto& [text, want] : std::vector<Case>{
           {"CHECKOUT", {"checkout flow", "Login"}},
           {" ", {"checkout flow", "Login", "Caf\u00e9 order"}},
           {"cafe\u0301", {"Caf\u00e9 order"}},  // a combining accent matches the precomposed letter
           {"cafe", {}},                          // the accent is significant
           {"nothing", {}},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(names(TestFilterService::filter(tests, {text, StatusFilter::all})), want);
  }
}

TEST_F(TestFilterTest, StatusStageUsesTheAggregateStatus) {
  auto hard = testWith("Hard", "", RunningStatus::success);
  hard->setEndedWithHardFailure(true);
  tests.push_back(hard);
  struct Case {
    StatusFilter filter;
    std::vector<std::string> want;
  };
  for (const auto& [filter, want] : std::vector<Case>{
           // A step that ended with a warning leaves the test passed: the aggregate is never warning.
           {StatusFilter::passed, {"checkout flow", "Profile"}},
           {StatusFilter::failed, {"Login", "Hard"}},
           {StatusFilter::notRun, {"Settings"}},
       }) {
    SCOPED_TRACE(std::string(rawValue(filter)));
    EXPECT_EQ(names(TestFilterService::filter(tests, {"", filter})), want);
  }
  EXPECT_EQ(statusFilterFromRawValue("notRun"), StatusFilter::notRun);
  EXPECT_EQ(statusFilterFromRawValue("NotRun"), std::nullopt);
}

TEST_F(TestFilterTest, ServiceRecomputesAndCountsOverAllSources) {
  TestFilterService service;
  int notified = 0;
  auto watching = service.changes.subscribe([&](int) { ++notified; });
  service.setTests(tests);
  service.setSearchText("zzz");
  EXPECT_TRUE(service.filteredTests().empty());
  auto counts = service.statusCounts();
  EXPECT_EQ(counts[StatusFilter::all], 5);
  EXPECT_EQ(counts[StatusFilter::passed], 2);
  EXPECT_EQ(counts[StatusFilter::failed], 1);
  EXPECT_EQ(counts[StatusFilter::notRun], 1);
  service.setStatusFilter(StatusFilter::failed);
  EXPECT_EQ(service.activeFilterCount(), 2);
  service.setCriteria({});
  EXPECT_EQ(service.filteredTests().size(), 5u);
  EXPECT_EQ(service.activeFilterCount(), 0);
  service.setTests({});
  EXPECT_EQ(service.statusCounts()[StatusFilter::all], 0);
  EXPECT_EQ(notified, 5);  // every recomputation tells, equal results included
}

TEST_F(TestFilterTest, SearchBarFollowsTheService) {
  TestFilterService service;
  service.setTests(tests);
  SearchFilterBar bar(service);
  EXPECT_FALSE(bar.showsClearButton());
  EXPECT_FALSE(bar.filterBadge());
  EXPECT_TRUE(bar.chips()[0].isSelected);
  bar.editSearchText("c");
  EXPECT_TRUE(bar.showsClearSearchButton());
  EXPECT_EQ(bar.filterBadge(), "1");
  EXPECT_TRUE(bar.filterButtonHighlighted());
  bar.tapChip(StatusFilter::failed);
  bar.tapChip(StatusFilter::failed);  // no toggling off
  EXPECT_EQ(bar.filterBadge(), "2");
  auto chips = bar.chips();
  EXPECT_EQ(chips[2].title, "Failed");
  EXPECT_EQ(chips[2].countText, "(1)");
  EXPECT_TRUE(chips[2].isSelected);
  EXPECT_EQ(chips[2].backgroundOpacity, 0.3);
  EXPECT_EQ(bar.resultLine(), "Showing 1 of 5 tests");
  bar.clearSearch();
  EXPECT_TRUE(bar.showsClearButton());  // the status filter stays
  bar.clear();
  EXPECT_FALSE(bar.showsClearAllButton());
  EXPECT_EQ(bar.resultLine(), "Showing 5 of 5 tests");
}

}  // namespace
}  // namespace quarnel::history
