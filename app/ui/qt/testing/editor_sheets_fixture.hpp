// The step editor sheets over the editor fixture's project, for the interaction tests: the real
// sheets model following the editor screen's double-click, and what a test reads back (a step
// as the test's folder on disk holds it, and as it is in memory).
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "app/ui/qt/editor/editor_sheets_model.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "base/clock.hpp"

namespace quarnel::ui::qt::testing {

class EditorFixture;

class EditorSheetsFixture : public QObject {
  Q_OBJECT
 public:
  // Without an enhance service every enhancement fails alike.
  explicit EditorSheetsFixture(EditorFixture& editor,
                               std::shared_ptr<prompt_enhancer::InteractionEnhanceServicing> enhanceService = nullptr,
                               QObject* parent = nullptr);
  ~EditorSheetsFixture() override;

  EditorSheetsModel& model() { return *model_; }

  // Appends a step titled `title` to the test and saves it. Kinds: "delay" (1 second), "drag"
  // (hardcoded from (0.333, 0.5) to (0.5, 0.5)), "condition", "reuse"; a new tile's step of
  // "tap", "input", "scroll" or "visualAssert" prompting `text`, "builtIn" opening the app
  // `text`, "autoDrag" dragging `text`, "waitToLoad" until `text`; "runTest" running the test
  // named `text`; "userDefined", an instance of a template named `title` whose one tap step
  // prompts `text`; "nestedUserDefined", an instance of a template named `title` whose steps
  // are "OUTER TAP" prompting `text` and "INNER", an instance of a template whose one step
  // "DEEP TAP" prompts "deep step".
  Q_INVOKABLE bool addStep(const QString& testName, const QString& kind, const QString& title,
                           const QString& text = {});
  // The first step of that title (else of that prompt) after the writes queued so far: its
  // interaction as the file holds it, with a drag's points also as "fromX", "fromY", "toX" and
  // "toY"; empty when the test or the step is not found.
  Q_INVOKABLE QVariantMap savedStep(const QString& testName, const QString& title);
  Q_INVOKABLE QVariantMap liveStep(const QString& testName, const QString& title) const;
  // Binds the input step of the test to the parameter "$username".
  Q_INVOKABLE void useUsernameParameter(const QString& testName);
  // Files a remembered tap position for taps prompting `prompt` in the project of the test, as
  // a run that found the control leaves it.
  Q_INVOKABLE void rememberTapPosition(const QString& testName, const QString& prompt);

 private:
  EditorFixture& editor_;
  QtMainExecutor main_;
  base::SystemClock clock_;
  std::unique_ptr<EditorSheetsModel> model_;
};

}  // namespace quarnel::ui::qt::testing
