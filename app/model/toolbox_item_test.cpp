/*
 * Checks how steps are read, written, copied, placed, shown and dragged, along with the parsing
 * and brightening of colours. Reading tests start from a valid stored step and change a key or
 * two, so a failure points at that change. The other step tests build steps in memory and compare
 * the copies, or the JSON that comes back.
 */
#include "app/model/toolbox_item.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::model {
namespace {

using nlohmann::json;

json tapObject() {
  return json{{"id", "00000000-0000-4000-8000-0000000000A1"}, {"interactionType", "Tap"}, {"title", "Tap"}, {"prompt", "Log in"},
              {"regionOfInterest", "all"}, {"tapCount", 1}};
}

// Holds the required keys alone, so a test sees the default for each optional key it does not add.
// Keys in `extra` replace top-level ones whole: passing a "color" would swap the entire colour,
// not merge its channels.
json stepObject(json extra = json::object()) {
  json step{{"id", "00000000-0000-4000-8000-000000000001"},
            {"color", {{"red", 1}, {"green", 0}, {"blue", 0}, {"opacity", 1}}},
            {"title", "TAP"},
            {"isPartOfTest", true},
            {"interactionType", "Tap"},
            {"interaction", tapObject()}};
  step.update(extra);
  return step;
}

// The stored colour differs from the fixed tap colour, which lets the tile test tell which of the
// two was used.
ToolboxItemPtr tapItem(std::string prompt = "Tap") {
  auto tap = std::make_shared<TapInteraction>();
  tap->setPrompt(std::move(prompt));
  return ToolboxItem::make("TAP", tap, {}, Color{0.1, 0.2, 0.3, 1});
}

TEST(ToolboxItemRead, DefaultsTheOptionalKeys) {
  auto step = ToolboxItem::fromJson(stepObject());
  EXPECT_FALSE(step->selfHealingEnabled());
  EXPECT_EQ(step->previousStepCondition(), PreviousStepCondition::previousSucceeded);
  EXPECT_TRUE(step->children().empty());
  EXPECT_FALSE(step->templateStepId());
  EXPECT_FALSE(step->isLocallyOverridden());
  EXPECT_EQ(step->runningStatus(), RunningStatus::notRunning);
}

// An empty message means that any DecodingError will do. With a message, the text and the coding
// path are checked too.
TEST(ToolboxItemRead, FailsOnMissingOrIllTypedKeys) {
  struct Case {
    const char* what;
    json step;
    std::string message;
  };
  auto without = [](const char* key) {
    json step = stepObject();
    step.erase(key);
    return step;
  };
  // Opacity sits inside "color", out of reach of `without`, which erases top-level keys.
  json noOpacity = stepObject();
  noOpacity["color"].erase("opacity");
  for (const auto& [what, step, message] : std::vector<Case>{
           {"no isPartOfTest", without("isPartOfTest"), ""},
           {"no id", without("id"), ""},
           {"no color", without("color"), ""},
           {"no title", without("title"), ""},
           {"no interaction", without("interaction"), ""},
           {"no interactionType", without("interactionType"), ""},
           {"colour without opacity", noOpacity, ""},
           {"unknown condition", stepObject({{"previousStepCondition", "always"}}), ""},
           {"string schemaVersion", stepObject({{"schemaVersion", "3"}}), ""},
           {"lower-case discriminator", stepObject({{"interactionType", "tap"}}), "Unknown interaction type"},
           {"reuse placeholder", stepObject({{"interactionType", "reuseSteps"}}), "Unknown interaction type"},
           {"unknown kind without an interaction", [] {
              // Both the kind and the interaction are wrong here, and the expected message shows
              // that the kind is judged first. The path alone could not tell, since both errors
              // carry the same one.
              json step = stepObject({{"interactionType", "Swipe"}});
              step.erase("interaction");
              return step;
            }(), "Unknown interaction type"},
           {"bad child", stepObject({{"children", {stepObject({{"title", 1}})}}}), ""},
           {"bad grandchild", stepObject({{"children", {stepObject({{"children", {stepObject({{"id", "nope"}})}}})}}}), ""},
       }) {
    SCOPED_TRACE(what);
    try {
      ToolboxItem::fromJson(step);
      // Reached when the read did not throw. It records a failure without ending the test, so the
      // remaining cases still run, and the trace above names the case.
      ADD_FAILURE() << "read";
    } catch (const core::DecodingError& error) {
      if (!message.empty()) {
        EXPECT_EQ(error.description(), message);
        EXPECT_EQ(error.codingPath(), "interaction");
      }
    }
  }
}

// "failed" is a real status and "exploded" is not, yet both are accepted because the reader does
// not look at the key.
TEST(ToolboxItemRead, IgnoresTheStoredRunningStatus) {
  EXPECT_EQ(ToolboxItem::fromJson(stepObject({{"runningStatus", "failed"}}))->runningStatus(), RunningStatus::notRunning);
  EXPECT_NO_THROW(ToolboxItem::fromJson(stepObject({{"runningStatus", "exploded"}})));
}

// The grandchild is valid, so its absence comes from the reader trimming the tree and not from a
// failed read.
TEST(ToolboxItemRead, KeepsChildrenButDropsGrandchildren) {
  json grandchild = stepObject({{"id", "00000000-0000-4000-8000-000000000003"}});
  json child = stepObject({{"id", "00000000-0000-4000-8000-000000000002"}, {"children", {grandchild}}});
  auto step = ToolboxItem::fromJson(stepObject({{"children", {child}}}));
  ASSERT_EQ(step->children().size(), 1u);
  EXPECT_TRUE(step->children()[0]->children().empty());
  // The child still writes its "children" key, as an empty array of size 0.
  EXPECT_FALSE(step->toJson()["children"][0]["children"].size());
}

TEST(ToolboxItemWrite, ComesBackWithTheSameFieldsButNotRunning) {
  auto step = tapItem();
  // These three values differ from what a new step starts with, so the comparison below would
  // notice if one were lost.
  step->setRunningStatus(RunningStatus::failed);
  step->setSelfHealingEnabled(true);
  step->setTemplateStepId(base::Uuid::random());
  json written = step->toJson();
  EXPECT_EQ(written["runningStatus"], "failed");
  EXPECT_EQ(written["schemaVersion"], 3);
  auto read = ToolboxItem::fromJson(written);
  EXPECT_EQ(read->runningStatus(), RunningStatus::notRunning);
  json again = read->toJson();
  // Reading resets the status, so it is put back by hand. The comparison then covers all the other
  // keys at once.
  again["runningStatus"] = "failed";
  EXPECT_EQ(again, written);
}

// Building such a step succeeds, and the error comes when it is written.
TEST(ToolboxItemWrite, RefusesAnInteractionWithoutAStoredKind) {
  auto step = ToolboxItem::make("REUSE", std::make_shared<ReuseStepsInteraction>());
  try {
    step->toJson();
    ADD_FAILURE() << "written";
  } catch (const core::EncodingError& error) {
    EXPECT_EQ(error.description(), std::string("Unknown interaction type"));
  }
}

// Step and child carry different links, so a copy that gave the child its parent's link would
// fail. The success status is set so that a copied status would show up.
TEST(ToolboxItemCopy, KeepsOrDropsTheTemplateLinkAsAsked) {
  auto link = base::Uuid::random();
  auto childLink = base::Uuid::random();
  auto child = tapItem();
  child->setTemplateStepId(childLink);
  auto step = tapItem();
  step->setTemplateStepId(link);
  step->setChildren({child});
  step->setIsLocallyOverridden(true);
  step->setRunningStatus(RunningStatus::success);

  auto dropped = step->copy(true, false);
  EXPECT_NE(dropped->id(), step->id());
  EXPECT_FALSE(dropped->templateStepId());
  EXPECT_FALSE(dropped->children()[0]->templateStepId());
  EXPECT_TRUE(dropped->isLocallyOverridden());
  EXPECT_EQ(dropped->runningStatus(), RunningStatus::notRunning);
  // Compares pointers, not contents: the copy must own a separate interaction object.
  EXPECT_NE(dropped->interaction(), step->interaction());

  auto kept = step->copy(true, true);
  EXPECT_EQ(kept->templateStepId(), link);
  EXPECT_EQ(kept->children()[0]->templateStepId(), childLink);
  EXPECT_TRUE(step->copy(false, true)->children().empty());
}

// The child's copy must be linked to the child itself, not to the outer step. Self-healing is
// switched on first because it is off by default, so a true value proves that it was carried over.
TEST(ToolboxItemCopy, LinksToTheTemplateStepItCameFrom) {
  auto child = tapItem();
  auto step = tapItem();
  step->setChildren({child});
  step->setSelfHealingEnabled(true);
  auto linked = step->copyLinkedToTemplate();
  EXPECT_TRUE(linked->isPartOfTest());
  EXPECT_EQ(linked->templateStepId(), step->id());
  EXPECT_FALSE(linked->isLocallyOverridden());
  EXPECT_TRUE(linked->selfHealingEnabled());
  EXPECT_EQ(linked->children()[0]->templateStepId(), child->id());
  EXPECT_TRUE(linked->children()[0]->isPartOfTest());
}

// A new step is not part of a test, so the child's flag can be true only if the call on its parent
// reached it.
TEST(ToolboxItemPlacement, MarksEveryDescendant) {
  auto child = tapItem();
  auto step = tapItem();
  step->setChildren({child});
  step->setPartOfTest(true);
  EXPECT_TRUE(child->isPartOfTest());
}

// Both steps store the same colour. The tap ignores it for its fixed one, while the annotation has
// no fixed colour and shows it.
TEST(ToolboxItemTile, PicksColourAndSymbolByKind) {
  auto step = tapItem();
  EXPECT_EQ(step->symbolName(), "hand.tap");
  EXPECT_EQ(step->displayColor(), Color::fromHex("#C47A44"));
  auto note = ToolboxItem::make("N", std::make_shared<HealingAnnotationInteraction>(), {}, Color{0.1, 0.2, 0.3, 1});
  EXPECT_EQ(note->symbolName(), "");
  EXPECT_EQ(note->displayColor(), (Color{0.1, 0.2, 0.3, 1}));
}

TEST(ColorFromHex, ReadsSixDigitsAndFallsBackToWhite) {
  auto orange = Color::fromHex("#FF8800");
  EXPECT_EQ(orange.red, 1);
  // The green pair 88 is 136 in decimal, and 136 / 255 is about 0.5333.
  EXPECT_NEAR(orange.green, 0.5333, 1e-4);
  EXPECT_EQ(orange.blue, 0);
  // After the leading # these have three, eight and no characters. A length other than six gives
  // opaque white.
  for (const char* white : {"FFF", "#FF880080", ""}) EXPECT_EQ(Color::fromHex(white), (Color{1, 1, 1, 1})) << white;
  // The length is right but no hex digit can be read, so the value is zero and the result black,
  // not the white used for a wrong length.
  EXPECT_EQ(Color::fromHex("GGGGGG"), (Color{0, 0, 0, 1}));
  // Surrounding blanks and the # go before the length is judged, and lower-case digits count as
  // well.
  EXPECT_EQ(Color::fromHex("  #00ff00 "), (Color{0, 1, 0, 1}));
  // Six characters with the scanner's optional prefix: only the four digits after it count.
  EXPECT_EQ(Color::fromHex("0x00FF"), (Color{0, 0, 1, 1}));
  // A combining mark joins its letter: six characters, read up to the mark.
  EXPECT_EQ(Color::fromHex("FF8800\u0301"), (Color{1, 0x88 / 255.0, 0, 1}));
  EXPECT_EQ(Color::fromHex("#00ff00\u00A0"), (Color{0, 1, 0, 1}));  // a no-break space is trimmed too
  // The five digits 00ff0 form the number 0x000FF0: red 00, green 0F (15) and blue F0 (240).
  EXPECT_EQ(Color::fromHex("00ff0\u00E9"), (Color{0, 15.0 / 255, 240.0 / 255, 1}));  // six characters; reading stops at the é
}

// Brightness is the largest channel. The first colour already has 0.6 there and comes back
// unchanged, which is why it is compared without a tolerance.
TEST(ColorBrightness, RaisesOnlyDarkerColours) {
  Color atMinimum{0.6, 0.3, 0.3, 0.5};
  EXPECT_EQ(atMinimum.withMinimumBrightness(0.6), atMinimum);
  // The largest channel, 0.3, has to reach 0.6, so each channel is doubled: 0.3 to 0.6, 0.15 to
  // 0.3, and 0 stays 0. The ratios between the channels hold, and opacity is left alone.
  auto lifted = Color{0.3, 0.15, 0.0, 0.5}.withMinimumBrightness(0.6);
  EXPECT_NEAR(lifted.red, 0.6, 1e-9);
  EXPECT_NEAR(lifted.green, 0.3, 1e-9);
  EXPECT_NEAR(lifted.blue, 0.0, 1e-9);
  EXPECT_EQ(lifted.opacity, 0.5);
}

TEST(ToolboxItemDrag, RoundTripsThroughItsPayload) {
  // The slashes in the prompt make the round trip cover their escaping.
  auto step = tapItem("Open https://a.b/c");
  auto dropped = ToolboxItem::fromDragPayload(step->dragPayload());
  // Compares the whole stored form, id included. It can match without adjustment because the step
  // is not running, the one status that reading yields.
  EXPECT_EQ(dropped->toJson(), step->toJson());
  EXPECT_THROW(ToolboxItem::fromDragPayload("{"), core::DecodingError);
}

}  // namespace
}  // namespace quarnel::model
