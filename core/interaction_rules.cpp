// The test validator's rules inside one step: its type, its description and its parameters.
// The same rules apply to top-level steps and to branch children.
#include <charconv>
#include <cstdint>
#include <system_error>

#include "core/internal/validator_text.hpp"
#include "core/test_validator.hpp"

namespace quarnel::core {
namespace {

using validator::error;
using validator::isAbsentOrBlank;
using validator::isBlank;
using validator::isEmpty;
using Code = ValidationIssue::Code;
using Parameters = std::map<std::string, AnyCodable>;

// Shown to agents as what an openUrl step's description holds, and offered as the fix.
constexpr std::string_view kExampleWebAddress = "https://example.com";

// The member `key` of the step's parameters, whatever its JSON value (null included).
const AnyCodable* parameter(const TestValidator::AgentInteraction& step, std::string_view key) {
  // Null means that the step has no parameters at all or lacks this key. Otherwise the pointer
  // leads into the step's own map and is valid only as long as the step lives unchanged.
  if (!step.parameters) return nullptr;
  // The map's default ordering takes no std::string_view in find, hence the temporary string.
  auto found = step.parameters->find(std::string(key));
  return found == step.parameters->end() ? nullptr : &found->second;
}

// A key whose value is JSON null counts as present, since only the lookup decides.
bool isPresent(const TestValidator::AgentInteraction& step, std::string_view key) {
  return parameter(step, key) != nullptr;
}

// A missing key and a value that as<std::string>() does not give as text both come back as null.
// Callers cannot tell them apart and treat them alike.
const std::string* stringParameter(const TestValidator::AgentInteraction& step, std::string_view key) {
  const AnyCodable* value = parameter(step, key);
  return value ? value->as<std::string>() : nullptr;
}

bool isObjectParameter(const TestValidator::AgentInteraction& step, std::string_view key) {
  const AnyCodable* value = parameter(step, key);
  return value && value->as<AnyCodable::Map>() != nullptr;
}

// The seven quote characters an agent may put around on-screen text: ' ` " and the
// typographic ‘ ’ “ ”. A single one anywhere is enough; they need not pair up.
bool containsQuoteCharacter(std::string_view text) {
  // These three are single bytes, so one byte-wise search covers them. An apostrophe counts as
  // well: "the user's name" passes.
  if (text.find_first_of("'`\"") != std::string_view::npos) return true;
  // In UTF-8 each of these takes three bytes and has to be searched as a whole. A byte-wise
  // find_first_of would also hit characters that share a byte with them, such as the ellipsis,
  // which starts with the same two.
  for (std::string_view quote : {"\u2018", "\u2019", "\u201C", "\u201D"})
    if (text.find(quote) != std::string_view::npos) return true;
  return false;
}

// A whole number greater than zero: after trimming, an optional single sign and one or more
// ASCII digits, nothing else, within the signed 64-bit range.
bool isPositiveCount(std::string_view description) {
  // Examples: " +5 " is trimmed, loses its sign and gives 5, so it is accepted; "0" fails the last
  // test; "-5" parses as 5 but is refused through the negative flag.
  std::string_view text = base::trimmed(description);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Catches blank descriptions and a lone sign.
  if (text.empty()) return false;
  // Has to come before from_chars, which accepts a minus sign of its own: "+-5" still holds "-5"
  // here and is refused by this loop.
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // Parsed without its sign, so a negative count is refused whatever its size; the largest
  // positive value is the bound, -2^63 needs no special case.
  std::int64_t value = 0;
  // A digit string beyond the 64-bit range, such as 9223372036854775808, sets failure and is
  // refused, not wrapped or clamped.
  auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size()) return false;
  return !negative && value > 0;
}

}  // namespace

