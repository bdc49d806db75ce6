// The editor's edit columns as QML reads them (`editorScreen.editColumns.columns`): the
// template's panel, then the instances' panels left to right, each with the rows of its steps,
// and their Save and Cancel. What a panel keeps open, saves or closes is the Qt-free edit
// columns' (app/ui/editor); this adapter keeps one rows model per open panel, and its list
// changes rows in place while the same panels stay open, so their delegates (and the scroll of
// their steps) stay too. Main thread only.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>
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

// What every panel says alike.
struct EditColumnTexts {
  Q_GADGET
  QML_ANONYMOUS
  Q_PROPERTY(QString modified READ modified CONSTANT FINAL)
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT FINAL)
  Q_PROPERTY(QString emptyHint READ emptyHint CONSTANT FINAL)
  Q_PROPERTY(QString cancel READ cancel CONSTANT FINAL)
  Q_PROPERTY(QString save READ save CONSTANT FINAL)
  Q_PROPERTY(QString repeatToggle READ repeatToggle CONSTANT FINAL)
  Q_PROPERTY(QString repeatIcon READ repeatIcon CONSTANT FINAL)

 public:
  QString modified() const;
  QString emptyTitle() const;
  QString emptyHint() const;
  QString cancel() const;
  QString save() const;
  QString repeatToggle() const;
  QString repeatIcon() const;
};

// The open panels, one row each, with the roles below; `position` is what save and cancel take.
class EditColumnList : public QAbstractListModel {
  Q_OBJECT
  QML_ANONYMOUS

 public:
  enum Role {
    position = Qt::UserRole + 1,
    key,
    mode,
    title,
    icon,
    subtitle,
    modified,
    empty,
    steps,
    hasRepeatRow,
    repeatOn,
    repeatEnabled,
    showsStepper,
    stepperLabel,
    repeatCaption,
    placeholderHeight,
  };
  // One open panel: `key` is its identity (its rows and drop frames go by it), `mode`
  // "template" or "instance".
  struct Row {
    QString key;
    QString mode;
    QString title;
    QString icon;
    QString subtitle;
    bool modified = false;
    bool empty = false;
    StepRowsModel* steps = nullptr;
    // The repeat-until row between the header and the steps (a panel over a user-defined step):
    // its switch, the rounds' stepper with its label, and the caption under them.
    bool hasRepeatRow = false;
    bool repeatOn = false;
    bool repeatEnabled = false;
    bool showsStepper = false;
    QString stepperLabel;
    QString repeatCaption;
    // The gap a placeholder row leaves for the dragged step.
    double placeholderHeight = 0;
    bool operator==(const Row&) const = default;
  };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Panels that stay, in the same order, change in place; the others close and open around them.
  void follow(std::vector<Row> rows);

 private:
  std::vector<Row> rows_;
};

class EditorEditColumnsModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor screen's model makes its edit columns.")
  Q_PROPERTY(quarnel::ui::qt::EditColumnList* columns READ columns CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::EditColumnTexts texts READ texts CONSTANT)

 public:
  // The screen and the executor outlive this model (the editor screen model owns it).
  EditorEditColumnsModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent = nullptr);
  ~EditorEditColumnsModel() override;

  // The panels themselves: the screen's adapter, the drag and the step editor sheets act on them.
  editor::EditColumns& set() { return *set_; }
  EditColumnList* columns() const { return columns_; }
  EditColumnTexts texts() const { return {}; }

  Q_INVOKABLE void save(int position);
  Q_INVOKABLE void cancel(int position);
  // The repeat-until row of the panel at `position`: the switch, and the rounds one up or down.
  Q_INVOKABLE void setRepeat(int position, bool on);
  Q_INVOKABLE void stepRounds(int position, int by);

  // Brings the panels to the screen's: a panel whose step is still edited keeps its editor (and
  // the snapshot its Cancel puts back) and its rows; a new one takes its snapshot now.
  void sync();

 private:
  base::Executor& main_;
  std::unique_ptr<editor::EditColumns> set_;
  // The rows each open panel shows, by panel.
  std::vector<std::pair<const templates::UserDefinedInstanceEditor*, StepRowsModel*>> rows_;
  EditColumnList* columns_;
};

}  // namespace quarnel::ui::qt
