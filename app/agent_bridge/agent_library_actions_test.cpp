/*
 * Tests the library actions, and the extractor that turns recurring step groups into templates, in
 * a temporary home with a hand-driven executor and clock. LibraryTest sends a request through a
 * real resolver, library and feedback center, drives the executor until the callback has run, and
 * reads the envelope back from disk, so it checks what an agent would receive. ExtractorTest
 * builds on the same fixture, scripts the proposals, and checks the saved templates, the rewritten
 * tests and the editor's saves. Within one test the library and the counters carry over from step
 * to step, and later checks rely on that.
 */
#include "app/agent_bridge/agent_library_actions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_activity_writer.hpp"
#include "app/agent_bridge/agent_context_writer.hpp"
#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/agent_udi_extractor.hpp"
#include "app/agent_bridge/request_project_resolution.hpp"
#include "app/agent_bridge/testing/feedback_world.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/testing/window_service_peers.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/clock.hpp"
#include "base/files.hpp"
#include "core/agent_paths.hpp"
#include "core/exploration_synopsis.hpp"
#include "core/result_envelope.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::agent_bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Status = core::AgentRunStatus;

model::ToolboxItemPtr tap(const std::string& prompt) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("Tap", interaction);
}
// A "$user" prompt is what gives a template a parameter; the extraction reports it as "user".
model::ToolboxItemPtr input(const std::string& prompt) {
  auto interaction = std::make_shared<model::InputInteraction>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("Input", interaction);
}
// A step the extractor does not accept in a group. The tests use it to shift positions and to
// break ranges.
model::ToolboxItemPtr builtIn() { return model::ToolboxItem::make("Open", std::make_shared<model::BuiltInInteraction>()); }

// tests() hands out the same shared tests that `list` holds, so steps replaced by the extractor
// show up in the test's own variables. saveTest stores nothing and records the name and position
// for comparison.
class Editor final : public AgentEditor {
 public:
  std::vector<model::TestPtr> tests() const override { return list; }
  std::optional<base::Uuid> currentProjectId() const override { return projectId; }
  std::optional<std::string> currentProjectName() const override { return "Shop"; }
  void saveTest(const model::TestPtr& test, std::size_t position) override { saved.emplace_back(test->name(), position); }
  std::vector<model::TestPtr> list;
  base::Uuid projectId = base::Uuid::random();
  std::vector<std::pair<std::string, std::size_t>> saved;
};

// Counts the requested context writes, so a test can tell one refresh from several or from none.
class LibraryRefreshCount final : public ContextRefresh {
 public:
  void scheduleWrite() override { ++count; }
  int count = 0;
};

class LibraryTest : public ::testing::Test, protected rig::FeedbackWorld {
 protected:
  LibraryTest() {
    // The resolver looks for "Shop" among the project folders, so the folder has to exist. The
    // out-of-bounds cases depend on "Login" having 4 steps and "Checkout" having 2.
    fs::create_directories(home.root() / "Projects" / "Shop");
    editor.list = {model::Test::make(base::Uuid::random(), "Login", {tap("Open sign in"), input("$user"), tap("Submit"), tap("Close")}, 0),
                   model::Test::make(base::Uuid::random(), "Checkout", {tap("Cart"), tap("Pay")}, 1)};
  }

  // A valid extraction of steps 0 to 2 of "Login" as "Sign In"; tests change single fields of it.
  // The small "login" puts the case-blind lookup to work in every use of the name. A fresh request
  // id gives each envelope a file of its own.
  core::AgentLibraryRequest request(std::string action) {
    core::AgentLibraryRequest made;
    made.requestId = base::Uuid::random().string();
    made.projectName = "Shop";
    made.action = std::move(action);
    made.testName = "login";
    made.fromStep = 0;
    made.toStep = 2;
    made.udiName = "Sign In";
    return made;
  }
  core::AgentRunResult execute(const core::AgentLibraryRequest& made) {
    // Tracked before execution, because an outcome may be reported before execute returns, as for
    // an unknown action.
    feedback.trackLibraryRequest(made);
    bool finished = false;
    actions.execute(made, base::CancellationToken{}, [&] { finished = true; });
    EXPECT_TRUE(main.runUntil([&] { return finished; }));
    // The envelope's file is named after the request id. A missing one throws with that id, so the
    // test fails there instead of reading an empty optional.
    auto result = core::AgentRunResult::read(core::AgentPaths::agentResultsDirectory() / (made.requestId + ".json"));
    if (!result) throw std::runtime_error("no envelope for " + made.requestId);
    return *result;
  }