// Applies the rules of one step's type and appends what it finds to `into`, leaving earlier
// entries alone. `path` locates the step, and the member at fault is added to it. The platform
// matters only to the builtIn rules.
void TestValidator::validateInteraction(const AgentInteraction& step, AgentTargetPlatform platform,
                                        const std::string& path, Issues& into) {
  // An unknown type yields a single issue, because without a type there is no rule set to apply to
  // the rest of the step.
  auto type = interactionTypeFromWire(step.type);
  if (!type) {
    into.push_back(error(Code::unknownInteractionType, path + ".type",
                         "Unknown interaction type '" + step.type +
                             "'. Valid types: " + validator::joinedRawNames<InteractionType>() + "."));
    return;
  }
  // There is no default label, so a compiler that warns about unhandled enumerators can point to a
  // new type. Without a case of its own, such a type would pass without any issue.
  switch (*type) {
    // Both types share one rule; the type is handed on so that the message starts with the right
    // wire name.
    case InteractionType::tap:
    case InteractionType::visualAssert: validateQuotedUiText(step, *type, path, into); return;
    case InteractionType::input:
      if (isBlank(step.description))
        into.push_back(error(Code::emptyInputText, path + ".description",
                             "input.description is the literal text to type and must be non-empty. Use "
                             "[[random(N)]] / [[randomDigits(N)]] markers for unique values."));
      return;
    case InteractionType::scroll: validateScrollParams(step, path, into); return;
    case InteractionType::builtIn: validateBuiltIn(step, platform, path, into); return;
    case InteractionType::delay: validateDelayParams(step, path, into); return;
    case InteractionType::waitToLoad: validateWaitToLoadParams(step, path, into); return;
    case InteractionType::drag: validateDragParams(step, path, into); return;
    case InteractionType::runTest:
      // Either reference is enough, so an issue arises only when both are missing. It is then
      // placed on the name, although an id would settle it as well.
      if (isAbsentOrBlank(step.referencedTestName) && isEmpty(step.referencedTestId))
        into.push_back(error(Code::missingRequiredField, path + ".referencedTestName",
                             "runTest requires either 'referencedTestName' or 'referencedTestId'."));
      return;
    case InteractionType::userDefined:
      if (isAbsentOrBlank(step.udiName))
        into.push_back(error(Code::missingRequiredField, path + ".udiName",
                             "userDefined requires 'udiName' — the name of an existing user-defined interaction "
                             "(see describe_project's userDefinedInteractions)."));
      return;
    case InteractionType::reuseSteps:
      // No return follows, so a step lacking both its source test and "fromStep" gets both issues
      // in one pass.
      if (isAbsentOrBlank(step.referencedTestName) && isEmpty(step.referencedTestId))
        into.push_back(error(Code::missingRequiredField, path + ".referencedTestName",
                             "reuseSteps requires 'referencedTestName' or 'referencedTestId' — the source test to "
                             "clone steps from."));
      // The return inside is needed because the range checks below dereference fromStep.
      if (!step.fromStep) {
        into.push_back(error(Code::missingRequiredField, path + ".fromStep",
                             "reuseSteps requires 'fromStep' (0-based index into the source test's steps, as "
                             "listed by describe_project)."));
        return;
      }
      if (*step.fromStep < 0)
        into.push_back(error(Code::invalidParameterType, path + ".fromStep", "fromStep must be >= 0."));
      // Equal values are allowed: 3 to 3 passes, 3 to 2 is reported. An upper bound is not
      // checked, as the source test's steps are not consulted here. Both range issues can occur
      // together, for example with -1 and -2.
      if (step.toStep && *step.toStep < *step.fromStep)
        into.push_back(error(Code::invalidParameterType, path + ".toStep",
                             "toStep must be >= fromStep (omit it to reuse the single step at fromStep)."));
      return;
  }
}

void TestValidator::validateQuotedUiText(const AgentInteraction& step, InteractionType type, const std::string& path,
                                         Issues& into) {
  // An empty description has no quote character either, so it gets this same issue.
  if (containsQuoteCharacter(step.description)) return;
  into.push_back(error(Code::missingQuotedUiText, path + ".description",
                       std::string(rawValue(type)) +
                           " descriptions must include the visible UI text in quotes. Quarnel's text matcher "
                           "accepts single quotes, backticks, double quotes, or smart quotes — pick one. Example: "
                           "\"Button labeled 'Log In'\" or \"Do you see text `Welcome`?\". Got: \"" +
                           step.description + "\""));
}

