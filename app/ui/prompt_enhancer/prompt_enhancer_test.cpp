/*
 * Drives the step enhancement popover from collecting neighbouring steps to writing a suggested
 * prompt back into the step. The helpers build toolbox steps and flatten collected neighbours into
 * comparable records, and the Enhancer struct opens view models against a scripted inference
 * backend. In the request tests nothing moves until the worker executor and then the main executor
 * is run by hand, so states between those calls can be checked. The remaining tests cover which
 * steps show the button, and what failure, cancellation, abandonment and a deleted step leave
 * untouched.
 */
#include "app/ui/prompt_enhancer/prompt_enhancer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/inference/inference_client.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "testing/manual_executor.hpp"

namespace quarnel::ui::prompt_enhancer {
namespace {

using inference::SurroundingStepDTO;
using inference::test::InferenceFixture;
using nlohmann::json;
using testing::InferenceBackend;

// Builds a tap step already marked as part of a test, which the button needs. The title is the
// prompt behind a prefix, "login" giving "TITLE login", so a check can tell a changed prompt from
// a changed title.
model::ToolboxItemPtr tapStep(const std::string& prompt, model::RunningStatus status = model::RunningStatus::notRunning) {
  auto tap = std::make_shared<model::TapInteraction>();
  tap->setPrompt(prompt);
  auto item = model::ToolboxItem::make("TITLE " + prompt, tap);
  item->setPartOfTest(true);
  item->setRunningStatus(status);
  return item;
}

// Sets no running status, so in the neighbour lists this step reads as "pending".
model::ToolboxItemPtr assertStep(const std::string& prompt) {
  auto check = std::make_shared<model::VisualAssertInteraction>();
  check->setPrompt(prompt);
  auto item = model::ToolboxItem::make("CHECK", check);
  item->setPartOfTest(true);
  return item;
}

// The part of a neighbour that the collection test compares. The defaulted equality covers all
// four members, so one wrong position or status fails the whole list comparison.
struct Entry {
  std::int64_t position;
  std::string relation, prompt, status;
  bool operator==(const Entry&) const = default;
};
std::vector<Entry> entries(const std::vector<SurroundingStepDTO>& steps) {
  std::vector<Entry> out;
  for (const auto& step : steps) {
    // The title has no place in Entry, so it is checked here during the conversion. EXPECT does
    // not stop the loop, and the remaining steps are still converted.
    EXPECT_EQ(step.title, "") << "every entry goes without its title";
    out.push_back({step.position, step.relation, step.prompt, step.status});
  }
  return out;
}

// Places count from 1 over the full top-level list: A is 1, the note 2, B 3 and C 4. Leaving out
// the note and the asked step does not renumber the rest, so C stays at 4 in both lists.
TEST(SurroundingSteps, SkipTheStepAndHealingNotesKeepingPlaces) {
  auto a = tapStep("A", model::RunningStatus::success);
  auto note = model::ToolboxItem::make("NOTE", std::make_shared<model::HealingAnnotationInteraction>());
  auto b = assertStep("B");
  auto c = tapStep("C", model::RunningStatus::running);
  auto child = tapStep("child");
  // The child must add no entry of its own to the lists below and must not shift any place.
  c->setChildren({child});
  auto test = model::Test::make(base::Uuid::random(), "T", {a, note, b, c}, 0);

  // Asked from B, A lies before and C after. C is running, yet it is reported as "pending", the
  // same word as for a step that has not run.
  EXPECT_EQ(entries(collectSurroundingSteps(b->id(), *test)),
            (std::vector<Entry>{{1, "previous", "A", "succeeded"}, {4, "upcoming", "C", "pending"}}));
  EXPECT_EQ(entries(collectSurroundingSteps(a->id(), *test)),
            (std::vector<Entry>{{3, "upcoming", "B", "pending"}, {4, "upcoming", "C", "pending"}}));
  EXPECT_TRUE(collectSurroundingSteps(child->id(), *test).empty()) << "children are not searched";
  auto alone = model::Test::make(base::Uuid::random(), "T", {a}, 0);
  EXPECT_TRUE(collectSurroundingSteps(a->id(), *alone).empty());
}

// The button needs three things at once: a provider, a step that is part of a test, and a tap or
// visual assert interaction. Each negative case takes away just one of them.
TEST(EnhanceButton, ShowsOnTapAndAssertStepsOfATestWithAProvider) {
  auto tap = tapStep("A");
  EXPECT_TRUE(showsEnhanceButton(*tap, true));
  EXPECT_FALSE(showsEnhanceButton(*tap, false));
  EXPECT_TRUE(showsEnhanceButton(*assertStep("B"), true));
  auto tile = tapStep("tile");
  tile->setPartOfTest(false);
  EXPECT_FALSE(showsEnhanceButton(*tile, true));
  for (model::InteractionPtr other :
       std::vector<model::InteractionPtr>{std::make_shared<model::ScrollInteraction>(), std::make_shared<model::DragInteraction>(),
                                          std::make_shared<model::InputInteraction>(), std::make_shared<model::DelayInteraction>(),
                                          std::make_shared<model::WaitToLoadInteraction>(),
                                          std::make_shared<model::BuiltInInteraction>(),
                                          std::make_shared<model::RunTestInteraction>(),
                                          std::make_shared<model::LogicalConditionInteraction>()}) {
    auto item = model::ToolboxItem::make("X", other);
    // With the flag set and a provider given, the interaction type is the one reason left for the
    // button to be hidden.
    item->setPartOfTest(true);
    EXPECT_FALSE(showsEnhanceButton(*item, true)) << other->interactionType();
  }
}

// The view model against the loopback inference stand-in; both executors are run by hand so a
// test decides when the request goes out and when its answer is handled.
struct Enhancer {
  // Declared first and so destroyed last, after the executors and the recorded interactions.
  InferenceFixture world;
  quarnel::testing::ManualExecutor main, worker;
  // Each call of the apply callback adds one entry, so the size shows how often a suggestion was
  // applied.
  std::vector<model::InteractionPtr> applied;

