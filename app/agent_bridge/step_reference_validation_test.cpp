/*
 * Feeds small hand-built tests through `validateReferences` and looks at either the exact refusal
 * text or the steps left in the imported test. The helpers build one step or test each, and
 * `prompts` reduces a test to its steps' prompts so that copied ranges can be compared as lists.
 * Since the messages are compared whole, rewording one in the validation means changing it here
 * too.
 */
#include "app/agent_bridge/step_reference_validation.hpp"

#include <gtest/gtest.h>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::agent_bridge {
namespace {

using model::TestPtr;
using model::ToolboxItemPtr;

ToolboxItemPtr promptTap(const std::string& prompt) {
  auto interaction = std::make_shared<model::TapInteraction>();
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make("TAP", interaction);
}

// Without `to` the range is one step. `sourceId` is a plain string, so that ids which are not
// UUIDs can be tried as well.
ToolboxItemPtr reuse(std::optional<std::string> source, std::int64_t from, std::optional<std::int64_t> to = {},
                     model::ParameterValues arguments = {}, std::optional<std::string> sourceId = {}) {
  auto interaction = std::make_shared<model::ReuseStepsInteraction>();
  interaction->setSourceTestName(std::move(source));
  interaction->setSourceTestId(std::move(sourceId));
  interaction->setFromStep(from);
  interaction->setToStep(to);
  interaction->setArguments(std::move(arguments));
  return model::ToolboxItem::make("REUSE", interaction);
}

ToolboxItemPtr runTest(const std::string& name) {
  auto interaction = std::make_shared<model::RunTestInteraction>();
  interaction->setReferencedTestName(name);
  return model::ToolboxItem::make("RUN", interaction);
}

// Each test gets a random id, so references between tests made here go by name unless a case reads
// the id back.
TestPtr test(const std::string& name, model::ToolboxItems steps) {
  return model::Test::make(base::Uuid::random(), name, std::move(steps), 0);
}

std::vector<std::string> prompts(const TestPtr& t) {
  std::vector<std::string> out;
  for (const auto& step : t->toolboxItems()) out.push_back(step->interaction()->prompt());
  return out;
}

TEST(StepReferences, ReuseRangesAndTheirRefusals) {
  // `failure` is the whole expected message, or nothing when the import must succeed; `copied` is
  // looked at only in the second case.
  struct Case {
    const char* name;
    ToolboxItemPtr step;
    std::int64_t shift;
    std::optional<std::string> failure;
    std::vector<std::string> copied;
  };
  // The ranges refer to a source of three steps, 0 to 2. With shift 2, wire range 2...3 becomes
  // 0...1 and copies "open" and "$user field", while wire step 1 becomes -1 and falls among the
  // bookends. With shift 0 a -1 has no bookends to hit and gets the bounds message.
  const std::vector<Case> cases{
      {"one step", reuse("login", 1), 0, std::nullopt, {"$user field"}},
      {"range", reuse("Login", 0, 2), 0, std::nullopt, {"open", "$user field", "$$user literal"}},
      {"shifted range", reuse("Login", 2, 3), 2, std::nullopt, {"open", "$user field"}},
      {"into removed bookends", reuse("Login", 1), 2,
       "reuseSteps in 'New': the range references 'Login''s lifecycle bookends, which are normalized into the "
       "Auto-launch scaffold on import — reference its functional steps instead (wire index minus 2).",
       {}},
      {"no fromStep", reuse("Login", -1), 0,
       "reuseSteps in 'New': step range -1...-1 is out of bounds for 'Login' (3 steps, 0-based). describe_project "
       "lists the steps in order.",
       {}},
      {"reversed", reuse("Login", 2, 1), 0,
       "reuseSteps in 'New': step range 2...1 is out of bounds for 'Login' (3 steps, 0-based). describe_project "
       "lists the steps in order.",
       {}},
      {"unknown source", reuse("Nope", 0), 0,
       "reuseSteps in 'New': source test 'Nope' not found in this project. Check describe_project for exact test "
       "names.",
       {}},
      {"well-formed id of no test wins over the name",
       reuse("Login", 0, std::nullopt, {}, base::Uuid::random().string()), 0,
       "reuseSteps in 'New': source test 'Login' not found in this project. Check describe_project for exact test "
       "names.",
       {}},
      {"id that is no UUID falls back to the name", reuse("Login", 0, std::nullopt, {}, "login-id"), 0, std::nullopt,
       {"open"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case because the shift differs. The cases without arguments expect
    // "$user" and "$$user" to be copied unchanged.
    auto login = test("Login", {promptTap("open"), promptTap("$user field"), promptTap("$$user literal")});
    login->importIndexShift = c.shift;
    auto fresh = test("New", {c.step});
    // The empty template loader is enough here, as no step is user-defined.
    auto failure = StepReferenceValidation::validateReferences({fresh}, {login}, {});
    EXPECT_EQ(failure, c.failure);
    if (!c.failure) {
      EXPECT_EQ(prompts(fresh), c.copied);
      for (const auto& step : fresh->toolboxItems()) EXPECT_TRUE(step->isPartOfTest());
    }
  }
}

TEST(StepReferences, ArgumentsApplyOnlyWhereTheyAreMentionedAndDefaultsAreInherited) {
  auto login = test("Login", {promptTap("$user field"), promptTap("$$user literal")});
  // One key for each outcome: "user" is given as an argument and not inherited, "region" is
  // already set in the new test and stays "us", and "password" is in neither place and is taken
  // over.
  login->setParameterValues({{"user", "default"}, {"password", "secret"}, {"region", "eu"}});
  auto fresh = test("New", {reuse("Login", 0, 1, {{"user", "ann"}})});
  fresh->setParameterValues({{"region", "us"}});
  // A returned message converts to true, so false means that the import succeeded.
  ASSERT_FALSE(StepReferenceValidation::validateReferences({fresh}, {login}, {}));
  // "$user field" mentions the argument and becomes "ann field". In "$$user literal" the dollar
  // sign is escaped, so that step is copied without applying parameters.
  EXPECT_EQ(prompts(fresh), (std::vector<std::string>{"ann field", "$$user literal"}));
  EXPECT_EQ(fresh->parameterValues(), (model::ParameterValues{{"region", "us"}, {"password", "secret"}}));
  EXPECT_EQ(prompts(login), (std::vector<std::string>{"$user field", "$$user literal"}));  // the source is untouched
}

// "Second" may use "First" because that test was finished before it. "Third" is refused because
// "Fourth" comes after it, although both are in the same import.
TEST(StepReferences, LaterTestsOfTheImportSeeEarlierOnesOnly) {
  auto first = test("First", {promptTap("a")});
  auto second = test("Second", {reuse("First", 0), runTest("  First ")});
  auto third = test("Third", {reuse("Fourth", 0)});
  auto fourth = test("Fourth", {promptTap("d")});
  EXPECT_EQ(StepReferenceValidation::validateReferences({first, second, third, fourth}, {}, {}),
            "reuseSteps in 'Third': source test 'Fourth' not found in this project. Check describe_project for exact "
            "test names.");
  // The reuse step before it became exactly one copy, so the run-test step is still at index 1.
  // Its id is set although the import was refused at "Third": tests finished earlier keep their
  // changes.
  auto* run = static_cast<model::RunTestInteraction*>(second->toolboxItems()[1]->interaction().get());
  EXPECT_EQ(run->referencedTestId(), first->id());
}

TEST(StepReferences, RunTestTargets) {
  struct Case {
    std::string name;
    std::string want;
  };
  // The import holds just the test "Self" and the project is empty, so no name can be found. That
  // "self" gets the recursion message and not the missing-test one shows that the owner's name is
  // compared first, ignoring case.
  for (const auto& [name, want] : std::vector<Case>{
           {"  ", "A runTest step in 'Self' has neither 'referencedTestId' nor 'referencedTestName'. Reference an "
                  "existing test by its display name (see describe_project)."},
           {"self", "Test 'Self' contains a runTest step referencing itself — that recursion can never finish. "
                    "Reference a different prerequisite test."},
           {" Missing ", "runTest references test 'Missing', which doesn't exist in this project. Author the "
                         "prerequisite test first (its own create_test), or copy the exact name from describe_project. "
                         "Tests earlier in the same import batch can be referenced too."},
           // No-break and line-separator spaces are white space too: the message quotes the name alone.
           {"\u00a0Missing\u2028", "runTest references test 'Missing', which doesn't exist in this project. Author "
                                   "the prerequisite test first (its own create_test), or copy the exact name from "
                                   "describe_project. Tests earlier in the same import batch can be referenced too."}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(StepReferenceValidation::validateReferences({test("Self", {runTest(name)})}, {}, {}), want);
  }
}

TEST(StepReferences, UserDefinedStepsBecomeTheirTemplate) {
  model::UserDefinedTemplate saved;
  saved.id = base::Uuid::random();
  saved.name = "Sign In";
  int reloads = 0;
  auto reload = [&] {
    // Counts the loads, to show that the one user-defined step below causes exactly one.
    ++reloads;
    model::UserDefinedTemplate other;
    other.name = "apply coupon";
    return std::vector<model::UserDefinedTemplate>{saved, other};
  };
  auto named = std::make_shared<model::UserDefinedInteraction>();
  // Differs from the saved name in case only. The title expected below, "SIGN IN", is the
  // template's name in capitals and replaces the "x" the step was made with.
  named->setOriginalTemplateName("sign in");
  named->setArguments({{"user", "ann"}});
  auto fresh = test("New", {model::ToolboxItem::make("x", named)});
  ASSERT_FALSE(StepReferenceValidation::validateReferences({fresh}, {}, reload));
  const auto& step = fresh->toolboxItems()[0];
  EXPECT_EQ(step->title(), "SIGN IN");
  auto* made = static_cast<model::UserDefinedInteraction*>(step->interaction().get());
  EXPECT_EQ(made->arguments(), (model::ParameterValues{{"user", "ann"}}));
  EXPECT_EQ(reloads, 1);

  // Used in both imports below, which works because a refused step is left unchanged.
  auto unknown = std::make_shared<model::UserDefinedInteraction>();
  unknown->setOriginalTemplateName("Nope");
  // The list is sorted by bytes, which puts the capital S of "Sign In" before the small a of
  // "apply coupon".
  EXPECT_EQ(StepReferenceValidation::validateReferences({test("N", {model::ToolboxItem::make("x", unknown)})}, {}, reload),
            "userDefined: no UDI named 'Nope'. Known UDIs: Sign In, apply coupon.");
  // With an empty loader the lookup finds no templates and the message gives its hint in place of
  // the list.
  EXPECT_EQ(StepReferenceValidation::validateReferences({test("N", {model::ToolboxItem::make("x", unknown)})}, {}, {}),
            "userDefined: no UDI named 'Nope'. Known UDIs: (none — create one with extract_udi).");
}

}  // namespace
}  // namespace quarnel::agent_bridge
