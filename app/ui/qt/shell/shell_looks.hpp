// The start-up gates' words as QML reads them (`shell.requirementsTexts.title`): typed gadgets,
// one line per text over the Qt-free constant.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/shell/gate_texts.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/symbols.hpp"
#include "app/shell/update_notice_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// The main window's looks (`shell.looks.defaultWidth`): its sizes, the accent it hands to the
// gates, the menus' titles and the symbol font.
struct MainWindowLook {
  // A gadget is a plain value whose properties QML can read without a QObject behind it. It is
  // anonymous, so QML reaches it through a property that returns it and cannot create one by name.
  Q_GADGET
  QML_ANONYMOUS
  using L = shell::MainWindowLooks;
  // Each entry gives the property's type, its name in QML and the expression it reads. fromRgbF
  // expects components from 0 to 1 and leaves alpha at 1, so the accent is opaque; the menu
  // colours below are converted by colourOf instead.
  QUARNEL_LOOK(QColor, accent, QColor::fromRgbF(L::accentRed, L::accentGreen, L::accentBlue))
  QUARNEL_LOOK(int, defaultWidth, L::defaultWidth)
  QUARNEL_LOOK(int, defaultHeight, L::defaultHeight)
  QUARNEL_LOOK(int, minimumWidth, L::minimumWidth)
  QUARNEL_LOOK(int, minimumHeight, L::minimumHeight)
  QUARNEL_LOOK(int, projectPadding, L::projectPadding)
  QUARNEL_LOOK(int, projectCornerRadius, L::projectCornerRadius)
  QUARNEL_LOOK(int, fabTopPadding, L::fabTopPadding)
  QUARNEL_LOOK(int, fabTrailingPadding, L::fabTrailingPadding)
  QUARNEL_LOOK(QString, title, qs(L::title))
  QUARNEL_LOOK(QString, fabAccessibleName, qs(L::fabAccessibleName))
  QUARNEL_LOOK(QString, fabAccessibleHint, qs(L::fabAccessibleHint))
  QUARNEL_LOOK(QString, fileMenuTitle, qs(L::fileMenuTitle))
  QUARNEL_LOOK(QString, helpMenuTitle, qs(L::helpMenuTitle))
  QUARNEL_LOOK(QString, newInstanceTitle, qs(L::newInstanceTitle))
  QUARNEL_LOOK(QString, helpTitle, qs(L::helpTitle))
  QUARNEL_LOOK(QString, copyVersionTitle, qs(L::copyVersionTitle))
  QUARNEL_LOOK(QString, contactSupportTitle, qs(L::contactSupportTitle))
  QUARNEL_LOOK(QString, quitTitle, qs(L::quitTitle))
  QUARNEL_LOOK(QString, quitShortcut, qs(L::quitShortcut))
  QUARNEL_LOOK(QColor, menuBarFill, colourOf(L::menuBarFill))
  QUARNEL_LOOK(QColor, menuFill, colourOf(L::menuFill))
  QUARNEL_LOOK(QColor, menuText, colourOf(L::menuText))
  QUARNEL_LOOK(QColor, menuDisabledText, colourOf(L::menuDisabledText))
  QUARNEL_LOOK(QColor, menuHighlight, colourOf(L::menuHighlight))
  QUARNEL_LOOK(QColor, menuHighlightedText, colourOf(L::menuHighlightedText))
  QUARNEL_LOOK(QString, symbolFont, qs(shell::kSymbolFontFamily))
};

// The words of the requirements gate. Several rows have an "OnMac" and an "Elsewhere" text, and
// both are offered here because this struct does not know the host; whoever shows the row picks
// one, for which ShellModel::hostIsMacOS gives the answer. The adb row has a single description
// for both.
struct RequirementsGateTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = shell::RequirementsGateTexts;
  // The property and the constant share a name, so the T:: prefix is needed to reach the constant.
  // A text added here needs its constant in RequirementsGateTexts first. The action texts are
  // labels to show; ShellModel::requirementAction matches fixed keys such as "install", so
  // rewording a label does not change what a button does.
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
  QUARNEL_LOOK(QString, xcodeOnMac, qs(T::xcodeOnMac))
  QUARNEL_LOOK(QString, xcodeElsewhere, qs(T::xcodeElsewhere))
  QUARNEL_LOOK(QString, xcodeAction, qs(T::xcodeAction))
  QUARNEL_LOOK(QString, commandLineToolsOnMac, qs(T::commandLineToolsOnMac))
  QUARNEL_LOOK(QString, commandLineToolsElsewhere, qs(T::commandLineToolsElsewhere))
  QUARNEL_LOOK(QString, commandLineToolsAction, qs(T::commandLineToolsAction))
  QUARNEL_LOOK(QString, xcodeLicenseOnMac, qs(T::xcodeLicenseOnMac))
  QUARNEL_LOOK(QString, xcodeLicenseElsewhere, qs(T::xcodeLicenseElsewhere))
  QUARNEL_LOOK(QString, copyCommand, qs(T::copyCommand))
  QUARNEL_LOOK(QString, adbDescription, qs(T::adbDescription))
  QUARNEL_LOOK(QString, emulatorOnMac, qs(T::emulatorOnMac))
  QUARNEL_LOOK(QString, emulatorElsewhere, qs(T::emulatorElsewhere))
  QUARNEL_LOOK(QString, emulatorAction, qs(T::emulatorAction))
};

// The words of the permissions gate. They are fixed, and whether access is granted or denied by
// policy comes from ShellModel, so a change of permission never changes these values.
struct PermissionsGateTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = shell::PermissionsGateTexts;
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, whyHeading, qs(T::whyHeading))
  QUARNEL_LOOK(QString, why, qs(T::why))
  QUARNEL_LOOK(QString, localNetwork, qs(T::localNetwork))
  QUARNEL_LOOK(QString, localNetworkExplanation, qs(T::localNetworkExplanation))
  QUARNEL_LOOK(QString, openSettings, qs(T::openSettings))
  QUARNEL_LOOK(QString, resetAndRetry, qs(T::resetAndRetry))
};

// Only the two fixed version captions of the update notice. UpdateNoticeValue has fields with the
// same two names, but ShellModel::updateNotice fills those from the notice at hand, so the two
// sources must not be swapped in QML.
struct UpdateNoticeTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = shell::UpdateNoticeTexts;
  QUARNEL_LOOK(QString, currentVersion, qs(T::currentVersion))
  QUARNEL_LOOK(QString, newVersion, qs(T::newVersion))
};

}  // namespace quarnel::ui::qt
