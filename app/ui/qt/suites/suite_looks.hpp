// The suite dialogs' and the suite analytics view's words as QML reads them (`sheets.texts.
// nameLabel`): typed gadgets, one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/suites/suite_analytics_panel.hpp"
#include "app/suites/suite_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// SuiteSheetsModel::texts() hands this out default-constructed and by value behind a CONSTANT
// property, so QML bindings on it are not told to read again. A wording that changes at run time
// needs its own property with a NOTIFY signal on the model.
struct SuiteSheetTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = suites::SuiteSheetTexts;
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, nameLabel, qs(T::nameLabel))
  QUARNEL_LOOK(QString, namePlaceholder, qs(T::namePlaceholder))
  QUARNEL_LOOK(QString, parentLabel, qs(T::parentLabel))
  QUARNEL_LOOK(QString, colourLabel, qs(T::colourLabel))
  QUARNEL_LOOK(QString, previewLabel, qs(T::previewLabel))
  QUARNEL_LOOK(QString, deleteTitle, qs(T::deleteTitle))
  QUARNEL_LOOK(QString, deleteWarning, qs(T::deleteWarning))
  QUARNEL_LOOK(QString, deleteTestsToggle, qs(T::deleteTestsToggle))
};

// SuiteAnalyticsModel::texts() returns this in the same way. Its T names another set of constants
// than the T above, and resetTitle and resetTooltip bypass T: their words belong to
// SuiteAnalyticsPanel itself.
struct SuiteAnalyticsTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = suites::SuiteAnalyticsTexts;
  QUARNEL_LOOK(QString, testsHeading, qs(T::testsHeading))
  QUARNEL_LOOK(QString, recentRunsHeading, qs(T::recentRunsHeading))
  QUARNEL_LOOK(QString, runsSuffix, qs(T::runsSuffix))
  QUARNEL_LOOK(QString, resetData, qs(T::resetData))
  QUARNEL_LOOK(QString, resetConfirm, qs(T::resetConfirm))
  QUARNEL_LOOK(QString, resetCancel, qs(T::resetCancel))
  QUARNEL_LOOK(QString, resetTitle, qs(suites::SuiteAnalyticsPanel::kResetTitle))
  QUARNEL_LOOK(QString, resetTooltip, qs(suites::SuiteAnalyticsPanel::kResetTooltip))
};

}  // namespace quarnel::ui::qt
