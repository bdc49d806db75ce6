// The window's models as the QML singleton `WindowModels`. The window's top-level files read a
// screen's model here once and hand it down as a required property, so a component reads only
// what it was given and a test gives it exactly that. A model the program did not make reads as
// null, as it did on the root context.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/window_models.hpp"

class QJSEngine;

namespace quarnel::ui::qt {

class WindowModelsObject : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(WindowModels)
  QML_SINGLETON
  Q_MOC_INCLUDE("app/ui/qt/account/account_forms_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/account/agent_integration_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/account/cloud_backups_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/account/local_support_card_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/agent_bridge/import_progress_panel.hpp")
  Q_MOC_INCLUDE("app/ui/qt/authoring/authoring_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/components/components_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/costs/cost_panels.hpp")
  Q_MOC_INCLUDE("app/ui/qt/editor/editor_screen_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/editor/editor_sheets_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/editor/healing_strip_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/preview/device_preview_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/projects/project_settings_panel.hpp")
  Q_MOC_INCLUDE("app/ui/qt/scheduler/due_run_dialog.hpp")
  Q_MOC_INCLUDE("app/ui/qt/scheduler/scheduler_panels.hpp")
  Q_MOC_INCLUDE("app/ui/qt/shell/folder_panel.hpp")
  Q_MOC_INCLUDE("app/ui/qt/shell/project_screen_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/shell/schema_alert_model.hpp")
  Q_MOC_INCLUDE("app/ui/qt/shell/shell_model.hpp")

#define QUARNEL_WINDOW_MODEL(Type, name) \
  Q_PROPERTY(Type* name READ name CONSTANT FINAL) \
 public:                                          \
  Type* name() const { return models_.name; }

  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::ShellModel, shell)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::ComponentsModel, components)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::SchemaAlertModel, schemaAlert)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::ProjectScreenModel, projectScreen)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::AccountFormsModel, account)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::CloudBackupsModel, cloudBackups)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::LocalSupportCardModel, localSupport)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::AgentIntegrationModel, agentIntegration)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::QtFolderPanel, folderPanel)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::EditorSheetsModel, editorSheets)
  QUARNEL_WINDOW_MODEL(QObject, editorOverlays)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::EditorScreenModel, editorScreen)
  QUARNEL_WINDOW_MODEL(QObject, testReport)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::CostDashboardHost, costDashboards)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::ProjectSettingsHost, projectSettings)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::DueRunDialog, dueRunDialog)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::SchedulerHost, schedulers)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::SchedulerProgressPanel, schedulerProgress)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::ImportProgressPanel, importProgress)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::DevicePreviewModel, devicePreview)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::AuthoringModel, authoring)
  QUARNEL_WINDOW_MODEL(quarnel::ui::qt::HealingStripModel, healingStrip)
#undef QUARNEL_WINDOW_MODEL

 public:
  explicit WindowModelsObject(const WindowModels& models, QObject* parent = nullptr);

  // What QML makes the singleton from: the models published on this engine, or none at all
  // where nothing was published (a test of a component that needs no model).
  static WindowModelsObject* create(QQmlEngine* engine, QJSEngine*);

  // Makes `models` the singleton of `engine`, owned by the engine's C++ side. Call it before
  // any QML that reads the singleton loads.
  static void install(QQmlEngine& engine, const WindowModels& models);

  // The models published on `engine`, or null where none were.
  static const WindowModels* published(QQmlEngine& engine);

 private:
  WindowModels models_;
};

}  // namespace quarnel::ui::qt
