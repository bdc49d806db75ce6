// What the device preview's panels read of its state (see internal/row_field.hpp): typed
// gadgets filled from the Qt-free pane, status panel, quick-connect panel and veil geometry.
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

// The quick-connect rows below compare equal when every field does, so a list that did not
// change keeps its delegates (a click is never lost to a rebuilt row) and a row can hold another.

// A panel's main button: whether it shows (`shows` false: the section has none), its label,
// whether it spins, is tinted orange, and takes a click.
struct PreviewButtonRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shows)
  QUARNEL_ROW_FIELD(QString, label)
  QUARNEL_ROW_FIELD(bool, spinner)
  QUARNEL_ROW_FIELD(bool, orange)
  QUARNEL_ROW_FIELD(bool, enabled)
  friend bool operator==(const PreviewButtonRow&, const PreviewButtonRow&) = default;
};

// A row of the simulator or device picker: what selecting it sends (`tag`), its text, and the
// window that holds it (`inUse` empty: none).
struct PickerRowView {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, tag)
  QUARNEL_ROW_FIELD(QString, text)
  QUARNEL_ROW_FIELD(QString, inUse)
  friend bool operator==(const PickerRowView&, const PickerRowView&) = default;
};

// A row of the AVD picker: the AVD's name and the window that holds it (`inUse` empty: none).
struct AVDRowView {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, inUse)
  friend bool operator==(const AVDRowView&, const AVDRowView&) = default;
};

// The Xcode banner of the iOS half; `shows` false: the tools are in place and nothing draws.
// `hasAction` false: this machine has no fix to offer.
struct XcodeBannerRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, shows)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, body)
  QUARNEL_ROW_FIELD(QString, actionLabel)
  QUARNEL_ROW_FIELD(QString, actionIcon)
  QUARNEL_ROW_FIELD(bool, hasAction)
  friend bool operator==(const XcodeBannerRow&, const XcodeBannerRow&) = default;
};

// The simulator section: its texts, the running and available pickers' rows (PickerRowViews),
// the selected simulator (empty: none) and, once one is selected (`hasStatus`), its status
// circle ("orange", "green" or "gray"), text, whether another window holds it, and its button.
struct SimulatorSectionRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, placeholder)
  QUARNEL_ROW_FIELD(QString, runningHeading)
  QUARNEL_ROW_FIELD(QString, availableHeading)
  QUARNEL_ROW_FIELD(QVariantList, running)
  QUARNEL_ROW_FIELD(QVariantList, available)
  QUARNEL_ROW_FIELD(QString, selected)
  QUARNEL_ROW_FIELD(bool, hasStatus)
  QUARNEL_ROW_FIELD(QString, circle)
  QUARNEL_ROW_FIELD(QString, statusText)
  QUARNEL_ROW_FIELD(bool, statusInUse)
  QUARNEL_ROW_FIELD(quarnel::ui::qt::PreviewButtonRow, button)
  friend bool operator==(const SimulatorSectionRow&, const SimulatorSectionRow&) = default;
};

// The physical device section: its texts, the picker's rows (PickerRowViews), the selected
// device (empty: none), whether its button pairs it, the discovery's error (empty: none), and
// the selected device's status as the simulator section has it.
struct DeviceSectionRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, placeholder)
  QUARNEL_ROW_FIELD(QVariantList, rows)
  QUARNEL_ROW_FIELD(QString, selected)
  QUARNEL_ROW_FIELD(bool, pairs)
  QUARNEL_ROW_FIELD(QString, error)
  QUARNEL_ROW_FIELD(bool, hasStatus)
  QUARNEL_ROW_FIELD(QString, circle)
  QUARNEL_ROW_FIELD(QString, statusText)
  QUARNEL_ROW_FIELD(bool, statusInUse)
  QUARNEL_ROW_FIELD(quarnel::ui::qt::PreviewButtonRow, button)
  friend bool operator==(const DeviceSectionRow&, const DeviceSectionRow&) = default;
};

// The quick-connect panel's iOS half: the "Physical Device" switch, the Xcode banner and the
// two sections.
struct IOSSectionsRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(bool, mirroring)
  QUARNEL_ROW_FIELD(QString, mirroringLabel)
  QUARNEL_ROW_FIELD(quarnel::ui::qt::XcodeBannerRow, banner)
  QUARNEL_ROW_FIELD(quarnel::ui::qt::SimulatorSectionRow, simulator)
  QUARNEL_ROW_FIELD(quarnel::ui::qt::DeviceSectionRow, device)
  friend bool operator==(const IOSSectionsRow&, const IOSSectionsRow&) = default;
};

// The quick-connect panel: its header, the connection's failure (not drawn, the panel shows
// "Retry", but what a test or a log reports; empty: none), and the half of the platform shown.
// On Android the emulator section: whether the SDK is missing, its texts, the
// AVD rows (AVDRowViews), the selected AVD (empty: none) with its status circle (empty: none),
// text, whether another window holds it, its button, and the last error (empty: none). On iOS
// `ios` holds the iOS half and the emulator fields stay empty (and `ios` on Android).
struct QuickConnectRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, subtitle)
  QUARNEL_ROW_FIELD(QString, failure)
  QUARNEL_ROW_FIELD(quarnel::ui::qt::IOSSectionsRow, ios)
  QUARNEL_ROW_FIELD(bool, sdkMissing)
  QUARNEL_ROW_FIELD(QString, sdkMissingText)
  QUARNEL_ROW_FIELD(QString, sectionTitle)
  QUARNEL_ROW_FIELD(QString, placeholder)
  QUARNEL_ROW_FIELD(QVariantList, rows)
  QUARNEL_ROW_FIELD(QString, selected)
  QUARNEL_ROW_FIELD(QString, circle)
  QUARNEL_ROW_FIELD(QString, statusText)
  QUARNEL_ROW_FIELD(bool, statusInUse)
  QUARNEL_ROW_FIELD(quarnel::ui::qt::PreviewButtonRow, button)
  QUARNEL_ROW_FIELD(QString, error)
  friend bool operator==(const QuickConnectRow&, const QuickConnectRow&) = default;
};

}  // namespace quarnel::ui::qt
