/*
 * Turns gestures, typing and app control into adb commands for one device. The serial set before
 * bind() goes into each command through withSerial, and the screen size read by bind() turns
 * normalised coordinates into pixels, so gestures throw until a size is known. Typing and key
 * presses share keyboardEditChainActive_: the first type() of a chain clears the field, later ones
 * append, and a gesture or app command ends the chain. Answers about what the device supports are
 * kept until unbind().
 */
#include "app/injection/adb_event_injector.hpp"

#include <cmath>
#include <algorithm>
#include <limits>
#include <utility>

#include "app/injection/automation_error.hpp"
#include "core/string_processor.hpp"
#include "app/platform/delay_configuration.hpp"
#include "app/platform/platform_command_router.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::injection {
namespace {

using platform::ADBLocator;
using platform::ProcessRunner;

// Keyboard preparation, the home key, force-stop and the launcher intent are best effort: a
// device that refuses one still takes the steps after it, so the failure is only noted.
void noteIgnoredFailure(const AutomationError& error) {
  base::logMessage(base::LogLevel::debug, base::LogTag::EventInjection,
            std::string(ADBEventInjector::logTag) + " " + error.what() + " (ignored)");
}

// For a ladder scroll: the share of the inset box the finger crosses and how fast it moves. The
// swipe's duration follows from the two.
struct LadderRow {
  double fraction;
  double fingerSpeed;  // pixels per second
};

// auto_ and normal leave the switch and share the row after it.
LadderRow ladderRow(core::ScrollSpeed speed) {
  switch (speed) {
    case core::ScrollSpeed::ultraSlow: return {0.34, 120};
    case core::ScrollSpeed::slow: return {0.24, 450};
    case core::ScrollSpeed::fast: return {0.52, 3000};
    case core::ScrollSpeed::ultraFast: return {0.78, 6500};
    case core::ScrollSpeed::auto_:
    case core::ScrollSpeed::normal: break;
  }
  return {0.36, 1200};
}

// Each of these gets a backslash in escapeInputText, so the device shell passes it on literally.
// The space is absent because it is sent as %s instead.
constexpr std::string_view kEscapedCharacters = "\\\"'`()<>|;&*~{}[]^$?!%";

bool isWordCharacter(unsigned char c) {
  // Letters and digits of any script count: bytes of multi-byte characters are treated as such.
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// Collects what follows each `key=` up to the next whitespace, in order and with duplicates kept.
// In "mInputShown=true x=1" the key mInputShown gives "true"; a key directly followed by
// whitespace or the end of the dump gives an empty string.
std::vector<std::string> valuesOf(const std::string& dump, const std::string& key) {
  std::vector<std::string> values;
  auto needle = key + "=";
  for (auto at = dump.find(needle); at != std::string::npos; at = dump.find(needle, at + 1)) {
    // The key must start a word, or a longer name that merely ends in it would count as a match.
    if (at > 0 && isWordCharacter(static_cast<unsigned char>(dump[at - 1]))) continue;
    auto start = at + needle.size();
    auto end = dump.find_first_of(" \t\r\n\v\f", start);
    values.push_back(dump.substr(start, end == std::string::npos ? std::string::npos : end - start));
  }
  return values;
}

}  // namespace

ADBEventInjector::ADBEventInjector(const platform::ProcessRunner& runner, const platform::DelayConfiguration& delays,
                                   base::Clock& clock, platform::PlatformCommandRouter& router)
    : runner_(runner), delays_(delays), clock_(clock), router_(router) {}

void ADBEventInjector::wait(double seconds) {
  // The token is local and nobody else holds it, so no caller can cut this pause short.
  base::CancellationToken token;
  (void)clock_.sleepFor(std::chrono::duration_cast<base::Clock::Duration>(std::chrono::duration<double>(seconds)), token);
}

// adb takes -s only ahead of the subcommand, so the serial goes first: with emulator-5554 bound,
// {"get-state"} becomes {"-s", "emulator-5554", "get-state"}. With no serial the arguments stay as
// they are and adb picks the device itself.
std::vector<std::string> ADBEventInjector::withSerial(const std::vector<std::string>& arguments) const {
  std::vector<std::string> full;
  if (boundSerial_) full = {"-s", *boundSerial_};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return full;
}

// Empty only when no adb binary is found. A command that ran and failed still gives a result, so
// callers must look at its exit code.
std::optional<platform::ShellCommandResult> ADBEventInjector::runADBResult(const std::vector<std::string>& arguments) {
  auto adb = ADBLocator::adbPath();
  if (!adb) return std::nullopt;
  return runner_.runCommand(*adb, withSerial(arguments));
}

// Throws both for a missing adb and for a non-zero exit, with the label naming the step that
// failed. The output is returned untrimmed.
std::string ADBEventInjector::runADBOutput(const std::vector<std::string>& arguments, const std::string& label) {
  auto result = runADBResult(arguments);
  if (!result) throw AutomationError::injectionFailed(label, "adb binary not found");
  if (result->exitCode != 0)
    throw AutomationError::injectionFailed(label, "exit " + std::to_string(result->exitCode) + ": " + std::string(base::trimmed(result->stderrText, base::TrimSet::asciiWhitespace)));
  return result->stdoutText;
}

void ADBEventInjector::runADB(const std::vector<std::string>& arguments, const std::string& label) {
  (void)runADBOutput(arguments, label);
}

// The size comes first because it is required: without it nothing has been changed on the device
// or in this object. The steps after it may fail without failing the binding.
bool ADBEventInjector::bind() {
  if (!ADBLocator::adbPath()) return false;
  // The bound device measures itself: with two emulators attached adb's default device is none.
  auto size = ADBLocator::screenSize(runner_, boundSerial_);
  if (!size) return false;
  deviceScreenSize_ = size;
  // A failed reading keeps the insets already known.
  if (auto insets = ADBLocator::stableInsets(runner_, boundSerial_)) cachedStableInsets_ = insets;
  prepareIME();
  // The answers of both probes are dropped here; the calls fill the caches, so the first typing
  // need not ask the device.
  probeClipboardSupport();
  probeKeycombinationSupport();
  return true;
}

// Forgets everything learned from the device. The two support answers must go too, or the next
// device bound would inherit them instead of being probed.
void ADBEventInjector::unbind() {
  deviceScreenSize_.reset();
  cachedStableInsets_.reset();
  targetPackage_.reset();
  boundSerial_.reset();
  identity_ = InjectorIdentity::unbound();
  clipboardCmdSupported_.reset();
  keycombinationSupported_.reset();
}

bool ADBEventInjector::isDeviceReachable() {
  // Without a serial, get-state would answer for whatever device adb picks, so an unbound injector
  // counts as unreachable.
  if (!ADBLocator::adbPath() || !boundSerial_) return false;
  auto result = runADBResult({"get-state"});
  return result && result->exitCode == 0;
}

// Two independent steps: a refused setting does not stop the listed keyboards whose name contains
// inputmethod.latin from being disabled.
void ADBEventInjector::prepareIME() {
  try {
    runADB({"shell", "settings", "put", "secure", "show_ime_with_hard_keyboard", "0"}, "imePrep(noSoftKeyboard)");
  } catch (const AutomationError& error) {
    noteIgnoredFailure(error);
  }
  std::string list;
  try {
    list = runADBOutput({"shell", "ime", "list", "-s"}, "imePrep(list)");
  } catch (const AutomationError&) {
    return;
  }
  std::size_t start = 0;
  while (start < list.size()) {
    auto end = list.find('\n', start);
    auto line = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A last line without a newline is still handled: the start then moves to the end of the list,
    // which ends the loop.
    start = end == std::string::npos ? list.size() : end + 1;
    if (line.empty() || line.find("inputmethod.latin") == std::string::npos) continue;
    try {
      // The device shell re-parses the line: quoted, a listed name reaches `ime` as one word
      // whatever characters it holds, instead of running as shell syntax.
      runADB({"shell", "ime", "disable", shellQuoted(line)}, "imePrep(disable)");
    } catch (const AutomationError& error) {
      noteIgnoredFailure(error);  // the next keyboard is still disabled
    }
  }
}

// Asks the device once and remembers the answer. The probe is a real set-text, so it replaces what
// the device's clipboard held.
bool ADBEventInjector::probeClipboardSupport() {
  if (clipboardCmdSupported_) return *clipboardCmdSupported_;
  auto serialBefore = boundSerial_;
  auto result = runADBResult({"shell", "cmd", "clipboard", "set-text", "''"});
  bool supported = false;
  if (result && result->exitCode == 0) {
    // Exit code 0 is not enough, since a shell service can report its failure in the output alone:
    // "Unknown command" with exit 0 still counts as unsupported.
    auto text = base::lowercasedAscii(result->stdoutText + "\n" + result->stderrText);
    supported = true;
    for (auto marker : {"unknown command", "can't find service", "error", "exception"})
      if (text.find(marker) != std::string::npos) supported = false;
  }
  // The answer belongs to the device that was asked. If the serial changed while the command ran,
  // it is returned but not remembered for the new device.
  if (boundSerial_ == serialBefore) clipboardCmdSupported_ = supported;
  return supported;
}

bool ADBEventInjector::probeKeycombinationSupport() {
  if (keycombinationSupported_) return *keycombinationSupported_;
  auto serialBefore = boundSerial_;
  // Sent without keys, so nothing is pressed. The exit code is ignored, because a device that
  // knows the command may still reject the missing arguments; only "unknown command" means no.
  auto result = runADBResult({"shell", "input", "keycombination"});
  // With no adb nothing was learned, so the answer is not kept and the next call asks again.
  if (!result) return false;
  bool supported = base::lowercasedAscii(result->stdoutText + "\n" + result->stderrText).find("unknown command") == std::string::npos;
  if (boundSerial_ == serialBefore) keycombinationSupported_ = supported;
  return supported;
}

// pixelX and pixelY read the size without checking it, so each gesture calls this first.
void ADBEventInjector::requireScreenSize() const {
  if (!deviceScreenSize_) throw AutomationError::targetNotReady("ADB injector not ready (no device screen size)");
}

// Normalised coordinates are truncated toward zero, never rounded or clamped. A value that
// gives no finite whole number (NaN, infinity, beyond the range) is refused rather than sent.
long ADBEventInjector::pixelX(double normalized, const std::string& label) const {
  // On a screen 1080 wide, 0.5 gives 540 and 0.9999 gives 1079, cut down from 1079.892.
  double value = std::trunc(normalized * deviceScreenSize_->width);
  // The bound of 1e9 also keeps the cast defined where long has only 32 bits.
  if (!std::isfinite(value) || std::fabs(value) > 1e9)
    throw AutomationError::injectionFailed(label, "coordinate is not a finite pixel position");
  return static_cast<long>(value);
}

long ADBEventInjector::pixelY(double normalized, const std::string& label) const {
  double value = std::trunc(normalized * deviceScreenSize_->height);
  if (!std::isfinite(value) || std::fabs(value) > 1e9)
    throw AutomationError::injectionFailed(label, "coordinate is not a finite pixel position");
  return static_cast<long>(value);
}

void ADBEventInjector::tap(const NormalizedRect& rect) {
  // A tap may move the focus, so the next type() must clear the field it finds. The flag falls
  // before the checks, so even a tap that throws ends the chain.
  keyboardEditChainActive_ = false;
  requireScreenSize();
  // The tap lands in the middle of the rectangle: x 0.2 and width 0.1 on a screen 1000 wide aim at
  // 0.25, pixel 250.
  auto x = pixelX(rect.x + rect.width / 2, "tap");
  auto y = pixelY(rect.y + rect.height / 2, "tap");
  runADB({"shell", "input", "tap", std::to_string(x), std::to_string(y)},
         "tap(" + std::to_string(x) + "," + std::to_string(y) + ")");
}

void ADBEventInjector::drag(const NormalizedPoint& from, const NormalizedPoint& to, double duration) {
  keyboardEditChainActive_ = false;
  requireScreenSize();
  auto x1 = pixelX(from.x, "drag"), y1 = pixelY(from.y, "drag");
  auto x2 = pixelX(to.x, "drag"), y2 = pixelY(to.y, "drag");
  // Seconds become whole milliseconds, cut rather than rounded: 0.2567 gives 256.
  double milliseconds = std::trunc(duration * 1000);
  if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e9)
    throw AutomationError::injectionFailed("drag", "duration is not a finite number of milliseconds");
  auto ms = static_cast<long>(milliseconds);
  runADB({"shell", "input", "swipe", std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2),
          std::to_string(ms)},
         "drag(" + std::to_string(x1) + "," + std::to_string(y1) + "\u2192" + std::to_string(x2) + "," +
             std::to_string(y2) + ", " + std::to_string(ms) + "ms)");
}

