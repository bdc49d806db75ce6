// The editor's toolbox as QML reads it (`editorScreen.toolbox.tiles`): its width and compact
// switch, the search, the tiles that match it and the saved templates' section. Every rule is
// the Qt-free editor screen's; this converts, and rings its own signal when the screen or its
// view model changes, so a binding to the toolbox is not woken by a drag or a run.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "base/observable.hpp"

namespace quarnel::ui::editor {
class EditorScreen;
}

namespace quarnel::ui::qt {

class EditorToolboxModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor screen's model makes its toolbox.")
  Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY toolboxChanged)
  Q_PROPERTY(double width READ width NOTIFY toolboxChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY toolboxChanged)
  // Each matching tile as {index (among all the toolbox's items), title, tileColor, symbol}.
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY toolboxChanged)
  // The saved templates the toolbox lists, each {id, title, help}; the section shows while any
  // template matches the search, even when the project-only switch hides them all.
  Q_PROPERTY(QVariantList templates READ templates NOTIFY toolboxChanged)
  Q_PROPERTY(bool showsTemplateSection READ showsTemplateSection NOTIFY toolboxChanged)
  Q_PROPERTY(bool udiProjectOnly READ udiProjectOnly WRITE setUdiProjectOnly NOTIFY toolboxChanged)
  // Why matching templates are not listed (the project-only switch hides them); "" otherwise.
  Q_PROPERTY(QString templateNote READ templateNote NOTIFY toolboxChanged)

 public:
  // The screen outlives this model (the editor screen model owns both in that order).
  explicit EditorToolboxModel(editor::EditorScreen& screen, QObject* parent = nullptr);

  bool compact() const;
  void setCompact(bool compact);
  double width() const;
  QString searchText() const;
  void setSearchText(const QString& text);
  QVariantList tiles() const;
  QVariantList templates() const;
  bool showsTemplateSection() const;
  bool udiProjectOnly() const;
  void setUdiProjectOnly(bool projectOnly);
  QString templateNote() const;

 signals:
  void toolboxChanged();

 private:
  editor::EditorScreen& screen_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
