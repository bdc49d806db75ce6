/*
 * Builds, reads, writes and copies tests, and works out their overall run result from the state of
 * their steps. Reading fills a test made with default values, and writing emits the stored fields
 * but none of the run-time ones. For a run with parameters, applyingParameters makes a test with
 * new steps, and copyRunState later carries the outcome back by position. Several queries rest on
 * flattenedItems, while others walk the tree themselves because they need more depth or must know
 * which child belongs to which parent.
 */
#include "app/model/test.hpp"

#include <chrono>

#include "app/model/action_interactions.hpp"
#include "app/model/internal/coding.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/versioned_document.hpp"
#include "base/json_text.hpp"

namespace quarnel::model {

using coding::Json;

// The values set here are also what fromJson leaves in place for absent optional keys, so changing
// one changes how stored documents without that key are read.
Test::Test(base::Uuid id, std::string name, ToolboxItems toolboxItems, std::int64_t index) {
  id_.set(id);
  name_.set(std::move(name));
  index_.set(index);
  toolboxItems_.set(std::move(toolboxItems));
  runCount_.set(1);
  selfHealingMode_.set(SelfHealingMode::off);
  autoScaffold_.set(false);
  endedWithHardFailure_.set(false);
  contentRevision_.set(0);
}

TestPtr Test::fromJson(const Json& json, const std::string& path) {
  coding::requireObject(json, path);
  coding::optional<std::int64_t>(json, "schemaVersion", path);  // acted on by the loader only
  auto id = coding::required<base::Uuid>(json, "id", path);
  auto name = coding::required<std::string>(json, "name", path);
  auto description = coding::optional<std::string>(json, "testDescription", path).value_or("");
  auto index = coding::required<std::int64_t>(json, "index", path);
  const Json* steps = coding::member(json, "toolboxItems");
  std::string stepsPath = coding::childPath(path, "toolboxItems");
  // A missing list and a value that is not an array are reported as different errors; an empty
  // array is accepted.
  if (!steps) throw core::DecodingError(stepsPath, "No value associated with key \"toolboxItems\".");
  if (!steps->is_array()) coding::typeMismatch(stepsPath, "Array");
  ToolboxItems items;
  items.reserve(steps->size());
  // Each step gets its own indexed path, so an error inside it can be placed. One unreadable step
  // makes the whole read fail.
  for (std::size_t i = 0; i < steps->size(); ++i) items.push_back(ToolboxItem::fromJson((*steps)[i], coding::indexPath(stepsPath, i)));
  auto test = make(id, std::move(name), std::move(items), index);
  test->setTestDescription(std::move(description));
  if (auto value = coding::optional<ParameterValues>(json, "parameterValues", path)) test->setParameterValues(*value);
  if (auto value = coding::optional<std::int64_t>(json, "runCount", path)) test->setRunCount(*value);
  if (auto value = coding::optional<SelfHealingMode>(json, "selfHealingMode", path)) test->setSelfHealingMode(*value);
  if (auto value = coding::optional<bool>(json, "autoScaffold", path)) test->setAutoScaffold(*value);
  return test;
}

// The version written is the current one, whatever version the test was read from.
Json Test::toJson() const {
  Json steps = Json::array();
  for (const auto& step : toolboxItems()) steps.push_back(step->toJson());
  return Json{{"schemaVersion", currentSchemaVersion},
              {"id", id().string()},
              {"name", name()},
              {"testDescription", testDescription()},
              {"index", index()},
              {"toolboxItems", std::move(steps)},
              {"parameterValues", coding::stringMap(parameterValues())},
              {"runCount", runCount()},
              {"selfHealingMode", coding::raw(selfHealingMode())},
              {"autoScaffold", autoScaffold()}};
}

// Steps are compared as shared pointers, so two tests read from the same JSON are unequal unless
// both have no steps. Description, parameter values, run count and modes play no part.
bool Test::operator==(const Test& other) const {
  return id() == other.id() && name() == other.name() && index() == other.index() && toolboxItems() == other.toolboxItems();
}

// A field added to the stored ones must be carried over here and, if it matters to a run, in
// applyingParameters. As the step objects are shared, a change made to a step through one test is
// seen through the other.
TestPtr Test::copy() const {
  auto copy = make(id(), name(), toolboxItems(), index());
  copy->setSelfHealingMode(selfHealingMode());
  copy->setRunCount(runCount());
  copy->setAutoScaffold(autoScaffold());
  copy->setParameterValues(parameterValues());
  copy->setTestDescription(testDescription());
  return copy;
}

// Goes one level down: A with children B and C, followed by D, gives A, B, C, D. Children of B
// would not appear.
ToolboxItems Test::flattenedItems() const {
  ToolboxItems flat;
  for (const auto& step : toolboxItems()) {
    flat.push_back(step);
    for (const auto& child : step->children()) flat.push_back(child);
  }
  return flat;
}

bool Test::containsLaunchCommand(const ToolboxItems& items) {
  for (const auto& step : items) {
    // The kind must be checked before the static_cast, which verifies nothing itself. A step
    // without an interaction still has its children searched below.
    if (step->interaction() && step->interaction()->kind() == InteractionKind::builtIn) {
      auto command = static_cast<const BuiltInInteraction&>(*step->interaction()).command();
      if (command == core::BuiltInCommand::openApplication || command == core::BuiltInCommand::openUrl) return true;
    }
    if (containsLaunchCommand(step->children())) return true;
  }
  return false;
}

bool Test::launchesApp() const { return autoScaffold() || containsLaunchCommand(toolboxItems()); }

std::vector<std::string> Test::parameterNames() const {
  std::string joined = name();
  auto append = [&joined](const std::string& piece) {
    // The space keeps the pieces apart: "$item" followed directly by "count" would otherwise read
    // as one longer name.
    joined.push_back(' ');
    joined += piece;
  };
  for (const auto& step : flattenedItems()) {
    const auto& interaction = step->interaction();
    if (!interaction) continue;
    append(interaction->prompt());
    // The kind selects the concrete type for each cast, so a kind and its class must match here.
    // Other kinds contribute their prompt alone.
    switch (interaction->kind()) {
      case InteractionKind::scroll: append(static_cast<const ScrollInteraction&>(*interaction).until()); break;
      case InteractionKind::tap: append(static_cast<const TapInteraction&>(*interaction).until()); break;
      case InteractionKind::drag: append(static_cast<const DragInteraction&>(*interaction).until()); break;
      case InteractionKind::waitToLoad: append(static_cast<const WaitToLoadInteraction&>(*interaction).until()); break;
      case InteractionKind::logicalCondition: {
        const auto& condition = static_cast<const LogicalConditionInteraction&>(*interaction);
        append(condition.lhs());
        append(condition.rhs());
        break;
      }
      default: break;
    }
  }
  return model::parameterNames(joined);
}

// Only `values` counts; the test's own parameterValues are neither consulted nor carried into the
// result. Empty `values` return this object with its references unreplaced, through
// shared_from_this, which throws std::bad_weak_ptr if no shared_ptr owns the test. The result
// keeps the id and the step order, which copyRunState relies on.
TestPtr Test::applyingParameters(const ParameterValues& values) {
  if (values.empty()) return shared_from_this();
  ToolboxItems steps;
  steps.reserve(toolboxItems().size());
  for (const auto& step : toolboxItems()) steps.push_back(step->applyingParameters(values));
  auto test = make(id(), substituteParameters(name(), values), std::move(steps), index());
  test->setSelfHealingMode(selfHealingMode());
  test->setRunCount(runCount());
  test->setAutoScaffold(autoScaffold());
  test->setTestDescription(testDescription());
  return test;
}

// Precedence decides the result: a running step outranks a hard failure, which in turn outranks
// what the steps report. Only then are the top-level steps weighed, in order, and the first
// failure that counts ends the search.
RunningStatus Test::passed() const {
  auto steps = flattenedItems();
  for (const auto& step : steps)
    if (step->runningStatus() == RunningStatus::running) return RunningStatus::running;
  if (endedWithHardFailure()) return RunningStatus::failed;

  bool anyRan = false;
  for (const auto& step : toolboxItems()) {
    RunningStatus status = step->runningStatus();
    // A top-level step that did not run is passed over together with its children.
    if (status == RunningStatus::notRunning) continue;
    anyRan = true;
    if (step->children().empty()) {
      if (status == RunningStatus::failed) return RunningStatus::failed;
      continue;
    }
    // A branching step: only the children of the branch that applies can fail the test.
    std::optional<PreviousStepCondition> branch;
    if (status == RunningStatus::success) branch = PreviousStepCondition::previousSucceeded;
    if (status == RunningStatus::failed) branch = PreviousStepCondition::previousFailed;
    // Any other status, such as a warning, counts as having run but selects no branch, so the
    // children are not weighed.
    if (!branch) continue;
    // The parent's own failure is not a test failure, as it merely selects the branch. With a
    // failed condition, a failed previousFailed child fails the test, while a failed
    // previousSucceeded child is ignored.
    for (const auto& child : step->children())
      if (child->previousStepCondition() == *branch && child->runningStatus() == RunningStatus::failed) return RunningStatus::failed;
  }
  return anyRan ? RunningStatus::success : RunningStatus::notRunning;
}

// An empty reason is skipped like an absent one. Branches are not weighed as in passed(), so a
// failed condition's reason can be returned for a test that counts as successful.
std::optional<std::string> Test::firstFailureReason() const {
  for (const auto& step : flattenedItems())
    if (step->runningStatus() == RunningStatus::failed && step->lastFailureReason() && !step->lastFailureReason()->empty())
      return step->lastFailureReason();
  return std::nullopt;
}

// Pairs by position and not by id, because the steps of a parameterised copy have new ids. Surplus
// steps on either side are left alone.
void Test::copyRunStatus(const ToolboxItems& from, const ToolboxItems& to) {
  for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
    to[i]->setRunningStatus(from[i]->runningStatus());
    to[i]->setLastFailureReason(from[i]->lastFailureReason());
    copyRunStatus(from[i]->children(), to[i]->children());
  }
}