void TestValidator::validateBuiltIn(const AgentInteraction& step, AgentTargetPlatform platform,
                                    const std::string& path, Issues& into) {
  // Shared by the issues about the command itself; those about a command's operand point to the
  // step's description instead.
  const std::string commandPath = path + ".parameters.command";
  const std::string* command = stringParameter(step, "command");
  if (!command) {
    into.push_back(error(Code::missingRequiredField, commandPath,
                         "builtIn interactions require parameters.command. Valid: " +
                             validator::joinedRawNames<BuiltInCommand>() + "."));
    return;
  }
  // The rules below depend on the command, so an unrecognised one ends the validation of this step
  // with one issue.
  auto known = fromRawValue<BuiltInCommand>(*command);
  if (!known) {
    into.push_back(error(Code::invalidEnumValue, commandPath,
                         "Unknown builtIn command '" + *command +
                             "'. Valid: " + validator::joinedRawNames<BuiltInCommand>() + "."));
    return;
  }
  switch (*known) {
    // "none" is a real enumerator and so gets past the unknown-command check above; it has to be
    // refused by a case of its own.
    case BuiltInCommand::none:
      into.push_back(error(Code::invalidEnumValue, commandPath, "builtIn command 'none' is not a valid command."));
      return;
    case BuiltInCommand::openApplication:
      // The comparison is exact: a space around the placeholder or a different case is enough for
      // an issue. The suggestion carries the required text itself.
      if (step.description != "{{APP_NAME}}")
        into.push_back(error(Code::wrongAppNamePlaceholder, path + ".description",
                             "openApplication.description must be exactly '{{APP_NAME}}'. Quarnel substitutes the "
                             "real bundle name after building.",
                             validator::stringSuggestion("{{APP_NAME}}")));
      return;
    case BuiltInCommand::openUrl:
      // Only blankness is tested. Other text passes without being parsed as a URL, which is what
      // lets a `$paramName` placeholder through.
      if (isBlank(step.description))
        into.push_back(error(Code::missingRequiredField, path + ".description",
                             "openUrl.description must be a URL (e.g. \"" + std::string(kExampleWebAddress) +
                                 "\") or a `$paramName` placeholder.",
                             validator::stringSuggestion(std::string(kExampleWebAddress))));
      return;
    case BuiltInCommand::goBack:
      // Only an iOS target raises the issue; any other platform value passes. The suggestion is an
      // object with a "command" member, not plain text. Its value is built as a std::string
      // because a bare literal would be stored as a character pointer.
      if (platform == AgentTargetPlatform::iOS)
        into.push_back(error(Code::androidOnlyCommand, commandPath,
                             "goBack is Android-only. On iOS, use a tap/scroll back gesture or rely on "
                             "tap-on-back-button.",
                             AnyCodable(AnyCodable::Map{{"command", std::string("tapToDismiss")}})));
      return;
    case BuiltInCommand::hitBackspaceKey:
      // The description carries the count as text. The suggested "1" is the smallest count that
      // isPositiveCount accepts.
      if (!isPositiveCount(step.description))
        into.push_back(error(Code::invalidBackspaceCount, path + ".description",
                             "hitBackspaceKey.description must be a positive integer count, e.g. \"5\". Got: \"" +
                                 step.description + "\"",
                             validator::stringSuggestion("1")));
      return;
    // These commands put no condition on the description. Naming them one by one keeps the switch
    // complete without a default label.
    case BuiltInCommand::terminateApplication:
    case BuiltInCommand::goHome:
    case BuiltInCommand::hitReturnKey:
    case BuiltInCommand::clearText:
    case BuiltInCommand::tapToDismiss: return;
  }
}

