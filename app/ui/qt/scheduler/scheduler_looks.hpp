// The scheduler's words as QML reads them (`scheduler.texts.addEvent`): a typed gadget, one
// line per text over the Qt-free constant.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/scheduler/scheduler_progress.hpp"
#include "app/scheduler/scheduler_texts.hpp"
#include "app/scheduler/scheduler_view_model.hpp"
#include "app/shell/components.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

// A colour the scheduler names, from the Theme.
inline QColor schedulerColour(scheduler::SchedulerColor named) {
  using C = scheduler::SchedulerColor;
  using T = shell::ThemeLooks;
  using A = shell::AccentLooks;
  // There is no default case, so a compiler that checks enum switches can point out a colour added
  // to the enum but not mapped here.
  switch (named) {
    // The accent pair comes as separate red, green and blue fractions from 0 to 1, which fromRgbF
    // expects; the Theme colours below go through colourOf instead.
    case C::accent: return QColor::fromRgbF(A::red, A::green, A::blue);
    case C::accentLight: return QColor::fromRgbF(A::lightRed, A::lightGreen, A::lightBlue);
    case C::green: return colourOf(T::green);
    case C::red: return colourOf(T::red);
    case C::orange: return colourOf(T::orange);
    case C::gray: return colourOf(T::gray);
    case C::secondary: return colourOf(T::secondaryLabel);
    // The platform's primary label colour: event names, the run's step names, info entries.
    case C::primary: return colourOf(T::label);
    // Leaves the switch for the return below, which also serves a value that matches no
    // enumerator, so the function has a result on every path.
    case C::clear: break;
  }
  return colourOf(shell::blackAt(0));
}

// The scheduler's palette, shared by the modal's looks and the progress overlay's.
struct SchedulerPaletteLook {
  // A gadget has properties but no signals, so QML gets a plain value whose colours are not
  // announced when they change. The two looks below inherit these properties through the
  // meta-object chain.
  Q_GADGET
  QML_ANONYMOUS
  using S = scheduler::SchedulerColor;
  // S stands for the colour enum in this struct. The structs that inherit from it redeclare S for
  // the size constants, so a colour line moved down there would no longer compile as written.
  QUARNEL_LOOK(QColor, accent, schedulerColour(S::accent))
  QUARNEL_LOOK(QColor, accentLight, schedulerColour(S::accentLight))
  QUARNEL_LOOK(QColor, green, schedulerColour(S::green))
  QUARNEL_LOOK(QColor, red, schedulerColour(S::red))
  QUARNEL_LOOK(QColor, orange, schedulerColour(S::orange))
  QUARNEL_LOOK(QColor, gray, schedulerColour(S::gray))
  QUARNEL_LOOK(QColor, secondary, schedulerColour(S::secondary))
  QUARNEL_LOOK(QColor, primary, schedulerColour(S::primary))
};

// The scheduler modal's looks (`host.looks.rowSpacing`): the screens' palette and its sizes.
struct SchedulerLook : SchedulerPaletteLook {
  // The derived struct needs its own Q_GADGET. Without it the meta-object in use would be the
  // inherited one, and QML would find the palette but none of the sizes below.
  Q_GADGET
  QML_ANONYMOUS
  using S = scheduler::SchedulerLooks;
  // From here S means SchedulerLooks and hides the base's alias. Most names match their constant,
  // but cornerRadius reads panelCornerRadius, to be told apart from rowCornerRadius.
  QUARNEL_LOOK(qreal, editorWidth, S::editorWidth)
  QUARNEL_LOOK(qreal, editorHeight, S::editorHeight)
  QUARNEL_LOOK(qreal, cornerRadius, S::panelCornerRadius)
  QUARNEL_LOOK(qreal, rowSpacing, S::rowSpacing)
  QUARNEL_LOOK(qreal, rowPadding, S::rowPadding)
  QUARNEL_LOOK(qreal, rowCornerRadius, S::rowCornerRadius)
  QUARNEL_LOOK(qreal, buttonDiameter, S::buttonDiameter)
  QUARNEL_LOOK(qreal, enabledRowFill, S::enabledRowFill)
  QUARNEL_LOOK(qreal, disabledRowFill, S::disabledRowFill)
  QUARNEL_LOOK(qreal, disabledRowOpacity, S::disabledRowOpacity)
  QUARNEL_LOOK(qreal, spinnerSize, S::spinnerSize)
  QUARNEL_LOOK(qreal, spinnerArc, S::spinnerArc)
};

// The scheduled run's progress overlay: the same palette, its panel and the log's scrolling.
struct SchedulerProgressPanelLook : SchedulerPaletteLook {
  // Repeated for the same reason as in the modal's look: the properties declared here must be in
  // this type's own meta-object, with the palette reached through the base.
  Q_GADGET
  QML_ANONYMOUS
  using S = scheduler::SchedulerLooks;
  using P = scheduler::SchedulerProgressLook;
  // Two sources meet here. P gives the overlay's own panel, backdrop and scroll values, while the
  // spinner's size and arc come from S, the constants the modal uses, so a change there reaches
  // both spinners. cornerRadius is P's and can differ from the modal's property of the same name.
  QUARNEL_LOOK(qreal, panelWidth, P::panelWidth)
  QUARNEL_LOOK(qreal, panelHeight, P::panelHeight)
  QUARNEL_LOOK(qreal, cornerRadius, P::cornerRadius)
  QUARNEL_LOOK(qreal, backdropOpacity, P::backdropOpacity)
  QUARNEL_LOOK(int, logScrollMs, P::logScrollMilliseconds)
  QUARNEL_LOOK(qreal, spinnerSize, S::spinnerSize)
  QUARNEL_LOOK(qreal, spinnerArc, S::spinnerArc)
};

