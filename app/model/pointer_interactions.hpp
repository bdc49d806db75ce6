// Pointer, check and wait steps: tap, scroll, visual assert, wait until loaded, and running
// another test. Wait and run-test steps derive their prompt; a scroll step keeps its direction
// and speed coupled (auto in one means auto in both).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/model/interaction.hpp"
#include "app/model/parameter_references.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::model {

class TapInteraction final : public MemorizableInteraction {
 public:
  static constexpr std::string_view kTypeName = "Tap";
  TapInteraction();

  static std::shared_ptr<TapInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::tap; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(core::RegionOfInterest, regionOfInterest, setRegionOfInterest)
  // Kept as stored, also below 1: the run engine decides what such a count means.
  QUARNEL_PUBLISHED_FIELD(std::int64_t, tapCount, setTapCount)
  QUARNEL_PUBLISHED_FIELD(std::string, until, setUntil)
};

class ScrollInteraction final : public MemorizableInteraction {
 public:
  static constexpr std::string_view kTypeName = "Scroll";
  ScrollInteraction();

  void setDirection(core::ScrollDirection direction);
  void setSpeed(core::ScrollSpeed speed);
  // The coupling rules, run after the field changed.
  void directionDidChange(core::ScrollDirection oldValue);
  void speedDidChange(core::ScrollSpeed oldValue);

  static std::shared_ptr<ScrollInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::scroll; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(std::string, until, setUntil)
  QUARNEL_PUBLISHED_FIELD(core::RegionOfInterest, regionOfInterest, setRegionOfInterest)
  QUARNEL_PUBLISHED_FIELD_WITH_RULE(core::ScrollDirection, direction)
  QUARNEL_PUBLISHED_FIELD_WITH_RULE(core::ScrollSpeed, speed)
};

class VisualAssertInteraction final : public MemorizableInteraction {
 public:
  static constexpr std::string_view kTypeName = "VisualAssert";
  VisualAssertInteraction();

  static std::shared_ptr<VisualAssertInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::visualAssert; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD(bool, recollection, setRecollection)
};

class WaitToLoadInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "WaitToLoad";
  WaitToLoadInteraction();

  void setTotalSeconds(double seconds);
  void setUntil(std::string until);
  // "5.0 total seconds", or "Up to 10.0 seconds — until <condition>" with a condition.
  void updatePrompt();

  static std::shared_ptr<WaitToLoadInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::waitToLoad; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD_WITH_RULE(double, totalSeconds)
  QUARNEL_PUBLISHED_FIELD_WITH_RULE(std::string, until)
};

class RunTestInteraction final : public Interaction {
 public:
  static constexpr std::string_view kTypeName = "RunTest";
  RunTestInteraction();

  void setReferencedTestId(std::optional<base::Uuid> id);
  void setReferencedTestName(std::optional<std::string> name);
  // "Run '<name>' test", "Run selected test" or "Select a test to run".
  void updatePrompt();

  static std::shared_ptr<RunTestInteraction> fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  InteractionKind kind() const override { return InteractionKind::runTest; }
  nlohmann::json toJson() const override;
  InteractionPtr copy() const override;

  QUARNEL_PUBLISHED_FIELD_WITH_RULE(std::optional<base::Uuid>, referencedTestId)
  QUARNEL_PUBLISHED_FIELD_WITH_RULE(std::optional<std::string>, referencedTestName)
  QUARNEL_PUBLISHED_FIELD(ParameterValues, arguments, setArguments)
  // Stored as it is; a run uses at least one.
  QUARNEL_PUBLISHED_FIELD(std::int64_t, runCount, setRunCount)
};

}  // namespace quarnel::model
