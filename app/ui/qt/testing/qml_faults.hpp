// The QML warnings that are faults of our own QML, not noise of the platform: a binding that
// throws (a TypeError on an undefined look, a ReferenceError from a call that outlived its
// screen), an undefined value assigned to a typed property, a binding that loops, an animation
// of a property that does not exist. A window's tests and snapshots fail on any of them, so
// that a fault which still draws something passable does not go unseen.
#pragma once

#include <QList>
#include <QObject>
#include <QQmlError>
#include <QStringList>

class QQmlEngine;

namespace quarnel::ui::qt::testing {

// Whether a warning of an engine is one of those faults.
bool isQmlFault(const QString& warning);

// Collects the faults an engine reports, from construction on, for the process's lifetime.
class QmlFaults : public QObject {
  Q_OBJECT
 public:
  explicit QmlFaults(QObject* parent = nullptr) : QObject(parent) {}
  void watch(QQmlEngine& engine);
  const QStringList& faults() const { return faults_; }
  // Prints the faults to stderr, each once with its count; whether there was any.
  bool report() const;

 private:
  QStringList faults_;
};

}  // namespace quarnel::ui::qt::testing
