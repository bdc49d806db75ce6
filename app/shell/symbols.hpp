// The one table from the symbol names the interface uses to the glyphs of the icon font
// (Material Icons from Debian, drawn through its ligatures: the glyph's name is the text).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::shell {

// The ligature for `symbol`; none for a name without a mapping.
std::optional<std::string> symbolGlyph(std::string_view symbol);
const std::map<std::string, std::string, std::less<>>& symbolTable();

// Where Debian installs the font.
inline constexpr std::string_view kSymbolFontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
inline constexpr std::string_view kSymbolFontFamily = "Material Icons";

}  // namespace quarnel::shell
