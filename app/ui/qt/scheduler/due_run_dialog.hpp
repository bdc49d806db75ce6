// What the QML of the due-run dialog reads and calls: the schedule monitor's pending prompt,
// mirrored one main-loop turn after the monitor publishes it, its rows, and the three answers
// that go straight to the monitor. Whether a run holds the gate is read as the card is drawn:
// when it opens and when its snooze row is toggled. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

#include "app/scheduler/global_schedule_monitor.hpp"

#include "app/ui/qt/scheduler/scheduler_looks.hpp"
#include "app/ui/qt/scheduler/scheduler_rows.hpp"
#include "base/lifetime.hpp"

namespace quarnel::ui::qt {

class DueRunDialog : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(DueRunDialogModel)
  QML_UNCREATABLE("The program makes the due-run dialog's model.")
  Q_PROPERTY(bool presented READ presented NOTIFY pendingChanged)
  Q_PROPERTY(quarnel::ui::qt::DueRunTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::DueRunRows rows READ rows NOTIFY pendingChanged)
  Q_PROPERTY(bool executing READ executing NOTIFY cardChanged)
  Q_PROPERTY(QString notice READ notice NOTIFY cardChanged)
  Q_PROPERTY(bool showsSnoozeOptions READ showsSnoozeOptions NOTIFY cardChanged)
  Q_PROPERTY(QVariantList snoozeOptions READ snoozeOptions CONSTANT)

 public:
  DueRunDialog(scheduler::GlobalScheduleMonitor& monitor, base::Executor& main, std::function<bool()> isExecuting,
               QObject* parent = nullptr);

  DueRunTextLooks texts() const { return {}; }
  ~DueRunDialog() override;

  bool presented() const { return pending_.has_value(); }
  DueRunRows rows() const;
  bool executing() const { return executing_; }
  QString notice() const { return QString::fromStdString(scheduler::DueRunDialogModel::notice(executing_)); }
  bool showsSnoozeOptions() const { return showsSnoozeOptions_; }
  // {minutes, label} in the offered order.
  QVariantList snoozeOptions() const;

  Q_INVOKABLE void skip();
  Q_INVOKABLE void snooze(int minutes);
  Q_INVOKABLE void switchAndRun();
  Q_INVOKABLE void toggleSnoozeOptions();

 signals:
  // The monitor's prompt (whether the card shows, what it names) and the card's own state (the
  // run gate as last read, the snooze row).
  void pendingChanged();
  void cardChanged();

 private:
  void mirror(const std::optional<scheduler::PendingSchedule>& pending);
  scheduler::GlobalScheduleMonitor& monitor_;
  base::Executor& main_;
  std::function<bool()> isExecuting_;
  std::optional<scheduler::PendingSchedule> pending_;
  bool executing_ = false;
  bool showsSnoozeOptions_ = false;
  base::Subscription subscription_;
  base::Lifetime lifetime_;
};

}  // namespace quarnel::ui::qt
