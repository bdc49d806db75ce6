/*
 * Turns a step into the text under its title in two stages. First the interaction's kind picks a
 * helper that writes inline markdown from the prompt and settings, with a hint to edit or drop the
 * step when there is nothing to describe. Then a small recursive renderer turns such markdown into
 * the HTML subset that rich text draws. Both the renderer and the verbatim fallback pass their
 * characters through one escaping function, so markup characters and spaces come out alike.
 */
#include "app/ui/editor/step_description.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "app/model/action_interactions.hpp"
#include "app/model/number_text.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "base/utf8.hpp"
#include "base/text.hpp"
#include "core/enum_cases.hpp"

namespace quarnel::ui::editor {
namespace {

using model::InteractionKind;

std::string trimmedText(const std::string& text) { return std::string(base::trimmed(text)); }

// A whole decimal integer with an optional sign ("+3" is three); anything else, or one out of
// the 64-bit range, is none.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  // The parser used below takes a minus sign but no plus, so the plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Parsing stops at the first character that doesn't fit, so "3x" yields 3 with the end not
  // reached and is refused. A number too large for the type sets the error.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::string builtInText(const model::BuiltInInteraction& step) {
  using core::BuiltInCommand;
  const std::string& prompt = step.prompt();
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a command is added.
  switch (step.command()) {
    case BuiltInCommand::terminateApplication: {
      const auto name = trimmedText(prompt);
      // A prompt that only repeats the command's own title, in any letter case, counts as no name;
      // otherwise the card would read "Terminate `Terminate Application` application".
      if (name.empty() || base::lowercased(name) == "terminate application") return "Terminate Application";
      return "Terminate `" + name + "` application";
    }
    case BuiltInCommand::openApplication: return "Open `" + prompt + "` application";
    case BuiltInCommand::openUrl: {
      const auto url = trimmedText(prompt);
      return url.empty() ? std::string("Open URL") : "Open URL `" + url + "`";
    }
    case BuiltInCommand::goHome: return "Go Home";
    case BuiltInCommand::hitReturnKey: return "Hit Return Key";
    case BuiltInCommand::clearText: return "Clear focused text";
    case BuiltInCommand::hitBackspaceKey: {
      // An empty or unreadable prompt counts as one press, and so does zero or a negative number:
      // "5" gives ×5, while "", "abc" and "-3" give ×1.
      const auto count = wholeNumber(base::trimmed(prompt)).value_or(1);
      return "Hit Backspace Key \u00d7" + std::to_string(count < 2 ? 1 : count);
    }
    case BuiltInCommand::none:
    case BuiltInCommand::goBack:
    case BuiltInCommand::tapToDismiss: return prompt;
  }
  return prompt;
}

std::string tapText(const model::TapInteraction& step) {
  std::string text = step.prompt();
  // Either branch leaves one blank line after the prompt; the condition, when there is one, takes
  // a line of its own before the region.
  if (!step.until().empty()) text += "\n\n***RUC:*** " + step.until() + "\n";
  else text += "\n\n";
  text += "***ROI:*** " + std::string(core::rawValue(step.regionOfInterest()));
  text += "\n***TAP COUNT:*** " + std::to_string(step.tapCount());
  return text;
}

std::string scrollText(const model::ScrollInteraction& step) {
  return step.prompt() + " ***UNTIL*** " + step.until() +                       //
         "\n\n***DIRECTION:*** " + std::string(core::rawValue(step.direction())) +  //
         "\n\n***SPEED:*** " + std::string(core::rawValue(step.speed())) +          //
         "\n\n***ROI:*** " + std::string(core::rawValue(step.regionOfInterest()));
}

std::string waitText(const model::WaitToLoadInteraction& step) {
  std::string text;
  // A condition of nothing but blanks is left out with its label, so the text then starts with the
  // seconds.
  if (const auto until = trimmedText(step.until()); !until.empty()) text = "***UNTIL*** " + until + "\n\n";
  return text + model::doubleDescription(step.totalSeconds()) + " total seconds";
}

std::string dragText(const model::DragInteraction& step) {
  const std::string duration = "\n\n***DURATION:*** " + model::doubleDescription(step.duration()) + "s";
  // Hardcoded drags are described by their two points and the duration alone; the descriptions,
  // condition and region below belong to the other mode.
  if (step.mode() == core::DragMode::hardcoded)
    return "***FROM*** " + formatPoint(step.from()) + " ***TO*** " + formatPoint(step.to()) + duration;
  std::string text = "***WHAT:*** " + step.what();
  if (!step.fromDescription().empty()) text += "\n***FROM:*** " + step.fromDescription();
  text += "\n***TO:*** " + step.toDescription();
  if (!step.until().empty()) text += "\n***UNTIL*** " + step.until();
  return text + duration + "\n***ROI:*** " + std::string(core::rawValue(step.regionOfInterest()));
}

std::string userDefinedText(const model::UserDefinedInteraction& step) {
  std::string text = "Run '" + step.originalTemplateName().value_or("User Defined") + "'";
  if (step.isModified()) text += " *(modified)*";
  text += "\n\n***STEPS:*** " + std::to_string(step.embeddedItems().size());
  // The parameter line is left out when there are none, while the step count is shown even at
  // zero.
  if (const auto names = step.parameterNames(); !names.empty()) text += "\n***PARAMS:*** " + std::to_string(names.size());
  return text;
}

}  // namespace

