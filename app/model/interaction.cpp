/*
 * Holds what the step kinds share: default values, reading and writing of the common JSON keys,
 * and the copying of common fields. A step is first constructed with its kind's defaults, and
 * reading then overwrites them. The segmentation mode has two ways of being read, chosen by the
 * caller, and one of them still understands an older boolean key.
 */
#include "app/model/interaction.hpp"

#include "app/model/internal/coding.hpp"

namespace quarnel::model {

using coding::Json;

NormalizedPoint readNormalizedPoint(const Json& json, const std::string& codingPath) {
  coding::requireObject(json, codingPath);
  return NormalizedPoint{coding::required<double>(json, "x", codingPath), coding::required<double>(json, "y", codingPath)};
}

Json normalizedPointJson(const NormalizedPoint& point) { return Json{{"x", point.x}, {"y", point.y}}; }

// An unknown name becomes auto instead of an error, so stored steps with retired names still load.
// A value that is not a string throws.
AISegmentationMode readAISegmentationMode(const Json& json, const std::string& codingPath) {
  if (!json.is_string()) coding::typeMismatch(codingPath, "String");
  const auto& name = json.get_ref<const std::string&>();
  if (name == "none") return AISegmentationMode::none;
  if (name == "forceFresh") return AISegmentationMode::forceFresh;
  // "auto", the retired "reuseLast" and "fresh", and any name a newer build may add.
  return AISegmentationMode::auto_;
}

LogicalOperator readLogicalOperator(const Json& json, const std::string& codingPath) {
  return coding::decode<LogicalOperator>(json, codingPath);
}

Interaction::Interaction(std::string_view typeName, std::string_view defaultTitle) {
  id_.set(base::Uuid::random());
  interactionType_.set(std::string(typeName));
  title_.set(std::string(defaultTitle));
  aiSegmentationMode_.set(AISegmentationMode::none);
}

// Fields are set as they are read, so a throw part way leaves the earlier ones changed. The stored
// type name replaces the constructor's without being compared to it.
void Interaction::readCommonFields(const Json& json, const std::string& path, bool promptRequired,
                                   SegmentationReading reading) {
  coding::requireObject(json, path);
  setId(coding::required<base::Uuid>(json, "id", path));
  setInteractionType(coding::required<std::string>(json, "interactionType", path));
  setTitle(coding::required<std::string>(json, "title", path));
  if (promptRequired) {
    setPrompt(coding::required<std::string>(json, "prompt", path));
  } else if (auto prompt = coding::optional<std::string>(json, "prompt", path)) {
    setPrompt(*prompt);
  }

  // Here a missing or null key leaves the mode as it was, and a value of the wrong type throws.
  if (reading == SegmentationReading::optionalKey) {
    const Json* mode = coding::member(json, "aiSegmentationMode");
    if (mode && !mode->is_null()) setAiSegmentationMode(readAISegmentationMode(*mode, coding::childPath(path, "aiSegmentationMode")));
    return;
  }
  // In this reading nothing about the mode throws: a value that is not a string is passed over and
  // the older key is tried.
  if (const Json* mode = coding::member(json, "aiSegmentationMode"); mode && mode->is_string()) {
    setAiSegmentationMode(readAISegmentationMode(*mode, path));
    return;
  }
  // The older boolean maps true to auto and false to none.
  if (const Json* legacy = coding::member(json, "useAISegmentation"); legacy && legacy->is_boolean()) {
    setAiSegmentationMode(legacy->get<bool>() ? AISegmentationMode::auto_ : AISegmentationMode::none);
    return;
  }
  // Set explicitly, so a mode the step already had does not survive when neither key is usable.
  setAiSegmentationMode(AISegmentationMode::none);
}

Json Interaction::commonJson() const {
  return Json{{"id", id().string()},
              {"interactionType", interactionType()},
              {"title", title()},
              {"prompt", prompt()},
              {"aiSegmentationMode", coding::raw(aiSegmentationMode())}};
}

// The id is left out, so the target keeps its own and a copy stays distinct from its source.
void Interaction::copyCommonFieldsTo(Interaction& target) const {
  target.setInteractionType(interactionType());
  target.setTitle(title());
  target.setPrompt(prompt());
  target.setAiSegmentationMode(aiSegmentationMode());
}

MemorizableInteraction::MemorizableInteraction(std::string_view typeName, std::string_view defaultTitle,
                                               bool memoryEnabledByDefault)
    : Interaction(typeName, defaultTitle) {
  memoryEnabled_.set(memoryEnabledByDefault);
}

}  // namespace quarnel::model
