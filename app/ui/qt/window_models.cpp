#include "app/ui/qt/window_models.hpp"

#include <QQmlContext>
#include <QQmlEngine>

#include "app/ui/qt/account_forms_model.hpp"
#include "app/ui/qt/agent_integration_model.hpp"
#include "app/ui/qt/authoring/authoring_model.hpp"
#include "app/ui/qt/cloud_backups_model.hpp"
#include "app/ui/qt/components_model.hpp"
#include "app/ui/qt/preview/device_preview_model.hpp"
#include "app/ui/qt/editor_screen_model.hpp"
#include "app/ui/qt/editor_sheets_model.hpp"
#include "app/ui/qt/folder_panel.hpp"
#include "app/ui/qt/healing_strip_model.hpp"
#include "app/ui/qt/project_screen_model.hpp"
#include "app/ui/qt/schema_alert_model.hpp"
#include "app/ui/qt/shell_model.hpp"
#include "app/ui/qt/window_models_object.hpp"

namespace quarnel::ui::qt {

void WindowModels::publish(QQmlEngine& engine) const {
  auto* context = engine.rootContext();
  auto set = [context](const char* name, QObject* model) {
    if (model) context->setContextProperty(QString::fromLatin1(name), model);
  };
  set("shell", shell);
  set("components", components);
  set("projectScreen", projectScreen);
  set("account", account);
  set("cloudBackups", cloudBackups);
  set("agentIntegration", agentIntegration);
  set("folderPanel", folderPanel);
  set("editorSheets", editorSheets);
  set("editorOverlays", editorOverlays);
  set("editorScreen", editorScreen);
  set("testReport", testReport);
  if (devicePreview)
    engine.addImageProvider(QStringLiteral("devicepreview"), devicePreview->makeImageProvider());
  set("authoring", authoring);
  set("healingStrip", healingStrip);
  WindowModelsObject::install(engine, *this);
}

}  // namespace quarnel::ui::qt
