/*
 * Feeds the toolbar's search field, status chips and popover to QML by converting what the Qt-free
 * bar holds. User actions go down to that bar; news comes back through two subscriptions that ring
 * one signal, on which QML reads the notifying properties again. A project without a filter
 * service leaves the bar null, so readers answer with empty values and actions do nothing.
 */
#include "app/ui/qt/editor/editor_filter_bar_model.hpp"

#include <QColor>
#include <QVariantMap>

#include "app/history/search_filter_bar.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/qt/history/history_looks.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

EditorFilterBarModel::EditorFilterBarModel(editor::DragDropViewModel& viewModel, QObject* parent)
    : QObject(parent), viewModel_(viewModel) {
  auto* filter = viewModel_.filterService();
  if (!filter) return;
  bar_ = std::make_unique<history::SearchFilterBar>(*filter);
  // The counts follow the tests; the search and the chips the filter.
  subscriptions_.push_back(filter->changes.subscribe([this](const auto&) { emit filtersChanged(); }));
  subscriptions_.push_back(viewModel_.changes.subscribe([this](const auto&) { emit filtersChanged(); }));
}

// Defined here, where the bar's type is complete, because the header only forward-declares what
// its unique_ptr must delete.
EditorFilterBarModel::~EditorFilterBarModel() = default;

QString EditorFilterBarModel::placeholder() const { return qs(history::SearchFilterBar::kPlaceholder); }

QString EditorFilterBarModel::searchText() const {
  auto* filter = viewModel_.filterService();
  return filter ? qs(filter->criteria().searchText) : QString();
}

// Text equal to the current criteria is dropped, so a field that writes back what it has just read
// starts no new edit.
void EditorFilterBarModel::setSearchText(const QString& text) {
  if (bar_ && text != searchText()) bar_->editSearchText(text.toStdString());
}

bool EditorFilterBarModel::showsClearSearch() const { return bar_ && bar_->showsClearSearchButton(); }

QString EditorFilterBarModel::badge() const {
  auto badge = bar_ ? bar_->filterBadge() : std::nullopt;
  return badge ? qs(*badge) : QString();
}

bool EditorFilterBarModel::showsClearFilters() const { return bar_ && bar_->showsClearButton(); }
bool EditorFilterBarModel::showsPopover() const { return bar_ && bar_->showFiltersPopover; }

void EditorFilterBarModel::setShowsPopover(bool shown) {
  if (!bar_ || bar_->showFiltersPopover == shown) return;
  // The flag is a plain field of the bar that announces nothing, hence the signal by hand below.
  bar_->showFiltersPopover = shown;
  emit filtersChanged();
}

QVariantList EditorFilterBarModel::chips() const {
  QVariantList chips;
  if (!bar_) return chips;
  for (const auto& chip : bar_->chips()) {
    QColor colour(systemColour(chip.colour));
    // An unselected chip is tinted with black instead of its own colour; the opacity comes from
    // the bar either way. HexArgb puts alpha first, as QML reads it: red at 0.2 becomes
    // "#33ff0000".
    QColor background = chip.isSelected ? colour : QColor(Qt::black);
    background.setAlphaF(static_cast<float>(chip.backgroundOpacity));
    chips.push_back(QVariantMap{{"status", qs(history::rawValue(chip.status))},
                                {"title", qs(chip.title)},
                                {"countText", qs(chip.countText)},
                                {"selected", chip.isSelected},
                                {"colour", colour.name(QColor::HexArgb)},
                                {"background", background.name(QColor::HexArgb)}});
  }
  return chips;
}

QString EditorFilterBarModel::resultLine() const { return bar_ ? qs(bar_->resultLine()) : QString(); }

void EditorFilterBarModel::tapChip(const QString& status) {
  auto filter = history::statusFilterFromRawValue(status.toStdString());
  if (bar_ && filter) bar_->tapChip(*filter);
}

void EditorFilterBarModel::clearSearch() {
  if (bar_) bar_->clearSearch();
}

void EditorFilterBarModel::clearFilters() {
  if (bar_) bar_->clear();
}

}  // namespace quarnel::ui::qt
