#include "app/ui/qt/editor/healing_strip_model.hpp"

#include <algorithm>

#include <QColor>
#include <QVariantList>

#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {
namespace {

model::TestPtr testWithId(const editor::DragDropViewModel& editor, const QString& id) {
  auto uuid = base::Uuid::parse(id.toStdString());
  if (!uuid) return nullptr;
  for (const auto& test : editor.tests)
    if (test && test->id() == *uuid) return test;
  return nullptr;
}

model::ToolboxItemPtr stepWithId(const model::Test& test, const QString& id) {
  auto uuid = base::Uuid::parse(id.toStdString());
  if (!uuid) return nullptr;
  for (const auto& root : test.toolboxItems()) {
    if (root->id() == *uuid) return root;
    for (const auto& child : root->children())
      if (child->id() == *uuid) return child;
  }
  return nullptr;
}

}  // namespace

HealingStripModel::HealingStripModel(healing::HealingWindowFeed& feed, editor::DragDropViewModel& editor, QObject* parent)
    : QObject(parent), feed_(feed), editor_(editor) {
  strip_ = feed_.strip.subscribe([this](const auto&) { bump(); });
  edits_ = editor_.changes.subscribe([this](std::uint64_t) { bump(); });
}

HealingStripModel::~HealingStripModel() = default;

void HealingStripModel::bump() {
  ++revision_;
  emit revisionChanged();
}

QVariantMap HealingStripModel::stripFor(const QString& testId, const QString& stepId, const QString& status) const {
  const auto& snapshot = feed_.strip.value();
  if (!snapshot) return {};
  if (status != QStringLiteral("running") && status != QStringLiteral("failed")) return {};
  // By the step's id: the incident's run index counts the branch steps that ran before it, so
  // it is no row's place among the root steps once a branch has run.
  const auto step = base::Uuid::parse(stepId.toStdString());
  if (qs(snapshot->ownerTestId) != testId || !step || *step != snapshot->failedStepId) return {};
  // Only a root step's row carries the strip: a healed branch child shows none, neither under
  // itself nor under the root step that stands at its run index.
  if (auto test = testWithId(editor_, testId)) {
    const auto& roots = test->toolboxItems();
    if (std::none_of(roots.begin(), roots.end(), [&](const auto& root) { return root && root->id() == *step; })) return {};
  }
  // The healing test draws the healing itself; its own rows carry no strip.
  if (editor_.healingTest && qs(editor_.healingTest->id()) == testId) return {};
  const auto& strip = snapshot->strip;
  QVariantList steps;
  for (const auto& step : strip.steps)
    steps.push_back(QVariantMap{{"id", qs(step.id)}, {"title", qs(step.title)}, {"type", qs(step.type)}, {"mark", qs(step.mark)}});
  return {{"preparing", strip.preparing},
          {"title", qs(strip.title)},
          {"roundCounter", strip.roundCounter ? qs(*strip.roundCounter) : QString()},
          {"steps", steps}};
}

QVariantMap HealingStripModel::stepToggle(const QString& testId, const QString& stepId) const {
  auto test = testWithId(editor_, testId);
  if (!test || test->selfHealingMode() == model::SelfHealingMode::off) return {{"shown", false}};
  auto step = stepWithId(*test, stepId);
  if (!step) return {{"shown", false}};
  using H = editor::HealingStripLooks;
  const bool fullTest = test->selfHealingMode() == model::SelfHealingMode::fullTest;
  return {{"shown", true},
          {"on", fullTest || step->selfHealingEnabled()},
          {"inert", fullTest},
          {"help", qs(fullTest                      ? H::toggleHelpFullTest
                      : step->selfHealingEnabled() ? H::toggleHelpOn
                                                   : H::toggleHelpOff)}};
}

void HealingStripModel::toggleStep(const QString& testId, const QString& stepId) {
  auto test = testWithId(editor_, testId);
  if (!test || test->selfHealingMode() != model::SelfHealingMode::perStep) return;
  auto step = stepWithId(*test, stepId);
  if (!step) return;
  step->setSelfHealingEnabled(!step->selfHealingEnabled());
  editor_.saveTestWithId(test->id());
  bump();
}

}  // namespace quarnel::ui::qt