// With ladder set, the speed's row decides both length and duration and the distance is ignored.
// Otherwise the distance is the share of the box to cross and the speed decides only the duration.
void ADBEventInjector::scroll(core::ScrollDirection direction, core::ScrollSpeed speed, bool ladder,
                              const NormalizedRect& region, double distance) {
  keyboardEditChainActive_ = false;
  requireScreenSize();
  auto row = ladderRow(speed);
  double fraction = ladder ? row.fraction : distance;
  // Keeps the share between 0.05 and 1: 0.02 becomes 0.05 and 1.7 becomes 1. NaN fails the
  // comparison and so also means the full length.
  double f = fraction < 1 ? std::max(fraction, 0.05) : 1.0;
  if (std::isnan(fraction)) f = 1.0;
  // Leaves a tenth of the region free on each side, so the swipe does not start on its edge. A
  // region from 0 to 1 gives a box from 0.1 to 0.9.
  NormalizedRect box{region.x + 0.1 * region.width, region.y + 0.1 * region.height, region.width * 0.8,
                     region.height * 0.8};
  double midX = box.x + box.width / 2, midY = box.y + box.height / 2;
  double left = box.x, right = box.x + box.width, top = box.y, bottom = box.y + box.height;
  NormalizedPoint start, end;
  // The direction is that of the scrolling, and the finger moves the opposite way: down starts at
  // the bottom and drags upwards. With the box from 0.1 to 0.9 and a share of 0.36, it goes from
  // 0.9 to 0.612.
  switch (direction) {
    case core::ScrollDirection::up: start = {midX, top}, end = {midX, top + f * box.height}; break;
    case core::ScrollDirection::left: start = {left, midY}, end = {left + f * box.width, midY}; break;
    case core::ScrollDirection::right: start = {right, midY}, end = {right - f * box.width, midY}; break;
    case core::ScrollDirection::down:
    case core::ScrollDirection::auto_: start = {midX, bottom}, end = {midX, bottom - f * box.height}; break;
  }
  auto sx = pixelX(start.x, "scroll"), sy = pixelY(start.y, "scroll");
  auto ex = pixelX(end.x, "scroll"), ey = pixelY(end.y, "scroll");
  long ms = 0;
  std::string label;
  if (ladder) {
    // Measured on the truncated pixels that are sent. About 576 pixels at 1200 per second take
    // about 480 ms; 544 pixels at 120 per second would take 4533 ms and are held to 2000.
    double length = std::sqrt(double((ex - sx) * (ex - sx) + (ey - sy) * (ey - sy)));
    ms = std::clamp(static_cast<long>(length / row.fingerSpeed * 1000), 40L, 2000L);
    label = "scroll(ladder " + std::string(core::rawValue(speed)) + " " + std::string(core::rawValue(direction)) + ", " +
            std::to_string(ms) + "ms @ " + std::to_string(static_cast<long>(row.fingerSpeed)) + "px/s)";
  } else {
    // The duration depends on the speed alone, so a longer distance makes the finger move faster.
    ms = static_cast<long>(platform::DelayConfiguration::scrollSpeedDelays(speed).dragDelay * 20 * 1000 / 1.3);
    label = "scroll(" + std::string(core::rawValue(direction)) + ", " + std::to_string(ms) + "ms)";
  }
  runADB({"shell", "input", "swipe", std::to_string(sx), std::to_string(sy), std::to_string(ex), std::to_string(ey),
          std::to_string(ms)},
         label);
}

