// What the step rows read of self-healing: the live strip under the step being healed
// (from the window feed, which copies the engine's transcript to the main loop) and each step's
// own self-healing switch, which counts while its test heals per step. Main loop only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/healing/transcript_strip.hpp"
#include "app/ui/qt/editor/healing_strip_looks.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::editor {
class DragDropViewModel;
}

namespace quarnel::ui::qt {

class HealingStripModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The window makes the healing strip's model.")
  // Moves with every change of the strip or of the editor's tests; bindings that call the
  // functions below name it so that they are evaluated again.
  Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
  Q_PROPERTY(quarnel::ui::qt::HealingStripLook looks READ looks CONSTANT)

 public:
  // The feed and the editor must outlive the model.
  HealingStripModel(healing::HealingWindowFeed& feed, editor::DragDropViewModel& editor, QObject* parent = nullptr);
  ~HealingStripModel() override;

  int revision() const { return revision_; }
  HealingStripLook looks() const { return {}; }

  // The strip for a row: shown only under the step the incident heals (found by its id, a
  // root step or a branch child), while that step runs or failed and the test is not the
  // healing test itself. Empty when none shows; otherwise "preparing", "title",
  // "roundCounter" (empty while preparing) and "steps", each {"id", "title", "type", "mark"}.
  Q_INVOKABLE QVariantMap stripFor(const QString& testId, const QString& stepId, const QString& status) const;
  // A step's own switch: "shown" while its test heals (per step or the full test), "on", and
  // "inert" when the full test heals anyway.
  Q_INVOKABLE QVariantMap stepToggle(const QString& testId, const QString& stepId) const;
  // Turns the step's switch over and saves its test; nothing while the switch is inert.
  Q_INVOKABLE void toggleStep(const QString& testId, const QString& stepId);

 signals:
  void revisionChanged();

 private:
  void bump();

  healing::HealingWindowFeed& feed_;
  editor::DragDropViewModel& editor_;
  int revision_ = 0;
  base::Subscription strip_, edits_;
};

}  // namespace quarnel::ui::qt
