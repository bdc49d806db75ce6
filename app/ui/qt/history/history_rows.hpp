// The rows the history's and the suites' panels hand QML (see internal/row_field.hpp): each a
// plain value the adapter fills from the Qt-free panel; QML reads a list of them as an array
// whose items have these properties.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/qt/internal/row_field.hpp"

namespace quarnel::ui::qt {

// The selected run's status banner; empty without a selected run.
struct RunBannerRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, platform)
  QUARNEL_ROW_FIELD(QString, date)
  QUARNEL_ROW_FIELD(QString, duration)
};

// A step result of the selected run; `lineLimit` 0: its failure reason shows whole.
struct RunStepRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, id)
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, description)
  QUARNEL_ROW_FIELD(QString, reason)
  QUARNEL_ROW_FIELD(int, lineLimit)
};

// A healing incident of the selected run with its promotion's state.
struct HealingIncidentRowView {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, symbol)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, background)
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, outcome)
  QUARNEL_ROW_FIELD(bool, promotable)
  QUARNEL_ROW_FIELD(bool, succeeded)
  QUARNEL_ROW_FIELD(bool, confirming)
  QUARNEL_ROW_FIELD(QString, confirmation)
  QUARNEL_ROW_FIELD(bool, failed)
  QUARNEL_ROW_FIELD(QString, errorMessage)
};

// A summary card of the analytics; `subtitle` empty where the card has none.
struct AnalyticsCardRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, title)
  QUARNEL_ROW_FIELD(QString, value)
  QUARNEL_ROW_FIELD(QString, icon)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, subtitle)
};

// A point of the pass-rate chart, oldest run first.
struct PassRatePointRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(int, index)
  QUARNEL_ROW_FIELD(double, passRate)
};

// A bar of the duration chart, oldest run first.
struct DurationPointRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(int, index)
  QUARNEL_ROW_FIELD(double, duration)
  QUARNEL_ROW_FIELD(bool, passed)
};

// One mark of a chart's axis: where it stands in the axis's units and what it reads.
struct AxisValueRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(double, value)
  QUARNEL_ROW_FIELD(QString, label)
};

// A reliability indicator; `colour` empty: the label's own.
struct ReliabilityIndicatorRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, label)
  QUARNEL_ROW_FIELD(QString, value)
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, tooltip)
};

// A health pill of the project's analytics: how many tests are in that state.
struct HealthPillRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, label)
  QUARNEL_ROW_FIELD(int, count)
  QUARNEL_ROW_FIELD(QString, colour)
};

// A test's pass rate in the project's analytics.
struct PassRateRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(double, passRate)
  QUARNEL_ROW_FIELD(QString, percent)
  QUARNEL_ROW_FIELD(QString, runs)
  QUARNEL_ROW_FIELD(QString, colour)
};

// A test of a suite's analytics, lowest pass rate first: the rate as its percentage text and as
// the fraction its bar fills.
struct SuiteTestRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, testId)
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, passRate)
  QUARNEL_ROW_FIELD(double, fraction)
  QUARNEL_ROW_FIELD(int, runs)
  QUARNEL_ROW_FIELD(QString, colour)
};

// A recent run in the project's (or a suite's) analytics.
struct RecentRunRow {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_ROW_FIELD(QString, colour)
  QUARNEL_ROW_FIELD(QString, name)
  QUARNEL_ROW_FIELD(QString, time)
  QUARNEL_ROW_FIELD(QString, duration)
};

}  // namespace quarnel::ui::qt
