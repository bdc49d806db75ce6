// The search field and status filter in the editor's toolbar as QML reads them
// (`editorScreen.filterBar.filterBadge`): what they show and do is the Qt-free filter bar's
// (app/history); this adapter converts it and rings its own signal when the project's filter
// or its tests change, or the popover opens or closes. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <vector>

#include "base/observable.hpp"

namespace quarnel::history {
class SearchFilterBar;
}
namespace quarnel::ui::editor {
class DragDropViewModel;
}

namespace quarnel::ui::qt {

class EditorFilterBarModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor screen's model makes its filter bar.")
  // Whether the project filters its tests at all: without it the bar is not shown.
  Q_PROPERTY(bool shows READ shows CONSTANT)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged)
  Q_PROPERTY(bool showsClearSearch READ showsClearSearch NOTIFY filtersChanged)
  // The count on the filter button, or empty.
  Q_PROPERTY(QString badge READ badge NOTIFY filtersChanged)
  Q_PROPERTY(bool showsClearFilters READ showsClearFilters NOTIFY filtersChanged)
  Q_PROPERTY(bool showsPopover READ showsPopover WRITE setShowsPopover NOTIFY filtersChanged)
  // The popover's status chips: {status (the filter's raw value), title, countText, selected,
  // colour, background}.
  Q_PROPERTY(QVariantList chips READ chips NOTIFY filtersChanged)
  Q_PROPERTY(QString resultLine READ resultLine NOTIFY filtersChanged)

 public:
  // The view model outlives this model (the editor screen model owns it).
  explicit EditorFilterBarModel(editor::DragDropViewModel& viewModel, QObject* parent = nullptr);
  ~EditorFilterBarModel() override;

  bool shows() const { return bar_ != nullptr; }
  QString placeholder() const;
  QString searchText() const;
  void setSearchText(const QString& text);
  bool showsClearSearch() const;
  QString badge() const;
  bool showsClearFilters() const;
  bool showsPopover() const;
  void setShowsPopover(bool shown);
  QVariantList chips() const;
  QString resultLine() const;

  // A status chip by the filter's raw value.
  Q_INVOKABLE void tapChip(const QString& status);
  Q_INVOKABLE void clearSearch();
  Q_INVOKABLE void clearFilters();

 signals:
  void filtersChanged();

 private:
  editor::DragDropViewModel& viewModel_;
  std::unique_ptr<history::SearchFilterBar> bar_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
