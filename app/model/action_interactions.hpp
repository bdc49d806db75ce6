// Action steps: a device command, a fixed delay, typing text, a drag and a condition over
// two texts. Their change rules keep the step's text (prompt) in line with its settings, after
// an assignment and again after reading and copying.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/model/interaction.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::model {

class BuiltInInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "BuiltIn";
  BuiltInInteraction();

  // Always runs the command rule, also when the same command is assigned again.
  void setCommand(core::BuiltInCommand command);
  // The command rule: the prompt holds the argument of the four commands that take one
  // (kept when set by hand, "1" backspace press by default) and the title of any other.
  void applyCommandDefaults(core::BuiltInCommand previous);

  // A missing or unknown "command" reads as none. Throws core::DecodingError.
  static std::shared_ptr<BuiltInInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::builtIn; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD_WITH_RULE(core::BuiltInCommand, command)
};

class DelayInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "Delay";
  DelayInteraction();

  void setSeconds(double seconds);
  // Sets the prompt to the duration's text ("2.0 seconds").
  void updatePrompt();

  static std::shared_ptr<DelayInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::delay; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD_WITH_RULE(double, seconds)
};

class InputInteraction final : public MemorizableInteraction {
 public:
  static constexpr std::string_view kTypeName = "Input";
  InputInteraction();

  static std::shared_ptr<InputInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::input; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;
};

class DragInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "Drag";
  DragInteraction();

  static std::shared_ptr<DragInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::drag; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(core::DragMode, mode, setMode)
  QUARNEL_PUBLISHED_FIELD(std::string, what, setWhat)
  QUARNEL_PUBLISHED_FIELD(std::optional<NormalizedPoint>, from, setFrom)
  QUARNEL_PUBLISHED_FIELD(std::string, fromDescription, setFromDescription)
  QUARNEL_PUBLISHED_FIELD(std::optional<NormalizedPoint>, to, setTo)
  QUARNEL_PUBLISHED_FIELD(std::string, toDescription, setToDescription)
  QUARNEL_PUBLISHED_FIELD(std::string, until, setUntil)
  QUARNEL_PUBLISHED_FIELD(double, duration, setDuration)
  QUARNEL_PUBLISHED_FIELD(core::RegionOfInterest, regionOfInterest, setRegionOfInterest)
};

class LogicalConditionInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "LogicalCondition";
  LogicalConditionInteraction();

  // "lhs == rhs" or "lhs ≠ rhs", the texts as stored.
  std::string summary() const;
  // True while lhs or rhs still holds a parameter reference: the runner reports such a step
  // as unresolved instead of checking it.
  bool usesParameters() const;
  // Compares the trimmed texts ignoring letter case.
  bool evaluate() const;

  static std::shared_ptr<LogicalConditionInteraction> fromJson(const nlohmann::json& json,
                                                               const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::logicalCondition; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(std::string, lhs, setLhs)
  QUARNEL_PUBLISHED_FIELD(LogicalOperator, op, setOp)
  QUARNEL_PUBLISHED_FIELD(std::string, rhs, setRhs)
};

}  // namespace quarnel::model
