// What the import's progress overlay reads (see internal/row_field.hpp): typed gadgets filled
// from the Qt-free import progress model.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// The stage's header: its colour, symbol, title and whether the symbol pulses.
struct ImportHeaderRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(bool, pulses)
};

// A step of the import, in its order.
struct ImportStepRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(bool, complete)
  QUARNEL_ROW_FIELD(bool, current)
  QUARNEL_ROW_FIELD(bool, failed)
};

// A line of the import's log: its time ("HH:mm:ss", local) and colour.
struct ImportLogRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, time)
  QUARNEL_ROW_FIELD(QString, message)
  QUARNEL_ROW_FIELD(QString, colour)
};

// The build indicator under the log while the app builds: `shown` false while none shows.
struct ImportBuildIndicatorRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shown)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, label)
  QUARNEL_ROW_FIELD(bool, pulses)
};

// The overlay's button: `title` "" while none shows.
struct ImportButtonRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(bool, prominent)
};

}  // namespace quarnel::ui::qt
