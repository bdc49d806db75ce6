/*
 * Checks key-word extraction, language guessing, colour maths, provider names and the search for a
 * quoted passage, with no state carried from one test to the next. The longer text checks are
 * tables of an input and the exact result wanted, walked in one loop with the input as the failure
 * trace. Colour channels run from 0 to 1, and a missing result is an empty optional.
 */
#include "app/vision/text_utils.hpp"

#include <gtest/gtest.h>

#include "core/string_processor.hpp"

namespace quarnel::vision {
namespace {

using Words = std::vector<std::string>;

// Vector equality checks order as well as content: the repeated plural in the sixth row comes back
// once, as "notification", and the German row yields nothing.
TEST(OCRUtilsLemmatize, KeepsShortTextsAndTagsLongerOnes) {
  struct Case { const char* text; Words want; };
  for (const auto& [text, want] : std::vector<Case>{
           {"", {}},
           {"OK", {"ok"}},
           {"of the", {}},
           {"Open the settings", {"open", "settings"}},
           {"Turn on Bluetooth devices nearby", {"turn", "bluetooth", "device", "nearby"}},
           {"Manage your notifications and notifications", {"manage", "notification"}},
           {"Benachrichtigungen für alle Apps verwalten und anpassen", {}},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(OCRUtils::lemmatize(text, 4), want);
  }
  // Only the cap is checked, not which of the words are kept.
  EXPECT_LE(OCRUtils::lemmatize("Choose colour theme font size language region", 4).size(), 4u);
}

TEST(OCRUtilsLanguage, RefusesOnlyTextConfidentlyInAnotherLanguage) {
  EXPECT_TRUE(OCRUtils::isLikelyEnglish("  "));
  EXPECT_TRUE(OCRUtils::isLikelyEnglish("Wi-Fi"));
  EXPECT_TRUE(OCRUtils::isLikelyEnglish("Notifications and sounds for every app"));
  EXPECT_FALSE(OCRUtils::isLikelyEnglish("Benachrichtigungen für alle Apps verwalten und anpassen"));
  // Tokens are lower-cased and lose their punctuation, but function words such as "in" stay.
  EXPECT_EQ(OCRUtils::wordTokens("Sign in, now!"), (Words{"sign", "in", "now"}));
}

TEST(ColorUtils, AveragesAndContrasts) {
  // The scalar is in B, G, R, A order, so red is the 10 and blue the 30.
  auto average = ColorUtils::averageColor(Image::fromPixels(cv::Mat(4, 4, CV_8UC4, cv::Scalar(30, 20, 10, 255))));
  ASSERT_TRUE(average);
  EXPECT_NEAR(average->red, 10 / 255.0, 1e-9);
  EXPECT_NEAR(average->blue, 30 / 255.0, 1e-9);
  EXPECT_FALSE(ColorUtils::averageColor(Image{}));

  // Black: hue 0 turns to 0.5 (cyan), saturation 0.9, brightness 0.85.
  auto contrast = ColorUtils::contrastingColor({0, 0, 0, 1});
  ASSERT_TRUE(contrast);
  // The weakest channel is brightness × (1 − saturation): 0.85 × 0.1 = 0.085.
  EXPECT_NEAR(contrast->red, 0.085, 1e-9);
  EXPECT_NEAR(contrast->green, 0.85, 1e-9);
  EXPECT_NEAR(contrast->blue, 0.85, 1e-9);

  // A translucent average still gives an opaque paint: the colour is read as opaque before it is turned.
  auto overTranslucent = ColorUtils::contrastingColor({0, 0, 0, 0.25});
  ASSERT_TRUE(overTranslucent);
  EXPECT_EQ(overTranslucent->alpha, 1.0);
}

TEST(ProviderFamily, ParsesKnownNamesInAnyCase) {
  EXPECT_EQ(parseProviderFamily("Gemini"), ProviderFamily::gemini);
  EXPECT_EQ(parseProviderFamily("LOCAL"), ProviderFamily::local);
  EXPECT_FALSE(parseProviderFamily(""));
}

// The apostrophe in "don't" opens no passage, so that row gives "OK", and empty pairs of quotes
// count as none.
TEST(NormalizeQuotes, FindsTheFirstQuotedPassage) {
  struct Case { const char* text; std::optional<std::string> want; };
  for (const auto& [text, want] : std::vector<Case>{
           {"tap 'Sign in'", "Sign in"},
           {"tap \u2018Sign in\u2019 now", "Sign in"},
           {"tap \"Log in\"", "Log in"},
           {"tap \u201CLog in\u201D", "Log in"},
           {"don't tap 'OK'", "OK"},
           {"tap the button", std::nullopt},
           {"tap '' or \"\"", std::nullopt},
           {"tap `Next`", "Next"},
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(core::StringProcessor::extractQuotedText(text), want);
  }
}

}  // namespace
}  // namespace quarnel::vision
