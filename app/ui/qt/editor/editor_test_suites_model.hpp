// A test's suites as its column's header shows them (`editorScreen.testSuites.badges(testId)`):
// the menu that puts the test in suites and takes it out, and the badges of the suites it is in.
// What they list and do is the Qt-free suite controls' (app/suites); this adapter converts them
// and moves its revision with the project's suites, memberships and runs. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "app/ui/qt/editor/editor_screen_rows.hpp"
#include "base/observable.hpp"

namespace quarnel::ui::editor {
class DragDropViewModel;
}

namespace quarnel::ui::qt {

class EditorTestSuitesModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor screen's model makes its test suites.")
  // Bindings that ask the functions below read it, so that they are asked again.
  Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

 public:
  // The view model outlives this model (the editor screen model owns it).
  explicit EditorTestSuitesModel(editor::DragDropViewModel& viewModel, QObject* parent = nullptr);
  ~EditorTestSuitesModel() override;

  int revision() const { return revision_; }

  // The header's suite menu, a SuiteMembershipRow per entry; a parent with sub-suites is a
  // submenu of its own entry and theirs. Choosing an entry acts on the membership it showed.
  Q_INVOKABLE QVariantList menu(const QString& testId) const;
  Q_INVOKABLE void toggle(const QString& testId, const QString& suiteId, bool member);
  // The header's suite badges, a SuiteBadgeRow each.
  Q_INVOKABLE QVariantList badges(const QString& testId) const;
  // A badge's click shows its suite's tab; its cross takes the test out of it.
  Q_INVOKABLE void selectBadge(const QString& suiteId);
  Q_INVOKABLE void removeBadge(const QString& testId, const QString& suiteId);

 signals:
  void revisionChanged();

 private:
  void bump();

  editor::DragDropViewModel& viewModel_;
  int revision_ = 0;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
