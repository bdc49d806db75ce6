/*
 * Feeds hand-built planner actions to the resolver and checks either the step that comes back or
 * the exact text of the refusal. The fixture holds the step-group library, the two inventories the
 * planner is said to have seen, and a resolver that reads the library through a callback. A case
 * builds its input with `action`, passes it to `resolve` or `refusal`, and looks inside the result
 * through `as`. The action catalogue and the closing assertion are static functions, so their
 * tests need no fixture.
 */
#include "app/exploration/action_resolver.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"

namespace quarnel::exploration {
namespace {

using nlohmann::json;
using Case = ExplorationActionResolverError::Case;

// Parameters are written as JSON literals and converted here. Left out, they are an empty object
// rather than null, and the target stays unset.
inference::NextActionDTO action(std::string name, json params = json::object(), std::optional<std::string> target = std::nullopt) {
  inference::NextActionDTO dto;
  dto.actionName = std::move(name);
  dto.params = core::AnyCodable::fromJson(params);
  dto.target = std::move(target);
  return dto;
}

class Resolver : public ::testing::Test {
 protected:
  Resolver() {
    // The library's only template. The inventory below lists it as "log in" and also lists
    // "Ghost", which has no template, so both outcomes of a library lookup can be tested.
    model::UserDefinedTemplate login;
    login.id = base::Uuid::random();
    login.name = "Log In";
    login.color = model::CodableColor(0.1, 0.2, 0.3, 1);
    templates.push_back(login);
  }
  model::ToolboxItemPtr resolve(const inference::NextActionDTO& dto, core::TargetPlatform platform = core::TargetPlatform::iOS) {
    return resolver.resolve(dto, tests, udis, platform);
  }
  // The refusal's printed form, or "" when the action resolved.
  std::string refusal(const inference::NextActionDTO& dto, core::TargetPlatform platform = core::TargetPlatform::iOS) {
    // Only the resolver's own error is caught, so another exception fails the test by itself. An
    // action that resolves by mistake gives "", which matches no expected refusal.
    try {
      resolve(dto, platform);
    } catch (const ExplorationActionResolverError& error) {
      return error.printed();
    }
    return "";
  }
  // The cast is unchecked: T must be the interaction type the action name yields. The reference
  // does not keep the step alive, so a temporary step may only be used within the same expression.
  template <class T>
  static T& as(const model::ToolboxItemPtr& step) { return static_cast<T&>(*step->interaction()); }

  std::vector<model::UserDefinedTemplate> templates;
  // Captures the fixture and copies `templates` at each call, so the template added in the
  // constructor body is seen although the resolver is built before that body runs.
  ExplorationActionResolver resolver{[this] { return templates; }};
  const std::string testId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
  // The second entry is listed but its id is no UUID, which is enough for runTest to refuse it.
  std::vector<inference::ExistingTestDTO> tests{{testId, "Login", {}, std::nullopt}, {"not-a-uuid", "Broken", {}, std::nullopt}};
  std::vector<inference::ExistingUDIDTO> udis{{"log in", {}, {}}, {"Ghost", {}, {}}};
};

TEST(ActionCatalogue, OffersTenActionsWithTheInAppBuiltInsOfThePlatform) {
  for (auto platform : {core::TargetPlatform::iOS, core::TargetPlatform::android}) {
    auto actions = ExplorationActionResolver::availableActions(platform);
    std::vector<std::string> names;
    for (const auto& a : actions) names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"tap", "input", "visualAssert", "scroll", "builtIn", "delay", "waitToLoad",
                                               "drag", "runTest", "userDefined"}));
    // The order checked above is what lets an index stand for a name from here on: 4 is builtIn, 8
    // is runTest, 9 is userDefined.
    const auto schema = actions[4].paramsSchema.toJson();
    // JSON arrays compare element by element, so the order of the commands counts too. Only goBack
    // differs between the platforms.
    const auto expected = platform == core::TargetPlatform::iOS
                              ? json::array({"clearText", "hitBackspaceKey", "hitReturnKey", "tapToDismiss"})
                              : json::array({"clearText", "goBack", "hitBackspaceKey", "hitReturnKey", "tapToDismiss"});
    EXPECT_EQ(schema["properties"]["parameters"]["properties"]["command"]["enum"], expected);
    const std::string suffix = platform == core::TargetPlatform::iOS
                                   ? " In-app subset: clearText, hitBackspaceKey, hitReturnKey, tapToDismiss."
                                   : " In-app subset: clearText, goBack, hitBackspaceKey, hitReturnKey, tapToDismiss.";
    // Stops the test before the subtraction below: sizes are unsigned, so a hint shorter than the
    // suffix would wrap round to a huge offset.
    ASSERT_GT(actions[4].hint.size(), suffix.size());
    EXPECT_EQ(actions[4].hint.substr(actions[4].hint.size() - suffix.size()), suffix);
    EXPECT_NE(actions[4].hint.find("goHome"), std::string::npos);  // the shared text is kept whole
    EXPECT_EQ(actions[8].paramsSchema.toJson()["required"], json::array({"type", "testId"}));
    EXPECT_EQ(actions[9].paramsSchema.toJson()["properties"]["type"]["const"], "userDefined");
  }
}