  // Collects the neighbours at the moment of opening, so the test must hold its steps by then. The
  // callback captures this struct by pointer, which is why each test declares its Enhancer before
  // any view model.
  std::shared_ptr<InteractionEnhanceViewModel> open(const model::ToolboxItemPtr& step, const model::TestPtr& test) {
    auto input = makePopoverInput(*step, inference::InferencePlatform::iOS, collectSurroundingSteps(step->id(), *test));
    return InteractionEnhanceViewModel::create(
        step, std::move(input), std::make_shared<InteractionEnhanceService>(*world.client),
        [this](const model::InteractionPtr& interaction) { applied.push_back(interaction); }, main, worker);
  }
  // Needs at least one request to have gone out, since back() on an empty list is undefined.
  json lastParams() const { return json::parse(world.stand.functionRequests().back().body)["params"]; }
};

TEST(InteractionEnhance, SendsTheStepWithItsNeighboursAndAppliesTheSuggestion) {
  Enhancer enhancer;
  auto first = tapStep("Open app", model::RunningStatus::success);
  auto step = tapStep("login");
  auto test = model::Test::make(base::Uuid::random(), "T", {first, step}, 0);
  enhancer.world.stand.script("enhanceInteraction",
                              {InferenceBackend::answer(R"({"improvedPrompt":"Tap the Log in button","reasoning":""})")});
  auto model = enhancer.open(step, test);
  EXPECT_EQ(model->state(), InteractionEnhanceViewModel::State{InteractionEnhanceViewModel::Idle{}});
  model->requestSuggestion();
  // Made while the first request is still waiting on the worker; the single scripted answer and
  // the request count below rely on it being ignored.
  model->requestSuggestion();
  EXPECT_EQ(model->state(), InteractionEnhanceViewModel::State{InteractionEnhanceViewModel::Loading{}});
  // The worker goes first because it sends the request; the main executor then handles the answer
  // and moves the state on.
  enhancer.worker.runDue();
  enhancer.main.runDue();
  EXPECT_EQ(enhancer.world.stand.functionRequests().size(), 1u) << "a second call sends nothing";
  // The step itself, at place 2, is not among the neighbours. In the JSON literal a list of key
  // and value pairs becomes an object, and the extra braces around it make an array of one.
  EXPECT_EQ(enhancer.lastParams(),
            json({{"interactionType", "Tap"},
                  {"currentPrompt", "login"},
                  {"platform", "iOS"},
                  {"surroundingSteps",
                   {{{"position", 1}, {"relation", "previous"}, {"interactionType", "Tap"}, {"title", ""},
                     {"prompt", "Open app"}, {"status", "succeeded"}}}}}));
  // Points into the state held by the view model, so it is read before applySuggestion can change
  // that state.
  const auto* ready = std::get_if<InteractionEnhanceViewModel::Ready>(&model->state());
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->response.improvedPrompt, "Tap the Log in button");
  EXPECT_TRUE(model->applyEnabled());
  EXPECT_FALSE(model->reasoningShown()) << "an empty reasoning shows no block";

