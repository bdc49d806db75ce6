/*
 * Sets the minimum size of the main windows and fits them to their screen. A window in full screen
 * is first returned to normal, and its fitting waits for the visibility change that follows.
 */
#include "app/ui/qt/shell/window_fitting.hpp"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWindow>
#include <memory>

#include "app/shell/window_chrome.hpp"

namespace quarnel::ui::qt {

namespace {

void fitToScreen(QWindow* window) {
  // A window without a screen of its own is fitted to the primary one.
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  std::optional<shell::WindowRect> visible;
  if (screen) {
    QRect area = screen->availableGeometry();
    visible = shell::WindowRect{double(area.x()), double(area.y()), double(area.width()), double(area.height())};
  }
  auto frame = shell::fittedWindowFrame(visible);
  if (!frame) return;  // no screen: the frame stays as it is
  window->setGeometry(int(frame->x), int(frame->y), int(frame->width), int(frame->height));
}

}  // namespace

void configureMainWindows(const QList<QWindow*>& windows) {
  for (QWindow* window : windows) {
    if (!window->objectName().startsWith(QStringLiteral("quarnel-main"))) continue;
    window->setMinimumSize(QSize(int(shell::WindowFitting::minimumWidth), int(shell::WindowFitting::minimumHeight)));
    if (window->visibility() != QWindow::FullScreen) {
      fitToScreen(window);
      continue;
    }
    // Fitted once it has left full screen; the connection ends itself.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QWindow::visibilityChanged, window, [window, connection](QWindow::Visibility now) {
      // Any visibility but full screen counts as having left it.
      if (now == QWindow::FullScreen) return;
      // Disconnected before fitting, so later visibility changes don't override a size the user
      // has chosen.
      QObject::disconnect(*connection);
      fitToScreen(window);
    });
    // Called after connecting, or the change it causes could be missed.
    window->showNormal();
  }
}

}  // namespace quarnel::ui::qt
