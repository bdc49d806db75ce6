// A whole goal through the coordinator on the stand-in Android device: the app relaunched by the
// host test's scaffold, taps and text read by real Tesseract and injected through adb, the
// planner and evaluator scripted on the loopback backend, every pause on the manual clock.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

#include "app/automation/run/test_execution.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/exploration/action_resolver.hpp"
#include "app/exploration/authoring_launcher.hpp"
#include "app/exploration/authoring_session.hpp"
#include "app/exploration/exploration_coordinator.hpp"
#include "app/exploration/world_map.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/vision/image_utils.hpp"
#include "core/exploration_synopsis.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::exploration {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using quarnel::testing::InferenceBackend;

// Size of the device screen. The evaluator's stacked image is checked against it too: 540 wide and
// 2 * 1200 + 8 = 2408 high.
constexpr int kWidth = 540, kHeight = 1200;

// Three screens make up the device's world: an empty launcher, the login screen and the orders
// screen. The one transition by touch is from login to home, through the login button. The package
// names let a screen be told apart as belonging to the shop app or to the launcher.
json loginScenarioScreens() {
  auto login = quarnel::testing::android::scenarioScreen(quarnel::testing::vision::loginScreen(0.5));
  login["package"] = "com.example.shop";
  login["elements"][1]["field"] = true;
  login["elements"][quarnel::testing::vision::kLoginButtonElement]["tap"] = {{"goTo", "home"}};
  quarnel::testing::Screen home{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  home.elements.push_back({.text = "Your orders", .frame = {40, 120, 460, 70}, .fontSize = 36});
  auto homeScreen = quarnel::testing::android::scenarioScreen(home);
  homeScreen["package"] = "com.example.shop";
  return {{"launcher", {{"package", "com.google.android.apps.nexuslauncher"}, {"background", {20, 20, 20}}, {"elements", json::array()}}},
          {"login", login},
          {"home", homeScreen}};
}

// Builds a planner answer in the wire shape. Observation and expected outcome are filler around
// the action name and its parameters.
json action(const std::string& name, json params) {
  return {{"observation", "The " + name + " screen"},
          {"nextAction", {{"actionName", name}, {"params", std::move(params)}}},
          {"expectedOutcome", "One step closer to the inbox"}};
}

// Wires a real coordinator and test execution to the scripted backend and device. Member order
// matters: the coordinator holds a plain pointer to the execution and is declared after it, so it
// is destroyed first. The tracker likewise comes before the state made from it.
struct ExplorationOnDevice : ::testing::Test, automation::rig::DeviceWorld {
  std::unique_ptr<automation::TestExecution> execution;
  AuthoringSessionTracker tracker;
  std::shared_ptr<AuthoringSessionState> state = AuthoringSessionState::make(tracker);
  std::shared_ptr<ExplorationSynopsisStore> store;
  std::unique_ptr<ExplorationCoordinator> coordinator;
  model::TestPtr host = model::Test::make(base::Uuid::random(), "Untitled", {}, 0);

  // Held by the planner and evaluator handlers while they use the vectors below. The tests fill
  // the answers before exploring and read the records after the goal has ended.
  std::mutex mutex;
  // Answers are used up in order, one per request. The planner's requests are also kept whole, for
  // checks on what it was told.
  std::vector<json> plannerAnswers, evaluatorAnswers, plannerSent;
  std::vector<std::optional<vision::Image>> evaluatorImages;
  std::vector<std::string> screensWhenPlanned;

  void SetUp() override {
    // The device starts on the launcher and launching the shop shows login, so a planner request
    // that sees login proves that the app was opened first.
    start(loginScenarioScreens(), "launcher", kWidth, kHeight, true,
          {{"launcher", "launcher"}, {"packages", {{"com.example.shop", {{"launch", "login"}}}}}});
    execution = std::make_unique<automation::TestExecution>(*engine, automation::TestExecution::Dependencies{.authoring = automation::rig::noAuthoring()});
    // Writes into the rig's own folder, which lets a test open the same file again with a second
    // store.
    store = std::make_shared<ExplorationSynopsisStore>("com.example.shop", home.root() / "map.json", 8, 8000, clock);
    ExplorationCoordinator::Dependencies deps;
    deps.execution = execution.get();
    deps.inferenceClient = ai.client;
    deps.sessionState = state;
    deps.synopsisStore = store;
    deps.resolver = std::make_shared<ExplorationActionResolver>();
    coordinator = std::make_unique<ExplorationCoordinator>(std::move(deps), "com.example.shop", core::TargetPlatform::android);

    // The open-app step checks that the app shows.
    ai.stand.respond("visualCheck", [this](const InferenceBackend::PromptRequest&) {
      // True for any screen except the launcher, which is enough for the scaffold's check that the
      // app came up.
      return InferenceBackend::answer(json{{"boolValue", screenNow() != "launcher"}}.dump());
    });
    ai.stand.respond("goalPlanner", [](const InferenceBackend::PromptRequest&) {
      return InferenceBackend::answer(R"({"waypoints":[{"description":"Sign in"},{"description":"Orders","kind":"target"}]})");
    });
    ai.stand.respond("explorationPlanner", [this](const InferenceBackend::PromptRequest& request) {
      std::lock_guard lock(mutex);
      // Recorded before answering, so the count gives the index: the first request makes the size
      // 1 and reads answer 0. One request more than scripted makes at() throw instead of repeating
      // an answer.
      plannerSent.push_back(request.params);
      screensWhenPlanned.push_back(screenNow());
      return InferenceBackend::answer(plannerAnswers.at(plannerSent.size() - 1).dump());
    });
    ai.stand.respond("progressEvaluation", [this](const InferenceBackend::PromptRequest& request) {
      std::lock_guard lock(mutex);
      // A request without an image is recorded as an empty entry, which keeps the number of
      // entries equal to the number of requests.
      evaluatorImages.push_back(request.image ? vision::ImageUtils::imageFromData(*request.image) : std::nullopt);
      const auto& answer = evaluatorAnswers.at(evaluatorImages.size() - 1);
      // A bare number in the script stands for an HTTP failure with that status; an object is a
      // normal verdict.
      if (answer.is_number()) return InferenceBackend::reply(answer.get<int>(), "evaluator overloaded");
      return InferenceBackend::answer(answer.dump());
    });
  }

  // Gives an empty string when the device state names no screen.
  std::string screenNow() const { return android.deviceState(serial).value("screen", std::string()); }
  // The scaffold a run of the host test would get, as the authoring interface leaves it.
  void scaffold() {
    // Two steps go in front, closing and then opening the app, and one at the end closes it again.
    // That is the layout which the runner's prepareApp and cleanUp look for.
    automation::TestExecution::insertRuntimeScaffold(*host, automation::TestExecution::makeTerminateAppStep(),
                                                     automation::TestExecution::makeOpenAppStep("Shop"),
                                                     automation::TestExecution::makeTerminateAppStep());
  }
  // Runs through onEngine because makeRoundRunner blocks for the whole goal and belongs on the
  // engine's worker. No earlier tests, identifiers or completed goals are passed, and no lookup
  // for other tests.
  ExplorationGoalOutcome explore(const ExplorationGoal& goal) {
    return onEngine([&] { return coordinator->makeRoundRunner("log in and see my orders", goal, host, {}, {}, {}, nullptr, {}); });
  }
  std::vector<std::string> deviceLog() const { return android.inputLog(serial); }
};

TEST_F(ExplorationOnDevice, ALoginGoalEndsCompleteWithTheAuthoredStepsAndAClosingAssertion) {
  ExplorationGoal goal;
  goal.name = "Log in";
  goal.statement = "Log in and reach the orders";
  // The padding must be gone from the host test's description afterwards.
  goal.detailedDescription = "  Use the seeded account.  ";
  scaffold();
  // Four planner answers for three authored steps: goHome is refused by the resolver, so it uses
  // up a planner answer but no evaluator answer.
  plannerAnswers = {action("tap", {{"description", "Email"}}),
                    action("builtIn", {{"parameters", {{"command", "goHome"}}}}),
                    action("input", {{"description", "ada"}}),
                    action("tap", {{"description", "Log in"}})};
  const json keepGoing{{"verdict", "advanced-keep-going"}, {"completionPercent", 30}, {"reasoning", "The field has focus"}};
  // Five replies for three executed steps. The tap on Email takes 503, 503 and then a verdict, the
  // input takes the second verdict, and the tap on Log in takes the completing one.
  evaluatorAnswers = {json(503), json(503), keepGoing, keepGoing,
                      {{"verdict", "advanced-and-complete"}, {"completionPercent", 95}, {"reasoning", "Orders show"},
                       {"closingAssert", "The orders list is shown"}}};

  auto outcome = explore(goal);
  ASSERT_TRUE(std::holds_alternative<GoalComplete>(outcome)) << std::get<GoalPartial>(outcome).reason;
  const auto& complete = std::get<GoalComplete>(outcome);
  EXPECT_EQ(complete.test, host);
  // The closing assertion is expected as a step of the host test instead, at index 5 below.
  EXPECT_EQ(complete.terminalAssertText, std::nullopt);
  EXPECT_EQ(complete.completionPercent, 95);

  // Scaffold, the three authored steps and the closing assertion; the refused action left nothing.
  std::vector<std::string> steps;
  for (const auto& step : host->toolboxItems())
    steps.push_back(std::string(step->isRuntimeScaffold ? "scaffold " : "") + ExplorationRoundRunner::describeStep(*step));
  // Two leading scaffold steps, three authored ones, the assertion and the trailing scaffold step:
  // 2 + 3 + 1 + 1 = 7.
  ASSERT_EQ(steps.size(), 7u);
  EXPECT_TRUE(host->toolboxItems()[0]->isRuntimeScaffold && host->toolboxItems()[1]->isRuntimeScaffold &&
              host->toolboxItems()[6]->isRuntimeScaffold);
  // Cuts off the two scaffold steps in front and the one behind, leaving indexes 2 to 5.
  EXPECT_EQ(std::vector<std::string>(steps.begin() + 2, steps.end() - 1),
            (std::vector<std::string>{"Tap: Email", "Input: ada", "Tap: Log in", "VisualAssert: The orders list is shown"}));
  // Index 5 is the visual assertion. makeRoundRunner switches its healing on after the runner has
  // finished.
  EXPECT_TRUE(host->toolboxItems()[5]->selfHealingEnabled());
  // No entry for goHome: the refusal came before anything reached the device.
  EXPECT_EQ(deviceLog(), (std::vector<std::string>{"tap", "text ada", "tap"}));
  EXPECT_EQ(screenNow(), "launcher");  // the trailing scaffold step closed the app again

  // The host test took the goal's name and description and runs healed per step.
  EXPECT_EQ(host->name(), "Log in");
  EXPECT_EQ(host->testDescription(), "Use the seeded account.");
  EXPECT_TRUE(host->autoScaffold());
  EXPECT_EQ(host->selfHealingMode(), model::SelfHealingMode::perStep);
  EXPECT_EQ(state->activityLabel.value(), "Done.");

  // The planner saw the relaunched app, the refusal in the very next request, the committed steps.
  ASSERT_EQ(plannerSent.size(), 4u);
  // The last entry is still login because the planner is asked before its action runs; the fourth
  // action is the tap that leads to the orders.
  EXPECT_EQ(screensWhenPlanned, (std::vector<std::string>{"login", "login", "login", "login"}));
  ASSERT_TRUE(plannerSent[2].contains("actionHistory"));
  // The third request is the first one after the refusal, so the newest entry of its history must
  // be the refused action.
  const auto& refused = plannerSent[2]["actionHistory"].back();
  EXPECT_EQ(refused["action"], "builtIn");
  EXPECT_EQ(refused["actualOutcome"], "resolver error: appExitActionBlocked(\"goHome\")");
  EXPECT_EQ(refused["evaluatorVerdict"], "no-progress");
  // Three actions came before the fourth request, but the refused one is not counted as committed.
  EXPECT_EQ(plannerSent[3]["stepsCommittedSoFar"].size(), 2u);
  // The roadmap travels inside the detailed description field, with the arrow on the first
  // waypoint before any step is committed.
  EXPECT_NE(plannerSent[0]["goalDetailedDescription"].get<std::string>().find("  -> 1. Sign in"), std::string::npos);

  // Two evaluator failures cost the waits of 1 s and 3 s and nothing else; every image it saw
  // is the before screen on top of the after screen with the band between.
  ASSERT_EQ(evaluatorImages.size(), 5u);
  for (const auto& image : evaluatorImages) {
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), kWidth);
    EXPECT_EQ(image->pixelHeight(), 2 * kHeight + 8);
  }
  // The band fills rows 1200 to 1207, so row 1204 in the middle column lies well inside it. The
  // loop compares three channels and leaves out the fourth.
  const auto band = evaluatorImages.front()->pixels.at<cv::Vec4b>(kHeight + 4, kWidth / 2);
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(band[channel], 85, 12);
  const auto pauses = clock.pauses();
  const std::vector<base::Clock::Duration> retries{1s, 3s};
  // A search for the two waits side by side, since other pauses of the run are in the same list.
  EXPECT_NE(std::search(pauses.begin(), pauses.end(), retries.begin(), retries.end()), pauses.end());
  EXPECT_NE(std::find(pauses.begin(), pauses.end(), base::Clock::Duration(2s)), pauses.end());  // the settle

  // What the world map learnt reads back from its file.
  ExplorationSynopsisStore reread("com.example.shop", home.root() / "map.json", 8, 8000, clock);
  // Comparing the stores shows that the file holds what memory holds; the next check keeps two
  // empty stores from passing.
  EXPECT_EQ(reread.entries(), store->entries());
  EXPECT_FALSE(store->entries().empty());
}

