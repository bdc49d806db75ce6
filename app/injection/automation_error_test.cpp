#include "app/injection/automation_error.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quarnel::injection {
namespace {

using ErrorKind = AutomationError::Kind;

struct Row {
  const char* name;
  AutomationError error;
  ErrorKind kind;
  bool infrastructure, haltsRun, healable, passesThroughHealing, retriable;
};

// Every kind, made the way the engine makes it, with what the step loop, the step executor,
// the tap road, self-healing and exploration each decide from it.
std::vector<Row> rows() {
  //                                                                           infra  halts  heal   passes retry
  return {
      {"targetNotReady", AutomationError::targetNotReady("no device"), ErrorKind::targetNotReady, true, true, false, true, true},
      {"injectorMismatch", AutomationError::injectorMismatch("adb:1", "none"), ErrorKind::injectorMismatch, true, true, false, true, true},
      {"injectionFailed", AutomationError::injectionFailed("tap(1,2)", "gone"), ErrorKind::injectionFailed, true, true, false, true, true},
      {"evaluationUnavailable", AutomationError::evaluationUnavailable("No answer."), ErrorKind::evaluationUnavailable, true, true, false, true, true},
      {"unsupportedInteraction", AutomationError::unsupportedInteraction(), ErrorKind::unsupportedInteraction, false, false, true, false, false},
      {"validationFailed", AutomationError::validationFailed(), ErrorKind::validationFailed, false, false, true, false, false},
      {"memoryCheckpointFailed", AutomationError::memoryCheckpointFailed(), ErrorKind::memoryCheckpointFailed, false, false, false, false, false},
      {"cancelled", AutomationError::cancelled(), ErrorKind::cancelled, false, true, false, false, false},
      {"nestedTestFailed", AutomationError::nestedTestFailed(), ErrorKind::nestedTestFailed, false, true, false, false, false},
      {"runAborted", AutomationError::runAborted(), ErrorKind::runAborted, false, true, false, true, false},
  };
}

TEST(AutomationErrorTraits, EachKindCarriesItsRowOfTheTable) {
  const auto table = rows();
  // One row per kind, in declaration order: a kind added to the enum needs a row here too.
  ASSERT_EQ(table.size(), static_cast<std::size_t>(ErrorKind::runAborted) + 1);
  for (std::size_t index = 0; index < table.size(); ++index) {
    const auto& row = table[index];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<std::size_t>(row.kind), index);
    EXPECT_EQ(row.error.kind(), row.kind);
    const auto traits = row.error.traits();
    EXPECT_EQ(traits.infrastructure, row.infrastructure);
    EXPECT_EQ(traits.haltsRun, row.haltsRun);
    EXPECT_EQ(traits.healable, row.healable);
    EXPECT_EQ(traits.passesThroughHealing, row.passesThroughHealing);
    EXPECT_EQ(traits.retriable, row.retriable);
  }
}

// What the readers take for granted when each asks only one of the questions: the step loop
// stops on `haltsRun` alone, healing repairs on `healable` alone, a retry is offered on
// `retriable` alone.
TEST(AutomationErrorTraits, TheQuestionsAgreeForEveryKind) {
  for (const auto& row : rows()) {
    SCOPED_TRACE(row.name);
    const auto traits = AutomationError::traitsOf(row.kind);
    if (traits.infrastructure) {
      EXPECT_TRUE(traits.haltsRun) << "a failing device leaves nothing to run the next step on";
      EXPECT_TRUE(traits.passesThroughHealing) << "healing cannot repair a failing device";
    }
    if (traits.healable) EXPECT_FALSE(traits.haltsRun) << "a repaired step lets the run go on";
    if (traits.passesThroughHealing) EXPECT_TRUE(traits.haltsRun) << "it replaces the step's failure and ends the run";
    if (traits.retriable) EXPECT_TRUE(traits.infrastructure) << "only the device's side may differ on a second try";
  }
}

}  // namespace
}  // namespace quarnel::injection
