// The window's authoring of tests from a request in plain words: the prompt is checked, split
// into goals by the service, each goal gets a new test that the exploration engine fills through
// the launcher an agent's explore request uses too, each test is distilled, and at the end
// recurring step groups become templates and tests left without functional steps go.
//
// Threads: the view model, its published values and the session's loop over the goals live on
// the main executor, where they read and change the editor. Only what blocks goes to `worker`:
// the two service requests, each goal's run through the launcher (into a copy of the goal's
// test, which the editor's test shows as it fills) and the session-wide extraction; their
// answers come back to the main executor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/agent_bridge/window_authoring.hpp"
#include "app/exploration/authoring_goal_loop.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/goals.hpp"
#include "base/cancellation.hpp"
#include "base/executor.hpp"
#include "base/observable.hpp"
#include "base/uuid.hpp"
#include "core/target_platform.hpp"

namespace quarnel::ui::authoring {

struct AuthorTestsServices {
  base::Executor* main = nullptr;    // required
  base::Executor* worker = nullptr;  // required: may block for a whole session
  exploration::AuthoringSessionTracker* tracker = nullptr;  // required
  agent_bridge::ExplorePlanner* planner = nullptr;          // required: goals and distillation
  agent_bridge::GoalAuthoring* authoring = nullptr;         // required: the session launcher
  // Whether the window's device preview offers a command center. Unset: never.
  std::function<bool()> hasCommandCenter;
  // The platform the window targets now, read on the main executor. Required.
  std::function<core::TargetPlatform()> currentPlatform;
  // The session-wide extraction of reusable step groups, on the worker. Unset: none.
  std::function<void(const std::vector<model::TestPtr>& tests, core::TargetPlatform platform)> extractSessionTemplates;
  // Installs the engine's execution-stack hook, and clears it when given an empty one. Unset:
  // the editor shows no executing stack.
  std::function<void(agent_bridge::ExecutionStackCallback)> linkExecutionStack;
};

// The window's services over the agent road's session loop: its planner, goal road, tracker,
// editor, stack hook and extraction. `hasDevice` tells whether the window's preview has a
// device to author on (connected, connecting, or one it can connect); unset, the program's one
// engine counts as that, and a missing device is reported by the goal itself. A missing
// project or app identifier is always the goal's to report.
AuthorTestsServices windowAuthorTestsServices(const agent_bridge::WindowAuthoring& road, base::Executor* main,
                                              base::Executor* worker,
                                              std::function<core::TargetPlatform()> currentPlatform,
                                              std::function<bool()> hasDevice = {});

// The outcomes of one session's goals, in goal order, with the goals' names. Outcomes hold
// tests and cannot be compared, so each change is a new version.
struct GoalOutcomeList {
  std::vector<exploration::ExplorationGoalOutcome> outcomes;
  std::uint64_t version = 0;
  std::vector<std::string> goalNames;
  bool operator==(const GoalOutcomeList& other) const { return version == other.version; }
};

class AuthorTestsViewModel : public std::enable_shared_from_this<AuthorTestsViewModel> {
 public:
  static constexpr int kMaxGoals = 6;
  static constexpr std::string_view kEmptyPrompt = "Enter a prompt to author tests for.";
  static constexpr std::string_view kNoDevice =
      "Connect to a device first (open the Analysis pane and pick a simulator or emulator) before authoring tests.";
  static constexpr std::string_view kNoGoals =
      "I don't understand that prompt — try describing a flow to test, like 'Author a test for the sign-in screen'.";
  static constexpr std::string_view kUnreachable = "Couldn't reach Quarnel. Check your connection and try again.";
  static constexpr std::string_view kUnavailable = "Quarnel's AI service is temporarily unavailable — try again shortly.";

  // Throws quarnel::Error naming the first missing required service.
  static std::shared_ptr<AuthorTestsViewModel> create(AuthorTestsServices services);
  ~AuthorTestsViewModel();
  AuthorTestsViewModel(const AuthorTestsViewModel&) = delete;
  AuthorTestsViewModel& operator=(const AuthorTestsViewModel&) = delete;

  base::Observable<std::string> promptText;
  const std::shared_ptr<exploration::AuthoringSessionState> sessionState;
  base::Observable<bool> isSessionActive{false};
  base::Observable<bool> isPreflightChecking{false};
  base::Observable<std::optional<base::Uuid>> shouldDismissPopover;
  base::Observable<GoalOutcomeList> goalOutcomes;
  base::Observable<std::optional<base::Uuid>> sessionCompletionMarker;
  base::Observable<std::vector<base::Uuid>> authoredTestIds;
  base::Observable<std::optional<std::string>> startupError;
  base::Observable<std::optional<exploration::AuthoringActionableFailure>> actionableFailure;

  bool canStartAuthoring() const;
  // Checks (a prompt, a device), then asks for the goals and runs the session;
  // returns at once. `editor` is the editor on the main executor and must outlive the session.
  void startAuthoring(agent_bridge::ExploreEditor& editor);

  // The wording of a failed goal request.
  static std::string startupErrorMessage(const std::exception& error);
  // The goals of an answer, all sharing the prompt's hash and the answer's directives.
  static std::vector<exploration::ExplorationGoal> goalsOf(const inference::GoalDecompositionResponse& answer,
                                                           const std::string& trimmedPrompt);

 private:
  struct Session;
  explicit AuthorTestsViewModel(AuthorTestsServices services);
  void onGoals(const inference::GoalDecompositionResponse& answer, const std::string& prompt,
               agent_bridge::ExploreEditor& editor);
  void startSession(std::vector<exploration::ExplorationGoal> goals, std::string prompt, agent_bridge::ExploreEditor& editor);
  // The session's steps, each a turn of the main executor.
  void nextGoal(const std::shared_ptr<Session>& session);
  void goalAuthored(const std::shared_ptr<Session>& session, const model::TestPtr& test,
                    exploration::ExplorationGoalOutcome outcome);
  void goalDistilled(const std::shared_ptr<Session>& session, const model::TestPtr& test,
                     const exploration::ExplorationGoalOutcome& outcome);
  void windUp(const std::shared_ptr<Session>& session);
  // A goal handled, published as it ends.
  void recordGoal(const std::shared_ptr<Session>& session, exploration::AuthoredGoal goal);
  void finishSession(agent_bridge::ExploreEditor& editor, const exploration::AuthoringLoopResult& loop,
                     const std::optional<base::Uuid>& project);

  AuthorTestsServices services_;
  base::CancellationToken preflightTask_;
  std::optional<base::CancellationToken> sessionTask_;
};

}  // namespace quarnel::ui::authoring
