/*
 * Checks the stored form of run requests and the rule for ids used as file names. Exact output is
 * compared with fixture files, while tolerance and refusal are tested by editing the JSON of one
 * minimal request, writing it to disk and reading it back. Tests that write first create a
 * temporary home, which has to outlive the calls that use its paths. The two table tests for
 * reading mirror each other: one lists deviations that must decode, the other those that must give
 * nothing.
 */
#include "core/run_request.hpp"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_wire.hpp"
#include "testing/dates.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;
using Json = nlohmann::json;
namespace fs = std::filesystem;

using quarnel::testing::kFixtureMoment;
constexpr const char* kRequestId = "3f2a9c1e-8b7d-4e6f-a5c4-1d2e3f4a5b6c";

// Leaves the target at its default, all suites, and every optional unset. The table tests start
// from this request, so a required field added to the record has to be set here as well.
AgentRunRequest minimalRequest() {
  return AgentRunRequest{.requestId = kRequestId, .projectName = "Shop App", .createdAt = kFixtureMoment};
}

// Sets every field to something other than its default, apart from the schema version.
// `buildFirst` is false rather than true because a writer that confused false with absent would
// otherwise go unnoticed. The slash in "Checkout / Pay" is fine, since test names never become
// file names.
AgentRunRequest fullRequest() {
  return AgentRunRequest{
      .requestId = kRequestId,
      .projectName = "Shop App",
      .target = AgentRunRequest::Target::testsByName({"Login", "Checkout / Pay"}),
      .params = std::map<std::string, std::string>{{"account", "qa/team"}, {"count", "3"}},
      .buildFirst = false,
      .targetPlatform = "iOS",
      .clientName = "agent-cli",
      .createdAt = kFixtureMoment,
      .simulatorUDID = "A1B2C3D4-E5F6-4711-8899-AABBCCDDEEFF",
  };
}

