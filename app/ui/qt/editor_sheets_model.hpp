// What the step editor sheets' QML reads: the open step editor's rows, the run-blocker sheet,
// the edit-test dialog, the save-as-template sheet and the prompt enhancer's popover, each as
// plain maps drawn by the overlay host. Every decision lives in the Qt-free models
// (ui/step_editors, ui/prompt_enhancer, ui/editor); this only converts and forwards. The
// editor screen opens a step's editor through openStep (its double-click hook), and a test or
// a snapshot scene can do the same without the screen.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "app/inference/inference_envelope.hpp"
#include "app/templates/repeat_until_settings_row.hpp"
#include "app/ui/qt/editor_sheets_looks.hpp"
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
  Q_PROPERTY(QVariantList overlays READ overlays NOTIFY changed)
  Q_PROPERTY(QVariantMap stepEditor READ stepEditor NOTIFY changed)
  Q_PROPERTY(QVariantMap runBlocker READ runBlocker NOTIFY changed)
  Q_PROPERTY(QVariantMap editTest READ editTest NOTIFY changed)
  Q_PROPERTY(QVariantMap saveAsTemplate READ saveAsTemplate NOTIFY changed)
  Q_PROPERTY(QVariantMap enhancer READ enhancer NOTIFY changed)
  Q_PROPERTY(quarnel::ui::qt::EditorSheetTextLooks texts READ texts CONSTANT)

 public:
  struct Services {
    editor::DragDropViewModel* viewModel = nullptr;  // required
    base::Executor* mainExecutor = nullptr;          // required
    base::Clock* clock = nullptr;                    // required for templates
    // The enhancer's sender; none: the popover reports the failure text.
    std::shared_ptr<prompt_enhancer::InteractionEnhanceServicing> enhanceService;
    // The active platform of the open project, read when the popover opens.
    std::function<inference::InferencePlatform()> platform;
    environment::AnalyticsClient* analytics = nullptr;  // none: "template_saved" is not sent
    const suites::SuiteService* suites = nullptr;
  };

  explicit EditorSheetsModel(Services services, QObject* parent = nullptr);
  ~EditorSheetsModel() override;

  QVariantList overlays() const;
  QVariantMap stepEditor() const;
  QVariantMap runBlocker() const;
  QVariantMap editTest() const;
  QVariantMap saveAsTemplate() const;
  QVariantMap enhancer() const;
  EditorSheetTextLooks texts() const { return {}; }

  // --- Step editor ---------------------------------------------------------------------------
  // The screen's double-click on a step opens its editor here, and the screen hears when the
  // sheet closes. The screen outlives no sheet it follows: call once, before the window loads.
  void followEditRequests(editor::EditorScreen& screen);
  // The same for the rows of the edit columns: their steps' editor opens here, Save goes back
  // to the columns, and they hear when it closes.
  void followEmbeddedEdits(editor::EditColumns& columns);
  Q_INVOKABLE bool openStep(const QString& testId, const QString& stepId);
  Q_INVOKABLE void setText(const QString& key, const QString& text);
  Q_INVOKABLE void choose(const QString& key, int index);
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
  // Opens the popover anchored at (x, y) of the window and sends the one request.
  Q_INVOKABLE bool openEnhancer(const QString& testId, const QString& stepId, qreal anchorX, qreal anchorY);
  Q_INVOKABLE void applyEnhancement();
  // "Cancel", "Close" and a click outside.
  Q_INVOKABLE void closeEnhancer();

 signals:
  void changed();

 private:
  model::TestPtr testWithId(const QString& id) const;
  // Queued, and once per turn of the loop: a sheet that closes from its own button's handler
  // is taken down after that handler returned.
  void announce();

  Services services_;
  bool announcing_ = false;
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
  QVariantMap enhancerAnchor_;
  std::unique_ptr<base::SerialQueue> enhanceWorker_;
  base::Subscription viewModelChanges_, sheetChanges_, enhancerChanges_;
};

}  // namespace quarnel::ui::qt