  projects::internal::RecordingScheduler scheduler;
  DeferredTargetReadiness readiness;
  ProjectResolver resolver{feedback, scheduler, readiness, [this] { return home.root() / "Projects"; }};
  templates::UserDefinedInteractionManager library{[this] { return home.root() / "User"; }};
  LibraryRefreshCount refresh;
  Editor editor;
  bool editorReady = true;
  // The lambdas read the flags when they are called, so a test can change the answers after
  // construction. With both user flags at their default of false no sign-in is pending and
  // requests are not held up.
  AgentLibraryActions actions{feedback, resolver, library, refresh,
                              [this]() -> AgentEditor* { return editorReady ? &editor : nullptr; }, clock,
                              UserStorageWait{main, {.userActivated = [this] { return userActive; },
                                                     .signInPending = [this] { return signInStored; }}}};
  bool userActive = false;
  bool signInStored = false;
};

// A sign-in stored but its user not yet activated (right after launch): every action waits for
// the user's library and projects, checking every 0.25 s, and goes on once the user is active.
TEST_F(LibraryTest, EveryActionWaitsForTheSignedInUsersStorage) {
  for (const char* action : {"extractUdi", "deleteUdi", "resetWorldMap"}) {
    SCOPED_TRACE(action);
    // Both flags are set again in each round, since the round before left the user active.
    signInStored = true;
    userActive = false;
    auto made = request(action);
    feedback.trackLibraryRequest(made);
    bool finished = false;
    actions.execute(made, base::CancellationToken{}, [&] { finished = true; });
    main.runDue();
    // One more check interval passes with the user still inactive, and the request must stay
    // pending.
    main.advance(std::chrono::milliseconds(250));
    EXPECT_FALSE(finished);
    userActive = true;
    // The check after this interval is the first that can see the active user. runUntil then
    // drives whatever is left, such as project resolution.
    main.advance(std::chrono::milliseconds(250));
    EXPECT_TRUE(main.runUntil([&] { return finished; }));
  }
}

TEST_F(LibraryTest, ExtractingSavesTheRangeAsANewTemplate) {
  auto result = execute(request("extractUdi"));
  EXPECT_EQ(result.statusValue(), Status::extracted);
  // The text has the test's own spelling, 'Login', though the request said "login". Steps 0 to 2
  // include both ends, hence three.
  EXPECT_EQ(result.message(),
            "UDI 'Sign In' created from 'Login' steps 0-2 (3 step(s)). Embed it via create_test with "
            "{\"type\":\"userDefined\",\"udiName\":\"Sign In\"}.");
  ASSERT_TRUE(result.udi());
  EXPECT_EQ(result.udi()->stepCount, 3);
  EXPECT_EQ(result.udi()->parameterNames, (std::vector<std::string>{"user"}));
  // Loaded again so that the checks below look at what was stored.
  library.loadTemplates();
  ASSERT_EQ(library.templates().size(), 1u);
  const auto& saved = library.templates()[0];
  EXPECT_EQ(saved.id.string(), result.udi()->udiId);
  EXPECT_EQ(saved.color.color(), model::Color::fromHex("#6A4C93"));
  EXPECT_EQ(saved.sourceProjectName, "Shop");
  EXPECT_EQ(saved.sourceProjectId, editor.projectId);
  EXPECT_NE(saved.toolboxItems[0]->id(), editor.list[0]->toolboxItems()[0]->id());  // copies, not the test's steps
  EXPECT_EQ(refresh.count, 1);
}

