#include "app/ui/preview/interactive_overlay.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/injection/event_injector.hpp"
#include "base/text.hpp"

namespace quarnel::ui::preview {

namespace {

// The first code point of a user-perceived character decides whether it is typed.
bool isTyped(std::string_view character) {
  UChar32 scalar = 0;
  int32_t offset = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), offset, static_cast<int32_t>(character.size()), scalar);
  if (scalar < 0) return false;
  if (scalar == 0x20) return true;
  switch (u_charType(scalar)) {
    case U_UPPERCASE_LETTER: case U_LOWERCASE_LETTER: case U_TITLECASE_LETTER: case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: case U_DECIMAL_DIGIT_NUMBER: case U_LETTER_NUMBER: case U_OTHER_NUMBER:
    case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
    case U_CONNECTOR_PUNCTUATION: case U_DASH_PUNCTUATION: case U_START_PUNCTUATION: case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION: case U_OTHER_PUNCTUATION:
      return true;
    default:
      return false;  // line breaks, other white space, controls, function keys (private use)
  }
}

double clamped(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

std::string typedText(const std::string& characters) {
  std::string text;
  for (auto character : base::graphemes(characters))
    if (isTyped(character)) text += character;
  return text;
}

InteractiveOverlay::InteractiveOverlay(base::Executor& injections, InjectorSource injector, const base::Clock& clock)
    : injections_(injections), injector_(std::move(injector)), clock_(clock) {}

void InteractiveOverlay::inject(std::function<void(injection::EventInjector&)> action) {
  // The injector of the moment of the input, whatever is bound when the task runs.
  auto injector = injector_ ? injector_() : nullptr;
  if (!injector) return;
  injections_.post([injector, action = std::move(action)] {
    try {
      action(*injector);
    } catch (const std::exception&) {
      // Input on the preview reports nothing: without a target the no-op injector refuses.
    }
  });
}

void InteractiveOverlay::pointerChanged(Point location) {
  if (!pressStart_) pressStart_ = Press{location, clock_.now()};
}

void InteractiveOverlay::pointerEnded(Point location, PointSize size) {
  auto start = std::exchange(pressStart_, std::nullopt);
  if (!enabled || !(size.width > 0) || !(size.height > 0)) return;
  const auto now = clock_.now();
  if (!start) start = Press{location, now};
  const double travel = std::hypot(location.x - start->location.x, location.y - start->location.y);
  isFocused = true;
  const base::NormalizedPoint end{clamped(location.x / size.width), clamped(location.y / size.height)};
  if (travel < OverlayLooks::tapTravelLimit) {
    inject([end](injection::EventInjector& injector) { injector.tap({end.x, end.y, 0, 0}); });
    return;
  }
  const base::NormalizedPoint from{clamped(start->location.x / size.width), clamped(start->location.y / size.height)};
  const double seconds = std::clamp(std::chrono::duration<double>(now - start->time).count(), OverlayLooks::minDragSeconds,
                                    OverlayLooks::maxDragSeconds);
  inject([from, end, seconds](injection::EventInjector& injector) { injector.drag(from, end, seconds); });
}

bool InteractiveOverlay::handleKeyPress(const KeyPress& press) {
  if (!enabled || press.command || press.control) return false;
  if (press.key == KeyPress::Key::returnKey) {
    inject([](injection::EventInjector& injector) { injector.simulateEnterKeyPress(); });
    return true;
  }
  // Forward delete is a function key: the window keeps it. Its text here is DEL, the same
  // character as Backspace's elsewhere, so it has to be told apart by its key first.
  if (press.key == KeyPress::Key::forwardDeleteKey) return false;
  if (press.characters == "\x7f" || press.key == KeyPress::Key::deleteKey) {
    inject([](injection::EventInjector& injector) { injector.hitBackspaceKey(1); });
    return true;
  }
  auto text = typedText(press.characters);
  if (text.empty()) return false;
  inject([text](injection::EventInjector& injector) { injector.type(text); });
  return true;
}

}  // namespace quarnel::ui::preview
