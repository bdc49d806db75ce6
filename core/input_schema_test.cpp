/*
 * Turns the SchemaNode maps of InputSchemaBuilder into nlohmann::json and checks them as an agent
 * would receive them. The helpers gather two families of definitions: the composition items inside
 * the tool's schema, and the individually authored types from the descriptors. Tests that concern
 * both families go through allDefinitions(), which puts the composition forms first. Most
 * expectations are literal values, while the enumeration test also compares against the C++ enums
 * and the last test compares bytes with a golden file. The tests share no state, since the helpers
 * build their schemas afresh, so they can run in any order.
 */
#include "core/input_schema.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "core/agent_test_schema.hpp"
#include "core/step_vocabulary.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using Json = nlohmann::json;

// The node has to be wrapped first because SchemaNode is a plain map and toJson() belongs to
// AnyCodable.
Json toJson(const SchemaNode& node) { return AnyCodable(node).toJson(); }

Json schemaJson() { return toJson(InputSchemaBuilder::build()); }

// Collects an enum's wire names in declaration order as allCases gives them. Because the result is
// a JSON array, comparing it with a schema's "enum" checks order as well as membership.
template <class E>
Json namesOf() {
  // Starting from an explicit array matters for an enum without cases: a default Json is null and
  // would not equal an empty "enum" list.
  Json names = Json::array();
  for (auto value : allCases<E>()) names.push_back(std::string(rawValue(value)));
  return names;
}

// A set drops the order, so callers compare which keys exist and not how they are arranged.
std::set<std::string> keysOf(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// The "interactions" item definitions, by the name their "type" is fixed to, in order.
std::vector<std::pair<std::string, Json>> compositionDefinitions() {
  // A vector keeps both order and duplicates, so a type listed twice under "oneOf" shows up in the
  // tests that compare the list of names.
  std::vector<std::pair<std::string, Json>> definitions;
  // The schema needs a name of its own: the loop below runs over a reference into it, and a
  // temporary returned by schemaJson() could be destroyed before the first pass.
  auto schema = schemaJson();
  for (const auto& definition : schema["properties"]["interactions"]["items"]["oneOf"])
    definitions.emplace_back(definition["properties"]["type"]["const"].get<std::string>(), definition);
  return definitions;
}

// Keyed by name for direct lookup, which sorts the types alphabetically and keeps only the first
// of two equal names. Tests about descriptor order or duplicates must therefore walk the builder's
// vector instead.
std::map<std::string, Json> descriptorDefinitions() {
  std::map<std::string, Json> definitions;
  for (const auto& descriptor : InputSchemaBuilder::individualInteractionDescriptors())
    definitions.emplace(descriptor.name(), toJson(descriptor.paramsSchema()));
  return definitions;
}

// Every interaction definition the builder makes: the composition ones (with children) and
// the individual ones (without).
std::vector<std::pair<std::string, Json>> allDefinitions() {
  // The four types found in both families appear twice here, composition form first. A lookup that
  // returns on the first match sees the form with "children"; a check meant for both forms has to
  // go through the whole list.
  auto definitions = compositionDefinitions();
  for (auto& entry : descriptorDefinitions()) definitions.push_back(entry);
  return definitions;
}

// Depth-first walk that calls visit on objects only, a parent before its members. Arrays add their
// index to the path but are not visited themselves, and scalars end the walk. The first
// composition definition, for example, is visited as "/properties/interactions/items/oneOf/0" when
// the walk starts with an empty path.
void forEachNode(const Json& node, const std::string& path, const std::function<void(const Json&, const std::string&)>& visit) {
  if (node.is_object()) {
    visit(node, path);
    for (const auto& [key, value] : node.items()) forEachNode(value, path + "/" + key, visit);
  } else if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i) forEachNode(node[i], path + "/" + std::to_string(i), visit);
  }
}

