/*
 * Turns templates into step instances and edited steps back into templates, with ids tying the two
 * together. A new instance takes linked copies of a template's steps, each holding the id of its
 * source step in templateStepId, and makeFromSteps puts those ids back when an edited set of steps
 * becomes the template again. Expansion instead makes unlinked copies, fills in argument values
 * and wraps them in a new test, leaving the instance as it was. Reading, writing and copying
 * handle the same fields, so a new field has to be added to all three.
 */
#include "app/model/user_defined_interaction.hpp"

#include <algorithm>

#include "app/model/internal/coding.hpp"
#include "app/model/test.hpp"
#include "base/text.hpp"

namespace quarnel::model {

using coding::Json;

namespace {

// A step copied from the template keeps the template step's id, so instance links survive.
ToolboxItemPtr templateStepFrom(const ToolboxItem& step) {
  ToolboxItem::Fields fields;
  // A step linked to template step T gets id T here, while a step added during editing has no link
  // and keeps its own id. Without this, instances that point at T would lose their counterpart
  // after an edit.
  fields.id = step.templateStepId().value_or(step.id());
  fields.color = step.color().color();
  fields.title = step.title();
  fields.interaction = step.interaction()->copy();
  fields.previousStepCondition = step.previousStepCondition();
  // Children follow the same id rule, so nested links survive too.
  for (const auto& child : step.children()) fields.children.push_back(templateStepFrom(*child));
  auto made = ToolboxItem::make(std::move(fields));
  // The fields above do not carry this setting, so it is copied over once the step exists.
  made->setSelfHealingEnabled(step.selfHealingEnabled());
  return made;
}

}  // namespace

UserDefinedTemplate UserDefinedTemplate::makeFromTest(const Test& test, std::string name, const Color& color,
                                                      base::Date now) {
  UserDefinedTemplate made;
  made.id = base::Uuid::random();
  made.name = std::move(name);
  for (const auto& step : test.toolboxItems()) {
    // Only top-level steps are checked: a scaffold step nested under a kept one is copied along
    // with its parent.
    if (step->isRuntimeScaffold) continue;  // only ever inserted around a run
    made.toolboxItems.push_back(step->copy(/*copyChildren=*/true, /*keepTemplateLink=*/false));
  }
  // Names are read from the copies, so one used only in a left-out scaffold step does not become a
  // parameter.
  made.extractedParameters = ToolboxItem::parameterNames(made.toolboxItems);
  made.color = CodableColor(color);
  made.createdAt = now;
  made.updatedAt = now;
  return made;
}

UserDefinedTemplate UserDefinedTemplate::makeFromSteps(const ToolboxItems& steps, const UserDefinedTemplate& basedOn,
                                                       std::optional<bool> repeatUntilLastStepPasses,
                                                       std::optional<std::int64_t> maxRepeatIterations, base::Date now) {
  UserDefinedTemplate made;
  made.id = basedOn.id;
  made.name = basedOn.name;
  for (const auto& step : steps) made.toolboxItems.push_back(templateStepFrom(*step));
  // Collected anew, since the edit may have added or removed placeholders.
  made.extractedParameters = ToolboxItem::parameterNames(made.toolboxItems);
  made.color = basedOn.color;
  made.createdAt = basedOn.createdAt;
  made.updatedAt = now;
  made.sourceProjectId = basedOn.sourceProjectId;
  made.sourceProjectName = basedOn.sourceProjectName;
  // What counts is whether a value was given, not what it is: a given false replaces a stored
  // true, and only none falls back to basedOn. If both are none, the setting stays none.
  made.repeatUntilLastStepPasses = repeatUntilLastStepPasses ? repeatUntilLastStepPasses : basedOn.repeatUntilLastStepPasses;
  made.maxRepeatIterations = maxRepeatIterations ? maxRepeatIterations : basedOn.maxRepeatIterations;
  return made;
}

// Sets the defaults the other ways of making an instance start from: the template constructor
// delegates here, and makeForEditing, fromJson and copy begin with a default instance.
UserDefinedInteraction::UserDefinedInteraction() : Interaction(kTypeName, "User Defined") {
  isModified_.set(false);
  repeatUntilLastStepPasses_.set(false);
  maxRepeatIterations_.set(kDefaultMaxRepeatIterations);
}

UserDefinedInteraction::UserDefinedInteraction(const UserDefinedTemplate& source) : UserDefinedInteraction() {
  takeOver(source, "Run '" + source.name + "'");
}

std::shared_ptr<UserDefinedInteraction> UserDefinedInteraction::makeForEditing(const UserDefinedTemplate& source) {
  auto instance = std::make_shared<UserDefinedInteraction>();
  instance->takeOver(source, "Edit '" + source.name + "'");
  return instance;
}

// Shared by running and editing instances, which differ only in the prompt passed in.
void UserDefinedInteraction::takeOver(const UserDefinedTemplate& source, std::string prompt) {
  setOriginalTemplateId(source.id);
  setOriginalTemplateName(source.name);
  setTitle(base::uppercased(source.name));
  setPrompt(std::move(prompt));
  ToolboxItems linked;
  linked.reserve(source.toolboxItems.size());
  // Each linked copy has a fresh id of its own, so two instances of one template do not share step
  // ids.
  for (const auto& step : source.toolboxItems) linked.push_back(step->copyLinkedToTemplate());
  setEmbeddedItems(std::move(linked));
  setIsModified(false);
  setArguments({});
  setRepeatUntilLastStepPasses(source.repeatUntilLastStepPasses.value_or(false));
  // Passed on unclamped: none becomes 5, but 0 stays 0 and counts as 1 only in repeatRounds.
  setMaxRepeatIterations(source.maxRepeatIterations.value_or(kDefaultMaxRepeatIterations));
}

std::vector<std::string> UserDefinedInteraction::parameterNames() const {
  return ToolboxItem::parameterNames(embeddedItems());
}

std::shared_ptr<Test> UserDefinedInteraction::expandedTest(const std::optional<std::map<std::string, std::string>>& given) const {
  // A given map replaces the instance's arguments as a whole, with no merging. A given but empty
  // map therefore means no substitution, even if the instance has arguments.
  const auto& values = given ? *given : arguments();
  ToolboxItems steps;
  steps.reserve(embeddedItems().size());
  for (const auto& step : embeddedItems()) {
    // Both branches yield new steps, so marking them below does not touch the embedded ones. With
    // no values, a placeholder such as "$email" stays in the text.
    auto runnable = values.empty() ? step->copy(true, false) : step->applyingParameters(values);
    runnable->setPartOfTest(true);
    steps.push_back(std::move(runnable));
  }
  return Test::make(base::Uuid::random(), originalTemplateName().value_or("User Defined"), std::move(steps), 0);
}

// For example 0 gives 1, 5 gives 5 and 100 gives 25.
std::int64_t UserDefinedInteraction::repeatRounds() const { return std::clamp<std::int64_t>(maxRepeatIterations(), 1, 25); }

std::shared_ptr<UserDefinedInteraction> UserDefinedInteraction::fromJson(const Json& json, const std::string& path) {
  auto instance = std::make_shared<UserDefinedInteraction>();
  instance->readCommonFields(json, path, true, SegmentationReading::optionalKey);
  instance->setOriginalTemplateId(coding::optional<base::Uuid>(json, "originalTemplateId", path));
  instance->setOriginalTemplateName(coding::optional<std::string>(json, "originalTemplateName", path));
  // Absent and null both leave the list empty; any other value that is not an array is an error
  // reported at the path of embeddedItems.
  if (const Json* items = coding::member(json, "embeddedItems"); items && !items->is_null()) {
    std::string itemsPath = coding::childPath(path, "embeddedItems");
    if (!items->is_array()) coding::typeMismatch(itemsPath, "Array");
    ToolboxItems steps;
    steps.reserve(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) steps.push_back(ToolboxItem::fromJson((*items)[i], coding::indexPath(itemsPath, i)));
    instance->setEmbeddedItems(std::move(steps));
  }
  // These setters run only for keys that hold a value, so the constructor's defaults stand for the
  // rest.
  if (auto value = coding::optional<bool>(json, "isModified", path)) instance->setIsModified(*value);
  if (auto value = coding::optional<std::map<std::string, std::string>>(json, "arguments", path)) instance->setArguments(*value);
  if (auto value = coding::optional<bool>(json, "repeatUntilLastStepPasses", path)) instance->setRepeatUntilLastStepPasses(*value);
  if (auto value = coding::optional<std::int64_t>(json, "maxRepeatIterations", path)) instance->setMaxRepeatIterations(*value);
  return instance;
}

Json UserDefinedInteraction::toJson() const {
  Json json = commonJson();
  // Keys without a value are left out rather than written as null.
  if (originalTemplateId()) json["originalTemplateId"] = originalTemplateId()->string();
  if (originalTemplateName()) json["originalTemplateName"] = *originalTemplateName();
  Json items = Json::array();
  for (const auto& step : embeddedItems()) items.push_back(step->toJson());
  json["embeddedItems"] = std::move(items);
  json["isModified"] = isModified();
  json["arguments"] = coding::stringMap(arguments());
  json["repeatUntilLastStepPasses"] = repeatUntilLastStepPasses();
  json["maxRepeatIterations"] = maxRepeatIterations();
  return json;
}

InteractionPtr UserDefinedInteraction::copy() const {
  auto copy = std::make_shared<UserDefinedInteraction>();
  copyCommonFieldsTo(*copy);
  copy->setOriginalTemplateId(originalTemplateId());
  copy->setOriginalTemplateName(originalTemplateName());
  ToolboxItems steps;
  steps.reserve(embeddedItems().size());
  // The second true keeps the template link, where expandedTest passes false to drop it.
  for (const auto& step : embeddedItems()) steps.push_back(step->copy(true, true));
  copy->setEmbeddedItems(std::move(steps));
  copy->setIsModified(isModified());
  copy->setArguments(arguments());
  copy->setRepeatUntilLastStepPasses(repeatUntilLastStepPasses());
  copy->setMaxRepeatIterations(maxRepeatIterations());
  return copy;
}

}  // namespace quarnel::model
