// What every step interaction has in common: the five shared fields, reading, writing and
// copying, plus the small value types the interaction classes hold.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "app/model/model_enums.hpp"
#include "app/model/observable_object.hpp"
#include "base/geometry.hpp"
#include "base/uuid.hpp"

namespace quarnel::model {

// A position as fractions of the screen's width and height (0 at the left and top edges).
// Nothing clamps it: values outside 0 to 1 are kept as they come.
using base::NormalizedPoint;

// A point's form in step records: both "x" and "y" are required numbers. Throws
// core::DecodingError.
NormalizedPoint readNormalizedPoint(const nlohmann::json& json, const std::string& codingPath);
nlohmann::json normalizedPointJson(const NormalizedPoint& point);

// Reads the application's segmentation mode: any string is accepted ("reuseLast", "fresh" and
// every unfamiliar name read as auto); a value that is not a string throws core::DecodingError.
AISegmentationMode readAISegmentationMode(const nlohmann::json& json, const std::string& codingPath);

// Reads a logical operator strictly by its raw name. Throws core::DecodingError otherwise.
LogicalOperator readLogicalOperator(const nlohmann::json& json, const std::string& codingPath);

// The exact class of an interaction: the step coder, tile colours and symbols pick by it.
enum class InteractionKind {
  builtIn,
  delay,
  input,
  drag,
  logicalCondition,
  runTest,
  scroll,
  tap,
  visualAssert,
  waitToLoad,
  userDefined,
  reuseSteps,
  explorationReasoning,
  healingAnnotation,
};

// The interface of every step interaction. Interactions are shared objects held through
// std::shared_ptr; editors observe their fields, the runner reads them.
class Interaction : public ObservableObject {
 public:
  ~Interaction() override = default;

  virtual InteractionKind kind() const = 0;

  // The interaction's own JSON object. Throws core::EncodingError where a class cannot be
  // written.
  virtual nlohmann::json toJson() const = 0;

  // A new, independent interaction of the same class with a fresh id and every other field
  // taken over, after the class's copy rules ran.
  virtual std::shared_ptr<Interaction> copy() const = 0;

  QUARNEL_PUBLISHED_FIELD(base::Uuid, id, setId)
  QUARNEL_PUBLISHED_FIELD(std::string, interactionType, setInteractionType)
  QUARNEL_PUBLISHED_FIELD(std::string, title, setTitle)
  QUARNEL_PUBLISHED_FIELD(std::string, prompt, setPrompt)
  QUARNEL_PUBLISHED_FIELD(AISegmentationMode, aiSegmentationMode, setAiSegmentationMode)

 protected:
  Interaction(std::string_view typeName, std::string_view defaultTitle);

  // How a class reads its segmentation mode: nine classes fall back to the legacy boolean
  // "useAISegmentation" and never fail on it; the others read "aiSegmentationMode" as an
  // ordinary optional key.
  enum class SegmentationReading { lenientWithLegacyKey, optionalKey };

  // The common reading steps: "id", "interactionType" and "title" required; "prompt"
  // required unless `promptRequired` is false; then the segmentation mode. Throws
  // core::DecodingError for a value that is not an object or a failing key.
  void readCommonFields(const nlohmann::json& json, const std::string& codingPath, bool promptRequired,
                        SegmentationReading reading);
  // An object holding the five common keys; the class adds its own.
  nlohmann::json commonJson() const;
  // Copies interactionType, title, prompt and the segmentation mode onto `target`, which keeps
  // its own fresh id.
  void copyCommonFieldsTo(Interaction& target) const;
};

using InteractionPtr = std::shared_ptr<Interaction>;

// Interactions that may use and record remembered screen results.
class MemorizableInteraction : public Interaction {
  QUARNEL_PUBLISHED_FIELD(bool, memoryEnabled, setMemoryEnabled)

 protected:
  MemorizableInteraction(std::string_view typeName, std::string_view defaultTitle, bool memoryEnabledByDefault);
};

}  // namespace quarnel::model