TEST_F(Resolver, ReadsTheActionNameLenientlyAndRefusesUnknownOnes) {
  struct Named { const char* name; core::InteractionType type; };
  // Letter case is ignored, and "KeyboardInput" and "assert" are accepted as other names for input
  // and visualAssert.
  for (const auto& [name, type] : std::vector<Named>{{"TAP", core::InteractionType::tap}, {"Tap", core::InteractionType::tap},
                                                     {"KeyboardInput", core::InteractionType::input},
                                                     {"assert", core::InteractionType::visualAssert}}) {
    SCOPED_TRACE(name);
    auto step = resolve(action(name, {{"description", "Continue"}}));
    // The title follows from the interaction type, so it shows which type was chosen without a
    // cast.
    EXPECT_EQ(step->title(), core::toolboxChipTitle(type));
  }
  EXPECT_EQ(refusal(action("swipeLeft")), "unknownActionName(\"swipeLeft\")");
  // Refused under the same case as a made-up name, but with a message of its own.
  EXPECT_EQ(refusal(action("reuseSteps")), "unknownActionName(\"reuseSteps is not supported by the Self-Authored Tests planner\")");
}

TEST_F(Resolver, TapTakesTheFirstNonBlankTextAndThePlannersCount) {
  // The description is blank and is passed over; the label is used with its outer whitespace
  // removed.
  auto labelled = resolve(action("tap", {{"label", "  Sign in \n"}, {"description", "  "}}));
  EXPECT_EQ(labelled->interaction()->prompt(), "Sign in");
  EXPECT_EQ(labelled->color().color(), model::Color::fromHex("#C47A44"));
  EXPECT_FALSE(labelled->isPartOfTest());
  // With no usable text in the parameters, the target that stands beside them supplies the prompt.
  EXPECT_EQ(resolve(action("tap", {{"description", " "}}, "Settings gear"))->interaction()->prompt(), "Settings gear");
  // A number is not turned into text: 3 counts as no description at all.
  EXPECT_EQ(refusal(action("tap", {{"description", 3}})), "missingRequiredParam(\"tap.description\")");

  struct Count { json params; std::int64_t taps; };
  // Fractions are cut off, so 2.7 gives 2. 1e30 does not fit 64 bits and ends at the largest value
  // instead of overflowing.
  for (const auto& [params, taps] : std::vector<Count>{
           {{{"parameters", {{"tapCount", 2.7}}}}, 2},
           {{{"tapCount", 3}, {"parameters", json::object()}}, 1},  // only the nested one counts
           {{{"parameters", {{"tapCount", 1000000}}}}, 1000000},
           {{{"parameters", {{"tapCount", 0}}}}, 0},
           {{{"parameters", {{"tapCount", -4}}}}, -4},
           {{{"parameters", {{"tapCount", 1e30}}}}, std::numeric_limits<std::int64_t>::max()}}) {
    SCOPED_TRACE(params.dump());
    // The row is const, so a copy receives the description; without one, tap would be refused
    // before its count could be checked.
    auto with = params;
    with["description"] = "OK";
    EXPECT_EQ(as<model::TapInteraction>(resolve(action("tap", with))).tapCount(), taps);
  }
  auto regioned = resolve(action("tap", {{"description", "OK"}, {"parameters", {{"regionOfInterest", "top20"}, {"until", "Done"}}}}));
  EXPECT_EQ(as<model::TapInteraction>(regioned).regionOfInterest(), core::RegionOfInterest::top20);
  EXPECT_EQ(as<model::TapInteraction>(regioned).until(), "Done");
}

