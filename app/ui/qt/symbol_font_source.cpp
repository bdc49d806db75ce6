#include "app/ui/qt/symbol_font_source.hpp"

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <string>

#include "app/shell/symbols.hpp"

namespace quarnel::ui::qt {

void preferTrueTypeSymbolFont() {
  // "/usr/share/fonts/truetype/<package>/MaterialIcons-Regular.ttf" has its web copies in
  // "/usr/share/fonts/woff/<package>/".
  const std::filesystem::path trueType(shell::kSymbolFontFile);
  const std::filesystem::path webCopies =
      trueType.parent_path().parent_path().parent_path() / "woff" / trueType.parent_path().filename();
  const std::string rule = "<?xml version=\"1.0\"?><fontconfig><selectfont><rejectfont><glob>" + webCopies.string() +
                           "/*</glob></rejectfont></selectfont></fontconfig>";
  // The configuration Qt would have loaded (the user's, or FONTCONFIG_FILE's), with the rule, made
  // current before Qt asks for one: the same work, done once.
  FcConfig* config = FcInitLoadConfig();
  if (!config) return;
  if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse) &&
      FcConfigBuildFonts(config)) {
    FcConfigSetCurrent(config);  // holds a reference of its own
  }
  FcConfigDestroy(config);
}

}  // namespace quarnel::ui::qt
