/*
 * Checks the library request record from both sides: the exact text it is written as, and which
 * stored texts read back. Two builder functions supply a full extract request and a sparse delete
 * request. The reading tests turn one of them into JSON, change a member, store the text through
 * writeLibraryRequest and read that file. The remaining tests cover matching of action names and
 * the file name made from the request id.
 */
#include "core/library_request.hpp"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_wire.hpp"
#include "core/run_request.hpp"
#include "testing/dates.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;
using Json = nlohmann::json;
namespace fs = std::filesystem;

using quarnel::testing::kFixtureMoment;
constexpr const char* kLibraryRequestId = "5c6d7e8f-9a0b-4c1d-8e2f-3a4b5c6d7e8f";

// Sets each field apart from testId and the schema version, which keeps its default of 1. Tests
// that need a test id add it to the JSON.
AgentLibraryRequest extractRequest() {
  return AgentLibraryRequest{.requestId = kLibraryRequestId,
                             .projectName = "Shop App",
                             .action = "extractUdi",
                             .testName = "Checkout",
                             .fromStep = 2,
                             .toStep = 4,
                             .udiName = "Sign in / out",
                             .overwrite = true,
                             .clientName = "agent-cli",
                             .createdAt = kFixtureMoment};
}

// Leaves both step numbers at their default of 0 and the optionals empty, which is the smallest
// record that still has all the required keys.
AgentLibraryRequest deleteRequest() {
  return AgentLibraryRequest{
      .requestId = kLibraryRequestId, .projectName = "", .action = "deleteUdi", .udiName = "Sign in", .createdAt = kFixtureMoment};
}

