// The window's authoring of tests from a request in plain words: the prompt is checked, split
// into goals by the service, each goal gets a new test that the exploration engine fills through
// the session loop an agent's explore request uses too, each test is distilled, and at the end
// recurring step groups become templates and tests left without functional steps go.
//
// Threads: the view model and its published values live on the main executor. The service
// requests and the goals run on `worker` (they block), which reaches the editor only through
// `workerEditor`, an editor that carries each call to the main executor and waits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_bridge/agent_explore_session_runner.hpp"
#include "app/agent_bridge/window_authoring.hpp"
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
  // The editor as the worker may call it. Required.
  agent_bridge::ExploreEditor* workerEditor = nullptr;
  // Whether the window's device preview offers a command center. Unset: never.
  std::function<bool()> hasCommandCenter;
  // The platform the window targets now. Required.
  std::function<core::TargetPlatform()> currentPlatform;
  // Whether a test of the editor is running now: a session does not start under a run (it would
  // take the device the run drives). Required.
  std::function<bool()> isTestRunning;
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
                                              std::function<bool()> isTestRunning,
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
  static constexpr std::string_view kTestRunning =
      "A test is running. Stop it or wait for it to finish, then author tests with Quarnel.";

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
  // Checks (a prompt, no test running, a device), then asks for the goals and runs the session;
  // returns at once. `editor` is the editor on the main executor and must outlive the session.
  void startAuthoring(agent_bridge::ExploreEditor& editor);

  // The wording of a failed goal request.
  static std::string startupErrorMessage(const std::exception& error);
  // The goals of an answer, all sharing the prompt's hash and the answer's directives.
  static std::vector<exploration::ExplorationGoal> goalsOf(const inference::GoalDecompositionResponse& answer,
                                                           const std::string& trimmedPrompt);

 private:
  explicit AuthorTestsViewModel(AuthorTestsServices services);
  void onGoals(const inference::GoalDecompositionResponse& answer, const std::string& prompt,
               agent_bridge::ExploreEditor& editor);
  void startSession(std::vector<exploration::ExplorationGoal> goals, std::string prompt, agent_bridge::ExploreEditor& editor);
  // One goal's outcome, on the main executor as the goal ends.
  void goalEnded(const exploration::ExplorationGoalOutcome& outcome, const std::string& goalName);
  void finishSession(agent_bridge::ExploreEditor& editor, const exploration::AuthoringLoopResult& loop,
                     const std::optional<base::Uuid>& project);

  AuthorTestsServices services_;
  base::CancellationToken preflightTask_;
  std::optional<base::CancellationToken> sessionTask_;
};

}  // namespace quarnel::ui::authoring
