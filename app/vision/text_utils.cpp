#include "app/vision/text_utils.hpp"

#include <cld2/public/compact_lang_det.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <wn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "base/text.hpp"

namespace quarnel::vision {

std::optional<RgbaColor> ColorUtils::averageColor(const Image& image) {
  if (image.empty()) return std::nullopt;
  const cv::Scalar mean = cv::mean(image.pixels);
  auto byte = [](double v) { return std::round(v) / 255.0; };
  return RgbaColor{byte(mean[2]), byte(mean[1]), byte(mean[0]), byte(mean[3])};
}

std::optional<RgbaColor> ColorUtils::contrastingColor(const RgbaColor& c) {
  const double r = std::clamp(c.red, 0.0, 1.0), g = std::clamp(c.green, 0.0, 1.0), b = std::clamp(c.blue, 0.0, 1.0);
  const double max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
  double hue = 0;
  if (delta > 0) {
    if (max == r) hue = std::fmod((g - b) / delta + 6, 6);
    else if (max == g) hue = (b - r) / delta + 2;
    else hue = (r - g) / delta + 4;
    hue /= 6;
  }
  const double saturation = max > 0 ? delta / max : 0;
  const double h = std::fmod(hue + 0.5, 1.0);
  const double s = std::min(1.0, std::max(0.9, saturation + 0.5));
  const double v = std::min(1.0, std::max(0.85, max + 0.2));
  // Back from hue, saturation and brightness.
  const double sector = h * 6;
  const int i = static_cast<int>(std::floor(sector)) % 6;
  const double f = sector - std::floor(sector);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  const double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  // The colour is taken as opaque before it is turned: a translucent paint would let the text it
  // covers show through.
  return RgbaColor{rgb[i][0], rgb[i][1], rgb[i][2], 1.0};
}

const std::set<std::string>& OCRUtils::stopWords() {
  static const std::set<std::string> words{
      "the", "is", "at", "which", "on", "and", "a", "an", "when", "you", "someone", "be", "to", "are", "has",
      "have", "in", "of", "for", "with", "from", "by", "as", "or", "if", "but", "that", "this", "these", "those",
      "into", "onto", "about", "above", "below", "between", "through", "during", "before", "after", "under", "over",
      "via", "not", "nor", "no", "so", "than", "too", "very", "also", "just", "only", "it", "its", "we", "our",
      "they", "them", "their", "he", "she", "him", "her", "his", "i", "my", "do", "does", "did", "was", "were",
      "been", "being", "am"};
  return words;
}

const std::set<std::string>& OCRUtils::lemmaStopWords() {
  static const std::set<std::string> words{"the", "is",      "at", "which", "on", "and", "a",  "an", "when",
                                           "you", "someone", "be", "to",    "are", "has", "have", "in", "of"};
  return words;
}

const std::vector<std::string>& OCRUtils::chevronCharacters() {
  static const std::vector<std::string> characters{">", "\u203A", "\u276F"};
  return characters;
}

const std::vector<std::string>& OCRUtils::standaloneSymbols() {
  static const std::vector<std::string> symbols{"?", "<", "$", "!", "x", "X", "-"};
  return symbols;
}

namespace {

// Words of closed classes (pronouns, determiners, prepositions, auxiliaries) that WordNet does
// not list and that a tagger would never call a noun, verb or adjective.
bool isFunctionWord(const std::string& word) {
  static const std::set<std::string> words{
      "your", "yours", "me", "us", "what", "where", "how", "who", "whom", "why", "all", "any", "each", "some",
      "can", "will", "would", "should", "could", "may", "might", "must", "shall", "here", "there", "then",
      "yourself", "myself", "ours", "theirs", "hers", "mine", "whose", "because", "while", "until", "upon",
      "within", "without", "against", "among", "toward", "towards", "per", "every", "either", "neither"};
  return words.contains(word) || OCRUtils::stopWords().contains(word);
}

std::mutex& wordNetMutex() {
  static std::mutex m;
  return m;
}

bool wordNetReady() {
  static const bool ready = wninit() == 0;
  return ready;
}

enum class WordClass { noun, verb, adjective, other };

// The word's class and lemma as WordNet sees them; WordNet is not thread-safe.
std::pair<WordClass, std::string> classify(const std::string& word) {
  if (std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); })) return {WordClass::other, word};
  std::lock_guard lock(wordNetMutex());
  if (wordNetReady()) {
    std::string buffer = word;
    for (auto [pos, cls] : {std::pair{NOUN, WordClass::noun}, std::pair{VERB, WordClass::verb}, std::pair{ADJ, WordClass::adjective}}) {
      if (isFunctionWord(word) && pos == NOUN) continue;  // "in", "a": letters WordNet lists as nouns
      char* base = morphstr(buffer.data(), pos);
      if (base) return {cls, std::string(base)};
      if (in_wn(buffer.data(), pos)) return {cls, word};
    }
  }
  if (isFunctionWord(word)) return {WordClass::other, word};
  return {WordClass::noun, word};
}

