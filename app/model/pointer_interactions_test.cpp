/*
 * Checks how stored interaction objects are read and how some fields follow from others: scroll
 * direction and speed stay coupled, and the prompts of wait and run-test steps are derived.
 * Reading tests pass a small JSON object, built from shared base keys, to a type's fromJson and
 * expect core::DecodingError when a needed key is missing or has an unusable value. The setter
 * tests begin with a default-constructed interaction and walk it through several states, so the
 * order of their calls matters.
 */
#include "app/model/pointer_interactions.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/wire_errors.hpp"

namespace quarnel::model {
namespace {

using core::ScrollDirection;
using core::ScrollSpeed;
using nlohmann::json;

// Keys in `extra` overwrite base keys of the same name, so passing a "prompt" replaces "p". An
// argument of {} arrives as a null json, which update() would refuse by throwing, hence the null
// check.
json object(const char* type, json extra) {
  json base{{"id", "00000000-0000-4000-8000-000000000001"}, {"interactionType", type}, {"title", "T"}, {"prompt", "p"}};
  if (!extra.is_null()) base.update(extra);
  return base;
}

TEST(TapRead, NeedsRegionAndCountButNotUntil) {
  // A negative count is read as it stands; no range is enforced on reading.
  auto tap = TapInteraction::fromJson(object("Tap", {{"regionOfInterest", "top20"}, {"tapCount", -3}}));
  EXPECT_EQ(tap->until(), "");
  EXPECT_EQ(tap->tapCount(), -3);
  EXPECT_TRUE(tap->memoryEnabled());
  EXPECT_THROW(TapInteraction::fromJson(object("Tap", {{"regionOfInterest", "all"}})), core::DecodingError);
  EXPECT_THROW(TapInteraction::fromJson(object("Tap", {{"tapCount", 1}})), core::DecodingError);
  EXPECT_THROW(TapInteraction::fromJson(object("Tap", {{"regionOfInterest", "middle"}, {"tapCount", 1}})), core::DecodingError);
  // A fractional count is refused rather than rounded or cut to 1.
  EXPECT_THROW(TapInteraction::fromJson(object("Tap", {{"regionOfInterest", "all"}, {"tapCount", 1.5}})), core::DecodingError);
}

TEST(ScrollRead, KeepsTheDirectionAndSpeedCoupled) {
  struct Case {
    json keys;
    ScrollDirection direction;
    ScrollSpeed speed;
  };
  // A concrete pair is kept only when both keys are present and neither is auto: left with fast
  // survives. "up" without a speed, or auto with slow, collapses to auto in both fields.
  for (const auto& [keys, direction, speed] : std::vector<Case>{
           {{{"direction", "up"}}, ScrollDirection::auto_, ScrollSpeed::auto_},
           {{{"direction", "left"}, {"speed", "fast"}}, ScrollDirection::left, ScrollSpeed::fast},
           {{{"direction", "auto"}, {"speed", "slow"}}, ScrollDirection::auto_, ScrollSpeed::auto_},
           {{{"speed", "slow"}}, ScrollDirection::auto_, ScrollSpeed::auto_},
           {json::object(), ScrollDirection::auto_, ScrollSpeed::auto_},
       }) {
    SCOPED_TRACE(keys.dump());
    json stored = object("Scroll", {{"until", "Settings"}, {"regionOfInterest", "all"}});
    stored.update(keys);
    auto scroll = ScrollInteraction::fromJson(stored);
    EXPECT_EQ(scroll->direction(), direction);
    EXPECT_EQ(scroll->speed(), speed);
  }
  EXPECT_THROW(ScrollInteraction::fromJson(object("Scroll", {{"regionOfInterest", "all"}})), core::DecodingError);
  EXPECT_THROW(ScrollInteraction::fromJson(object("Scroll", {{"until", ""}, {"regionOfInterest", "all"}, {"speed", "warp"}})),
               core::DecodingError);
}

TEST(ScrollCoupling, AutoInOneFieldMeansAutoInBoth) {
  ScrollInteraction scroll;
  // Leaving auto in one field gives the other a concrete default: normal for the speed here, and
  // down for the direction once the speed becomes slow further on.
  scroll.setDirection(ScrollDirection::up);
  EXPECT_EQ(scroll.speed(), ScrollSpeed::normal);
  scroll.setSpeed(ScrollSpeed::auto_);
  EXPECT_EQ(scroll.direction(), ScrollDirection::auto_);
  scroll.setSpeed(ScrollSpeed::slow);
  EXPECT_EQ(scroll.direction(), ScrollDirection::down);
  // Both fields are concrete at this point, so a new direction keeps slow instead of resetting the
  // speed to normal.
  scroll.setDirection(ScrollDirection::left);
  EXPECT_EQ(scroll.speed(), ScrollSpeed::slow);
  scroll.setDirection(ScrollDirection::auto_);
  EXPECT_EQ(scroll.speed(), ScrollSpeed::auto_);

  // The coupling itself fills in down and normal, so right with ultraFast shows that the copy took
  // both values over and did not arrive at them by default.
  scroll.setDirection(ScrollDirection::right);
  scroll.setSpeed(ScrollSpeed::ultraFast);
  auto copy = std::static_pointer_cast<ScrollInteraction>(scroll.copy());
  EXPECT_EQ(copy->direction(), ScrollDirection::right);
  EXPECT_EQ(copy->speed(), ScrollSpeed::ultraFast);
}

TEST(VisualAssertRead, DefaultsMemoryOnAndRecollectionOff) {
  auto check = VisualAssertInteraction::fromJson(object("VisualAssert", {}));
  EXPECT_TRUE(check->memoryEnabled());
  EXPECT_FALSE(check->recollection());
}

TEST(WaitPromptRule, FollowsTheSecondsAndTheCondition) {
  WaitToLoadInteraction wait;
  EXPECT_EQ(wait.prompt(), "5.0 total seconds");
  wait.setTotalSeconds(10);
  wait.setUntil("  list shows \n");
  EXPECT_EQ(wait.prompt(), "Up to 10.0 seconds \u2014 until list shows");
  // The copy works its prompt out again from seconds and condition, so a text set by hand does not
  // reach it.
  wait.setPrompt("by hand");
  EXPECT_EQ(std::static_pointer_cast<WaitToLoadInteraction>(wait.copy())->prompt(), "Up to 10.0 seconds \u2014 until list shows");
  // An empty condition switches the wording from "Up to ..." to the plain total, and changing
  // these fields also replaces the text set by hand.
  wait.setUntil("");
  wait.setTotalSeconds(2.5);
  EXPECT_EQ(wait.prompt(), "2.5 total seconds");

  // Null here means that the key is left out, not that null is stored. A condition of nothing but
  // white space must read the same as an absent one, and the stored prompt is ignored in both
  // cases.
  for (const json& until : {json(nullptr), json(" \n")}) {
    SCOPED_TRACE(until.dump());
    json stored = object("WaitToLoad", {{"totalSeconds", 3}, {"prompt", "stale"}});
    if (!until.is_null()) stored["until"] = until;
    EXPECT_EQ(WaitToLoadInteraction::fromJson(stored)->prompt(), "3.0 total seconds");
  }
  EXPECT_THROW(WaitToLoadInteraction::fromJson(object("WaitToLoad", {})), core::DecodingError);
}

TEST(RunTestPromptRule, NamesTheReferencedTest) {
  struct Case {
    json keys;
    const char* prompt;
  };
  // A name decides the text when it is not empty; an empty name with an id gives the general
  // wording, and neither gives the request to select a test.
  for (const auto& [keys, prompt] : std::vector<Case>{
           {{{"referencedTestName", ""}, {"referencedTestId", "00000000-0000-4000-8000-000000000009"}}, "Run selected test"},
           {json::object(), "Select a test to run"},
           {{{"referencedTestName", "Login"}}, "Run 'Login' test"},
       }) {
    SCOPED_TRACE(keys.dump());
    json stored = object("RunTest", {{"prompt", "stale"}});
    stored.update(keys);
    EXPECT_EQ(RunTestInteraction::fromJson(stored)->prompt(), prompt);
  }
  RunTestInteraction run;
  // A new object has an empty prompt, unlike one read without a reference. Arguments and run count
  // leave it empty; setting the referenced name derives it.
  EXPECT_EQ(run.prompt(), "");
  run.setArguments({{"user", "ann"}});
  run.setRunCount(3);
  EXPECT_EQ(run.prompt(), "");
  run.setReferencedTestName("Checkout");
  EXPECT_EQ(run.prompt(), "Run 'Checkout' test");
}

TEST(RunTestWrite, LeavesOutAnAbsentReferenceButWritesArgumentsAndCount) {
  json written = RunTestInteraction().toJson();
  EXPECT_FALSE(written.contains("referencedTestId"));
  EXPECT_FALSE(written.contains("referencedTestName"));
  EXPECT_EQ(written["arguments"], json::object());
  EXPECT_EQ(written["runCount"], 1);
}

}  // namespace
}  // namespace quarnel::model
