// One explore request of a coding agent: the goal is split into test goals by the inference
// service, each goal is authored into a new test of the project open in the editor by the
// exploration engine, kept tests are filed in a suite, recurring step runs are factored into
// templates, and the outcome says what was authored. A credit baseline taken at the start
// stops the session before a goal once the request's maxCreditSpend is used up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_bridge/agent_library_actions.hpp"
#include "app/agent_bridge/credit_meter.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/exploration/authoring_goal_loop.hpp"
#include "app/exploration/goals.hpp"
#include "app/inference/planner_records.hpp"
#include "app/inference/prompt_records.hpp"
#include "base/cancellation.hpp"
#include "core/explore_request.hpp"
#include "core/result_envelope.hpp"
#include "core/target_platform.hpp"

namespace quarnel::exploration {
class AuthoringSessionState;
class AuthoringSessionTracker;
}  // namespace quarnel::exploration

namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::agent_bridge {

class AgentRunFeedbackCenter;
class AgentUdiExtractor;
class ContextRefresh;

// The editor's view model with what authoring adds to it.
class ExploreEditor : public AgentEditor, public exploration::AuthoringEditor {
 public:
  std::vector<model::TestPtr> tests() const override = 0;
  // The tests the engine is executing, outermost first, for the editor to show; main
  // executor only. An editor that shows no such stack ignores it.
  virtual void setExecutingTestStack(std::vector<model::TestPtr> stack) { (void)stack; }
  // Runs `edit` where the editor's test objects live and waits for its end: work that reads or
  // changes those objects in place (a template replacing steps) must not race the main loop.
  // `edit` is handed the editor to use there. An editor that lives on the calling thread runs it
  // at once with itself.
  virtual void editInPlace(const std::function<void(AgentEditor& there)>& edit) { edit(*this); }
};

// Hands a goal's own test to the editor: it takes the place of the editor's test with its id
// (at the front when there is none) and is saved. Throws what the editor's save throws.
void storeGoalTest(AgentEditor& editor, const model::TestPtr& test);

// What the engine reports whenever the stack of tests it executes changes; may be called on
// the engine's thread at any time.
using ExecutionStackCallback = std::function<void(const std::vector<model::TestPtr>&)>;

// What the inference service answers for a session.
class ExplorePlanner {
 public:
  virtual ~ExplorePlanner() = default;
  // Throws quarnel::Error with the service's reason.
  virtual inference::GoalDecompositionResponse decompose(const std::string& goal, core::TargetPlatform platform,
                                                         const std::vector<inference::ExistingTestDTO>& inventory) = 0;
  // The service's clean-up of `steps` (what to keep, why the rest goes, what to rewrite);
  // nothing when the request failed.
  virtual std::optional<inference::DistillAuthoredTestResponse> distill(
      const exploration::ExplorationGoal& goal, core::TargetPlatform platform, bool goalReached,
      const std::vector<inference::DistillStepDTO>& steps) = 0;
};

// The planner over the cloud inference client.
class InferenceExplorePlanner final : public ExplorePlanner {
 public:
  explicit InferenceExplorePlanner(inference::InferenceClient& client) : client_(client) {}
  inference::GoalDecompositionResponse decompose(const std::string& goal, core::TargetPlatform platform,
                                                 const std::vector<inference::ExistingTestDTO>& inventory) override;
  std::optional<inference::DistillAuthoredTestResponse> distill(const exploration::ExplorationGoal& goal,
                                                                core::TargetPlatform platform, bool goalReached,
                                                                const std::vector<inference::DistillStepDTO>& steps) override;

 private:
  inference::InferenceClient& client_;
};

// The authoring session launcher: explores one goal into the host test on the engine.
class GoalAuthoring {
 public:
  virtual ~GoalAuthoring() = default;
  virtual exploration::ExplorationGoalOutcome author(const std::string& userPrompt, const exploration::ExplorationGoal& goal,
                                                     const model::TestPtr& hostTest,
                                                     const std::shared_ptr<exploration::AuthoringSessionState>& session,
                                                     std::vector<inference::CompletedGoalDTO> completedGoals,
                                                     bool earlierGoalRan) = 0;
};

// The suites of the open project.
class SuiteFiling {
 public:
  virtual ~SuiteFiling() = default;
  // Into the first suite of that name ignoring case, created when there is none.
  virtual void addToSuite(const base::Uuid& testId, const std::string& suiteName) = 0;
};

struct ExploreOutcome {
  enum class Kind { authored, partial, budgetExceeded, blocked, failed };
  Kind kind = Kind::failed;
  std::vector<core::AgentRunResult::AuthoredTestInfo> tests;
  std::string message;
  std::string code;  // blocked only
  std::optional<std::string> url;
};

struct ExploreSessionInputs {
  AgentRunFeedbackCenter& feedback;
  exploration::AuthoringSessionTracker& tracker;
  ExplorePlanner& planner;
  GoalAuthoring& authoring;
  SuiteFiling& suites;
  ContextRefresh& context;
  // Every member is required: the runner refuses inputs that leave one out.
  AgentUdiExtractor* extractor = nullptr;  // factors the sub-flows that recur among the authored tests
  const CreditMeter* credits = nullptr;    // what the session spent, for maxCreditSpend
  std::function<ExploreEditor*()> editor;
  std::function<std::optional<core::TargetPlatform>()> platform;  // none: no engine is bound
  std::function<bool()> exploreFlowEnabled;  // "AgentExploreFlowEnabled"
  // The main executor: phase reports and the editor's executing stack are posted there.
  base::Executor* main = nullptr;
  // Installs the callback on the engine bound for the session, and clears it when called with
  // an empty one at the session's end.
  std::function<void(ExecutionStackCallback)> linkExecutionStack;
};

class AgentExploreSessionRunner {
 public:
  static constexpr std::int64_t kMaxGoals = 6;

  // Throws std::invalid_argument when an input is missing.
  explicit AgentExploreSessionRunner(ExploreSessionInputs inputs);

  // The whole request; never throws: a collaborator's exception ends the session as failed.
  // Blocks while goals are authored. The editor is called on the calling thread (give it one that
  // carries each call where it lives); the session reads the editor's tests (the inventory, the
  // test to resume from, a goal's copy, where a save goes) and its templates change them through
  // editInPlace only, so only values and the session's own copies are read here.
  ExploreOutcome run(const core::AgentExploreRequest& request, const base::CancellationToken& token = {});

  // "Login", then "Login (2)", "Login (3)", … among the editor's test names (exact comparison).
  static std::string uniqueTestName(const std::string& base, const std::vector<model::TestPtr>& tests);
  // Nothing left when scaffold, reasoning, open and terminate steps are set aside but waits and delays.
  static bool lacksFunctionalSteps(const model::Test& test);

 private:
  // One session's request, collaborators and tallies, shared by its steps below.
  struct Session;

  ExploreOutcome runSession(const core::AgentExploreRequest& request, const base::CancellationToken& token);
  // The steps of a session, in order; a step that returns an outcome ends the session with it.
  std::optional<ExploreOutcome> openSession(Session& session);
  std::optional<ExploreOutcome> decomposeGoals(Session& session);
  std::function<void()> publishSessionState(Session& session);
  exploration::AuthoringGoalHooks goalHooks(Session& session);
  void keepFailedGoal(Session& session, const exploration::AuthoringLoopResult& loop);
  std::string factorRecurringSubFlows(Session& session);
  std::optional<core::AgentRunResult::AuthoredTestInfo> authorGoal(const model::TestPtr& test,
                                                                    const exploration::ExplorationGoal& goal,
                                                                    ExploreEditor& editor,
                                                                    std::optional<double> completionPercent);
  void reportPhase(const std::string& requestId, std::string text);
  void onMain(std::function<void()> task);

  ExploreSessionInputs inputs_;
};

// The explore path of the request watcher: wait on `worker` for the signed-in user's storage,
// resolve the project (creating it from the request's build identity when it does not exist),
// announce the session, run it on `worker` and write the outcome as the request's final
// envelope (none once cancelled).
class AgentExplorePath {
 public:
  static constexpr std::string_view kBudgetMessage =
      "Credit budget reached. The tests authored so far were kept — read their steps via describe_project first: a "
      "partial often captured MOST of a flow, and FINISHING it via create_test (reuseSteps the partial + author the "
      "few missing steps) is far cheaper than another exploration. Re-issue explore_flow with a higher maxCreditSpend "
      "only when genuinely uncharted UI remains.";

  AgentExplorePath(AgentRunFeedbackCenter& feedback, ProjectResolver& resolver, AgentExploreSessionRunner& runner,
                   base::Executor& main, base::Executor& worker, base::Clock& clock,
                   UserStorageState userStorage)
      : feedback_(feedback), resolver_(resolver), runner_(runner), main_(main), worker_(worker), clock_(clock),
        userStorage_(std::move(userStorage)) {}

  void execute(const core::AgentExploreRequest& request, base::CancellationToken token, std::function<void()> done);
  // The envelope of an outcome.
  void report(const std::string& requestId, const ExploreOutcome& outcome);

 private:
  void resolveAndRun(std::shared_ptr<const core::AgentExploreRequest> request, base::CancellationToken token,
                     std::function<void()> done);

  AgentRunFeedbackCenter& feedback_;
  ProjectResolver& resolver_;
  AgentExploreSessionRunner& runner_;
  base::Executor& main_;
  base::Executor& worker_;
  base::Clock& clock_;
  UserStorageState userStorage_;
};

}  // namespace quarnel::agent_bridge
