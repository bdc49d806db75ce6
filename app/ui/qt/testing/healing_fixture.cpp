/*
 * Plays the part of the healing coordinator by writing incidents, rounds and steps straight into a
 * transcript store, and by changing the editor's own tests. The ids of the latest incident, round
 * and steps are kept between calls, so the calls build on one another: an incident first, then a
 * round, then statuses by index into that round. The strip's model reads the store through the
 * window feed.
 */
#include "app/ui/qt/testing/healing_fixture.hpp"

#include <map>

#include "app/healing/recovery_steps.hpp"
#include "base/error.hpp"

namespace quarnel::ui::qt::testing {
namespace {

// The first test with exactly this name wins. A missing name throws instead of giving null, so the
// callers dereference the result unchecked.
model::TestPtr testNamed(editor::DragDropViewModel& editor, const QString& name) {
  for (const auto& test : editor.tests)
    if (QString::fromStdString(test->name()) == name) return test;
  throw Error("no test named " + name.toStdString());
}

}  // namespace

HealingFixture::HealingFixture(EditorFixture& editor, QObject* parent) : QObject(parent), editor_(editor) {
  // The work runner calls its work on the spot, so no queue stands between the store and the feed.
  feed_ = std::make_unique<healing::HealingWindowFeed>(
      store_, [](std::function<void()> work) { work(); }, main_);
  model_ = std::make_unique<HealingStripModel>(*feed_, editor_.viewModel());
}

HealingFixture::~HealingFixture() {
  // The model was built over the feed, so it goes first.
  model_.reset();
  feed_.reset();
}

void HealingFixture::beginIncident(const QString& testName, int stepIndex) {
  auto test = testNamed(editor_.viewModel(), testName);
  // A negative index becomes a huge one in the cast, so at() throws for it as it does past the
  // end.
  begin(*test, test->toolboxItems().at(static_cast<std::size_t>(stepIndex)), stepIndex);
}

void HealingFixture::beginIncidentOn(const QString& testName, const QString& prompt, int runIndex) {
  auto test = testNamed(editor_.viewModel(), testName);
  auto matches = [&](const model::ToolboxItemPtr& step) {
    return step->interaction() && QString::fromStdString(step->interaction()->prompt()) == prompt;
  };
  // A root is tried before its children and the first match ends the search. Only direct children
  // are looked at, not deeper ones.
  for (const auto& root : test->toolboxItems()) {
    if (matches(root)) return begin(*test, root, runIndex);
    for (const auto& child : root->children())
      if (matches(child)) return begin(*test, child, runIndex);
  }
  throw Error("no step with the prompt " + prompt.toStdString());
}

void HealingFixture::begin(const model::Test& test, const model::ToolboxItemPtr& step, int runIndex) {
  step->setRunningStatus(model::RunningStatus::running);
  healing::HealingIncident incident;
  incident.stepIndex = runIndex;
  incident.stepTitle = step->title();
  incident.ownerTestId = test.id();
  incident.failedStepId = step->id();
  // The id is noted before the incident is moved into the store.
  incident_ = incident.id;
  store_.beginIncident(std::move(incident));
}

void HealingFixture::addRound(const QStringList& stepTitles) {
  healing::HealingRound round;
  round_ = round.id;
  const auto* active = store_.activeIncident();
  // Numbers run from 1: with two rounds already in the incident the new one is 3.
  round.roundNumber = active ? static_cast<int>(active->rounds.size()) + 1 : 1;
  store_.appendRound(round, incident_);
  // Step indexes count within the latest round, so the former round's ids are dropped.
  steps_.clear();
  for (const auto& title : stepTitles) {
    healing::HealingStep step;
    step.dto.type = "tap";
    step.dto.title = title.toStdString();
    steps_.push_back(step.id);
    store_.appendStep(step, round_, incident_);
  }
}

void HealingFixture::setStepStatus(int index, const QString& status) {
  using S = healing::HealingStepStatus;
  static const std::map<QString, S> statuses{{"pending", S::pending}, {"running", S::running}, {"succeeded", S::succeeded},
                                             {"failed", S::failed},   {"blocked", S::blocked}};
  // An unknown status name or an index outside the latest round throws from at().
  store_.updateStep(statuses.at(status), std::nullopt, steps_.at(static_cast<std::size_t>(index)), round_, incident_);
}

void HealingFixture::appendReasoning(const QString& testName, const QString& reasoning) {
  auto test = testNamed(editor_.viewModel(), testName);
  auto steps = test->toolboxItems();
  steps.push_back(healing::makeReasoningStep(reasoning.toStdString()));
  test->setToolboxItems(std::move(steps));
  // Raising the counter gives observers a new value to react to.
  editor_.viewModel().changes.set(editor_.viewModel().changes.value() + 1);
}

void HealingFixture::endIncident() { store_.completeIncident(incident_, healing::HealingIncidentOutcome::healed()); }

void HealingFixture::setSelfHealingMode(const QString& testName, const QString& mode) {
  auto test = testNamed(editor_.viewModel(), testName);
  // Text other than the two named modes means off.
  test->setSelfHealingMode(mode == "perStep"    ? model::SelfHealingMode::perStep
                           : mode == "fullTest" ? model::SelfHealingMode::fullTest
                                                : model::SelfHealingMode::off);
  editor_.viewModel().saveTestWithId(test->id());
}

bool HealingFixture::stepHealingEnabled(const QString& testName, int stepIndex) const {
  auto test = testNamed(editor_.viewModel(), testName);
  return test->toolboxItems().at(static_cast<std::size_t>(stepIndex))->selfHealingEnabled();
}

}  // namespace quarnel::ui::qt::testing
