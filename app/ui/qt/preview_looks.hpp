// The device preview's words as QML reads them (`devicePreview.texts.retry`): a typed gadget,
// one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/preview/preview_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

struct PreviewTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = preview::PreviewTexts;
  QUARNEL_LOOK(QString, retry, qs(T::retry))
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, disconnect, qs(T::disconnect))
};

}  // namespace quarnel::ui::qt