// The launcher as agent exploration drives it: settings read from the project, the device
// connected once, the scaffold added, the rounds run on the engine, the app's world map kept
// in the shared folder.
TEST_F(ExplorationOnDevice, TheLauncherPreparesTheFirstGoalAndExploresItOnTheEngine) {
  projects::ProjectSettingsStorage settings(nullptr);
  projects::ProjectSettings stored;
  stored.applicationId = "com.example.shop";
  stored.activePlatform = core::TargetPlatform::android;
  // Saved in the project folder, where the launcher finds it through projectFolder and
  // loadSettings below.
  settings.save(stored, project);
  int connects = 0;
  AuthoringSessionLauncher::Dependencies deps;
  deps.projectFolder = [this] { return std::optional<std::filesystem::path>(project); };
  deps.currentPlatform = [] { return core::TargetPlatform::android; };
  deps.loadSettings = [&](const std::filesystem::path& folder) { return settings.load(folder); };
  // The device is already running from SetUp, so this stub just counts its calls and reports
  // success.
  deps.connectDevice = [&](const projects::ProjectSettings&, core::TargetPlatform, AuthoringSessionState&,
                           const base::CancellationToken&) {
    ++connects;
    return true;
  };
  deps.appNameForBuiltInSteps = [this](core::TargetPlatform platform, const std::optional<std::string>& fallback) {
    return execution->appNameForBuiltInSteps(platform, fallback);
  };
  // Hands the launcher's rounds the fixture's execution and runs them on the engine, as explore()
  // does for the other tests.
  deps.onEngine = [this](std::function<ExplorationGoalOutcome(automation::TestExecution&)> rounds) {
    return onEngine([&] { return rounds(*execution); });
  };
  deps.inferenceClient = ai.client;
  deps.resolver = std::make_shared<ExplorationActionResolver>();
  deps.clock = &clock;
  AuthoringSessionLauncher launcher(std::move(deps));

  plannerAnswers = {action("tap", {{"description", "Log in"}})};
  // No closing assertion in this verdict, so the host test gains the tap and nothing more.
  evaluatorAnswers = {{{"verdict", "advanced-and-complete"}, {"completionPercent", 90}, {"reasoning", "Orders show"}}};
  ExplorationGoal goal;
  goal.name = "Log in";
  goal.statement = "Reach the orders";
  auto outcome = launcher.launchSession({.originalUserPrompt = "log in",
                                         .goal = goal,
                                         .hostTest = host,
                                         .sessionState = state,
                                         .existingTests = {},
                                         .availableUDIs = {},
                                         .completedGoalsThisSession = {},
                                         .testLookup = nullptr,
                                         .isFollowUpGoal = false},
                                        {});
  ASSERT_TRUE(std::holds_alternative<GoalComplete>(outcome)) << std::get<GoalPartial>(outcome).reason;
  EXPECT_EQ(connects, 1);
  const auto& steps = host->toolboxItems();
  // scaffold() was not called here, so the three scaffold steps around the tap come from the
  // launcher.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_TRUE(steps[0]->isRuntimeScaffold && steps[1]->isRuntimeScaffold && steps[3]->isRuntimeScaffold);
  EXPECT_EQ(ExplorationRoundRunner::describeStep(*steps[2]), "Tap: Log in");
  EXPECT_EQ(deviceLog(), std::vector<std::string>{"tap"});
  EXPECT_EQ(screensWhenPlanned, std::vector<std::string>{"login"});
  // The launcher was given no store. Its map is looked for at the shared location for this app,
  // not in the fixture's map.json.
  EXPECT_TRUE(std::filesystem::exists(core::ExplorationSynopsisStore::synopsisFile("com.example.shop")));
}