std::string formatPoint(const std::optional<base::NormalizedPoint>& point) {
  if (!point) return "?";
  // The formatted print cuts what doesn't fit the buffer instead of writing past it. A point at
  // 0.256 and 0.5 gives "(0.26, 0.50)".
  char text[64];
  std::snprintf(text, sizeof text, "(%.2f, %.2f)", point->x, point->y);
  return text;
}

// The casts are unchecked and rely on kind() naming the object's real class; a kind returned by
// the wrong class would make them undefined behaviour. A new kind needs a case with its matching
// class.
std::string stepHelpText(const model::Interaction& interaction) {
  switch (interaction.kind()) {
    case InteractionKind::runTest: {
      const auto& step = static_cast<const model::RunTestInteraction&>(interaction);
      // The count shows only from two runs on: a count of 3 appends " ×3", a count of 1 leaves the
      // prompt bare.
      return step.runCount() < 2 ? step.prompt() : step.prompt() + " \u00d7" + std::to_string(step.runCount());
    }
    case InteractionKind::visualAssert:
    case InteractionKind::delay: return interaction.prompt();
    case InteractionKind::tap: return tapText(static_cast<const model::TapInteraction&>(interaction));
    case InteractionKind::scroll: return scrollText(static_cast<const model::ScrollInteraction&>(interaction));
    case InteractionKind::builtIn: return builtInText(static_cast<const model::BuiltInInteraction&>(interaction));
    case InteractionKind::input: return "\"" + interaction.prompt() + "\"";
    case InteractionKind::waitToLoad: return waitText(static_cast<const model::WaitToLoadInteraction&>(interaction));
    case InteractionKind::drag: return dragText(static_cast<const model::DragInteraction&>(interaction));
    case InteractionKind::userDefined:
      return userDefinedText(static_cast<const model::UserDefinedInteraction&>(interaction));
    case InteractionKind::logicalCondition:
      return static_cast<const model::LogicalConditionInteraction&>(interaction).summary();
    case InteractionKind::reuseSteps:
    case InteractionKind::explorationReasoning:
    case InteractionKind::healingAnnotation: return {};
  }
  return {};
}

std::string stepDescriptionMarkdown(const model::ToolboxItem& step) {
  if (const auto& interaction = step.interaction()) {
    // Built-in steps are judged by their finished text, not by their prompt, because commands such
    // as "Go Home" have a text without any prompt. For the other kinds an empty prompt leads to
    // the hint, as does a step without an interaction.
    if (interaction->kind() == InteractionKind::builtIn) {
      if (auto text = stepHelpText(*interaction); !text.empty()) return text;
    } else if (!interaction->prompt().empty()) {
      return stepHelpText(*interaction);
    }
  }
  return std::string(step.isPartOfTest() ? editorLooks().emptyPromptInTest : editorLooks().emptyPromptOfTile);
}

namespace {

// One character of text as rich text shows it: markup characters escaped, a line break a break,
// and a space that follows a space (or starts a line) a non-breaking one, so runs of spaces keep
// their width.
void appendEscaped(std::string& out, char c, char previous) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\n': out += "<br>"; return;
    case ' ':
      out += (previous == ' ' || previous == '\n' || previous == '\0') ? "&nbsp;" : " ";
      return;
    default: out += c;
  }
}

// The range test comes first, so bytes beyond ASCII are never punctuation. A backslash before one
// of these is dropped and the character shown plainly; before a letter the backslash itself stays.
bool isAsciiPunctuation(char c) { return c >= '!' && c <= '~' && !std::isalnum(static_cast<unsigned char>(c)); }

// Renders index ranges of one text that it views without owning, so the text must outlive it. The
// span methods share a contract: on success they append their HTML and move the position past the
// closing delimiter; on failure they change neither, so that render can print the character as
// typed and go on.
class InlineRenderer {
 public:
  explicit InlineRenderer(std::string_view text) : text_(text) {}

  std::string render(std::size_t from, std::size_t to) {
    std::string out;
    char previous = '\0';
    // When a span fails, only one character is printed and the rest of its run is tried again. In
    // "**a*" the pair finds no equal closer, so the first star shows as typed and the second opens
    // an italic "a".
    for (std::size_t at = from; at < to;) {
      const char c = text_[at];
      if (c == '\\' && at + 1 < to && isAsciiPunctuation(text_[at + 1])) {
        appendEscaped(out, text_[at + 1], previous);
        previous = text_[at + 1];
        at += 2;
        continue;
      }
      // After a span the next space is an ordinary one.
      if ((c == '`' && code(out, at, to)) || ((c == '*' || c == '_') && emphasis(out, at, to)) ||
          (c == '[' && link(out, at, to))) {
        previous = 'x';
        continue;
      }
      appendEscaped(out, c, previous);
      previous = c;
      ++at;
    }
    return out;
  }