// Splits text into runs to type and runs of keys to press, in their order: "a\nb" gives the text
// "a", the key 66 and the text "b". Each kind is flushed before the other grows, so at most one is
// pending.
std::vector<ADBEventInjector::TextSegment> ADBEventInjector::textSegments(const std::string& text) {
  std::vector<TextSegment> segments;
  std::string pendingText;
  std::vector<int> pendingKeys;
  auto flushText = [&] {
    if (!pendingText.empty()) segments.push_back(TextSegment::ofText(std::exchange(pendingText, {})));
  };
  auto flushKeys = [&] {
    if (!pendingKeys.empty()) segments.push_back(TextSegment::ofKeys(std::exchange(pendingKeys, {})));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // "\r\n" is one character that is neither a line feed nor a tab: it stays text.
    bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (!crlf && (c == '\n' || c == '\t')) {
      flushText();
      pendingKeys.push_back(c == '\n' ? 66 : 61);
      continue;
    }
    flushKeys();
    // `input text` reads %s as a space. Splitting between the two characters keeps a literal one
    // intact: "5%s" is sent as "5%" and then "s".
    if (c == 's' && !pendingText.empty() && pendingText.back() == '%') flushText();
    pendingText += c;
    // Takes the line feed along with its carriage return, so the loop does not see it again and
    // press a key for it.
    if (crlf) pendingText += text[++i];
  }
  flushText();
  flushKeys();
  return segments;
}