TEST_F(LibraryTest, ExtractionFailuresEndWithTheirTexts) {
  // Stores "Taken" from step 3 alone. Two later cases collide with it, and it must still be the
  // only template when the loop ends.
  auto existing = request("extractUdi");
  existing.udiName = "Taken";
  existing.fromStep = existing.toStep = 3;  // one step is enough
  ASSERT_EQ(execute(existing).statusValue(), Status::extracted);

  // `change` spoils one thing in an otherwise valid request, so a case shows which check answers
  // it. The blocked cases expect a code; the error cases expect none.
  struct Case {
    const char* name;
    std::function<void(core::AgentLibraryRequest&)> change;
    Status status;
    std::string message;
    std::optional<std::string> code;
  };
  auto knownId = editor.list[1]->id().string();
  std::vector<Case> cases{
      {"action differs in case", [](auto& r) { r.action = "ExtractUdi"; }, Status::error,
       "Unknown library action 'ExtractUdi' — update Quarnel.", std::nullopt},
      {"no editor", [this](auto&) { editorReady = false; }, Status::error,
       "Quarnel's editor is not ready yet — retry in a few seconds.", std::nullopt},
      {"an id of no test wins over a known name", [](auto& r) { r.testId = base::Uuid::random().string(); }, Status::blocked,
       "Source test 'login' not found in 'Shop'.", "unknownTest"},
      {"no source named", [](auto& r) { r.testName.reset(); }, Status::blocked, "Source test '<missing>' not found in 'Shop'.",
       "unknownTest"},
      {"range ends at the step count", [](auto& r) { r.toStep = 4; }, Status::blocked,
       "Step range 0...4 is out of bounds for 'Login' (4 steps, 0-based).", "unknownTest"},
      {"negative start", [](auto& r) { r.fromStep = -1; }, Status::blocked,
       "Step range -1...2 is out of bounds for 'Login' (4 steps, 0-based).", "unknownTest"},
      {"a taken name in other letters", [](auto& r) { r.udiName = "TAKEN"; }, Status::blocked,
       "A UDI named 'TAKEN' already exists — pass overwrite:true to refresh it in place, pick a different name, or "
       "reuse the existing one via create_test's userDefined reference.",
       "udiNameTaken"},
      {"overwrite false is no overwrite", [](auto& r) { r.udiName = "Taken";
         r.overwrite = false; }, Status::blocked,
       "A UDI named 'Taken' already exists — pass overwrite:true to refresh it in place, pick a different name, or "
       "reuse the existing one via create_test's userDefined reference.",
       "udiNameTaken"},
      {"the project is unknown", [](auto& r) { r.projectName = "Nowhere"; }, Status::blocked,
       "No Quarnel project named 'Nowhere' was found. Check the exact name or create it first (create_test creates "
       "projects).",
       "unknownProject"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "no editor" case switches this off, so it is restored before each change.
    editorReady = true;
    auto made = request("extractUdi");
    c.change(made);
    auto result = execute(made);
    EXPECT_EQ(result.statusValue(), c.status);
    EXPECT_EQ(result.message(), c.message);
    // Turning the blocked part into an optional code lets one comparison check both whether there
    // is a code and which one.
    EXPECT_EQ(result.blocked() ? std::make_optional(result.blocked()->code) : std::nullopt, c.code);
  }
  library.loadTemplates();
  // Still just "Taken": none of the failing cases may have stored anything.
  EXPECT_EQ(library.templates().size(), 1u);

  // A test id that is not a UUID is ignored in favour of the name.
  auto byName = request("extractUdi");
  byName.testId = "not-a-uuid";
  byName.testName = "CHECKOUT";
  // "Checkout" has two steps, so the prepared end of 2 would be out of bounds.
  byName.toStep = 1;
  EXPECT_EQ(execute(byName).statusValue(), Status::extracted);
  auto byId = request("extractUdi");
  // The id belongs to "Checkout" while the name says "Login"; the message has to name "Checkout",
  // because an id that parses wins.
  byId.testId = knownId;
  byId.testName = "Login";
  // A new name is needed here, as the extraction just before has taken "Sign In".
  byId.udiName = "Pay";
  byId.toStep = 1;
  auto result = execute(byId);
  EXPECT_NE(result.message()->find("from 'Checkout'"), std::string::npos);
}

TEST_F(LibraryTest, OverwritingRefreshesTheTemplateInPlace) {
  auto first = execute(request("extractUdi"));
  library.loadTemplates();
  // A copy, because the library is loaded again before the comparison.
  auto original = library.templates()[0];
  // Without this step both saves would carry the same time, and the check that updatedAt has grown
  // would fail.
  clock.advance(std::chrono::hours(1));
  auto again = request("extractUdi");
  // Finds "Sign In" despite the small letters, and the message below shows the new spelling taking
  // its place.
  again.udiName = "sign in";
  again.overwrite = true;
  again.fromStep = 2;
  again.toStep = 3;
  auto result = execute(again);
  EXPECT_EQ(result.statusValue(), Status::extracted);
  EXPECT_EQ(result.message(),
            "UDI 'sign in' refreshed in place from 'Login' steps 2-3 (2 step(s)). Embed it via create_test with "
            "{\"type\":\"userDefined\",\"udiName\":\"sign in\"}. Tests already embedding it keep their copy — "
            "re-upsert them via create_test to pick up the new steps.");
  // Steps 2 and 3 are the taps "Submit" and "Close". The "$user" input at 1 is outside the new
  // range, so the parameter is gone.
  EXPECT_FALSE(result.udi()->parameterNames);
  library.loadTemplates();
  ASSERT_EQ(library.templates().size(), 1u);
  const auto& refreshed = library.templates()[0];
  EXPECT_EQ(refreshed.id, original.id);
  EXPECT_EQ(refreshed.createdAt, original.createdAt);
  EXPECT_EQ(refreshed.color, original.color);
  EXPECT_GT(refreshed.updatedAt, original.updatedAt);
  EXPECT_EQ(refreshed.toolboxItems.size(), 2u);
}

TEST_F(LibraryTest, DeletingFindsTheTemplateByNameOrListsTheKnownOnes) {
  auto missing = request("deleteUdi");
  missing.projectName = "";  // deletion resolves no project
  auto result = execute(missing);
  EXPECT_EQ(result.statusValue(), Status::blocked);
  EXPECT_EQ(result.message(), "No UDI named 'Sign In'. Known UDIs: (none).");
  EXPECT_EQ(result.blocked()->code, "unknownUdi");

  for (auto name : {"zeta", "Sign In", "alpha"}) {
    auto made = request("extractUdi");
    made.udiName = name;
    ASSERT_EQ(execute(made).statusValue(), Status::extracted);
  }
  auto unknown = request("deleteUdi");
  unknown.udiName = "Nope";
  // The templates were made in the order zeta, Sign In, alpha, so this list shows the sorting; the
  // capital S comes before the small letters.
  EXPECT_EQ(execute(unknown).message(), "No UDI named 'Nope'. Known UDIs: Sign In, alpha, zeta.");

  auto remove = request("deleteUdi");
  remove.udiName = "SIGN IN";
  result = execute(remove);
  EXPECT_EQ(result.statusValue(), Status::deleted);
  EXPECT_EQ(result.message(),
            "UDI 'Sign In' deleted from the library. Tests already embedding it keep their copy; create_test can no "
            "longer reference it by name.");
  EXPECT_EQ(result.udi()->stepCount, 3);
  // The deleted template did have the parameter "user"; a deletion reports only id, name and step
  // count.
  EXPECT_FALSE(result.udi()->parameterNames);
  library.loadTemplates();
  EXPECT_EQ(library.templates().size(), 2u);
}

TEST_F(LibraryTest, ResettingTheWorldMapRemovesTheProjectsMapFiles) {
  // The slash and the colon in the identifier cannot stay in the map's file name; the check below
  // expects underscores in their place.
  base::writeFileAtomically(home.root() / "Projects" / "Shop" / "settings.json",
                            json{{"activePlatform", "iOS"}, {"bundleIdentifier", "com.shop/app:ios"}}.dump());
  auto write = [](const std::string& key) {
    auto file = core::ExplorationSynopsisStore::synopsisFile(key);
    fs::create_directories(file.parent_path());
    base::writeFileAtomically(file, "[]");
    return file;
  };
  auto byName = write("Shop");
  auto byIdentifier = write("com.shop/app:ios");
  EXPECT_EQ(byIdentifier.filename(), "com.shop_app_ios.json");
  auto other = write("Other");

  auto result = execute(request("resetWorldMap"));
  EXPECT_EQ(result.statusValue(), Status::deleted);
  EXPECT_EQ(result.message(),
            "World map reset for 'Shop' (2 map file(s) removed). The map rebuilds from the next exploration session — "
            "deterministic runs never chart.");
  EXPECT_FALSE(fs::exists(byName) || fs::exists(byIdentifier));
  EXPECT_TRUE(fs::exists(other));
  // A second reset finds no files and still succeeds. It schedules a context write as well, which
  // makes the count below 2.
  EXPECT_NE(execute(request("resetWorldMap")).message()->find("(0 map file(s) removed)"), std::string::npos);
  EXPECT_EQ(refresh.count, 2);
}

// The proposals the inference service would answer, as one scripted answer.
class ScriptedProposer final : public SessionUdiProposer {
 public:
  std::optional<inference::ExtractSessionUDIsResponse> propose(core::TargetPlatform,
                                                              const std::vector<inference::SessionTestDTO>& tests) override {
    // Kept even when no answer is scripted, so a test can check which tests and steps were sent.
    sent = tests;
    return answer;
  }
  // Left empty, it stands for a request that failed.
  std::optional<inference::ExtractSessionUDIsResponse> answer;
  std::vector<inference::SessionTestDTO> sent;
};

class ExtractorTest : public LibraryTest {
 protected:
  // Runs one extraction to its end. The optional tells a callback that has not run yet from one
  // that delivered an empty list.
  std::vector<CreatedUdi> extract(std::vector<model::TestPtr> tests) {
    std::optional<std::vector<CreatedUdi>> created;
    extractor.extract(std::move(tests), core::TargetPlatform::iOS, editor.projectId, "Shop", editor,
                      [&](std::vector<CreatedUdi> result) { created = std::move(result); });
    EXPECT_TRUE(main.runUntil([&] { return created.has_value(); }));
    return created.value_or(std::vector<CreatedUdi>{});
  }
  // Both ends belong to the occurrence: 0 to 2 covers three steps.
  static inference::UDIOccurrenceDTO at(std::string test, std::int64_t from, std::int64_t to) {
    return {std::move(test), from, to};
  }

  ScriptedProposer proposer;
  // The same manual executor fills both executor arguments, so the work handed to either one waits
  // until the test drives it.
  AgentUdiExtractor extractor{proposer, library, refresh, main, main, clock};
};

TEST_F(ExtractorTest, ARecurringSubflowBecomesATemplateAndIsSubstituted) {
  // Built-in steps are never sent and never part of a group, though they keep their positions.
  auto a = model::Test::make(base::Uuid::random(), "Buy", {builtIn(), tap("Menu"), input("$user"), tap("Go"), tap("Buy")}, 0);
  auto b = model::Test::make(base::Uuid::random(), "Sell", {tap("Menu"), input("$user"), tap("Go"), tap("Menu"), tap("Go"), tap("Sell")}, 1);
  auto c = model::Test::make(base::Uuid::random(), "Short", {builtIn(), tap("Only")}, 2);
  // This order differs from the one passed to extract, so the expected save positions, 1 for "Buy"
  // and 2 for "Sell", can only come from the editor's list.
  editor.list = {c, a, b};
  // One occurrence per test is usable: 3 to 1 in "buy" is read as 1 to 3, and 0 to 2 in "Sell" has
  // the same tap, input, tap. Buy's 0 to 2 contains the built-in step at 0, and Sell's 4 to 4 is a
  // single step. The second proposal repeats the first one's name in other letters and creates
  // nothing.
  proposer.answer = inference::ExtractSessionUDIsResponse{{
      {" Log In\n", {at("buy", 3, 1), at("Sell", 0, 2), at("Sell", 3, 5), at("Buy", 0, 2), at("Sell", 4, 4)}, std::nullopt},
      {"log in", {at("Sell", 3, 4)}, std::nullopt},
  }};
  auto created = extract({a, b, c});
  ASSERT_EQ(proposer.sent.size(), 2u);  // "Short" has one eligible step
  EXPECT_EQ(proposer.sent[0].steps.front().index, 1);
  EXPECT_EQ(created, (std::vector<CreatedUdi>{{"Log In", 3, 2}}));

  library.loadTemplates();
  ASSERT_EQ(library.templates().size(), 1u);
  const auto& saved = library.templates()[0];
  EXPECT_EQ(saved.name, "Log In");
  EXPECT_EQ(saved.sourceProjectName, "Shop");
  // tap, input, tap twice; the tap, tap, tap occurrence at 3 to 5 is not consistent.
  ASSERT_EQ(a->toolboxItems().size(), 3u);
  // Three steps give way to one in each test: "Buy" goes from 5 to 3 steps and "Sell" from 6 to 4.
  ASSERT_EQ(b->toolboxItems().size(), 4u);
  for (const auto& step : {a->toolboxItems()[1], b->toolboxItems()[0]}) {
    EXPECT_EQ(step->title(), "USER DEFINED");
    auto reference = std::dynamic_pointer_cast<model::UserDefinedInteraction>(step->interaction());
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->originalTemplateId(), saved.id);
    EXPECT_TRUE(step->isPartOfTest());
  }
  // Both steps refer to one template but are separate steps with their own ids.
  EXPECT_NE(a->toolboxItems()[1]->id(), b->toolboxItems()[0]->id());
  // Formerly at position 3, this step was part of the refused range, so it stays and only moves up
  // by two.
  EXPECT_EQ(b->toolboxItems()[1]->interaction()->prompt(), "Menu");
  EXPECT_EQ(editor.saved, (std::vector<std::pair<std::string, std::size_t>>{{"Buy", 1}, {"Sell", 2}}));
  // One refresh covers the whole extraction, though two tests were changed.
  EXPECT_EQ(refresh.count, 1);
}

