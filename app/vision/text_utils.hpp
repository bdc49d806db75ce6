// Small shared helpers: the average colour of a screen and a colour that stands out on it, the
// key words of a recognised text, and AI provider names.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/vision/image.hpp"
#include "app/vision/image_utils.hpp"

namespace quarnel::vision {

class ColorUtils {
 public:
  static std::optional<RgbaColor> averageColor(const Image& image);
  // The opposite hue, strongly saturated and bright.
  static std::optional<RgbaColor> contrastingColor(const RgbaColor& color);
  static constexpr RgbaColor fallbackColor{1, 0, 0, 1};
};

class OCRUtils {
 public:
  static const std::set<std::string>& stopWords();
  static const std::set<std::string>& lemmaStopWords();
  static const std::vector<std::string>& chevronCharacters();
  static const std::vector<std::string>& standaloneSymbols();

  // At most `limit` lower-case key words, in order of discovery; none for text that is likely
  // not English. Word classes and lemmas come from WordNet: a word is taken as a noun, else a
  // verb, else an adjective when WordNet knows it so; a word WordNet does not know is taken as a
  // noun unless it is a function word.
  static std::vector<std::string> lemmatize(std::string_view text, int limit);
  static bool isLikelyEnglish(std::string_view text);
  static std::vector<std::string> wordTokens(std::string_view text);
};

enum class ProviderFamily { gpt, gemini, claude, bedrock, local };
std::optional<ProviderFamily> parseProviderFamily(std::string_view name);

}  // namespace quarnel::vision
