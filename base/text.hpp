// Text rules every module shares, the same in every locale: case mapping and case-insensitive
// comparison by Unicode's full rules, trimming, user-perceived characters (graphemes) and NFC.
// ICU does the work; it stays out of this header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::base {

// Full Unicode lower-casing in the root locale ("ẞ" becomes "ß", final sigma as everywhere).
// Bytes that are not UTF-8 come back as they were, so a name never turns into replacement
// characters.
std::string lowercased(std::string_view text);

// Full Unicode upper-casing in the root locale ("ß" becomes "SS"); bytes that are not UTF-8
// come back as they were.
std::string uppercased(std::string_view text);

// Only "A" to "Z" lowered, every other byte kept: for the output of tools, whose keywords are
// ASCII and whose other bytes must survive as they are.
std::string lowercasedAscii(std::string_view text);

// Whether two texts are equal once letter case is ignored (full case folding, locale-free:
// "Straße" equals "STRASSE").
bool equalIgnoringCase(std::string_view a, std::string_view b);

// What trimming removes at either end.
enum class TrimSet {
  // White space and line breaks in the Unicode sense: what people and models type, also
  // no-break and ideographic spaces.
  whitespaceAndNewlines,
  // The same without the line breaks: tab and the space separators only.
  whitespace,
  // " \t\r\n\v\f": what command-line tools print around their answers.
  asciiWhitespace,
};

// `text` without the characters of `set` at either end. Bytes that do not decode are never
// trimmed.
std::string_view trimmed(std::string_view text, TrimSet set = TrimSet::whitespaceAndNewlines);

// `text` without any of the bytes in `bytes` at either end.
std::string_view trimmedBytes(std::string_view text, std::string_view bytes);

// The number of user-perceived characters (grapheme clusters): a letter with its accents, a
// flag or a family emoji counts once. A byte that is not UTF-8 counts as one.
std::size_t graphemeCount(std::string_view text);

// The same, but counting stops at `limit`: for long texts that are only checked against one.
std::size_t graphemeCountUpTo(std::string_view text, std::size_t limit);

// The first `count` user-perceived characters of `text` (all of it when it has no more); a cut
// never splits a character, and the bytes kept are the original ones.
std::string_view firstGraphemes(std::string_view text, std::size_t count);

// Each user-perceived character of `text`, in order.
std::vector<std::string_view> graphemes(std::string_view text);

// The canonical composition (NFC) of `text`; bytes that are not UTF-8 come back as they were.
std::string nfc(std::string_view text);

// Each byte as two lower-case hexadecimal digits (digests and signatures as their wires write
// them).
std::string lowercaseHex(std::string_view bytes);

}  // namespace quarnel::base
