// What the run road keeps for itself between the steps of a run: the self-healing coordinator
// made for the top-level run, which every step of that run (nested tests, blocks, repeat-until
// rounds) offers its failure to. Owned by TestExecution; private to the run road.
#pragma once

#include <memory>

namespace quarnel::automation {

class SelfHealingCoordinator;
class TestExecution;

struct RunState {
  // None before the first top-level run, or when the run was given no way to make one: failed
  // steps are then never healed.
  std::shared_ptr<SelfHealingCoordinator> selfHealingCoordinator;
};

// The execution's run state (defined with the execution).
RunState& runStateOf(TestExecution& execution);

}  // namespace quarnel::automation