// The content revision and the import shift are not part of a run's outcome and stay as they are
// on this test.
void Test::copyRunState(const Test& other) {
  setStartTime(other.startTime());
  setEndTime(other.endTime());
  setEndedWithHardFailure(other.endedWithHardFailure());
  endedWithInfrastructureFailure = other.endedWithInfrastructureFailure;
  copyRunStatus(other.toolboxItems(), toolboxItems());
}

double Test::duration() const {
  if (!startTime() || !endTime()) return 0;
  return std::chrono::duration<double>(*endTime() - *startTime()).count();
}

// The drag object's own id is left out, which is why fromPayload draws a random one.
std::string TestDragObject::payload() const {
  return base::writeJson(Json{{"testId", testId.string()}, {"testIndex", testIndex}}, {.pretty = false, .escapeSlashes = true});
}

TestDragObject TestDragObject::fromPayload(std::string_view data) {
  auto json = base::tryParseJson(data);
  if (!json) throw core::DecodingError("", "The given data was not valid JSON.");
  coding::requireObject(*json, "");
  return TestDragObject{base::Uuid::random(), coding::required<base::Uuid>(*json, "testId", ""),
                        coding::required<std::int64_t>(*json, "testIndex", "")};
}

std::string Test::encoded() const { return documentBytes(toJson()); }

}  // namespace quarnel::model
