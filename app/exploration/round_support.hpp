// What every exploration round uses: the reasoning tiles shown while the agent works, the
// steps committed so far, the encoding and comparison of request parameters, the closing
// visual assertion, the short reading of a verdict, the screen identity that names a screen
// in the world map, the before-and-after image shown to the evaluator, and the no-progress
// verdict held back for one round.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/exploration/goals.hpp"
#include "app/inference/planner_records.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/vision/image.hpp"
#include "base/cancellation.hpp"
#include "base/error.hpp"
#include "base/clock.hpp"
#include "core/target_platform.hpp"

namespace quarnel::inference {
class InferenceClient;
}

namespace quarnel::exploration {

// Before a trailing built-in step that terminates the app, else at the end.
std::size_t explorationInsertionIndex(const model::Test& test);
// A built-in step that terminates the app; children are not looked at.
bool isTerminateAppStep(const model::ToolboxItem& step);
// Nothing but scaffolding, tiles, app launches and ends, waits and delays among the top-level
// steps: a goal that left only these produced nothing worth keeping.
bool hasNoAuthoredSteps(const model::Test& test);
// Whether the step carries an exploration reasoning interaction.
bool isReasoningStep(const model::ToolboxItem& step);
// A test's top-level steps without reasoning steps: what counts as authored.
model::ToolboxItems authoredSteps(const model::Test& test);

// A reasoning step in the thinking phase with `label` as its prompt, part of the test.
model::ToolboxItemPtr makeReasoningStep(const std::string& label);

enum class VerdictKind { complete, noProgress, stuck };
struct VerdictSummary {
  VerdictKind kind;
  std::string text;
  double number = 0;
};

// A no-progress verdict held back one round, settled by the identity of the next screenshot.
struct PendingNoProgress {
  model::ToolboxItemPtr tile;
  std::string beforeHash;
  vision::Image beforeImage;
  std::string actionDescription;
  std::string verdict;
  std::string reasoning;
  std::optional<std::string> learningNote;
};

class AuthoringSessionState;
class ExplorationSynopsisStore;

// A failure the tester must fix before the goal can be explored (no project open, no app
// identifier); the planner's road may throw it, and the goal then ends as an actionable failure.
class AuthoringActionableError : public Error {
 public:
  explicit AuthoringActionableError(AuthoringActionableFailure failure)
      : Error(failure.message()), failure_(std::move(failure)) {}
  const AuthoringActionableFailure& failure() const { return failure_; }

 private:
  AuthoringActionableFailure failure_;
};
// The actionable failure an error stands for; nothing for ordinary errors.
std::optional<AuthoringActionableFailure> actionableFailureOf(const std::exception& error);
// Whether a request failed because the session was cancelled rather than the service.
bool isCancellationFailure(const std::exception& error);

// One goal's exploration: what it works toward, where it writes, and the state that lives for
// the goal run (visits, the parked verdict, the history the planner sees, the plan). Main
// thread only; the host test, session state and world map are held weakly and may go.
class ExplorationRoundRunner {
 public:
  static constexpr std::int64_t kDefaultStepBudget = 200;

  std::weak_ptr<AuthoringSessionState> sessionState;
  std::weak_ptr<ExplorationSynopsisStore> synopsisStore;
  std::weak_ptr<model::Test> hostTest;
  std::shared_ptr<inference::InferenceClient> inferenceClient;
  base::Clock* clock = nullptr;  // the time observations are stamped with and waits pass on; the system clock when unset
  ExplorationGoal goal;
  std::string originalUserPrompt;
  std::optional<inference::SuiteContextDTO> suiteContext;
  std::string bundleId;
  core::TargetPlatform platform = core::TargetPlatform::iOS;
  std::vector<inference::ExistingTestDTO> existingTests;
  std::vector<inference::ExistingUDIDTO> availableUDIs;
  std::function<model::TestPtr(const base::Uuid&)> testLookup;
  std::int64_t maxStepBudget = kDefaultStepBudget;
  std::vector<inference::CompletedGoalDTO> completedGoalsThisSession;
  std::optional<GoalPlan> goalPlan;

  // Per goal run.
  std::map<std::string, std::int64_t> screenVisitCounts;
  std::optional<std::string> previousScreenKey;
  std::optional<PendingNoProgress> pendingNoProgress;
  bool hasCommittedStep = false;
  std::int64_t noProgressStreak = 0;
  double lastCompletionPercent = 0;
  std::vector<inference::LastActionOutcomeDTO> actionHistory;

