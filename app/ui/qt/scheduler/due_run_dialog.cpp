/*
 * Keeps a copy of the monitor's pending prompt for QML and sends the user's answer back to the
 * monitor. Prompts arrive through the main executor and end in mirror(), which stores the copy and
 * signals. The answers leave that copy alone: the card closes when the monitor publishes an empty
 * prompt and mirror() receives it.
 */
#include "app/ui/qt/scheduler/due_run_dialog.hpp"

#include <QVariantMap>
#include <utility>

namespace quarnel::ui::qt {

using scheduler::DueRunDialogModel;
using scheduler::PendingScheduleAction;

DueRunDialog::DueRunDialog(scheduler::GlobalScheduleMonitor& monitor, base::Executor& main,
                           std::function<bool()> isExecuting, QObject* parent)
    : QObject(parent), monitor_(monitor), main_(main), isExecuting_(std::move(isExecuting)) {
  // The monitor's value now comes as the first delivery: a prompt already pending shows in a
  // window that opens later.
  auto deliver = [this, alive = lifetime_.watch()](const std::optional<scheduler::PendingSchedule>& pending) {
    // The lifetime is tested when the posted call runs, not when it is posted, so a delivery still
    // queued after the dialog is gone does nothing.
    main_.post([this, alive, pending] {
      if (alive) mirror(pending);
    });
  };
  deliver(monitor_.pendingSchedule.value());
  subscription_ = monitor_.pendingSchedule.subscribe(deliver);
}

DueRunDialog::~DueRunDialog() { lifetime_.end(); }

void DueRunDialog::mirror(const std::optional<scheduler::PendingSchedule>& pending) {
  // True just for the step from no prompt to one. If prompt A is replaced by B, the options row
  // and the gate keep their values and pendingChanged alone is emitted.
  const bool opens = pending && !pending_;
  pending_ = pending;
  if (opens) {
    // A new card: its options row hidden, the gate read as it is drawn.
    showsSnoozeOptions_ = false;
    // An unset callback counts as nothing executing.
    executing_ = isExecuting_ && isExecuting_();
    emit cardChanged();
  }
  emit pendingChanged();
}

DueRunRows DueRunDialog::rows() const {
  auto rows = DueRunDialogModel::rows(pending_);
  DueRunRows shown;
  shown.project = QString::fromStdString(rows.project);
  shown.schedule = QString::fromStdString(rows.schedule);
  shown.target = QString::fromStdString(rows.target);
  shown.targetSymbol = QString::fromStdString(rows.targetSymbol);
  return shown;
}

QVariantList DueRunDialog::snoozeOptions() const {
  QVariantList options;
  for (int minutes : DueRunDialogModel::kSnoozeOptions)
    options.push_back(QVariantMap{{"minutes", minutes}, {"label", QString::fromStdString(DueRunDialogModel::snoozeLabel(minutes))}});
  return options;
}

void DueRunDialog::skip() { monitor_.handleAction(PendingScheduleAction::skip()); }

void DueRunDialog::snooze(int minutes) { monitor_.handleAction(PendingScheduleAction::snooze(minutes)); }

void DueRunDialog::switchAndRun() {
  // Tests the gate as last read for the card, so the answer here agrees with what the card shows.
  if (!DueRunDialogModel::canSwitchAndRun(executing_)) return;  // the button is disabled
  monitor_.handleAction(PendingScheduleAction::switchAndRun());
}

void DueRunDialog::toggleSnoozeOptions() {
  showsSnoozeOptions_ = !showsSnoozeOptions_;
  executing_ = isExecuting_ && isExecuting_();  // the card redraws
  emit cardChanged();
}

}  // namespace quarnel::ui::qt
