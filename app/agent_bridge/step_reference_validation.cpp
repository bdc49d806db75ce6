/*
 * Rewrites the steps of imported tests, one test after another, into a form that no longer depends
 * on names. Each test's step tree is walked into a new list, in which a step may be kept, replaced
 * by a template's step or replaced by several copied steps. Only after its walk succeeds does a
 * test join the lists that later tests are looked up in, so the order of the import decides what
 * can be referenced. A failure travels up as a message and ends the pass at once; tests finished
 * before it stay rewritten.
 */
#include "app/agent_bridge/step_reference_validation.hpp"

#include <algorithm>
#include <limits>

#include "app/model/action_interactions.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/toolbox_item.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"

namespace quarnel::agent_bridge {

namespace {

using model::InteractionKind;
using model::TestPtr;
using model::ToolboxItemPtr;
using model::ToolboxItems;

// The kind is compared before the static_cast, so T has to be the class that belongs to `kind`.
// Null comes back for a missing interaction as well as for one of another kind.
template <typename T>
T* as(const model::InteractionPtr& interaction, InteractionKind kind) {
  return interaction && interaction->kind() == kind ? static_cast<T*>(interaction.get()) : nullptr;
}

// The texts of a step that may hold parameter references, children depth first.
void collectTexts(const model::ToolboxItem& step, std::vector<std::string>& texts) {
  const auto& interaction = step.interaction();
  if (interaction) {
    texts.push_back(interaction->prompt());
    if (auto* tap = as<model::TapInteraction>(interaction, InteractionKind::tap)) texts.push_back(tap->until());
    if (auto* scroll = as<model::ScrollInteraction>(interaction, InteractionKind::scroll)) texts.push_back(scroll->until());
    if (auto* drag = as<model::DragInteraction>(interaction, InteractionKind::drag)) texts.push_back(drag->until());
    if (auto* wait = as<model::WaitToLoadInteraction>(interaction, InteractionKind::waitToLoad)) texts.push_back(wait->until());
    if (auto* condition = as<model::LogicalConditionInteraction>(interaction, InteractionKind::logicalCondition)) {
      texts.push_back(condition->lhs());
      texts.push_back(condition->rhs());
    }
  }
  for (const auto& child : step.children()) collectTexts(*child, texts);
}

// Works on collected copies of the texts, so erasing the escapes leaves the step alone. With an
// argument "user", "$$user" shrinks to "user" and is no mention, while "$$$user" shrinks to
// "$user" and is one.
bool mentionsAnArgument(const model::ToolboxItem& step, const model::ParameterValues& arguments) {
  std::vector<std::string> texts;
  collectTexts(step, texts);
  for (auto& text : texts) {
    // "$$" is an escaped dollar sign, never a reference.
    for (auto at = text.find("$$"); at != std::string::npos; at = text.find("$$", at)) text.erase(at, 2);
    for (const auto& [name, value] : arguments) {
      if (text.find("$" + name) != std::string::npos) return true;
    }
  }
  return false;
}

// State of one validation: the tests that can be copied from, the names that run-test steps can
// point to, and the template loader. `known_` and `names_` grow as imported tests are finished.
class Pass {
 public:
  Pass(std::vector<TestPtr> known, const StepReferenceValidation::ReloadTemplates& reload)
      : known_(std::move(known)), reload_(reload) {
    for (const auto& test : known_) names_.emplace_back(test->name(), test->id());
  }

  std::optional<std::string> run(const std::vector<TestPtr>& imported) {
    for (const auto& test : imported) {
      ToolboxItems resolved;
      // The test is not in `known_` yet, so a reuse step that names its own test finds a project
      // test of that name or nothing.
      if (auto failure = walk(test->toolboxItems(), *test, resolved)) return failure;
      test->setToolboxItems(resolved);
      // A finished test takes the place of the first known one with its name, so later reuse steps
      // copy the imported steps and not the ones it displaces.
      auto same = std::find_if(known_.begin(), known_.end(),
                               [&](const auto& k) { return base::equalIgnoringCase(k->name(), test->name()); });
      if (same != known_.end()) {
        *same = test;
      } else {
        known_.push_back(test);
        names_.emplace_back(test->name(), test->id());
      }
    }
    return std::nullopt;
  }

