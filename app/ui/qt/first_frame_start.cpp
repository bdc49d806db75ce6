#include "app/ui/qt/first_frame_start.hpp"

#include <QMetaObject>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

namespace quarnel::ui::qt {

void startAfterFirstFrame(QQuickWindow& window, std::chrono::milliseconds fallback, std::function<void(bool shown)> start) {
  struct Pending {
    std::function<void(bool)> start;
    QMetaObject::Connection frame;
  };
  auto pending = std::make_shared<Pending>();
  pending->start = std::move(start);
  auto run = [pending](bool shown) {
    if (!pending->start) return;  // the frame and the fallback both came; the first one started it
    QObject::disconnect(pending->frame);
    auto start = std::move(pending->start);
    pending->start = nullptr;
    start(shown);
  };
  // The signal comes from the render thread and is queued to the window's own thread, where a
  // second frame's may already wait when the first's arrives.
  pending->frame = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [run] { run(true); },
                                    Qt::QueuedConnection);
  QTimer::singleShot(fallback, &window, [run] { run(false); });
}

void onFirstFrameSwapped(QQuickWindow& window, std::function<void()> swapped) {
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &window,
                                 [connection, swapped = std::move(swapped)] {
                                   // A second frame's signal may already be queued behind the first's.
                                   if (!*connection) return;
                                   QObject::disconnect(*connection);
                                   *connection = {};
                                   swapped();
                                 });
}

void FirstFrameTasks::add(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!released_) {
      held_.push_back(std::move(task));
      return;
    }
  }
  main_->post(std::move(task));
}

void FirstFrameTasks::release() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(mutex_);
    if (released_) return;
    released_ = true;
    held.swap(held_);
  }
  for (auto& task : held) main_->post(std::move(task));
}

}  // namespace quarnel::ui::qt