TEST(InputSchema, TopLevelHasTheFiveKeysAndTheSixteenArguments) {
  auto schema = schemaJson();
  // Comparing whole key sets makes an extra key fail just like a missing one, so a new argument
  // has to be added to this test too.
  EXPECT_EQ(keysOf(schema), (std::set<std::string>{"$schema", "type", "required", "additionalProperties", "properties"}));
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  EXPECT_EQ(schema["type"], "object");
  EXPECT_EQ(schema["required"], (Json{"projectName", "testName", "interactions"}));
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_EQ(keysOf(schema["properties"]),
            (std::set<std::string>{"projectName", "testName", "testDescription", "testIndex", "version",
                                   "targetPlatform", "iosProjectPath", "bundleIdentifier", "androidProjectPath",
                                   "applicationId", "autoRun", "buildFirst", "simulatorUDID", "suiteName",
                                   "selfHealingMode", "interactions"}));
  const auto& interactions = schema["properties"]["interactions"];
  EXPECT_EQ(interactions["type"], "array");
  EXPECT_EQ(interactions["minItems"], 3);
}

// Without "additionalProperties": false an agent's misspelt key would pass silently.
TEST(InputSchema, EveryObjectWithPropertiesRefusesOtherKeys) {
  // Counts the objects really checked, so that the test cannot pass by finding nothing. The sum is
  // 1 top level, 15 definitions, 9 "parameters" objects (3 in composition forms, 6 in individual
  // ones) and 2 drag points, 27 in all, which is just above the bound below.
  std::size_t objects = 0;
  auto check = [&](const Json& node, const std::string& path) {
    // A node under the key "properties" is a table of member names, not a schema. Without the path
    // test, a member that happened to be called "properties" would make the table look like an
    // object schema and demand "additionalProperties" of it.
    if (!node.contains("properties") || !node["properties"].is_object() || path.ends_with("/properties")) return;
    ++objects;
    SCOPED_TRACE(path);
    // The null default turns an absent key into an ordinary mismatch with false, reported together
    // with the path.
    EXPECT_EQ(node.value("additionalProperties", Json()), false);
    EXPECT_EQ(node["type"], "object");
  };
  forEachNode(schemaJson(), "", check);
  for (const auto& [name, definition] : descriptorDefinitions()) forEachNode(definition, name, check);
  // The top level, 7 + 8 interaction definitions, their parameter objects and the drag points.
  EXPECT_GT(objects, 25u);
}

TEST(InputSchema, CompositionItemsAreTheSevenComposedTypesWithChildren) {
  std::vector<std::string> names;
  for (const auto& [name, definition] : compositionDefinitions()) {
    SCOPED_TRACE(name);
    names.push_back(name);
    const auto& children = definition["properties"]["children"];
    EXPECT_EQ(children["type"], "array");
    EXPECT_EQ(children["minItems"], 1);
    // The branch's steps are described as bare objects, so the schema does not recurse into the
    // interaction definitions at this point.
    EXPECT_EQ(children["items"], (Json{{"type", "object"}}));
    EXPECT_TRUE(children["description"].is_string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"visualAssert", "builtIn", "delay", "waitToLoad", "runTest",
                                             "reuseSteps", "userDefined"}));
}

TEST(InputSchema, DescriptorsAreTheEightIndividualTypesWithoutChildren) {
  std::vector<std::string> names;
  // Walks the vector itself and not descriptorDefinitions(), whose map would lose the order
  // compared at the end.
  for (const auto& descriptor : InputSchemaBuilder::individualInteractionDescriptors()) {
    SCOPED_TRACE(descriptor.name());
    names.push_back(descriptor.name());
    EXPECT_FALSE(descriptor.hint().empty());
    auto definition = toJson(descriptor.paramsSchema());
    EXPECT_EQ(definition["properties"]["type"]["const"], descriptor.name());
    EXPECT_FALSE(definition["properties"].contains("children"));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tap", "input", "visualAssert", "scroll", "builtIn", "delay",
                                             "waitToLoad", "drag"}));
}

