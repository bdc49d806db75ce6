// The editor's suite row as QML reads it (`editorScreen.suiteBar.tabs`): the "All" tab, the
// first row's suite tabs, the expanded parent's sub-suites and the tabs' context menu, with the
// taps and menu choices handed to the Qt-free suite tab bar. It rings its own signal when the
// suites, their members, the selection or the editor's tests change, and asks the screen's
// overlays for the suite dialogs and analytics through its request signals.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "app/suites/suite_tab_bar.hpp"
#include "app/ui/qt/editor/editor_screen_rows.hpp"
#include "base/observable.hpp"

namespace quarnel::base {
class Executor;
}
namespace quarnel::ui::editor {
class EditorScreen;
}

namespace quarnel::ui::qt {

class EditorSuiteBarModel final : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor screen's model makes its suite bar.")
  // Present while no test runs and the project has suites, or has something to say about its
  // suites file.
  Q_PROPERTY(bool shows READ shows NOTIFY suiteBarChanged)
  // Why suite changes are refused or were not saved; "" while the suites file is in order.
  Q_PROPERTY(QString storageNotice READ storageNotice NOTIFY suiteBarChanged)
  // Each tab a SuiteTabRow; the "All" tab's id is "".
  Q_PROPERTY(quarnel::ui::qt::SuiteTabRow allTab READ allTab NOTIFY suiteBarChanged)
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY suiteBarChanged)
  // The sub-suites of the expanded parent, its "All <parent>" chip first; empty for no row.
  Q_PROPERTY(QVariantList subTabs READ subTabs NOTIFY suiteBarChanged)
  // The context menu of every suite tab: {title, symbol, destructive, dividerBefore}; its index
  // is what chooseMenu takes.
  Q_PROPERTY(QVariantList menu READ menu CONSTANT)
  // The suite tab a dragged test is over; "" for none. A tab draws its targeted look then.
  Q_PROPERTY(QString dropTargetId READ dropTargetId NOTIFY dropTargetChanged)

 public:
  // The screen and the executor outlive this model (the editor screen model owns it).
  EditorSuiteBarModel(editor::EditorScreen& screen, base::Executor& main, QObject* parent = nullptr);

  bool shows() const;
  QString storageNotice() const;
  SuiteTabRow allTab() const;
  QVariantList tabs() const;
  QVariantList subTabs() const;
  static QVariantList menu();
  QString dropTargetId() const;

  Q_INVOKABLE void tapAll();
  Q_INVOKABLE void tapSuite(const QString& suiteId);
  Q_INVOKABLE void tapChip(const QString& parentId);
  Q_INVOKABLE void tapCreate();
  Q_INVOKABLE void chooseMenu(const QString& suiteId, int index);
  // A dragged test over a suite tab (true) or gone from it (false, whichever tab it was over):
  // the tab drawn targeted.
  Q_INVOKABLE void setDropTargeted(const QString& suiteId, bool targeted);
  // The payloads dropped on a suite tab: false (refused) without any; else accepted, and the
  // first one's test joins the suite.
  Q_INVOKABLE bool dropOnSuite(const QString& suiteId, const QStringList& payloads);

 signals:
  void suiteBarChanged();
  void dropTargetChanged();
  void createSuiteRequested();
  void editSuiteRequested(const QString& suiteId);
  void deleteSuiteRequested(const QString& suiteId);
  void suiteAnalyticsRequested(const QString& suiteId);

 private:
  // The bar over the editor's suites: without callbacks for its looks, and with callbacks that
  // emit the row's requests. A bar lives for one call of this model: its callbacks never
  // outlive it.
  std::optional<suites::SuiteTabBar> bar() const;
  std::optional<suites::SuiteTabBar> barCalling();

  editor::EditorScreen& screen_;
  base::Executor& main_;
  // The tab a drag is over.
  std::optional<base::Uuid> dropTargeted_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
