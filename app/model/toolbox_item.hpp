// A step of a test or of the toolbox: one interaction wrapped with identity, colour, title,
// placement flags, the condition on the previous step, nested children, the self-healing
// switch and the link to the template step it was embedded from. A step is also a stored
// document of its own (document type "ToolboxItem", version 3).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/model/color.hpp"
#include "app/model/interaction.hpp"
#include "app/model/model_enums.hpp"
#include "app/model/observable_object.hpp"
#include "app/model/parameter_references.hpp"
#include "base/uuid.hpp"

namespace quarnel::model {

class ToolboxItem;
using ToolboxItemPtr = std::shared_ptr<ToolboxItem>;
using ToolboxItems = std::vector<ToolboxItemPtr>;

class ToolboxItem final : public ObservableObject {
 public:
  static constexpr std::string_view documentType = "ToolboxItem";
  static constexpr std::int64_t currentSchemaVersion = 3;
  // The one type a dragged step is offered and accepted as.
  static constexpr std::string_view kDragTypeIdentifier = "public.json";

  struct Fields {
    base::Uuid id = base::Uuid::random();
    Color color;
    std::string title;
    InteractionPtr interaction;
    PreviousStepCondition previousStepCondition = PreviousStepCondition::previousSucceeded;
    ToolboxItems children;
    std::optional<base::Uuid> templateStepId;
    bool isLocallyOverridden = false;
  };
  // Not running, not part of a test, self-healing off. `interaction` must be set.
  explicit ToolboxItem(Fields fields);
  static ToolboxItemPtr make(Fields fields) { return std::make_shared<ToolboxItem>(std::move(fields)); }
  // A new step with a fresh id and no template link.
  static ToolboxItemPtr make(std::string title, InteractionPtr interaction, ToolboxItems children = {}, Color color = {}) {
    Fields fields;
    fields.title = std::move(title);
    fields.interaction = std::move(interaction);
    fields.children = std::move(children);
    fields.color = color;
    return make(std::move(fields));
  }

  // Reads a step object (no migration: the loader migrates top-level step documents). Its
  // children keep no children of their own, though those are still read and must be valid.
  // Throws core::DecodingError, also "Unknown interaction type" for a discriminator outside the
  // step kinds.
  static ToolboxItemPtr fromJson(const nlohmann::json& json, const std::string& codingPath = "");
  // The stored form. Throws core::EncodingError "Unknown interaction type" for an interaction
  // that cannot be stored (a reuse-steps placeholder).
  nlohmann::json toJson() const;
  // The stored document bytes (see documentBytes).
  std::string encoded() const;

  // A new step with a new id; children copied (with the same switches) or dropped; the
  // template link kept or dropped; not running.
  ToolboxItemPtr copy(bool copyChildren = true, bool keepTemplateLink = false) const;
  // A copy for embedding into a user-defined instance: linked to this step, part of a test, not
  // overridden; every child copied the same way, to any depth.
  ToolboxItemPtr copyLinkedToTemplate() const;
  // This step with its texts' parameter references replaced (see Test::applyingParameters).
  ToolboxItemPtr applyingParameters(const ParameterValues& values) const;
  // Sets isPartOfTest on the step and all its descendants.
  void setPartOfTest(bool value);

  // The tile colour: fixed per kind of interaction, the stored colour for the others.
  Color displayColor() const;
  // The name of the tile's system symbol; empty for kinds without one.
  std::string_view symbolName() const;

  // Drag and drop: the stored form as compact JSON, and a dropped payload read straight into
  // a step. Both throw the coder's errors (core::DecodingError also for malformed text).
  std::string dragPayload() const;
  static ToolboxItemPtr fromDragPayload(std::string_view data);

  // Appends the texts of `items` that may hold parameters: each step's prompt, the `until`
  // text of tap, scroll, drag and wait steps, then its children, depth first.
  static void collectParameterText(const ToolboxItems& items, std::vector<std::string>& into);
  // The names those texts refer to, each once, in ascending byte order.
  static std::vector<std::string> parameterNames(const ToolboxItems& items);

  QUARNEL_PUBLISHED_FIELD(base::Uuid, id, setId)
  QUARNEL_PUBLISHED_FIELD(CodableColor, color, setColor)
  QUARNEL_PUBLISHED_FIELD(std::string, title, setTitle)
  QUARNEL_PUBLISHED_FIELD(RunningStatus, runningStatus, setRunningStatus)
  QUARNEL_PUBLISHED_FIELD(bool, isPartOfTest, setIsPartOfTest)
  QUARNEL_PUBLISHED_FIELD(InteractionPtr, interaction, setInteraction)
  QUARNEL_PUBLISHED_FIELD(PreviousStepCondition, previousStepCondition, setPreviousStepCondition)
  QUARNEL_PUBLISHED_FIELD(ToolboxItems, children, setChildren)
  QUARNEL_PUBLISHED_FIELD(bool, selfHealingEnabled, setSelfHealingEnabled)
  QUARNEL_PUBLISHED_FIELD(std::optional<base::Uuid>, templateStepId, setTemplateStepId)
  QUARNEL_PUBLISHED_FIELD(bool, isLocallyOverridden, setIsLocallyOverridden)

  // Run-time state, never stored.
  QUARNEL_PUBLISHED_FIELD(std::optional<std::string>, lastFailureReason, setLastFailureReason)
  bool isDragSessionPlaceholder = false;
  bool isRuntimeScaffold = false;  // inserted only for a run
  // Put into its test without motion (an exploration's evaluating tile and the wait it adds before
  // a step): its row shows at once, where other rows fade in.
  bool entersWithoutMotion = false;
  std::optional<double> lastRunDuration;
};

}  // namespace quarnel::model