 private:
  std::size_t runLength(std::size_t at, std::size_t to, char c) const {
    std::size_t end = at;
    while (end < to && text_[end] == c) ++end;
    return end - at;
  }

  // `code`: shown as typed, in the fixed font.
  bool code(std::string& out, std::size_t& at, std::size_t to) {
    const std::size_t ticks = runLength(at, to, '`');
    // Only a run of the same length closes the span, so two backticks can enclose a single one.
    // Runs of other lengths are skipped whole, lest their tail be taken for a closer.
    for (std::size_t close = at + ticks; close < to;) {
      const std::size_t run = runLength(close, to, '`');
      if (run == ticks) {
        out += "<code>";
        char previous = '\0';
        for (std::size_t i = at + ticks; i < close; ++i) {
          // The inside is escaped but not rendered, so stars, brackets and backslashes in code
          // stay literal.
          appendEscaped(out, text_[i], previous);
          previous = text_[i];
        }
        out += "</code>";
        at = close + run;
        return true;
      }
      close += run == 0 ? 1 : run;
    }
    return false;
  }

  // A run of one to three delimiters that opens before a non-space and closes with the same run
  // after a non-space on the same line's text; the inside is rendered in turn.
  bool emphasis(std::string& out, std::size_t& at, std::size_t to) {
    const char c = text_[at];
    const std::size_t run = runLength(at, to, c);
    // The length limit also keeps the run a valid index into the tag tables below. Stars with a
    // space after them, as in "2 * 3", stay as typed.
    if (run > 3 || at + run >= to || std::isspace(static_cast<unsigned char>(text_[at + run]))) return false;
    // `_` inside a word is a letter of it (snake_case names stay as typed).
    if (c == '_' && at > 0 && std::isalnum(static_cast<unsigned char>(text_[at - 1]))) return false;
    // The opening run was counted to its end, so the first character here is no delimiter and a
    // match always encloses at least one character.
    for (std::size_t close = at + run; close < to; ++close) {
      if (text_[close] != c) continue;
      const std::size_t closing = runLength(close, to, c);
      const bool afterText = !std::isspace(static_cast<unsigned char>(text_[close - 1]));
      // An underscore closes only at the end of a word: in "_a_b_" the middle one is followed by a
      // letter, so the span runs on to the last.
      const bool wordEnds = c != '_' || close + closing >= to || !std::isalnum(static_cast<unsigned char>(text_[close + closing]));
      if (closing == run && afterText && wordEnds) {
        static constexpr const char* kOpen[] = {"", "<i>", "<b>", "<b><i>"};
        static constexpr const char* kClose[] = {"", "</i>", "</b>", "</i></b>"};
        out += kOpen[run];
        out += render(at + run, close);
        out += kClose[run];
        at = close + closing;
        return true;
      }
      // Skips the rest of a run that didn't close; the loop's own increment makes up the last
      // step.
      close += closing - 1;
    }
    return false;
  }

  // [text](destination): the text rendered, the destination kept for the link.
  bool link(std::string& out, std::size_t& at, std::size_t to) {
    const std::size_t closeText = text_.find(']', at + 1);
    // The search runs over the whole text, so a bracket found outside the range being rendered has
    // to be refused here, as is one without a parenthesis right after it.
    if (closeText == std::string_view::npos || closeText + 1 >= to || text_[closeText + 1] != '(') return false;
    const std::size_t closeUrl = text_.find(')', closeText + 2);
    if (closeUrl == std::string_view::npos || closeUrl >= to) return false;
    const auto url = text_.substr(closeText + 2, closeUrl - closeText - 2);
    if (url.find_first_of(" \n") != std::string_view::npos) return false;
    out += "<a href=\"";
    // Escaping the quote keeps it from ending the attribute. Spaces and breaks were refused above,
    // so none is turned into a non-breaking space or a tag inside the destination.
    for (char u : url) appendEscaped(out, u, 'x');
    out += "\">";
    out += render(at + 1, closeText);
    out += "</a>";
    at = closeUrl + 1;
    return true;
  }

  std::string_view text_;
};

}  // namespace

std::optional<std::string> inlineMarkdownHtml(std::string_view markdown) {
  // Checked once for the whole text, before rendering starts; no partial HTML is returned.
  if (!base::isValidUtf8(markdown)) return std::nullopt;
  return InlineRenderer(markdown).render(0, markdown.size());
}

// Takes any bytes, valid UTF-8 or not, since it serves as the fallback when the markdown is
// refused. Stars, backticks and brackets come out as typed.
std::string verbatimHtml(std::string_view text) {
  std::string out;
  char previous = '\0';
  for (char c : text) {
    appendEscaped(out, c, previous);
    previous = c;
  }
  return out;
}

}  // namespace quarnel::ui::editor
