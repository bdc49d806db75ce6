#include "app/ui/qt/main_executor.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <utility>

namespace quarnel::ui::qt {

QtMainExecutor::QtMainExecutor() : context_(std::make_unique<QObject>()) {}

QtMainExecutor::~QtMainExecutor() = default;

void QtMainExecutor::post(Task task) {
  // Queued calls to one receiver run in the order they were queued.
  QMetaObject::invokeMethod(
      context_.get(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void QtMainExecutor::postAfter(Duration delay, Task task) {
  if (delay <= Duration::zero()) return post(std::move(task));
  auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(delay);
  QObject* context = context_.get();
  // Timers belong to the loop's thread, so the timer is started there.
  post([context, milliseconds, task = std::move(task)]() mutable {
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, std::move(task));
  });
}

}  // namespace quarnel::ui::qt