TEST_F(ExtractorTest, OverlapsSingleOccurrencesAndTheTemplateLimit) {
  auto t = model::Test::make(base::Uuid::random(), "Long",
                             {tap("0"), tap("1"), tap("2"), tap("3"), tap("4"), tap("5"), tap("6"), tap("7")}, 0);
  editor.list = {t};
  std::vector<inference::ProposedUDIDTO> proposals{
      {"Overlap", {at("Long", 2, 4), at("Long", 4, 6)}, std::nullopt},  // 4 to 6 first, 2 to 4 skipped
      {"Once", {at("Long", 0, 1)}, std::nullopt},
  };
  // Together with the two above this makes twelve proposals. Six templates come out, so only four
  // of these ten are created.
  for (int i = 0; i < 10; ++i) proposals.push_back({"Extra " + std::to_string(i), {at("Long", 0, 1)}, std::nullopt});
  proposer.answer = inference::ExtractSessionUDIsResponse{proposals};
  auto created = extract({t});
  ASSERT_EQ(created.size(), 6u);
  EXPECT_EQ(created[0], (CreatedUdi{"Overlap", 3, 1}));
  // A group proposed with one occurrence is still saved as a template, but the test keeps its
  // steps, hence 0.
  EXPECT_EQ(created[1], (CreatedUdi{"Once", 2, 0}));
  ASSERT_EQ(t->toolboxItems().size(), 6u);  // 4..6 became one step
  EXPECT_EQ(t->toolboxItems()[4]->title(), "USER DEFINED");
  // The skipped range from 2 to 4 would have swallowed this step; finding it here shows that only
  // 4 to 6 was replaced.
  EXPECT_EQ(t->toolboxItems()[3]->interaction()->prompt(), "3");
  library.loadTemplates();
  EXPECT_EQ(library.templates().size(), 6u);

  // A failed request changes nothing and refreshes nothing.
  proposer.answer.reset();
  // Cleared so that the check below counts the failed extraction alone.
  refresh.count = 0;
  EXPECT_TRUE(extract({t}).empty());
  EXPECT_EQ(refresh.count, 0);
}