 private:
  // Appends the resolved form of `steps` to `out`. A separate list is needed because one reuse
  // step can become several steps, which would upset a loop over the list being changed. `owner`
  // is passed down to nested steps too, for the messages and the inherited parameter values.
  std::optional<std::string> walk(const ToolboxItems& steps, model::Test& owner, ToolboxItems& out) {
    for (const auto& step : steps) {
      const auto& interaction = step->interaction();
      // The reuse step itself is not put into `out`; only its copies are.
      if (auto* reuse = as<model::ReuseStepsInteraction>(interaction, InteractionKind::reuseSteps)) {
        if (auto failure = expand(*reuse, owner, out)) return failure;
        continue;
      }
      // A user-defined step that already carries embedded items, or names no template, falls
      // through and is kept like an ordinary step.
      if (auto* udi = as<model::UserDefinedInteraction>(interaction, InteractionKind::userDefined);
          udi && udi->embeddedItems().empty() && udi->originalTemplateName()) {
        auto made = instantiate(*udi);
        if (!made) return made.error;
        out.push_back(made.step);
        continue;
      }
      // A step that already has an id is kept as it is; the id is not compared with the known
      // tests.
      if (auto* runTest = as<model::RunTestInteraction>(interaction, InteractionKind::runTest);
          runTest && !runTest->referencedTestId()) {
        if (auto failure = resolveRunTest(*runTest, owner)) return failure;
      }
      if (!step->children().empty()) {
        ToolboxItems children;
        if (auto failure = walk(step->children(), owner, children)) return failure;
        step->setChildren(children);
      }
      out.push_back(step);
    }
    return std::nullopt;
  }

  std::optional<std::string> expand(const model::ReuseStepsInteraction& reuse, model::Test& owner, ToolboxItems& out) {
    const std::string prefix = "reuseSteps in '" + owner.name() + "': ";
    TestPtr source;
    // An id that parses as a UUID decides alone: if no test has it, the name is not tried. Only a
    // missing or malformed id lets the name count.
    if (auto id = reuse.sourceTestId() ? base::Uuid::parse(*reuse.sourceTestId()) : std::nullopt) {
      auto it = std::find_if(known_.begin(), known_.end(), [&](const auto& k) { return k->id() == *id; });
      if (it != known_.end()) source = *it;
    } else if (reuse.sourceTestName()) {
      auto it = std::find_if(known_.begin(), known_.end(),
                             [&](const auto& k) { return base::equalIgnoringCase(k->name(), *reuse.sourceTestName()); });
      if (it != known_.end()) source = *it;
    }
    if (!source) {
      auto reference = reuse.sourceTestName().value_or(reuse.sourceTestId().value_or("<missing>"));
      return prefix + "source test '" + reference +
             "' not found in this project. Check describe_project for exact test names.";
    }
    // The wire range counts the steps as they were before import, `importIndexShift` more than the
    // source now has in front. With a shift of 2, wire steps 2...3 are steps 0...1 here. Without
    // `toStep` the range is the single step `fromStep`.
    std::int64_t shift = source->importIndexShift;
    std::int64_t from = reuse.fromStep(), to = reuse.toStep().value_or(reuse.fromStep());
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    auto count = static_cast<std::int64_t>(source->toolboxItems().size());
    // A value so far below zero that the shift would overflow is simply out of range.
    bool overflow = (shift > 0 && (from < kMin + shift || to < kMin + shift)) || (shift < 0);
    // Subtracting first and checking later would be undefined behaviour for signed integers, hence
    // the comparison with kMin + shift beforehand. The -1 stands for out of range and leads to the
    // bounds message below.
    std::int64_t start = overflow ? -1 : from - shift, end = overflow ? -1 : to - shift;
    if (!overflow && shift > 0 && start < 0) {
      return prefix + "the range references '" + source->name() +
             "''s lifecycle bookends, which are normalized into the Auto-launch scaffold on import — reference its "
             "functional steps instead (wire index minus " + std::to_string(shift) + ").";
    }
    // Once start >= 0 and end >= start hold, checking `end` against the count covers both. A
    // source without steps is refused for any range, and the message shows the shifted numbers.
    if (overflow || start < 0 || end < start || end >= count) {
      return prefix + "step range " + std::to_string(start) + "..." + std::to_string(end) + " is out of bounds for '" +
             source->name() + "' (" + std::to_string(count) + " steps, 0-based). describe_project lists the steps in order.";
    }
    const auto& arguments = reuse.arguments();
    for (auto i = start; i <= end; ++i) {
      const auto& original = source->toolboxItems()[static_cast<std::size_t>(i)];
      // The source's tests are shared with the caller, so the steps are copied before anything is
      // set on them. Parameters are applied only where an argument is mentioned; other steps keep
      // their texts exactly, escapes included.
      auto copy = !arguments.empty() && mentionsAnArgument(*original, arguments) ? original->applyingParameters(arguments)
                                                                                 : original->copy();
      copy->setIsPartOfTest(true);
      out.push_back(copy);
    }
    // Parameters given as arguments are skipped, and the owner's own values win over the source's.
    // When several reuse steps bring the same key, the first one sets it.
    auto values = owner.parameterValues();
    for (const auto& [key, value] : source->parameterValues()) {
      if (arguments.count(key) || values.count(key)) continue;
      values[key] = value;
    }
    owner.setParameterValues(values);
    return std::nullopt;
  }