// A type that is both composed and individually authored is described the same way in both
// places, apart from the branch the composition form may carry.
TEST(InputSchema, SharedTypesHaveOneDefinition) {
  auto individual = descriptorDefinitions();
  std::size_t shared = 0;
  // Taken by value on purpose: the erase below changes the definition, and only this copy should
  // lose its "children".
  for (auto [name, definition] : compositionDefinitions()) {
    if (!individual.contains(name)) continue;
    SCOPED_TRACE(name);
    ++shared;
    definition["properties"].erase("children");
    EXPECT_EQ(definition, individual[name]);
  }
  // The shared types are visualAssert, builtIn, delay and waitToLoad. Without the count, renaming
  // a type in one family would merely skip its comparison.
  EXPECT_EQ(shared, 4u);
}

TEST(InputSchema, RequiredKeysFollowEachType) {
  struct Case {
    const char* type;
    Json required;
    Json parametersRequired;  // null: no "parameters" member; an empty array: parameters, none required
  };
  // For a type in both families, find returns the composition form. SharedTypesHaveOneDefinition
  // ties the individual form to it, so one look per type is enough here.
  auto definitions = allDefinitions();
  auto find = [&](const std::string& name) {
    for (const auto& [n, d] : definitions)
      if (n == name) return d;
    return Json();
  };
  for (const auto& c : std::vector<Case>{
           {"tap", {"type", "description"}, Json::array()},
           {"input", {"type", "description"}, nullptr},
           {"visualAssert", {"type", "description"}, nullptr},
           {"scroll", {"type"}, {"until"}},
           {"builtIn", {"type", "description"}, {"command"}},
           {"delay", {"type"}, {"seconds"}},
           {"waitToLoad", {"type"}, {"totalSeconds"}},
           {"drag", {"type"}, {"mode", "what", "to"}},
           {"runTest", {"type"}, nullptr},
           {"reuseSteps", {"type", "fromStep"}, nullptr},
           {"userDefined", {"type", "udiName"}, nullptr},
       }) {
    SCOPED_TRACE(c.type);
    auto definition = find(c.type);
    // find gives null for an unknown type. ASSERT ends the test there, before the lines below
    // index into something that is not an object.
    ASSERT_TRUE(definition.is_object());
    // JSON arrays compare element by element, so the order of the required keys is fixed as well.
    EXPECT_EQ(definition["required"], c.required);
    const auto& properties = definition["properties"];
    EXPECT_EQ(properties["type"], (Json{{"const", c.type}}));
    EXPECT_TRUE(properties["description"]["description"].is_string());
    if (c.parametersRequired.is_null()) {
      EXPECT_FALSE(properties.contains("parameters"));
    } else {
      // With the empty array as default, a "parameters" object that leaves "required" out equals
      // one that lists nothing, which is what the tap row expects.
      EXPECT_EQ(properties["parameters"].value("required", Json::array()), c.parametersRequired);
    }
  }
}