// The scheduler's texts as read-only properties. The struct adds no state of its own, so a
// default-constructed value is complete and can be handed out by value.
struct SchedulerTextLooks {
  // QML looks these properties up by name. Renaming one here without changing the QML that reads
  // it is not caught by the C++ compiler, so both have to change together.
  Q_GADGET
  QML_ANONYMOUS
  using T = scheduler::SchedulerTexts;
  // Each property bears the name of its constant, and qs turns the constant into a QString. A new
  // text needs its constant in SchedulerTexts and a line here before QML can read it.
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, addEvent, qs(T::addEvent))
  QUARNEL_LOOK(QString, emptyTitle, qs(T::emptyTitle))
  QUARNEL_LOOK(QString, emptyMessage, qs(T::emptyMessage))
  QUARNEL_LOOK(QString, createFirstEvent, qs(T::createFirstEvent))
  QUARNEL_LOOK(QString, deleteTitle, qs(T::deleteTitle))
  QUARNEL_LOOK(QString, deleteButton, qs(T::deleteButton))
  QUARNEL_LOOK(QString, errorTitle, qs(T::errorTitle))
  QUARNEL_LOOK(QString, okButton, qs(T::okButton))
  QUARNEL_LOOK(QString, cancelButton, qs(T::cancelButton))
  QUARNEL_LOOK(QString, eventNameHeading, qs(T::eventNameHeading))
  QUARNEL_LOOK(QString, eventNamePlaceholder, qs(T::eventNamePlaceholder))
  QUARNEL_LOOK(QString, platformHeading, qs(T::platformHeading))
  QUARNEL_LOOK(QString, platformExplanation, qs(T::platformExplanation))
  QUARNEL_LOOK(QString, deviceExplanation, qs(T::deviceExplanation))
  QUARNEL_LOOK(QString, whatHeading, qs(T::whatHeading))
  QUARNEL_LOOK(QString, singleTest, qs(T::singleTest))
  QUARNEL_LOOK(QString, suite, qs(T::suite))
  QUARNEL_LOOK(QString, allSuites, qs(T::allSuites))
  QUARNEL_LOOK(QString, allSuitesExplanation, qs(T::allSuitesExplanation))
  QUARNEL_LOOK(QString, noTests, qs(T::noTests))
  QUARNEL_LOOK(QString, noSuites, qs(T::noSuites))
  QUARNEL_LOOK(QString, selectTest, qs(T::selectTest))
  QUARNEL_LOOK(QString, selectSuite, qs(T::selectSuite))
  QUARNEL_LOOK(QString, whenHeading, qs(T::whenHeading))
  QUARNEL_LOOK(QString, onRequest, qs(T::onRequest))
  QUARNEL_LOOK(QString, recurring, qs(T::recurring))
  QUARNEL_LOOK(QString, onRequestExplanation, qs(T::onRequestExplanation))
  QUARNEL_LOOK(QString, hourly, qs(T::hourly))
  QUARNEL_LOOK(QString, daily, qs(T::daily))
  QUARNEL_LOOK(QString, weekly, qs(T::weekly))
  QUARNEL_LOOK(QString, timeLabel, qs(T::timeLabel))
  QUARNEL_LOOK(QString, daysLabel, qs(T::daysLabel))
  QUARNEL_LOOK(QString, enabledLabel, qs(T::enabledLabel))
  QUARNEL_LOOK(QString, enabledExplanation, qs(T::enabledExplanation))
  QUARNEL_LOOK(QString, lastRunLabel, qs(T::lastRunLabel))
  QUARNEL_LOOK(QString, nextRunLabel, qs(T::nextRunLabel))
  QUARNEL_LOOK(QString, runNowHelp, qs(T::runNowHelp))
  QUARNEL_LOOK(QString, editHelp, qs(T::editHelp))
  QUARNEL_LOOK(QString, deleteHelp, qs(T::deleteHelp))
};

// The due-run dialog's words. DueRunDialog::texts() returns a fresh value of this type, and its
// property is marked CONSTANT, so a binding will not be told of a change: the texts have to stay
// the same while the dialog's model lives.
struct DueRunTextLooks {
  // Kept apart from the scheduler modal's texts, since both have a title and the two would collide
  // in one gadget.
  Q_GADGET
  QML_ANONYMOUS
  using T = scheduler::DueRunTexts;
  // skip, snooze and switchAndRun are words here, although DueRunDialog has invokable methods with
  // the same names: texts.skip is a label, skip() is the answer.
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, otherProject, qs(T::otherProject))
  QUARNEL_LOOK(QString, projectLabel, qs(T::projectLabel))
  QUARNEL_LOOK(QString, scheduleLabel, qs(T::scheduleLabel))
  QUARNEL_LOOK(QString, targetLabel, qs(T::targetLabel))
  QUARNEL_LOOK(QString, skip, qs(T::skip))
  QUARNEL_LOOK(QString, snooze, qs(T::snooze))
  QUARNEL_LOOK(QString, switchAndRun, qs(T::switchAndRun))
};

}  // namespace quarnel::ui::qt
