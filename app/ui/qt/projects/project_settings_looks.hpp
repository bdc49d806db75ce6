// The project settings sheet's fixed texts and icons as QML reads them: a typed gadget, one line
// per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/projects/project_settings_sheet_model.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

struct ProjectSettingsTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using Sheet = projects::ProjectSettingsSheetModel;
  QUARNEL_LOOK(QString, title, qs(Sheet::kTitle))
  QUARNEL_LOOK(QString, titleIcon, qs(Sheet::kTitleIcon))
  QUARNEL_LOOK(QString, closeIcon, qs(Sheet::kCloseIcon))
  QUARNEL_LOOK(QString, browse, qs(Sheet::kBrowseButton))
  QUARNEL_LOOK(QString, sdkWarningIcon, qs(Sheet::kSDKWarningIcon))
  QUARNEL_LOOK(QString, sdkWarning, qs(Sheet::kSDKWarning))
  QUARNEL_LOOK(QString, deleteIcon, qs(Sheet::kDeleteProjectIcon))
  QUARNEL_LOOK(QString, deleteButton, qs(Sheet::kDeleteProjectButton))
  QUARNEL_LOOK(QString, done, qs(Sheet::kDoneButton))
};

}  // namespace quarnel::ui::qt
