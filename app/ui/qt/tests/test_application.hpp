// The one QGuiApplication of a Qt test binary whose tests need a GUI application, made by
// whichever test asks first, on the offscreen platform unless the environment names another.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>

namespace quarnel::ui::qt {

inline QGuiApplication& testApplication() {
  static int argc = 1;
  static char name[] = "ui_qt_test";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: Qt's input devices must not outlive it among the process's statics.
  static auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         ? qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                         : new QGuiApplication(argc, argv);
  return *app;
}

}  // namespace quarnel::ui::qt
