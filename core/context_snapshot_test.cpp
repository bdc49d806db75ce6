/*
 * Tests the context file from its exact bytes to the rule for rewriting it. Two fixture contexts,
 * one rich and one nearly empty, are written and compared with golden files, and the same files
 * are read back and encoded again. Handmade JSON then covers null, unknown, missing and ill-typed
 * fields. The remaining tests use a temporary home to provoke failing writes and to follow the
 * change filter through a sequence in which each call depends on what the earlier ones left in its
 * memory and on disk.
 */
#include "core/context_snapshot.hpp"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_wire.hpp"
#include "core/wire_errors.hpp"
#include "testing/dates.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

using namespace std::chrono;

using quarnel::testing::kFixtureMoment;

// One of everything: nested step branches, a suite without tests, a whole and a fractional
// flakiness score, slashes in names, optionals present and absent side by side.
AgentContext representativeContext() {
  // The first step has one branch for each condition, one of them with an empty description, and
  // the second step has no branch list at all. The quotation marks in the texts need escaping in
  // JSON.
  TestContext logIn{
      .id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
      .name = "Log in",
      .description = "Signs in with a saved account",
      .parameterNames = std::vector<std::string>{"password", "user"},
      .steps = {StepSummary{.type = "Tap",
                            .description = "Tap \"Log in\"",
                            .children = std::vector<StepSummary>{
                                {.type = "KeyboardInput", .description = "Type $user", .previousStepCondition = "previousSucceeded"},
                                {.type = "Tap", .description = "", .previousStepCondition = "previousFailed"}}},
                StepSummary{.type = "unknown", .description = ""}},
      .autoScaffold = true,
      .flakinessScore = 1.0,
      .isFlaky = true,
      .lastFailure = LastFailure{.stepTitle = "Tap \"Log in\"", .errorMessage = "Button not found"},
      .verified = false,
  };
  // Leaves out the description, the parameter names and the error message of its failure, next to
  // a fractional score.
  TestContext browse{
      .id = "0F8B3C52-9A0D-4E57-8D1B-6A5C2E7F9B10",
      .name = "Browse / search",
      .steps = {},
      .flakinessScore = 0.33,
      .isFlaky = true,
      .lastFailure = LastFailure{.stepTitle = "Search"},
      .verified = true,
  };
  // Its verified flag is false rather than absent, so the key has to appear in the file.
  TestContext fresh{.id = "7C2D9E41-3B6A-4F08-A1C5-D4E3F2B1A098", .name = "Fresh", .steps = {}, .verified = false};
  // The order of the tests matters to the tests below, which reach browse as index 0 and logIn as
  // index 2. The world map brings line breaks and characters outside ASCII into the file.
  ProjectContext shop{
      .name = "Shop/Checkout",
      .platform = "android",
      .applicationId = "com.example.shop",
      .buildBeforeScheduledRuns = false,
      .iosBuildConfigured = false,
      .androidBuildConfigured = true,
      .suites = {{.name = "Smoke", .testIds = {logIn.id, browse.id}}, {.name = "Empty", .testIds = {}}},
      .tests = {browse, fresh, logIn},
      .worldMap = "Explored screens (most recent first):\n• Home\n    ✓ tap Cart → Cart (seen 2×)",
  };
  ProjectContext bare{.name = "bare", .platform = "iOS", .bundleIdentifier = "com.example.bare", .suites = {}, .tests = {}};
  // The shop project comes second, so the tests below address it as projects.at(1).
  return AgentContext{
      .schemaVersion = AgentContext::currentSchemaVersion,
      .updatedAt = kFixtureMoment,
      .appVersion = "2.3",
      .currentProjectName = "Shop/Checkout",
      .projects = {bare, shop},
      .device = DeviceContext{.platform = "iOS", .name = "iPhone 15", .udid = "5A1C2B3D-4E5F-6071-8293-A4B5C6D7E8F9",
                              .state = "booted", .connected = true},
      .userDefinedInteractions = std::vector<UdiContext>{
          {.id = "9D8C7B6A-5F4E-4D3C-2B1A-098765432100",
           .name = "Sign in",
           .parameterNames = std::vector<std::string>{"user"},
           .steps = {{.type = "Tap", .description = "Tap Sign in"}, {.type = "KeyboardInput", .description = "Type $user"}},
           .sourceProjectName = "Shop/Checkout"},
          {.id = "11111111-2222-4333-8444-555555555555", .name = "Dismiss", .steps = {}}},
  };
}

