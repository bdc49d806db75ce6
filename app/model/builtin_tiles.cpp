#include "app/model/builtin_tiles.hpp"

#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "base/text.hpp"

namespace quarnel::model {

namespace {

InteractionPtr madeFor(InteractionKind kind) {
  switch (kind) {
    case InteractionKind::visualAssert: return std::make_shared<VisualAssertInteraction>();
    case InteractionKind::tap: return std::make_shared<TapInteraction>();
    case InteractionKind::scroll: return std::make_shared<ScrollInteraction>();
    case InteractionKind::drag: return std::make_shared<DragInteraction>();
    case InteractionKind::builtIn: return std::make_shared<BuiltInInteraction>();
    case InteractionKind::runTest: return std::make_shared<RunTestInteraction>();
    case InteractionKind::input: return std::make_shared<InputInteraction>();
    case InteractionKind::delay: return std::make_shared<DelayInteraction>();
    case InteractionKind::waitToLoad: return std::make_shared<WaitToLoadInteraction>();
    case InteractionKind::logicalCondition: return std::make_shared<LogicalConditionInteraction>();
    default: return nullptr;
  }
}

}  // namespace

InteractionPtr makeTileInteraction(InteractionKind kind) {
  auto interaction = madeFor(kind);
  // A tile's step starts with no prompt, so its field shows its hint: the wait-until class
  // writes "5.0 total seconds" as it is made, which would stand in the hint's place until the
  // tester typed over it.
  if (interaction) interaction->setPrompt("");
  return interaction;
}

ToolboxItemPtr makeBuiltInTile(const BuiltInTile& tile) {
  return ToolboxItem::make(std::string(tile.title), makeTileInteraction(tile.kind), {}, Color::fromHex(tile.colorHex));
}

ToolboxItems makeBuiltInTiles() {
  ToolboxItems tiles;
  tiles.reserve(kBuiltInTiles.size());
  for (const auto& tile : kBuiltInTiles) tiles.push_back(makeBuiltInTile(tile));
  return tiles;
}

namespace {

ToolboxItemPtr templateTileWith(const UserDefinedTemplate& source, std::string title,
                                std::shared_ptr<UserDefinedInteraction> interaction) {
  const auto& c = source.color;
  ToolboxItem::Fields fields;
  fields.title = std::move(title);
  fields.interaction = std::move(interaction);
  fields.color = Color{c.red, c.green, c.blue, c.opacity};
  return ToolboxItem::make(std::move(fields));
}

}  // namespace

ToolboxItemPtr makeTemplateTile(const UserDefinedTemplate& source) {
  return templateTileWith(source, base::uppercased(source.name), std::make_shared<UserDefinedInteraction>(source));
}

ToolboxItemPtr makeTemplateEditingItem(const UserDefinedTemplate& source) {
  // Not a toolbox tile: the editor's own step for the template, named as the template is.
  return templateTileWith(source, source.name, UserDefinedInteraction::makeForEditing(source));
}

}  // namespace quarnel::model
