/*
 * Hands a filled set of model pointers to one QML engine, first the preview's image source if
 * there is a preview, then the singleton object through which QML reads the models.
 */
#include "app/ui/qt/window_models.hpp"

#include <QQmlEngine>

#include "app/ui/qt/account/account_forms_model.hpp"
#include "app/ui/qt/account/agent_integration_model.hpp"
#include "app/ui/qt/account/cloud_backups_model.hpp"
#include "app/ui/qt/agent_bridge/import_progress_panel.hpp"
#include "app/ui/qt/authoring/authoring_model.hpp"
#include "app/ui/qt/components/components_model.hpp"
#include "app/ui/qt/costs/cost_panels.hpp"
#include "app/ui/qt/editor/editor_screen_model.hpp"
#include "app/ui/qt/editor/editor_sheets_model.hpp"
#include "app/ui/qt/editor/healing_strip_model.hpp"
#include "app/ui/qt/preview/device_preview_model.hpp"
#include "app/ui/qt/projects/project_settings_panel.hpp"
#include "app/ui/qt/scheduler/due_run_dialog.hpp"
#include "app/ui/qt/scheduler/scheduler_panels.hpp"
#include "app/ui/qt/shell/folder_panel.hpp"
#include "app/ui/qt/shell/project_screen_model.hpp"
#include "app/ui/qt/shell/schema_alert_model.hpp"
#include "app/ui/qt/shell/shell_model.hpp"
#include "app/ui/qt/window_models_object.hpp"

namespace quarnel::ui::qt {

void WindowModels::publish(QQmlEngine& engine) const {
  // The engine takes ownership of the provider. Without a preview model, no provider is registered
  // under this name.
  if (devicePreview) engine.addImageProvider(QStringLiteral("devicepreview"), devicePreview->makeImageProvider());
  // The struct is copied into an object parented to the engine, so this one may go afterwards; the
  // models it points to must outlive their use by QML.
  WindowModelsObject::install(engine, *this);
}

}  // namespace quarnel::ui::qt
