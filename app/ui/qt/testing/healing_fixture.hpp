// Self-healing as the editor's rows show it, for the interaction tests: a transcript store the
// test fills as the healing coordinator does (an incident for a root step of one of the editor
// fixture's tests, its rounds and their steps), followed by the window feed and the strip's
// model over the editor's real view model. The store's "strand" is the main loop here.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/healing/transcript_store.hpp"
#include "app/healing/transcript_strip.hpp"
#include "app/ui/qt/editor/healing_strip_model.hpp"
#include "app/ui/qt/main_executor.hpp"
#include "app/ui/qt/testing/editor_fixture.hpp"
#include "base/clock.hpp"

namespace quarnel::ui::qt::testing {

class HealingFixture : public QObject {
  Q_OBJECT
 public:
  explicit HealingFixture(EditorFixture& editor, QObject* parent = nullptr);
  ~HealingFixture() override;

  HealingStripModel& model() { return *model_; }

  // The root step at `stepIndex` of the named test failed and runs again under healing: an
  // incident for it, with no round yet.
  Q_INVOKABLE void beginIncident(const QString& testName, int stepIndex);
  // The same for the root step or branch child whose prompt is `prompt`, at `runIndex` in the
  // run's numbering (which counts the branch steps that ran before it).
  Q_INVOKABLE void beginIncidentOn(const QString& testName, const QString& prompt, int runIndex);
  // A planner round proposing steps with these titles (all of type "tap"), each pending.
  Q_INVOKABLE void addRound(const QStringList& stepTitles);
  // The status of the latest round's step ("pending", "running", "succeeded", "failed",
  // "blocked").
  Q_INVOKABLE void setStepStatus(int index, const QString& status);
  // A planner round's reasoning appended to the named test as the coordinator appends it to
  // the test it heals: the annotation step healing makes of it.
  Q_INVOKABLE void appendReasoning(const QString& testName, const QString& reasoning);
  // The incident ends healed: the store has no active incident any more.
  Q_INVOKABLE void endIncident();
  // The test's self-healing mode ("off", "perStep", "fullTest") and a root step's own switch.
  Q_INVOKABLE void setSelfHealingMode(const QString& testName, const QString& mode);
  Q_INVOKABLE bool stepHealingEnabled(const QString& testName, int stepIndex) const;

 private:
  void begin(const model::Test& test, const model::ToolboxItemPtr& step, int runIndex);

  EditorFixture& editor_;
  QtMainExecutor main_;
  base::SystemClock clock_;
  healing::SelfHealingTranscriptStore store_{clock_};
  std::unique_ptr<healing::HealingWindowFeed> feed_;
  std::unique_ptr<HealingStripModel> model_;
  base::Uuid incident_, round_;
  std::vector<base::Uuid> steps_;
};

}  // namespace quarnel::ui::qt::testing