  // Holds either a step or an error; the conversion to bool looks only at the step.
  struct Made {
    ToolboxItemPtr step;
    std::optional<std::string> error;
    explicit operator bool() const { return step != nullptr; }
  };

  // Builds a new step from the saved template; only the arguments are taken over from the step
  // that named it. The templates are loaded again for each such step.
  Made instantiate(const model::UserDefinedInteraction& udi) {
    // Calling an empty std::function would throw, so a missing loader counts as having no
    // templates.
    auto templates = reload_ ? reload_() : std::vector<model::UserDefinedTemplate>{};
    const auto& name = *udi.originalTemplateName();
    auto found = std::find_if(templates.begin(), templates.end(),
                              [&](const auto& t) { return base::equalIgnoringCase(t.name, name); });
    if (found == templates.end()) {
      std::vector<std::string> names;
      for (const auto& t : templates) names.push_back(t.name);
      // The sort compares bytes, so capitals come first: "Sign In" stands before "apply coupon".
      std::sort(names.begin(), names.end());
      std::string list;
      for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
      if (list.empty()) list = "(none — create one with extract_udi)";
      return {nullptr, "userDefined: no UDI named '" + name + "'. Known UDIs: " + list + "."};
    }
    auto interaction = std::make_shared<model::UserDefinedInteraction>(*found);
    interaction->setArguments(udi.arguments());
    model::ToolboxItem::Fields fields;
    fields.title = base::uppercased(found->name);
    fields.color = found->color.color();
    fields.interaction = interaction;
    auto step = model::ToolboxItem::make(std::move(fields));
    step->setIsPartOfTest(true);
    return {step, std::nullopt};
  }

  std::optional<std::string> resolveRunTest(model::RunTestInteraction& runTest, const model::Test& owner) {
    auto name = std::string(base::trimmed(runTest.referencedTestName().value_or(""), base::TrimSet::whitespaceAndNewlines));
    if (name.empty()) {
      return "A runTest step in '" + owner.name() +
             "' has neither 'referencedTestId' nor 'referencedTestName'. Reference an existing test by its display "
             "name (see describe_project).";
    }
    // Has to come before the lookup: a project test with the owner's name would otherwise match
    // and hide the self-reference.
    if (base::equalIgnoringCase(name, owner.name())) {
      return "Test '" + owner.name() +
             "' contains a runTest step referencing itself — that recursion can never finish. Reference a different "
             "prerequisite test.";
    }
    auto match = std::find_if(names_.begin(), names_.end(),
                              [&](const auto& entry) { return base::equalIgnoringCase(entry.first, name); });
    if (match == names_.end()) {
      return "runTest references test '" + name +
             "', which doesn't exist in this project. Author the prerequisite test first (its own create_test), or "
             "copy the exact name from describe_project. Tests earlier in the same import batch can be referenced "
             "too.";
    }
    runTest.setReferencedTestId(match->second);
    runTest.updatePrompt();
    return std::nullopt;
  }

  std::vector<TestPtr> known_;
  std::vector<std::pair<std::string, base::Uuid>> names_;
  // A reference, so the loader must outlive the pass; `validateReferences` uses the pass up within
  // one expression.
  const StepReferenceValidation::ReloadTemplates& reload_;
};

}  // namespace

std::optional<std::string> StepReferenceValidation::validateReferences(const std::vector<TestPtr>& imported,
                                                                      const std::vector<TestPtr>& known,
                                                                      const ReloadTemplates& reloadTemplates) {
  return Pass(known, reloadTemplates).run(imported);
}

}  // namespace quarnel::agent_bridge