// What a signed-out application publishes: device and times only, projects still present.
AgentContext signedOutContext() {
  // The schema version is not set, so it comes from the member's default.
  return AgentContext{
      .updatedAt = kFixtureMoment,
      .projects = {},
      .device = DeviceContext{.platform = "android", .name = "Pixel_7_API_34", .state = "shutdown", .connected = false},
  };
}

std::string encoded(const AgentContext& context) { return AgentWire::encode(context.toJson()); }

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the read starts. Binary mode keeps line breaks as given. The result owns its strings and
// outlives the temporary home.
std::optional<AgentContext> readText(const std::string& text) {
  testing::TemporaryHome home;
  auto file = home.root() / "context.json";
  std::ofstream(file, std::ios::binary) << text;
  return AgentContext::read(file);
}

TEST(AgentContext, WritesTheExactBytesOfTheSnapshotFile) {
  testing::TemporaryHome home;
  struct Case { const char* golden; AgentContext context; };
  for (const auto& [golden, context] : std::vector<Case>{
           {"core/testdata/context_snapshot.json", representativeContext()},
           {"core/testdata/context_signed_out.json", signedOutContext()}}) {
    SCOPED_TRACE(golden);
    // Both cases write to the same path, so the second, shorter record also shows that nothing of
    // the first one remains.
    context.write();
    EXPECT_EQ(base::readFile(AgentPaths::agentContextFile()), testing::readSourceFile(golden));
  }
}

TEST(AgentContext, ReadsItsOwnFilesBackWhole) {
  for (const char* golden : {"core/testdata/context_snapshot.json", "core/testdata/context_signed_out.json"}) {
    SCOPED_TRACE(golden);
    std::string bytes = testing::readSourceFile(golden);
    auto context = readText(bytes);
    ASSERT_TRUE(context);
    // A field that fromJson forgot would vanish from the text encoded again and break the
    // equality.
    EXPECT_EQ(encoded(*context), bytes);
  }
  auto context = readText(testing::readSourceFile("core/testdata/context_snapshot.json"));
  ASSERT_TRUE(context);
  // The byte comparison alone would miss two fields swapped in both directions, so some values are
  // checked by name as well.
  EXPECT_EQ(context->updatedAt, kFixtureMoment);
  const auto& logIn = context->projects.at(1).tests.at(2);
  EXPECT_EQ(logIn.steps.at(0).children->at(0).previousStepCondition, "previousSucceeded");
  // A missing list is read as absent, not as an empty list.
  EXPECT_EQ(logIn.steps.at(1).children, std::nullopt);
  EXPECT_EQ(logIn.flakinessScore, 1.0);
  EXPECT_EQ(context->projects.at(1).tests.at(0).flakinessScore, 0.33);
  EXPECT_EQ(context->projects.at(1).tests.at(0).lastFailure->errorMessage, std::nullopt);
}

TEST(AgentContext, ReadsAbsentAndNullOptionalsAlikeAndIgnoresUnknownKeys) {
  // Three optionals are null and the others are missing, and an unknown key holds nested data.
  auto context = readText(
      R"({"schemaVersion":7,"updatedAt":"2026-03-04T05:06:07Z","projects":[],"device":null,)"
      R"("appVersion":null,"userDefinedInteractions":null,"futureKey":{"a":[1]}})");
  ASSERT_TRUE(context);
  EXPECT_EQ(context->schemaVersion, 7);
  EXPECT_EQ(context->device, std::nullopt);
  EXPECT_EQ(context->appVersion, std::nullopt);
  EXPECT_EQ(context->userDefinedInteractions, std::nullopt);
  // Nulls and unknown keys do not survive a round trip: reading this file and writing it again
  // would drop "futureKey". The version 7 is kept.
  EXPECT_EQ(encoded(*context), R"({"projects":[],"schemaVersion":7,"updatedAt":"2026-03-04T05:06:07Z"})");
}

