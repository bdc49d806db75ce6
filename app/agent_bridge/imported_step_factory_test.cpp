/*
 * Turns small JSON records into stored steps and checks what came out: kind, title, colour,
 * prompt, parameters and children. Each record goes through the schema's own parsing first, so the
 * tests cover parsing and the factory together. A step only exposes its base interaction, so tests
 * that read a parameter cast it to the class they expect.
 */
#include "app/agent_bridge/imported_step_factory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"

namespace quarnel::agent_bridge {
namespace {

using nlohmann::json;
using Record = core::AgentTestSchema::AgentInteraction;

// Fills in a description only when the record has none, so a test can tell a prompt taken from the
// description from one the interaction worked out itself. Nested children are not filled in and
// have to bring their own.
model::ToolboxItemPtr make(const json& record) {
  auto full = record;
  if (!full.contains("description")) full["description"] = "the description";
  return ImportedStepFactory::makeInteraction(Record::fromJson(full, ""));
}

// The cast is unchecked: T has to be the class behind the record's kind, or the read is undefined
// behaviour instead of a failed test. The reference points into the step and must not outlive it.
template <typename T>
T& as(const model::ToolboxItemPtr& step) {
  return *static_cast<T*>(step->interaction().get());
}

TEST(ImportedSteps, KindsColoursAndTitles) {
  struct Case {
    const char* type;
    model::InteractionKind kind;
    std::string title;
    model::Color color;
  };
  using K = model::InteractionKind;
  // "Tap" and "KEYBOARDINPUT" show that letter case in a type name does not matter. "swipe" stands
  // for a kind the factory does not know. "userDefined" shares its kind with the visual check, so
  // only title and colour tell the two apart.
  for (const auto& c : std::vector<Case>{
           {"Tap", K::tap, "TAP", model::Color::fromHex("#C47A44")},
           {"KEYBOARDINPUT", K::input, "KEYBOARD TYPE", model::Color::fromHex("#7E74C6")},
           {"assert", K::visualAssert, "VISUAL ASSERT", model::Color::fromHex("#3F7FA7")},
           {"swipe", K::visualAssert, "VISUAL ASSERT", model::Color::fromHex("#3F7FA7")},
           {"userDefined", K::visualAssert, "USER DEFINED", model::Color::fromHex("#6A4C93")},
           {"reuseSteps", K::reuseSteps, "REUSE", model::Color::fromHex("#0087A5")},
           {"waitUntil", K::waitToLoad, "WAIT UNTIL", model::Color::fromHex("#384146")},
       }) {
    SCOPED_TRACE(c.type);
    auto step = make({{"type", c.type}});
    EXPECT_EQ(step->interaction()->kind(), c.kind);
    EXPECT_EQ(step->title(), c.title);
    EXPECT_EQ(step->color().color(), c.color);
    EXPECT_TRUE(step->isPartOfTest());
  }
  // The fallback keeps the record's text as its prompt, so the instruction of an unknown kind is
  // not lost.
  EXPECT_EQ(make({{"type", "swipe"}})->interaction()->prompt(), "the description");
  EXPECT_EQ(as<model::ReuseStepsInteraction>(make({{"type", "reuseSteps"}})).fromStep(), -1);
}

TEST(ImportedSteps, ParametersOfTheWrongKindLeaveTheDefault) {
  auto tap = make({{"type", "tap"}, {"parameters", {{"tapCount", 2}, {"regionOfInterest", "top20"}}}});
  EXPECT_EQ(as<model::TapInteraction>(tap).tapCount(), 2);
  EXPECT_EQ(as<model::TapInteraction>(tap).regionOfInterest(), core::RegionOfInterest::top20);
  // Nothing is converted: the text "2" is no number, and "TOP20" does not match top20, although
  // type names ignore case. Comparing with a freshly made interaction keeps the test right if the
  // defaults change.
  auto loose = make({{"type", "tap"}, {"parameters", {{"tapCount", "2"}, {"regionOfInterest", "TOP20"}}}});
  EXPECT_EQ(as<model::TapInteraction>(loose).tapCount(), model::TapInteraction().tapCount());
  EXPECT_EQ(as<model::TapInteraction>(loose).regionOfInterest(), model::TapInteraction().regionOfInterest());

  auto delay = make({{"type", "delay"}, {"parameters", {{"seconds", 3}}}});
  EXPECT_DOUBLE_EQ(as<model::DelayInteraction>(delay).seconds(), 3);
  EXPECT_NE(delay->interaction()->prompt(), "the description");
  // Seconds given as text do not count, so the description stays the prompt; with the number 3
  // above, it was replaced.
  auto textDelay = make({{"type", "delay"}, {"parameters", {{"seconds", "3"}}}});
  EXPECT_EQ(textDelay->interaction()->prompt(), "the description");

  // With both given, totalSeconds wins over seconds: 9, not 4.
  auto wait = make({{"type", "waitToLoad"}, {"parameters", {{"totalSeconds", 9}, {"seconds", 4}}}});
  EXPECT_DOUBLE_EQ(as<model::WaitToLoadInteraction>(wait).totalSeconds(), 9);
  EXPECT_NE(wait->interaction()->prompt(), "the description");

  // Either end of a drag can be a point or a text, independently of the other.
  auto drag = make({{"type", "drag"}, {"parameters", {{"from", {{"x", 0.2}, {"y", 0.5}}}, {"to", "the bin"}}}});
  EXPECT_EQ(as<model::DragInteraction>(drag).from(), (model::NormalizedPoint{0.2, 0.5}));
  EXPECT_EQ(as<model::DragInteraction>(drag).toDescription(), "the bin");
  // A point with x but no y is dropped whole, and it does not turn into a text either.
  auto half = make({{"type", "drag"}, {"parameters", {{"from", {{"x", 0.2}}}}}});
  EXPECT_FALSE(as<model::DragInteraction>(half).from());
  EXPECT_EQ(as<model::DragInteraction>(half).fromDescription(), "");
}

TEST(ImportedSteps, BuiltInPrompts) {
  struct Case {
    json parameters;
    std::string description;
    core::BuiltInCommand command;
    std::optional<std::string> prompt;  // none: the command's own
  };
  using C = core::BuiltInCommand;
  // The placeholder survives as the prompt when opening the app, terminating clears the prompt,
  // and going home replaces the description. Without a command the description is kept.
  for (const auto& c : std::vector<Case>{
           {{{"command", "openApplication"}}, "{{APP_NAME}}", C::openApplication, "{{APP_NAME}}"},
           {{{"command", "terminateApplication"}}, "Terminate Application", C::terminateApplication, ""},
           {{{"command", "goHome"}}, "go to the home screen", C::goHome, std::nullopt},
           {json::object(), "press home", C::none, "press home"},
       }) {
    SCOPED_TRACE(c.description);
    json record{{"type", "builtIn"}, {"description", c.description}};
    // An empty object means the record gets no parameters key at all, which is the case the last
    // row covers.
    if (!c.parameters.empty()) record["parameters"] = c.parameters;
    auto step = make(record);
    EXPECT_EQ(as<model::BuiltInInteraction>(step).command(), c.command);
    if (c.prompt) {
      EXPECT_EQ(step->interaction()->prompt(), *c.prompt);
    } else {
      EXPECT_NE(step->interaction()->prompt(), c.description);
    }
  }
}

// Conditions, unlike type names, are matched by exact case: "PreviousFailed" on the tap ends as
// previousSucceeded, while the child's "previousFailed" is taken. Children nest to the third level
// here.
TEST(ImportedSteps, ConditionsAndNestedChildren) {
  auto step = make({{"type", "tap"},
                    {"previousStepCondition", "PreviousFailed"},
                    {"children",
                     json::array({{{"type", "scroll"},
                                   {"description", "d"},
                                   {"previousStepCondition", "previousFailed"},
                                   {"children", json::array({{{"type", "delay"}, {"description", "d"}}})}}})}});
  EXPECT_EQ(step->previousStepCondition(), model::PreviousStepCondition::previousSucceeded);
  // Asserted, not expected, because the lines below index into the list.
  ASSERT_EQ(step->children().size(), 1u);
  EXPECT_EQ(step->children()[0]->title(), "SCROLL");
  EXPECT_EQ(step->children()[0]->previousStepCondition(), model::PreviousStepCondition::previousFailed);
  ASSERT_EQ(step->children()[0]->children().size(), 1u);
  EXPECT_EQ(step->children()[0]->children()[0]->title(), "WAIT");
}

}  // namespace
}  // namespace quarnel::agent_bridge
