// What the step editor sheets' QML reads: the open step editor's rows, the run-blocker sheet,
// the edit-test dialog, the save-as-template sheet and the prompt enhancer's popover, each as
// plain maps drawn by the overlay host. Every decision lives in the Qt-free models
// (ui/step_editors, ui/prompt_enhancer, ui/editor); this only converts and forwards. The
// editor screen opens a step's editor through openStep (its double-click hook), and a test or
// a snapshot scene can do the same without the screen.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "app/inference/inference_envelope.hpp"
#include "app/templates/repeat_until_settings_row.hpp"
#include "app/ui/qt/editor/editor_sheet_rows.hpp"
#include "app/ui/qt/editor/editor_sheets_looks.hpp"
#include "app/ui/qt/editor/step_editor_rows.hpp"
#include "app/ui/qt/editor/step_editor_sheet_rows.hpp"
#include "app/ui/prompt_enhancer/prompt_enhancer.hpp"
#include "app/ui/step_editors/edit_test_dialog.hpp"
#include "app/ui/step_editors/step_editor.hpp"
#include "base/observable.hpp"

namespace quarnel::base {
class Clock;
class SerialQueue;
}  // namespace quarnel::base
namespace quarnel::environment {
class AnalyticsClient;
}
namespace quarnel::ui::editor {
class EditorScreen;
class EditColumns;
}

namespace quarnel::ui::qt {

class EditorSheetsModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes the editor's sheets model.")
  // Which sheets show; told with every change of any sheet.
  Q_PROPERTY(QVariantList overlays READ overlays NOTIFY overlaysChanged)
  // Each sheet on a signal of its own, so typing in one leaves the others' bindings alone.
  // The step editor's sheet; its rows are a list model of their own, filled before this signal
  // rings.
  Q_PROPERTY(quarnel::ui::qt::StepEditorSheetRecord stepEditor READ stepEditor NOTIFY stepEditorChanged)
  Q_PROPERTY(quarnel::ui::qt::StepEditorRowList* stepEditorRows READ stepEditorRows CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::BlockerReasonRow runBlocker READ runBlocker NOTIFY runBlockerChanged)
  Q_PROPERTY(quarnel::ui::qt::EditTestForm editTest READ editTest NOTIFY editTestChanged)
  Q_PROPERTY(quarnel::ui::qt::SaveAsTemplateForm saveAsTemplate READ saveAsTemplate NOTIFY saveAsTemplateChanged)
  Q_PROPERTY(quarnel::ui::qt::EnhancerPopoverRecord enhancer READ enhancer NOTIFY enhancerChanged)
  Q_PROPERTY(quarnel::ui::qt::EditorSheetTextLooks texts READ texts CONSTANT)

 public:
  struct Services {
    editor::DragDropViewModel* viewModel = nullptr;  // required
    base::Executor* mainExecutor = nullptr;          // required
    base::Clock* clock = nullptr;                    // required: dates saved templates
    // The enhancer's sender; none: the popover reports the failure text.
    std::shared_ptr<prompt_enhancer::InteractionEnhanceServicing> enhanceService;
    // The active platform of the open project, read when the popover opens. Required.
    std::function<inference::InferencePlatform()> platform;
    environment::AnalyticsClient* analytics = nullptr;  // none: "template_saved" is not sent
    const suites::SuiteService* suites = nullptr;
  };

  explicit EditorSheetsModel(Services services, QObject* parent = nullptr);
  ~EditorSheetsModel() override;

  QVariantList overlays() const;
  StepEditorSheetRecord stepEditor() const;
  StepEditorRowList* stepEditorRows() const { return stepEditorRows_; }
  BlockerReasonRow runBlocker() const;
  EditTestForm editTest() const;
  SaveAsTemplateForm saveAsTemplate() const;
  EnhancerPopoverRecord enhancer() const;
  EditorSheetTextLooks texts() const { return {}; }

  // --- Step editor ---------------------------------------------------------------------------
  // The screen's double-click on a step opens its editor here, and the screen hears when the
  // sheet closes; when the screen leaves the window every sheet closes and is dropped. The
  // screen outlives no sheet it follows: call once, before the window loads.
  void followEditRequests(editor::EditorScreen& screen);
  // The same for the rows of the edit columns: their steps' editor opens here, Save goes back
  // to the columns, and they hear when it closes.
  void followEmbeddedEdits(editor::EditColumns& columns);
  Q_INVOKABLE bool openStep(const QString& testId, const QString& stepId);
  Q_INVOKABLE void setText(const QString& key, const QString& text);
  Q_INVOKABLE void choose(const QString& key, int index);
  // A test menu's choice: a test's id, "" for none.
  Q_INVOKABLE void chooseTest(const QString& key, const QString& testId);
  Q_INVOKABLE void setToggle(const QString& key, bool on);
  Q_INVOKABLE void press(const QString& key);
  Q_INVOKABLE void dismissStepEditor();

