/*
 * Supplies the text form of an injector's identity, the conversion of safe-area pixels to screen
 * fractions, and the refusals that answer input when no target is bound.
 */
#include "app/injection/event_injector.hpp"

#include "app/injection/automation_error.hpp"

namespace quarnel::injection {

std::string InjectorIdentity::description() const {
  if (!kind_) return "unbound";
  switch (*kind_) {
    case Kind::simulator: return "simulator(" + payload_ + ")";
    case Kind::device: return "device(" + payload_ + ")";
    case Kind::emulator: return "emulator(" + payload_ + ")";
  }
  // Reached only if the kind holds a value outside the enumeration.
  return "unbound";
}

// The negated comparisons also turn a NaN size away, so no division by zero or NaN size occurs. A
// height of 2000 with a top of 100 gives 0.05 * 0.75 = 0.0375.
SafeAreaInsets normalizedSafeArea(const std::optional<SafeAreaPixels>& payload) {
  if (!payload || !(payload->widthPx > 0) || !(payload->heightPx > 0)) return {};
  return {payload->topPx / payload->heightPx * 0.75, payload->bottomPx / payload->heightPx,
          payload->leftPx / payload->widthPx, payload->rightPx / payload->widthPx};
}

namespace {
// The label becomes the error's first part and names the refused operation.
[[noreturn]] void refuse(const char* label) {
  throw AutomationError::injectionFailed(label, NoOpEventInjector::kDetail);
}
}  // namespace

// Inherited by injectors that do not override it, NoOpEventInjector included, whose refusal here
// therefore carries this text instead of kDetail.
void EventInjector::hitForwardDeleteKey(int) {
  throw AutomationError::injectionFailed("hitForwardDeleteKey", "this input channel has no forward delete key");
}

void NoOpEventInjector::tap(const NormalizedRect&) { refuse("tap"); }
void NoOpEventInjector::scroll(core::ScrollDirection, core::ScrollSpeed, bool, const NormalizedRect&, double) {
  refuse("scroll");
}
void NoOpEventInjector::drag(const NormalizedPoint&, const NormalizedPoint&, double) { refuse("drag"); }
void NoOpEventInjector::type(const std::string&) { refuse("type"); }
void NoOpEventInjector::simulateEnterKeyPress() { refuse("simulateEnterKeyPress"); }
void NoOpEventInjector::clearFocusedText() { refuse("clearFocusedText"); }
void NoOpEventInjector::hitBackspaceKey(int) { refuse("hitBackspaceKey"); }

}  // namespace quarnel::injection
