/*
 * Builds the shared text rules on ICU. Case mapping and NFC go through a UTF-16 copy and hand
 * malformed input back untouched, while the grapheme functions share one walk over the original
 * UTF-8 that reports where each character ends. The trimming and grapheme views point into the
 * caller's text, so they are valid only as long as it is.
 */
#include "base/text.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include "base/utf8.hpp"

namespace quarnel::base {
namespace {

// Malformed bytes become U+FFFD here, so a caller that must keep them checks isValidUtf8 first.
// The length has to fit in 32 bits.
icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The byte offsets of `text` where user-perceived characters end, in order, stopping after
// `limit` of them; on a UTF-8 text, so offsets are the original bytes'. Without break rules
// (ICU data missing) every scalar counts as a character, the nearest safe answer.
template <class Visit>
void forEachGraphemeEnd(std::string_view text, std::size_t limit, Visit visit) {
  if (text.empty() || limit == 0) return;
  // Creating the iterator loads the rules, which is dear; one per thread serves every call.
  thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A null result is kept for the thread's lifetime: the load is not tried again and the thread
    // stays on the scalar fallback.
    if (U_FAILURE(status)) created.reset();
    return created;
  }();
  UErrorCode status = U_ZERO_ERROR;
  // Opened as UTF-8, the text gives boundaries as byte offsets; over a UnicodeString they would be
  // UTF-16 indexes and useless for cutting `text`.
  UText* utext = breaks ? utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status) : nullptr;
  if (utext && U_SUCCESS(status)) breaks->setText(utext, status);
  if (!utext || U_FAILURE(status)) {
    if (utext) utext_close(utext);
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size() && seen < limit; ++seen) {
      auto decoded = decodeUtf8(text, at);
      // A decoded length of 0 still moves on by one byte, or the loop would stay on the same
      // offset.
      at += decoded.length == 0 ? 1 : decoded.length;
      visit(at);
    }
    return;
  }
  // The boundary at 0 ends no character, so this only rewinds, and the first next() gives the
  // first end.
  breaks->first();
  std::size_t seen = 0;
  for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE && seen < limit; end = breaks->next()) {
    ++seen;
    visit(static_cast<std::size_t>(end));
  }
  utext_close(utext);
}

bool isAsciiWhitespace(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool isLineBreak(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool inSet(char32_t c, TrimSet set) {
  switch (set) {
    case TrimSet::whitespaceAndNewlines: return isWhitespaceOrNewline(c);
    // Taken as a difference, so tab and no-break space stay in the set while U+0085 and U+2028
    // drop out.
    case TrimSet::whitespace: return isWhitespaceOrNewline(c) && !isLineBreak(c);
    case TrimSet::asciiWhitespace: return isAsciiWhitespace(c);
  }
  return false;
}

}  // namespace

std::string lowercased(std::string_view text) {
  if (!isValidUtf8(text)) return std::string(text);
  return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
  if (!isValidUtf8(text)) return std::string(text);
  return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

std::string lowercasedAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  // Folding, not lower-casing: lower-casing keeps the "ß" of "Straße", which would then differ
  // from "strasse".
  return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

std::string_view trimmed(std::string_view text, TrimSet set) {
  if (set == TrimSet::whitespaceAndNewlines) return trimmedWhitespace(text);
  return trimmedWhere(text, [set](char32_t scalar) { return inSet(scalar, set); });
}

std::string_view trimmedBytes(std::string_view text, std::string_view bytes) {
  auto first = text.find_first_not_of(bytes);
  // Empty text, or text made only of `bytes`, ends here; going on would call substr with npos,
  // which throws.
  if (first == std::string_view::npos) return text.substr(0, 0);
  auto last = text.find_last_not_of(bytes);
  return text.substr(first, last - first + 1);
}

// Each character takes at least one byte, so the byte length is a limit that never cuts the count
// short.
std::size_t graphemeCount(std::string_view text) { return graphemeCountUpTo(text, text.size()); }

std::size_t graphemeCountUpTo(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  forEachGraphemeEnd(text, limit, [&](std::size_t) { ++count; });
  return count;
}

std::string_view firstGraphemes(std::string_view text, std::size_t count) {
  std::size_t cut = 0;
  // The last end visited wins: for "e" + U+0301 + "x" and a count of 1 that is byte 3. With no
  // visit the cut stays 0 and the result is empty.
  forEachGraphemeEnd(text, count, [&](std::size_t end) { cut = end; });
  return text.substr(0, cut);
}

std::vector<std::string_view> graphemes(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  forEachGraphemeEnd(text, text.size(), [&](std::size_t end) {
    out.push_back(text.substr(start, end - start));
    start = end;
  });
  return out;
}

std::string nfc(std::string_view text) {
  if (!isValidUtf8(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // The instance belongs to ICU and must not be deleted.
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !normalizer) return std::string(text);
  auto normalized = normalizer->normalize(unicode(text), status);
  if (U_FAILURE(status)) return std::string(text);
  return utf8(normalized);
}

std::string lowercaseHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  // Unsigned matters: as a negative char, 0xFF >> 4 would index before the table. 0xAF gives "af".
  for (unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

}  // namespace quarnel::base
