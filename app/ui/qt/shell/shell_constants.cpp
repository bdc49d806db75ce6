/*
 * Copies the window's fixed facts once, at construction, from the published shell and the symbol
 * table; the font and the shader check are answered on request.
 */
#include "app/ui/qt/shell/shell_constants.hpp"

#include <QQmlEngine>
#include <QQuickWindow>

#include "app/shell/symbols.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "app/ui/qt/shell/shell_model.hpp"
#include "app/ui/qt/window_models_object.hpp"

namespace quarnel::ui::qt {

ShellConstants::ShellConstants(const ShellModel* shell, QObject* parent) : QObject(parent) {
  if (shell) {
    animations_ = shell->animations();
    hostIsMacOS_ = shell->hostIsMacOS();
  }
  for (const auto& [name, glyph] : shell::symbolTable()) symbols_.insert(qs(name), qs(glyph));
}

QString ShellConstants::symbolFont() const { return qs(shell::kSymbolFontFamily); }

bool ShellConstants::shaderEffectsDrawn() const {
  return QQuickWindow::sceneGraphBackend() != QLatin1String("software");
}

ShellConstants* ShellConstants::create(QQmlEngine* engine, QJSEngine*) {
  // The models must be published before QML first uses the singleton, since nothing is read again
  // later. The engine owns the returned object, so it gets no parent.
  const WindowModels* published = WindowModelsObject::published(*engine);
  return new ShellConstants(published ? published->shell : nullptr);
}

}  // namespace quarnel::ui::qt
