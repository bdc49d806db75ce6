#include "app/ui/account/password_policy.hpp"

#include "base/text.hpp"

namespace quarnel::ui::account {
namespace password_policy {
namespace {

// A character counts only when it is a single ASCII byte: a digit followed by a combining mark
// is one character of two scalars and is neither a digit nor a letter.
template <typename Test>
bool anyAsciiCharacter(std::string_view password, Test test) {
  for (auto character : base::graphemes(password)) {
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 128 && test(character[0])) return true;
  }
  return false;
}

}  // namespace

bool hasMinimumLength(std::string_view password) { return base::graphemeCountUpTo(password, 8) >= 8; }

bool hasDigit(std::string_view password) {
  return anyAsciiCharacter(password, [](char c) { return c >= '0' && c <= '9'; });
}

bool hasLowercase(std::string_view password) {
  return anyAsciiCharacter(password, [](char c) { return c >= 'a' && c <= 'z'; });
}

const std::vector<Requirement>& requirements() {
  static const std::vector<Requirement> list{{"length", "At least 8 characters", &hasMinimumLength},
                                             {"digit", "At least one number", &hasDigit},
                                             {"lowercase", "At least one lowercase letter", &hasLowercase}};
  return list;
}

bool isSatisfied(std::string_view password) {
  for (const auto& requirement : requirements())
    if (!requirement.isMet(password)) return false;
  return true;
}

}  // namespace password_policy

// The search for the pattern, written out so that a long pasted text costs one pass and no
// regular-expression recursion: some "@" with a local-part character just before it, followed
// by a run of domain characters that holds a "." (not first) followed by two ASCII letters.
// Since {2,64} is met by the first two letters, that is exactly where the pattern matches.
bool containsEmailAddress(std::string_view text) {
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isLocal = [&](char c) { return isLetter(c) || isDigit(c) || std::string_view("._%+-").find(c) != std::string_view::npos; };
  auto isDomain = [&](char c) { return isLetter(c) || isDigit(c) || c == '.' || c == '-'; };
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at == 0 || !isLocal(text[at - 1])) continue;
    std::size_t end = at + 1;
    while (end < text.size() && isDomain(text[end])) ++end;
    for (std::size_t dot = at + 2; dot + 2 < end; ++dot) {
      if (text[dot] == '.' && isLetter(text[dot + 1]) && isLetter(text[dot + 2])) return true;
    }
  }
  return false;
}

}  // namespace quarnel::ui::account
