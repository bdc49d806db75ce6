// Saves one scene of the main window with a fixture state as PNG:
//   quarnel_snapshot <scene> <out.png> [width height]
// It waits for the models to settle and for two rendered frames, then grabs the window.
#include <dlfcn.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <iostream>

#include "app/ui/qt/testing/fixture_shell.hpp"
#include "app/ui/shell/symbols.hpp"

Q_IMPORT_QML_PLUGIN(QuarnelPlugin)

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: quarnel_snapshot <scene> <out.png> [width height]\n";
    return 2;
  }
  auto state = quarnel::ui::qt::testing::fixtureScene(argv[1]);
  if (!state) {
    std::cerr << "unknown scene: " << argv[1] << "\n";
    return 2;
  }
  // Mesa unloads its driver before the leak check runs, which leaves the driver's process-
  // lifetime allocations unattributable; pinning it keeps them nameable for the suppressions.
  for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0"}) {
    dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
  }
  QGuiApplication app(argc, argv);
  QTemporaryDir folder;
  QFontDatabase::addApplicationFont(QString::fromUtf8(quarnel::ui::shell::kSymbolFontFile.data()));
  quarnel::ui::qt::testing::FixtureShell fixture(*state, folder.path().toStdString());
  if (std::string(argv[1]) == "update-sheet") {
    fixture.updates().refresh();
    fixture.model().presentUpdateSheet();
  }

  QQmlApplicationEngine engine;
  engine.rootContext()->setContextProperty(QStringLiteral("shell"), &fixture.model());
  engine.load(QUrl(QStringLiteral("qrc:/Quarnel/qml/MainWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (argc == 5) window->resize(std::atoi(argv[3]), std::atoi(argv[4]));

  QString out = QString::fromLocal8Bit(argv[2]);
  int frames = 0;
  int status = 1;
  // The first refresh and the coordinators' start run as posted tasks; frames after them show
  // the settled state.
  QTimer::singleShot(300, window, [&] {
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
      if (++frames < 2) {
        window->update();
        return;
      }
      QImage image = window->grabWindow();
      status = image.save(out) ? 0 : 1;
      if (status != 0) std::cerr << "cannot write " << out.toStdString() << "\n";
      QGuiApplication::exit(status);
    });
    window->update();
  });
  QTimer::singleShot(20000, &app, [] {
    std::cerr << "no frame within 20 seconds\n";
    QGuiApplication::exit(1);
  });
  QGuiApplication::exec();
  return status;
}
