#include "app/model/action_interactions.hpp"

#include "app/model/internal/coding.hpp"
#include "app/model/internal/text.hpp"
#include "app/model/parameter_references.hpp"
#include "base/text.hpp"

namespace quarnel::model {

using coding::Json;
using core::BuiltInCommand;

namespace {

// A point key read as coding::optional reads its values: missing or null is nothing.
std::optional<NormalizedPoint> optionalPoint(const Json& object, std::string_view key, const std::string& path) {
  const Json* value = coding::member(object, key);
  if (!value || value->is_null()) return std::nullopt;
  return readNormalizedPoint(*value, coding::childPath(path, key));
}

}  // namespace

// ---- BuiltInInteraction

BuiltInInteraction::BuiltInInteraction() : Interaction(kTypeName, "Built In") { command_.set(BuiltInCommand::none); }

void BuiltInInteraction::setCommand(BuiltInCommand command) {
  BuiltInCommand previous = this->command();
  publish(command_, command);
  applyCommandDefaults(previous);
}

void BuiltInInteraction::applyCommandDefaults(BuiltInCommand previous) {
  BuiltInCommand current = command();
  if (core::needsDescription(current)) {
    if (prompt() != core::title(previous) && !prompt().empty()) return;  // an argument the user typed
    setPrompt(current == BuiltInCommand::hitBackspaceKey ? "1" : "");
    return;
  }
  setPrompt(std::string(core::title(current)));
}

std::shared_ptr<BuiltInInteraction> BuiltInInteraction::fromJson(const Json& json, const std::string& path) {
  auto interaction = std::make_shared<BuiltInInteraction>();
  interaction->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  interaction->setCommand(coding::lenient<BuiltInCommand>(json, "command", path).value_or(BuiltInCommand::none));
  // Older files stored the command's title as the prompt of this command.
  if (interaction->command() == BuiltInCommand::terminateApplication &&
      base::lowercased(interaction->prompt()) == "terminate application")
    interaction->setPrompt("");
  return interaction;
}

Json BuiltInInteraction::toJson() const {
  Json json = commonJson();
  json["command"] = coding::raw(command());
  return json;
}

InteractionPtr BuiltInInteraction::copy() const {
  auto copy = std::make_shared<BuiltInInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setCommand(command());
  return copy;
}

// ---- DelayInteraction

DelayInteraction::DelayInteraction() : Interaction(kTypeName, "Delay") { seconds_.set(0); }

void DelayInteraction::setSeconds(double seconds) {
  publish(seconds_, seconds);
  updatePrompt();
}

void DelayInteraction::updatePrompt() { setPrompt(text::doubleDescription(seconds()) + " seconds"); }

std::shared_ptr<DelayInteraction> DelayInteraction::fromJson(const Json& json, const std::string& path) {
  auto interaction = std::make_shared<DelayInteraction>();
  interaction->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  interaction->setSeconds(coding::required<double>(json, "seconds", path));
  return interaction;
}

Json DelayInteraction::toJson() const {
  Json json = commonJson();
  json["seconds"] = seconds();
  return json;
}

InteractionPtr DelayInteraction::copy() const {
  auto copy = std::make_shared<DelayInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setSeconds(seconds());
  return copy;
}

// ---- InputInteraction

InputInteraction::InputInteraction() : MemorizableInteraction(kTypeName, "Input", false) {}

std::shared_ptr<InputInteraction> InputInteraction::fromJson(const Json& json, const std::string& path) {
  auto interaction = std::make_shared<InputInteraction>();
  interaction->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  if (auto memory = coding::optional<bool>(json, "memoryEnabled", path)) interaction->setMemoryEnabled(*memory);
  return interaction;
}

Json InputInteraction::toJson() const {
  Json json = commonJson();
  json["memoryEnabled"] = memoryEnabled();
  return json;
}

InteractionPtr InputInteraction::copy() const {
  auto copy = std::make_shared<InputInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setMemoryEnabled(memoryEnabled());
  return copy;
}

// ---- DragInteraction

DragInteraction::DragInteraction() : Interaction(kTypeName, "Drag") {
  mode_.set(core::DragMode::auto_);
  duration_.set(0.5);
  regionOfInterest_.set(core::RegionOfInterest::content);
}

std::shared_ptr<DragInteraction> DragInteraction::fromJson(const Json& json, const std::string& path) {
  auto drag = std::make_shared<DragInteraction>();
  drag->readCommonFields(json, path, true, SegmentationReading::lenientWithLegacyKey);
  if (auto value = coding::optional<core::DragMode>(json, "mode", path)) drag->setMode(*value);
  if (auto value = coding::optional<std::string>(json, "what", path)) drag->setWhat(*value);
  if (auto value = optionalPoint(json, "from", path)) drag->setFrom(*value);
  if (auto value = coding::optional<std::string>(json, "fromDescription", path)) drag->setFromDescription(*value);
  if (auto value = optionalPoint(json, "to", path)) drag->setTo(*value);
  if (auto value = coding::optional<std::string>(json, "toDescription", path)) drag->setToDescription(*value);
  if (auto value = coding::optional<std::string>(json, "until", path)) drag->setUntil(*value);
  if (auto value = coding::optional<double>(json, "duration", path)) drag->setDuration(*value);
  if (auto value = coding::optional<core::RegionOfInterest>(json, "regionOfInterest", path)) drag->setRegionOfInterest(*value);
  return drag;
}

Json DragInteraction::toJson() const {
  Json json = commonJson();
  json["mode"] = coding::raw(mode());
  json["what"] = what();
  if (from()) json["from"] = normalizedPointJson(*from());
  json["fromDescription"] = fromDescription();
  if (to()) json["to"] = normalizedPointJson(*to());
  json["toDescription"] = toDescription();
  json["until"] = until();
  json["duration"] = duration();
  json["regionOfInterest"] = coding::raw(regionOfInterest());
  return json;
}

InteractionPtr DragInteraction::copy() const {
  auto copy = std::make_shared<DragInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setMode(mode());
  copy->setWhat(what());
  copy->setFrom(from());
  copy->setFromDescription(fromDescription());
  copy->setTo(to());
  copy->setToDescription(toDescription());
  copy->setUntil(until());
  copy->setDuration(duration());
  copy->setRegionOfInterest(regionOfInterest());
  return copy;
}

// ---- LogicalConditionInteraction

LogicalConditionInteraction::LogicalConditionInteraction() : Interaction(kTypeName, "Condition") {
  op_.set(LogicalOperator::equals);
}

std::string LogicalConditionInteraction::summary() const {
  return lhs() + (op() == LogicalOperator::equals ? " == " : " \u2260 ") + rhs();
}

bool LogicalConditionInteraction::usesParameters() const {
  return !parameterNames(lhs()).empty() || !parameterNames(rhs()).empty();
}

bool LogicalConditionInteraction::evaluate() const {
  bool same = base::equalIgnoringCase(base::trimmed(lhs()), base::trimmed(rhs()));
  return op() == LogicalOperator::equals ? same : !same;
}

std::shared_ptr<LogicalConditionInteraction> LogicalConditionInteraction::fromJson(const Json& json, const std::string& path) {
  auto condition = std::make_shared<LogicalConditionInteraction>();
  condition->readCommonFields(json, path, false, SegmentationReading::optionalKey);
  if (auto value = coding::optional<std::string>(json, "lhs", path)) condition->setLhs(*value);
  if (auto value = coding::optional<LogicalOperator>(json, "op", path)) condition->setOp(*value);
  if (auto value = coding::optional<std::string>(json, "rhs", path)) condition->setRhs(*value);
  return condition;
}

Json LogicalConditionInteraction::toJson() const {
  Json json = commonJson();
  json["lhs"] = lhs();
  json["op"] = coding::raw(op());
  json["rhs"] = rhs();
  return json;
}

InteractionPtr LogicalConditionInteraction::copy() const {
  auto copy = std::make_shared<LogicalConditionInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setLhs(lhs());
  copy->setOp(op());
  copy->setRhs(rhs());
  return copy;
}

}  // namespace quarnel::model
