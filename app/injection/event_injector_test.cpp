/*
 * Covers the parts of the injection layer that can be checked without a device: the no-op
 * injector, identities, safe-area arithmetic, placeholder expansion, and the text and focus
 * helpers of the adb injector. The adb helpers are called as static functions on plain strings, so
 * no injector is bound and no adb command is run. The tests share no state, and the table-driven
 * ones attach each input as a trace so that a failure names its row.
 */
#include "app/injection/event_injector.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "app/injection/adb_event_injector.hpp"
#include "app/injection/automation_error.hpp"
#include "core/string_processor.hpp"

namespace quarnel::injection {
namespace {

using Segment = ADBEventInjector::TextSegment;

TEST(NoOpEventInjector, RefusesInputAndIgnoresAppCommands) {
  NoOpEventInjector injector;
  EXPECT_EQ(injector.identity(), InjectorIdentity::unbound());
  // Each label must equal the operation name carried by the error, so a refusal that reports the
  // wrong operation fails here.
  std::vector<std::pair<const char*, std::function<void()>>> inputs{
      {"tap", [&] { injector.tap({0.5, 0.5, 0, 0}); }},
      {"scroll", [&] { injector.scroll(core::ScrollDirection::down, core::ScrollSpeed::normal, true, {0, 0, 1, 1}, 0.5); }},
      {"drag", [&] { injector.drag({0, 0}, {1, 1}, 0.5); }},
      {"type", [&] { injector.type("hello"); }},
      {"simulateEnterKeyPress", [&] { injector.simulateEnterKeyPress(); }},
      {"clearFocusedText", [&] { injector.clearFocusedText(); }},
      {"hitBackspaceKey", [&] { injector.hitBackspaceKey(2); }}};
  for (const auto& [label, input] : inputs) {
    SCOPED_TRACE(label);
    try {
      input();
      // Reached only if the call returned normally. An exception of another type is not caught
      // below and fails the whole test.
      ADD_FAILURE() << "did not fail";
    } catch (const AutomationError& error) {
      EXPECT_EQ(error.kind(), AutomationError::Kind::injectionFailed);
      EXPECT_EQ(error.first(), label);
      EXPECT_EQ(error.second(), "no active target / event injector configured");
    }
  }
  // App commands have nothing to compare: the test passes if none of them throws.
  injector.goHome();
  injector.launchApp("com.example.app");
  injector.terminateApp(std::nullopt);
  injector.setTarget("com.example.app");
  EXPECT_EQ(injector.normalizedSafeAreaInsets(), SafeAreaInsets{});
}

TEST(InjectorIdentity, DescribesAndComparesByCaseAndPayload) {
  EXPECT_EQ(InjectorIdentity::emulator("Pixel_7").description(), "emulator(Pixel_7)");
  EXPECT_EQ(InjectorIdentity::simulator("A-1").description(), "simulator(A-1)");
  EXPECT_EQ(InjectorIdentity::device("D-2").description(), "device(D-2)");
  EXPECT_EQ(InjectorIdentity::unbound().description(), "unbound");
  // The payloads are equal and only the kind differs, so comparing payloads alone would not be
  // enough.
  EXPECT_NE(InjectorIdentity::emulator("Pixel_7"), InjectorIdentity::simulator("Pixel_7"));
  EXPECT_EQ(InjectorIdentity::emulator("Pixel_7"), InjectorIdentity::emulator("Pixel_7"));
}

TEST(SafeArea, NormalisesPixelsAndScalesOnlyTheTop) {
  // Top is 100 / 2000 * 0.75 = 0.0375 and bottom 40 / 2000 = 0.02, both by height; right is 20 /
  // 1000 = 0.02, by width.
  auto insets = normalizedSafeArea(SafeAreaPixels{1000, 2000, 100, 40, 0, 20});
  EXPECT_DOUBLE_EQ(insets.top, 0.0375);
  EXPECT_DOUBLE_EQ(insets.bottom, 0.02);
  EXPECT_DOUBLE_EQ(insets.left, 0);
  EXPECT_DOUBLE_EQ(insets.right, 0.02);
  // A zero width clears all four insets, even top and bottom, which are divided by the height.
  EXPECT_EQ(normalizedSafeArea(SafeAreaPixels{0, 2000, 100, 40, 0, 20}), SafeAreaInsets{});
  EXPECT_EQ(normalizedSafeArea(std::nullopt), SafeAreaInsets{});
}

TEST(StringProcessor, ExpandsOnlyTheTwoPlaceholders) {
  // A placeholder with an unknown name is left in the text, brackets included.
  EXPECT_EQ(core::StringProcessor::expandPlaceholders("plain [[other(3)]] text"), "plain [[other(3)]] text");
  EXPECT_EQ(core::StringProcessor::expandPlaceholders("[[random(0)]]"), "");
  // A count no one types on purpose would exhaust memory: it stays as written.
  EXPECT_EQ(core::StringProcessor::expandPlaceholders("[[random(99999999999999999999)]]"), "[[random(99999999999999999999)]]");
  // This count fits easily in an int, so the refusal comes from a limit on the count and not from
  // a failed number conversion.
  EXPECT_EQ(core::StringProcessor::expandPlaceholders("[[randomDigits(100001)]]"), "[[randomDigits(100001)]]");
  auto expanded = core::StringProcessor::expandPlaceholders("user_[[random(8)]]@x.io/[[randomDigits(4)]]");
  // The output is random, so only its shape is checked. regex_match has to cover the whole string,
  // which pins the lengths to 8 and 4.
  EXPECT_TRUE(std::regex_match(expanded, std::regex("user_[a-zA-Z0-9]{8}@x\\.io/[0-9]{4}"))) << expanded;
}

// A newline becomes key 66 and a tab key 61, with neighbouring keys gathered in one segment.
// "50%sale" is cut after the percent sign because `input text` on Android reads "%s" as a space.
// The last row keeps a carriage return and newline pair inside the text.
TEST(ADBText, SplitsKeysFromTextAndKeepsPercentAwayFromS) {
  struct Case {
    const char* text;
    std::vector<Segment> want;
  };
  for (const auto& [text, want] : std::vector<Case>{
           {"two words\nthird", {Segment::ofText("two words"), Segment::ofKeys({66}), Segment::ofText("third")}},
           {"50%sale", {Segment::ofText("50%"), Segment::ofText("sale")}},
           {"a\n\tb", {Segment::ofText("a"), Segment::ofKeys({66, 61}), Segment::ofText("b")}},
           {"\n", {Segment::ofKeys({66})}},
           {"line\r\nnext", {Segment::ofText("line\r\nnext")}}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ADBEventInjector::textSegments(text), want);
  }
}

TEST(ADBText, EscapesForTheDeviceShellAndInputText) {
  // The space turns into "%s", the form `input text` expects, while the ampersand gets a backslash
  // so that the device shell does not act on it.
  EXPECT_EQ(ADBEventInjector::escapeInputText("a b&c"), "a%sb\\&c");
  EXPECT_EQ(ADBEventInjector::escapeInputText("100%"), "100\\%");
  EXPECT_EQ(ADBEventInjector::escapeInputText("\\\"'`()<>|;&*~{}[]^$?!%"),
            "\\\\\\\"\\'\\`\\(\\)\\<\\>\\|\\;\\&\\*\\~\\{\\}\\[\\]\\^\\$\\?\\!\\%");
  // A single quote cannot be escaped within single quotes, so the text is closed, an escaped quote
  // added, and the quoting reopened.
  EXPECT_EQ(ADBEventInjector::shellQuoted("it's"), "'it'\\''s'");
}

TEST(ADBFocus, JudgesTheInputMethodDump) {
  struct Case {
    const char* dump;
    bool problem;
  };
  // A problem needs a served view that is null or empty together with a null editor, and no sign
  // that the input method is shown. A dump without those two fields is no problem. The
  // "xmServedView" row checks that a field is not matched in the middle of a longer name.
  for (auto [dump, problem] : std::vector<Case>{
           {"mServedView=null mCurrentFocusedEditor=null\n mInputShown=false", true},
           {"mServedView=null mCurrentFocusedEditor=null\n mInputShown=true", false},
           {"mServedView=EditText{1a2b mCurrentFocusedEditor=null", false},
           {"mInputShown=false", false},
           {"xmServedView=EditText{1 mServedView=null mCurrentFocusedEditor=null", true},
           {"mServedView= mCurrentFocusedEditor=null", true}}) {
    SCOPED_TRACE(dump);
    // Only the presence of a result is compared; its content is not checked.
    EXPECT_EQ(ADBEventInjector::focusProblem(dump).has_value(), problem);
  }
}

}  // namespace
}  // namespace quarnel::injection