fs::path writeLibraryRequest(const fs::path& folder, const std::string& text) {
  auto file = folder / "fixture.libraryrequest.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // caller reads the file. Opening it truncates, so repeated calls in one folder replace the
  // earlier text.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

TEST(AgentLibraryRequest, WritesADeleteRequestWithItsUnusedFieldsFilled) {
  testing::TemporaryHome home;
  deleteRequest().write();
  auto file = AgentPaths::agentRunRequestsDirectory() / (std::string(kLibraryRequestId) + ".libraryrequest.json");
  // An assertion rather than an expectation, since the two reads below use this path and would
  // only fail again if the names differed.
  ASSERT_EQ(AgentLibraryRequest::fileURL(kLibraryRequestId), file);
  // Compares whole texts, so a change in key order, spacing or date format fails here even if the
  // record would still read back equal.
  EXPECT_EQ(base::readFile(file), testing::readSourceFile("core/testdata/requests_library_delete.json"));
  EXPECT_EQ(AgentLibraryRequest::read(file), deleteRequest());
}

TEST(AgentLibraryRequest, WritesAnExtractRequestExactly) {
  EXPECT_EQ(AgentWire::encode(extractRequest().toJson()),
            testing::readSourceFile("core/testdata/requests_library_extract.json"));
  EXPECT_EQ(AgentLibraryRequest::read(testing::sourcePath("core/testdata/requests_library_extract.json")),
            extractRequest());
}

TEST(AgentLibraryRequest, WritesAResetRequestWithAnEmptyBlockName) {
  AgentLibraryRequest reset{
      .requestId = kLibraryRequestId, .projectName = "Shop App", .action = "resetWorldMap", .createdAt = kFixtureMoment};
  // The keys come out in alphabetical order, not in the order toJson puts them. The four optionals
  // without a value have no key, while the two steps and the block name appear with their
  // defaults.
  EXPECT_EQ(AgentWire::encode(reset.toJson()),
            R"({"action":"resetWorldMap","createdAt":"2026-03-04T05:06:07Z","fromStep":0,"projectName":"Shop App",)"
            R"("requestId":"5c6d7e8f-9a0b-4c1d-8e2f-3a4b5c6d7e8f","schemaVersion":1,"toStep":0,"udiName":""})");
}

TEST(AgentLibraryRequest, KeepsAnExplicitFalseAndAnyTestId) {
  testing::TemporaryHome home;
  Json json = extractRequest().toJson();
  json["overwrite"] = false;
  json["testId"] = "not-a-uuid";  // whether it is a valid UUID is the consumer's question
  auto read = AgentLibraryRequest::read(writeLibraryRequest(home.root(), json.dump()));
  // Ends the test when nothing was read, because the lines below dereference the optional.
  ASSERT_TRUE(read);
  // Compares with an optional holding false, so that an absent value, which is what the delete
  // request has, would not pass.
  EXPECT_EQ(read->overwrite, std::optional<bool>(false));
  EXPECT_EQ(read->testId, std::optional<std::string>("not-a-uuid"));
  EXPECT_EQ(deleteRequest().overwrite, std::nullopt);
}

TEST(AgentLibraryRequest, ReadsAnActionItDoesNotKnowAndNamesItInTheFailure) {
  testing::TemporaryHome home;
  Json json = deleteRequest().toJson();
  json["action"] = "renameUdi";
  // Neither a schema version other than the current 1 nor the unknown action may stop the record
  // from being read.
  json["schemaVersion"] = 9;
  auto read = AgentLibraryRequest::read(writeLibraryRequest(home.root(), json.dump()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->action, "renameUdi");
  EXPECT_EQ(read->knownAction(), std::nullopt);
  EXPECT_EQ(AgentLibraryRequest::unknownActionMessage(read->action),
            "Unknown library action 'renameUdi' \xE2\x80\x94 update Quarnel.");

  struct Case { const char* action; std::optional<AgentLibraryAction> want; };
  // Matching neither folds case nor trims: a capital first letter, a trailing space and the empty
  // text all give nothing.
  for (auto [action, want] : std::vector<Case>{{"extractUdi", AgentLibraryAction::extractUdi},
                                               {"deleteUdi", AgentLibraryAction::deleteUdi},
                                               {"resetWorldMap", AgentLibraryAction::resetWorldMap},
                                               {"ExtractUdi", std::nullopt},
                                               {"deleteUdi ", std::nullopt},
                                               {"", std::nullopt}}) {
    SCOPED_TRACE(action);
    AgentLibraryRequest request = deleteRequest();
    request.action = action;
    EXPECT_EQ(request.knownAction(), want);
  }
}

TEST(AgentLibraryRequest, ReadGivesNothingForAnythingUndecodable) {
  // Each edit makes one change to a valid delete request, so a row covers exactly one reason for
  // refusal.
  struct Case { const char* name; std::function<void(Json&)> edit; };
  std::vector<Case> cases{
      // Required on the wire even though deletion does not use them.
      {"delete without fromStep", [](Json& j) { j.erase("fromStep"); }},
      {"delete without toStep", [](Json& j) { j.erase("toStep"); }},
      {"delete without udiName", [](Json& j) { j.erase("udiName"); }},
      {"no action", [](Json& j) { j.erase("action"); }},
      {"no projectName", [](Json& j) { j.erase("projectName"); }},
      {"no requestId", [](Json& j) { j.erase("requestId"); }},
      {"no schemaVersion", [](Json& j) { j.erase("schemaVersion"); }},
      {"no createdAt", [](Json& j) { j.erase("createdAt"); }},
      {"fromStep as text", [](Json& j) { j["fromStep"] = "0"; }},
      {"fractional toStep", [](Json& j) { j["toStep"] = 1.5; }},
      {"overwrite as text", [](Json& j) { j["overwrite"] = "true"; }},
      {"null udiName", [](Json& j) { j["udiName"] = nullptr; }},
      {"date with a fraction", [](Json& j) { j["createdAt"] = "2026-03-04T05:06:07.000Z"; }},
  };
  testing::TemporaryHome home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so that an edit does not carry over into the next one.
    Json json = deleteRequest().toJson();
    c.edit(json);
    EXPECT_EQ(AgentLibraryRequest::read(writeLibraryRequest(home.root(), json.dump())), std::nullopt);
  }
  // This text is valid JSON but a string, not an object, so requireObject is what turns it down.
  EXPECT_EQ(AgentLibraryRequest::read(writeLibraryRequest(home.root(), "\"deleteUdi\"")), std::nullopt);
  EXPECT_EQ(AgentLibraryRequest::read(home.root() / "missing.libraryrequest.json"), std::nullopt);
}

TEST(AgentLibraryRequest, FileNameHasItsOwnEndingAndStaysInItsFolder) {
  testing::TemporaryHome home;
  // The id need not be a UUID to get a file name; a plain "x" is accepted.
  EXPECT_EQ(AgentLibraryRequest::fileURL("x").filename(), "x.libraryrequest.json");
  auto request = deleteRequest();
  request.requestId = "../../outside";
  // The exception comes from fileURL, the first step of write, so no record has been stored when
  // it is thrown.
  EXPECT_THROW(request.write(), InvalidRequestIdError);
  EXPECT_FALSE(fs::exists(home.dataHome() / "outside.libraryrequest.json"));
}

}  // namespace
}  // namespace quarnel::core