TEST_F(Resolver, BuiltInsStayInsideTheApp) {
  auto builtIn = [](const char* command) { return action("builtIn", {{"parameters", {{"command", command}}}}); };
  for (auto platform : {core::TargetPlatform::iOS, core::TargetPlatform::android})
    EXPECT_EQ(refusal(builtIn("goHome"), platform), "appExitActionBlocked(\"goHome\")");
  // Commands that leave the app have their own error case. On iOS, goBack and openApplication get
  // the general "not in the in-app subset" refusal instead.
  EXPECT_EQ(refusal(builtIn("openUrl")), "appExitActionBlocked(\"openUrl\")");
  EXPECT_EQ(refusal(builtIn("goBack")), "invalidParamValue(\"builtIn.command 'goBack' is not in the in-app subset\")");
  EXPECT_EQ(refusal(builtIn("openApplication")),
            "invalidParamValue(\"builtIn.command 'openApplication' is not in the in-app subset\")");
  EXPECT_EQ(as<model::BuiltInInteraction>(resolve(builtIn("goBack"), core::TargetPlatform::android)).command(),
            core::BuiltInCommand::goBack);
  // The command is read only from the nested "parameters" object; at the top level it counts as
  // missing.
  EXPECT_EQ(refusal(action("builtIn", {{"command", "hitReturnKey"}})), "missingRequiredParam(\"builtIn.parameters.command\")");
  auto described = resolve(action("builtIn", {{"description", " press return "}, {"parameters", {{"command", "hitReturnKey"}}}}));
  // Unlike the text of a tap, this description keeps its outer spaces.
  EXPECT_EQ(described->interaction()->prompt(), " press return ");
  EXPECT_EQ(described->title(), "BUILT IN");
}

TEST_F(Resolver, WaitsWriteThePlannersSeconds) {
  auto delay = resolve(action("delay", {{"parameters", {{"seconds", 2}}}}));
  // Whole seconds are written with one digit after the point, so 2 becomes "2.0".
  EXPECT_EQ(delay->interaction()->prompt(), "Wait 2.0s");
  EXPECT_EQ(as<model::DelayInteraction>(delay).seconds(), 2);
  EXPECT_EQ(resolve(action("delay", {{"parameters", {{"seconds", 1.5}}}}))->interaction()->prompt(), "Wait 1.5s");
  auto longDelay = resolve(action("delay", {{"parameters", {{"seconds", 36000}}}}));
  EXPECT_EQ(as<model::DelayInteraction>(longDelay).seconds(), 36000);
  EXPECT_EQ(longDelay->interaction()->prompt(), "Wait 36000.0s");
  auto backwards = resolve(action("delay", {{"parameters", {{"seconds", -3}}}}));
  EXPECT_EQ(as<model::DelayInteraction>(backwards).seconds(), -3);  // the runner waits no time
  EXPECT_EQ(backwards->interaction()->prompt(), "Wait -3.0s");
  // Text is not parsed as a number, so "2" is reported as missing rather than invalid.
  EXPECT_EQ(refusal(action("delay", {{"parameters", {{"seconds", "2"}}}})), "missingRequiredParam(\"delay.parameters.seconds\")");
  auto wait = resolve(action("waitToLoad", {{"parameters", {{"totalSeconds", 10}, {"until", "Inbox shows"}}}}));
  EXPECT_EQ(wait->interaction()->prompt(), "Wait up to 10.0s until Inbox shows");
  EXPECT_EQ(wait->title(), "WAIT UNTIL");
  // Without an "until" text the prompt ends after the seconds.
  auto forever = resolve(action("waitToLoad", {{"parameters", {{"totalSeconds", 600}}}}));
  EXPECT_EQ(as<model::WaitToLoadInteraction>(forever).totalSeconds(), 600);
  EXPECT_EQ(forever->interaction()->prompt(), "Wait up to 600.0s");
}

TEST_F(Resolver, ReusesOnlyTestsAndGroupsThePlannerWasShown) {
  // The id is accepted inside "parameters" as here, and at the top level as in the refusals below.
  auto run = resolve(action("runTest", {{"parameters", {{"testId", testId}}}}));
  EXPECT_EQ(as<model::RunTestInteraction>(run).referencedTestName(), "Login");
  EXPECT_EQ(refusal(action("runTest", {{"testId", "not-a-uuid"}})),
            "invalidParamValue(\"runTest.testId 'not-a-uuid' is not in the existingTests inventory the planner was shown\")");
  // The same id in lower case is refused, because ids must match the inventory's spelling exactly.
  // `rfind(text, 0) == 0` checks only how the message begins.
  EXPECT_EQ(refusal(action("runTest", {{"testId", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}})).rfind("invalidParamValue", 0), 0u);
  EXPECT_EQ(refusal(action("runTest")), "missingRequiredParam(\"runTest.testId (top-level of params)\")");

  // Group names, unlike test ids, match in any letter case: "LOG IN" finds both the inventory's
  // "log in" and the library's "Log In", whose colour the step takes.
  auto udi = resolve(action("userDefined", {{"udiName", "LOG IN"}, {"arguments", {{"user", "ann"}, {"pin", 1234}}}}));
  EXPECT_EQ(udi->title(), "LOG IN");
  EXPECT_EQ(udi->color(), model::CodableColor(0.1, 0.2, 0.3, 1));
  // Only text arguments are kept; the numeric pin is dropped without a refusal.
  EXPECT_EQ(as<model::UserDefinedInteraction>(udi).arguments(), (model::ParameterValues{{"user", "ann"}}));
  EXPECT_EQ(refusal(action("userDefined", {{"udiName", "Sign up"}})),
            "invalidParamValue(\"userDefined.udiName 'Sign up' is not in the AVAILABLE UDIS inventory the planner was shown\")");
  // Ghost passes the inventory check and fails at the library, so the two refusals read
  // differently.
  EXPECT_EQ(refusal(action("userDefined", {{"udiName", "Ghost"}})),
            "invalidParamValue(\"UDI 'Ghost' is in the inventory but its template was not found in the library\")");
}

