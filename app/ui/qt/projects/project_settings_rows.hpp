// The rows the project settings sheet and its deletion sheet hand QML (see internal/row_field.hpp),
// each filled from the Qt-free settings sheet model.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// A platform's status in the sheet's footer.
struct ProjectSettingsStatusRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, platformIcon)
  QUARNEL_ROW_FIELD(QString, icon)
  QUARNEL_ROW_FIELD(bool, ready)
};

// A field of a platform's section: `kind` "folder", "text" or "picker". A folder's `value` is its
// display text (`primaryTone` false: greyed), a text field's the identifier; a picker's `entries`
// are {tag, text, holderNote} and `selection` the chosen tag.
struct ProjectSettingsFieldRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, kind)
  QUARNEL_ROW_FIELD(QString, label)
  QUARNEL_ROW_FIELD(QString, emptyText)
  QUARNEL_ROW_FIELD(QString, help)
  QUARNEL_ROW_FIELD(bool, checkMark)
  QUARNEL_ROW_FIELD(bool, spinner)
  QUARNEL_ROW_FIELD(QString, value)
  QUARNEL_ROW_FIELD(bool, primaryTone)
  QUARNEL_ROW_FIELD(QVariantList, entries)
  QUARNEL_ROW_FIELD(QString, selection)
};

// A platform's section, "iOS" or "android": its header button, its fields (ProjectSettingsFieldRows)
// and its switch.
struct ProjectSettingsSectionRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, key)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, icon)
  QUARNEL_ROW_FIELD(bool, expanded)
  QUARNEL_ROW_FIELD(bool, ready)
  QUARNEL_ROW_FIELD(QString, chevron)
  QUARNEL_ROW_FIELD(QVariantList, fields)
  QUARNEL_ROW_FIELD(QString, toggleTitle)
  QUARNEL_ROW_FIELD(QString, toggleDescription)
  QUARNEL_ROW_FIELD(bool, toggleIsOn)
  QUARNEL_ROW_FIELD(bool, sdkWarning)
};

// The deletion sheet: its texts, what the user typed, the last attempt's error ("" without) and
// whether Delete is enabled.
struct ProjectDeletionRows {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, explanation)
  QUARNEL_ROW_FIELD(QString, instruction)
  QUARNEL_ROW_FIELD(QString, phrase)
  QUARNEL_ROW_FIELD(QString, placeholder)
  QUARNEL_ROW_FIELD(QString, text)
  QUARNEL_ROW_FIELD(QString, error)
  QUARNEL_ROW_FIELD(bool, enabled)
  QUARNEL_ROW_FIELD(QString, cancel)
  QUARNEL_ROW_FIELD(QString, confirm)
};

}  // namespace quarnel::ui::qt