TEST_F(ExtractorTest, NamesMatchWhateverTheCaseOfTheirLetters) {
  // An occurrence names its test, and a proposal is told from an existing template, with
  // letters beyond ASCII lowered too.
  auto t = model::Test::make(base::Uuid::random(), "\u00dcberweisung", {tap("a"), tap("b"), tap("a"), tap("b")}, 0);
  editor.list = {t};
  proposer.answer = inference::ExtractSessionUDIsResponse{{
      {"Zahlung \u00e4", {at("\u00dcBERWEISUNG", 0, 1), at("\u00fcberweisung", 2, 3)}, std::nullopt},
      {"ZAHLUNG \u00c4", {at("\u00dcberweisung", 0, 1)}, std::nullopt},
  }};
  auto created = extract({t});
  // Both ranges are replaced, which takes the test from four steps to two, yet the last number is
  // 1: it counts changed tests, not places. The second proposal differs only in the case of its
  // letters, so it adds no template.
  EXPECT_EQ(created, (std::vector<CreatedUdi>{{"Zahlung \u00e4", 2, 1}}));
  EXPECT_EQ(t->toolboxItems().size(), 2u);
  library.loadTemplates();
  EXPECT_EQ(library.templates().size(), 1u);
}

TEST_F(ExtractorTest, NamesAreTrimmedOfAnySpaceAndPositionsBelongToTheirOwnTest) {
  // Two tests of one name: occurrences find the first, whose own left-out step still breaks a
  // range, whatever the second one's steps at that place.
  auto first = model::Test::make(base::Uuid::random(), "Dup", {tap("a"), builtIn(), tap("b"), tap("c")}, 0);
  auto second = model::Test::make(base::Uuid::random(), "Dup", {tap("a"), tap("b"), tap("c"), tap("d")}, 1);
  editor.list = {first, second};
  // Steps 0 to 2 would be a fine range in the second test, but in the first they cross the
  // built-in step at 1, so "Across" creates nothing.
  proposer.answer = inference::ExtractSessionUDIsResponse{{
      {"Across", {at("Dup", 0, 2)}, std::nullopt},
      // A model's no-break and line-separator spaces are white space too.
      {"\u00a0Pay\u2028", {at("dup", 2, 3)}, std::nullopt},
  }};
  auto created = extract({first, second});
  // "Pay" comes from steps 2 and 3 of the first test. With its single occurrence the template is
  // saved and neither test is rewritten.
  EXPECT_EQ(created, (std::vector<CreatedUdi>{{"Pay", 2, 0}}));
  library.loadTemplates();
  ASSERT_EQ(library.templates().size(), 1u);
  EXPECT_EQ(library.templates()[0].name, "Pay");
}

}  // namespace
}  // namespace quarnel::agent_bridge