// Every call reuses one file name and truncates the earlier text, so only the latest case is on
// disk. The unnamed stream closes at the end of its statement, which puts the text in the file
// before the path is returned.
fs::path writeRunRequest(const fs::path& folder, const std::string& text) {
  fs::create_directories(folder);
  auto file = folder / "fixture.runrequest.json";
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

TEST(AgentRunRequest, WritesTheMinimalRequestExactlyAndReadsItBack) {
  testing::TemporaryHome home;
  auto request = minimalRequest();
  request.write();  // creates the run-request folder on the way
  // Spelled out by hand instead of taken from `fileURL`, so that the assertion below compares two
  // independent results.
  auto file = AgentPaths::agentRunRequestsDirectory() / (std::string(kRequestId) + ".runrequest.json");
  ASSERT_EQ(AgentRunRequest::fileURL(kRequestId), file);
  EXPECT_EQ(base::readFile(file), testing::readSourceFile("core/testdata/requests_run_minimal.json"));
  EXPECT_EQ(AgentRunRequest::read(file), request);
}

TEST(AgentRunRequest, WritesEveryOptionalFieldExactly) {
  // The same fixture serves both directions: encoding must give its exact bytes, and decoding it
  // must give the full request. Nothing is written, so no temporary home is needed.
  EXPECT_EQ(AgentWire::encode(fullRequest().toJson()), testing::readSourceFile("core/testdata/requests_run_full.json"));
  auto read = AgentRunRequest::read(testing::sourcePath("core/testdata/requests_run_full.json"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, fullRequest());
  EXPECT_EQ(read->buildFirst, std::optional<bool>(false));  // false is not the same as absent
}

TEST(AgentRunRequest, WriteReplacesAnEarlierFileOfTheSameId) {
  testing::TemporaryHome home;
  // The longer record goes first, so any remains of it after the second write would break the
  // comparison.
  fullRequest().write();
  minimalRequest().write();
  EXPECT_EQ(AgentRunRequest::read(AgentRunRequest::fileURL(kRequestId)), minimalRequest());
  auto folder = AgentPaths::agentRunRequestsDirectory();
  // Counts every entry of the folder, so a temporary file left behind by the replacement would
  // fail the test too.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(AgentRunRequest, WriteFailsWhenTheFolderCannotBeMade) {
  testing::TemporaryHome home;
  // Only the parent is created. A regular file then takes the place of the request folder, and
  // because the id is valid, the failure comes from the file system and not from the id check.
  fs::create_directories(AgentPaths::applicationSupport());
  std::ofstream(AgentPaths::agentRunRequestsDirectory()) << "a file in the way";
  EXPECT_THROW(minimalRequest().write(), base::FileError);
}

TEST(AgentRunRequestTarget, RoundTripsEveryCase) {
  using Target = AgentRunRequest::Target;
  struct Case { Target target; const char* json; };
  // The expected texts have their keys in alphabetical order, because the JSON library sorts
  // object keys: "testNames" precedes "type" although `toJson` puts "type" first.
  for (const auto& [target, json] : std::vector<Case>{
           {Target::testsByName({"b", "a"}), R"({"testNames":["b","a"],"type":"testsByName"})"},
           {Target::testsByName({}), R"({"testNames":[],"type":"testsByName"})"},
           {Target::suiteByName("Smoke"), R"({"suiteName":"Smoke","type":"suiteByName"})"},
           {Target::allSuites(), R"({"type":"allSuites"})"}}) {
    SCOPED_TRACE(json);
    EXPECT_EQ(AgentWire::encode(target.toJson()), json);
    EXPECT_EQ(Target::fromJson(Json::parse(json), "target"), target);
  }
  EXPECT_NE(Target::testsByName({"a", "b"}), Target::testsByName({"b", "a"}));  // order matters
  // Both payloads are empty, but a variant compares which alternative it holds before it compares
  // contents.
  EXPECT_NE(Target::suiteByName(""), Target::testsByName({}));
}

TEST(AgentRunRequest, ReadsWhatAPeerMayAddOrLeaveOut) {
  struct Case { const char* name; std::function<void(Json&)> edit; std::function<void(const AgentRunRequest&)> check; };
  // Each entry edits valid JSON and then checks what was decoded. The stray "suiteName" is a
  // number on purpose, to show that it is not even looked at. In the offset case, 07:06:07 at
  // +02:00 is 05:06:07 UTC, the same moment as the fixture's.
  std::vector<Case> cases{
      {"newer schema version", [](Json& j) { j["schemaVersion"] = 2; },
       [](const AgentRunRequest& r) { EXPECT_EQ(r.schemaVersion, 2); }},
      {"unknown key", [](Json& j) { j["priority"] = "high"; },
       [](const AgentRunRequest& r) { EXPECT_EQ(AgentWire::encode(r.toJson()).find("priority"), std::string::npos); }},
      {"optionals as null",
       [](Json& j) {
         // These are all the optional fields; equality with the minimal request shows that null
         // reads as absent.
         for (const char* key : {"params", "buildFirst", "targetPlatform", "clientName", "simulatorUDID"})
           j[key] = nullptr;
       },
       [](const AgentRunRequest& r) { EXPECT_EQ(r, minimalRequest()); }},
      {"another case's payload", [](Json& j) { j["target"]["testNames"] = {"x"}; j["target"]["suiteName"] = 3; },
       [](const AgentRunRequest& r) { EXPECT_EQ(r.target, AgentRunRequest::Target::allSuites()); }},
      {"date with an offset", [](Json& j) { j["createdAt"] = "2026-03-04T07:06:07+02:00"; },
       [](const AgentRunRequest& r) { EXPECT_EQ(r.createdAt, kFixtureMoment); }},
      {"whole-number double as schema version", [](Json& j) { j["schemaVersion"] = 1.0; },
       [](const AgentRunRequest& r) { EXPECT_EQ(r.schemaVersion, 1); }},
  };
  testing::TemporaryHome home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so that edits do not add up.
    Json json = minimalRequest().toJson();
    c.edit(json);
    auto read = AgentRunRequest::read(writeRunRequest(home.root(), json.dump()));
    // Must be an assertion that stops the test, since the check below dereferences the result.
    ASSERT_TRUE(read);
    c.check(*read);
  }
}

TEST(AgentRunRequest, ReadGivesNothingForAnythingUndecodable) {
  struct Case { const char* name; std::function<void(Json&)> edit; };
  // Each entry breaks one thing, so an empty result can be traced to it. Several are near misses
  // of accepted input: version 1.5 is refused where 1.0 is read, and "AllSuites" fails because
  // kind names are case-sensitive.
  std::vector<Case> cases{
      {"no requestId", [](Json& j) { j.erase("requestId"); }},
      {"no projectName", [](Json& j) { j.erase("projectName"); }},
      {"no schemaVersion", [](Json& j) { j.erase("schemaVersion"); }},
      {"no target", [](Json& j) { j.erase("target"); }},
      {"no createdAt", [](Json& j) { j.erase("createdAt"); }},
      {"null requestId", [](Json& j) { j["requestId"] = nullptr; }},
      {"schemaVersion as text", [](Json& j) { j["schemaVersion"] = "1"; }},
      {"fractional schemaVersion", [](Json& j) { j["schemaVersion"] = 1.5; }},
      {"buildFirst as a number", [](Json& j) { j["buildFirst"] = 1; }},
      {"buildFirst as text", [](Json& j) { j["buildFirst"] = "true"; }},
      {"params not all strings", [](Json& j) { j["params"] = {{"count", 3}}; }},
      {"params as a list", [](Json& j) { j["params"] = Json::array({"a"}); }},
      {"target as text", [](Json& j) { j["target"] = "allSuites"; }},
      {"target of an unknown type", [](Json& j) { j["target"] = {{"type", "runAll"}}; }},
      {"target type in another case", [](Json& j) { j["target"] = {{"type", "AllSuites"}}; }},
      {"target without type", [](Json& j) { j["target"] = {{"suiteName", "Smoke"}}; }},
      {"suite target without its name", [](Json& j) { j["target"] = {{"type", "suiteByName"}}; }},
      {"tests target without names", [](Json& j) { j["target"] = {{"type", "testsByName"}}; }},
      {"tests target with a number among names",
       [](Json& j) { j["target"] = {{"type", "testsByName"}, {"testNames", {"a", 1}}}; }},
      {"date with a fraction", [](Json& j) { j["createdAt"] = "2026-03-04T05:06:07.500Z"; }},
      {"date without a zone", [](Json& j) { j["createdAt"] = "2026-03-04T05:06:07"; }},
      {"date as a number", [](Json& j) { j["createdAt"] = 794286367; }},
  };
  testing::TemporaryHome home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = minimalRequest().toJson();
    c.edit(json);
    EXPECT_EQ(AgentRunRequest::read(writeRunRequest(home.root(), json.dump())), std::nullopt);
  }
  // These fail at different depths: some are not complete JSON, "[]" and "null" parse but are not
  // objects, and the last is an object that lacks the other required fields.
  for (const char* text : {"", "not json", "[]", "null", R"({"requestId":)", "{\"schemaVersion\":1}"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(AgentRunRequest::read(writeRunRequest(home.root(), text)), std::nullopt);
  }
  // A missing file gives an empty result too, not an exception.
  EXPECT_EQ(AgentRunRequest::read(home.root() / "missing.runrequest.json"), std::nullopt);
  EXPECT_EQ(AgentRunRequest::read(home.root()), std::nullopt);  // a folder
}

TEST(RequestFileURL, KeepsWellFormedIdsAsTheyAre) {
  testing::TemporaryHome home;
  auto folder = AgentPaths::agentRunRequestsDirectory();
  // Dots are harmless inside a longer name: "..hidden" is one path component, and "x.cancel" just
  // gets the ending added.
  for (const char* id : {kRequestId, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "a..b", "..hidden", "run 7", "x.cancel"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(isSafeRequestFileStem(id));
    auto file = AgentRunRequest::fileURL(id);
    EXPECT_EQ(file, folder / (std::string(id) + ".runrequest.json"));
    // An unchanged parent shows that the id added no path level.
    EXPECT_EQ(file.parent_path(), folder);
  }
}

TEST(RequestFileURL, RefusesIdsThatWouldNameAFileElsewhere) {
  testing::TemporaryHome home;
  // An absolute id inside the temporary home, so that a regression cannot write elsewhere.
  std::vector<std::string> ids{"../../escaped", "a/b", (home.root() / "absolute").string(), "..", ".", "",
                               "a\\..\\b", "./x", std::string("abc\0/../x", 9)};
  // The last id is built with its length, 9, because a plain C string would stop at the NUL and
  // leave "abc", a valid stem.
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(isSafeRequestFileStem(id));
    EXPECT_THROW(AgentRunRequest::fileURL(id), InvalidRequestIdError);
    auto request = minimalRequest();
    request.requestId = id;
    // `write` has to refuse before it touches the disk; the walk below looks for files it may have
    // left.
    EXPECT_THROW(request.write(), InvalidRequestIdError);
  }
  // Nothing was written anywhere below the temporary home.
  for (const auto& entry : fs::recursive_directory_iterator(home.root()))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

}  // namespace
}  // namespace quarnel::core
