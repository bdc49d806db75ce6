/*
 * Feeds Markdown snippets to inlineMarkdownRichText and compares the complete rich text, wrapper
 * included. The table runs from markup that renders, through link targets that are refused and
 * block syntax that stays text, to markup that opens nothing and HTML that is escaped.
 */
#include "app/shell/inline_markdown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel::shell {
namespace {

// Spells the wrapper out again, so a change to the paragraph's style fails every case.
std::string paragraph(const std::string& body) { return "<p style=\"white-space:pre-wrap; margin:0\">" + body + "</p>"; }

TEST(InlineMarkdownRichText, RendersInlineMarkupAndLeavesBlocksAsTheyAreWritten) {
  struct Case {
    const char* markdown;
    const char* richText;
  };
  // In `*a **b** c*` the opening star looks for a run of exactly one, so it passes over both
  // double runs and closes at the last star; the text between is then rendered again, which makes
  // the bold part. In snake_case_name each underscore follows a letter and opens nothing.
  for (const auto& [markdown, richText] : std::vector<Case>{
           // Inline markup.
           {"**Faster** runs", "<b>Faster</b> runs"},
           {"__strong__ and _light_ and *also*", "<b>strong</b> and <i>light</i> and <i>also</i>"},
           {"*a **b** c*", "<i>a <b>b</b> c</i>"},
           {"~~gone~~", "<s>gone</s>"},
           {"run `quarnel --help` now", "run <code>quarnel --help</code> now"},
           {"``a `tick` b``", "<code>a `tick` b</code>"},
           {"`a<b & *c*`", "<code>a&lt;b &amp; *c*</code>"},
           {"see [the **notes**](https://example.invalid/notes)",
            "see <a href=\"https://example.invalid/notes\">the <b>notes</b></a>"},
           {"<https://example.invalid>", "<a href=\"https://example.invalid\">https://example.invalid</a>"},
           {"[write us](MAILTO:team@example.invalid)", "<a href=\"MAILTO:team@example.invalid\">write us</a>"},
           // Only web pages and mail addresses open: any other target leaves its label as text.
           {"[the *notes*](file:///etc/passwd)", "the <i>notes</i>"},
           {"[run](javascript:void)", "run"},
           {"[open](x-scheme-handler:do)", "open"},
           {"<file:///etc/passwd>", "&lt;file:///etc/passwd&gt;"},
           // Block syntax is text, and line breaks stay.
           {"# What's new\n- faster runs\n- a new look", "# What's new\n- faster runs\n- a new look"},
           {"1. first\n2. second", "1. first\n2. second"},
           {"> quoted", "&gt; quoted"},
           {"---\n    indented", "---\n    indented"},
           {"| a | b |", "| a | b |"},
           // Markup that opens nothing stays as written; HTML is shown, not run.
           {"snake_case_name", "snake_case_name"},
           {"2 * 3 * 4", "2 * 3 * 4"},
           {"**unclosed", "**unclosed"},
           {"`unclosed", "`unclosed"},
           {"[no link] (here)", "[no link] (here)"},
           {"\\*not emphasis\\*", "*not emphasis*"},
           {"<b>bold?</b> \"quoted\"", "&lt;b&gt;bold?&lt;/b&gt; &quot;quoted&quot;"},
       }) {
    // The snippet is printed on failure because the cases carry no names.
    EXPECT_EQ(inlineMarkdownRichText(markdown), paragraph(richText)) << markdown;
  }
}

}  // namespace
}  // namespace quarnel::shell
