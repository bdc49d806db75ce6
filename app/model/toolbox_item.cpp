/*
 * Turns steps into JSON and back, makes the various copies of a step, picks its tile colour and
 * symbol, and gathers the texts that may name parameters. Reading and writing share one table that
 * ties a stored name to a kind of interaction and its reader, so a kind outside it can be neither
 * read nor written. Reading and copying both fill a Fields, build the step through make and then
 * set the flags that Fields does not carry. Writing, copying, substitution and text collection
 * recurse through children to any depth, whereas reading keeps one level below the step.
 */
#include "app/model/toolbox_item.hpp"

#include "app/model/action_interactions.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/annotation_interactions.hpp"
#include "app/model/internal/coding.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/model/versioned_document.hpp"
#include "base/json_text.hpp"

namespace quarnel::model {

using coding::Json;

namespace {

// Shared by the decoding and the encoding error, so both directions report the same text. The
// tests compare it word for word.
constexpr std::string_view kUnknownInteractionType = "Unknown interaction type";

using Reader = InteractionPtr (*)(const Json&, const std::string&);

// A table of plain function pointers needs one exact signature. This wrapper supplies it and lets
// whatever pointer T::fromJson returns convert to InteractionPtr.
template <class T>
InteractionPtr readAs(const Json& json, const std::string& path) {
  return T::fromJson(json, path);
}

// One row serves both directions: reading goes from `name` to `read`, writing from `kind` to
// `name`. Changing a `name` makes steps stored under the old one unreadable, and `kind` must be
// what the object made by `read` reports, or a step would be written back under another name.
struct Discriminator {
  std::string_view name;
  InteractionKind kind;
  Reader read;
};

// The stored step kinds, in the order the reader compares them.
constexpr Discriminator kDiscriminators[] = {
    {"RunTest", InteractionKind::runTest, readAs<RunTestInteraction>},
    {"VisualAssert", InteractionKind::visualAssert, readAs<VisualAssertInteraction>},
    {"Tap", InteractionKind::tap, readAs<TapInteraction>},
    {"Scroll", InteractionKind::scroll, readAs<ScrollInteraction>},
    {"BuiltIn", InteractionKind::builtIn, readAs<BuiltInInteraction>},
    {"Input", InteractionKind::input, readAs<InputInteraction>},
    {"Delay", InteractionKind::delay, readAs<DelayInteraction>},
    {"WaitToLoad", InteractionKind::waitToLoad, readAs<WaitToLoadInteraction>},
    {"Drag", InteractionKind::drag, readAs<DragInteraction>},
    {"UserDefined", InteractionKind::userDefined, readAs<UserDefinedInteraction>},
    {"HealingAnnotation", InteractionKind::healingAnnotation, readAs<HealingAnnotationInteraction>},
    {"ExplorationReasoning", InteractionKind::explorationReasoning, readAs<ExplorationReasoningInteraction>},
    {"LogicalCondition", InteractionKind::logicalCondition, readAs<LogicalConditionInteraction>},
};

// Null means that the kind has no stored form, and toJson turns that into its error. The pointer
// refers to the constant table, so it stays valid.
const Discriminator* discriminatorFor(InteractionKind kind) {
  for (const auto& entry : kDiscriminators)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

// A missing or null "children" counts as no children, while any other value that is not an array
// is a type error. Each element goes through ToolboxItem::fromJson, which calls this function
// again, so one bad descendant at any depth fails the whole read. Error paths carry the zero-based
// position of the child.
ToolboxItems readChildren(const Json& object, const std::string& path) {
  ToolboxItems children;
  const Json* value = coding::member(object, "children");
  if (!value || value->is_null()) return children;
  std::string childrenPath = coding::childPath(path, "children");
  if (!value->is_array()) coding::typeMismatch(childrenPath, "Array");
  children.reserve(value->size());
  for (std::size_t i = 0; i < value->size(); ++i) children.push_back(ToolboxItem::fromJson((*value)[i], coding::indexPath(childrenPath, i)));
  return children;
}

// The texts of an interaction that may name parameters besides its prompt.
const std::string* untilText(const Interaction& interaction) {
  // The casts are unchecked and rely on kind() naming the object's real class. The result points
  // at the interaction's own text, not at a copy, so use it before the interaction changes or goes
  // away.
  switch (interaction.kind()) {
    case InteractionKind::scroll: return &static_cast<const ScrollInteraction&>(interaction).until();
    case InteractionKind::tap: return &static_cast<const TapInteraction&>(interaction).until();
    case InteractionKind::drag: return &static_cast<const DragInteraction&>(interaction).until();
    case InteractionKind::waitToLoad: return &static_cast<const WaitToLoadInteraction&>(interaction).until();
    default: return nullptr;
  }
}

// Rewrites the interaction in place, so the caller must pass one that it does not share with
// another step. applyingParameters passes a fresh copy. A kind that gains another text with
// parameters needs its own case here.
void substituteTexts(Interaction& interaction, const ParameterValues& values) {
  interaction.setPrompt(substituteParameters(interaction.prompt(), values));
  switch (interaction.kind()) {
    case InteractionKind::scroll: {
      auto& scroll = static_cast<ScrollInteraction&>(interaction);
      scroll.setUntil(substituteParameters(scroll.until(), values));
      break;
    }
    case InteractionKind::tap: {
      auto& tap = static_cast<TapInteraction&>(interaction);
      tap.setUntil(substituteParameters(tap.until(), values));
      break;
    }
    case InteractionKind::drag: {
      auto& drag = static_cast<DragInteraction&>(interaction);
      drag.setUntil(substituteParameters(drag.until(), values));
      break;
    }
    case InteractionKind::waitToLoad: {
      auto& wait = static_cast<WaitToLoadInteraction&>(interaction);
      wait.setUntil(substituteParameters(wait.until(), values));
      break;
    }
    case InteractionKind::logicalCondition: {
      auto& condition = static_cast<LogicalConditionInteraction&>(interaction);
      condition.setLhs(substituteParameters(condition.lhs(), values));
      condition.setRhs(substituteParameters(condition.rhs(), values));
      break;
    }
    default: break;
  }
}

}  // namespace

// Running status, test membership and self-healing have no counterpart in Fields and start at
// fixed values. A caller that wants to carry the latter two over must set them after construction,
// as fromJson and the copy methods do.
ToolboxItem::ToolboxItem(Fields fields) {
  id_.set(fields.id);
  color_.set(CodableColor(fields.color));
  title_.set(std::move(fields.title));
  runningStatus_.set(RunningStatus::notRunning);
  isPartOfTest_.set(false);
  interaction_.set(std::move(fields.interaction));
  previousStepCondition_.set(fields.previousStepCondition);
  children_.set(std::move(fields.children));
  selfHealingEnabled_.set(false);
  templateStepId_.set(fields.templateStepId);
  isLocallyOverridden_.set(fields.isLocallyOverridden);
}

// Keys are checked in the order written here, and the first bad one is reported: a step with
// neither a title nor a known kind fails on the title. "runningStatus" is not read at all, so even
// an unknown status there is no error.
ToolboxItemPtr ToolboxItem::fromJson(const Json& json, const std::string& path) {
  coding::requireObject(json, path);
  // The value is dropped, but the call still rejects a wrong type: the string "3" fails the read.
  coding::optional<std::int64_t>(json, "schemaVersion", path);  // acted on by the loader only
  Fields fields;
  fields.id = coding::required<base::Uuid>(json, "id", path);
  fields.color = coding::required<CodableColor>(json, "color", path).color();
  fields.title = coding::required<std::string>(json, "title", path);
  bool isPartOfTest = coding::required<bool>(json, "isPartOfTest", path);
  // The default covers an absent key. A value that is present but unknown, such as "always", is
  // still an error.
  fields.previousStepCondition = coding::optional<PreviousStepCondition>(json, "previousStepCondition", path)
                                     .value_or(PreviousStepCondition::previousSucceeded);
  // This runs before the step's own kind is judged, so an error inside a child is reported ahead
  // of an unknown kind in its parent.
  fields.children = readChildren(json, path);
  bool selfHealingEnabled = coding::optional<bool>(json, "selfHealingEnabled", path).value_or(false);
  fields.templateStepId = coding::optional<base::Uuid>(json, "templateStepId", path);
  fields.isLocallyOverridden = coding::optional<bool>(json, "isLocallyOverridden", path).value_or(false);
  auto type = coding::required<std::string>(json, "interactionType", path);
  std::string interactionPath = coding::childPath(path, "interaction");
  // The discriminator is judged first: an unknown kind is reported as such even when the
  // interaction object is missing too.
  const Discriminator* discriminator = nullptr;
  // The match is exact, so "tap" does not find "Tap". The names in the table are distinct, so at
  // most one entry matches even though the loop runs to its end.
  for (const auto& entry : kDiscriminators)
    if (entry.name == type) discriminator = &entry;
  // The error path names "interaction", not "interactionType", the same path as for a missing
  // interaction object.
  if (!discriminator) throw core::DecodingError(interactionPath, std::string(kUnknownInteractionType));
  const Json* interaction = coding::member(json, "interaction");
  if (!interaction || interaction->is_null())
    throw core::DecodingError(interactionPath, "No value associated with key \"interaction\".");
  fields.interaction = discriminator->read(*interaction, interactionPath);

  // One level of nesting: grandchildren were read (and so checked) but are not kept.
  for (const auto& child : fields.children) child->setChildren({});

  // `fields` is moved from here. The two flags waited in locals because Fields has no place for
  // them.
  auto item = make(std::move(fields));
  item->setIsPartOfTest(isPartOfTest);
  item->setSelfHealingEnabled(selfHealingEnabled);
  return item;
}

Json ToolboxItem::toJson() const {
  // A step without an interaction is refused in the same way as one whose kind has no row in the
  // table.
  const Discriminator* discriminator = interaction() ? discriminatorFor(interaction()->kind()) : nullptr;
  if (!discriminator) throw core::EncodingError("", std::string(kUnknownInteractionType));
  Json children = Json::array();
  for (const auto& child : this->children()) children.push_back(child->toJson());
  // The running status is written although fromJson skips it: a step stored as failed comes back
  // as not running.
  Json json{{"schemaVersion", currentSchemaVersion},
            {"id", id().string()},
            {"color", color().toJson()},
            {"title", title()},
            {"runningStatus", coding::raw(runningStatus())},
            {"selfHealingEnabled", selfHealingEnabled()},
            {"isPartOfTest", isPartOfTest()},
            {"previousStepCondition", coding::raw(previousStepCondition())},
            {"children", std::move(children)},
            {"isLocallyOverridden", isLocallyOverridden()},
            {"interactionType", std::string(discriminator->name)},
            {"interaction", interaction()->toJson()}};
  // Without a link the key is left out rather than written as null.
  if (templateStepId()) json["templateStepId"] = templateStepId()->string();
  return json;
}

// The interaction is duplicated through its own copy(), so the new step does not share the object.
// Run-time state such as the last failure reason, the run duration and the scaffold mark is not
// carried over.
ToolboxItemPtr ToolboxItem::copy(bool copyChildren, bool keepTemplateLink) const {
  ToolboxItems copiedChildren;
  if (copyChildren)
    for (const auto& child : children()) copiedChildren.push_back(child->copy(copyChildren, keepTemplateLink));
  auto copy = make(Fields{.id = base::Uuid::random(),
                          .color = color().color(),
                          .title = title(),
                          .interaction = interaction() ? interaction()->copy() : nullptr,
                          .previousStepCondition = previousStepCondition(),
                          .children = std::move(copiedChildren),
                          .templateStepId = keepTemplateLink ? templateStepId() : std::nullopt,
                          .isLocallyOverridden = isLocallyOverridden()});
  copy->setIsPartOfTest(isPartOfTest());
  copy->setSelfHealingEnabled(selfHealingEnabled());
  return copy;
}

// The link goes to the step being copied, not to the template that step may itself be linked to:
// if A is linked to T, the copy of A is linked to A. Each child's copy is linked to that child in
// turn.
ToolboxItemPtr ToolboxItem::copyLinkedToTemplate() const {
  ToolboxItems copiedChildren;
  for (const auto& child : children()) copiedChildren.push_back(child->copyLinkedToTemplate());
  auto copy = make(Fields{.id = base::Uuid::random(),
                          .color = color().color(),
                          .title = title(),
                          .interaction = interaction() ? interaction()->copy() : nullptr,
                          .previousStepCondition = previousStepCondition(),
                          .children = std::move(copiedChildren),
                          .templateStepId = id(),
                          .isLocallyOverridden = false});
  copy->setIsPartOfTest(true);
  copy->setSelfHealingEnabled(selfHealingEnabled());
  return copy;
}

// Texts are replaced in a copy of the interaction, so this step keeps its references and can be
// applied again with other values. The title is taken over as it stands.
ToolboxItemPtr ToolboxItem::applyingParameters(const ParameterValues& values) const {
  InteractionPtr substituted = interaction() ? interaction()->copy() : nullptr;
  if (substituted) substituteTexts(*substituted, values);
  ToolboxItems substitutedChildren;
  for (const auto& child : children()) substitutedChildren.push_back(child->applyingParameters(values));
  auto step = make(Fields{.id = base::Uuid::random(),
                          .color = color().color(),
                          .title = title(),
                          .interaction = std::move(substituted),
                          .previousStepCondition = previousStepCondition(),
                          .children = std::move(substitutedChildren),
                          .templateStepId = std::nullopt,
                          .isLocallyOverridden = false});
  step->setIsPartOfTest(isPartOfTest());
  step->setSelfHealingEnabled(selfHealingEnabled());
  return step;
}

// Mind the two similar names: setIsPartOfTest changes this one step, while setPartOfTest also
// recurses into the children.
void ToolboxItem::setPartOfTest(bool value) {
  setIsPartOfTest(value);
  for (const auto& child : children()) child->setPartOfTest(value);
}

// A step without an interaction is looked up as a healing annotation, a kind with no fixed colour,
// and so shows its stored colour. A tap step shows the fixed tap colour whatever it has stored.
Color ToolboxItem::displayColor() const {
  auto hex = tileColorHex(interaction() ? interaction()->kind() : InteractionKind::healingAnnotation);
  if (hex.empty()) return color().color();
  return Color::fromHex(hex);
}

// The views refer to string literals, so they outlive the step.
std::string_view ToolboxItem::symbolName() const {
  if (!interaction()) return "";
  switch (interaction()->kind()) {
    case InteractionKind::visualAssert: return "eye";
    case InteractionKind::tap: return "hand.tap";
    case InteractionKind::scroll: return "arrow.up.and.down";
    case InteractionKind::drag: return "hand.draw";
    case InteractionKind::builtIn: return "command";
    case InteractionKind::runTest: return "checklist";
    case InteractionKind::input: return "keyboard";
    case InteractionKind::delay: return "clock";
    case InteractionKind::waitToLoad: return "hourglass";
    case InteractionKind::logicalCondition: return "arrow.triangle.branch";
    case InteractionKind::userDefined: return "square.stack.3d.up";
    default: return "";
  }
}

// Slashes are written as "\/", which a JSON parser reads back as "/". A step that cannot be stored
// throws here just as in toJson.
std::string ToolboxItem::dragPayload() const { return base::writeJson(toJson(), {.pretty = false, .escapeSlashes = true}); }

// The id comes from the payload, so the result has the same id as the dragged step. A caller that
// needs a distinct step has to copy it.
ToolboxItemPtr ToolboxItem::fromDragPayload(std::string_view data) {
  auto json = base::tryParseJson(data);
  if (!json) throw core::DecodingError("", "The given data was not valid JSON.");
  return fromJson(*json);
}

// Adds to `into` without clearing it. A step with no interaction contributes no text, but its
// children are still visited. For a tap A with a tap child B the order is A's prompt, A's until,
// B's prompt, B's until.
void ToolboxItem::collectParameterText(const ToolboxItems& items, std::vector<std::string>& into) {
  for (const auto& item : items) {
    if (const auto& interaction = item->interaction()) {
      into.push_back(interaction->prompt());
      if (const std::string* until = untilText(*interaction)) into.push_back(*until);
    }
    collectParameterText(item->children(), into);
  }
}

std::vector<std::string> ToolboxItem::parameterNames(const ToolboxItems& items) {
  std::vector<std::string> texts;
  collectParameterText(items, texts);
  std::string joined;
  // The space between texts keeps the end of one and the start of the next from running together
  // into a reference that neither contains.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined += texts[i];
  }
  // The qualification is needed: inside the class the bare name finds this static member, which
  // takes steps and not a string.
  return model::parameterNames(joined);
}

std::string ToolboxItem::encoded() const { return documentBytes(toJson()); }

}  // namespace quarnel::model