// Two readers are served: the device shell removes the backslashes, then `input text` turns %s
// into spaces. "a b&c" is sent as a%sb\&c.
std::string ADBEventInjector::escapeInputText(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == ' ') {
      escaped += "%s";
    } else if (kEscapedCharacters.find(c) != std::string_view::npos) {
      escaped += '\\';
      escaped += c;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Within single quotes the shell treats nothing as special but the closing quote, so each quote in
// the text closes, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string ADBEventInjector::shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

// Reports a problem only on clear evidence: a view or editor key is present, each value is empty
// or null, and no mInputShown is true. A dump with neither key proves nothing and passes.
std::optional<std::string> ADBEventInjector::focusProblem(const std::string& dump) {
  auto served = valuesOf(dump, "mServedView");
  auto editor = valuesOf(dump, "mCurrentFocusedEditor");
  auto shown = valuesOf(dump, "mInputShown");
  if (served.empty() && editor.empty()) return std::nullopt;
  auto names = [](const std::string& value) { return !value.empty() && value != "null"; };
  if (std::any_of(served.begin(), served.end(), names) || std::any_of(editor.begin(), editor.end(), names) ||
      std::find(shown.begin(), shown.end(), "true") != shown.end())
    return std::nullopt;
  return "served view/editor is null";
}

// Focus can lag behind the tap that asked for it, so a bad first reading gets a second one after a
// pause. Only two bad readings throw.
void ADBEventInjector::assertFocusedEditor() {
  std::optional<std::string> problem;
  for (int reading = 0; reading < 2; ++reading) {
    if (reading > 0) wait(kFocusRereadDelay);
    std::string dump;
    try {
      dump = runADBOutput({"shell", "dumpsys", "input_method"}, "type(focusGate)");
    } catch (const AutomationError&) {
      return;  // the state is unknown: typing goes ahead
    }
    problem = focusProblem(dump);
    if (!problem) return;
  }
  throw AutomationError::injectionFailed(
      "type(focusGate)", "no focused text field (" + *problem + ") \u2014 the tap that should have focused the field likely missed");
}

void ADBEventInjector::typeViaClipboard(const std::string& text) {
  if (!probeClipboardSupport())
    throw AutomationError::injectionFailed("type(clipboard)",
                                           "payload contains non-ASCII characters but this device lacks `cmd clipboard` "
                                           "\u2014 `input text` would silently drop them");
  // This must succeed before the paste key is sent; a failure throws here, so older clipboard
  // content is not pasted instead.
  runADB({"shell", "cmd", "clipboard", "set-text", shellQuoted(text)}, "type(clipboardSet)");
  runADB({"shell", "input", "keyevent", "279"}, "type(paste)");
}

// Placeholders are expanded first, so text that ends up empty leaves field and chain untouched.
// The focus is checked before clearing, because deletes and keys sent without a field could act
// elsewhere.
void ADBEventInjector::type(const std::string& raw) {
  auto text = core::StringProcessor::expandPlaceholders(raw);
  if (text.empty()) return;
  assertFocusedEditor();
  // Typing "ab" and then "cd" leaves "abcd"; with a tap in between, the second call clears the
  // focused field first and leaves "cd".
  if (!keyboardEditChainActive_) clearFocusedText();
  keyboardEditChainActive_ = true;
  // One byte above 127 sends the whole text by clipboard, and its line feeds and tabs are then
  // pasted as characters, not pressed as keys.
  bool nonASCII = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
  if (nonASCII) {
    typeViaClipboard(text);
    return;
  }
  for (const auto& segment : textSegments(text)) {
    if (segment.kind == TextSegment::Kind::text) {
      runADB({"shell", "input", "text", escapeInputText(segment.text)}, "type(text)");
    } else {
      for (int code : segment.keyCodes)
        runADB({"shell", "input", "keyevent", std::to_string(code)}, "type(key:" + std::to_string(code) + ")");
    }
  }
}

void ADBEventInjector::clearFocusedText() {
  // The field is being emptied here, so the next type() need not clear it again.
  keyboardEditChainActive_ = true;
  if (probeKeycombinationSupport()) {
    runADB({"shell", "input", "keycombination", "113", "29"}, "clearText(selectAll)");
    // Gives the selection time to take effect; a delete that came before it would remove a single
    // character.
    wait(0.1);
    runADB({"shell", "input", "keyevent", "67"}, "clearText(delete)");
    return;
  }
  runADB({"shell", "input", "keyevent", "123"}, "clearText(moveToEnd)");
  std::vector<std::string> arguments{"shell", "input", "keyevent"};
  // Repeats the delete key within one adb command instead of starting sixty. From the end of the
  // text this removes at most 60 characters.
  arguments.insert(arguments.end(), 60, "67");
  runADB(arguments, "clearText(fallbackDelete)");
}

void ADBEventInjector::simulateEnterKeyPress() {
  runADB({"shell", "input", "keyevent", "66"}, "pressReturn");
  // Return continues the edit, so text typed after it is added rather than replacing what is
  // there.
  keyboardEditChainActive_ = true;
}

// A count below 1 does nothing and leaves the chain as it was. A count of 3 sends the key code
// three times in one command.
void ADBEventInjector::hitBackspaceKey(int count) {
  if (count < 1) return;
  keyboardEditChainActive_ = true;
  std::vector<std::string> arguments{"shell", "input", "keyevent"};
  arguments.insert(arguments.end(), static_cast<std::size_t>(count), "67");
  runADB(arguments, "hitBackspace(" + std::to_string(count) + "x)");
}

// Android's forward delete, KEYCODE_FORWARD_DEL.
void ADBEventInjector::hitForwardDeleteKey(int count) {
  if (count < 1) return;
  keyboardEditChainActive_ = true;
  std::vector<std::string> arguments{"shell", "input", "keyevent"};
  arguments.insert(arguments.end(), static_cast<std::size_t>(count), "112");
  runADB(arguments, "hitForwardDelete(" + std::to_string(count) + "x)");
}

void ADBEventInjector::goHome(bool skipPostDelay) {
  keyboardEditChainActive_ = false;
  try {
    runADB({"shell", "input", "keyevent", "3"}, "goHome");
  } catch (const AutomationError& error) {
    noteIgnoredFailure(error);
  }
  // The pause also follows a refused home key, as that failure was only noted.
  if (!skipPostDelay) wait(delays_.postGoHomeDelay);
}

void ADBEventInjector::forceStop(const std::string& package, const std::string& label) {
  try {
    runADB({"shell", "am", "force-stop", shellQuoted(package)}, label);
  } catch (const AutomationError& error) {
    noteIgnoredFailure(error);
  }
}

// A known target package is stopped by name. Without one the router decides, by the platform it
// currently has set, which app to end.
void ADBEventInjector::terminateTargetApp() {
  keyboardEditChainActive_ = false;
  if (targetPackage_) {
    forceStop(*targetPackage_, "terminateApp(" + *targetPackage_ + ")");
    return;
  }
  // The foreground app of the bound device, not of adb's default one.
  if (router_.currentPlatform == platform::TargetPlatform::android) {
    router_.terminateForegroundAndroidApp(boundSerial_);
  } else {
    router_.terminateNamedApp(std::nullopt);
  }
}

void ADBEventInjector::terminateApp(const std::optional<std::string>& bundleIdentifier) {
  keyboardEditChainActive_ = false;
  // The caller's package wins over the remembered target. With neither, terminateTargetApp finds
  // no target package either and goes on to the router.
  auto package = bundleIdentifier ? bundleIdentifier : targetPackage_;
  if (!package) {
    terminateTargetApp();
    return;
  }
  forceStop(*package, "terminateApp(" + *package + ")");
}

void ADBEventInjector::refreshInsets() {
  if (auto insets = ADBLocator::stableInsets(runner_, boundSerial_)) cachedStableInsets_ = insets;
}

void ADBEventInjector::launchApp(const std::string& package) {
  keyboardEditChainActive_ = false;
  // Stops a running copy first, so the launcher intent starts the app anew instead of bringing it
  // forward as it was.
  forceStop(package, "launchApp.preStop(" + package + ")");
  try {
    runADB({"shell", "monkey", "-p", shellQuoted(package), "-c", "android.intent.category.LAUNCHER", "1"},
           "launchApp(" + package + ")");
  } catch (const AutomationError& error) {
    noteIgnoredFailure(error);
  }
  wait(delays_.postGoHomeDelay);
  // Set even when the launch was refused, so a later terminateApp without a name acts on this
  // package. The insets are read after the pause, when the app has had time to come up.
  targetPackage_ = package;
  refreshInsets();
}

void ADBEventInjector::setTarget(const std::string& package) {
  keyboardEditChainActive_ = false;
  targetPackage_ = package;
  refreshInsets();
}

SafeAreaInsets ADBEventInjector::normalizedSafeAreaInsets() {
  // Empty insets until one reading has succeeded. Afterwards the pixel insets are passed with the
  // width and height stored alongside them.
  if (!cachedStableInsets_) return {};
  const auto& insets = *cachedStableInsets_;
  return normalizedSafeArea(SafeAreaPixels{insets.widthPx, insets.heightPx, insets.topPx, insets.bottomPx, insets.leftPx,
                                           insets.rightPx});
}

}  // namespace quarnel::injection
