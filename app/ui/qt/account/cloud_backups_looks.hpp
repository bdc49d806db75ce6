// The cloud backups' words as QML reads them (`cloudBackups.texts.manageBackups`): a typed
// gadget, one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/sync/cloud_backups_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// Pairs each QML-readable text with one constant of sync::CloudBackupsTexts, so the wording itself
// stays in Qt-free code. The gadget holds no state that needs setting: CloudBackupsModel::texts()
// hands out a default-made value, and its property is CONSTANT, so no signal would tell QML of a
// text that changed while the program runs.
struct CloudBackupsTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = sync::CloudBackupsTexts;
  // A new text needs its constant in sync::CloudBackupsTexts first. A constant missing there stops
  // the build at its line here, whereas a name misspelt in QML only shows at run time, as
  // undefined.
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, enabled, qs(T::enabled))
  QUARNEL_LOOK(QString, projects, qs(T::projects))
  QUARNEL_LOOK(QString, backups, qs(T::backups))
  QUARNEL_LOOK(QString, manageBackups, qs(T::manageBackups))
  QUARNEL_LOOK(QString, refresh, qs(T::refresh))
  QUARNEL_LOOK(QString, autoBackupHeading, qs(T::autoBackupHeading))
  QUARNEL_LOOK(QString, autoBackupNote, qs(T::autoBackupNote))
  QUARNEL_LOOK(QString, backupNowNote, qs(T::backupNowNote))
  QUARNEL_LOOK(QString, noProjects, qs(T::noProjects))
  QUARNEL_LOOK(QString, localRestoreMessage, qs(T::localRestoreMessage))
  QUARNEL_LOOK(QString, restore, qs(T::restore))
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, merge, qs(T::merge))
  QUARNEL_LOOK(QString, replace, qs(T::replace))
  QUARNEL_LOOK(QString, backup, qs(T::backup))
  QUARNEL_LOOK(QString, syncDataOnly, qs(T::syncDataOnly))
  QUARNEL_LOOK(QString, loadingBackups, qs(T::loadingBackups))
  QUARNEL_LOOK(QString, noBackups, qs(T::noBackups))
  QUARNEL_LOOK(QString, restoreProjectTitle, qs(T::restoreProjectTitle))
  QUARNEL_LOOK(QString, restoreBackupTitle, qs(T::restoreBackupTitle))
  QUARNEL_LOOK(QString, restoreHelp, qs(T::restoreHelp))
  QUARNEL_LOOK(QString, deleteHelp, qs(T::deleteHelp))
};

}  // namespace quarnel::ui::qt
