/*
 * Walks the steps of each test for instances of one template and reconciles their embedded steps
 * and repeat settings with it. The constructor indexes the template's steps by id; run then sends
 * each top-level step through visitStep, which refreshes a matching instance before it descends
 * further. Counts and touched test ids gather in one shared result. Writes to a test depend on the
 * apply flag while the counting does not, so a dry run can report figures without changing
 * anything.
 */
#include "app/templates/template_pusher.hpp"

#include <map>
#include <memory>

namespace quarnel::templates::UserDefinedTemplatePusher {

namespace {

// Steps this far below a top-level step are never reached; it bounds the walk of steps that
// nest instances inside instances.
constexpr int kMaxVisitDepth = 16;

using StepIndex = std::map<base::Uuid, model::ToolboxItemPtr>;

// Goes through children at every depth but not into the embedded items of a nested instance, so a
// lookup by id does not find those.
void indexTemplateSteps(const model::ToolboxItems& steps, StepIndex& index) {
  for (const auto& step : steps) {
    index[step->id()] = step;  // a later step with the same id wins
    indexTemplateSteps(step->children(), index);
  }
}

// Id, children and template link are not set here, so the target remains the same step in its
// test. The interaction is copied so that the instance does not share the template's own object.
void takeContent(model::ToolboxItem& target, const model::ToolboxItem& from) {
  target.setTitle(from.title());
  target.setColor(from.color());
  target.setPreviousStepCondition(from.previousStepCondition());
  target.setInteraction(from.interaction()->copy());
  target.setSelfHealingEnabled(from.selfHealingEnabled());
}

struct Refresh {
  bool changed = false;
  std::int64_t count = 0;
};

class Pusher {
 public:
  Pusher(const UserDefinedTemplate& source, bool apply) : source_(source), apply_(apply) {
    indexTemplateSteps(source.toolboxItems, index_);
  }

  Result run(const std::vector<model::TestPtr>& tests) {
    for (const auto& test : tests) {
      // Reset for each test, so a refreshed instance marks its own test and not the ones after it.
      touched_ = false;
      for (const auto& step : test->toolboxItems()) visitStep(*step, 0);
      if (touched_) result_.touchedTestIds.insert(test->id());
    }
    return result_;
  }

 private:
  void visitStep(const model::ToolboxItem& step, int depth) {
    // Top-level steps are depth 0, and children and embedded items both add one, so depths 0 to 15
    // are visited and 16 is not.
    if (depth >= kMaxVisitDepth) return;
    auto instance = std::dynamic_pointer_cast<model::UserDefinedInteraction>(step.interaction());
    if (instance && instance->originalTemplateId() == source_.id) {
      Refresh refresh = refreshInstance(*instance);
      if (refresh.changed) {
        ++result_.instancesUpdated;
        result_.stepsReplaced += refresh.count;
        touched_ = true;
      }
    }
    for (const auto& child : step.children()) visitStep(*child, depth + 1);
    // Instances of other templates are entered too, because a matching instance may sit inside
    // them.
    if (instance)
      for (const auto& embedded : instance->embeddedItems()) visitStep(*embedded, depth + 1);
  }

  // Answers whether the child counts as refreshed, also in a dry run. A child whose template step
  // is gone is left in place, unlike a step directly in the instance, which is dropped.
  bool refreshLinkedChild(model::ToolboxItem& child) const {
    if (!child.templateStepId() || child.isLocallyOverridden()) return false;
    auto found = index_.find(*child.templateStepId());
    if (found == index_.end()) return false;
    if (apply_) takeContent(child, *found->second);
    return true;
  }

  // Builds the wanted list first: the template's steps in template order, then the steps that stay
  // without a match. The instance is written only at the end, after that list has been compared
  // with the current one.
  Refresh refreshInstance(model::UserDefinedInteraction& instance) const {
    const model::ToolboxItems& current = instance.embeddedItems();
    bool anyLinked = false;
    for (const auto& step : current) anyLinked = anyLinked || step->templateStepId().has_value();
    // Made before steps were linked to their template steps: nothing to match against.
    if (!current.empty() && !anyLinked) return {};

    std::map<base::Uuid, model::ToolboxItemPtr> links;
    // If two steps link to the same template step, the later one wins. The earlier one is dropped
    // further down unless it is overridden.
    for (const auto& step : current)
      if (step->templateStepId()) links[*step->templateStepId()] = step;

    model::ToolboxItems updated;
    std::set<base::Uuid> kept;
    std::int64_t count = 0;
    bool structural = false;
    for (const auto& templateStep : source_.toolboxItems) {
      auto link = links.find(templateStep->id());
      if (link == links.end()) {
        updated.push_back(templateStep->copyLinkedToTemplate());
        ++count;
        structural = true;
        continue;
      }
      const model::ToolboxItemPtr& step = link->second;
      // An overridden step keeps its content and its children untouched, yet still takes the
      // template's position.
      if (!step->isLocallyOverridden()) {
        if (apply_) takeContent(*step, *templateStep);
        for (const auto& child : step->children())
          if (refreshLinkedChild(*child)) ++count;
        // Counted even when the content was already equal, so pushing an unchanged template again
        // still reports its refreshed steps.
        ++count;
      }
      updated.push_back(step);
      kept.insert(step->id());
    }
    for (const auto& step : current) {
      if (kept.contains(step->id())) continue;
      if (!step->templateStepId() || step->isLocallyOverridden()) {
        updated.push_back(step);  // the tester's own steps follow the template's
      } else {
        ++count;  // its template step is gone, or another copy of it was kept
        structural = true;
      }
    }

    // Catches moves that add nothing to the count: with both linked steps overridden, "first, one,
    // two" becomes "one, two, first" at count 0. The size test comes first and keeps the index
    // within both lists.
    bool orderChanged = updated.size() != current.size();
    for (std::size_t i = 0; !orderChanged && i < updated.size(); ++i) orderChanged = updated[i]->id() != current[i]->id();

    // Settings the template leaves empty become false and the default limit, replacing whatever
    // the instance had.
    bool repeat = source_.repeatUntilLastStepPasses.value_or(false);
    std::int64_t rounds = source_.maxRepeatIterations.value_or(model::UserDefinedInteraction::kDefaultMaxRepeatIterations);
    bool settingsDiffer = instance.repeatUntilLastStepPasses() != repeat || instance.maxRepeatIterations() != rounds;

    if (apply_) {
      if (count > 0 || structural || orderChanged) instance.setEmbeddedItems(std::move(updated));
      if (settingsDiffer) {
        instance.setRepeatUntilLastStepPasses(repeat);
        instance.setMaxRepeatIterations(rounds);
      }
    }
    return {count > 0 || structural || orderChanged || settingsDiffer, count};
  }

  // Held by reference, so the template must outlive the Pusher; push meets this by using a
  // temporary for a single run.
  const UserDefinedTemplate& source_;
  bool apply_;
  StepIndex index_;
  Result result_;
  bool touched_ = false;
};

}  // namespace

Result push(const UserDefinedTemplate& source, const std::vector<model::TestPtr>& tests, bool apply) {
  return Pusher(source, apply).run(tests);
}

}  // namespace quarnel::templates::UserDefinedTemplatePusher
