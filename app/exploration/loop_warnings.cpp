// Screen identity within a goal run, the parked no-progress step, the warnings that tell the
// planner it is going in circles, and the edits the runner makes to its host test.
#include <algorithm>
#include <set>

#include "app/model/builtin_tiles.hpp"
#include "app/exploration/round_support.hpp"
#include "app/exploration/world_map.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/text.hpp"

namespace quarnel::exploration {
namespace {

// Without a clock the system clock is used, so callers need not check the pointer; both sources
// pass through referenceSeconds and share one scale.
ReferenceSeconds nowIn(const base::Clock* clock) {
  return referenceSeconds(clock ? clock->now() : std::chrono::system_clock::now());
}

}  // namespace

// Counts arrivals, not rounds: staying on a screen adds nothing. The keys A, A, B, A leave A at 2
// and B at 1, and the count returned includes the current arrival.
std::int64_t ExplorationRoundRunner::recordVisit(const std::string& screenKey) {
  if (previousScreenKey != screenKey) screenVisitCounts[screenKey] += 1;
  previousScreenKey = screenKey;
  auto found = screenVisitCounts.find(screenKey);
  // The key can be absent if it already equalled previousScreenKey, as the increment is then
  // skipped; the present screen still counts as one visit.
  return found == screenVisitCounts.end() ? 1 : found->second;
}

// Settles the parked step once the next screen is known. A different key means the action worked
// late, so the tile stays and is marked success; the same key, or none at all, means it did not,
// and the tile is removed. Either way one observation is recorded under the earlier screen, if the
// store still exists.
void ExplorationRoundRunner::resolvePendingNoProgress(const std::optional<std::string>& screenKey) {
  if (!pendingNoProgress) return;
  PendingNoProgress pending = std::move(*pendingNoProgress);
  // Moving the value out leaves the optional engaged, so without this reset the same step would be
  // settled again on the next call.
  pendingNoProgress.reset();
  const std::string beforeKey = screenHash(pending.beforeImage);
  auto store = synopsisStore.lock();
  if (screenKey && *screenKey != pending.beforeHash) {
    if (pending.tile) pending.tile->setRunningStatus(model::RunningStatus::success);
    hasCommittedStep = true;
    const std::string text = "Delayed effect confirmed next round: " + pending.reasoning;
    if (store)
      store->recordObservation(beforeKey, std::nullopt, std::nullopt,
                               ObservedActionRecord{pending.actionDescription, text, "advanced-keep-going", text,
                                                    pending.learningNote, nowIn(clock)},
                               std::nullopt);
    return;
  }
  if (auto test = hostTest.lock()) removeTile(test.get(), pending.tile);
  if (store)
    store->recordObservation(beforeKey, std::nullopt, std::nullopt,
                             ObservedActionRecord{pending.actionDescription, pending.reasoning, pending.verdict,
                                                  pending.reasoning, pending.learningNote, nowIn(clock)},
                             std::nullopt);
}

// The sections are independent and joined by blank lines: without a store, 2 returns and a streak
// of 2 give two HEADS-UP paragraphs. The store's texts go first because the loop text points to
// the map above it. They are added whatever the counts, so a first visit can return text too.
std::optional<std::string> ExplorationRoundRunner::revisitWarning(const std::string& screenKey, std::int64_t streak,
                                                                  std::int64_t revisitCount) const {
  std::vector<std::string> sections;
  if (auto store = synopsisStore.lock()) {
    if (auto excerpt = store->worldMapExcerpt(screenKey); excerpt && !excerpt->empty()) sections.push_back(*excerpt);
    if (auto summary = store->screenSummary(screenKey); summary && !summary->empty()) sections.push_back(*summary);
  }
  const std::string count = std::to_string(revisitCount);
  // The higher limit must be tested first, since 4 also passes the test for 2.
  if (revisitCount >= 4)
    sections.push_back("LOOP DETECTED — you have returned to THIS screen " + count +
                       " separate times this goal; you are circling, not converging. Look at the WORLD-MAP above: take "
                       "an edge marked \"✓ led forward\", or an affordance you have NOT tried yet. Do NOT repeat one "
                       "marked \"↺ looped back\". If no untried forward path remains from here, emit abandonGoal naming "
                       "what you tried.");
  else if (revisitCount >= 2)
    sections.push_back("HEADS-UP — you have returned to THIS screen " + count +
                       " times this goal; you may be redoing a path. Prefer a WORLD-MAP edge marked \"✓ led forward\" or "
                       "an untried affordance over repeating one marked \"↺ looped back\".");
  if (streak >= 2)
    sections.push_back("HEADS-UP — the last " + std::to_string(streak) +
                       " action(s) made NO net progress; one may have set you back a step. Use the WORLD-MAP to pick a "
                       "DIFFERENT route (a \"✓ led forward\" edge), try an untried affordance, or navigate back to the "
                       "last screen where you DID progress. Don't repeat the action that didn't move you.");
  if (sections.empty()) return std::nullopt;
  std::string text = sections.front();
  for (std::size_t i = 1; i < sections.size(); ++i) text += "\n\n" + sections[i];
  return text;
}

std::optional<std::vector<std::string>> ExplorationRoundRunner::noGoActions(
    const std::vector<inference::LastActionOutcomeDTO>& history) {
  std::vector<std::string> lines;
  std::set<std::string> taken;
  // Walks from the end of the history, so when an action was fruitless several times its last such
  // entry supplies the line, and the limit of 10 drops the earliest ones.
  for (auto entry = history.rbegin(); entry != history.rend() && lines.size() < 10; ++entry) {
    if (entry->evaluatorVerdict != "no-progress" && entry->evaluatorVerdict != "stuck") continue;
    // Comes after the verdict test, so an entry with another verdict does not use up the action's
    // one line.
    if (!taken.insert(entry->action).second) continue;
    std::string outcome = entry->actualOutcome;
    // Counting up to 151 is enough to tell that the text exceeds 150. Exactly 150 graphemes stay
    // whole; 151 are cut to 150 plus the ellipsis.
    if (base::graphemeCountUpTo(outcome, 151) > 150) outcome = std::string(base::firstGraphemes(outcome, 150)) + "…";
    lines.push_back(entry->action + " → " + entry->evaluatorVerdict + ": " + outcome);
  }
  if (lines.empty()) return std::nullopt;
  return lines;
}

void ExplorationRoundRunner::revealReasoning(const model::ToolboxItemPtr& tile, const std::optional<std::string>& observation,
                                             const std::optional<std::string>& goalProgress) {
  if (!tile || !tile->interaction() || tile->interaction()->kind() != model::InteractionKind::explorationReasoning) return;
  auto& reasoning = static_cast<model::ExplorationReasoningInteraction&>(*tile->interaction());
  const std::string a(observation ? base::trimmed(*observation) : std::string_view());
  const std::string b(goalProgress ? base::trimmed(*goalProgress) : std::string_view());
  // Two non-blank parts are joined by a blank line, one stands alone, and with neither the present
  // prompt is kept; the phase moves to observed in each case.
  std::string text = !a.empty() && !b.empty() ? a + "\n\n" + b : !a.empty() ? a : !b.empty() ? b : reasoning.prompt();
  reasoning.setPrompt(std::move(text));
  reasoning.setPhase(model::ExplorationPhase::observed);
  // The tile was changed in place and the step list was not set again, so the revision is raised
  // explicitly; morphTile does the same.
  if (auto test = hostTest.lock()) test->setContentRevision(test->contentRevision() + 1);
}

void ExplorationRoundRunner::insertPrecedingWait(const model::ToolboxItemPtr& tile, const std::optional<std::string>& until) {
  auto test = hostTest.lock();
  if (!test || !tile || !until) return;
  const std::string text(base::trimmed(*until));
  if (text.empty()) return;
  auto steps = test->toolboxItems();
  auto position = std::find_if(steps.begin(), steps.end(), [&](const model::ToolboxItemPtr& s) { return s && s->id() == tile->id(); });
  if (position == steps.end()) return;
  // Keeps a repeated call from stacking waits. Only the step directly before the tile is compared,
  // by exact match with the trimmed text.
  if (position != steps.begin()) {
    const auto& before = *(position - 1);
    if (before && before->interaction() && before->interaction()->kind() == model::InteractionKind::waitToLoad &&
        static_cast<const model::WaitToLoadInteraction&>(*before->interaction()).until() == text)
      return;
  }
  auto wait = std::make_shared<model::WaitToLoadInteraction>();
  wait->setUntil(text);
  wait->setTotalSeconds(30);
  auto step = model::ToolboxItem::make(std::string(model::tileTitle(model::InteractionKind::waitToLoad)), wait, {},
                                       model::tileColor(model::InteractionKind::waitToLoad));
  step->setIsPartOfTest(true);
  step->entersWithoutMotion = true;
  // position still points into the local copy, which has not changed since the search; the wait
  // lands directly before the tile.
  steps.insert(position, step);
  test->setToolboxItems(std::move(steps));
}

// The returned index is where the step now sits: at 2, the former third step becomes the fourth.
// Nothing is inserted when the test is gone.
std::optional<std::size_t> ExplorationRoundRunner::insertAtExplorationIndex(const model::ToolboxItemPtr& step) {
  auto test = hostTest.lock();
  if (!test) return std::nullopt;
  const std::size_t index = explorationInsertionIndex(*test);
  auto steps = test->toolboxItems();
  steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(index), step);
  test->setToolboxItems(std::move(steps));
  return index;
}

// Changes the existing object instead of replacing it, so its place in the list and pointers held
// to it stay valid. The status is reset so that one from the earlier interaction does not carry
// over.
void ExplorationRoundRunner::morphTile(const model::ToolboxItemPtr& tile, const model::ToolboxItem& into) {
  if (!tile) return;
  tile->setInteraction(into.interaction());
  tile->setTitle(into.title());
  tile->setColor(into.color());
  tile->setChildren(into.children());
  tile->setRunningStatus(model::RunningStatus::notRunning);
  if (auto test = hostTest.lock()) test->setContentRevision(test->contentRevision() + 1);
}

void ExplorationRoundRunner::removeTile(model::Test* test, const model::ToolboxItemPtr& step) {
  if (!test || !step) return;
  auto steps = test->toolboxItems();
  // Matches the pointer itself, not the id as insertPrecedingWait does, and looks only at the
  // top-level list. The list is set only if something was removed, so an absent step leaves the
  // test untouched.
  if (std::erase(steps, step) > 0) test->setToolboxItems(std::move(steps));
}

}  // namespace quarnel::exploration
