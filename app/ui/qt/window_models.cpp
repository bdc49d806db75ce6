#include "app/ui/qt/window_models.hpp"

#include <QQmlContext>
#include <QQmlEngine>

#include "app/ui/qt/account/account_forms_model.hpp"
#include "app/ui/qt/account/agent_integration_model.hpp"
#include "app/ui/qt/authoring_model.hpp"
#include "app/ui/qt/account/cloud_backups_model.hpp"
#include "app/ui/qt/components/components_model.hpp"
#include "app/ui/qt/cost_panels.hpp"
#include "app/ui/qt/device_preview_model.hpp"
#include "app/ui/qt/due_run_dialog.hpp"
#include "app/ui/qt/editor/editor_screen_model.hpp"
#include "app/ui/qt/editor/editor_sheets_model.hpp"
#include "app/ui/qt/editor/healing_strip_model.hpp"
#include "app/ui/qt/shell/folder_panel.hpp"
#include "app/ui/qt/import_progress_panel.hpp"
#include "app/ui/qt/shell/project_screen_model.hpp"
#include "app/ui/qt/project_settings_panel.hpp"
#include "app/ui/qt/scheduler_panels.hpp"
#include "app/ui/qt/shell/schema_alert_model.hpp"
#include "app/ui/qt/shell/shell_model.hpp"
#include "app/ui/qt/window_models_object.hpp"

namespace quarnel::ui::qt {

void WindowModels::publish(QQmlEngine& engine) const {
  auto* context = engine.rootContext();
  auto set = [context](const char* name, QObject* model) {
    if (model) context->setContextProperty(QString::fromLatin1(name), model);
  };
  set("components", components);
  set("projectScreen", projectScreen);
  set("editorOverlays", editorOverlays);
  set("costDashboards", costDashboards);
  set("projectSettings", projectSettings);
  set("dueRunDialog", dueRunDialog);
  set("schedulers", schedulers);
  set("schedulerProgress", schedulerProgress);
  set("importProgress", importProgress);
  if (devicePreview) {
    engine.addImageProvider(QStringLiteral("devicepreview"), devicePreview->makeImageProvider());
    set("devicePreview", devicePreview);
  }
  set("authoring", authoring);
  WindowModelsObject::install(engine, *this);
}

}  // namespace quarnel::ui::qt