  // --- Screen identity and loop warnings ---------------------------------------------
  // Counts a visit to `screenKey` unless the previous round showed the same screen, and
  // remembers it as the previous round's. Returns the revisit count.
  std::int64_t recordVisit(const std::string& screenKey);
  // Settles the parked no-progress step with the newest screen's key (nothing when no
  // screenshot could be taken): a changed screen keeps the step as a delayed success, an
  // unchanged one removes it. Files what was learnt in the world map.
  void resolvePendingNoProgress(const std::optional<std::string>& screenKey);
  // The world-map texts for the screen followed by the revisit and no-progress warnings;
  // nothing when there is nothing to say.
  std::optional<std::string> revisitWarning(const std::string& screenKey, std::int64_t noProgressStreak,
                                            std::int64_t revisitCount) const;
  // Newest first, one line per action judged no-progress or stuck, at most 10.
  static std::optional<std::vector<std::string>> noGoActions(const std::vector<inference::LastActionOutcomeDTO>& history);

  // --- Goal planner and goal prompt ----------------------------------------------------
  // Asks the goal planner once per run; any failure leaves a plan without waypoints.
  void ensureGoalPlan(const vision::Image& screenshot, const std::optional<std::string>& synopsisExcerpt,
                      const base::CancellationToken& token = {});
  std::optional<std::string> goalPrompt(std::int64_t committedStepCount) const;
  inference::GoalPlannerParams goalPlannerParams(const std::optional<std::string>& synopsisExcerpt) const;

  // --- Progress verdicts ----------------------------------------------------------------
  struct EvaluatedRound {
    inference::ProgressEvaluationResponse response;
    model::ToolboxItemPtr tile;                 // the executed step, in the host test
    std::optional<std::string> executionError;  // the step failed with this text
    inference::NextActionDTO nextAction;
    std::optional<std::string> expectedOutcome;
    std::optional<std::string> observation;
    std::string actionDescription;
    vision::Image beforeImage;
    std::string beforeKey;
    vision::Image afterImage;
    model::ToolboxItemPtr evaluatingTile;
  };
  // What the evaluator's verdict does to the step, the test, the plan, the world map and the
  // history; the goal's outcome, or nothing when the loop goes on to the next round (the
  // streak and completion then carry over).
  std::optional<ExplorationGoalOutcome> applyVerdict(const EvaluatedRound& round);
  // Resolves the planner's actions and re-resolves a failed one with the evaluator's corrected
  // parameters. A run left without one uses a resolver that knows no step groups; outside a
  // run, unset means no correction is tried.
  const class ExplorationActionResolver* resolver = nullptr;

  // --- Session ends ----------------------------------------------------------------------
  // Holds while the session is paused; true when the run must stop now (a stop was asked
  // for or the token is cancelled). A session state that is gone lets the run go on.
  bool waitWhilePaused(const base::CancellationToken& token = {});
  // Up to three evaluator attempts with waits of 1 s and 3 s between them. A cancellation,
  // at any point, is never retried. The answer, or the goal's end when all attempts failed
  // (the evaluating tile then leaves the host test).
  std::variant<inference::ProgressEvaluationResponse, ExplorationGoalOutcome> evaluateWithRetries(
      const std::function<inference::ProgressEvaluationResponse()>& attempt, const model::ToolboxItemPtr& evaluatingTile,
      const base::CancellationToken& token = {});
  // The round's screenshot could not be taken: settles a parked step with `nextScreenKey`
  // (a fresh screenshot's key, or nothing) and ends the goal.
  ExplorationGoalOutcome screenshotFailedEnd(const std::optional<std::string>& nextScreenKey);
  // The 200th round ended without another end.
  ExplorationGoalOutcome stepBudgetEnd(const std::optional<std::string>& nextScreenKey);
  static constexpr base::Clock::Duration kPausePoll = std::chrono::milliseconds(50);

  // --- Step execution ------------------------------------------------------------------
  // Runs one step on the device through test execution's step runner; nullptr when the step
  // passed, else its error. Installed by whoever owns the engine (the coordinator).
  using StepExecutor = std::function<std::exception_ptr(model::ToolboxItem& step, std::int64_t index)>;
  StepExecutor stepExecutor;
  // Runs the step, then the branch its result selects (failure branch after an error, the
  // other after a pass), each branch step at the parent's index. A passing failure branch turns
  // the failure into a pass; a branch step that fails with a run-stopping failure (an
  // infrastructure or run-control failure, a cancellation included) ends the walk with it,
  // any other branch failure with the parent's result. Never throws; without executor or
  // host test the step is not run and the result is a cancellation.
  std::exception_ptr executeStep(const model::ToolboxItemPtr& step, std::int64_t index,
                                 const base::CancellationToken& token = {});

