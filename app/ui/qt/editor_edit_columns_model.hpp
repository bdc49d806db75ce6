// The editor's edit columns as QML reads them (`editorScreen.editColumns.columns`): the
// template's panel, then the instances' panels left to right, each with the rows of its steps,
// and their Save and Cancel. What a panel keeps open, saves or closes is the Qt-free edit
// columns' (app/ui/editor); this adapter keeps one rows model per open panel and rings its own
// signal only when what the panels show changed. Main thread only.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <utility>
#include <vector>

namespace quarnel::base {
class Executor;
}
namespace quarnel::templates {
class UserDefinedInstanceEditor;
}
namespace quarnel::ui::editor {
class EditorScreen;
class EditColumns;
}  // namespace quarnel::ui::editor

namespace quarnel::ui::qt {

class StepRowsModel;

class EditorEditColumnsModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor screen's model makes its edit columns.")
  // Each open panel: {position, key, mode ("template", "instance"), title, icon, subtitle,
  // modified, modifiedText, empty, emptyTitle, emptyHint, steps, cancel, save}; `position` is
  // what save and cancel take.
  Q_PROPERTY(QVariantList columns READ columns NOTIFY editColumnsChanged)

 public:
  // The screen and the executor outlive this model (the editor screen model owns it).
  EditorEditColumnsModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent = nullptr);
  ~EditorEditColumnsModel() override;

  // The panels themselves: the screen's adapter, the drag and the step editor sheets act on them.
  editor::EditColumns& set() { return *set_; }
  QVariantList columns() const;

  Q_INVOKABLE void save(int position);
  Q_INVOKABLE void cancel(int position);

  // Brings the panels to the screen's: a panel whose step is still edited keeps its editor (and
  // the snapshot its Cancel puts back) and its rows; a new one takes its snapshot now.
  void sync();

 signals:
  void editColumnsChanged();

 private:
  base::Executor& main_;
  std::unique_ptr<editor::EditColumns> set_;
  // The rows each open panel shows, by panel.
  std::vector<std::pair<const templates::UserDefinedInstanceEditor*, StepRowsModel*>> rows_;
  QVariantList shown_;
};

}  // namespace quarnel::ui::qt
