/*
 * Checks how step interactions are read from JSON, written back, copied and observed. The golden
 * tests load stored step documents and compare the resulting text or JSON, while the later tests
 * build small objects inline and check narrower rules. classCases() feeds the table-driven reading
 * tests: it pairs a class's reader with a minimal object, and the tests add or remove keys on
 * copies of it. Failing reads are expected to throw core::DecodingError, and the last test also
 * compares the error's path and wording.
 */
#include "app/model/interaction.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/internal/coding.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/model/versioned_document.hpp"
#include "core/wire_errors.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::model {
namespace {

using nlohmann::json;

// Strips every trailing newline, not just one; a space or carriage return at the end stops the
// loop.
std::string withoutFinalNewline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Each stored step kind, its golden step document as this build writes it.
TEST(InteractionGolden, EveryKindRoundTripsByteForByte) {
  // Each name is the stem of a document in testdata/steps. The same thirteen stems appear in two
  // further tests, so a new step kind has to join all three lists. The reuseSteps kind is not
  // among them and has its own tests below.
  for (const char* name : {"tap", "scroll", "visual_assert", "wait_to_load", "run_test", "built_in", "input", "delay", "drag",
                           "user_defined", "healing_annotation", "exploration_reasoning", "logical_condition"}) {
    SCOPED_TRACE(name);
    std::string golden = withoutFinalNewline(testing::readSourceFile(std::string("app/model/testdata/steps/") + name + ".json"));
    auto step = MigrationLoader::shared().decodeVersionedDocument<ToolboxItem>(golden);
    // Compares text rather than parsed JSON, so key order, spacing and number form count as well.
    EXPECT_EQ(step->encoded(), golden);
    EXPECT_EQ(step->copy(true, true)->interaction()->kind(), step->interaction()->kind());
  }
}

// Works on its own copy, so the caller's value stays as it was. Ids go at every depth:
// {"id":1,"a":[{"id":2,"b":3}]} becomes {"a":[{"b":3}]}. A key that merely contains the word, such
// as "sourceTestId", stays.
json withoutIds(json value) {
  if (value.is_object()) {
    value.erase("id");
    // The erase comes first, so the object's set of keys does not change during this loop; member
    // refers into value, and assigning to it replaces the nested value in place.
    for (auto& [key, member] : value.items()) member = withoutIds(member);
  } else if (value.is_array()) {
    for (auto& member : value) member = withoutIds(member);
  }
  return value;
}

// A copy runs the same change rules as a read, so it stores exactly what the loaded step
// stores, apart from the fresh ids.
TEST(InteractionGolden, ACopyOfEveryKindStoresWhatTheLoadedStepStores) {
  for (const char* name : {"tap", "scroll", "visual_assert", "wait_to_load", "run_test", "built_in", "input", "delay", "drag",
                           "user_defined", "healing_annotation", "exploration_reasoning", "logical_condition"}) {
    SCOPED_TRACE(name);
    std::string golden = withoutFinalNewline(testing::readSourceFile(std::string("app/model/testdata/steps/") + name + ".json"));
    auto step = MigrationLoader::shared().decodeVersionedDocument<ToolboxItem>(golden);
    auto copy = step->copy(true, true);
    // Checked on its own because withoutIds would hide a copy that had kept its source's id.
    EXPECT_NE(copy->interaction()->id(), step->interaction()->id());
    EXPECT_EQ(withoutIds(copy->toJson()), withoutIds(step->toJson()));
  }
}

// An older test with legacy keys, a grandchild step, a stored status and absent optionals: it
// saves in the current form only.
TEST(InteractionGolden, LegacyDocumentSavesInTheCurrentFormOnly) {
  std::string stored = testing::readSourceFile("app/model/testdata/legacy_test_in.json");
  // The expected side is compared character by character, so it loses its final newline; the input
  // is only decoded.
  std::string want = withoutFinalNewline(testing::readSourceFile("app/model/testdata/legacy_test_out.json"));
  EXPECT_EQ(MigrationLoader::shared().decodeVersionedDocument<model::Test>(stored)->encoded(), want);
}

using Reader = std::function<InteractionPtr(const json&)>;

// One row of the reading tests. The reader returns the base pointer, so classes with different
// fromJson results fit one table.
struct ClassCase {
  const char* name;
  Reader read;
  json minimal;  // the fewest keys the class reads
};

// Lists the nine classes that fall back to the legacy segmentation key. Each minimal object must
// be readable as it stands, since the tests change one thing at a time and blame the outcome on
// that change.
std::vector<ClassCase> classCases() {
  json common{{"id", "00000000-0000-4000-8000-000000000001"}, {"interactionType", "X"}, {"title", "T"}, {"prompt", "p"}};
  // Copies common before adding the extra keys, so one row's additions never reach another row.
  auto with = [&](json extra) {
    json object = common;
    object.update(extra);
    return object;
  };
  return {
      {"BuiltIn", [](const json& j) { return BuiltInInteraction::fromJson(j); }, common},
      {"Delay", [](const json& j) { return DelayInteraction::fromJson(j); }, with({{"seconds", 1}})},
      {"Input", [](const json& j) { return InputInteraction::fromJson(j); }, common},
      {"Drag", [](const json& j) { return DragInteraction::fromJson(j); }, common},
      {"RunTest", [](const json& j) { return RunTestInteraction::fromJson(j); }, common},
      {"Scroll", [](const json& j) { return ScrollInteraction::fromJson(j); }, with({{"until", ""}, {"regionOfInterest", "all"}})},
      {"Tap", [](const json& j) { return TapInteraction::fromJson(j); }, with({{"regionOfInterest", "all"}, {"tapCount", 1}})},
      {"VisualAssert", [](const json& j) { return VisualAssertInteraction::fromJson(j); }, common},
      {"WaitToLoad", [](const json& j) { return WaitToLoadInteraction::fromJson(j); }, with({{"totalSeconds", 5}})},
  };
}

TEST(InteractionRead, NeedsIdTypeTitleAndPromptInEveryLenientClass) {
  for (const auto& [name, read, minimal] : classCases()) {
    SCOPED_TRACE(name);
    // Shows that the untouched object reads; otherwise the throws below could come from some other
    // key.
    EXPECT_NO_THROW(read(minimal));
    for (const char* key : {"id", "interactionType", "title", "prompt"}) {
      SCOPED_TRACE(key);
      json without = minimal;
      without.erase(key);
      EXPECT_THROW(read(without), core::DecodingError);
      json wrongKind = minimal;
      // A number is the wrong kind for all four keys, which hold strings. This covers a present
      // but unusable value, apart from the missing key above.
      wrongKind[key] = 7;
      EXPECT_THROW(read(wrongKind), core::DecodingError);
    }
    EXPECT_THROW(read(json::array()), core::DecodingError);
  }
}

TEST(InteractionRead, ReadsTheSegmentationModeLenientlyWithTheLegacyKey) {
  struct Case {
    json keys;
    AISegmentationMode want;
  };
  // A string under "aiSegmentationMode" settles the mode, and an unfamiliar name counts as auto.
  // If that key is missing or not a string, the legacy boolean decides, and without a usable
  // boolean the result is none. So 3 with true gives auto, while 3 with "yes" gives none.
  std::vector<Case> cases{
      {{{"aiSegmentationMode", "forceFresh"}}, AISegmentationMode::forceFresh},
      {{{"aiSegmentationMode", "reuseLast"}}, AISegmentationMode::auto_},
      {{{"aiSegmentationMode", "fresh"}}, AISegmentationMode::auto_},
      {{{"aiSegmentationMode", "somethingNew"}}, AISegmentationMode::auto_},
      {{{"useAISegmentation", true}}, AISegmentationMode::auto_},
      {{{"useAISegmentation", false}}, AISegmentationMode::none},
      {json::object(), AISegmentationMode::none},
      {{{"aiSegmentationMode", 3}, {"useAISegmentation", true}}, AISegmentationMode::auto_},
      {{{"aiSegmentationMode", 3}, {"useAISegmentation", "yes"}}, AISegmentationMode::none},
  };
  for (const auto& [name, read, minimal] : classCases()) {
    for (const auto& [keys, want] : cases) {
      SCOPED_TRACE(std::string(name) + " " + keys.dump());
      // The case's keys are merged into a copy, because the same minimal object serves all the
      // cases of its class.
      json object = minimal;
      object.update(keys);
      auto interaction = read(object);
      EXPECT_EQ(interaction->aiSegmentationMode(), want);
      json written = interaction->toJson();
      EXPECT_FALSE(written.contains("useAISegmentation"));
      // The resolved mode is written under the current key: an object with only
      // "useAISegmentation" set to true saves "auto". On a non-const json a missing key would
      // appear here as null and fail the comparison.
      EXPECT_EQ(written["aiSegmentationMode"], std::string(rawValue(want)));
    }
  }
}

TEST(InteractionCopy, GetsANewIdAndKeepsEveryOtherField) {
  for (const char* name : {"tap", "scroll", "visual_assert", "wait_to_load", "run_test", "built_in", "input", "delay", "drag",
                           "user_defined", "healing_annotation", "exploration_reasoning", "logical_condition"}) {
    SCOPED_TRACE(name);
    // Reads the step directly, without the MigrationLoader that the golden tests go through.
    auto step = ToolboxItem::fromJson(json::parse(testing::readSourceFile(std::string("app/model/testdata/steps/") + name + ".json")));
    const auto& source = step->interaction();
    auto copy = source->copy();
    EXPECT_NE(copy->id(), source->id());
    // Comparing the JSON reaches the fields of each class, which the Interaction interface does
    // not expose.
    json sourceJson = source->toJson();
    json copyJson = copy->toJson();
    sourceJson.erase("id");
    copyJson.erase("id");
    if (sourceJson.contains("embeddedItems")) {  // embedded steps get their own ids
      sourceJson.erase("embeddedItems");
      copyJson.erase("embeddedItems");
    }
    EXPECT_EQ(copyJson, sourceJson);
    // Changing the source after the copy was made shows that the two share no title.
    source->setTitle("changed");
    EXPECT_NE(copy->title(), "changed");
  }
}

TEST(InteractionCopy, AReasoningNoteKeepsOnlyItsReasoning) {
  // All three fields are moved off their defaults, so a field the copy resets can be told from one
  // it takes over. The prompt survives, while title and segmentation mode return to the defaults
  // of a new note.
  HealingAnnotationInteraction note;
  note.setPrompt("The dialog hid the button");
  note.setTitle("Renamed");
  note.setAiSegmentationMode(AISegmentationMode::forceFresh);
  auto copy = note.copy();
  EXPECT_NE(copy->id(), note.id());
  EXPECT_EQ(copy->prompt(), "The dialog hid the button");
  EXPECT_EQ(copy->title(), "QUARNEL REASONING");
  EXPECT_EQ(copy->aiSegmentationMode(), AISegmentationMode::auto_);
  // Unlike a copy, a trip through JSON keeps the id, the title and the mode.
  auto read = HealingAnnotationInteraction::fromJson(note.toJson());
  EXPECT_EQ(read->title(), "Renamed");
  EXPECT_EQ(read->id(), note.id());
  EXPECT_EQ(read->aiSegmentationMode(), AISegmentationMode::forceFresh);
}

TEST(ReuseStepsCopy, TakesTheReferenceButNotTheTitleOrId) {
  ReuseStepsInteraction reuse;
  reuse.setTitle("Renamed");
  reuse.setPrompt("log in first");
  reuse.setSourceTestName("Login");
  reuse.setFromStep(2);
  reuse.setToStep(4);
  reuse.setArguments({{"user", "ann"}});
  // copy() returns the base pointer; the cast is valid because a copy has the same class as its
  // source.
  auto copy = std::static_pointer_cast<ReuseStepsInteraction>(reuse.copy());
  EXPECT_EQ(copy->interactionType(), "reuseSteps");
  EXPECT_EQ(copy->title(), "Reuse");
  EXPECT_NE(copy->id(), reuse.id());
  EXPECT_EQ(copy->prompt(), "log in first");
  EXPECT_EQ(copy->sourceTestName(), "Login");
  EXPECT_EQ(copy->fromStep(), 2);
  // toStep is optional, and this comparison holds only if it has a value and that value is 4.
  EXPECT_EQ(copy->toStep(), 4);
  EXPECT_EQ(copy->arguments(), reuse.arguments());
}

TEST(ReuseStepsCoding, EveryKeyIsOptionalAndTheTypeKeyIsNeverRead) {
  auto empty = ReuseStepsInteraction::fromJson(json::object());
  EXPECT_EQ(empty->title(), "Reuse");
  EXPECT_EQ(empty->interactionType(), "reuseSteps");
  EXPECT_EQ(empty->fromStep(), 0);
  // Two reads of the same empty object give different ids, so a missing id is replaced by a fresh
  // one on each read.
  EXPECT_NE(empty->id(), ReuseStepsInteraction::fromJson(json::object())->id());

  // The stored type "Tap" is ignored, and a null toStep reads the same as a missing one.
  auto other = ReuseStepsInteraction::fromJson(json{{"interactionType", "Tap"}, {"toStep", nullptr}});
  EXPECT_EQ(other->interactionType(), "reuseSteps");
  EXPECT_FALSE(other->toStep());
  // Optional does not mean lenient: a present value of the wrong kind still throws, even a string
  // that looks like a number.
  EXPECT_THROW(ReuseStepsInteraction::fromJson(json{{"fromStep", "2"}}), core::DecodingError);

  auto written = ReuseStepsInteraction().toJson();
  // These four keys are left out when unset, whereas fromStep and arguments are written even at 0
  // and as an empty object.
  for (auto key : {"sourceTestId", "sourceTestName", "toStep", "aiSegmentationMode"}) {
    EXPECT_FALSE(written.contains(key)) << key;
  }
  EXPECT_EQ(written["fromStep"], 0);
  EXPECT_EQ(written["arguments"], json::object());
  auto read = ReuseStepsInteraction::fromJson(written);
  EXPECT_EQ(read->toJson(), written);
}

TEST(InteractionRead, AcceptsLowerCaseIdsAndWritesThemUpperCase) {
  auto tap = TapInteraction::fromJson(json{{"id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"}, {"interactionType", "Tap"}, {"title", "Tap"},
                                           {"prompt", ""}, {"regionOfInterest", "all"}, {"tapCount", 1}});
  EXPECT_EQ(tap->toJson()["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(NoteRead, KeepsTheDefaultOfEveryMissingKey) {
  auto healing = HealingAnnotationInteraction::fromJson(json::object());
  EXPECT_EQ(healing->title(), "QUARNEL REASONING");
  EXPECT_EQ(healing->interactionType(), "HealingAnnotation");
  EXPECT_EQ(healing->aiSegmentationMode(), AISegmentationMode::auto_);
  // Without a stored id each read makes a new one.
  EXPECT_NE(healing->id(), HealingAnnotationInteraction::fromJson(json::object())->id());
  auto thinking = ExplorationReasoningInteraction::fromJson(json{{"prompt", "Maybe the menu"}});
  EXPECT_EQ(thinking->title(), "QUARNEL THINKING");
  EXPECT_EQ(thinking->phase(), ExplorationPhase::thinking);
  EXPECT_EQ(thinking->prompt(), "Maybe the menu");
  // Defaults stand in for missing keys only; an unknown phase name or a title of the wrong kind
  // throws.
  EXPECT_THROW(ExplorationReasoningInteraction::fromJson(json{{"phase", "dreaming"}}), core::DecodingError);
  EXPECT_THROW(HealingAnnotationInteraction::fromJson(json{{"title", 1}}), core::DecodingError);
}

TEST(NoteCopy, ReasoningCopyIsANewTileWithTheTextAndPhase) {
  // Title and mode differ from the defaults here, so the checks below can show that the copy drops
  // them and keeps prompt and phase.
  auto stored = ExplorationReasoningInteraction::fromJson(
      json{{"title", "Renamed"}, {"aiSegmentationMode", "none"}, {"prompt", "Saw a login form"}, {"phase", "observed"}});
  auto copy = std::static_pointer_cast<ExplorationReasoningInteraction>(stored->copy());
  EXPECT_NE(copy->id(), stored->id());
  EXPECT_EQ(copy->prompt(), "Saw a login form");
  EXPECT_EQ(copy->phase(), ExplorationPhase::observed);
  EXPECT_EQ(copy->title(), "QUARNEL THINKING");
  EXPECT_EQ(copy->aiSegmentationMode(), AISegmentationMode::auto_);
  auto reread = ExplorationReasoningInteraction::fromJson(stored->toJson());
  EXPECT_EQ(reread->id(), stored->id());
  EXPECT_EQ(reread->phase(), ExplorationPhase::observed);
}

TEST(NormalizedPointRead, NeedsBothCoordinatesAndKeepsAnyValue) {
  EXPECT_THROW(readNormalizedPoint(json{{"x", 0.5}}, "from"), core::DecodingError);
  // The whole number -2 is accepted as a coordinate, and both values lie outside 0 to 1 to show
  // that nothing clamps them.
  auto point = readNormalizedPoint(json{{"x", -2}, {"y", 1.5}}, "from");
  EXPECT_EQ(point, (NormalizedPoint{-2, 1.5}));
  EXPECT_EQ(normalizedPointJson(point), (json{{"x", -2.0}, {"y", 1.5}}));
  double nan = std::nan("");
  // Points compare as doubles do, and NaN is not equal to itself, so a point holding NaN differs
  // even from an identical one.
  EXPECT_NE((NormalizedPoint{nan, 0}), (NormalizedPoint{nan, 0}));
}

TEST(LogicalOperatorRead, AcceptsOnlyItsRawNames) {
  EXPECT_EQ(readLogicalOperator("equals", "op"), LogicalOperator::equals);
  EXPECT_EQ(readLogicalOperator("notEquals", "op"), LogicalOperator::notEquals);
  // Covers a name in the wrong case, an empty name, a number and null; none of them falls back to
  // a default operator.
  for (const json& bad : {json("Equals"), json(""), json(1), json(nullptr)}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW(readLogicalOperator(bad, "op"), core::DecodingError);
  }
}

TEST(AISegmentationModeRead, RefusesValuesThatAreNotStrings) {
  EXPECT_THROW(readAISegmentationMode(true, "mode"), core::DecodingError);
  EXPECT_EQ(editorLabel(AISegmentationMode::forceFresh), "Force Fresh");
}

TEST(InteractionObservation, NotifiesOncePerChangeAndNotForTheSameValue) {
  TapInteraction tap;
  int objectChanges = 0, titleChanges = 0;
  auto objectSubscription = tap.subscribeToChanges([&] { ++objectChanges; });
  auto titleSubscription = tap.titleObservable().subscribe([&](const std::string&) { ++titleChanges; });
  // A new tap already has this title, so publish() returns before it raises the object's change
  // counter.
  tap.setTitle("Tap");  // unchanged
  EXPECT_EQ(objectChanges, 0);
  tap.setTitle("Press");
  EXPECT_EQ(titleChanges, 1);
  EXPECT_EQ(objectChanges, 1);
  // A change to another field reaches the object's subscribers, bringing their count to 2, but not
  // those of the title.
  tap.setTapCount(3);
  EXPECT_EQ(objectChanges, 2);
  EXPECT_EQ(titleChanges, 1);
}

// The step model's documents keep their own error texts, though core reads their fields.
TEST(ModelCoding, ErrorsReadInTheModelsOwnWords) {
  const json object = json::parse(R"({"s": 5, "t": "x", "n": null, "big": 1e300})");
  // Returns the path and text of the decoding error. A read that does not throw gives a pair of
  // dashes, which matches no expected pair, so a missing error fails the test.
  auto failure = [](const std::function<void()>& read) -> std::pair<std::string, std::string> {
    try {
      read();
    } catch (const core::DecodingError& error) {
      return {error.codingPath(), error.what()};
    }
    return {"-", "-"};
  };
  // The parent path and the key are joined with a dot, giving "step.s"; with an empty parent path,
  // as in the next check, the key stands alone.
  EXPECT_EQ(failure([&] { coding::required<std::string>(object, "s", "step"); }),
            std::make_pair(std::string("step.s"), std::string("Expected to decode String but found another kind of value.")));
  EXPECT_EQ(failure([&] { coding::required<std::int64_t>(object, "t", ""); }),
            std::make_pair(std::string("t"), std::string("Expected to decode Int64 but found another kind of value.")));
  // 1e300 is a number, so its kind is accepted, but it is beyond the range of Int64 and gets a
  // message of its own.
  EXPECT_EQ(failure([&] { coding::required<std::int64_t>(object, "big", ""); }),
            std::make_pair(std::string("big"), std::string("Parsed JSON number does not fit in Int64.")));
  EXPECT_EQ(failure([&] { coding::required<double>(object, "n", ""); }),
            std::make_pair(std::string("n"), std::string("Expected a value but found null instead.")));
  // The same mismatch that throws under required gives an empty result here.
  EXPECT_EQ(coding::lenient<std::string>(object, "s", ""), std::nullopt);
}

}  // namespace
}  // namespace quarnel::model
