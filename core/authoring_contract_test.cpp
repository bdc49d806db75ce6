/*
 * Checks the agent-facing Markdown contract at three depths: the headings and literal tokens of
 * the general rules, the per-type sections rebuilt from the step vocabulary and the schema's
 * hints, and the whole text against a golden file. The structural tests show what broke, while the
 * golden comparison catches changes in wording.
 */
#include "core/authoring_contract.hpp"

#include <gtest/gtest.h>

#include "core/input_schema.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::core {
namespace {

// The general text has no final line break, so the two leading ones here end its last line and
// leave an empty line.
constexpr std::string_view kGuidanceHeading = "\n\n# Per-interaction guidance\n\n";

// The space in a prefix matters: "# " takes level-one headings but not "## 1. Bookends", whose
// second character is another '#'.
std::vector<std::string> linesStartingWith(std::string_view text, std::string_view prefix) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <= a text that ends in a line break yields a last empty line: a two-character text "a"
  // plus break is scanned at 0 and 2, then start becomes 3 and the loop ends.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = text.substr(start, end - start);
    if (line.starts_with(prefix)) lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

TEST(AuthoringContract, GeneralRulesHaveTheirHeadingAndSixNumberedSections) {
  auto general = AuthoringContract::generalContract;
  EXPECT_TRUE(general.starts_with("# Quarnel test-authoring contract\n"));
  EXPECT_FALSE(general.ends_with("\n"));
  EXPECT_EQ(linesStartingWith(general, "# "), (std::vector<std::string>{"# Quarnel test-authoring contract"}));
  EXPECT_EQ(linesStartingWith(general, "## "),
            (std::vector<std::string>{
                "## 1. Bookends",
                "## 2. `description` is the per-step runtime payload",
                "## 3. Don't swap field names, don't send `title`",
                "## 4. Picking `regionOfInterest` and `memoryEnabled` (tap / scroll / drag)",
                "## 5. Authoring vs composition (who writes which steps)",
                "## 6. Conditional branches, the state router, and resilience",
            }));
  // The tokens agents must copy exactly.
  for (const char* token : {"'{{APP_NAME}}'", "'[[random(N)]]'", "'[[randomDigits(N)]]'", "ERR WIDE, NEVER NARROW"}) {
    SCOPED_TRACE(token);
    EXPECT_NE(general.find(token), std::string_view::npos);
  }
}

TEST(AuthoringContract, FullDocumentAppendsOneSectionPerTypeInCaseOrder) {
  auto document = AuthoringContract::fullMarkdown();
  auto general = std::string(AuthoringContract::generalContract);
  ASSERT_TRUE(document.starts_with(general + std::string(kGuidanceHeading)));
  // The general rules have "## " headings too, so they are cut off before the type titles are
  // compared.
  auto guidance = std::string_view(document).substr(general.size());

  EXPECT_EQ(linesStartingWith(guidance, "# "), (std::vector<std::string>{"# Per-interaction guidance"}));
  std::vector<std::string> wantTitles;
  for (auto type : allCases<InteractionType>()) wantTitles.push_back("## " + std::string(rawValue(type)));
  EXPECT_EQ(linesStartingWith(guidance, "## "), wantTitles);
  // The expected titles come from the enum itself, so these literals are what makes an added or
  // removed type show up here.
  EXPECT_EQ(wantTitles.size(), 11u);
  EXPECT_EQ(wantTitles.back(), "## reuseSteps");

  // Sections are "## name", an empty line, the hint, joined by one empty line, and the
  // document ends with the last hint.
  std::string sections;
  for (const auto& entry : AuthoringContract::perTypeGuidance()) {
    if (!sections.empty()) sections += "\n\n";
    sections += "## " + std::string(rawValue(entry.type)) + "\n\n" + entry.hint;
  }
  EXPECT_EQ(guidance.substr(kGuidanceHeading.size()), sections);
}

TEST(AuthoringContract, IndividualTypesTakeTheSchemaHints) {
  auto guidance = AuthoringContract::perTypeGuidance();
  // Stops on a wrong size, because the list is indexed below by enum value.
  ASSERT_EQ(guidance.size(), 11u);
  std::size_t matched = 0;
  for (const auto& descriptor : InputSchemaBuilder::individualInteractionDescriptors()) {
    SCOPED_TRACE(descriptor.name());
    auto type = fromRawValue<InteractionType>(descriptor.name());
    ASSERT_TRUE(type);
    EXPECT_EQ(guidance[static_cast<std::size_t>(*type)].type, *type);
    EXPECT_EQ(guidance[static_cast<std::size_t>(*type)].hint, descriptor.hint());
    // Without the count, an empty descriptor list would pass with nothing compared. The 8 matched
    // types and the 3 below make up the 11 entries.
    ++matched;
  }
  EXPECT_EQ(matched, 8u);
  for (auto type : {InteractionType::runTest, InteractionType::userDefined, InteractionType::reuseSteps}) {
    SCOPED_TRACE(rawValue(type));
    EXPECT_FALSE(guidance[static_cast<std::size_t>(type)].hint.empty());
  }
}

TEST(AuthoringContract, OneTypesGuidanceIsItsSectionOfTheDocument) {
  auto document = AuthoringContract::fullMarkdown();
  for (auto type : allCases<InteractionType>()) {
    SCOPED_TRACE(rawValue(type));
    auto hint = AuthoringContract::guidance(type);
    auto section = AuthoringContract::section(type);
    ASSERT_TRUE(hint && section);
    EXPECT_EQ(*section, "## " + std::string(rawValue(type)) + "\n\n" + *hint);
    // Whole section: preceded by a blank line and followed by another section or the end.
    auto at = document.find("\n\n" + *section);
    ASSERT_NE(at, std::string::npos);
    // Skips the two line breaks of the search text to land just past the section. A hint cut short
    // would not be followed by the 5 characters that open the next section.
    auto after = at + 2 + section->size();
    EXPECT_TRUE(after == document.size() || document.compare(after, 5, "\n\n## ") == 0);
  }
}

// The bytes the server publishes. Regenerate with
// `quarnel-print-schema --contract > core/testdata/schema_authoring_contract.md`.
TEST(AuthoringContract, MatchesTheGoldenFile) {
  // The document ends with its last hint, while the golden file ends with a line break.
  EXPECT_EQ(AuthoringContract::fullMarkdown() + "\n", testing::readSourceFile("core/testdata/schema_authoring_contract.md"));
}

}  // namespace
}  // namespace quarnel::core