TEST(InputSchema, EnumerationsListEveryCaseInOrder) {
  auto schema = schemaJson();
  auto definitions = allDefinitions();
  auto property = [&](const std::string& type, const std::string& pointer) {
    // at() throws when the pointer leads nowhere, so a moved member fails the test at once; a type
    // name that is not found gives null, which equals none of the expected arrays.
    for (const auto& [name, definition] : definitions)
      if (name == type) return definition.at(Json::json_pointer(pointer));
    return Json();
  };
  struct Case { std::string where; Json actual; Json want; };
  for (const auto& c : std::vector<Case>{
           {"targetPlatform", schema["properties"]["targetPlatform"]["enum"], namesOf<AgentTargetPlatform>()},
           {"tap region", property("tap", "/properties/parameters/properties/regionOfInterest/enum"),
            namesOf<RegionOfInterest>()},
           {"scroll region", property("scroll", "/properties/parameters/properties/regionOfInterest/enum"),
            namesOf<RegionOfInterest>()},
           {"drag region", property("drag", "/properties/parameters/properties/regionOfInterest/enum"),
            namesOf<RegionOfInterest>()},
           {"command", property("builtIn", "/properties/parameters/properties/command/enum"),
            namesOf<BuiltInCommand>()},
           {"drag mode", property("drag", "/properties/parameters/properties/mode/enum"), namesOf<DragMode>()},
           {"segmentation", property("tap", "/properties/aiSegmentationMode/enum"), namesOf<AISegmentationMode>()},
           {"condition", property("delay", "/properties/previousStepCondition/enum"),
            namesOf<PreviousStepCondition>()},
           {"self-healing", schema["properties"]["selfHealingMode"]["enum"], Json{"off", "fullTest"}},
       }) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(c.actual, c.want);
  }
  // The rows above follow the enums, so they would still hold if an enum and the schema changed
  // together. These literals pin the region count and the first command independently.
  EXPECT_EQ(namesOf<RegionOfInterest>().size(), 21u);
  EXPECT_EQ(namesOf<BuiltInCommand>().front(), "none");
}

TEST(InputSchema, ScreenSearchingTypesCarryTheirOwnMemoryDefault) {
  // An empty memoryDefault means the type must offer neither "memoryEnabled" nor
  // "aiSegmentationMode"; a value is the default that the schema has to state.
  struct Case { const char* type; std::optional<bool> memoryDefault; };
  auto definitions = allDefinitions();
  for (auto [type, memoryDefault] : std::vector<Case>{{"tap", true},
                                                       {"input", false},
                                                       {"visualAssert", true},
                                                       {"scroll", true},
                                                       {"builtIn", std::nullopt},
                                                       {"delay", std::nullopt},
                                                       {"waitToLoad", std::nullopt},
                                                       {"drag", std::nullopt},
                                                       {"runTest", std::nullopt},
                                                       {"reuseSteps", std::nullopt},
                                                       {"userDefined", std::nullopt}}) {
    // There is no early exit after a match, so both forms of a type such as visualAssert are
    // checked.
    for (const auto& [name, definition] : definitions) {
      if (name != type) continue;
      SCOPED_TRACE(name);
      const auto& properties = definition["properties"];
      if (!memoryDefault) {
        EXPECT_FALSE(properties.contains("memoryEnabled"));
        EXPECT_FALSE(properties.contains("aiSegmentationMode"));
        continue;
      }
      const auto& memory = properties["memoryEnabled"];
      EXPECT_EQ(memory["type"], "boolean");
      EXPECT_EQ(memory["default"], *memoryDefault);
      // The default is written twice in the schema, as a value and inside the prose. Both are
      // compared with the same expectation, so changing one without the other fails.
      auto description = memory["description"].get<std::string>();
      EXPECT_TRUE(description.starts_with("When true, Quarnel records this step's resolved position on the first "
                                          "run and re-validates it on later runs — faster and more stable. KEEP "
                                          "THE DEFAULT ("));
      EXPECT_NE(description.find(*memoryDefault ? "DEFAULT (true)" : "DEFAULT (false)"), std::string::npos);
      EXPECT_EQ(properties["aiSegmentationMode"]["default"], "none");
    }
  }
}

TEST(InputSchema, RegionDefaultsDifferForDrag) {
  auto individual = descriptorDefinitions();
  // The lambda returns a copy of the default. A path that does not exist yields null on this
  // non-const JSON, which then fails the comparison with the region's name.
  auto region = [&](const std::string& type) {
    return individual[type]["properties"]["parameters"]["properties"]["regionOfInterest"]["default"];
  };
  EXPECT_EQ(region("tap"), "all");
  EXPECT_EQ(region("scroll"), "all");
  EXPECT_EQ(region("drag"), "content");
}

