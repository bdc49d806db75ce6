#include "app/model/annotation_interactions.hpp"

#include "app/model/internal/coding.hpp"

namespace quarnel::model {

using coding::Json;

namespace {

// The notes' reading: each common key optional, a missing one keeping the default.
void readOptionalCommonFields(Interaction& note, const Json& json, const std::string& path) {
  coding::requireObject(json, path);
  if (auto value = coding::optional<base::Uuid>(json, "id", path)) note.setId(*value);
  if (auto value = coding::optional<std::string>(json, "interactionType", path)) note.setInteractionType(*value);
  if (auto value = coding::optional<std::string>(json, "title", path)) note.setTitle(*value);
  if (auto value = coding::optional<std::string>(json, "prompt", path)) note.setPrompt(*value);
  if (const Json* mode = coding::member(json, "aiSegmentationMode"); mode && !mode->is_null())
    note.setAiSegmentationMode(readAISegmentationMode(*mode, coding::childPath(path, "aiSegmentationMode")));
}

Json commonOf(const Interaction& note) {
  return Json{{"id", note.id().string()},
              {"interactionType", note.interactionType()},
              {"title", note.title()},
              {"prompt", note.prompt()},
              {"aiSegmentationMode", coding::raw(note.aiSegmentationMode())}};
}

}  // namespace

// ---- HealingAnnotationInteraction

// Both notes start with auto segmentation, unlike the step kinds.
HealingAnnotationInteraction::HealingAnnotationInteraction() : Interaction(kTypeName, "QUARNEL REASONING") {
  setAiSegmentationMode(AISegmentationMode::auto_);
}

std::shared_ptr<HealingAnnotationInteraction> HealingAnnotationInteraction::fromJson(const Json& json, const std::string& path) {
  auto note = std::make_shared<HealingAnnotationInteraction>();
  readOptionalCommonFields(*note, json, path);
  return note;
}

Json HealingAnnotationInteraction::toJson() const { return commonOf(*this); }

// A copy is a new note of the same reasoning: a retitled or re-moded note starts over.
InteractionPtr HealingAnnotationInteraction::copy() const {
  auto copy = std::make_shared<HealingAnnotationInteraction>();
  copy->setPrompt(prompt());
  return copy;
}

// ---- ExplorationReasoningInteraction

ExplorationReasoningInteraction::ExplorationReasoningInteraction() : Interaction(kTypeName, "QUARNEL THINKING") {
  setAiSegmentationMode(AISegmentationMode::auto_);
  phase_.set(ExplorationPhase::thinking);
}

std::shared_ptr<ExplorationReasoningInteraction> ExplorationReasoningInteraction::fromJson(const Json& json,
                                                                                           const std::string& path) {
  auto note = std::make_shared<ExplorationReasoningInteraction>();
  readOptionalCommonFields(*note, json, path);
  if (auto value = coding::optional<ExplorationPhase>(json, "phase", path)) note->setPhase(*value);
  return note;
}

Json ExplorationReasoningInteraction::toJson() const {
  Json json = commonOf(*this);
  json["phase"] = coding::raw(phase());
  return json;
}

// A copy is a new tile: only the text and the phase carry over; the kind, title and
// segmentation mode are the fixed ones of every new tile.
InteractionPtr ExplorationReasoningInteraction::copy() const {
  auto copy = std::make_shared<ExplorationReasoningInteraction>();
  copy->setPrompt(prompt());
  copy->setPhase(phase());
  return copy;
}

// ---- ReuseStepsInteraction

ReuseStepsInteraction::ReuseStepsInteraction() : Interaction(kTypeName, "Reuse") { fromStep_.set(0); }

// Only ever made by the agent import from an agent's own words, so every key is optional
// and the type key is not read: whatever it says, this is a reuse step.
std::shared_ptr<ReuseStepsInteraction> ReuseStepsInteraction::fromJson(const Json& json, const std::string& path) {
  coding::requireObject(json, path);
  auto reuse = std::make_shared<ReuseStepsInteraction>();
  if (auto id = coding::optional<base::Uuid>(json, "id", path)) reuse->setId(*id);
  if (auto title = coding::optional<std::string>(json, "title", path)) reuse->setTitle(*title);
  if (auto prompt = coding::optional<std::string>(json, "prompt", path)) reuse->setPrompt(*prompt);
  reuse->setSourceTestId(coding::optional<std::string>(json, "sourceTestId", path));
  reuse->setSourceTestName(coding::optional<std::string>(json, "sourceTestName", path));
  if (auto value = coding::optional<std::int64_t>(json, "fromStep", path)) reuse->setFromStep(*value);
  reuse->setToStep(coding::optional<std::int64_t>(json, "toStep", path));
  if (auto value = coding::optional<std::map<std::string, std::string>>(json, "arguments", path)) reuse->setArguments(*value);
  return reuse;
}

// No segmentation key: the mode is never used by a reuse step.
Json ReuseStepsInteraction::toJson() const {
  Json json{{"id", id().string()}, {"interactionType", interactionType()}, {"title", title()}, {"prompt", prompt()}};
  if (sourceTestId()) json["sourceTestId"] = *sourceTestId();
  if (sourceTestName()) json["sourceTestName"] = *sourceTestName();
  json["fromStep"] = fromStep();
  if (toStep()) json["toStep"] = *toStep();
  json["arguments"] = coding::stringMap(arguments());
  return json;
}

// A fresh default with the reference taken over; a changed title and the mode stay behind.
InteractionPtr ReuseStepsInteraction::copy() const {
  auto copy = std::make_shared<ReuseStepsInteraction>();
  copy->setPrompt(prompt());
  copy->setSourceTestId(sourceTestId());
  copy->setSourceTestName(sourceTestName());
  copy->setFromStep(fromStep());
  copy->setToStep(toStep());
  copy->setArguments(arguments());
  return copy;
}

}  // namespace quarnel::model
