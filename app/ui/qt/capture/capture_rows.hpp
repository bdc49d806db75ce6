// What the capture playback reads of a session (see internal/row_field.hpp): typed gadgets
// filled from the Qt-free capture records.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// A captured frame: its image (file URL), title ("Step 1: Tap"), its step's own title and
// number ("Step 1"), description, status and its colour, and wall-clock time.
struct CapturedFrameRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, image)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, stepTitle)
  QUARNEL_ROW_FIELD(QString, stepNumber)
  QUARNEL_ROW_FIELD(QString, description)
  QUARNEL_ROW_FIELD(QString, status)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, time)
};

// A piece of what the player plays back to back: its file (URL) and its span in seconds of it.
struct VideoPieceRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, source)
  QUARNEL_ROW_FIELD(double, start)
  QUARNEL_ROW_FIELD(double, end)
};

}  // namespace quarnel::ui::qt
