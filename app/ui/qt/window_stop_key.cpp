#include "app/ui/qt/window_stop_key.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace quarnel::ui::qt {

WindowStopKey::WindowStopKey(std::shared_ptr<base::WindowKeyState> keys) : keys_(std::move(keys)) {
  QGuiApplication::instance()->installEventFilter(this);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) keys_->keyboardLost();
  });
}

WindowStopKey::~WindowStopKey() {
  if (auto* application = QGuiApplication::instance()) application->removeEventFilter(this);
}

bool WindowStopKey::eventFilter(QObject* watched, QEvent* event) {
  // A key event reaches the window first, then the items it is handed to: the window's is enough.
  if (!qobject_cast<QWindow*>(watched)) return false;
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) keys_->escapePressed();
      break;
    case QEvent::KeyRelease: {
      // A key held down repeats as releases and presses marked as such; only the real release
      // lets go.
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) keys_->escapeReleased();
      break;
    }
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
      keys_->keyboardLost();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace quarnel::ui::qt
