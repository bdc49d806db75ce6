#pragma once

// The models the window's QML reads, and the one place that says under which name it reads
// each (the `WindowModels` singleton's properties). The program, the Qt Quick tests and the
// snapshot programs fill the models they have and publish them; the window's top-level files
// hand each screen its own, and a model that is missing reads as null.

class QObject;
class QQmlEngine;

namespace quarnel::ui::qt {

class AccountFormsModel;
class AgentIntegrationModel;
class AuthoringModel;
class CloudBackupsModel;
class ComponentsModel;
class CostDashboardHost;
class DevicePreviewModel;
class DueRunDialog;
class EditorScreenModel;
class EditorSheetsModel;
class HealingStripModel;
class LocalSupportCardModel;
class ImportProgressPanel;
class ProjectScreenModel;
class ProjectSettingsHost;
class QtFolderPanel;
class SchedulerHost;
class SchedulerProgressPanel;
class SchemaAlertModel;
class ShellModel;

struct WindowModels {
  ShellModel* shell = nullptr;
  ComponentsModel* components = nullptr;
  SchemaAlertModel* schemaAlert = nullptr;
  ProjectScreenModel* projectScreen = nullptr;
  AccountFormsModel* account = nullptr;
  CloudBackupsModel* cloudBackups = nullptr;
  // The account panel's local-inference card; null where the program keeps no such manager.
  LocalSupportCardModel* localSupport = nullptr;
  AgentIntegrationModel* agentIntegration = nullptr;
  QtFolderPanel* folderPanel = nullptr;
  EditorSheetsModel* editorSheets = nullptr;
  // The editor's overlays (EditorOverlaysModel), held as a QObject so that this file does not
  // compile the history panels' header into every scene.
  QObject* editorOverlays = nullptr;
  EditorScreenModel* editorScreen = nullptr;
  // The test report column beside the editor's test columns (TestReportModel).
  QObject* testReport = nullptr;
  CostDashboardHost* costDashboards = nullptr;
  ProjectSettingsHost* projectSettings = nullptr;
  DueRunDialog* dueRunDialog = nullptr;
  SchedulerHost* schedulers = nullptr;
  SchedulerProgressPanel* schedulerProgress = nullptr;
  ImportProgressPanel* importProgress = nullptr;
  // Also gives the engine the preview's frames ("image://devicepreview/…").
  DevicePreviewModel* devicePreview = nullptr;
  AuthoringModel* authoring = nullptr;
  HealingStripModel* healingStrip = nullptr;

  // Makes these the engine's `WindowModels` singleton (window_models_object.hpp), and gives the
  // engine the preview's frames. Call it before any QML that reads them loads.
  void publish(QQmlEngine& engine) const;
};

}  // namespace quarnel::ui::qt