// Each case puts one defect into a file, at depths from the top level down to a branch step, and
// expects the whole read to fail rather than return a partial context.
TEST(AgentContext, AnyMissingOrIllTypedFieldMakesTheWholeFileUnreadable) {
  // Ends after a comma with the object still open, so the callers have to complete it. The
  // "truncated" case uses it as it is.
  const std::string head = R"({"schemaVersion":1,"updatedAt":"2026-03-04T05:06:07Z",)";
  const std::string test = R"({"id":"t","name":"T","steps":[]})";
  auto withProject = [&](const std::string& project) { return head + R"("projects":[)" + project + "]}"; };
  // Supplies just the id and the name, so the inserted members must include "steps"; otherwise a
  // case would fail for the missing steps and not for its own defect.
  auto withTest = [&](const std::string& member) {
    return withProject(R"({"name":"P","suites":[],"tests":[{"id":"t","name":"T",)" + member + "}]}");
  };
  // Shows that the frame around the cases is readable when nothing is wrong with it. Without this,
  // a slip in the shared text would make the cases below pass for the wrong reason.
  ASSERT_TRUE(readText(withProject(R"({"name":"P","suites":[],"tests":[)" + test + "]}")));
  struct Case { const char* name; std::string text; };
  for (const auto& [name, text] : std::vector<Case>{
           {"no projects", head + R"("appVersion":"1"})"},
           {"test without steps", withProject(R"({"name":"P","suites":[],"tests":[{"id":"t","name":"T"}]})")},
           {"project name null", withProject(R"({"name":null,"suites":[],"tests":[]})")},
           {"suite without testIds", withProject(R"({"name":"P","suites":[{"name":"S"}],"tests":[]})")},
           {"step without description", withTest(R"("steps":[{"type":"Tap"}])")},
           {"branch step without type", withTest(R"("steps":[{"type":"Tap","description":"","children":[{"description":""}]}])")},
           {"children not a list", withTest(R"("steps":[{"type":"Tap","description":"","children":{}}])")},
           {"optional of another kind", withTest(R"("steps":[],"verified":"yes")")},
           {"score as text", withTest(R"("steps":[],"flakinessScore":"0.5")")},
           {"last failure without step title", withTest(R"("steps":[],"lastFailure":{"errorMessage":"x"})")},
           {"device without connected", head + R"("projects":[],"device":{"platform":"iOS","name":"X","state":"booted"}})"},
           {"fractional seconds", R"({"schemaVersion":1,"updatedAt":"2026-03-04T05:06:07.5Z","projects":[]})"},
           {"date as a number", R"({"schemaVersion":1,"updatedAt":794318400,"projects":[]})"},
           {"fractional schema version", R"({"schemaVersion":1.5,"updatedAt":"2026-03-04T05:06:07Z","projects":[]})"},
           {"no schema version", R"({"updatedAt":"2026-03-04T05:06:07Z","projects":[]})"},
           {"an array", "[]"},
           {"truncated", head},
           {"empty", ""}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readText(text), std::nullopt);
  }
  testing::TemporaryHome home;
  EXPECT_EQ(AgentContext::read(home.root() / "absent.json"), std::nullopt);
  EXPECT_EQ(AgentContext::read(home.root()), std::nullopt);  // a folder
}

TEST(AgentContext, WriteCreatesItsFolderAndPassesErrorsOn) {
  testing::TemporaryHome home;
  // Makes sure that the file found afterwards lies in folders that the write created.
  ASSERT_FALSE(std::filesystem::exists(AgentPaths::applicationSupport()));
  signedOutContext().write();
  EXPECT_TRUE(std::filesystem::is_regular_file(AgentPaths::agentContextFile()));

  auto unwritable = signedOutContext();
  // JSON has no notation for NaN, which makes this context impossible to encode.
  unwritable.projects.push_back({.name = "P", .suites = {}, .tests = {{.id = "t", .name = "T", .steps = {},
                                                                      .flakinessScore = std::nan("")}}});
  EXPECT_THROW(unwritable.write(), EncodingError);
  // The failed encoding must leave the earlier file untouched, byte for byte.
  EXPECT_EQ(base::readFile(AgentPaths::agentContextFile()), encoded(signedOutContext()));

  std::filesystem::remove_all(AgentPaths::agentMCPDirectory());
  // A plain file now has the folder's name, so the folder cannot be created and no file can be
  // opened below it.
  std::ofstream(AgentPaths::agentMCPDirectory()) << "in the way";
  EXPECT_THROW(signedOutContext().write(), base::FileError);
}

