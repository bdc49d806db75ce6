// The colours the suite views draw with, as data the interface binds to: a named colour (the
// suite's own colour among them) at an opacity.
#pragma once

namespace quarnel::suites {

struct Tint {
  enum class Colour { suite, white, clear, gray, green, orange, red, purple, blue, black, secondary };
  Colour colour = Colour::white;
  double opacity = 1.0;
  bool operator==(const Tint&) const = default;
};

// The pass-rate rule of the suite analytics: green from 0.9, orange from 0.7, else red.
inline Tint::Colour passRateColour(double rate) {
  if (rate >= 0.9) return Tint::Colour::green;
  if (rate >= 0.7) return Tint::Colour::orange;
  return Tint::Colour::red;
}

}  // namespace quarnel::suites
