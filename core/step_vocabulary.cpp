/*
 * Turns step-type text into enum values, supplies the display labels of step types and commands,
 * and turns a named screen region into a rectangle. Text is lower-cased once and looked up in a
 * flat table of spellings. A region is first split into a vertical and a horizontal band, and the
 * two spans then become an origin and a size. The functions keep no state, and the labels they
 * return are views of string literals, so they stay valid for the whole run.
 */
#include "core/step_vocabulary.hpp"

#include <array>

#include "base/text.hpp"

namespace quarnel::core {
namespace {

// One accepted spelling. The form has to be in lower case, because it is compared with input that
// is already lower-cased; an entry written "runTest" would never match.
struct WireSpelling {
  std::string_view form;
  InteractionType type;
};

// Whole strings are compared, so a synonym such as "assert" needs its own entry beside
// "visualassert". The array size is written out and has to grow with the list.
constexpr std::array<WireSpelling, 14> kWireSpellings{{
    {"tap", InteractionType::tap},
    {"input", InteractionType::input},
    {"keyboardinput", InteractionType::input},
    {"visualassert", InteractionType::visualAssert},
    {"assert", InteractionType::visualAssert},
    {"scroll", InteractionType::scroll},
    {"builtin", InteractionType::builtIn},
    {"delay", InteractionType::delay},
    {"waittoload", InteractionType::waitToLoad},
    {"waituntil", InteractionType::waitToLoad},
    {"drag", InteractionType::drag},
    {"runtest", InteractionType::runTest},
    {"userdefined", InteractionType::userDefined},
    {"reusesteps", InteractionType::reuseSteps},
}};

// A span given by its two ends as fractions of the screen, not by a start and a length.
struct Band {
  double from;
  double to;
};

// Vertical band (the name's first part) crossed with a horizontal band (its suffix).
struct RegionBands {
  Band vertical;
  Band horizontal;
};

constexpr Band kAll{0, 1};
// Leaves out an eighth of the height at the top and another at the bottom.
constexpr Band kContent{0.125, 0.875};
constexpr Band kTop20{0, 0.2};
constexpr Band kBottom15{0.85, 1};
constexpr Band kTop33{0, 0.33};
constexpr Band kBottom33{0.67, 1};
constexpr Band kLeading50{0, 0.5};
constexpr Band kTrailing50{0.5, 1};
// Centred on 0.5, with 0.165 on either side.
constexpr Band kCenter33{0.335, 0.665};

RegionBands bandsOf(RegionOfInterest region) {
  using R = RegionOfInterest;
  // There is no default label, so a compiler that checks enum switches can point out a region
  // added without bands.
  switch (region) {
    case R::all: return {kAll, kAll};
    case R::content: return {kContent, kAll};
    case R::top20: return {kTop20, kAll};
    case R::bottom15: return {kBottom15, kAll};
    case R::top33: return {kTop33, kAll};
    case R::bottom33: return {kBottom33, kAll};
    case R::contentLeading50: return {kContent, kLeading50};
    case R::contentTrailing50: return {kContent, kTrailing50};
    case R::contentCenter33: return {kContent, kCenter33};
    case R::top20Leading50: return {kTop20, kLeading50};
    case R::top20Trailing50: return {kTop20, kTrailing50};
    case R::top20Center33: return {kTop20, kCenter33};
    case R::bottom15Leading50: return {kBottom15, kLeading50};
    case R::bottom15Trailing50: return {kBottom15, kTrailing50};
    case R::bottom15Center33: return {kBottom15, kCenter33};
    case R::top33Leading50: return {kTop33, kLeading50};
    case R::top33Trailing50: return {kTop33, kTrailing50};
    case R::top33Center33: return {kTop33, kCenter33};
    case R::bottom33Leading50: return {kBottom33, kLeading50};
    case R::bottom33Trailing50: return {kBottom33, kTrailing50};
    case R::bottom33Center33: return {kBottom33, kCenter33};
  }
  // Reached only by a value outside the enumeration, which gets the whole screen.
  return {kAll, kAll};
}

}  // namespace

std::optional<InteractionType> interactionTypeFromWire(std::string_view text) {
  // std::tolower is not used: it follows the process locale, and under a Turkish one "I" is not
  // lowered to "i", so "builtIn" itself would not be recognised.
  std::string lowered = base::lowercased(text);
  // An array longer than its initialisers is padded with empty forms. Skipping those keeps empty
  // input from matching one and coming back as a type.
  for (const auto& spelling : kWireSpellings)
    if (!spelling.form.empty() && spelling.form == lowered) return spelling.type;
  return std::nullopt;
}

// These labels are for display and do not read back: delay shows as "WAIT", which
// interactionTypeFromWire does not accept.
std::string_view toolboxChipTitle(InteractionType type) {
  switch (type) {
    case InteractionType::tap: return "TAP";
    case InteractionType::input: return "KEYBOARD TYPE";
    case InteractionType::visualAssert: return "VISUAL ASSERT";
    case InteractionType::scroll: return "SCROLL";
    case InteractionType::builtIn: return "BUILT IN";
    case InteractionType::delay: return "WAIT";
    case InteractionType::waitToLoad: return "WAIT UNTIL";
    case InteractionType::drag: return "DRAG";
    case InteractionType::runTest: return "RUN TEST";
    case InteractionType::userDefined: return "USER DEFINED";
    case InteractionType::reuseSteps: return "REUSE";
  }
  return "";
}

std::string_view title(BuiltInCommand command) {
  switch (command) {
    case BuiltInCommand::none: return "";
    case BuiltInCommand::terminateApplication: return "Terminate Application";
    case BuiltInCommand::openApplication: return "Open Application";
    case BuiltInCommand::openUrl: return "Open URL";
    case BuiltInCommand::goHome: return "Go Home";
    case BuiltInCommand::goBack: return "Go Back";
    case BuiltInCommand::hitReturnKey: return "Hit Return Key";
    case BuiltInCommand::clearText: return "Clear Text";
    case BuiltInCommand::hitBackspaceKey: return "Hit Backspace Key";
    case BuiltInCommand::tapToDismiss: return "Tap to Dismiss";
  }
  return "";
}

std::string_view additionalDetailsPlaceholder(BuiltInCommand command) {
  switch (command) {
    case BuiltInCommand::terminateApplication: return "Application name";
    case BuiltInCommand::openApplication: return "Enter application name";
    case BuiltInCommand::openUrl: return "Enter URL (e.g. https://www.wikipedia.org or $urlParam)";
    case BuiltInCommand::hitBackspaceKey: return "Enter backspace count (e.g. 20)";
    default: return "";
  }
}

// Lists the same four commands that additionalDetailsPlaceholder has a hint for. The two switches
// are separate, so a new command that takes text has to be added to both.
bool needsDescription(BuiltInCommand command) {
  switch (command) {
    case BuiltInCommand::terminateApplication:
    case BuiltInCommand::openApplication:
    case BuiltInCommand::openUrl:
    case BuiltInCommand::hitBackspaceKey: return true;
    default: return false;
  }
}

bool needsAdditionalPrompt(BuiltInCommand command) { return needsDescription(command); }

NormalizedRect normalizedBounds(RegionOfInterest region) {
  // The vertical band comes first here, but the rectangle takes x before y. For contentCenter33,
  // 0.125 to 0.875 down and 0.335 to 0.665 across give x 0.335, y 0.125, width about 0.33 and
  // height 0.75.
  auto [vertical, horizontal] = bandsOf(region);
  return {horizontal.from, vertical.from, horizontal.to - horizontal.from, vertical.to - vertical.from};
}

}  // namespace quarnel::core
