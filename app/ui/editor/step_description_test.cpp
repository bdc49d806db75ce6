/*
 * Exact-string tests for the Markdown that describes a step and for the HTML made from inline
 * Markdown. Small helpers build interactions with a prompt and settings. The first tests pass
 * interactions straight to stepHelpText, while the card test wraps them in a ToolboxItem and calls
 * stepDescriptionMarkdown, which puts a hint in place of empty text. The last tests feed plain
 * strings to inlineMarkdownHtml and verbatimHtml, without any step.
 */
#include "app/ui/editor/step_description.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"

namespace quarnel::ui::editor {
namespace {

using core::BuiltInCommand;

// The prompt is set after the callback has run, so the argument wins over a prompt the callback
// may have set. The default callback is an empty std::function, and calling that would throw
// std::bad_function_call, hence the check before the call.
template <class T>
std::shared_ptr<T> with(const std::string& prompt, const std::function<void(T&)>& set = {}) {
  auto step = std::make_shared<T>();
  if (set) set(*step);
  step->setPrompt(prompt);
  return step;
}

// Capturing the command by reference is enough, since the callback runs before the helper returns
// and is not kept in the step.
std::shared_ptr<model::BuiltInInteraction> command(BuiltInCommand which, const std::string& prompt) {
  return with<model::BuiltInInteraction>(prompt, [&](auto& step) { step.setCommand(which); });
}

TEST(StepDescription, EachClassWritesItsPromptAndSettings) {
  struct Case {
    const char* name;
    model::InteractionPtr interaction;
    std::string text;
  };
  // Rows that leave a setting alone pin its default: the second tap prints region "all" and count
  // 1. The backspace rows show how a prompt becomes a count: " +20 " gives 20, "-4" is raised to
  // 1, and "3 times" and a number out of range fall back to 1, so the whole trimmed prompt has to
  // be a number. Terminate trims the application's name, while open application keeps its trailing
  // space.
  const std::vector<Case> cases{
      {"tap without until", with<model::TapInteraction>("Log in", [](auto& tap) {
         tap.setRegionOfInterest(core::RegionOfInterest::top20);
         tap.setTapCount(2);
       }),
       "Log in\n\n***ROI:*** top20\n***TAP COUNT:*** 2"},
      {"tap with until", with<model::TapInteraction>("Next", [](auto& tap) { tap.setUntil("Done shows"); }),
       "Next\n\n***RUC:*** Done shows\n***ROI:*** all\n***TAP COUNT:*** 1"},
      {"scroll, until always written", with<model::ScrollInteraction>("the list", [](auto& scroll) {
         // The until text stays unset here, yet its label is written with nothing after it; a tap
         // without one drops the line instead.
         scroll.setDirection(core::ScrollDirection::down);
         scroll.setSpeed(core::ScrollSpeed::slow);
       }),
       "the list ***UNTIL*** \n\n***DIRECTION:*** down\n\n***SPEED:*** slow\n\n***ROI:*** all"},
      {"keyboard input", with<model::InputInteraction>("hello"), "\"hello\""},
      {"visual assert", with<model::VisualAssertInteraction>("A cart icon"), "A cart icon"},
      {"run test once", with<model::RunTestInteraction>("Run 'Login' test"), "Run 'Login' test"},
      {"run test three times", with<model::RunTestInteraction>("Run 'Login' test", [](auto& run) { run.setRunCount(3); }),
       "Run 'Login' test \u00d73"},
      {"wait with a condition", with<model::WaitToLoadInteraction>("", [](auto& wait) {
         wait.setTotalSeconds(10);
         // Spaces and line breaks around the condition are trimmed, and the 10 seconds print with
         // one decimal as 10.0.
         wait.setUntil("  the feed loads \n");
       }),
       "***UNTIL*** the feed loads\n\n10.0 total seconds"},
      {"hard-coded drag", with<model::DragInteraction>("", [](auto& drag) {
         drag.setMode(core::DragMode::hardcoded);
         // Only the start is set, so the end prints as "?". Coordinates take two decimals (0.5
         // becomes 0.50) and the duration takes one.
         drag.setFrom(base::NormalizedPoint{0.25, 0.5});
         drag.setDuration(0.5);
       }),
       "***FROM*** (0.25, 0.50) ***TO*** ?\n\n***DURATION:*** 0.5s"},
      {"automatic drag", with<model::DragInteraction>("", [](auto& drag) {
         // This mode adds a region line that the hard-coded text lacks; its value "content" is the
         // default, as no region is set here.
         drag.setMode(core::DragMode::auto_);
         drag.setWhat("the slider");
         drag.setToDescription("the right end");
         drag.setUntil("100 shows");
         drag.setDuration(1);
       }),
       "***WHAT:*** the slider\n***TO:*** the right end\n***UNTIL*** 100 shows\n\n***DURATION:*** 1.0s\n***ROI:*** content"},
      {"condition", with<model::LogicalConditionInteraction>("", [](auto& condition) {
         condition.setLhs("$plan");
         condition.setOp(model::LogicalOperator::notEquals);
         condition.setRhs("free");
       }),
       "$plan \u2260 free"},
      {"terminate, named", command(BuiltInCommand::terminateApplication, " Shop "), "Terminate `Shop` application"},
      {"terminate, its own title", command(BuiltInCommand::terminateApplication, "terminate APPLICATION"),
       "Terminate Application"},
      {"open application, untrimmed", command(BuiltInCommand::openApplication, "Shop "), "Open `Shop ` application"},
      {"open URL", command(BuiltInCommand::openUrl, " https://example.com "), "Open URL `https://example.com`"},
      {"open URL, none given", command(BuiltInCommand::openUrl, " "), "Open URL"},
      {"go home", command(BuiltInCommand::goHome, "anything"), "Go Home"},
      {"clear text", command(BuiltInCommand::clearText, ""), "Clear focused text"},
      {"backspace, signed count", command(BuiltInCommand::hitBackspaceKey, " +20 "), "Hit Backspace Key \u00d720"},
      {"backspace, below two", command(BuiltInCommand::hitBackspaceKey, "-4"), "Hit Backspace Key \u00d71"},
      {"backspace, no number", command(BuiltInCommand::hitBackspaceKey, "3 times"), "Hit Backspace Key \u00d71"},
      {"backspace, out of range", command(BuiltInCommand::hitBackspaceKey, "99999999999999999999"),
       "Hit Backspace Key \u00d71"},
      {"go back keeps its prompt", command(BuiltInCommand::goBack, ""), ""},
  };
  // The trace adds the row's name to a failure, and EXPECT_EQ lets the later rows run after one
  // has failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stepHelpText(*c.interaction), c.text);
  }
}

TEST(StepDescription, ATemplateInstanceNamesItsTemplateStepsAndParameters) {
  auto instance = std::make_shared<model::UserDefinedInteraction>();
  instance->setPrompt("Run 'Sign in'");
  // Without a template name the text says "User Defined"; the name inside the prompt is not used.
  // Zero steps are still counted, but zero parameters leave the PARAMS line out.
  EXPECT_EQ(stepHelpText(*instance), "Run 'User Defined'\n\n***STEPS:*** 0");
  instance->setOriginalTemplateName("Sign in");
  instance->setIsModified(true);
  auto email = std::make_shared<model::InputInteraction>();
  email->setPrompt("$email");
  auto password = std::make_shared<model::InputInteraction>();
  // "$email" occurs in both prompts but counts once: the distinct names are "$email" and
  // "$password", so PARAMS is 2 and not 3.
  password->setPrompt("$password $email");
  instance->setEmbeddedItems({model::ToolboxItem::make("TYPE", email), model::ToolboxItem::make("TYPE", password)});
  EXPECT_EQ(stepHelpText(*instance), "Run 'Sign in' *(modified)*\n\n***STEPS:*** 2\n***PARAMS:*** 2");
}

// The card's line: a step without a prompt asks to be edited (in a test) or dropped (a tile);
// a built-in command writes its own text even with an empty prompt, unless that is empty too.
TEST(StepDescription, AnEmptyStepShowsTheHintForWhereItIs) {
  auto tap = model::ToolboxItem::make("TAP", std::make_shared<model::TapInteraction>());
  EXPECT_EQ(stepDescriptionMarkdown(*tap), "**Drag & Drop** into test");
  tap->setIsPartOfTest(true);
  EXPECT_EQ(stepDescriptionMarkdown(*tap), "**Double-click** to edit");
  // The prompt changes on the interaction the item already holds, and the next call picks it up,
  // so the text follows later edits.
  tap->interaction()->setPrompt("Log in");
  EXPECT_EQ(stepDescriptionMarkdown(*tap), "Log in\n\n***ROI:*** all\n***TAP COUNT:*** 1");

  auto home = model::ToolboxItem::make("HOME", command(BuiltInCommand::goHome, ""));
  home->setIsPartOfTest(true);
  EXPECT_EQ(stepDescriptionMarkdown(*home), "Go Home");
  auto back = model::ToolboxItem::make("BACK", command(BuiltInCommand::goBack, ""));
  back->setIsPartOfTest(true);
  EXPECT_EQ(stepDescriptionMarkdown(*back), "**Double-click** to edit");
}

// The card reads inline markdown only: block syntax, markup characters and autolinks show as
// typed, breaks and runs of spaces stay, and a delimiter that never closes is a character.
TEST(InlineMarkdownHtml, ReadsInlineMarkupOnly) {
  struct Case {
    const char* markdown;
    const char* html;
  };
  // Two spaces become a plain one and a non-breaking one, because HTML would collapse the pair.
  // Stars with spaces on both sides and underscores inside a word do not open emphasis, and a
  // backslash before a star makes it plain text and vanishes from the output.
  for (auto [markdown, html] : std::vector<Case>{
           {"**Double-click** to edit", "<b>Double-click</b> to edit"},
           {"Tap *here*", "Tap <i>here</i>"},
           {"***Target:*** top20", "<b><i>Target:</i></b> top20"},
           {"__strong__ and _soft_", "<b>strong</b> and <i>soft</i>"},
           {"# Checkout", "# Checkout"},
           {"1. Open the cart", "1. Open the cart"},
           {"- item", "- item"},
           {"> quoted", "&gt; quoted"},
           {"Log in\n***Target:*** all", "Log in<br><b><i>Target:</i></b> all"},
           {"a  b", "a &nbsp;b"},
           {"\"user@example.com\"", "&quot;user@example.com&quot;"},
           {"https://shop.example", "https://shop.example"},
           {"<b>not markup</b> & more", "&lt;b&gt;not markup&lt;/b&gt; &amp; more"},
           {"2 * 3 * 4", "2 * 3 * 4"},
           {"**open", "**open"},
           {"snake_case_name", "snake_case_name"},
           {"\\*literal\\*", "*literal*"},
           {"run `npm test` now", "run <code>npm test</code> now"},
           {"see [docs](https://d.example/x)", "see <a href=\"https://d.example/x\">docs</a>"},
       }) {
    SCOPED_TRACE(markdown);
    // Wrapping the expected text in an optional makes a missing result fail the row as well as a
    // wrong one.
    EXPECT_EQ(inlineMarkdownHtml(markdown), std::optional<std::string>(html));
  }
}

TEST(InlineMarkdownHtml, TextThatIsNotUtf8DoesNotRead) {
  // The byte 0xC3 opens a two-byte UTF-8 sequence and the string ends before its second byte, so
  // the whole text is refused, including the readable letters.
  EXPECT_EQ(inlineMarkdownHtml("caf\xc3"), std::nullopt);
  EXPECT_EQ(verbatimHtml("**a** <\n"), "**a** &lt;<br>");
}

}  // namespace
}  // namespace quarnel::ui::editor
