/*
 * Prepares one authoring goal and hands its rounds to the engine, ending early with an outcome
 * when a precondition fails or a stop is seen. launchSession reads the settings, may build and
 * connect a device for a first goal, settles the app identifier, scaffolds the host test and
 * passes onEngine a closure that makes the coordinator there. awaitScreenCapture holds a first
 * goal back after a connection; storeFor supplies the world map kept between calls. Stops are
 * noticed by polling the token and the session's flag between steps, so a step under way has to
 * end by itself.
 */
#include "app/exploration/authoring_launcher.hpp"

#include "app/automation/run/test_execution.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/world_map.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

GoalPartial stopped(std::string reason) { return GoalPartial{nullptr, std::move(reason), 0}; }

// Blank counts as missing: "  " becomes none and " com.example.shop " becomes "com.example.shop",
// so callers need to test the optional alone.
std::optional<std::string> present(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed(base::trimmed(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

// launchSession uses these five without looking. The other functions may be unset and are tested
// where they are called.
AuthoringSessionLauncher::AuthoringSessionLauncher(Dependencies dependencies) : dependencies_(std::move(dependencies)) {
  if (!dependencies_.projectFolder) throw Error("AuthoringSessionLauncher needs the project folder");
  if (!dependencies_.currentPlatform) throw Error("AuthoringSessionLauncher needs the current platform");
  if (!dependencies_.loadSettings) throw Error("AuthoringSessionLauncher needs the settings reader");
  if (!dependencies_.onEngine) throw Error("AuthoringSessionLauncher needs the engine");
  if (!dependencies_.clock) throw Error("AuthoringSessionLauncher needs a clock");
}

std::shared_ptr<ExplorationSynopsisStore> AuthoringSessionLauncher::storeFor(const Goal& goal,
                                                                             const std::string& appIdentifier) {
  // Held while the store is made as well, so two goals arriving together cannot each make one.
  std::lock_guard lock(storeMutex_);
  // A null session never matches. One that has ended locks to null, so a new session is not taken
  // for it even at the same address.
  const bool sameSession = goal.sessionState && storeSession_.lock() == goal.sessionState;
  // The identifier counts too: if the app changes between two goals of a session, the second gets
  // a new store instead of the other app's observations.
  if (store_ && sameSession && storeIdentifier_ == appIdentifier) return store_;
  store_ = dependencies_.synopsisStore
               ? dependencies_.synopsisStore(appIdentifier)
               : std::make_shared<ExplorationSynopsisStore>(appIdentifier, ExplorationSynopsisStore::kDefaultMaxExcerptEntries,
                                                            ExplorationSynopsisStore::kDefaultMaxExcerptCharacters,
                                                            *dependencies_.clock);
  // Kept weakly, so the launcher does not prolong the session; the store itself stays until
  // another replaces it.
  storeSession_ = goal.sessionState;
  storeIdentifier_ = appIdentifier;
  return store_;
}

ExplorationGoalOutcome AuthoringSessionLauncher::launchSession(Goal request, const base::CancellationToken& token) {
  // Must not be null, and neither may the host test used further down.
  auto& session = *request.sessionState;
  auto checkpoint = [&](const char* reason) -> std::optional<ExplorationGoalOutcome> {
    if (token.isCancelled() || session.stopRequested()) return stopped(reason);
    return std::nullopt;
  };
  session.showActivity("Resolving project settings…");
  auto folder = dependencies_.projectFolder();
  if (!folder) return AuthoringActionableFailure::noActiveProject();
  const auto settings = dependencies_.loadSettings(*folder);
  const auto platform = dependencies_.currentPlatform();
  const bool android = platform == core::TargetPlatform::android;
  const auto& storedIdentifier = android ? settings.applicationId : settings.bundleIdentifier;
  // Comes before the identifier is judged, so a stop already requested wins over a missing
  // identifier.
  if (auto done = checkpoint("Session cancelled before build.")) return *done;

  if (!request.isFollowUpGoal) {
    auto identifier = present(storedIdentifier);
    // Before the build: a first goal never gets as far as the engine's bundle lookup.
    if (!identifier) return AuthoringActionableFailure::missingAppIdentifier(platform);
    if (android ? settings.androidBuildBeforeScheduledRuns : settings.buildBeforeScheduledRuns) {
      session.showActivity("Building " + *identifier + "…");
      try {
        // Thrown inside the try, so a project that wants a build without a pipeline ends as "Build
        // failed: no build pipeline is available".
        if (!dependencies_.build) throw Error("no build pipeline is available");
        dependencies_.build(settings, platform, token);
      } catch (const std::exception& error) {
        // A cancelled build may throw as well, so the token decides: once it is cancelled, the
        // error's text is dropped and the goal ends as cancelled, not as a failed build.
        if (token.isCancelled()) return stopped("Session cancelled during build.");
        return stopped(std::string("Build failed: ") + error.what());
      }
      if (auto done = checkpoint("Session cancelled after build.")) return *done;
    }
    if (auto done = checkpoint("Session cancelled before exploration.")) return *done;
    // A preview that streams a device already is left as it is: nothing to connect or wait for.
    const bool streaming = dependencies_.screenStreaming && dependencies_.screenStreaming();
    // The order of the tests matters: a running stream keeps connectDevice from being called, and
    // its false skips the wait for a screen that would not come.
    if (!streaming && dependencies_.connectDevice && dependencies_.connectDevice(settings, platform, session, token))
      awaitScreenCapture(session, token);
    if (auto done = checkpoint("Session cancelled after device connect.")) return *done;
  } else if (auto done = checkpoint("Session cancelled before exploration.")) {
    return *done;
  }

  auto identifier = present(storedIdentifier);
  // Only a follow-up goal can get here without an identifier, as a first goal has already
  // returned. Android has no lookup and fails below.
  if (!identifier && !android && dependencies_.resolveTargetBundleID) identifier = present(dependencies_.resolveTargetBundleID());
  if (!identifier) return AuthoringActionableFailure::missingAppIdentifier(platform);

  auto& host = *request.hostTest;
  host.setAutoScaffold(true);
  bool scaffolded = false;
  // One scaffold step is enough, so a host launched again keeps its three steps instead of growing
  // to six.
  for (const auto& step : host.toolboxItems()) scaffolded = scaffolded || (step && step->isRuntimeScaffold);
  if (!scaffolded) {
    // Without the hook the open step carries the stored text as it is, or the looked-up bundle
    // when nothing is stored.
    auto appName = dependencies_.appNameForBuiltInSteps ? dependencies_.appNameForBuiltInSteps(platform, storedIdentifier)
                                                        : storedIdentifier.value_or(*identifier);
    automation::TestExecution::insertRuntimeScaffold(host, automation::TestExecution::makeTerminateAppStep(),
                                                     automation::TestExecution::makeOpenAppStep(appName),
                                                     automation::TestExecution::makeTerminateAppStep());
  }

  // A coordinator for this goal; the world map is the session's.
  auto store = storeFor(request, *identifier);
  // The goal is moved in and its lists are moved out again by the call, hence `mutable`: the
  // closure is good for one run. It holds `this`, so the launcher must live until onEngine has
  // finished with it.
  auto rounds = [this, request = std::move(request), store, identifier = *identifier, platform,
                 token](automation::TestExecution& execution) mutable -> ExplorationGoalOutcome {
    ExplorationCoordinator::Dependencies deps;
    deps.execution = &execution;
    deps.inferenceClient = dependencies_.inferenceClient;
    deps.sessionState = request.sessionState;
    deps.synopsisStore = store;
    deps.resolver = dependencies_.resolver;
    deps.clock = dependencies_.clock;
    ExplorationCoordinator coordinator(std::move(deps), identifier, platform);
    return coordinator.makeRoundRunner(request.originalUserPrompt, request.goal, request.hostTest,
                                       std::move(request.existingTests), std::move(request.availableUDIs),
                                       std::move(request.completedGoalsThisSession), std::move(request.testLookup), token);
  };
  // An error from the handover, or one from the rounds that onEngine passes on, becomes a partial
  // outcome here.
  try {
    return dependencies_.onEngine(std::move(rounds));
  } catch (const std::exception& error) {
    return stopped(std::string("The engine could not run the goal: ") + error.what());
  }
}

void AuthoringSessionLauncher::awaitScreenCapture(AuthoringSessionState& session, const base::CancellationToken& token) {
  if (!dependencies_.screenStreaming) return;
  auto& clock = *dependencies_.clock;
  // Polled rather than watched: the flag belongs to the preview on the main loop, and a fifth
  // of a second is well inside what a person notices before the first round.
  const auto deadline = clock.now() + std::chrono::seconds(15);
  for (;;) {
    // Tested before the screen is asked, so with sleeps of 200 ms there are at most about 75
    // looks, from 0 to 14.8 s; at 15 s the goal goes on without a stream.
    if (clock.now() >= deadline) {
      session.showActivity("Screen capture didn't come up in time — proceeding anyway.");
      return;
    }
    if (dependencies_.screenStreaming()) return;
    // The next checkpoint reports the stop; the wait only ends early for it.
    if (token.isCancelled() || session.stopRequested()) return;
    (void)clock.sleepFor(std::chrono::milliseconds(200), token);
  }
}

}  // namespace quarnel::exploration