TEST(AgentContext, ComparisonFormIgnoresOnlyTheUpdateTime) {
  auto context = representativeContext();
  auto later = context;
  later.updatedAt += hours{30};
  // Two empty optionals compare equal, so the next check would pass without meaning if the
  // encoding had failed.
  ASSERT_TRUE(context.comparisonForm());
  EXPECT_EQ(context.comparisonForm(), later.comparisonForm());
  // The real date must not show through anywhere in the form.
  EXPECT_EQ(context.comparisonForm()->find("2026-"), std::string::npos);
  // A single flag deep inside one test is enough to make the forms differ.
  later.projects.at(1).tests.at(0).verified = false;
  EXPECT_NE(context.comparisonForm(), later.comparisonForm());

  later.projects.at(1).tests.at(0).flakinessScore = std::nan("");
  EXPECT_EQ(later.comparisonForm(), std::nullopt);
}

TEST(AgentContextChangeFilter, RewritesTheFileOnlyWhenTheContentChanged) {
  using Outcome = AgentContextChangeFilter::Outcome;
  testing::TemporaryHome home;
  AgentContextChangeFilter filter;
  auto context = representativeContext();
  // Reads the file anew at each call, so the checks see the disk and not the filter's memory.
  auto stored = [] { return AgentContext::read(AgentPaths::agentContextFile()); };

  // A new filter remembers nothing, so its first context is written.
  EXPECT_EQ(filter.writeIfChanged(context), Outcome::written);
  // Same content a day later: the file keeps the time of the last change.
  auto sameLater = context;
  sameLater.updatedAt += hours{24};
  EXPECT_EQ(filter.writeIfChanged(sameLater), Outcome::unchanged);
  EXPECT_EQ(stored()->updatedAt, kFixtureMoment);

  // Built from the later copy, so the time in the file moves on by a day together with the project
  // name.
  auto changed = sameLater;
  changed.currentProjectName = "bare";
  EXPECT_EQ(filter.writeIfChanged(changed), Outcome::written);
  EXPECT_EQ(stored()->updatedAt, sameLater.updatedAt);
  EXPECT_EQ(stored()->currentProjectName, "bare");

  // A write that fails leaves the memory as it was, so the same context is tried again.
  auto failing = changed;
  failing.appVersion = "2.4";
  std::filesystem::remove_all(AgentPaths::agentMCPDirectory());
  std::ofstream(AgentPaths::agentMCPDirectory()) << "in the way";
  // The error leaves writeIfChanged before the memory is updated.
  EXPECT_THROW(filter.writeIfChanged(failing), base::FileError);
  // Clears the obstacle so that the next write can create the folder again.
  std::filesystem::remove(AgentPaths::agentMCPDirectory());
  // The result would be unchanged if the failed attempt had been remembered.
  EXPECT_EQ(filter.writeIfChanged(failing), Outcome::written);
  EXPECT_EQ(stored()->appVersion, "2.4");

  // Someone else may have written in between (another instance held the role): after
  // forgetting, the same content is written again.
  std::filesystem::remove(AgentPaths::agentContextFile());
  // The file is gone, yet the filter reports no change, because it compares with its memory alone.
  EXPECT_EQ(filter.writeIfChanged(failing), Outcome::unchanged);
  filter.forget();
  EXPECT_EQ(filter.writeIfChanged(failing), Outcome::written);
  EXPECT_TRUE(stored());

  auto unencodable = failing;
  unencodable.projects.at(1).tests.at(0).flakinessScore = std::nan("");
  // Reported as a result and not as an exception, since the filter stops before it tries to write.
  EXPECT_EQ(filter.writeIfChanged(unencodable), Outcome::notEncodable);
  // The file still has the score from the last successful write.
  EXPECT_EQ(stored()->projects.at(1).tests.at(0).flakinessScore, 0.33);
}

}  // namespace
}  // namespace quarnel::core
