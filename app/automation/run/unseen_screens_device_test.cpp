// Whole tests on screens the engine was not tuned to, on the stand-in Android device: a list
// whose header repeats a row's word, two buttons of one label, a run after a failed one, and
// the AI service signed out or refusing. Every failed step must say why, every step the run
// never reached must say it did not run, and a check that could not be asked is never a
// verdict about the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/automation/run/test_execution.hpp"
#include "app/automation/tap/tap_triangulation.hpp"
#include "app/automation/testing/automation_rig.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "testing/android/standin_scroll_surfaces.hpp"
#include "testing/vision/screens.hpp"

namespace quarnel::automation {
namespace {

using nlohmann::json;
using model::RunningStatus;
using model::ToolboxItemPtr;
using testing::ElementShape;
using testing::ScreenElement;

using rig::kHeight;
using rig::kWidth;


ScreenElement row(const std::string& text, int y) {
  ScreenElement element{.text = text, .frame = {30, y, 480, 80}, .shape = ElementShape::outlinedRectangle,
                        .fill = {170, 170, 170}, .fontSize = 34, .alignment = testing::TextAlignment::leading,
                        .padding = 24};
  return element;
}
ScreenElement heading(const std::string& text, int y) {
  return ScreenElement{.text = text, .frame = {30, y, 480, 60}, .fontSize = 30, .bold = true,
                       .alignment = testing::TextAlignment::leading};
}

// A settings list an app of its own might show: the section header carries the word of one of
// its rows, in capitals and with more words.
testing::Screen settingsList() {
  testing::Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back(heading("SETTINGS AND PRIVACY", 80));
  int y = 170;
  for (const char* label : {"Profile", "Settings", "Notifications", "Display", "Storage", "Help"}) {
    screen.elements.push_back(row(label, y));
    y += 110;
  }
  return screen;
}

// Two buttons of one label, one per card.
testing::Screen twoDeletes() {
  testing::Screen screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  screen.elements.push_back(heading("Drafts", 80));
  screen.elements.push_back(row("Delete", 200));
  screen.elements.push_back(row("Archive", 320));
  screen.elements.push_back(row("Delete", 520));
  return screen;
}

// A row of a list with a grey secondary line under its title.
std::vector<ScreenElement> rowWithSubtitle(const std::string& title, const std::string& subtitle, int y) {
  auto frame = row("", y);
  frame.frame.height = 110;
  return {frame,
          ScreenElement{.text = title, .frame = {54, y + 10, 420, 50}, .fontSize = 34,
                        .alignment = testing::TextAlignment::leading},
          ScreenElement{.text = subtitle, .frame = {54, y + 60, 420, 40}, .textColor = {110, 110, 110}, .fontSize = 24,
                        .alignment = testing::TextAlignment::leading}};
}

testing::Screen screenOf(std::vector<ScreenElement> elements) {
  return testing::Screen{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = std::move(elements)};
}

// Screens where the target's word stands only inside a longer label: a header, a longer button
// label, a list row's subtitle.
struct NearMatch {
  const char* target;
  testing::Screen screen;
  const char* near;  // the label the failure must name
};
std::vector<NearMatch> nearMatches() {
  std::vector<NearMatch> cases;
  cases.push_back({"Bluetooth",
                   screenOf({heading("Bluetooth settings", 80), row("Wi-Fi", 200), row("Airplane mode", 320),
                             row("Hotspot", 440)}),
                   "Bluetooth settings"});
  cases.push_back({"Continue",
                   screenOf({heading("Cart", 80), row("Continue shopping", 200), row("Checkout", 320)}),
                   "Continue shopping"});
  auto payment = rowWithSubtitle("Payment method", "Visa ending 4242", 200);
  payment.push_back(row("Shipping address", 360));
  payment.insert(payment.begin(), heading("Account", 80));
  cases.push_back({"Visa", screenOf(payment), "Visa ending 4242"});
  return cases;
}

// Two elements labelled alike: which one is meant is the AI's choice, never the first found.
testing::Screen twoOrders() {
  return screenOf({heading("Order", 80), row("Pet", 200), row("Order", 420), row("User", 540)});
}

constexpr const char* kNoConsensus =
    R"({"agreementScore":0,"modelsResponding":3,"contributingModels":[],"perModelResults":[]})";

json loginWithEmailField() {
  auto login = testing::android::scenarioScreen(testing::vision::loginScreen(0.5));
  login["elements"][1]["field"] = true;
  return {{"login", login}};
}

struct UnseenScreens : ::testing::Test, rig::DeviceWorld {
  std::unique_ptr<TestExecution> execution;

