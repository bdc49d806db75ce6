#include "app/shell/inline_markdown.hpp"

#include <cctype>

namespace quarnel::shell {
namespace {

bool isPunctuation(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

void appendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::size_t runLength(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] == text[at]) ++end;
  return end - at;
}

// The end of the code span opening at `at` (the index after its closing run), or npos.
std::size_t codeSpanEnd(std::string_view text, std::size_t at) {
  const std::size_t run = runLength(text, at);
  for (std::size_t i = at + run; i < text.size();) {
    if (text[i] != '`') {
      ++i;
      continue;
    }
    const std::size_t closing = runLength(text, i);
    if (closing == run) return i + run;
    i += closing;
  }
  return std::string_view::npos;
}

// Where `delimiter` closes the span it opened just before `from`, or npos: a closing run follows
// a non-space, is exactly the delimiter (not part of a longer run of its character), and for
// underscores ends a word. Code spans and escaped characters in between close nothing.
std::size_t closerOf(std::string_view text, std::size_t from, std::string_view delimiter) {
  const char mark = delimiter.front();
  for (std::size_t i = from; i < text.size();) {
    const char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '`') {
      const std::size_t end = codeSpanEnd(text, i);
      i = end == std::string_view::npos ? i + runLength(text, i) : end;
      continue;
    }
    if (c != mark) {
      ++i;
      continue;
    }
    const std::size_t run = runLength(text, i);
    const bool fits = run == delimiter.size() && i > from && !isSpace(text[i - 1]) &&
                      (mark != '_' || i + run >= text.size() || !isWordCharacter(text[i + run]));
    if (fits) return i;
    i += run;
  }
  return std::string_view::npos;
}

// The index of the `]` that closes the bracket opened at `at`, or npos.
std::size_t bracketEnd(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '[') {
      ++depth;
    } else if (text[i] == ']' && --depth == 0) {
      return i;
    } else if (text[i] == '\n') {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// A link opens with the desktop's default handler, and the notes come from the update feed: only
// web pages and mail addresses are links, never a file, a program's own scheme or a script.
bool hasOpenableScheme(std::string_view target) {
  for (std::string_view scheme : {"https://", "http://", "mailto:"}) {
    if (target.size() <= scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(target[i])) == scheme[i];
    if (same) return true;
  }
  return false;
}

bool isAutolink(std::string_view target) {
  if (!hasOpenableScheme(target)) return false;
  for (char c : target)
    if (isSpace(c) || c == '<') return false;
  return true;
}

void appendLink(std::string& out, std::string_view target, const std::string& label) {
  out += "<a href=\"";
  appendEscaped(out, target);
  out += "\">";
  out += label;
  out += "</a>";
}

std::string render(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && isPunctuation(text[i + 1])) {
      appendEscaped(out, text.substr(i + 1, 1));
      i += 2;
      continue;
    }
    if (c == '`') {
      const std::size_t run = runLength(text, i);
      const std::size_t end = codeSpanEnd(text, i);
      if (end == std::string_view::npos) {
        appendEscaped(out, text.substr(i, run));
        i += run;
        continue;
      }
      std::string_view code = text.substr(i + run, end - run - i - run);
      // One space either side lets a span start or end with a backtick.
      if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ') code = code.substr(1, code.size() - 2);
      out += "<code>";
      appendEscaped(out, code);
      out += "</code>";
      i = end;
      continue;
    }
    if (c == '[') {
      const std::size_t close = bracketEnd(text, i);
      if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
        const std::size_t paren = text.find(')', close + 2);
        const std::size_t line = text.find('\n', close + 2);
        if (paren != std::string_view::npos && (line == std::string_view::npos || paren < line)) {
          std::string_view target = text.substr(close + 2, paren - close - 2);
          while (!target.empty() && isSpace(target.front())) target.remove_prefix(1);
          while (!target.empty() && isSpace(target.back())) target.remove_suffix(1);
          if (!target.empty() && target.find(' ') == std::string_view::npos) {
            const std::string label = render(text.substr(i + 1, close - i - 1));
            // A target that is no web page or mail address leaves its label as plain text.
            if (hasOpenableScheme(target)) appendLink(out, target, label);
            else out += label;
            i = paren + 1;
            continue;
          }
        }
      }
    }
    if (c == '<') {
      const std::size_t close = text.find('>', i + 1);
      if (close != std::string_view::npos && isAutolink(text.substr(i + 1, close - i - 1))) {
        std::string label;
        appendEscaped(label, text.substr(i + 1, close - i - 1));
        appendLink(out, text.substr(i + 1, close - i - 1), label);
        i = close + 1;
        continue;
      }
    }
    if (c == '*' || c == '_' || c == '~') {
      const std::size_t run = runLength(text, i);
      // "~~" strikes through; a doubled "*" or "_" is strong, a single one emphasis.
      const std::size_t width = c == '~' ? 2 : (run >= 2 ? 2 : 1);
      const char* tag = c == '~' ? "s" : (width == 2 ? "b" : "i");
      const std::size_t inner = i + width;
      const bool opens = (c != '~' || run == 2) && inner < text.size() && !isSpace(text[inner]) &&
                         (c != '_' || i == 0 || !isWordCharacter(text[i - 1]));
      const std::size_t closer = opens ? closerOf(text, inner, text.substr(i, width)) : std::string_view::npos;
      if (closer != std::string_view::npos) {
        out += std::string("<") + tag + ">";
        out += render(text.substr(inner, closer - inner));
        out += std::string("</") + tag + ">";
        i = closer + width;
        continue;
      }
      appendEscaped(out, text.substr(i, run));
      i += run;
      continue;
    }
    appendEscaped(out, text.substr(i, 1));
    ++i;
  }
  return out;
}

}  // namespace

bool isOpenableReleaseNotesLink(std::string_view target) { return isAutolink(target); }

std::string inlineMarkdownRichText(std::string_view markdown) {
  return "<p style=\"white-space:pre-wrap; margin:0\">" + render(markdown) + "</p>";
}

}  // namespace quarnel::shell