  // --- Run blocker ---------------------------------------------------------------------------
  // Checks the test as a run the user starts would; true when a blocker now shows.
  Q_INVOKABLE bool checkRunBlockers(const QString& testId);
  Q_INVOKABLE void dismissRunBlocker();

  // --- Edit test -----------------------------------------------------------------------------
  Q_INVOKABLE bool openEditTest(const QString& testId);
  // Keys "name", "description" and "param:<name>".
  Q_INVOKABLE void setEditTestText(const QString& key, const QString& text);
  Q_INVOKABLE void setEditTestRunCount(int runCount);
  Q_INVOKABLE void setEditTestAutoScaffold(bool on);
  Q_INVOKABLE void saveEditTest();
  Q_INVOKABLE void cancelEditTest();

  // --- Save as template ----------------------------------------------------------------------
  Q_INVOKABLE bool openSaveAsTemplate(const QString& testId);
  Q_INVOKABLE void setTemplateName(const QString& name);
  Q_INVOKABLE void setReplaceTestContent(bool on);
  Q_INVOKABLE void saveTemplate();
  Q_INVOKABLE void cancelSaveAsTemplate();

  // --- Prompt enhancer -----------------------------------------------------------------------
  // Whether a step's card shows the wand.
  Q_INVOKABLE bool showsEnhanceButton(const QString& testId, const QString& stepId) const;
  // Opens the popover over the wand whose top edge's middle is (x, y) of the window, `height`
  // tall, and sends the one request.
  Q_INVOKABLE bool openEnhancer(const QString& testId, const QString& stepId, qreal anchorX, qreal anchorY,
                                qreal anchorHeight = 0);
  Q_INVOKABLE void applyEnhancement();
  // "Cancel", "Close" and a click outside.
  Q_INVOKABLE void closeEnhancer();

 signals:
  void overlaysChanged();
  void stepEditorChanged();
  void runBlockerChanged();
  void editTestChanged();
  void saveAsTemplateChanged();
  void enhancerChanged();

 private:
  // The sheets a change touched; a change of the view model may touch any of them.
  enum Sheet : unsigned {
    kStepEditor = 1U << 0U,
    kRunBlocker = 1U << 1U,
    kEditTest = 1U << 2U,
    kSaveAsTemplate = 1U << 3U,
    kEnhancer = 1U << 4U,
    kEverySheet = (1U << 5U) - 1U,
  };

  model::TestPtr testWithId(const QString& id) const;
  // Queued, and once per turn of the loop for all the sheets touched meanwhile: a sheet that
  // closes from its own button's handler is taken down after that handler returned.
  void announce(unsigned sheets);
  // The screen went: each sheet closes without saving, and what it edited is let go, so that
  // none of them reappears, or saves, over the project or the user that comes next.
  void closeEverySheet();

  Services services_;
  unsigned pendingSheets_ = 0;  // none: no announcement is queued
  editor::EditorScreen* followedScreen_ = nullptr;
  editor::EditColumns* followedColumns_ = nullptr;
  bool stepEditorShown_ = false;
  std::unique_ptr<step_editors::StepEditorLauncher> launcher_;
  std::unique_ptr<step_editors::EditTestDialog> editTest_;
  bool editTestPresented_ = false;
  model::TestPtr templateTest_;
  bool templatePresented_ = false;
  std::unique_ptr<templates::SaveAsUserDefinedSheet> templateSheet_;
  std::shared_ptr<prompt_enhancer::InteractionEnhanceViewModel> enhancer_;
  QPointF enhancerAnchor_;  // the middle of the wand's top edge, in window points
  qreal enhancerAnchorHeight_ = 0;  // the wand's height
  std::unique_ptr<base::SerialQueue> enhanceWorker_;
  StepEditorRowList* stepEditorRows_;
  base::Subscription viewModelChanges_, sheetChanges_, enhancerChanges_, screenDepartures_;
};

}  // namespace quarnel::ui::qt