TEST(InputSchema, DragEndpointsArePointsOrText) {
  // auto copies the parameters out of the temporary map, so the references taken in the loop refer
  // to a living object.
  auto parameters = descriptorDefinitions()["drag"]["properties"]["parameters"]["properties"];
  for (const char* endpoint : {"from", "to"}) {
    SCOPED_TRACE(endpoint);
    const auto& choices = parameters[endpoint]["oneOf"];
    // The size must be settled first, because both choices are read by index below: 0 is the
    // point, 1 the free text.
    ASSERT_EQ(choices.size(), 2u);
    const auto& point = choices[0];
    EXPECT_EQ(point["required"], (Json{"x", "y"}));
    EXPECT_EQ(point["additionalProperties"], false);
    for (const char* axis : {"x", "y"}) {
      // nlohmann::json compares numbers by value, so 0 would equal 0.0 here. Whether the limits
      // are stored as integers is checked by NumbersKeepTheirKind.
      EXPECT_EQ(point["properties"][axis]["minimum"], 0);
      EXPECT_EQ(point["properties"][axis]["maximum"], 1);
    }
    EXPECT_EQ(choices[1]["type"], "string");
  }
  EXPECT_EQ(parameters["from"]["oneOf"][1]["description"], "(auto) Free-text start hint, e.g. 'center of map'.");
}

// Long descriptions are free prose, but the phrases they quote are what agents copy and must
// stay word for word.
TEST(InputSchema, LongDescriptionsKeepTheirQuotedPhrases) {
  auto definitions = allDefinitions();
  // The pointer names a member and "/description" is added to reach its prose.
  // "/properties/description" thus becomes "/properties/description/description": the schema text
  // about the step's own description.
  auto description = [&](const std::string& type, const std::string& pointer) {
    for (const auto& [name, definition] : definitions)
      if (name == type) return definition.at(Json::json_pointer(pointer + "/description")).get<std::string>();
    return std::string();
  };
  struct Case { const char* type; const char* pointer; const char* phrase; };
  for (const auto& c : std::vector<Case>{
           {"tap", "/properties/parameters/properties/until", "(\"at least 200\")"},
           {"runTest", "/properties/description", "\"Run '<test name>' test\""},
           {"builtIn", "/properties/description", "'{{APP_NAME}}'"},
           {"input", "/properties/description", "'[[random(N)]]'"},
           {"input", "/properties/description", "'[[randomDigits(N)]]'"},
           {"userDefined", "/properties/udiName", "describe_project"},
           {"userDefined", "/properties/udiName", "extract_udi"},
       }) {
    SCOPED_TRACE(std::string(c.type) + c.pointer);
    EXPECT_NE(description(c.type, c.pointer).find(c.phrase), std::string::npos) << c.phrase;
  }
}

// Keys an agent following the schema must never send: the runtime derives or ignores them.
TEST(InputSchema, NoDefinitionOffersTitleArgumentsOrCheckpoint) {
  for (const auto& [name, definition] : allDefinitions()) {
    SCOPED_TRACE(name);
    for (const char* key : {"title", "arguments", "visualCheckpoint"})
      EXPECT_FALSE(definition["properties"].contains(key)) << key;
  }
}

// The tool copies interaction members into the test file's steps by name; a member the step
// record does not know would be dropped on the way to the application.
TEST(InputSchema, EveryInteractionMemberIsAStepKeyOfTheTestFile) {
  // Each member listed gets a value, even an empty one, so the key set taken from toJson() does
  // not depend on how unset members are written.
  AgentTestSchema::AgentInteraction everything{
      .type = "tap",
      .title = "",
      .description = "",
      .parameters = std::map<std::string, AnyCodable>{},
      .aiSegmentationMode = "none",
      .memoryEnabled = true,
      .children = std::vector<AgentTestSchema::AgentInteraction>{},
      .previousStepCondition = "previousFailed",
      .referencedTestId = "",
      .referencedTestName = "",
      .arguments = std::map<std::string, std::string>{},
      .fromStep = 0,
      .toStep = 0,
      .udiName = "",
      .visualCheckpoint = false,
  };
  // The check runs one way only. Step keys that the schema does not offer, such as "title", are
  // fine; a schema member without a step key is not.
  auto stepKeys = keysOf(everything.toJson());
  for (const auto& [name, definition] : allDefinitions())
    for (const auto& key : keysOf(definition["properties"])) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(stepKeys.contains(key)) << key;
    }
}