  void startOn(json screens, const std::string& first) {
    start(std::move(screens), first, kWidth, kHeight);
    execution = std::make_unique<TestExecution>(*engine, TestExecution::Dependencies{.authoring = rig::noAuthoring()});
  }
  bool runTest(const TestExecution::TestPtr& test) {
    return onEngine([&] { return execution->runTest(test, nullptr, {}); });
  }
  void signOut() { ai.auth->signOut(); }
  std::vector<std::string> deviceLogTexts() const {
    std::vector<std::string> texts;
    for (const auto& entry : android.inputLog(serial))
      if (entry.rfind("text", 0) == 0) texts.push_back(entry);
    return texts;
  }
  static std::string reasonOf(const ToolboxItemPtr& step) { return step->lastFailureReason().value_or(""); }
};

TEST_F(UnseenScreens, AnExactLabelBeatsAHeaderThatContainsTheWordAndNeedsNoAI) {
  startOn({{"settings", testing::android::scenarioScreen(settingsList())}}, "settings");
  auto test = model::Test::make(base::Uuid::random(), "Settings", {rig::tapStep("Settings")}, 0);
  ASSERT_TRUE(runTest(test)) << reasonOf(test->toolboxItems()[0]);
  const auto tapped = taps();
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_GE(tapped[0].second, 280);  // the "Settings" row: 280 to 360
  EXPECT_LE(tapped[0].second, 360);
  EXPECT_EQ(aiCalls(), 0u);
}

TEST_F(UnseenScreens, WithNobodySignedInTextStepsPassAndTheFirstStepThatNeedsAISaysWhy) {
  startOn(loginWithEmailField(), "login");
  signOut();
  auto textOnly = model::Test::make(base::Uuid::random(), "Login", {rig::tapStep("Email"), rig::typingStep("ada"), rig::tapStep("Log in")}, 0);
  ASSERT_TRUE(runTest(textOnly)) << reasonOf(textOnly->toolboxItems()[0]);
  EXPECT_EQ(taps().size(), 2u);

  android.clearLog(serial);
  auto needsAI = model::Test::make(base::Uuid::random(), "Blue",
                                   {rig::tapStep("Password"), rig::tapStep("the round picture in the corner"), rig::tapStep("Log in")}, 0);
  EXPECT_FALSE(runTest(needsAI));
  const auto& steps = needsAI->toolboxItems();
  EXPECT_EQ(steps[0]->runningStatus(), RunningStatus::success) << reasonOf(steps[0]);
  EXPECT_EQ(steps[1]->runningStatus(), RunningStatus::failed);
  EXPECT_NE(reasonOf(steps[1]).find("The AI service could not be asked: nobody is signed in"), std::string::npos)
      << reasonOf(steps[1]);
  EXPECT_TRUE(needsAI->endedWithInfrastructureFailure);  // retriable, not a verdict about the app
  EXPECT_EQ(steps[2]->runningStatus(), RunningStatus::notRunning);
  EXPECT_EQ(taps().size(), 1u);
}

TEST_F(UnseenScreens, TwoElementsOfOneLabelAreNamedInTheFailure) {
  startOn({{"drafts", testing::android::scenarioScreen(twoDeletes())}}, "drafts");
  signOut();
  auto test = model::Test::make(base::Uuid::random(), "Delete", {rig::tapStep("Delete")}, 0);
  EXPECT_FALSE(runTest(test));
  const auto reason = reasonOf(test->toolboxItems()[0]);
  EXPECT_NE(reason.find("without the AI service: 2 elements on the screen are labelled \"Delete\" (near the top, in "
                        "the middle)"),
            std::string::npos)
      << reason;
  EXPECT_NE(reason.find("nobody is signed in"), std::string::npos) << reason;
  EXPECT_TRUE(taps().empty());
}

// A label that only holds the target's words is no exact match: without the AI nothing is
// tapped, and the failure names what the screen shows instead.
struct NearMatchOnly : UnseenScreens, ::testing::WithParamInterface<std::size_t> {};

TEST_P(NearMatchOnly, IsNeverTappedByTextAloneAndTheFailureNamesIt) {
  const auto c = nearMatches().at(GetParam());
  startOn({{"main", testing::android::scenarioScreen(c.screen)}}, "main");
  signOut();
  auto test = model::Test::make(base::Uuid::random(), "Near", {rig::tapStep(std::string("Tap '") + c.target + "'")}, 0);
  EXPECT_FALSE(runTest(test));
  const auto reason = reasonOf(test->toolboxItems()[0]);
  EXPECT_NE(reason.find(std::string("without the AI service: no element is labelled \"") + c.target + "\"; \"" +
                        c.near + "\" contains it."),
            std::string::npos)
      << reason;
  EXPECT_NE(reason.find("nobody is signed in"), std::string::npos) << reason;
  EXPECT_TRUE(taps().empty());
  EXPECT_EQ(engine->status().lastAnalysisResult.value_or("").find("Exact match"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AHeaderALongerButtonAndASubtitle, NearMatchOnly, ::testing::Values(0u, 1u, 2u));

// Several whole-label lines go to the AI, and when it picks none the failure says what it
// answered, not that it could not be asked.
TEST_F(UnseenScreens, SeveralLinesOfTheLabelAreTheAIsChoiceAndItsAnswerIsTheReason) {
  startOn({{"main", testing::android::scenarioScreen(twoOrders())}}, "main");
  ai.stand.respond("touchTargetTriangulation",
                   [](const auto&) { return testing::InferenceBackend::answer(kNoConsensus); });
  ai.stand.respond("itemIdentification", [](const auto&) {
    return testing::InferenceBackend::answer(R"({"description":"","tileIds":[]})");
  });
  auto test = model::Test::make(base::Uuid::random(), "Order", {rig::tapStep("Tap the 'Order' schema")}, 0);
  EXPECT_FALSE(runTest(test));
  EXPECT_GE(aiCalls("itemIdentification"), 1u);
  EXPECT_TRUE(taps().empty());
  const auto reason = reasonOf(test->toolboxItems()[0]);
  EXPECT_NE(reason.find("2 elements on the screen are labelled \"Order\""), std::string::npos) << reason;
  EXPECT_NE(reason.find("The AI service was asked, and touch-target triangulation found no consensus (3 models "
                        "responding); tile identification chose no element."),
            std::string::npos)
      << reason;
  EXPECT_NE(reason.find("Describe the target more exactly"), std::string::npos) << reason;
  EXPECT_EQ(reason.find("without the AI service"), std::string::npos) << reason;
  EXPECT_FALSE(test->endedWithInfrastructureFailure);
}

// The service answers the triangulation and refuses the identification that decides: the
// reason says so and what to do, and the run is an infrastructure failure, not a verdict.
TEST_F(UnseenScreens, ARefusedIdentificationAfterAnAnsweredTriangulationIsSaidAsSuch) {
  startOn({{"drafts", testing::android::scenarioScreen(twoDeletes())}}, "drafts");
  ai.stand.respond("touchTargetTriangulation",
                   [](const auto&) { return testing::InferenceBackend::answer(kNoConsensus); });
  ai.stand.respond("itemIdentification", [](const auto&) { return testing::InferenceBackend::reply(503, "busy"); });
  auto test = model::Test::make(base::Uuid::random(), "Delete", {rig::tapStep("Delete")}, 0);
  EXPECT_FALSE(runTest(test));
  const auto reason = reasonOf(test->toolboxItems()[0]);
  EXPECT_NE(reason.find("The AI service was asked, and touch-target triangulation found no consensus (3 models "
                        "responding); tile identification: the service refused the request (HTTP 503). Try again in a "
                        "few minutes. Or describe the target more exactly"),
            std::string::npos)
      << reason;
  EXPECT_EQ(reason.find("without the AI service"), std::string::npos) << reason;
  EXPECT_TRUE(test->endedWithInfrastructureFailure);
  EXPECT_TRUE(taps().empty());
}

// Both stages refused the same way: the refusal is said once, naming both stages.
TEST_F(UnseenScreens, TwoStagesRefusedAlikeAreSaidOnce) {
  startOn({{"drafts", testing::android::scenarioScreen(twoDeletes())}}, "drafts");
  for (const char* function : {"touchTargetTriangulation", "itemIdentification"})
    ai.stand.respond(function, [](const auto&) { return testing::InferenceBackend::reply(503, "busy"); });
  auto test = model::Test::make(base::Uuid::random(), "Delete", {rig::tapStep("Delete")}, 0);
  EXPECT_FALSE(runTest(test));
  const auto reason = reasonOf(test->toolboxItems()[0]);
  const std::string refused = "the service refused the request (HTTP 503)";
  EXPECT_NE(reason.find("touch-target triangulation and tile identification: " + refused), std::string::npos) << reason;
  EXPECT_EQ(reason.find(refused), reason.rfind(refused)) << reason;
  EXPECT_TRUE(test->endedWithInfrastructureFailure);
}

TEST_F(UnseenScreens, AFailedStepSaysWhyAndTheStepsAfterItDidNotRunThisTime) {
  startOn(loginWithEmailField(), "login");
  auto test = model::Test::make(base::Uuid::random(), "Login", {rig::tapStep("Email"), rig::tapStep("Password"), rig::tapStep("Log in")}, 0);
  ASSERT_TRUE(runTest(test));
  for (const auto& step : test->toolboxItems()) ASSERT_EQ(step->runningStatus(), RunningStatus::success);

  // The same test objects run again; the second step now names nothing on the screen, and the
  // AI service refuses every request.
  test->toolboxItems()[1]->interaction()->setPrompt("Remember me");
  ai.stand.script("regionOfInterestSelection", {testing::InferenceBackend::reply(500, "down")});
  ai.stand.script("itemIdentification", {testing::InferenceBackend::reply(500, "down")});
  ai.stand.script("touchTargetTriangulation", {testing::InferenceBackend::reply(500, "down")});
  EXPECT_FALSE(runTest(test));
  const auto& steps = test->toolboxItems();
  EXPECT_EQ(steps[1]->runningStatus(), RunningStatus::failed);
  EXPECT_FALSE(reasonOf(steps[1]).empty());
  EXPECT_EQ(steps[2]->runningStatus(), RunningStatus::notRunning);  // not the last run's success
  EXPECT_FALSE(steps[2]->lastRunDuration);
}

TEST_F(UnseenScreens, AnInputWithNoFocusedFieldSendsNothingAndSaysWhy) {
  startOn(loginWithEmailField(), "login");
  auto test = model::Test::make(base::Uuid::random(), "Type", {rig::typingStep("ada")}, 0);
  EXPECT_FALSE(runTest(test));
  const auto reason = reasonOf(test->toolboxItems()[0]);
  EXPECT_NE(reason.find("Nothing was typed: no text field has the focus"), std::string::npos) << reason;
  EXPECT_TRUE(deviceLogTexts().empty());
}

TEST_F(UnseenScreens, ALaunchCheckThatCannotAskTheAIIsAnInfrastructureFailureNotAVerdict) {
  json home{{"package", "com.google.android.apps.nexuslauncher"}, {"background", {250, 250, 250}},
            {"elements", json::array()}};
  auto shop = testing::android::scenarioScreen(settingsList());
  shop["package"] = "com.example.shop";
  start({{"home", home}, {"shop", shop}}, "home", kWidth, kHeight, true,
        {{"launcher", "home"}, {"packages", {{"com.example.shop", {{"launch", "shop"}}}}}});
  TestExecution::Dependencies deps{.authoring = rig::noAuthoring()};
  deps.currentPlatform = [] { return core::TargetPlatform::android; };
  execution = std::make_unique<TestExecution>(*engine, deps);
  std::ofstream(project / "settings.json") << R"({"applicationId": "com.example.shop"})";
  signOut();

  auto test = model::Test::make(base::Uuid::random(), "Settings", {rig::tapStep("Settings")}, 0);
  test->setAutoScaffold(true);
  model::ToolboxItems duringRun;
  engine->setOnExecutionStackChanged([&](const auto& stack) {
    if (!stack.empty()) duringRun = test->toolboxItems();
  });
  EXPECT_FALSE(runTest(test));
  ASSERT_EQ(duringRun.size(), 4u);
  const auto& open = duringRun[1];
  EXPECT_EQ(open->runningStatus(), RunningStatus::failed);
  const auto reason = reasonOf(open);
  EXPECT_NE(reason.find("The launch check could not be evaluated (infrastructure): The AI service could not be asked: "
                        "nobody is signed in"),
            std::string::npos)
      << reason;
  EXPECT_EQ(reason.find("does not show the app"), std::string::npos) << reason;
  EXPECT_TRUE(test->endedWithInfrastructureFailure);
  EXPECT_EQ(android.deviceState(serial).value("screen", std::string()), "shop");  // the app did open
  EXPECT_EQ(duringRun[2]->runningStatus(), RunningStatus::notRunning);
}

TEST_F(UnseenScreens, AScrollWhoseConditionWasNeverAskedSaysSoAndSwipesNothing) {
  startOn({{"settings", testing::android::scenarioScreen(settingsList())}}, "settings");
  signOut();
  auto scroll = std::make_shared<model::ScrollInteraction>();
  scroll->setPrompt("the settings list");
  scroll->setDirection(core::ScrollDirection::down);
  scroll->setUntil("\"Advanced\" is visible");
  scroll->setRegionOfInterest(core::RegionOfInterest::all);
  auto test = model::Test::make(base::Uuid::random(), "Scroll", {model::ToolboxItem::make("SCROLL", scroll)}, 0);
  EXPECT_FALSE(runTest(test));
  const auto reason = reasonOf(test->toolboxItems()[0]);
  EXPECT_NE(reason.find("The scroll's UNTIL condition could not be evaluated (infrastructure)"), std::string::npos)
      << reason;
  EXPECT_NE(reason.find("nobody is signed in"), std::string::npos) << reason;
  EXPECT_EQ(reason.find("never met its UNTIL condition"), std::string::npos) << reason;
  EXPECT_TRUE(test->endedWithInfrastructureFailure);
  for (const auto& command : android.shellCommands(serial))
    if (command.size() >= 2) EXPECT_NE(command[1], "swipe");
}

TEST_F(UnseenScreens, ANestedStepThatFailsGivesItsReasonToTheStepThatRanIt) {
  startOn(loginWithEmailField(), "login");
  auto inner = model::Test::make(base::Uuid::random(), "Type the name", {rig::typingStep("ada")}, 0);
  auto runInner = std::make_shared<model::RunTestInteraction>();
  runInner->setReferencedTestId(inner->id());
  runInner->setTitle("Run Type the name");
  auto outer = model::Test::make(base::Uuid::random(), "Outer", {model::ToolboxItem::make("RUN TEST", runInner)}, 0);
  EXPECT_FALSE(onEngine([&] {
    return execution->runTest(outer, [&](const base::Uuid& id) { return id == inner->id() ? inner : nullptr; }, {});
  }));
  const auto innerReason = reasonOf(inner->toolboxItems()[0]);
  EXPECT_NE(innerReason.find("Nothing was typed"), std::string::npos) << innerReason;
  const auto outerReason = reasonOf(outer->toolboxItems()[0]);
  EXPECT_NE(outerReason.find("Nothing was typed"), std::string::npos) << outerReason;
}

// A re-check that judges every remembered tap wrong, at once (the verdict waits in the engine's
// inbox for the next step).
class RejectingValidation final : public TapMemoryValidation {
 public:
  void validateTapMemory(const std::string&, const std::string&, const ImagePtr&, VisualBrainService&,
                         const base::NormalizedPoint&, const DeviceSize&, core::TargetPlatform, Started,
                         Finished finished) override {
    if (rejecting) finished(MemoryValidationVerdict::invalid, "the point is not the target");
  }
  bool rejecting = false;
};

// A replayed tap its re-check rejects stops the run at the next step: the step that tapped is
// failed with what the check saw, and nothing more reaches the device.
TEST_F(UnseenScreens, ARejectedRememberedTapFailsItsStepAndStopsTheRun) {
  auto rejecting = std::make_shared<RejectingValidation>();
  validator = rejecting;
  auto login = loginWithEmailField();
  login["login"]["elements"][5]["tap"] = {{"goTo", "home"}};
  testing::Screen home{.width = kWidth, .height = kHeight, .background = {255, 255, 255}, .elements = {}};
  home.elements.push_back(row("Your orders", 160));
  login["home"] = testing::android::scenarioScreen(home);
  login["home"]["elements"][0]["tap"] = {{"goTo", "login"}};  // round trip: the next run starts where this one did
  startOn(login, "login");
  auto test = model::Test::make(base::Uuid::random(), "Login", {rig::tapStep("Email"), rig::tapStep("Log in"), rig::tapStep("Your orders")}, 0);
  ASSERT_TRUE(runTest(test));

  // The second run replays the first tap from memory, and its re-check rejects it.
  android.clearLog(serial);
  rejecting->rejecting = true;
  EXPECT_FALSE(runTest(test));
  const auto& steps = test->toolboxItems();
  EXPECT_EQ(steps[0]->runningStatus(), RunningStatus::failed);
  EXPECT_NE(reasonOf(steps[0]).find("the point is not the target"), std::string::npos) << reasonOf(steps[0]);
  EXPECT_EQ(steps[1]->runningStatus(), RunningStatus::failed);
  EXPECT_NE(reasonOf(steps[1]).find("re-check of an earlier tap"), std::string::npos) << reasonOf(steps[1]);
  EXPECT_EQ(steps[2]->runningStatus(), RunningStatus::notRunning);
  EXPECT_EQ(taps().size(), 1u);
}


// A long list behind the launch scaffold: the scroll must reach its row, with the scroll brain
// planning or in a fixed direction, whether the test starts on the list or launches the app.
struct LongListBehindTheScaffold : UnseenScreens, ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(LongListBehindTheScaffold, ScrollsAsFarAsWithoutIt) {
  const auto [scaffold, brain] = GetParam();
  std::vector<std::string> rows;
  for (int i = 1; i <= 120; ++i) rows.push_back("Row " + std::to_string(i));
  auto list = testing::android::scrollingListSurface("rows", rows, {0, 180, kWidth, 1020}, 90);
  json elements = list["elements"];
  elements.push_back({{"id", "title"}, {"text", "Catalogue"}, {"rect", {0, 0, kWidth, 170}}, {"fontSize", 40}});
  json shop{{"package", "com.example.shop"}, {"elements", elements}, {"scrollSurfaces", {{"rows", list["surface"]}}}};
  json home{{"package", "com.google.android.apps.nexuslauncher"}, {"background", {250, 250, 250}},
            {"elements", json::array()}};
  start({{"home", home}, {"shop", shop}}, scaffold ? "home" : "shop", kWidth, kHeight, true,
        {{"launcher", "home"}, {"packages", {{"com.example.shop", {{"launch", "shop"}}}}}});
  TestExecution::Dependencies deps{.authoring = rig::noAuthoring()};
  deps.currentPlatform = [] { return core::TargetPlatform::android; };
  execution = std::make_unique<TestExecution>(*engine, deps);
  std::ofstream(project / "settings.json") << R"({"applicationId": "com.example.shop"})";

  // The AI stand-in answers by what the device draws: the launch check by the app's title, a
  // condition by its row, the list by every tile below the title bar.
  ai.stand.respond("visualCheck", [this](const auto& prompt) {
    const auto condition = prompt.params.value("assertion", std::string());
    std::vector<std::string> drawn;
    {
      testing::android::StateLock lock;
      for (const auto& element : testing::android::takeScreencap(serial).elements) drawn.push_back(element.text);
    }
    const auto shows = [&](const std::string& text) { return std::find(drawn.begin(), drawn.end(), text) != drawn.end(); };
    const bool holds = condition.find("application screen") != std::string::npos ? shows("Catalogue") : shows(condition);
    return testing::InferenceBackend::answer(json{{"boolValue", holds}}.dump());
  });
  ai.stand.respond("listIdentificationV2", [](const auto& prompt) {
    json ids = json::array();
    for (const auto& info : json::parse(prompt.params["tileMetadata"].template get<std::string>())) {
      if (info["bbox"]["y"].template get<double>() > 0.15) ids.push_back(info["tileId"]);
    }
    return testing::InferenceBackend::answer(json{{"description", "the list"}, {"tileIds", ids}}.dump());
  });
  // The scroll brain plans four more swipes towards the end of the list each time it is asked
  // (it names the direction the content moves, the opposite of the gesture).
  ai.stand.respond("scrollBrain", [](const auto&) {
    return testing::InferenceBackend::answer(
        json{{"direction", "up"}, {"scrollPlan", {"normal", "normal", "normal", "normal"}}, {"reasoning", "further down"}}
            .dump());
  });

  auto scroll = std::make_shared<model::ScrollInteraction>();
  scroll->setPrompt("the catalogue list");
  scroll->setDirection(brain ? core::ScrollDirection::auto_ : core::ScrollDirection::down);
  scroll->setSpeed(brain ? core::ScrollSpeed::auto_ : core::ScrollSpeed::normal);
  scroll->setUntil(brain ? "Row 45" : "Row 30");
  scroll->setRegionOfInterest(core::RegionOfInterest::all);
  auto test = model::Test::make(base::Uuid::random(), "Scroll", {model::ToolboxItem::make("SCROLL", scroll)}, 0);
  test->setAutoScaffold(scaffold);
  const bool passed = runTest(test);
  std::size_t swipes = 0;
  for (const auto& command : android.shellCommands(serial))
    if (command.size() >= 2 && command[1] == "swipe") ++swipes;
  EXPECT_TRUE(passed) << "after " << swipes << " swipes: " << reasonOf(test->toolboxItems().back()) << " / "
                      << engine->statusObservable().value().lastAnalysisResult.value_or("");
  RecordProperty("swipes", static_cast<int>(swipes));
  // The brain's run goes well past the seven or eight swipes a run behind the scaffold was
  // once seen to stop at.
  if (brain) EXPECT_GT(swipes, 16u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheLaunchScaffold, LongListBehindTheScaffold,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

}  // namespace
}  // namespace quarnel::automation
