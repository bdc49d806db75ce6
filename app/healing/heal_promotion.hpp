// Turning a one-time repair into part of the test: the recorded recovery steps become branch
// steps of the healed step that run when it fails, followed by a fresh copy of the step that
// retries it. Changes the shared test objects in memory; the caller saves the owner test.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "app/healing/healing_records.hpp"
#include "app/model/test.hpp"
#include "base/error.hpp"

namespace quarnel::healing {

class PromotionError : public Error {
 public:
  enum class Kind {
    noPromotablePayload,
    ownerTestNotFound,
    ownerTestRunning,
    stepNotFound,
    stepAlreadyHasBranch,
    payloadNotReconstructable,
  };
  explicit PromotionError(Kind kind);
  Kind kind() const { return kind_; }
  bool operator==(const PromotionError& other) const { return kind_ == other.kind_; }

 private:
  Kind kind_;
};

struct PromotionOutcome {
  base::Uuid ownerTestId;
  std::string ownerTestName;
  std::string stepTitle;
  int addedChildCount = 0;
};

struct ResolvedPromotion {
  model::TestPtr ownerTest;
  model::ToolboxItemPtr healedStep;
  std::vector<HealingStepDTO> recoverySteps;
};

class HealPromotionApplier {
 public:
  // Whether the record can be promoted and what would change; changes nothing. Throws
  // PromotionError.
  static ResolvedPromotion resolvePromotion(const SelfHealingIncidentRecord& record,
                                            const std::vector<model::TestPtr>& tests);
  // Appends the rebuilt recovery steps and the retry copy to the healed step's children.
  // Throws PromotionError before anything changes.
  static PromotionOutcome apply(const SelfHealingIncidentRecord& record, const std::vector<model::TestPtr>& tests);
  // By id among the top-level steps; else, in a test without runtime scaffold and without
  // nested steps, the one step with the record's title and description.
  static model::ToolboxItemPtr locateHealedStep(const SelfHealingIncidentRecord& record, const model::Test& test);
};

}  // namespace quarnel::healing