TEST_F(ExplorationOnDevice, WithoutItsEngineTheCoordinatorOnlyPreparesTheHostTest) {
  // Put in beforehand to show that assertions a test already has stay unhealed when no exploration
  // takes place.
  auto assertion = std::make_shared<model::VisualAssertInteraction>();
  assertion->setPrompt("The basket is empty");
  host->setToolboxItems({model::ToolboxItem::make("VISUAL ASSERT", assertion)});
  ExplorationGoal goal;
  goal.statement = "Empty the basket";
  // Blank after trimming, so the goal's statement becomes the description.
  goal.detailedDescription = " \n ";
  // Leaves the coordinator alive but without an execution, which takes the early return in
  // makeRoundRunner.
  coordinator->detach();
  auto outcome = explore(goal);
  ASSERT_TRUE(std::holds_alternative<GoalPartial>(outcome));
  EXPECT_EQ(std::get<GoalPartial>(outcome).reason, "Command center deallocated before exploration started.");
  EXPECT_EQ(std::get<GoalPartial>(outcome).completionPercent, 0);
  EXPECT_EQ(host->name(), "Untitled");  // a goal without a name keeps the test's
  EXPECT_EQ(host->testDescription(), "Empty the basket");
  EXPECT_TRUE(host->autoScaffold());
  EXPECT_EQ(host->selfHealingMode(), model::SelfHealingMode::perStep);
  // The early return comes before the loop that switches healing on for assertions.
  EXPECT_FALSE(host->toolboxItems()[0]->selfHealingEnabled());
  EXPECT_TRUE(plannerSent.empty());
  // Not even the scaffold or a screenshot reached the device.
  EXPECT_TRUE(android.shellCommands(serial).empty());
}

}  // namespace
}  // namespace quarnel::exploration
