// Step colours: the sRGB colour the engine computes with, and the stored colour record.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quarnel::model {

// An sRGB colour with components from 0 to 1; stands where the platform's colour stood.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  // Trims characters that are neither letters nor digits from both ends and reads the rest as
  // a hexadecimal number (an optional "0x" prefix skipped) up to its first non-hexadecimal
  // character (nothing readable is 0).
  // Exactly six characters give RRGGBB, opaque; any other length gives opaque white.
  static Color fromHex(std::string_view hex);

  // The same hue, saturation and opacity with at least `minimum` brightness (HSB).
  Color withMinimumBrightness(double minimum) const;

  bool operator==(const Color&) const = default;
};

// The stored colour of a step: "red", "green", "blue" and "opacity", all required.
struct CodableColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double opacity = 1;

  CodableColor() = default;
  CodableColor(double r, double g, double b, double a) : red(r), green(g), blue(b), opacity(a) {}
  explicit CodableColor(const Color& color)
      : red(color.red), green(color.green), blue(color.blue), opacity(color.opacity) {}

  Color color() const { return Color{red, green, blue, opacity}; }

  // Throws core::DecodingError.
  static CodableColor fromJson(const nlohmann::json& json, const std::string& codingPath);
  nlohmann::json toJson() const;
  bool operator==(const CodableColor&) const = default;
};

}  // namespace quarnel::model
