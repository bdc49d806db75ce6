#include "core/explore_request.hpp"

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_wire.hpp"
#include "core/run_request.hpp"
#include "core/wire_errors.hpp"
#include "testing/dates.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;
using Json = nlohmann::json;
namespace fs = std::filesystem;

using quarnel::testing::kFixtureMoment;
constexpr const char* kExploreRequestId = "9b1d4c2e-7a3f-4e8d-b6c5-0f1e2d3c4b5a";

AgentExploreRequest minimalExploreRequest() {
  return AgentExploreRequest{.requestId = kExploreRequestId,
                             .projectName = "Shop App",
                             .goal = "Reach the order confirmation screen",
                             .createdAt = kFixtureMoment};
}

AgentExploreRequest fullExploreRequest() {
  return AgentExploreRequest{
      .requestId = kExploreRequestId,
      .projectName = "Shop App",
      .goal = "1. Sign in as a returning user\n2. Add one item to the cart",
      .testName = "Cart flow",
      .targetPlatform = "android",
      .maxCreditSpend = 50.0,
      .clientName = "agent-cli",
      .resumeFromTestId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
      .resumeFromTestName = "Login",
      .iosProjectPath = "/Users/dev/Shop",
      .bundleIdentifier = "com.example.Shop",
      .androidProjectPath = "/home/dev/shop-android",
      .applicationId = "com.example.shop",
      .createdAt = kFixtureMoment,
  };
}

fs::path writeExploreRequest(const fs::path& folder, const std::string& text) {
  auto file = folder / "fixture.explorerequest.json";
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

TEST(AgentExploreRequest, WritesTheFiveRequiredKeysExactlyAndReadsThemBack) {
  testing::TemporaryHome home;
  minimalExploreRequest().write();
  auto file = AgentPaths::agentRunRequestsDirectory() / (std::string(kExploreRequestId) + ".explorerequest.json");
  ASSERT_EQ(AgentExploreRequest::fileURL(kExploreRequestId), file);
  EXPECT_EQ(base::readFile(file), testing::readSourceFile("core/testdata/requests_explore_minimal.json"));
  EXPECT_EQ(AgentExploreRequest::read(file), minimalExploreRequest());
}

TEST(AgentExploreRequest, WritesEveryOptionalFieldExactly) {
  // Both resume fields are kept: which one wins is the consumer's rule.
  EXPECT_EQ(AgentWire::encode(fullExploreRequest().toJson()),
            testing::readSourceFile("core/testdata/requests_explore_full.json"));
  EXPECT_EQ(AgentExploreRequest::read(testing::sourcePath("core/testdata/requests_explore_full.json")), fullExploreRequest());
}

TEST(AgentExploreRequest, SpendCapIsAnyNumberAndAWholeOneIsWrittenWhole) {
  struct Case { const char* written; double want; const char* rewritten; };
  testing::TemporaryHome home;
  for (auto [written, want, rewritten] : std::vector<Case>{
           {"50", 50.0, "50"}, {"50.0", 50.0, "50"}, {"12.5", 12.5, "12.5"}, {"1e3", 1000.0, "1000"}}) {
    SCOPED_TRACE(written);
    Json json = minimalExploreRequest().toJson();
    auto text = json.dump();
    text.insert(text.size() - 1, std::string(",\"maxCreditSpend\":") + written);
    auto read = AgentExploreRequest::read(writeExploreRequest(home.root(), text));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->maxCreditSpend, want);
    EXPECT_NE(AgentWire::encode(read->toJson()).find(std::string("\"maxCreditSpend\":") + rewritten + ","),
              std::string::npos);
  }
}

TEST(AgentExploreRequest, ASpendCapThatIsNotFiniteIsNotWritten) {
  testing::TemporaryHome home;
  for (double cap : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    auto request = minimalExploreRequest();
    request.maxCreditSpend = cap;
    EXPECT_THROW(request.write(), EncodingError);
    EXPECT_FALSE(fs::exists(AgentExploreRequest::fileURL(kExploreRequestId)));
  }
}

TEST(AgentExploreRequest, ReadsOlderFilesAndIgnoresUnknownKeys) {
  testing::TemporaryHome home;
  Json json = minimalExploreRequest().toJson();
  json["schemaVersion"] = 1;
  json["budget"] = "unlimited";
  json["testName"] = nullptr;
  auto read = AgentExploreRequest::read(writeExploreRequest(home.root(), json.dump()));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->schemaVersion, 1);
  EXPECT_FALSE(read->testName || read->maxCreditSpend || read->resumeFromTestId || read->iosProjectPath);
  EXPECT_EQ(AgentWire::encode(read->toJson()).find("budget"), std::string::npos);
}

TEST(AgentExploreRequest, ReadGivesNothingForAnythingUndecodable) {
  struct Case { const char* name; std::function<void(Json&)> edit; };
  std::vector<Case> cases{
      {"no goal", [](Json& j) { j.erase("goal"); }},
      {"no projectName", [](Json& j) { j.erase("projectName"); }},
      {"no requestId", [](Json& j) { j.erase("requestId"); }},
      {"no schemaVersion", [](Json& j) { j.erase("schemaVersion"); }},
      {"no createdAt", [](Json& j) { j.erase("createdAt"); }},
      {"goal as a list", [](Json& j) { j["goal"] = Json::array({"a", "b"}); }},
      {"spend cap as text", [](Json& j) { j["maxCreditSpend"] = "50"; }},
      {"spend cap as a boolean", [](Json& j) { j["maxCreditSpend"] = true; }},
      {"test name as a number", [](Json& j) { j["testName"] = 7; }},
      {"date with a fraction", [](Json& j) { j["createdAt"] = "2026-03-04T05:06:07.1Z"; }},
  };
  testing::TemporaryHome home;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = minimalExploreRequest().toJson();
    c.edit(json);
    EXPECT_EQ(AgentExploreRequest::read(writeExploreRequest(home.root(), json.dump())), std::nullopt);
  }
  EXPECT_EQ(AgentExploreRequest::read(writeExploreRequest(home.root(), "{\"goal\":\"x\"")), std::nullopt);
  EXPECT_EQ(AgentExploreRequest::read(home.root() / "missing.explorerequest.json"), std::nullopt);
}

TEST(AgentExploreRequest, FileNameHasItsOwnEndingAndStaysInItsFolder) {
  testing::TemporaryHome home;
  EXPECT_EQ(AgentExploreRequest::fileURL("x").filename(), "x.explorerequest.json");
  EXPECT_THROW(AgentExploreRequest::fileURL("../AgentResults/x"), InvalidRequestIdError);
}

}  // namespace
}  // namespace quarnel::core
