// The desktop program around the composition root: the second-launch guard before anything
// else, the services started on Qt's event loop, the shell's view models, the QML engine with
// its main window, and the teardown when the last window closes.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QGuiApplication;
class QQmlApplicationEngine;

namespace quarnel::ui::qt {

struct LaunchOptions {
  // Called with each launch step's name as it runs, for tests and diagnostics.
  std::function<void(const std::string& step)> trace;
  // Where opened addresses and copied texts go; none: the desktop's opener and clipboard.
  std::function<void(const QString& url)> openUrl;
  std::function<void(const QString& text)> copyText;
};

// Sets the offscreen platform when neither an X nor a Wayland display is there and none was
// chosen.
void chooseOffscreenWithoutDisplay();

// Runs the program; returns its exit status.
int runApplication(int argc, char** argv, LaunchOptions options = {});

}  // namespace quarnel::ui::qt