void TestValidator::validateScrollParams(const AgentInteraction& step, const std::string& path, Issues& into) {
  const std::string* direction = stringParameter(step, "direction");
  // The direction is optional: null from stringParameter ends the check without an issue, and only
  // text that names no ScrollDirection is reported.
  if (!direction || fromRawValue<ScrollDirection>(*direction)) return;
  into.push_back(error(Code::invalidEnumValue, path + ".parameters.direction",
                       "Unknown scroll direction '" + *direction +
                           "'. Valid: " + validator::joinedRawNames<ScrollDirection>() + "."));
}

void TestValidator::validateDragParams(const AgentInteraction& step, const std::string& path, Issues& into) {
  const std::string* modeText = stringParameter(step, "mode");
  // A missing mode, one that is not text and an unknown word all end up as nullopt and share one
  // issue. What else a drag needs depends on the mode, so nothing more is checked then.
  auto mode = modeText ? fromRawValue<DragMode>(*modeText) : std::nullopt;
  if (!mode) {
    into.push_back(error(Code::missingRequiredField, path + ".parameters.mode",
                         "drag requires parameters.mode = 'auto' (AI-driven) or 'hardcoded' (explicit coords)."));
    return;
  }
  if (*mode == DragMode::auto_) {
    // Treats a parameter that is absent or not text like an empty string.
    auto isEmptyText = [&](std::string_view key) {
      const std::string* text = stringParameter(step, key);
      return !text || text->empty();
    };
    // One of the two is enough: a drag with only "to" set to some text passes, and an issue arises
    // only when neither says anything.
    if (isEmptyText("what") && isEmptyText("to"))
      into.push_back(error(Code::missingRequiredField, path + ".parameters.what",
                           "drag(auto) requires at least 'what' (what to drag) and/or 'to' (where to drag it)."));
    return;
  }
  // The members of "from" and "to" are not examined: any object will do.
  if (!isObjectParameter(step, "from"))
    into.push_back(error(Code::missingRequiredField, path + ".parameters.from",
                         "drag(hardcoded) requires parameters.from = {x, y} with values in [0,1]."));
  // Independent of the check on "from", so a hardcoded drag with neither end gets two issues.
  if (!isObjectParameter(step, "to"))
    into.push_back(error(Code::missingRequiredField, path + ".parameters.to",
                         "drag(hardcoded) requires parameters.to = {x, y} with values in [0,1]."));
}

void TestValidator::validateDelayParams(const AgentInteraction& step, const std::string& path, Issues& into) {
  // The stray key is reported whether or not "seconds" is there too. Parameters of
  // {"totalSeconds": 2} give two issues: this one, which passes the value 2 along as the
  // suggestion, and the missing "seconds" below.
  if (const AnyCodable* totalSeconds = parameter(step, "totalSeconds"))
    into.push_back(error(Code::unknownParameter, path + ".parameters.totalSeconds",
                         "delay does not accept 'totalSeconds' (that belongs to waitToLoad). Use 'seconds'.",
                         *totalSeconds));
  // Only presence counts: the value's kind is the importer's concern.
  if (!isPresent(step, "seconds"))
    into.push_back(error(Code::missingRequiredField, path + ".parameters.seconds",
                         "delay requires parameters.seconds (a non-negative number, e.g. 1.5)."));
}

void TestValidator::validateWaitToLoadParams(const AgentInteraction& step, const std::string& path, Issues& into) {
  // Once "totalSeconds" is there, nothing else is looked at, so an additional "seconds" is not
  // reported, unlike the reverse case in validateDelayParams.
  if (isPresent(step, "totalSeconds")) return;
  // With {"seconds": 5} the wrong name is the only issue and the value 5 is carried along as the
  // suggestion. The return keeps the missing-field issue below for steps that have neither key.
  if (const AnyCodable* seconds = parameter(step, "seconds")) {
    into.push_back(error(Code::unknownParameter, path + ".parameters.seconds",
                         "waitToLoad does not accept 'seconds' (that belongs to delay). Use 'totalSeconds'.",
                         *seconds));
    return;
  }
  into.push_back(error(Code::missingRequiredField, path + ".parameters.totalSeconds",
                       "waitToLoad requires parameters.totalSeconds (max seconds to wait, e.g. 5)."));
}

}  // namespace quarnel::core