// Integers must stay integers for validators and agents ("maximum": 10, not 10.0); the drag
// duration's default is the one fraction.
TEST(InputSchema, NumbersKeepTheirKind) {
  std::vector<std::string> doubles;
  std::size_t integers = 0;
  // Looks at the C++ values before they become JSON, where double and std::int64_t are distinct
  // types. The pointer form of any_cast gives null for another type instead of throwing, so
  // scalars simply end the recursion. A std::function is used because the lambda has to call
  // itself by name.
  std::function<void(const std::any&, const std::string&)> walk = [&](const std::any& value, const std::string& path) {
    if (value.type() == typeid(double)) doubles.push_back(path);
    if (value.type() == typeid(std::int64_t)) ++integers;
    if (auto map = std::any_cast<AnyCodable::Map>(&value))
      for (const auto& [key, member] : *map) walk(member, path + "/" + key);
    if (auto list = std::any_cast<AnyCodable::List>(&value))
      for (std::size_t i = 0; i < list->size(); ++i) walk((*list)[i], path + "/" + std::to_string(i));
  };
  walk(std::any(InputSchemaBuilder::build()), "");
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty vector.
  EXPECT_TRUE(doubles.empty()) << doubles.front();
  EXPECT_GT(integers, 10u);

  // The collector is reused, so it is emptied before the descriptors are walked. Drag is no
  // composition type, which is why its fractional default may appear only in this second pass.
  doubles.clear();
  for (const auto& descriptor : InputSchemaBuilder::individualInteractionDescriptors())
    walk(std::any(descriptor.paramsSchema()), descriptor.name());
  EXPECT_EQ(doubles, (std::vector<std::string>{"drag/properties/parameters/properties/duration/default"}));

  // Asks for a real bool in the map, which the walk above does not check.
  auto additional = InputSchemaBuilder::build().at("additionalProperties");
  EXPECT_EQ(additional.type(), typeid(bool));
}

TEST(InputSchema, PatternsAcceptWhatTheyDescribe) {
  auto properties = schemaJson()["properties"];
  // Compares the pattern's text without running it. As a regular expression it wants a dot with at
  // least one character on each side and no white space: "com.example" matches, "example" does
  // not.
  EXPECT_EQ(properties["bundleIdentifier"]["pattern"], "^[^\\s]+\\.[^\\s]+$");
  EXPECT_EQ(properties["applicationId"]["pattern"], properties["bundleIdentifier"]["pattern"]);
  // The pattern describes hexadecimal groups of 8, 4, 4, 4 and 12 digits, that is 32 digits and 4
  // hyphens, or 36 characters.
  EXPECT_EQ(properties["simulatorUDID"]["pattern"], "^[A-Fa-f0-9]{8}(-[A-Fa-f0-9]{4}){3}-[A-Fa-f0-9]{12}$");
}

// The bytes the server publishes, as quarnel-print-schema writes them. Regenerate with
// `quarnel-print-schema > core/testdata/schema_create_test_input.json` after a deliberate change.
TEST(InputSchema, MatchesTheGoldenFile) {
  // The comparison is on bytes, so indentation and the final newline count too.
  auto written = base::writeJson(schemaJson(), {.pretty = true}) + "\n";
  EXPECT_EQ(written, testing::readSourceFile("core/testdata/schema_create_test_input.json"));
}

}  // namespace
}  // namespace quarnel::core
