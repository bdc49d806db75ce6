// The engine side of one authoring goal, as the authoring interface and agent exploration
// start it: the project's settings read afresh, the app built and a device bound for the first
// goal of a session only, the host test given its runtime scaffold, then the goal's rounds run
// on the engine's worker by a coordinator and world map made for this goal alone.
//
// launchSession blocks for the whole goal; call it from a worker that may wait (never the
// main loop, never the engine's worker: the rounds are handed to it). What it needs of the
// application around the engine comes in as functions, so the composition root decides where
// each runs.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/exploration/exploration_coordinator.hpp"
#include "app/exploration/goals.hpp"
#include "app/projects/project_settings.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"

namespace quarnel::exploration {

class AuthoringSessionState;

class AuthoringSessionLauncher {
 public:
  struct Dependencies {
    // The open project's folder; none when no project is open. Required.
    std::function<std::optional<std::filesystem::path>()> projectFolder;
    // The platform the window targets now (the settings' own platform is not consulted). Required.
    std::function<core::TargetPlatform()> currentPlatform;
    // The folder's settings file; the empty settings on any problem. Required.
    std::function<projects::ProjectSettings(const std::filesystem::path&)> loadSettings;
    // Builds and installs the app under test; throws quarnel::Error with the build's reason.
    // Unset: projects that ask for a build fail the goal with "Build failed: …".
    std::function<void(const projects::ProjectSettings&, core::TargetPlatform, const base::CancellationToken&)> build;
    // Binds a simulator or an emulator to the engine. Never fails the goal: problems are told
    // through the session's activity label. True when a device is there whose screen the goal
    // should wait for; false when none could be chosen. Asked only while the preview streams no
    // device. Unset: the engine keeps what it has bound.
    std::function<bool(const projects::ProjectSettings&, core::TargetPlatform, AuthoringSessionState&,
                       const base::CancellationToken&)>
        connectDevice;
    // Whether the preview shows the bound device's screen stream now. Unset where the graph
    // shows no screen (no window), and then no goal waits for one.
    std::function<bool()> screenStreaming;
    // The engine's bundle-identifier lookup, for iOS follow-up goals without one in the settings.
    std::function<std::optional<std::string>()> resolveTargetBundleID;
    // The name the scaffold's open-app step carries, from the stored (untrimmed) identifier.
    std::function<std::string(core::TargetPlatform, const std::optional<std::string>&)> appNameForBuiltInSteps;
    // Runs `rounds` on the engine's worker with its test execution and gives back their outcome;
    // throws when the engine is gone. Required.
    std::function<ExplorationGoalOutcome(std::function<ExplorationGoalOutcome(automation::TestExecution&)> rounds)> onEngine;
    std::shared_ptr<inference::InferenceClient> inferenceClient;
    std::shared_ptr<const ExplorationActionResolver> resolver;
    // The world map of one session, made at its first goal (the app's file in the shared
    // world-map folder); none because unset is the program's own file.
    std::function<std::shared_ptr<ExplorationSynopsisStore>(const std::string& appIdentifier)> synopsisStore;
    base::Clock* clock = nullptr;  // required
  };

  struct Goal {
    std::string originalUserPrompt;
    ExplorationGoal goal;
    model::TestPtr hostTest;
    std::shared_ptr<AuthoringSessionState> sessionState;
    std::vector<inference::ExistingTestDTO> existingTests;
    std::vector<inference::ExistingUDIDTO> availableUDIs;
    std::vector<inference::CompletedGoalDTO> completedGoalsThisSession;
    ExplorationCoordinator::TestLookup testLookup;
    // Later goals of a session reuse what the first prepared: no build, no device connection.
    bool isFollowUpGoal = false;
  };

  // Throws quarnel::Error naming the first missing required dependency.
  explicit AuthoringSessionLauncher(Dependencies dependencies);

  // Never throws. Stops at its checkpoints when `token` is cancelled or a stop was requested.
  ExplorationGoalOutcome launchSession(Goal goal, const base::CancellationToken& token);

 private:
  // After a device connection: until the preview streams the screen, at most 15 s, so that
  // the first round does not look at a screen that is not there yet.
  void awaitScreenCapture(AuthoringSessionState& session, const base::CancellationToken& token);

  // The session's world map, made once and shared by its goals: the file is read when the
  // session's first goal starts, and each goal's observations stay for the next.
  std::shared_ptr<ExplorationSynopsisStore> storeFor(const Goal& goal, const std::string& appIdentifier);

  Dependencies dependencies_;
  std::mutex storeMutex_;
  std::weak_ptr<AuthoringSessionState> storeSession_;
  std::string storeIdentifier_;
  std::shared_ptr<ExplorationSynopsisStore> store_;
};

}  // namespace quarnel::exploration
