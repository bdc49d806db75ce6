// The toolbox's built-in step tiles: one table of tile titles, colours and the interactions they
// carry with their defaults. Every place that makes a step of a kind (the toolbox, imports,
// healing's recovery steps, exploration's resolved actions) and every place that colours a step
// by its kind reads its colour here.
#pragma once

#include <array>
#include <string_view>

#include "app/model/color.hpp"
#include "app/model/interaction.hpp"
#include "app/model/toolbox_item.hpp"

namespace quarnel::model {

struct UserDefinedTemplate;

struct BuiltInTile {
  InteractionKind kind;
  std::string_view title;     // the tile's own upper-case title
  std::string_view colorHex;  // six-digit sRGB, full opacity
};

// In the toolbox's order.
inline constexpr std::array<BuiltInTile, 10> kBuiltInTiles = {{
    {InteractionKind::visualAssert, "VISUAL ASSERT", "#3F7FA7"},
    {InteractionKind::tap, "TAP", "#C47A44"},
    {InteractionKind::scroll, "SCROLL", "#1F766E"},
    {InteractionKind::drag, "DRAG", "#B2914E"},
    {InteractionKind::builtIn, "BUILT IN", "#B34E3D"},
    {InteractionKind::runTest, "RUN TEST", "#2E9E5B"},
    {InteractionKind::input, "KEYBOARD TYPE", "#7E74C6"},
    {InteractionKind::delay, "WAIT", "#527535"},
    {InteractionKind::waitToLoad, "WAIT UNTIL", "#384146"},
    {InteractionKind::logicalCondition, "CONDITION", "#A11D1D"},
}};

// Steps made from a reusable template before they take the template's own colour.
inline constexpr std::string_view kUserDefinedColorHex = "#6A4C93";

// The colour of a kind's tile (the user-defined colour for user-defined steps); empty for the
// kinds that have no tile.
constexpr std::string_view tileColorHex(InteractionKind kind) {
  if (kind == InteractionKind::userDefined) return kUserDefinedColorHex;
  for (const auto& tile : kBuiltInTiles)
    if (tile.kind == kind) return tile.colorHex;
  return {};
}

// The tile colour of a kind as a colour, and the title of its built-in tile (empty for kinds
// without one): what a step made outside the toolbox takes, so it looks like the tile.
inline Color tileColor(InteractionKind kind) { return Color::fromHex(tileColorHex(kind)); }
constexpr std::string_view tileTitle(InteractionKind kind) {
  for (const auto& tile : kBuiltInTiles)
    if (tile.kind == kind) return tile.title;
  return {};
}

// A new interaction of a tile's kind with that kind's defaults; nothing for kinds without a tile.
InteractionPtr makeTileInteraction(InteractionKind kind);
// A new tile: new ids, the table's title and colour, a fresh interaction, step defaults.
ToolboxItemPtr makeBuiltInTile(const BuiltInTile& tile);
// The ten built-in tiles, made anew on each call.
ToolboxItems makeBuiltInTiles();
// The tile of a reusable template: its name in capitals, its colour, an instance of it.
ToolboxItemPtr makeTemplateTile(const UserDefinedTemplate& source);
// The temporary step the template editor edits the template through: like its tile, but titled
// with the template's name as written and holding an instance made for editing ("Edit '<name>'").
ToolboxItemPtr makeTemplateEditingItem(const UserDefinedTemplate& source);

}  // namespace quarnel::model