std::vector<std::string> tokensOf(std::string_view text) {
  std::vector<std::string> out;
  auto value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getEnglish(), status));
  if (U_FAILURE(status)) return out;
  it->setText(value);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    if (it->getRuleStatus() == UBRK_WORD_NONE) continue;  // punctuation and white space
    std::string piece;
    value.tempSubStringBetween(start, end).toUTF8String(piece);
    piece = base::lowercased(piece);
    if (!piece.empty()) out.push_back(piece);
  }
  return out;
}

std::string withFinalPeriod(std::string_view text) {
  std::string t(base::trimmed(text));
  if (t.empty() || t.back() != '.') t += '.';
  return t;
}

}  // namespace

std::vector<std::string> OCRUtils::wordTokens(std::string_view text) {
  if (base::trimmed(text).empty()) return {};
  return tokensOf(withFinalPeriod(text));
}

bool OCRUtils::isLikelyEnglish(std::string_view text) {
  const std::string t(base::trimmed(text));
  if (t.empty()) return true;
  if (base::graphemeCount(t) <= 12 &&
      std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 128; }))
    return true;
  CLD2::Language languages[3];
  int percents[3];
  int textBytes = 0;
  bool reliable = false;
  const CLD2::Language dominant = CLD2::DetectLanguageSummary(t.data(), static_cast<int>(t.size()), true, languages,
                                                              percents, &textBytes, &reliable);
  if (dominant == CLD2::UNKNOWN_LANGUAGE || dominant == CLD2::ENGLISH) return true;
  // The detector's share of the text in the dominant language stands for its probability; an
  // unreliable verdict counts as an even chance.
  const double probability = reliable ? percents[0] / 100.0 : 0.5;
  return probability < 0.6;
}

std::vector<std::string> OCRUtils::lemmatize(std::string_view text, int limit) {
  if (!isLikelyEnglish(text)) return {};
  const std::vector<std::string> tokens = wordTokens(text);
  if (tokens.empty()) return {};
  std::vector<std::string> kept;
  if (tokens.size() <= 3) {
    for (const auto& token : tokens)
      if (!stopWords().contains(token) && std::find(kept.begin(), kept.end(), token) == kept.end()) kept.push_back(token);
    return kept;
  }
  for (const auto& token : tokens) {
    if (static_cast<int>(kept.size()) >= limit) break;
    auto [cls, lemma] = classify(token);
    if (cls == WordClass::other) continue;
    lemma = base::lowercased(lemma);
    if (lemmaStopWords().contains(lemma) || std::find(kept.begin(), kept.end(), lemma) != kept.end()) continue;
    kept.push_back(lemma);
  }
  return kept;
}

std::optional<ProviderFamily> parseProviderFamily(std::string_view name) {
  const std::string lower = base::lowercased(name);
  if (lower == "gpt") return ProviderFamily::gpt;
  if (lower == "gemini") return ProviderFamily::gemini;
  if (lower == "claude") return ProviderFamily::claude;
  if (lower == "bedrock") return ProviderFamily::bedrock;
  if (lower == "local") return ProviderFamily::local;
  return std::nullopt;
}

}  // namespace quarnel::vision