TEST_F(Resolver, DragNeedsAHandleAndADestinationAndKeepsThePlannersNumbers) {
  // A point needs both coordinates; with x alone the destination counts as missing.
  EXPECT_EQ(refusal(action("drag", {{"what", "handle"}, {"parameters", {{"to", {{"x", 0.5}}}}}})).rfind("missingRequiredParam(\"drag.parameters.to", 0), 0u);
  EXPECT_EQ(refusal(action("drag", {{"to", "top"}})).rfind("missingRequiredParam(\"drag.parameters.what", 0), 0u);
  auto text = resolve(action("drag", {{"what", "sheet handle"}, {"to", "the top of the screen"}}));
  EXPECT_EQ(text->interaction()->prompt(), "Drag sheet handle to the top of the screen");
  // The same keys work nested as well as at the top level. A point is written with two decimals,
  // so 0.5 reads "0.50".
  auto point = resolve(action("drag", {{"parameters", {{"what", "slider"}, {"to", {{"x", 0.75}, {"y", 0.5}}}, {"until", "50%"},
                                                       {"mode", "hardcoded"}, {"duration", 600}}}}));
  EXPECT_EQ(point->interaction()->prompt(), "Drag slider to (0.75, 0.50) until 50%");
  auto& drag = as<model::DragInteraction>(point);
  EXPECT_EQ(drag.mode(), core::DragMode::hardcoded);
  EXPECT_EQ(drag.duration(), 600);
  EXPECT_EQ(as<model::DragInteraction>(resolve(action("drag", {{"what", "h"}, {"to", "top"}, {"duration", 0.01}}))).duration(), 0.01);
  // No press lasts less than no time.
  EXPECT_EQ(as<model::DragInteraction>(resolve(action("drag", {{"what", "h"}, {"to", "top"}, {"duration", -1}}))).duration(), 0);
  auto offStep = resolve(action("drag", {{"what", "h"}, {"from", {{"x", -2}, {"y", 0.5}}}, {"to", {{"x", 3}, {"y", 1.7}}}}));
  auto& off = as<model::DragInteraction>(offStep);
  EXPECT_EQ(off.from(), (base::NormalizedPoint{-2, 0.5}));  // the drag engine brings them onto the screen
  EXPECT_EQ(off.to(), (base::NormalizedPoint{3, 1.7}));
}

TEST_F(Resolver, ResolvesChildrenOneLevelDeep) {
  auto parent = action("tap", {{"description", "Save"}});
  auto fallback = action("tap", {{"description", "Retry"}});
  fallback.previousStepCondition = "previousFailed";
  auto odd = action("scroll");
  // The condition, unlike the action name, is case-sensitive: this spelling is not recognised and
  // the step falls back to previousSucceeded.
  odd.previousStepCondition = "PreviousFailed";
  odd.children = std::vector<inference::NextActionDTO>{action("nonsense")};  // never looked at
  parent.children = std::vector<inference::NextActionDTO>{fallback, odd};
  auto step = resolve(parent);
  ASSERT_EQ(step->children().size(), 2u);
  EXPECT_EQ(step->children()[0]->previousStepCondition(), model::PreviousStepCondition::previousFailed);
  EXPECT_EQ(step->children()[1]->previousStepCondition(), model::PreviousStepCondition::previousSucceeded);
  EXPECT_TRUE(step->children()[1]->children().empty());
  EXPECT_TRUE(step->children()[0]->isPartOfTest());
  // One child that cannot be resolved refuses the whole action; the parent is not returned without
  // it.
  parent.children->push_back(action("tap"));
  EXPECT_EQ(refusal(parent), "missingRequiredParam(\"tap.description\")");
}

TEST(ClosingAssert, TrimsItsTextAndIgnoresBlanks) {
  EXPECT_EQ(ExplorationActionResolver::makeClosingAssertStep(" \n"), nullptr);
  auto step = ExplorationActionResolver::makeClosingAssertStep("  Is the cart empty? ");
  // A null step would crash the lines below, so the test stops here.
  ASSERT_TRUE(step);
  EXPECT_EQ(step->interaction()->prompt(), "Is the cart empty?");
  EXPECT_EQ(step->title(), "VISUAL ASSERT");
}

}  // namespace
}  // namespace quarnel::exploration
