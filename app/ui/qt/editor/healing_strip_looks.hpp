// The self-healing strip's looks as QML reads them (`healingStrip.looks.mint`): one typed
// property over each value of editor/healing_strip_looks.hpp.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/healing/transcript_strip.hpp"
#include "app/ui/editor/healing_strip_looks.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// Holds no data of its own: it converts the strip's colours and symbol from the editor's looks,
// and takes the round limit from the transcript strip's model.
struct HealingStripLook {
  // A gadget can be copied, unlike a QObject, which lets the strip's model return it by value.
  Q_GADGET
  QML_ANONYMOUS
  using H = editor::HealingStripLooks;
  // Channels and opacity run from 0 to 1, as fromRgbF expects.
  static QColor c(const editor::Rgba& rgba) { return QColor::fromRgbF(rgba.red, rgba.green, rgba.blue, rgba.opacity); }
  QUARNEL_LOOK(QColor, mint, c(H::mint))
  QUARNEL_LOOK(QColor, accent, c(H::accent))
  QUARNEL_LOOK(QColor, lightAccent, c(H::lightAccent))
  QUARNEL_LOOK(QColor, green, c(H::green))
  QUARNEL_LOOK(QColor, red, c(H::red))
  QUARNEL_LOOK(QColor, orange, c(H::orange))
  QUARNEL_LOOK(QString, shieldSymbol, qs(H::shieldSymbol))
  QUARNEL_LOOK(int, maxRounds, healing::TranscriptStripModel::kMaxRounds)
};

}  // namespace quarnel::ui::qt