  model->applySuggestion();
  EXPECT_EQ(step->interaction()->prompt(), "Tap the Log in button");
  EXPECT_EQ(step->title(), "TITLE login") << "only the prompt changes";
  // ASSERT rather than EXPECT, because the next line indexes the first element.
  ASSERT_EQ(enhancer.applied.size(), 1u);
  EXPECT_EQ(enhancer.applied[0], step->interaction()) << "the very object the step holds";
}

// A reply of 500 with the body "down" ends in the fixed failure text, with neither code nor body
// in it. With no neighbours the key is left out of the request instead of being sent as an empty
// array.
TEST(InteractionEnhance, AFailureReadsTheSameForEveryCauseAndALoneStepSendsNoNeighbours) {
  Enhancer enhancer;
  auto step = assertStep("Cart?");
  auto test = model::Test::make(base::Uuid::random(), "T", {step}, 0);
  enhancer.world.stand.script("enhanceInteraction", {InferenceBackend::reply(500, "down")});
  auto model = enhancer.open(step, test);
  model->requestSuggestion();
  enhancer.worker.runDue();
  enhancer.main.runDue();
  EXPECT_EQ(model->state(), InteractionEnhanceViewModel::State{InteractionEnhanceViewModel::Failed{
                                std::string(kFailureText)}});
  EXPECT_FALSE(enhancer.lastParams().contains("surroundingSteps"));
  // In the failed state there is no suggestion, so applying must leave both the prompt and the
  // callback alone.
  model->applySuggestion();
  EXPECT_EQ(step->interaction()->prompt(), "Cart?");
  EXPECT_TRUE(enhancer.applied.empty());
}

TEST(InteractionEnhance, ACancelledOrAbandonedRequestChangesNothing) {
  Enhancer enhancer;
  auto step = tapStep("login");
  auto test = model::Test::make(base::Uuid::random(), "T", {step}, 0);
  enhancer.world.stand.script("enhanceInteraction",
                              {InferenceBackend::reply(500, "down"), InferenceBackend::answer(R"({"improvedPrompt":"login"})")});
  auto cancelled = enhancer.open(step, test);
  cancelled->requestSuggestion();
  // Cancelled before either executor has run. The state stays at Loading, it does not go back to
  // Idle.
  cancelled->cancel();
  enhancer.worker.runDue();
  enhancer.main.runDue();
  EXPECT_EQ(cancelled->state(), InteractionEnhanceViewModel::State{InteractionEnhanceViewModel::Loading{}})
      << "the failure of a cancelled request is never shown";

  // A popover closed by a click outside: the view model is let go while the request runs.
  std::weak_ptr<InteractionEnhanceViewModel> abandoned;
  {
    // The only strong pointer in this test ends with the block, leaving the weak one to show
    // whether anything else keeps the view model alive.
    auto model = enhancer.open(step, test);
    model->requestSuggestion();
    abandoned = model;
  }
  EXPECT_FALSE(abandoned.expired()) << "the request keeps it until the answer is handled";
  enhancer.worker.runDue();
  enhancer.main.runDue();
  EXPECT_TRUE(abandoned.expired());
  // The scripted answer equals the current prompt, so it is the empty applied list that shows
  // nothing was applied.
  EXPECT_EQ(step->interaction()->prompt(), "login");
  EXPECT_TRUE(enhancer.applied.empty());
}

// Apply is enabled by an exact text comparison with the current prompt: "Login" against "Login"
// disables it, "login" against "Login" enables it.
TEST(InteractionEnhance, ASameSuggestionDisablesApplyAndADeletedStepIsLeftAlone) {
  Enhancer enhancer;
  auto step = tapStep("Login");
  auto test = model::Test::make(base::Uuid::random(), "T", {step}, 0);
  enhancer.world.stand.script("enhanceInteraction", {InferenceBackend::answer(R"({"improvedPrompt":"Login"})"),
                                                     InferenceBackend::answer(R"({"improvedPrompt":"login","reasoning":"case"})")});
  auto same = enhancer.open(step, test);
  same->requestSuggestion();
  enhancer.worker.runDue();
  enhancer.main.runDue();
  EXPECT_FALSE(same->applyEnabled());

  auto other = enhancer.open(step, test);
  other->requestSuggestion();
  enhancer.worker.runDue();
  enhancer.main.runDue();
  EXPECT_TRUE(other->applyEnabled()) << "letter case counts";
  EXPECT_EQ(other->reasoningShown(), "case");
  // Drops both owners visible here, the test's list and then the local pointer. The view model
  // must cope with its step being gone, even with a suggestion ready to apply.
  test->setToolboxItems({});
  step.reset();
  other->applySuggestion();
  EXPECT_TRUE(enhancer.applied.empty());
}

}  // namespace
}  // namespace quarnel::ui::prompt_enhancer
