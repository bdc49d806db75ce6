// Cost accounting for benchmarks: the clients under measurement need a ledger, and a benchmark
// tracks no test run, so nothing is booked.
#pragma once

#include <memory>

#include "app/inference/usage_booking.hpp"

namespace quarnel::bench {

class UntrackedCostAccounting final : public inference::CostAccounting {
 public:
  bool isTrackingTestRun() const override { return false; }
  bool selfHealingCostScopeActive() const override { return false; }
  void appendSelfHealingRequest(inference::AITokenUsage) override {}
  void appendCurrentInteractionRequest(inference::AITokenUsage) override {}
};

inline std::shared_ptr<inference::CostAccounting> untrackedCosts() { return std::make_shared<UntrackedCostAccounting>(); }

}  // namespace quarnel::bench
