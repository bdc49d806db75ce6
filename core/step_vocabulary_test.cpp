/*
 * Pins down the step vocabulary: which spellings the lenient reader accepts, which names the
 * strict raw-value and JSON readers accept, the command labels, and the region rectangles. Most
 * tests are tables of input and expected result, with a trace naming the failing row. One test
 * changes the process-wide character locale through a scoped fixture, which sets it to "C" when it
 * ends so that later tests do not run under Turkish rules.
 */
#include "core/step_vocabulary.hpp"

#include <stdlib.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json_fields.hpp"

namespace quarnel::core {
namespace {

// The rejected rows show that case is the only thing forgiven: a space, hyphen or underscore makes
// the text a different string.
TEST(InteractionTypeFromWire, AcceptsEveryCaseOfTheAcceptedFormsOnly) {
  struct Case { const char* text; std::optional<InteractionType> want; };
  // The Kelvin sign row is split into two literals because a hex escape takes in every hex digit
  // after it, and the "e" of "eyboardInput" is one.
  for (auto [text, want] : std::vector<Case>{
           {"WaitUntil", InteractionType::waitToLoad}, {"WAITTOLOAD", InteractionType::waitToLoad},
           {"waitToLoad", InteractionType::waitToLoad}, {"Assert", InteractionType::visualAssert},
           {"VisualAssert", InteractionType::visualAssert}, {"KeyboardInput", InteractionType::input},
           {"BuiltIn", InteractionType::builtIn}, {"reuseSteps", InteractionType::reuseSteps},
           {"keyboard_input", std::nullopt}, {"wait until", std::nullopt}, {" tap", std::nullopt},
           {"tap ", std::nullopt}, {"", std::nullopt}, {"visual-assert", std::nullopt},
           // The Kelvin sign lower-cases to "k"; other letters outside ASCII never reach a form.
           {"\xE2\x84\xAA" "eyboardInput", InteractionType::input}, {"T\xC3\x84P", std::nullopt},
           {"\xC4\xB0nput", std::nullopt}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(interactionTypeFromWire(text), want);
  }
}

// Sets LC_CTYPE to a Turkish single-byte locale for the fixture's lifetime, building it with
// localedef in a temporary folder when the system has none installed.
class TurkishLocale {
 public:
  TurkishLocale() {
    // An installed locale is used as it is; folder_ then stays empty and the destructor has
    // nothing to delete.
    if (std::setlocale(LC_CTYPE, kName) != nullptr) return;
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/quarnel-locale-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    // The compiled locale is stored under kName inside the folder, so that setlocale finds it by
    // that same name once LOCPATH points there.
    std::string command = "localedef -i tr_TR -f ISO-8859-9 '" + folder_.string() + "/" + kName + "' >/dev/null 2>&1";
    // On failure folder_ is already set, so the destructor still removes the folder, and active()
    // reports that the locale is not in force.
    if (std::system(command.c_str()) != 0) return;
    ::setenv("LOCPATH", folder_.c_str(), 1);
    std::setlocale(LC_CTYPE, kName);
  }
  ~TurkishLocale() {
    // The locale is switched back before the files it was loaded from are deleted.
    std::setlocale(LC_CTYPE, "C");
    if (!folder_.empty()) {
      ::unsetenv("LOCPATH");
      // The overload taking an error code is used so that a failed removal does not throw out of
      // the destructor.
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }
  // True when the locale is in force and lowers "I" to something other than "i".
  bool active() const { return std::tolower('I') != 'i'; }

 private:
  // The single-byte encoding matters: tolower returns one byte, and the dotless i that Turkish
  // lowers "I" to fits in one byte here but needs two in UTF-8.
  static constexpr const char* kName = "tr_TR.ISO-8859-9";
  std::filesystem::path folder_;
};

TEST(InteractionTypeFromWire, IgnoresTheProcessLocale) {
  TurkishLocale turkish;
  // Without the locale the checks below would pass without proving anything, so the test is
  // reported as skipped.
  if (!turkish.active()) GTEST_SKIP() << "no Turkish locale can be set up here";
  // Three of the four rows hold a capital "I", the letter that a locale-dependent lowering would
  // change.
  for (auto [text, want] : std::vector<std::pair<const char*, InteractionType>>{
           {"builtIn", InteractionType::builtIn}, {"INPUT", InteractionType::input},
           {"VisualAssert", InteractionType::visualAssert}, {"KeyboardInput", InteractionType::input}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(interactionTypeFromWire(text), want);
  }
}

// The strict counterpart of interactionTypeFromWire: "Tap" and "BuiltIn" are refused here though
// the lenient reader takes them. The first and last names and the sizes catch a case that is
// added, dropped or moved at either end.
TEST(RawValues, AreCaseSensitiveAndInCaseOrder) {
  EXPECT_FALSE(fromRawValue<InteractionType>("Tap"));
  EXPECT_FALSE(fromRawValue<InteractionType>("BuiltIn"));
  EXPECT_FALSE(fromRawValue<InteractionType>("WaitToLoad"));
  EXPECT_FALSE(fromRawValue<AgentTargetPlatform>("ios"));
  EXPECT_EQ(fromRawValue<InteractionType>("builtIn"), InteractionType::builtIn);
  EXPECT_EQ(fromRawValue<AgentTargetPlatform>("iOS"), AgentTargetPlatform::iOS);
  EXPECT_EQ(rawValue(ScrollSpeed::auto_), "auto");
  EXPECT_EQ(rawValue(allCases<InteractionType>().front()), "tap");
  EXPECT_EQ(rawValue(allCases<InteractionType>().back()), "reuseSteps");
  EXPECT_EQ(rawValue(allCases<RegionOfInterest>().front()), "all");
  EXPECT_EQ(rawValue(allCases<RegionOfInterest>().back()), "bottom33Center33");
  EXPECT_EQ(allCases<RegionOfInterest>().size(), 21u);
  EXPECT_EQ(allCases<BuiltInCommand>().size(), 10u);
  EXPECT_EQ(allCases<ScrollSpeed>().size(), 6u);
}

TEST(RawValues, JsonReadsOnlyExactNames) {
  EXPECT_EQ(wire::decode<ScrollDirection>(wire::Json("up"), ""), ScrollDirection::up);
  EXPECT_THROW(wire::decode<ScrollDirection>(wire::Json("Up"), ""), DecodingError);
  EXPECT_THROW(wire::decode<AgentTargetPlatform>(wire::Json("IOS"), ""), DecodingError);
  // A number in place of a name has to fail with the same error type as a misspelt name.
  EXPECT_THROW(wire::decode<AgentTargetPlatform>(wire::Json(1), ""), DecodingError);
  EXPECT_EQ(wire::encode(DragMode::auto_), wire::Json("auto"));
}

TEST(BuiltInCommandLabels, FollowTheCommandTable) {
  EXPECT_EQ(title(BuiltInCommand::none), "");
  EXPECT_EQ(additionalDetailsPlaceholder(BuiltInCommand::none), "");
  EXPECT_FALSE(needsDescription(BuiltInCommand::none));
  EXPECT_EQ(title(BuiltInCommand::tapToDismiss), "Tap to Dismiss");
  // Compares only the 16 characters before the example address, so the example can change freely.
  EXPECT_EQ(additionalDetailsPlaceholder(BuiltInCommand::openUrl).substr(0, 16), "Enter URL (e.g. ");
  std::vector<BuiltInCommand> needing;
  for (auto command : allCases<BuiltInCommand>()) {
    EXPECT_EQ(needsDescription(command), needsAdditionalPrompt(command));
    if (needsDescription(command)) needing.push_back(command);
  }
  // The order is part of the check: allCases yields commands as they are declared, and needing
  // keeps that order.
  EXPECT_EQ(needing, (std::vector{BuiltInCommand::terminateApplication, BuiltInCommand::openApplication,
                                  BuiltInCommand::openUrl, BuiltInCommand::hitBackspaceKey}));
  EXPECT_EQ(toolboxChipTitle(InteractionType::delay), "WAIT");
  EXPECT_EQ(toolboxChipTitle(InteractionType::waitToLoad), "WAIT UNTIL");
  EXPECT_EQ(toolboxChipTitle(InteractionType::input), "KEYBOARD TYPE");
}

TEST(RegionBounds, AreBandIntersectionsWithComputedSizes) {
  struct Case { RegionOfInterest region; NormalizedRect want; };
  // The expected sizes are written as the same subtractions the code performs. In floating point 1
  // - 0.67 need not equal 0.33, and the comparisons below are exact.
  for (auto [region, want] : std::vector<Case>{
           {RegionOfInterest::all, {0, 0, 1, 1}},
           {RegionOfInterest::contentCenter33, {0.335, 0.125, 0.665 - 0.335, 0.875 - 0.125}},
           {RegionOfInterest::bottom15, {0, 0.85, 1, 1 - 0.85}},
           {RegionOfInterest::bottom33Trailing50, {0.5, 0.67, 0.5, 1 - 0.67}},
           {RegionOfInterest::top20Leading50, {0, 0, 0.5, 0.2}}}) {
    SCOPED_TRACE(std::string(rawValue(region)));
    auto got = normalizedBounds(region);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
  }
}

}  // namespace
}  // namespace quarnel::core
