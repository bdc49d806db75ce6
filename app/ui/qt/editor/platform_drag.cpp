#include "app/ui/qt/editor/platform_drag.hpp"

#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>

namespace quarnel::ui::qt {
namespace {
constexpr std::chrono::milliseconds kDataKeptAfterDrop{60000};
}  // namespace

QMimeData* stepDragMimeData(const QString& payload) {
  auto* data = new QMimeData;
  const QByteArray bytes = payload.toUtf8();
  data->setData(QString::fromLatin1(kStepDragFormat), bytes);
  data->setData(QString::fromLatin1(kStepDragPlatformFormat), bytes);
  return data;
}

QMimeData* testDragMimeData(const QString& payload) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kTestDragFormat), payload.toUtf8());
  data->setText(payload);
  return data;
}

bool outsideWindow(const QQuickItem* item, double x, double y) {
  if (!item || !item->window()) return false;
  const QPointF at = item->mapToScene(QPointF(x, y));
  const QQuickWindow* window = item->window();
  return at.x() < 0 || at.y() < 0 || at.x() >= window->width() || at.y() >= window->height();
}

void startPlatformDrag(QQuickItem* item, QMimeData* data) {
  if (!item || !item->window()) {
    delete data;
    return;
  }
  // On a later turn: the pointer handler that saw the pointer leave returns first, and the
  // drag's own loop then runs outside it.
  QPointer<QQuickWindow> window = item->window();
  QTimer::singleShot(0, window, [window, data] {
    if (!window) {
      delete data;
      return;
    }
    auto* drag = new QDrag(window);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
    // The drop's receiver asks for the data after the drag's loop has ended: the drag and its
    // data stay for a while after it, then go.
    QTimer::singleShot(kDataKeptAfterDrop, drag, &QObject::deleteLater);
  });
}

}  // namespace quarnel::ui::qt
