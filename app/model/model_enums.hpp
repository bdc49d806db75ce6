// The step model's own enumerations. The agent vocabulary keeps separate ones, some of the same
// names; these are the ones the stored test and step documents use, read and written as raw names.
#pragma once

#include <array>
#include <string_view>

#include "core/enum_cases.hpp"

// Declares `quarnel::model::Enum` with CASES given as X(caseName, "rawName") and registers its
// case list with core's raw-name helpers (rawValue, fromRawValue, allCases). Used at file scope.
#define QUARNEL_MODEL_ENUM(Enum, CASES)                                                          \
  namespace quarnel::model {                                                                     \
  enum class Enum { CASES(QUARNEL_ENUM_CASE2) };                                                 \
  }                                                                                              \
  namespace quarnel::core {                                                                      \
  template <>                                                                                    \
  struct EnumCases<model::Enum> {                                                                \
    using Type = model::Enum;                                                                    \
    static constexpr std::array cases{CASES(QUARNEL_ENUM_QUALIFIED2)};                           \
    static constexpr std::array<std::string_view, cases.size()> names{CASES(QUARNEL_ENUM_NAME2)}; \
  };                                                                                             \
  }

// How a step uses AI segmentation of the screen. Read leniently: see readAISegmentationMode.
#define QUARNEL_MODEL_AI_SEGMENTATION_CASES(X) X(none, "none") X(auto_, "auto") X(forceFresh, "forceFresh")
QUARNEL_MODEL_ENUM(AISegmentationMode, QUARNEL_MODEL_AI_SEGMENTATION_CASES)

#define QUARNEL_MODEL_LOGICAL_OPERATOR_CASES(X) X(equals, "equals") X(notEquals, "notEquals")
QUARNEL_MODEL_ENUM(LogicalOperator, QUARNEL_MODEL_LOGICAL_OPERATOR_CASES)

// When a child step runs, judged by how its parent step ended.
#define QUARNEL_MODEL_PREVIOUS_STEP_CONDITION_CASES(X) \
  X(previousSucceeded, "previousSucceeded") X(previousFailed, "previousFailed")
QUARNEL_MODEL_ENUM(PreviousStepCondition, QUARNEL_MODEL_PREVIOUS_STEP_CONDITION_CASES)

// A step's status in the current or last run.
#define QUARNEL_MODEL_RUNNING_STATUS_CASES(X) \
  X(notRunning, "notRunning") X(running, "running") X(success, "success") X(warning, "warning") X(failed, "failed")
QUARNEL_MODEL_ENUM(RunningStatus, QUARNEL_MODEL_RUNNING_STATUS_CASES)

// How a test run repairs failing steps.
#define QUARNEL_MODEL_SELF_HEALING_MODE_CASES(X) X(off, "off") X(perStep, "perStep") X(fullTest, "fullTest")
QUARNEL_MODEL_ENUM(SelfHealingMode, QUARNEL_MODEL_SELF_HEALING_MODE_CASES)

// Whether an exploration note records the engine's thinking or what it then observed.
#define QUARNEL_MODEL_EXPLORATION_PHASE_CASES(X) X(thinking, "thinking") X(observed, "observed")
QUARNEL_MODEL_ENUM(ExplorationPhase, QUARNEL_MODEL_EXPLORATION_PHASE_CASES)

namespace quarnel::model {

using core::allCases;
using core::fromRawValue;
using core::rawValue;

// The label the step editors show for a segmentation mode ("Force Fresh").
constexpr std::string_view editorLabel(AISegmentationMode mode) {
  switch (mode) {
    case AISegmentationMode::none: return "None";
    case AISegmentationMode::auto_: return "Auto";
    case AISegmentationMode::forceFresh: return "Force Fresh";
  }
  return "";
}

}  // namespace quarnel::model
