// The editor's sheets' words as QML reads them (`editorSheets.texts.editTest.title`): typed
// gadgets, one line per text over the Qt-free constant.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/ui/prompt_enhancer/enhancer_texts.hpp"
#include "app/ui/qt/internal/look_property.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "app/ui/step_editors/sheet_texts.hpp"

namespace quarnel::ui::qt {

// Reached in QML as `texts.editTest`. The wording itself stays in the constants of T, so a changed
// phrase needs no edit here, while a new phrase needs a line here before QML can name it.
struct EditTestTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = step_editors::EditTestTexts;
  // T is an alias local to each struct, so lines that look alike, such as cancel and save, take
  // their words from a different set of constants in each gadget.
  QUARNEL_LOOK(QString, title, qs(T::title))
  QUARNEL_LOOK(QString, nameHeading, qs(T::nameHeading))
  QUARNEL_LOOK(QString, namePlaceholder, qs(T::namePlaceholder))
  QUARNEL_LOOK(QString, descriptionHeading, qs(T::descriptionHeading))
  QUARNEL_LOOK(QString, descriptionPlaceholder, qs(T::descriptionPlaceholder))
  QUARNEL_LOOK(QString, runCountLabel, qs(T::runCountLabel))
  QUARNEL_LOOK(QString, autoLaunchLabel, qs(T::autoLaunchLabel))
  QUARNEL_LOOK(QString, autoLaunchNote, qs(T::autoLaunchNote))
  QUARNEL_LOOK(QString, parametersHeading, qs(T::parametersHeading))
  QUARNEL_LOOK(QString, parametersNote, qs(T::parametersNote))
  QUARNEL_LOOK(QString, valuePlaceholderPrefix, qs(T::valuePlaceholderPrefix))
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, save, qs(T::save))
};

// Holds fixed words only. The open editor's name and the notice for an unsupported step travel in
// StepEditorSheetRecord, which EditorSheetsModel::stepEditor fills.
struct StepEditorTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = step_editors::StepEditorTexts;
  QUARNEL_LOOK(QString, pointX, qs(T::pointX))
  QUARNEL_LOOK(QString, pointY, qs(T::pointY))
  QUARNEL_LOOK(QString, clearMemory, qs(T::clearMemory))
  QUARNEL_LOOK(QString, modified, qs(T::modified))
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, save, qs(T::save))
};

// The blocker's title, message and icon depend on the reason found, so they come through
// BlockerReasonRow and not from here.
struct RunBlockerTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = step_editors::RunBlockerTexts;
  QUARNEL_LOOK(QString, close, qs(T::close))
  QUARNEL_LOOK(QString, ok, qs(T::ok))
};

// The sheet's title, placeholder and replace captions are carried by SaveAsTemplateForm instead.
struct SaveAsTemplateTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = step_editors::SaveAsTemplateTexts;
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, save, qs(T::save))
};

// Loading and failure words are not here; EnhancerPopoverRecord brings them together with the
// state they belong to.
struct EnhancerTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  using T = prompt_enhancer::EnhancerTexts;
  QUARNEL_LOOK(QString, wandHelp, qs(T::wandHelp))
  QUARNEL_LOOK(QString, suggestionHeading, qs(T::suggestionHeading))
  QUARNEL_LOOK(QString, currentHeading, qs(T::currentHeading))
  QUARNEL_LOOK(QString, suggestedHeading, qs(T::suggestedHeading))
  QUARNEL_LOOK(QString, whyHeading, qs(T::whyHeading))
  QUARNEL_LOOK(QString, cancel, qs(T::cancel))
  QUARNEL_LOOK(QString, apply, qs(T::apply))
  QUARNEL_LOOK(QString, close, qs(T::close))
};

// Each member name is a path segment in QML, so renaming one breaks the bindings that use it. The
// model exposes this as a CONSTANT property, so bindings are never told to read it again.
struct EditorSheetTextLooks {
  Q_GADGET
  QML_ANONYMOUS
  QUARNEL_LOOK(EditTestTextLooks, editTest, {})
  QUARNEL_LOOK(StepEditorTextLooks, stepEditor, {})
  QUARNEL_LOOK(RunBlockerTextLooks, runBlocker, {})
  QUARNEL_LOOK(SaveAsTemplateTextLooks, saveAsTemplate, {})
  QUARNEL_LOOK(EnhancerTextLooks, enhancer, {})
};

}  // namespace quarnel::ui::qt
