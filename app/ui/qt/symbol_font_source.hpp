// Which file the symbol font is drawn from. Debian installs the icon font three times: the TrueType
// file the program registers, and beside it web copies (WOFF, WOFF2) that fontconfig lists as the
// same family. Qt matched the family to the WOFF2 copy and decompressed it on the main thread
// before the first frame, a few milliseconds for glyphs the TrueType file holds as they are.
#pragma once

namespace quarnel::ui::qt {

// Makes fontconfig's configuration for this process the user's own plus one rule that leaves out
// the web copies of the symbol font, so that its family resolves to the TrueType file. Call before
// the application object exists; without fontconfig's configuration it changes nothing.
void preferTrueTypeSymbolFont();

}  // namespace quarnel::ui::qt
