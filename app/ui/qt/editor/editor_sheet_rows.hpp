// The forms the editor's sheets hand QML (see internal/row_field.hpp), each filled from its
// Qt-free dialog or sheet model; every field empty while its sheet is closed.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// Why a run was refused, or why authoring cannot start: `id` "" while there is no reason.
struct BlockerReasonRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, iconName)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, message)
};

// A parameter of the test in the edit-test dialog, with the value typed for it ("" for none).
struct EditTestParameterRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, value)
};

// The edit-test dialog: `parameters` are EditTestParameterRows in the test's order.
struct EditTestForm {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, description)
  QUARNEL_ROW_FIELD(int, runCount)
  QUARNEL_ROW_FIELD(bool, autoScaffold)
  QUARNEL_ROW_FIELD(QVariantList, parameters)
  QUARNEL_ROW_FIELD(bool, saveEnabled)
};

// The save-as-template sheet: its texts, the name typed and whether the test's content is replaced.
struct SaveAsTemplateForm {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, placeholder)
  QUARNEL_ROW_FIELD(QString, replaceLabel)
  QUARNEL_ROW_FIELD(QString, replaceCaption)
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(bool, replace)
  QUARNEL_ROW_FIELD(bool, saveEnabled)
};

}  // namespace quarnel::ui::qt
