#include "app/ui/qt/start_up_fonts.hpp"

#include <QFontDatabase>

#include "app/shell/symbols.hpp"
#include "app/ui/qt/symbol_font_source.hpp"

namespace quarnel::ui::qt {

StartUpFonts::StartUpFonts() : configuration_([] { preferTrueTypeSymbolFont(); }) {}

StartUpFonts::~StartUpFonts() { ready(); }

void StartUpFonts::applicationMade() {
  if (database_.joinable()) return;
  // Qt's font database takes a lock of its own for every call: a text laid out meanwhile would
  // wait for the filling, never see half of it.
  database_ = std::thread([this] {
    configuration_.join();
    QFontDatabase::families();
    QFontDatabase::addApplicationFont(QString::fromUtf8(shell::kSymbolFontFile.data()));
  });
}

void StartUpFonts::ready() {
  if (database_.joinable()) {
    database_.join();
  } else if (configuration_.joinable()) {
    configuration_.join();
  }
}

}  // namespace quarnel::ui::qt
