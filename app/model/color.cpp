/*
 * Turns hex text into colours, raises a colour's brightness through a round trip over hue and
 * saturation, and reads and writes the stored colour record.
 */
#include "app/model/color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/model/internal/coding.hpp"
#include "app/model/internal/text.hpp"

namespace quarnel::model {

using coding::Json;

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// For "#C47A44" the "#" is trimmed, six characters remain, and the bytes C4, 7A and 44 give
// 196/255, 122/255 and 68/255.
Color Color::fromHex(std::string_view text) {
  std::size_t characters = 0;
  std::string_view hex = text::trimmedToAlphanumerics(text, characters);
  // The hexadecimal scanner this reading follows skips an optional "0x" or "0X" before the digits.
  if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X') && hexDigit(hex[2]) >= 0) hex.remove_prefix(2);
  std::uint64_t number = 0;
  for (char c : hex) {
    int digit = hexDigit(c);
    if (digit < 0) break;
    number = (number << 4) | static_cast<std::uint64_t>(digit);
  }
  // The length test uses the count from before the prefix was skipped, so "0x12AB" passes as six
  // characters and reads as 0012AB.
  if (characters != 6) return Color{1, 1, 1, 1};
  return Color{static_cast<double>((number >> 16) & 0xFF) / 255.0, static_cast<double>((number >> 8) & 0xFF) / 255.0,
               static_cast<double>(number & 0xFF) / 255.0, 1};
}

Color Color::withMinimumBrightness(double minimum) const {
  double maxComponent = std::max({red, green, blue});
  double minComponent = std::min({red, green, blue});
  double brightness = maxComponent;
  // Written as a negation so that a NaN minimum also returns the colour unchanged.
  if (!(minimum > brightness)) return *this;
  // Black has no largest component to divide by; it counts as unsaturated and becomes a grey of
  // the minimum brightness.
  double saturation = maxComponent > 0 ? (maxComponent - minComponent) / maxComponent : 0;
  double hue = 0;  // in sixths of a turn
  double delta = maxComponent - minComponent;
  if (delta > 0) {
    // Adding 6 before the remainder keeps the hue from going negative when blue exceeds green.
    if (maxComponent == red) hue = std::fmod((green - blue) / delta + 6.0, 6.0);
    else if (maxComponent == green) hue = (blue - red) / delta + 2.0;
    else hue = (red - green) / delta + 4.0;
  }
  // Back from hue, saturation and the new brightness.
  double v = minimum;
  // Example: (0.2, 0.1, 0.1) raised to 0.4 has saturation 0.5 and hue 0, so c is 0.2, x is 0 and m
  // is 0.2, giving (0.4, 0.2, 0.2).
  double c = v * saturation;
  double x = c * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
  double m = v - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(hue) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return Color{r + m, g + m, b + m, opacity};
}

CodableColor CodableColor::fromJson(const Json& json, const std::string& path) {
  coding::requireObject(json, path);
  return CodableColor(coding::required<double>(json, "red", path), coding::required<double>(json, "green", path),
                      coding::required<double>(json, "blue", path), coding::required<double>(json, "opacity", path));
}

Json CodableColor::toJson() const { return Json{{"red", red}, {"green", green}, {"blue", blue}, {"opacity", opacity}}; }

}  // namespace quarnel::model
