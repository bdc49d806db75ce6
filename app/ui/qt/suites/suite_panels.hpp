// What the QML of the editor's suite overlays reads and calls: the analytics of one suite and
// the suite dialogs (create with its parent picker, delete with its choice to delete the
// tests). Over the Qt-free suite models; every stored change goes through the suite service.
// Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "app/suites/suite_analytics_panel.hpp"
#include "app/suites/suite_sheets.hpp"
#include "app/ui/qt/costs/cost_rows.hpp"
#include "app/ui/qt/history/history_rows.hpp"
#include "app/ui/qt/suites/suite_looks.hpp"

namespace quarnel::ui::qt {

// The QML colour of a tint of the suite views; `suiteHex` stands for the suite's own colour.
QString tintColour(const suites::Tint& tint, const std::string& suiteHex);
// The QML colour of a stored suite colour ("FF6B6B", "#ff6b6b", ...), read as every suite
// colour is read: six hex digits, else white.
QString suiteHexColour(const std::string& hex);

class SuiteAnalyticsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's overlays make a suite's analytics.")
  Q_PROPERTY(QString suiteName READ suiteName CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::SuiteAnalyticsTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(QString suiteColour READ suiteColour CONSTANT)
  Q_PROPERTY(QString countText READ countText NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList statCards READ statCards NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList testRows READ testRows NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList recentRuns READ recentRuns NOTIFY figuresChanged)
  Q_PROPERTY(QString testsEmptyText READ testsEmptyText NOTIFY figuresChanged)
  Q_PROPERTY(QString recentEmptyText READ recentEmptyText NOTIFY figuresChanged)
  Q_PROPERTY(quarnel::ui::qt::CostSectionView costSection READ costSection NOTIFY costChanged)
  Q_PROPERTY(bool resetConfirmationShown READ resetConfirmationShown NOTIFY resetChanged)
  Q_PROPERTY(QString resetMessage READ resetMessage NOTIFY figuresChanged)

 public:
  SuiteAnalyticsModel(const suites::SuiteService& suites, suites::Suite suite, std::vector<model::TestPtr> tests,
                      std::filesystem::path projectPath, std::function<base::Date()> now,
                      suites::SuiteAnalyticsPanel::Actions actions, QObject* parent = nullptr);
  ~SuiteAnalyticsModel() override;

  QString suiteName() const { return QString::fromStdString(panel_.suite().name); }
  SuiteAnalyticsTextLooks texts() const { return {}; }
  QString suiteColour() const { return suiteHexColour(panel_.suite().colorHex); }
  QString countText() const { return QString::fromStdString(panel_.headerCountText()); }
  // AnalyticsCardRows (no subtitle).
  QVariantList statCards() const;
  // SuiteTestRows, lowest pass rate first.
  QVariantList testRows() const;
  // RecentRunRows.
  QVariantList recentRuns() const;
  QString testsEmptyText() const { return QString::fromStdString(panel_.testsEmptyText().value_or("")); }
  QString recentEmptyText() const { return QString::fromStdString(panel_.recentEmptyText().value_or("")); }
  // The "Credit Usage" block over the suite's tests (suiteCostSection).
  CostSectionView costSection() const;

  bool resetConfirmationShown() const { return panel_.showResetConfirmation; }
  QString resetMessage() const { return QString::fromStdString(panel_.resetMessage()); }

  Q_INVOKABLE void appear() { panel_.onAppear(); }
  // The refresh button: the figures read again.
  Q_INVOKABLE void refresh() { panel_.refresh(); }
  // A test row: the analytics of that test take the suite's place.
  Q_INVOKABLE void selectTest(int row);
  // "Reset Data": asks first; "Reset" deletes the suite's recorded data and reads the figures
  // again once it is over.
  Q_INVOKABLE void requestReset();
  Q_INVOKABLE void cancelReset();
  Q_INVOKABLE void confirmReset();

 signals:
  // The suite's figures (its header count, cards and lists) and its cost section; the reset
  // confirmation.
  void figuresChanged();
  void costChanged();
  void resetChanged();

 private:
  suites::SuiteAnalyticsPanel panel_;
  std::vector<base::Subscription> subscriptions_;
};

// The dialog layer of the suites: "create", "edit" or "delete" while shown, "" while none. The
// form properties (name, colours, parent) are those of the create or the edit sheet, whichever
// is shown.
class SuiteSheetsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's overlays make the suite sheets.")
  Q_PROPERTY(QString sheet READ sheet NOTIFY sheetChanged)
  Q_PROPERTY(quarnel::ui::qt::SuiteSheetTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY sheetChanged)
  Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY sheetChanged)
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY formChanged)
  Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)
  Q_PROPERTY(bool showsParentPicker READ showsParentPicker NOTIFY sheetChanged)
  Q_PROPERTY(QString hasSubSuitesText READ hasSubSuitesText CONSTANT)
  Q_PROPERTY(QString hasSubSuitesHelp READ hasSubSuitesHelp CONSTANT)
  Q_PROPERTY(QString previewText READ previewText NOTIFY formChanged)
  Q_PROPERTY(QString primaryColour READ primaryColour NOTIFY formChanged)
  Q_PROPERTY(QString previewColour READ previewColour NOTIFY formChanged)
  Q_PROPERTY(QVariantList swatches READ swatches NOTIFY formChanged)
  Q_PROPERTY(QVariantList parentEntries READ parentEntries NOTIFY formChanged)
  Q_PROPERTY(QString parentLabel READ parentLabel NOTIFY formChanged)
  Q_PROPERTY(QString parentLabelColour READ parentLabelColour NOTIFY formChanged)
  Q_PROPERTY(QString deleteSuiteName READ deleteSuiteName NOTIFY sheetChanged)
  Q_PROPERTY(QString deleteSuiteColour READ deleteSuiteColour NOTIFY sheetChanged)
  Q_PROPERTY(QString deleteCountText READ deleteCountText NOTIFY sheetChanged)
  Q_PROPERTY(bool showsDeleteTestsToggle READ showsDeleteTestsToggle NOTIFY sheetChanged)
  Q_PROPERTY(bool deleteTests READ deleteTests WRITE setDeleteTests NOTIFY formChanged)
  Q_PROPERTY(QString toggleDetailText READ toggleDetailText NOTIFY formChanged)
  Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY formChanged)
  Q_PROPERTY(double sheetWidth READ sheetWidth NOTIFY sheetChanged)
  Q_PROPERTY(double sheetHeight READ sheetHeight NOTIFY sheetChanged)

 public:
  // `deleteTests`: the suite's deletion, given whether its tests go with it.
  SuiteSheetsModel(suites::SuiteService& suites, std::function<std::vector<model::TestPtr>()> tests,
                   std::function<void(const model::TestPtr&)> deleteTest,
                   std::function<void(std::string_view)> trackView, QObject* parent = nullptr);
  ~SuiteSheetsModel() override;

  QString sheet() const;
  SuiteSheetTextLooks texts() const { return {}; }
  // "Create Suite" or "Edit Suite"; "Create Suite" or "Save Changes".
  QString title() const;
  QString primaryTitle() const;
  QString name() const;
  void setName(const QString& name);
  // The primary button is enabled: the trimmed name is not blank.
  bool canCreate() const;
  // False for an edited suite with sub-suites: "Has sub-suites" stands in the picker's place.
  bool showsParentPicker() const;
  QString hasSubSuitesText() const;
  QString hasSubSuitesHelp() const;
  QString previewText() const;
  QString primaryColour() const;
  // The create sheet's preview chip: the chosen colour whatever the name (none elsewhere).
  QString previewColour() const;
  // {hex, help, selected, index}.
  QVariantList swatches() const;
  // {parentId ("" for the top level), title, colour, checked, divider (after it)}.
  QVariantList parentEntries() const;
  QString parentLabel() const;
  // The chosen parent's colour; "" for the secondary "None (top-level)".
  QString parentLabelColour() const;
  QString deleteSuiteName() const;
  QString deleteSuiteColour() const;
  QString deleteCountText() const;
  bool showsDeleteTestsToggle() const;
  bool deleteTests() const;
  void setDeleteTests(bool on);
  QString toggleDetailText() const;
  QString confirmTitle() const;
  double sheetWidth() const;
  double sheetHeight() const;

  Q_INVOKABLE void showCreate();
  // A suite by id, as it is now; an unknown id shows nothing.
  Q_INVOKABLE void showEdit(const QString& suiteId);
  // A suite by id; an unknown id shows nothing.
  Q_INVOKABLE void showDelete(const QString& suiteId);
  // Writing false to the dialog's presentation: the layer closes.
  Q_INVOKABLE void close();
  Q_INVOKABLE void chooseSwatch(int index);
  Q_INVOKABLE void chooseParent(const QString& parentId);
  // Creates the suite, or saves the edited one; the dialog closes when it did.
  Q_INVOKABLE void create();
  // The deletion with the toggle's answer; the dialog closes right after.
  Q_INVOKABLE void confirmDelete();

 signals:
  // Which dialog shows and what it is about (its titles, size, the suite being deleted); the
  // values typed and chosen in it. A new dialog rings both.
  void sheetChanged();
  void formChanged();

 private:
  void sheetMoved();
  suites::SuiteService& suites_;
  std::function<std::vector<model::TestPtr>()> tests_;
  std::function<void(const model::TestPtr&)> deleteTest_;
  std::function<void(std::string_view)> trackView_;
  std::optional<suites::CreateSuiteForm> create_;
  std::optional<suites::EditSuiteForm> edit_;
  // The picker of the shown form: none excluded for a new suite, the suite itself when edited.
  suites::SuiteParentPicker picker() const;
  std::optional<base::Uuid> selectedParent() const;
  std::optional<suites::Suite> deleting_;
  std::optional<suites::DeleteSuiteConfirmation> delete_;
  std::vector<base::Subscription> subscriptions_;
};

}  // namespace quarnel::ui::qt
