// What files of every area read from the shell and that never changes while the window is open:
// whether transitions run, whether the host can hold the Xcode tools, and the icon font's symbol
// table and font. A QML singleton like `Theme`, so a component binds these without being handed the shell.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quarnel::ui::qt {

class ShellModel;

class ShellConstants : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // Off in snapshots: transitions jump to their end, so a grabbed frame shows the settled look.
  Q_PROPERTY(bool animations READ animations CONSTANT FINAL)
  // False where the Xcode tools cannot exist: the iOS rows then say so and offer no action.
  Q_PROPERTY(bool hostIsMacOS READ hostIsMacOS CONSTANT FINAL)
  // Symbol name → glyph of the icon font, and the font's family.
  Q_PROPERTY(QVariantMap symbols READ symbols CONSTANT FINAL)
  Q_PROPERTY(QString symbolFont READ symbolFont CONSTANT FINAL)
  // False where the scene graph draws no shader effects (the software renderer a start without a
  // display is given): the glass shadows are then not made, nor the effects' module loaded.
  Q_PROPERTY(bool shaderEffectsDrawn READ shaderEffectsDrawn CONSTANT FINAL)

 public:
  // Over the shell published on the engine; without one (a test of a component alone),
  // transitions run and the host is not a Mac.
  explicit ShellConstants(const ShellModel* shell, QObject* parent = nullptr);

  static ShellConstants* create(QQmlEngine* engine, QJSEngine*);

  bool animations() const { return animations_; }
  bool hostIsMacOS() const { return hostIsMacOS_; }
  QVariantMap symbols() const { return symbols_; }
  // One symbol's glyph, empty for a name the table lacks. What a symbol binds: reading the table
  // through `symbols` turns all of it into a script object on every read, thousands of strings
  // for the symbols of one screen before its first frame.
  Q_INVOKABLE QString glyph(const QString& name) const { return symbols_.value(name).toString(); }
  QString symbolFont() const;
  bool shaderEffectsDrawn() const;

 private:
  bool animations_ = true;
  bool hostIsMacOS_ = false;
  QVariantMap symbols_;
};

}  // namespace quarnel::ui::qt
