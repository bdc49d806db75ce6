// The coding-agent setup modal's words as QML reads them (`agentIntegration.texts.done`): a
// typed gadget, one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/agent_bridge/agent_integration_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

struct AgentIntegrationTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = agent_bridge::AgentIntegrationTexts;
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, explanation, qs(T::explanation))
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, setUpSelected, qs(T::setUpSelected))
  QUARNEL_LOOK(QString, settingUp, qs(T::settingUp))
  QUARNEL_LOOK(QString, tryPrompt, qs(T::tryPrompt))
  QUARNEL_LOOK(QString, allSet, qs(T::allSet))
  QUARNEL_LOOK(QString, setupIssues, qs(T::setupIssues))
  QUARNEL_LOOK(QString, tryExample, qs(T::tryExample))
  QUARNEL_LOOK(QString, setUpMore, qs(T::setUpMore))
  QUARNEL_LOOK(QString, done, qs(T::done))
};

}  // namespace quarnel::ui::qt
