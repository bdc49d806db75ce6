#include "app/platform/internal/old_style_plist.hpp"

#include "base/error.hpp"

namespace quarnel::platform::internal {
namespace {

// Where the listing stops making sense; parseOldStylePlist turns it into no value.
class MalformedPlistError : public Error {
 public:
  using Error::Error;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  nlohmann::json document() {
    auto value = parseValue();
    skipSpace();
    if (at_ != text_.size()) throw MalformedPlistError("trailing characters");
    return value;
  }

 private:
  static bool isBare(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_$+/:.-").find(c) != std::string_view::npos;
  }

  void skipSpace() {
    while (at_ < text_.size()) {
      char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++at_;
      } else if (text_.substr(at_, 2) == "//") {
        auto end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end;
      } else if (text_.substr(at_, 2) == "/*") {
        auto end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) throw MalformedPlistError("unterminated comment");
        at_ = end + 2;
      } else {
        return;
      }
    }
  }

  char peek() {
    skipSpace();
    if (at_ >= text_.size()) throw MalformedPlistError("unexpected end");
    return text_[at_];
  }

  void expect(char c) {
    if (peek() != c) throw MalformedPlistError(std::string("expected ") + c);
    ++at_;
  }

  nlohmann::json parseValue() {
    char c = peek();
    if (c == '{') return parseDictionary();
    if (c == '(') return parseArray();
    if (c == '<') return parseData();
    return parseString();
  }

  nlohmann::json parseDictionary() {
    expect('{');
    auto object = nlohmann::json::object();
    while (peek() != '}') {
      auto key = parseString();
      expect('=');
      object[key.get<std::string>()] = parseValue();
      expect(';');
    }
    ++at_;
    return object;
  }

  nlohmann::json parseArray() {
    expect('(');
    auto array = nlohmann::json::array();
    while (peek() != ')') {
      array.push_back(parseValue());
      if (peek() == ',') ++at_;
      else if (peek() != ')') throw MalformedPlistError("expected , or )");
    }
    ++at_;
    return array;
  }

  nlohmann::json parseData() {
    expect('<');
    std::string hex;
    while (peek() != '>') hex += text_[at_++];
    ++at_;
    return hex;
  }

  nlohmann::json parseString() {
    char c = peek();
    std::string value;
    if (c == '"') {
      ++at_;
      while (true) {
        if (at_ >= text_.size()) throw MalformedPlistError("unterminated string");
        char d = text_[at_++];
        if (d == '"') break;
        if (d != '\\') {
          value += d;
          continue;
        }
        if (at_ >= text_.size()) throw MalformedPlistError("unterminated escape");
        char e = text_[at_++];
        switch (e) {
          case 'n': value += '\n'; break;
          case 't': value += '\t'; break;
          case 'r': value += '\r'; break;
          default: value += e; break;
        }
      }
      return value;
    }
    while (at_ < text_.size() && isBare(text_[at_])) value += text_[at_++];
    if (value.empty()) throw MalformedPlistError("expected a string");
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<nlohmann::json> parseOldStylePlist(std::string_view text) {
  try {
    return Reader(text).document();
  } catch (const MalformedPlistError&) {
    return std::nullopt;
  }
}

}  // namespace quarnel::platform::internal
