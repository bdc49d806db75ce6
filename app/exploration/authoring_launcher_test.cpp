/*
 * Tests the launcher up to its handover to the engine, with lambdas in place of the application
 * around it. They count their calls or record what they were given, and onEngine returns a fixed
 * outcome without running the rounds, so no coordinator is ever made. The two table tests give
 * each case its own clock, session and launcher, then compare the outcome as text, the calls and
 * the activity label. The other two follow the world map through several goals and check the
 * constructor's error.
 */
#include "app/exploration/authoring_launcher.hpp"

#include <gtest/gtest.h>

#include "app/exploration/authoring_session.hpp"
#include "base/error.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::exploration {
namespace {

using core::TargetPlatform;

// Flattens an outcome to one string, so a row can state it whole. A spent budget reads "engine"
// because in these tests only the fake onEngine returns one.
std::string describe(const ExplorationGoalOutcome& outcome) {
  if (const auto* partial = std::get_if<GoalPartial>(&outcome)) return "partial: " + partial->reason;
  if (const auto* failure = std::get_if<AuthoringActionableFailure>(&outcome)) {
    // Every case but noActiveProject is read as a missing identifier; a further failure case needs
    // its own branch here before a row can tell it apart.
    if (failure->failureCase() == AuthoringActionableFailure::Case::noActiveProject) return "noActiveProject";
    return std::string("missingAppIdentifier ") + (failure->platform() == TargetPlatform::android ? "android" : "iOS");
  }
  if (std::holds_alternative<GoalBudgetExhausted>(outcome)) return "engine";
  return "complete";
}

// Everything before the rounds: what reaches the engine, what stops on the way, and what the
// build and the device connection are asked to do.
TEST(AuthoringSessionLauncher, PreparesTheFirstGoalAndStopsAtEachCheckpoint) {
  // `fails` throws with the token untouched, `failsCancelled` cancels the token first, and
  // `stopsDuring` returns normally after asking the session to stop. launchSession gives each a
  // different reason.
  enum class Build { none, fails, failsCancelled, stopsDuring };
  struct Case {
    const char* what;
    // The defaults describe a first Android goal with an open project, a stored identifier and no
    // build, so a row names only what differs.
    bool project = true;
    TargetPlatform platform = TargetPlatform::android;
    std::optional<std::string> identifier = "com.example.shop";
    bool buildFlag = false;
    Build build = Build::none;
    bool connectStops = false;
    bool followUp = false;
    bool stoppedBefore = false;
    std::optional<std::string> lookup;
    std::string want;
    // A row that leaves these out also checks that nothing was built or connected.
    int builds = 0, connects = 0;
    // Empty means that the label is not compared.
    std::string label = "";
  };
  // The rows for the blank identifier and the Android follow-up turn the build flag on and still
  // expect no build: the first must fail before building, the second must skip it.
  const std::vector<Case> cases{
      {.what = "no project", .project = false, .want = "noActiveProject", .label = "Resolving project settings…"},
      {.what = "blank application id", .identifier = "  ", .buildFlag = true, .want = "missingAppIdentifier android"},
      {.what = "first goal reaches the engine", .want = "engine", .connects = 1},
      {.what = "failed build", .buildFlag = true, .build = Build::fails, .want = "partial: Build failed: signing failed",
       .builds = 1, .label = "Building com.example.shop…"},
      {.what = "cancelled build", .buildFlag = true, .build = Build::failsCancelled,
       .want = "partial: Session cancelled during build.", .builds = 1},
      {.what = "stop during a build that finishes", .buildFlag = true, .build = Build::stopsDuring,
       .want = "partial: Session cancelled after build.", .builds = 1},
      {.what = "stop during the connection", .connectStops = true, .want = "partial: Session cancelled after device connect.",
       .connects = 1},
      {.what = "stopped before anything", .stoppedBefore = true, .want = "partial: Session cancelled before build."},
      {.what = "follow-up goal neither builds nor connects", .buildFlag = true, .followUp = true, .want = "engine"},
      {.what = "iOS follow-up takes the engine's bundle", .platform = TargetPlatform::iOS, .identifier = std::nullopt,
       .followUp = true, .lookup = "com.example.found", .want = "engine"},
      {.what = "iOS follow-up without any bundle", .platform = TargetPlatform::iOS, .identifier = std::nullopt,
       .followUp = true, .want = "missingAppIdentifier iOS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The constructor demands a clock, but with `screenStreaming` unset no row waits on it.
    base::ManualClock clock;
    AuthoringSessionTracker tracker;
    auto session = AuthoringSessionState::make(tracker);
    base::CancellationToken token;
    int builds = 0, connects = 0, engineRuns = 0;
    std::string engineApp;
    AuthoringSessionLauncher::Dependencies deps;
    deps.clock = &clock;
    deps.projectFolder = [&]() -> std::optional<std::filesystem::path> {
      if (!c.project) return std::nullopt;
      // Goes to loadSettings alone, which ignores it here, so the folder need not exist.
      return std::filesystem::path("/nowhere/Shop");
    };
    deps.currentPlatform = [&] { return c.platform; };
    deps.loadSettings = [&](const std::filesystem::path&) {
      // Only the fields of the platform under test are filled, so a mix-up between the two
      // platforms shows in the outcome or the counts.
      projects::ProjectSettings settings;
      // The settings' own platform is not what the launcher goes by.
      settings.activePlatform = c.platform == TargetPlatform::iOS ? TargetPlatform::android : TargetPlatform::iOS;
      (c.platform == TargetPlatform::android ? settings.applicationId : settings.bundleIdentifier) = c.identifier;
      (c.platform == TargetPlatform::android ? settings.androidBuildBeforeScheduledRuns : settings.buildBeforeScheduledRuns) =
          c.buildFlag;
      return settings;
    };
    deps.build = [&](const projects::ProjectSettings&, TargetPlatform, const base::CancellationToken&) {
      ++builds;
      if (c.build == Build::fails) throw Error("signing failed");
      if (c.build == Build::failsCancelled) {
        // Must come before the throw, since the launcher looks at the token in its catch block.
        // The text "interrupted" then appears nowhere in the outcome.
        token.cancel();
        throw Error("interrupted");
      }
      // Returns without an error, so it is the checkpoint after the build that has to catch the
      // stop.
      if (c.build == Build::stopsDuring) session->requestStop();
    };
    deps.connectDevice = [&](const projects::ProjectSettings&, TargetPlatform, AuthoringSessionState& state,
                             const base::CancellationToken&) {
      ++connects;
      // True is still returned below. The wait ends at once without a `screenStreaming` function,
      // and the checkpoint after it reports the stop.
      if (c.connectStops) state.requestStop();
      return true;
    };
    deps.resolveTargetBundleID = [&] { return c.lookup; };
    // Echoes what it is given, which shows that the stored identifier is passed and not the
    // looked-up one: the iOS row that finds "com.example.found" still gets "App none".
    deps.appNameForBuiltInSteps = [](TargetPlatform, const std::optional<std::string>& stored) {
      return "App " + stored.value_or("none");
    };
    // Drops the rounds unrun and returns an outcome that no earlier step produces, so "engine"
    // proves that the goal came this far.
    deps.onEngine = [&](std::function<ExplorationGoalOutcome(automation::TestExecution&)>) -> ExplorationGoalOutcome {
      ++engineRuns;
      return GoalBudgetExhausted{"not explored here"};
    };
    deps.synopsisStore = [&](const std::string& app) -> std::shared_ptr<ExplorationSynopsisStore> {
      // The store is asked for just before the engine, which makes this the place to see the
      // identifier the launcher settled on. The null returned is harmless because the rounds that
      // would use the store never run.
      engineApp = app;
      return nullptr;
    };
    AuthoringSessionLauncher launcher(std::move(deps));
    if (c.stoppedBefore) session->requestStop();

    auto host = model::Test::make(base::Uuid::random(), "Log in", {}, 0);
    AuthoringSessionLauncher::Goal goal{.originalUserPrompt = "log in",
                                        .goal = {},
                                        .hostTest = host,
                                        .sessionState = session,
                                        .existingTests = {},
                                        .availableUDIs = {},
                                        .completedGoalsThisSession = {},
                                        .testLookup = nullptr,
                                        .isFollowUpGoal = c.followUp};
    // The goal is passed by value, so it is still whole for the second launch below; both launches
    // share its host and session.
    EXPECT_EQ(describe(launcher.launchSession(goal, token)), c.want);
    EXPECT_EQ(builds, c.builds);
    EXPECT_EQ(connects, c.connects);
    if (!c.label.empty()) EXPECT_EQ(session->activityLabel.value(), c.label);
    EXPECT_EQ(engineRuns, c.want == "engine" ? 1 : 0);
    // Each early end comes before the scaffold is inserted, so the host must still be empty.
    if (c.want != "engine") {
      EXPECT_TRUE(host->toolboxItems().empty());
      continue;
    }
    // Terminate at the top, open second, terminate at the end, named from the stored identifier.
    const auto& steps = host->toolboxItems();
    // Asserted, not just expected, because steps[1] is read next.
    ASSERT_EQ(steps.size(), 3u);
    for (const auto& step : steps) EXPECT_TRUE(step->isRuntimeScaffold);
    EXPECT_EQ(steps[1]->interaction()->prompt(), "App " + c.identifier.value_or("none"));
    EXPECT_TRUE(host->autoScaffold());
    // The stored identifier wins over the lookup: "com.example.shop" for the Android rows,
    // "com.example.found" for the iOS one.
    EXPECT_EQ(engineApp, c.identifier.value_or(c.lookup.value_or("")));
    // A host that holds its scaffold already gets none added.
    EXPECT_EQ(describe(launcher.launchSession(goal, token)), "engine");
    EXPECT_EQ(host->toolboxItems().size(), 3u);
  }
}

// After the connection the goal waits for the preview's stream: polled every 0.2 s, at most
// 15 s, ended early by a stop; nothing is waited for when no device could be chosen.
TEST(AuthoringSessionLauncher, WaitsForTheScreenStreamAfterConnecting) {
  struct Case {
    const char* what;
    bool deviceChosen = true;
    // The look, counted from 0 after the connection, at which the stream is first up. 0 also means
    // that it was up before connecting.
    int streamsAfterPolls = -1;  // never
    // The look during which the stop is requested. That look still answers false, so the wait goes
    // on to its own stop test and ends there without another sleep.
    int stopAfterPolls = -1;     // never
    std::string want;
    std::chrono::milliseconds waited;
    std::string label;
  };
  // Looks are 200 ms apart and the first comes at once. A stream up at look 3 costs three sleeps,
  // 600 ms; a stop at look 2 costs two, 400 ms; without a stream, 75 sleeps reach the 15 s limit.
  const std::vector<Case> cases{
      {.what = "stream already up", .streamsAfterPolls = 0, .want = "engine", .waited = std::chrono::milliseconds(0),
       .label = "Resolving project settings…"},
      {.what = "stream up on the fourth look", .streamsAfterPolls = 3, .want = "engine",
       .waited = std::chrono::milliseconds(600), .label = "connected"},
      {.what = "no stream within 15 s", .want = "engine", .waited = std::chrono::seconds(15),
       .label = "Screen capture didn't come up in time — proceeding anyway."},
      {.what = "stop while waiting", .stopAfterPolls = 2, .want = "partial: Session cancelled after device connect.",
       .waited = std::chrono::milliseconds(400), .label = "Stopping…"},
      {.what = "no device chosen", .deviceChosen = false, .want = "engine", .waited = std::chrono::milliseconds(0),
       .label = "Could not resolve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    base::ManualClock clock;
    AuthoringSessionTracker tracker;
    auto session = AuthoringSessionState::make(tracker);
    base::CancellationToken token;
    int polls = 0;
    int connects = 0;
    AuthoringSessionLauncher::Dependencies deps;
    deps.clock = &clock;
    deps.projectFolder = [] { return std::optional<std::filesystem::path>("/nowhere/Shop"); };
    deps.currentPlatform = [] { return TargetPlatform::android; };
    deps.loadSettings = [](const std::filesystem::path&) {
      projects::ProjectSettings settings;
      settings.applicationId = "com.example.shop";
      return settings;
    };
    deps.connectDevice = [&](const projects::ProjectSettings&, TargetPlatform, AuthoringSessionState& state,
                             const base::CancellationToken&) {
      ++connects;
      // Leaves a known label behind: a wait that ends with a stream keeps "connected", while one
      // that times out replaces it with the launcher's own text.
      state.showActivity(c.deviceChosen ? "connected" : "Could not resolve");
      return c.deviceChosen;
    };
    deps.screenStreaming = [&] {
      // Before connecting: the preview streams already only where the stream is up at once.
      if (connects == 0) return c.streamsAfterPolls == 0;
      // The look made before connecting has been answered above and is not counted, so 0 is the
      // first look of the wait itself.
      const int look = polls++;
      if (look == c.stopAfterPolls) session->requestStop();
      // With -1 the first test fails and the stream never comes up; otherwise it stays up from
      // that look on.
      return c.streamsAfterPolls >= 0 && look >= c.streamsAfterPolls;
    };
    deps.appNameForBuiltInSteps = [](TargetPlatform, const std::optional<std::string>&) { return std::string("Shop"); };
    std::string labelAtTheEngine;
    deps.onEngine = [&](std::function<ExplorationGoalOutcome(automation::TestExecution&)>) -> ExplorationGoalOutcome {
      labelAtTheEngine = session->activityLabel.value();
      return GoalBudgetExhausted{"not explored here"};
    };
    deps.synopsisStore = [](const std::string&) -> std::shared_ptr<ExplorationSynopsisStore> { return nullptr; };
    AuthoringSessionLauncher launcher(std::move(deps));
    const auto start = clock.now();
    AuthoringSessionLauncher::Goal goal{.originalUserPrompt = "log in",
                                        .goal = {},
                                        .hostTest = model::Test::make(base::Uuid::random(), "Log in", {}, 0),
                                        .sessionState = session,
                                        .existingTests = {},
                                        .availableUDIs = {},
                                        .completedGoalsThisSession = {},
                                        .testLookup = nullptr,
                                        .isFollowUpGoal = false};
    EXPECT_EQ(describe(launcher.launchSession(goal, token)), c.want);
    // Compared exactly, which works because the manual clock moves by the launcher's sleeps and
    // not by real time.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start), c.waited);
    // A goal that reaches the engine is judged by the label shown at the handover. A stopped one
    // never gets there, so its label is read from the session afterwards.
    EXPECT_EQ(c.want == "engine" ? labelAtTheEngine : session->activityLabel.value(), c.label);
    // A preview that streams already is not connected again.
    EXPECT_EQ(connects, c.streamsAfterPolls == 0 ? 0 : 1);
  }
}

// The world map is read once per session: its goals share one store, and the next session
// makes its own.
TEST(AuthoringSessionLauncher, TheGoalsOfASessionShareOneWorldMap) {
  base::ManualClock clock;
  AuthoringSessionTracker tracker;
  base::CancellationToken token;
  AuthoringSessionLauncher::Dependencies deps;
  deps.clock = &clock;
  deps.projectFolder = [] { return std::optional<std::filesystem::path>("/nowhere/Shop"); };
  deps.currentPlatform = [] { return TargetPlatform::android; };
  deps.loadSettings = [](const std::filesystem::path&) {
    projects::ProjectSettings settings;
    settings.applicationId = "com.example.shop";
    return settings;
  };
  deps.appNameForBuiltInSteps = [](TargetPlatform, const std::optional<std::string>&) { return std::string("Shop"); };
  deps.onEngine = [](std::function<ExplorationGoalOutcome(automation::TestExecution&)>) -> ExplorationGoalOutcome {
    return GoalBudgetExhausted{"not explored here"};
  };
  // Declared before the launcher so that it is destroyed after it: the launcher holds a store
  // whose file lies in this folder.
  const testing::TemporaryHome home;
  int made = 0;
  // Has to return a real store. storeFor reuses only one that is not null, so a null would be
  // asked for again by each goal and the first count would be 3 instead of 1.
  deps.synopsisStore = [&](const std::string& app) {
    ++made;
    return std::make_shared<ExplorationSynopsisStore>(app, home.root() / "map.json", 10, 1000, clock);
  };
  AuthoringSessionLauncher launcher(std::move(deps));
  // Each goal gets a new host but the session it is given, so the host can play no part in whether
  // the store is shared.
  auto goalOf = [](const std::shared_ptr<AuthoringSessionState>& session, bool followUp) {
    return AuthoringSessionLauncher::Goal{.originalUserPrompt = "log in",
                                          .goal = {},
                                          .hostTest = model::Test::make(base::Uuid::random(), "Log in", {}, 0),
                                          .sessionState = session,
                                          .existingTests = {},
                                          .availableUDIs = {},
                                          .completedGoalsThisSession = {},
                                          .testLookup = nullptr,
                                          .isFollowUpGoal = followUp};
  };
  auto first = AuthoringSessionState::make(tracker);
  launcher.launchSession(goalOf(first, false), token);
  launcher.launchSession(goalOf(first, true), token);
  launcher.launchSession(goalOf(first, true), token);
  EXPECT_EQ(made, 1);
  // `first` is still held here, so both sessions are alive and the second store is due to their
  // being different, not to an expired session. The app is the same, which shows that the
  // identifier alone does not keep a store.
  auto second = AuthoringSessionState::make(tracker);
  launcher.launchSession(goalOf(second, false), token);
  EXPECT_EQ(made, 2);
}

TEST(AuthoringSessionLauncher, NamesTheFirstMissingDependency) {
  base::ManualClock clock;
  AuthoringSessionLauncher::Dependencies deps;
  deps.clock = &clock;
  // Yielding no folder is enough: the constructor tests whether the function is set and does not
  // call it.
  deps.projectFolder = [] { return std::optional<std::filesystem::path>(); };
  deps.currentPlatform = [] { return TargetPlatform::android; };
  deps.loadSettings = [](const std::filesystem::path&) { return projects::ProjectSettings(); };
  try {
    AuthoringSessionLauncher launcher(deps);
    // Reached only when the constructor did not throw; without it the test would pass in that
    // case.
    ADD_FAILURE() << "made without an engine";
  } catch (const Error& error) {
    // The clock is set and the functions checked ahead of onEngine are too, so the engine is the
    // one required dependency left to name.
    EXPECT_STREQ(error.what(), "AuthoringSessionLauncher needs the engine");
  }
}

}  // namespace
}  // namespace quarnel::exploration
