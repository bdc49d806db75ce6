// The yardstick for the quarnel program's start (bench/ui_bench.cpp): a bare Qt Quick window,
// one QML engine loading an empty Window, that says "[Launch] first frame" on standard error
// when its first frame is on screen, as the quarnel program does with QUARNEL_LAUNCH_TRACE.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData("import QtQuick\nWindow { visible: true; width: 1200; height: 800; color: \"white\" }");
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
    QObject::disconnect(*connection);
    std::fprintf(stderr, "[Launch] first frame\n");
    std::fflush(stderr);
  });
  return app.exec();
}
