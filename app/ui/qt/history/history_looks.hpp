// The run history panel's texts and its healing rows' texts as QML reads them: typed gadgets,
// one line per text over the Qt-free constant; and the colours the history's looks name.
#pragma once

#include <QObject>
#include <QString>
#include <string_view>
#include <QtQml/qqmlregistration.h>

#include "app/history/analytics_texts.hpp"
#include "app/history/healing_incident_row.hpp"
#include "app/history/run_history_panel.hpp"
#include "app/history/run_history_texts.hpp"
#include "app/history/test_analytics_screen.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// The QML colour of a named system colour of the Qt-free looks ("green", "red", "mint", ...);
// white for a name it does not know.
QString systemColour(std::string_view name);

// Holds no data of its own: each property is worked out from a constant of the Qt-free history
// code, so a wording is changed there and not here. The property names are what QML binds to; the
// C++ compiler does not see those bindings, so a renamed property has to be renamed in the QML
// too.
struct RunHistoryTextLooks {
  // A gadget is a plain value without QObject identity or signals, which suits texts that have no
  // change to announce. Being anonymous, the type can be read from QML but not created there by
  // name.
  Q_GADGET
  QML_ANONYMOUS
  using T = history::RunHistoryTexts;
  // The arguments are the type, the name QML reads and the expression behind it: `title` yields
  // `qs(T::title)`. `emptyDetail` below takes its text from the panel class instead of `T`.
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, resetData, qs(T::resetData))
  QUARNEL_LOOK(QString, resetTooltip, qs(T::resetTooltip))
  QUARNEL_LOOK(QString, timingHeading, qs(T::timingHeading))
  QUARNEL_LOOK(QString, durationLabel, qs(T::durationLabel))
  QUARNEL_LOOK(QString, startedLabel, qs(T::startedLabel))
  QUARNEL_LOOK(QString, actionsHeading, qs(T::actionsHeading))
  QUARNEL_LOOK(QString, viewRecording, qs(T::viewRecording))
  QUARNEL_LOOK(QString, stepsHeading, qs(T::stepsHeading))
  QUARNEL_LOOK(QString, selfHealingHeading, qs(T::selfHealingHeading))
  QUARNEL_LOOK(QString, emptyDetail, qs(history::RunHistoryPanel::kEmptyDetailText))
  QUARNEL_LOOK(QString, resetTitle, qs(T::resetTitle))
  QUARNEL_LOOK(QString, resetConfirm, qs(T::resetConfirm))
  QUARNEL_LOOK(QString, resetCancel, qs(T::resetCancel))
};

// Property names drop the constants' `k` prefix, and `succeeded` also drops `Text`: it reads
// `R::kSucceededText`.
struct HealingRowTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using R = history::HealingIncidentRow;
  QUARNEL_LOOK(QString, promoteButton, qs(R::kPromoteButton))
  QUARNEL_LOOK(QString, promoteTooltip, qs(R::kPromoteTooltip))
  QUARNEL_LOOK(QString, promoteTitle, qs(R::kPromoteTitle))
  QUARNEL_LOOK(QString, succeeded, qs(R::kSucceededText))
  QUARNEL_LOOK(QString, errorTitle, qs(R::kErrorTitle))
  QUARNEL_LOOK(QString, promoteCancel, qs(R::kPromoteCancel))
  QUARNEL_LOOK(QString, promoteConfirm, qs(R::kPromoteConfirm))
  QUARNEL_LOOK(QString, errorOk, qs(R::kErrorOk))
};

// Draws on two sources: `resetTitle` and `resetTooltip` come from the screen class, the rest from
// `T`.
struct TestAnalyticsTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = history::TestAnalyticsTexts;
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, resetTitle, qs(history::TestAnalyticsScreen::kResetTitle))
  QUARNEL_LOOK(QString, resetTooltip, qs(history::TestAnalyticsScreen::kResetTooltip))
  QUARNEL_LOOK(QString, resetData, qs(T::resetData))
  QUARNEL_LOOK(QString, passRateHeading, qs(T::passRateHeading))
  QUARNEL_LOOK(QString, durationHeading, qs(T::durationHeading))
  QUARNEL_LOOK(QString, reliabilityHeading, qs(T::reliabilityHeading))
  QUARNEL_LOOK(QString, resetConfirm, qs(T::resetConfirm))
  QUARNEL_LOOK(QString, resetCancel, qs(T::resetCancel))
};

// Shares five property names with TestAnalyticsTextLooks, but has no `resetTitle` or
// `resetTooltip`; QML shared by both would read undefined for those here.
struct ProjectAnalyticsTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = history::ProjectAnalyticsTexts;
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, resetData, qs(T::resetData))
  QUARNEL_LOOK(QString, breakdownHeading, qs(T::breakdownHeading))
  QUARNEL_LOOK(QString, passRateHeading, qs(T::passRateHeading))
  QUARNEL_LOOK(QString, activityHeading, qs(T::activityHeading))
  QUARNEL_LOOK(QString, resetConfirm, qs(T::resetConfirm))
  QUARNEL_LOOK(QString, resetCancel, qs(T::resetCancel))
};

}  // namespace quarnel::ui::qt
