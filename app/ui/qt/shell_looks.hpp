// The start-up gates' words as QML reads them (`shell.requirementsTexts.title`): typed gadgets,
// one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/shell/gate_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// ShellModel returns this by value from a CONSTANT property, so QML bindings are never told of a
// change: the texts must stay fixed while the program runs.
struct RequirementsGateTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = shell::RequirementsGateTexts;
  // The first name is what QML reads and the last the constant behind it. Renaming the first
  // breaks the QML that uses it, which C++ compilation alone need not reveal.
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, heading, qs(T::heading))
  QUARNEL_LOOK(QString, explanation, qs(T::explanation))
  QUARNEL_LOOK(QString, platformsHeading, qs(T::platformsHeading))
  QUARNEL_LOOK(QString, iosHeading, qs(T::iosHeading))
  QUARNEL_LOOK(QString, xcode, qs(T::xcode))
  QUARNEL_LOOK(QString, commandLineTools, qs(T::commandLineTools))
  QUARNEL_LOOK(QString, xcodeLicense, qs(T::xcodeLicense))
  QUARNEL_LOOK(QString, androidHeading, qs(T::androidHeading))
  QUARNEL_LOOK(QString, adb, qs(T::adb))
  QUARNEL_LOOK(QString, emulator, qs(T::emulator))
  QUARNEL_LOOK(QString, watching, qs(T::watching))
  QUARNEL_LOOK(QString, installing, qs(T::installing))
};

// Like the requirements texts, it keeps no link to the model that returned it, and QML can hold it
// but not create it by name.
struct PermissionsGateTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = shell::PermissionsGateTexts;
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, whyHeading, qs(T::whyHeading))
  QUARNEL_LOOK(QString, why, qs(T::why))
  QUARNEL_LOOK(QString, localNetwork, qs(T::localNetwork))
  QUARNEL_LOOK(QString, localNetworkExplanation, qs(T::localNetworkExplanation))
};

}  // namespace quarnel::ui::qt
