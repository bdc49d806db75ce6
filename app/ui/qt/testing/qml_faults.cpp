/*
 * Filters an engine's warnings by their text, keeps each match in arrival order with its repeats,
 * and groups equal ones only when a report is printed.
 */
#include "app/ui/qt/testing/qml_faults.hpp"

#include <QMap>
#include <QQmlEngine>
#include <QRegularExpression>
#include <iostream>

namespace quarnel::ui::qt::testing {

bool isQmlFault(const QString& warning) {
  static const QRegularExpression faults(QStringLiteral(
      "TypeError|ReferenceError|Binding loop detected|Cannot animate non-existent property|"
      "Unable to assign \\[undefined\\]|is not a valid color"));
  return faults.match(warning).hasMatch();
}

void QmlFaults::watch(QQmlEngine& engine) {
  // With this as the context object, the connection ends when the collector is destroyed, so a
  // longer-lived engine cannot call into it.
  connect(&engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError>& warnings) {
    for (const auto& warning : warnings)
      if (isQmlFault(warning.toString())) faults_ << warning.toString();
  });
}

bool QmlFaults::report() const {
  QMap<QString, int> counts;
  for (const auto& fault : faults_) ++counts[fault];
  // QMap iterates in key order, so the output is sorted by fault text.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    std::cerr << "QML fault (" << it.value() << "x): " << it.key().toStdString() << "\n";
  return !faults_.isEmpty();
}

}  // namespace quarnel::ui::qt::testing
