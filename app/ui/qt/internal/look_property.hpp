#pragma once

// One line per look a gadget or QML type shows: a constant property over the Qt-free value,
// so a look is named in its struct and read by QML without a hand-written map between.
// moc expands the macro, so each line is a real, typed property.

#include <QColor>

#include "app/shell/theme.hpp"

#define QUARNEL_LOOK(Type, name, value)         \
  Q_PROPERTY(Type name READ name CONSTANT FINAL) \
 public:                                          \
  Type name() const { return value; }

namespace quarnel::ui::qt {

inline QColor colourOf(const shell::Rgba& rgba) { return QColor::fromRgbF(rgba.red, rgba.green, rgba.blue, rgba.alpha); }

}  // namespace quarnel::ui::qt
