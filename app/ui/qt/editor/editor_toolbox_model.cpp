/*
 * Passes the screen's toolbox state to QML and writes the compact switch, the search text and the
 * project-only switch back to the screen. No copy is kept: getters ask the screen each time, and
 * setters emit nothing themselves, so a change reaches QML through the constructor's
 * subscriptions. One signal serves all properties, so each ring makes QML read every bound one
 * again, lists included.
 */
#include "app/ui/qt/editor/editor_toolbox_model.hpp"

#include <QColor>
#include <QVariantMap>
#include <algorithm>
#include <string>

#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/editor_looks.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/editor/step_card.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "base/text.hpp"

namespace quarnel::ui::qt {

namespace {

// Writes the colour as text with the opacity first, the order QML expects: opaque pure red becomes
// "#ffff0000".
QString tileColour(const model::Color& color) {
  return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue),
                          static_cast<float>(color.opacity))
      .name(QColor::HexArgb);
}

}  // namespace

EditorToolboxModel::EditorToolboxModel(editor::EditorScreen& screen, QObject* parent) : QObject(parent), screen_(screen) {
  // The switches and the search are the screen's; the tiles and templates the view model's.
  subscriptions_.push_back(screen_.changes.subscribe([this](const auto&) { emit toolboxChanged(); }));
  // The screen must already have its view model when this model is made, as it is used here at
  // once.
  subscriptions_.push_back(screen_.viewModel()->changes.subscribe([this](const auto&) { emit toolboxChanged(); }));
}

bool EditorToolboxModel::compact() const { return screen_.toolboxCompact(); }
void EditorToolboxModel::setCompact(bool compact) { screen_.setToolboxCompact(compact); }
double EditorToolboxModel::width() const { return screen_.toolboxWidth(); }
QString EditorToolboxModel::searchText() const { return qs(screen_.toolboxSearchText()); }
void EditorToolboxModel::setSearchText(const QString& text) { screen_.setToolboxSearchText(text.toStdString()); }

QVariantList EditorToolboxModel::tiles() const {
  QVariantList tiles;
  const auto& all = screen_.viewModel()->toolboxItems();
  for (const auto& tile : screen_.filteredToolboxItems()) {
    // The index is the tile's place in the whole toolbox, not in the search result: with A, B and
    // C in the toolbox and only C matching, C gets 2 and not 0. The filtered tiles must therefore
    // come from that same list; one that did not would get the list's size, which is no valid
    // index.
    auto at = std::find(all.begin(), all.end(), tile) - all.begin();
    tiles.push_back(QVariantMap{
        {"index", static_cast<int>(at)},
        {"title", qs(tile->title())},
        {"tileColor", tileColour(tile->displayColor().withMinimumBrightness(editor::editorLooks().tileMinimumBrightness))},
        {"symbol", qs(tile->symbolName())},
        // The types whose visual memory is on from the start say so on their tile, as their steps do.
        {"memoryBadge", editor::stepCardLooks(*tile).memoryBadge}});
  }
  return tiles;
}

// Only the title is put in capitals; the saved template keeps its name as it was written.
QVariantList EditorToolboxModel::templates() const {
  QVariantList tiles;
  for (const auto& saved : screen_.projectFilteredTemplates())
    tiles.push_back(QVariantMap{{"id", qs(saved.id)},
                                {"title", qs(base::uppercased(saved.name))},
                                {"help", qs(editor::EditorScreen::templateHelpText(saved))}});
  return tiles;
}

bool EditorToolboxModel::showsTemplateSection() const { return !screen_.filteredTemplates().empty(); }
bool EditorToolboxModel::udiProjectOnly() const { return screen_.udiProjectOnly(); }
void EditorToolboxModel::setUdiProjectOnly(bool projectOnly) { screen_.setUdiProjectOnly(projectOnly); }

QString EditorToolboxModel::templateNote() const {
  auto matching = screen_.filteredTemplates().size();
  auto listed = screen_.projectFilteredTemplates().size();
  // The note appears only when something matches and nothing is listed. Three matches with none
  // listed put "3" between the two texts, while three matches with one listed give no note. Past
  // this line the listed count is zero, so the unsigned subtraction below cannot wrap.
  if (matching == 0 || listed > 0) return {};
  const auto& l = editor::editorLooks();
  return qs(std::string(l.projectOnlyNoteBefore) + std::to_string(matching - listed) +
            std::string(l.projectOnlyNoteAfter));
}

}  // namespace quarnel::ui::qt
