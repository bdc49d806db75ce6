#include "core/healing_toolbox.hpp"

#include <string_view>

#include "core/step_vocabulary.hpp"

namespace quarnel::core {
namespace {

// A rule of 52 heavy horizontal box-drawing characters (U+2501).
std::string rule() {
  std::string out;
  for (int i = 0; i < 52; ++i) out += "\u2501";
  return out;
}

std::string typeHeading(InteractionType type) {
  return std::string("\u25B8 type: \"") + std::string(rawValue(type)) + "\"\n";
}

std::string name(BuiltInCommand command) { return std::string(rawValue(command)); }
std::string name(RegionOfInterest region) { return std::string(rawValue(region)); }

// The names stand in a column of 21 characters after a four-space indent; a rule's further
// lines start under its first character.
constexpr std::size_t kCommandColumn = 21;
const std::string kRuleContinuation(4 + kCommandColumn + 2, ' ');

std::string commandRule(BuiltInCommand command, std::string_view text) {
  std::string label = name(command);
  if (label.size() < kCommandColumn) label.append(kCommandColumn - label.size(), ' ');
  std::string out = "    " + label + "\u2192 ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += kRuleContinuation;
  }
  return out + "\n";
}

std::string pieceOne() {
  return "QUARNEL HEALING TOOLBOX\n" + rule() + "\n" +
         "You MUST ONLY emit healingSteps using these four types.\n"
         "Field names and enum values match Quarnel MCP create_test (same RegionOfInterest).\n" +
         typeHeading(InteractionType::builtIn) +
         "  Required field: command \u2014 must be exactly one of:\n"
         "    ";
}

std::string pieceTwo() {
  using C = BuiltInCommand;
  const std::string emptyDescription = "leave \"description\" empty";
  return "\n  Per-command description rules:\n" +
         commandRule(C::openApplication,
                     "put the visible app name as shown on the home screen, e.g. \"Settings\" or \"Camera\";\n"
                     "never a bundle identifier \u2014 Quarnel matches it the same way as the MCP create_test tool") +
         commandRule(C::terminateApplication, emptyDescription) + commandRule(C::goHome, emptyDescription) +
         commandRule(C::goBack, emptyDescription + " (the Android back gesture)") +
         commandRule(C::tapToDismiss, emptyDescription) + commandRule(C::hitReturnKey, emptyDescription) +
         commandRule(C::clearText, emptyDescription) +
         commandRule(C::hitBackspaceKey,
                     "put the number of characters to delete as a number in \"description\", e.g. \"5\"") +
         "\n" + typeHeading(InteractionType::tap) +
         "  description: what to tap, with the exact UI text wrapped in single quotes,\n"
         "    e.g. \"Tap the 'Continue' button\" or \"Tap 'Settings' in the tab bar\"\n"
         "  tapCount: integer, default 1\n"
         "  regionOfInterest: optional \u2014 one of [ ";
}

std::string pieceThree() {
  return " ].\n"
         "    Omit it, or use the tightest region that surely holds the target: e.g. " +
         name(RegionOfInterest::top20) + " for navigation bar buttons, " + name(RegionOfInterest::content) +
         " for alerts.\n"
         "  until: optional \u2014 a yes/no visual condition. When set, Quarnel taps again, tapCount taps per round,\n"
         "    until the condition holds. Only for steppers and incrementers; omit it for a single tap.\n"
         "\n" +
         typeHeading(InteractionType::scroll) +
         "  description: a short noun phrase naming the list or area being scrolled \u2014 not the target item,\n"
         "    and not a sentence about the action.\n"
         "    Good: \"settings list\", \"product grid\", \"chat history\", \"contacts list\", \"photo gallery\",\n"
         "          \"order summary\"\n"
         "    Bad:  \"scroll down to find Privacy\" (a sentence about the action), \"Privacy\" (the target itself),\n"
         "          \"3 times\" (neither a list nor a stop condition)\n"
         "  until: REQUIRED \u2014 a yes/no visual question that becomes true once the target is visible.\n"
         "    It is the stop signal: without it the scroll runs to a fixed maximum of attempts and overshoots\n"
         "    or undershoots.\n"
         "    Good: \"Is the 'Privacy' row visible?\", \"Is the 'Checkout' button visible?\",\n"
         "          \"Is the 'Terms of Service' link shown?\"\n"
         "    Bad:  \"\" (empty), \"Privacy\" (not a question or condition), \"scroll down\" (describes the action,\n"
         "          not the visible state)\n"
         "  regionOfInterest: optional \u2014 one of [ ";
}

std::string pieceFour() {
  return " ]\n"
         "    Leave it out for Quarnel's default behaviour.\n"
         "  Direction and speed are not healing fields: Quarnel always scrolls with adaptive automatic direction\n"
         "    and speed, chosen from the current frame and the `until` signal. Give only the list (description)\n"
         "    and when to stop (until).\n"
         "\n" +
         typeHeading(InteractionType::delay) +
         "  seconds: number of seconds to pause, e.g. 1.5\n" + rule();
}

}  // namespace

std::string HealingToolboxPrompt::make() {
  const std::string regions = joinedRawNames<RegionOfInterest>(" | ");
  return pieceOne() + joinedRawNames<BuiltInCommand>(" | ") + pieceTwo() + regions + pieceThree() + regions + pieceFour();
}

}  // namespace quarnel::core
