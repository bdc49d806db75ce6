// What the device preview's panels read of its state (see internal/row_field.hpp): typed
// gadgets filled from the Qt-free pane, status panel and veil geometry.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// The connection status panel: its indicator ("spinner", "failure" or "unlock"), symbol and
// texts, whether the retry line shows, and its buttons ("retry", "cancel" or "none").
struct ConnectionStatusRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, indicator)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, subtitle)
  QUARNEL_ROW_FIELD(bool, retryLine)
  QUARNEL_ROW_FIELD(QString, buttons)
};

// The focus veil: whether it covers the frame (`active`: a test runs or authoring drives the
// device), whether the targeting frame shows, its arm length, and the cutout in displayed points
// with its corner radius.
struct VeilGeometryRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shows)
  QUARNEL_ROW_FIELD(bool, active)
  QUARNEL_ROW_FIELD(double, arm)
  QUARNEL_ROW_FIELD(double, x)
  QUARNEL_ROW_FIELD(double, y)
  QUARNEL_ROW_FIELD(double, width)
  QUARNEL_ROW_FIELD(double, height)
  QUARNEL_ROW_FIELD(double, radius)
};

// The "App Identifier" prompt before a run: whether it shows, and its texts.
struct AppIdentifierPromptRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shown)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, message)
  QUARNEL_ROW_FIELD(QString, placeholder)
  QUARNEL_ROW_FIELD(QString, save)
  QUARNEL_ROW_FIELD(QString, skip)
};

}  // namespace quarnel::ui::qt
