// Interactions that other parts of the engine put into tests: the self-healing planner's
// reasoning note, the exploration engine's thinking note, and the agent's "reuse steps of
// another test" placeholder, which is resolved before a test is stored and so has no place in
// the step coder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/model/interaction.hpp"
#include "app/model/parameter_references.hpp"

namespace quarnel::model {

class HealingAnnotationInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "HealingAnnotation";
  HealingAnnotationInteraction();

  // Every key is optional; a missing one keeps its default (a new id when "id" is missing).
  static std::shared_ptr<HealingAnnotationInteraction> fromJson(const nlohmann::json& json,
                                                                const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::healingAnnotation; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;
};

class ExplorationReasoningInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "ExplorationReasoning";
  ExplorationReasoningInteraction();

  // Every key is optional; a missing one keeps its default (a new id when "id" is missing).
  static std::shared_ptr<ExplorationReasoningInteraction> fromJson(const nlohmann::json& json,
                                                                   const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::explorationReasoning; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(ExplorationPhase, phase, setPhase)
};

class ReuseStepsInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "reuseSteps";
  ReuseStepsInteraction();

  // Every key optional, starting from the defaults; "interactionType" is never read and no
  // segmentation key is read or written. A key of the wrong type throws core::DecodingError.
  static std::shared_ptr<ReuseStepsInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::reuseSteps; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(std::optional<std::string>, sourceTestId, setSourceTestId)
  QUARNEL_PUBLISHED_FIELD(std::optional<std::string>, sourceTestName, setSourceTestName)
  QUARNEL_PUBLISHED_FIELD(std::int64_t, fromStep, setFromStep)
  QUARNEL_PUBLISHED_FIELD(std::optional<std::int64_t>, toStep, setToStep)
  QUARNEL_PUBLISHED_FIELD(ParameterValues, arguments, setArguments)
};

}  // namespace quarnel::model
