// What the QML of the scheduler modal, its event editor and the scheduled-run progress overlay
// read and call, over the Qt-free scheduler models: a new scheduler model at each presentation
// of the window's scheduler flag (its host makes it), and one progress panel over the shared
// progress model for the window's lifetime. Texts, colours and symbols come from the models.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "app/projects/project_manager_view_presentation.hpp"
#include "app/scheduler/schedule_editor_menus.hpp"
#include "app/scheduler/scheduler_progress.hpp"
#include "app/scheduler/scheduler_view_model.hpp"
#include "app/ui/qt/scheduler/scheduler_looks.hpp"
#include "app/ui/qt/scheduler/scheduler_rows.hpp"

#include "base/lifetime.hpp"

namespace quarnel::suites {
class SuiteService;
}

namespace quarnel::ui::qt {

// A pull-down menu's entries (the schedule editor's, the run-test step editor's test menu) as
// ScheduleMenuEntryRows, submenus within.
QVariantList menuEntryRows(const std::vector<scheduler::EditorMenuEntry>& entries);

struct SchedulerPanelSeams {
  scheduler::SchedulerService* scheduler = nullptr;  // required
  base::Executor* mainExecutor = nullptr;            // required
  base::Clock* clock = nullptr;                      // required
  // The open project's folder, tests and suites; none without an open project.
  std::function<std::optional<projects::SchedulerOverlayInputs>()> inputs;
  // The window's own run of an event; empty: the model's own run.
  std::function<void(const projects::ScheduleEvent&)> runEvent;
  // Lists the devices of a platform; `done` is called on the main executor.
  std::function<void(core::TargetPlatform, std::function<void(std::vector<scheduler::DiscoveredDevice>)> done)>
      discoverDevices;
  std::function<void(const std::string&, const std::map<std::string, std::string>&)> track;
  std::function<void(std::string_view)> trackView;
  std::function<void()> dismiss;
  // The suites and their memberships the test menu groups by; none: the tests listed flat.
  const suites::SuiteService* suites = nullptr;
};

class SchedulerPanel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The schedulers' host makes a scheduler panel.")
  Q_PROPERTY(quarnel::ui::qt::SchedulerLook looks READ looks CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::SchedulerTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(QString nextRun READ nextRun NOTIFY listChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
  Q_PROPERTY(QString eventCount READ eventCount NOTIFY listChanged)
  Q_PROPERTY(QString enabledCount READ enabledCount NOTIFY listChanged)
  Q_PROPERTY(bool editorShowing READ editorShowing NOTIFY editorChanged)
  Q_PROPERTY(quarnel::ui::qt::ScheduleEditorForm editor READ editor NOTIFY editorChanged)
  Q_PROPERTY(QString deletionMessage READ deletionMessage NOTIFY deletionChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)

 public:
  explicit SchedulerPanel(SchedulerPanelSeams seams, QObject* parent = nullptr);
  ~SchedulerPanel() override;

  SchedulerLook looks() const { return {}; }
  SchedulerTextLooks texts() const { return {}; }
  // "" without a next run; else "Next run: in 5 min."
  QString nextRun() const;
  // Per event, a ScheduleEventRowView.
  QVariantList rows() const;
  QString eventCount() const;
  QString enabledCount() const;
  bool editorShowing() const { return editor_ != nullptr; }
  ScheduleEditorForm editor() const;
  QString deletionMessage() const;
  QString error() const;
  scheduler::SchedulerViewModel& model() { return *model_; }

  Q_INVOKABLE void appear();
  Q_INVOKABLE void close();
  Q_INVOKABLE void addEvent();
  Q_INVOKABLE void toggle(const QString& id);
  Q_INVOKABLE void run(const QString& id);
  Q_INVOKABLE void edit(const QString& id);
  Q_INVOKABLE void requestDeletion(const QString& id);
  Q_INVOKABLE void cancelDeletion();
  Q_INVOKABLE void confirmDeletion();
  Q_INVOKABLE void clearError();

  Q_INVOKABLE void setName(const QString& name);
  Q_INVOKABLE void setPlatform(const QString& platform);
  Q_INVOKABLE void chooseDevice(const QString& key);
  Q_INVOKABLE void setTargetType(const QString& type);
  Q_INVOKABLE void selectTest(const QString& id);
  Q_INVOKABLE void selectSuite(const QString& id);
  Q_INVOKABLE void setTriggerType(const QString& raw);
  Q_INVOKABLE void setInterval(const QString& interval);
  Q_INVOKABLE void setHour(int hour);
  Q_INVOKABLE void setMinute(int minute);
  Q_INVOKABLE void toggleDay(int day);
  Q_INVOKABLE void setEnabled(bool enabled);
  Q_INVOKABLE void cancelEditor();
  Q_INVOKABLE void saveEditor();

 signals:
  // The events' list and its header (it also moves on with the clock), the open editor, the
  // deletion prompt and the last error.
  void listChanged();
  void editorChanged();
  void deletionChanged();
  void errorChanged();

 private:
  // What the modal reads that moves on with the clock alone: the relative times ("Next: in 1
  // min.", "Last: 0 sec. ago") of the header and the rows.
  QVariantList shownNow() const;
  void refreshRelativeTimes();
  void syncEditor();
  void loadDevices();
  std::optional<projects::ScheduleEvent> eventWithId(const QString& id) const;
  projects::SchedulerOverlayInputs currentInputs() const;

  SchedulerPanelSeams seams_;
  std::unique_ptr<scheduler::SchedulerViewModel> model_;
  std::unique_ptr<scheduler::ScheduleEventEditor> editor_;
  std::vector<base::Subscription> subscriptions_;
  // Asks the clock again while the modal is shown; the rows are redrawn only when one of their
  // relative times reads differently, so a row's hover or open menu survives the ticks between.
  QTimer clockTicks_;
  QVariantList shown_;
  base::Lifetime lifetime_;
};

// Makes the modal's panel for each presentation of the window's scheduler flag.
class SchedulerHost : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the schedulers' host.")
 public:
  explicit SchedulerHost(SchedulerPanelSeams seams, QObject* parent = nullptr);
  ~SchedulerHost() override;
  Q_INVOKABLE QObject* open();
  Q_INVOKABLE void release(QObject* panel);
  SchedulerPanel* current() const { return current_.get(); }

 private:
  SchedulerPanelSeams seams_;
  std::unique_ptr<SchedulerPanel> current_;
};

// The scheduled-run progress overlay over the one shared progress model.
class SchedulerProgressPanel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the scheduled run's progress.")
  Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)
  Q_PROPERTY(quarnel::ui::qt::SchedulerProgressPanelLook looks READ looks CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::ProgressHeaderRow header READ header NOTIFY headerChanged)
  Q_PROPERTY(QVariantList steps READ steps NOTIFY stageChanged)
  Q_PROPERTY(QVariantList logs READ logs NOTIFY logsChanged)
  Q_PROPERTY(quarnel::ui::qt::ProgressFooterRow footer READ footer NOTIFY stageChanged)

 public:
  explicit SchedulerProgressPanel(scheduler::SchedulerProgressViewModel& progress, QObject* parent = nullptr);
  ~SchedulerProgressPanel() override;

  bool presented() const { return progress_.isPresented.value(); }
  SchedulerProgressPanelLook looks() const { return {}; }
  ProgressHeaderRow header() const;
  // ProgressStepRows.
  QVariantList steps() const;
  // ProgressLogRows.
  QVariantList logs() const;
  ProgressFooterRow footer() const;

  Q_INVOKABLE void cancel();
  Q_INVOKABLE void dismiss();
  Q_INVOKABLE void backdropClicked();

 signals:
  // Whether it shows; the header (stage, detail line, countdown); what follows the stage alone
  // (the steps and the footer); the log.
  void presentedChanged();
  void headerChanged();
  void stageChanged();
  void logsChanged();

 private:
  scheduler::SchedulerProgressViewModel& progress_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