  // --- Launch and the round loop ---------------------------------------------------------
  // The device's screen now; nothing when none can be had. The coordinator installs it with the
  // step executor; a runner without either (its engine gone) ends a run before any round.
  using ScreenshotSource = std::function<std::shared_ptr<const vision::Image>(const base::CancellationToken&)>;
  ScreenshotSource captureScreenshot;
  std::int64_t roundIndex = 0;
  std::vector<inference::ActionDescriptorDTO> availableActions;

  // Relaunches the app through the host test's leading scaffold, replays the kept steps, runs
  // the rounds and closes the app; the goal's outcome. Never throws.
  ExplorationGoalOutcome launch(const base::CancellationToken& token = {});
  void prepareApp(const base::CancellationToken& token = {});
  void replayProvenPrefix(const base::CancellationToken& token = {});
  void cleanUp(const base::CancellationToken& token = {});
  // Rounds of screen, planner, step and evaluator until one of the goal's ends. Never throws.
  ExplorationGoalOutcome run(const base::CancellationToken& token = {});
  // Closes the goal with a visual check of the final screen, standing in the round's tile,
  // when the rest of the flow is blocked outside the app under test.
  ExplorationGoalOutcome closeWithTerminalAssertion(const std::string& assertText, const std::string& whyExternalBlocker,
                                                    const model::ToolboxItemPtr& tile, std::int64_t roundIndex,
                                                    const vision::Image& screenshot,
                                                    const base::CancellationToken& token = {});
  // The requests of one round as the loop sends them (with an empty image key).
  inference::ExplorationPlannerParams plannerParams(const std::optional<std::string>& synopsisExcerpt) const;
  inference::ProgressEvaluationParams evaluatorParams(const std::string& actionDescription,
                                                      const inference::ExplorationPlannerResponse& plan,
                                                      const std::optional<std::string>& executionError) const;
  base::Clock& runClock() const;
  // Through the weak session state; nothing when it is gone.
  void setActivity(const std::string& label) const;
  // The last five entries of the action history, oldest first.
  static constexpr std::size_t kHistorySent = 5;

  // --- Host-test edits -----------------------------------------------------------------
  void revealReasoning(const model::ToolboxItemPtr& tile, const std::optional<std::string>& observation,
                       const std::optional<std::string>& goalProgress);
  void insertPrecedingWait(const model::ToolboxItemPtr& tile, const std::optional<std::string>& until);
  // Nothing when the host test is gone.
  std::optional<std::size_t> insertAtExplorationIndex(const model::ToolboxItemPtr& step);
  void morphTile(const model::ToolboxItemPtr& tile, const model::ToolboxItem& into);
  static void removeTile(model::Test* test, const model::ToolboxItemPtr& step);

  static model::ToolboxItemPtr insertThinkingTile() { return makeReasoningStep("Analyzing visuals…"); }
  // The tile shown while the evaluator judges a step; it is put into the test without motion.
  static model::ToolboxItemPtr insertEvaluatingTile() {
    auto tile = makeReasoningStep("Evaluating data…");
    tile->entersWithoutMotion = true;
    return tile;
  }
  static std::vector<inference::AuthoredStepDTO> committedSteps(const model::Test& test);
  static std::string describeStep(const model::ToolboxItem& step);

  // The record as a JSON object (an empty one when it does not encode to an object). Throws
  // core::EncodingError as the record's coder does.
  static nlohmann::json encodeParams(const inference::ExplorationPlannerParams& params);
  static nlohmann::json encodeParams(const inference::ProgressEvaluationParams& params);
  static nlohmann::json encodeParams(const inference::GoalPlannerParams& params);
  // Equal when their sorted-key encodings are equal; parameters that do not encode differ.
  static bool sameActionParams(const nlohmann::json& a, const nlohmann::json& b);
  // Compact sorted JSON cut to 500 characters plus "…", or "<unrenderable>".
  static std::string renderActionParams(const nlohmann::json& params);

  // Adds a closing visual assertion with the trimmed text unless it is blank or the authored
  // steps already end with one. Returns the step added.
  static model::ToolboxItemPtr makeVisualAssertStep(const std::optional<std::string>& assertText, model::Test* hostTest);
  static std::optional<VerdictSummary> verdictSummary(const inference::ProgressEvaluationResponse& response);

  // 16 hex digits of an 8×8 average hash (bit set when grey ≥ mean); "00" without pixels.
  static std::string perceptualHash(const vision::Image& image);
  // 96 hex digits, R G B of a 4×4 redraw; "00" without pixels.
  static std::string colorHash(const vision::Image& image);
  // "phash:<perceptual>;color:<colour>".
  static std::string screenHash(const vision::Image& image);
  // The before image on top, an 8-point dark grey band, the after image below, each centred
  // on black.
  static vision::Image beforeAfterImage(const vision::Image& before, const vision::Image& after);
};

}  // namespace quarnel::exploration
