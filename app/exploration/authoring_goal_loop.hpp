// The loop of an agent's explore request over its goals: each goal gets a new test of a unique
// name in the editor, is explored into it by the engine, distilled by the service, freed of its
// runtime scaffold and recorded; an actionable failure ends the loop. How a goal's test is
// prepared, what happens to a finished goal and when to stop come in as hooks. The pieces the
// window's authoring shares with it (the unique name, the distillation's request and answer, the
// live view of a goal's copy) are here as well; the window runs its own goals on the main loop.
//
// The loop blocks while goals are explored: run it on a worker that may wait. It calls the
// editor on that thread: give it an editor that carries each call to the editor's own thread
// and waits for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/exploration/goals.hpp"
#include "app/inference/planner_records.hpp"
#include "app/model/test.hpp"
#include "base/observable.hpp"

namespace quarnel::base {
class Executor;
}

namespace quarnel::exploration {

class AuthoringSessionState;
class AuthoringSessionTracker;

// What a session needs of the editor it authors into.
class AuthoringEditor {
 public:
  virtual ~AuthoringEditor() = default;
  virtual std::vector<model::TestPtr> tests() const = 0;
  // The tests' names, read where the tests live: a caller on another thread gets values, never
  // a live test to read.
  virtual std::vector<std::string> testNames() const;
  // The first test of that name, found where the tests live; none when no test has it.
  virtual model::TestPtr firstTestNamed(const std::string& name) const;
  // Adds an empty test of that name; false when the editor refused (no project open).
  virtual bool addTest(const std::string& name) = 0;
  virtual void deleteTest(const model::TestPtr& test) = 0;
};

// One goal the loop handled, in goal order. `test` is none when the editor refused to create
// the goal's test or it could not be found by its name.
struct AuthoredGoal {
  ExplorationGoal goal;
  model::TestPtr test;
  ExplorationGoalOutcome outcome;
};

struct AuthoringGoalHooks {
  // Explores the goal into `host` on the engine and returns its outcome; never throws.
  // Required.
  std::function<ExplorationGoalOutcome(const ExplorationGoal& goal, const model::TestPtr& host,
                                       const std::vector<inference::CompletedGoalDTO>& completedGoals, bool isFollowUpGoal)>
      author;
  // The service's verdict on the committed steps; none when it could not be asked. Unset: no
  // distillation.
  std::function<std::optional<inference::DistillAuthoredTestResponse>(
      const ExplorationGoal& goal, bool goalReached, const std::vector<inference::DistillStepDTO>& steps)>
      distill;
  // The window's sessions tell a step without a prompt by its title; an agent's request sends
  // each prompt as it stands.
  bool distillTitlesForEmptyPrompts = false;
  // Tested before each goal; true ends the loop (a stop, a cancellation, a budget). The
  // session's own stop flag is always tested.
  std::function<bool(std::size_t goalIndex)> stopBefore;
  // The test the goal is authored into, given the editor's new one; nothing ends the loop
  // before the goal runs. Unset: the editor's test itself. A test other than the editor's (a
  // copy the engine may change off the main loop) is shown live: until the goal ends, each of
  // its changes sets copies of its steps on the editor's test on `main`.
  std::function<model::TestPtr(const model::TestPtr& created, std::size_t goalIndex)> host;
  // A goal that ended without an actionable failure, distilled and without its scaffold,
  // before its record for later goals is made.
  std::function<void(const AuthoredGoal& goal)> finished;
  // Where the tracker and the editor's tests live (the main loop); unset: the calling thread.
  base::Executor* main = nullptr;
};

struct AuthoringLoopResult {
  std::vector<AuthoredGoal> goals;
  // The `host` hook ended the loop.
  bool endedByHost = false;
};

// Runs the goals in order; the session must have been started.
AuthoringLoopResult runAuthoringGoals(const std::vector<ExplorationGoal>& goals, AuthoringEditor& editor,
                                      AuthoringSessionTracker& tracker,
                                      const std::shared_ptr<AuthoringSessionState>& session,
                                      const AuthoringGoalHooks& hooks);

// "Login", then "Login (2)", "Login (3)", … among the tests' names (exact comparison).
std::string uniqueTestName(const std::string& base, const std::vector<std::string>& names);
std::string uniqueTestName(const std::string& base, const std::vector<model::TestPtr>& tests);

// The steps of a goal's test the service is asked about (all but scaffold, reasoning, app open
// and close steps), each with its position among all of the test's steps.
struct DistillRequestSteps {
  std::vector<inference::DistillStepDTO> sent;
  std::vector<std::int64_t> positions;
};
DistillRequestSteps committedStepsToDistill(const model::Test& test, bool titleForEmptyPrompt);
// Applies the service's verdict on the steps sent from `positions`.
void applyDistillation(model::Test& test, const inference::DistillAuthoredTestResponse& answer,
                       const std::vector<std::int64_t>& positions);

// While a goal authors `authored`, a copy of the editor's test `shown` the engine changes off
// the main loop, each change of the copy sets copies of its steps on `shown` on `main` (unset:
// the calling thread). Cancel the subscription when the goal ends.
base::Subscription showWhileAuthoring(const model::TestPtr& authored, const model::TestPtr& shown, base::Executor* main);

// Asks for the verdict on the test's committed steps (all but scaffold, reasoning, app open
// and close steps, by their position among all steps) and applies it; fewer than two such
// steps send nothing, and a request that fails leaves the test as it is. With
// `titleForEmptyPrompt`, a step without a prompt is sent its title instead.
void distillGoalTest(model::Test& test, bool goalReached,
                     const std::function<std::optional<inference::DistillAuthoredTestResponse>(
                         bool goalReached, const std::vector<inference::DistillStepDTO>& steps)>& ask,
                     bool titleForEmptyPrompt = false);

}  // namespace quarnel::exploration
