// What the QML of the editor's history overlays reads and calls: the run history of one test,
// the analytics of one test, and the overlay state that shows them over the editor (which of
// them is open, the hand-over from a run to its recording). Each panel's model lives while its
// overlay shows; opening it again starts afresh. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/capture/capture_records.hpp"
#include "app/history/aggregate_analytics.hpp"
#include "app/history/healing_incidents.hpp"
#include "app/history/run_history_panel.hpp"
#include "app/history/test_analytics_screen.hpp"
#include "app/ui/qt/costs/cost_rows.hpp"
#include "app/ui/qt/history/history_looks.hpp"
#include "app/ui/qt/history/history_rows.hpp"
#include "app/ui/qt/run_row_list.hpp"
#include "base/observable.hpp"

namespace quarnel::suites {
class SuiteService;
}

namespace quarnel::ui::qt {

class CapturePlaybackPanel;
class LowDiskBanner;
class SuiteAnalyticsModel;
class SuiteSheetsModel;

// Each group of properties has its own signal, so a binding is re-read only when its group
// changes: the run list (and the name above it), the selected run's detail, its healing rows,
// the filters and the reset confirmation.
class RunHistoryModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's overlays make the run history.")
  Q_PROPERTY(QString testName READ testName NOTIFY runsChanged)
  Q_PROPERTY(QString countText READ countText NOTIFY runsChanged)
  Q_PROPERTY(QAbstractItemModel* runRows READ runRows CONSTANT)
  Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY detailChanged)
  Q_PROPERTY(quarnel::ui::qt::RunBannerRow banner READ banner NOTIFY detailChanged)
  Q_PROPERTY(QVariantList stepRows READ stepRows NOTIFY detailChanged)
  Q_PROPERTY(QString stepsSummary READ stepsSummary NOTIFY detailChanged)
  Q_PROPERTY(bool showsRecordingButton READ showsRecordingButton NOTIFY detailChanged)
  Q_PROPERTY(int healingIncidentCount READ healingIncidentCount NOTIFY detailChanged)
  Q_PROPERTY(QVariantList healingRows READ healingRows NOTIFY healingChanged)
  Q_PROPERTY(quarnel::ui::qt::HealingRowTextLooks healingTexts READ healingTexts CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::RunHistoryTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(QVariantList statusChoices READ statusChoices CONSTANT)
  Q_PROPERTY(QString statusFilter READ statusFilter NOTIFY filtersChanged)
  Q_PROPERTY(QString platformFilter READ platformFilter NOTIFY filtersChanged)
  Q_PROPERTY(bool resetConfirmationShown READ resetConfirmationShown NOTIFY resetChanged)
  Q_PROPERTY(QString resetMessage READ resetMessage CONSTANT)

 public:
  // What a healing incident row of the selected run asks of self-healing and the editor.
  using HealingServices = history::IncidentServices;

  // `viewCapture` unset: no recording action is offered; `healing` unset: no row offers a
  // promotion.
  RunHistoryModel(const history::HistoryStorage& storage, model::TestPtr test, std::filesystem::path projectPath,
                  std::function<base::Date()> now, history::RunHistoryPanel::Actions actions,
                  std::function<void(const capture::CaptureSession&)> viewCapture, HealingServices healing = {},
                  QObject* parent = nullptr);
  ~RunHistoryModel() override;

  QString testName() const;
  QString countText() const;
  // Roles runId, colour, date, platformSymbol, duration, video, passed, selected; newest first.
  RunRowList* runRows() { return &runRows_; }
  bool hasSelection() const;
  // The selected run's banner; empty without one.
  RunBannerRow banner() const;
  // RunStepRows.
  QVariantList stepRows() const;
  QString stepsSummary() const;
  bool showsRecordingButton() const;
  int healingIncidentCount() const;
  // The selected run's incidents as HealingIncidentRowViews, in its order. A row's state lasts
  // until another run is selected.
  QVariantList healingRows() const;
  // promoteButton, promoteTooltip, promoteTitle, succeeded, errorTitle.
  HealingRowTextLooks healingTexts() const { return {}; }
  RunHistoryTextLooks texts() const { return {}; }
  // {value, label} of every status filter choice, "All" (value "") first.
  QVariantList statusChoices() const;
  // "" (all), "passed", "failed", "warning"; "" (all), "android", "iOS".
  QString statusFilter() const;
  QString platformFilter() const;
  bool resetConfirmationShown() const { return panel_.showResetConfirmation; }
  QString resetMessage() const { return QString::fromStdString(panel_.resetMessage()); }

  Q_INVOKABLE void appear() { panel_.onAppear(); }
  Q_INVOKABLE void selectRun(const QString& runId);
  Q_INVOKABLE void toggleFailureReason(const QString& stepResultId);
  // Unknown names are ignored; "cancelled" is not offered.
  Q_INVOKABLE void chooseStatus(const QString& status);
  Q_INVOKABLE void choosePlatform(const QString& platform);
  Q_INVOKABLE void requestReset();
  Q_INVOKABLE void cancelReset();
  Q_INVOKABLE void confirmReset();
  // Hands the selected run's session to the overlay owner.
  Q_INVOKABLE void viewRecording();
  // A healing row by its index: the promotion button, the confirmation's two answers, the
  // error alert's "OK".
  Q_INVOKABLE void requestPromotion(int row);
  Q_INVOKABLE void cancelPromotion(int row);
  Q_INVOKABLE void confirmPromotion(int row);
  Q_INVOKABLE void dismissPromotionError(int row);

 signals:
  void runsChanged();
  void detailChanged();
  void healingChanged();
  void filtersChanged();
  void resetChanged();

 private:
  model::TestPtr test_;
  history::RunHistoryPanel panel_;
  std::function<void(const capture::CaptureSession&)> viewCapture_;
  HealingServices healing_;
  std::vector<std::unique_ptr<history::HealingIncidentRow>> healingRows_;
  std::optional<base::Uuid> healingRun_;  // the run the rows were made for
  RunRowList runRows_{this};  // a child, so QML never takes it for its own
  void rebuildHealingRows();
  history::HealingIncidentRow* healingRow(int row) const;
  std::vector<base::Subscription> subscriptions_;
};

class TestAnalyticsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's overlays make a test's analytics.")
  Q_PROPERTY(QString testName READ testName CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::TestAnalyticsTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(QVariantList summaryCards READ summaryCards NOTIFY figuresChanged)
  Q_PROPERTY(bool showsCharts READ showsCharts NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList passRatePoints READ passRatePoints NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList durationPoints READ durationPoints NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList passRateAxis READ passRateAxis NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList durationAxis READ durationAxis NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList runAxis READ runAxis NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList indicators READ indicators NOTIFY figuresChanged)
  Q_PROPERTY(QString chartPlaceholder READ chartPlaceholder CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::CostSectionView costSection READ costSection NOTIFY costChanged)
  Q_PROPERTY(bool resetConfirmationShown READ resetConfirmationShown NOTIFY resetChanged)
  Q_PROPERTY(QString resetMessage READ resetMessage CONSTANT)

 public:
  TestAnalyticsModel(model::TestPtr test, std::filesystem::path projectPath, std::function<base::Date()> now,
                     history::TestAnalyticsScreen::Actions actions, QObject* parent = nullptr);
  ~TestAnalyticsModel() override;

  QString testName() const { return QString::fromStdString(test_->name()); }
  TestAnalyticsTextLooks texts() const { return {}; }
  // AnalyticsCardRows in the screen's order.
  QVariantList summaryCards() const;
  bool showsCharts() const { return screen_.showsCharts(); }
  // Oldest first: PassRatePointRows and DurationPointRows.
  QVariantList passRatePoints() const;
  QVariantList durationPoints() const;
  // The charts' automatic axes, AxisValueRows from the lowest: the pass rate's 0 to 1 in
  // percent, the durations from 0 to the first mark at or above the longest run (the bars'
  // scale ends there), and the run numbers both charts share.
  QVariantList passRateAxis() const;
  QVariantList durationAxis() const;
  QVariantList runAxis() const;
  // ReliabilityIndicatorRows.
  QVariantList indicators() const;
  QString chartPlaceholder() const { return QString::fromUtf8(history::TestAnalyticsScreen::kChartPlaceholder.data()); }
  // The "Credit Usage" block of the test's cost figures (testCostSection).
  CostSectionView costSection() const;
  bool resetConfirmationShown() const { return screen_.showResetConfirmation; }
  QString resetMessage() const { return QString::fromStdString(screen_.resetMessage()); }

  Q_INVOKABLE void appear() { screen_.onAppear(); }
  Q_INVOKABLE void requestReset();
  Q_INVOKABLE void cancelReset();
  Q_INVOKABLE void confirmReset();

 signals:
  // The figures (the runs and what is worked out of them), the cost section and the reset
  // confirmation.
  void figuresChanged();
  void costChanged();
  void resetChanged();

 private:
  model::TestPtr test_;
  history::TestAnalyticsScreen screen_;
  std::vector<base::Subscription> subscriptions_;
};

// The analytics of the tests the editor lists: four cards, the tests by health class, a
// pass-rate bar per test with runs (lowest first; a bar opens that test's analytics), the ten
// newest runs and the credit usage.
class ProjectAnalyticsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The editor's overlays make the project's analytics.")
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::ProjectAnalyticsTextLooks texts READ texts CONSTANT)
  Q_PROPERTY(QVariantList cards READ cards NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList pills READ pills NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList passRateRows READ passRateRows NOTIFY figuresChanged)
  Q_PROPERTY(QVariantList recentRows READ recentRows NOTIFY figuresChanged)
  Q_PROPERTY(QString passRateEmptyText READ passRateEmptyText NOTIFY figuresChanged)
  Q_PROPERTY(QString recentEmptyText READ recentEmptyText NOTIFY figuresChanged)
  Q_PROPERTY(quarnel::ui::qt::CostSectionView costSection READ costSection NOTIFY costChanged)
  Q_PROPERTY(bool resetConfirmationShown READ resetConfirmationShown NOTIFY resetChanged)
  Q_PROPERTY(QString resetTitle READ resetTitle CONSTANT)
  Q_PROPERTY(QString resetMessage READ resetMessage CONSTANT)
  Q_PROPERTY(QString resetTooltip READ resetTooltip CONSTANT)

 public:
  ProjectAnalyticsModel(std::vector<model::TestPtr> tests, std::filesystem::path projectPath,
                        std::function<base::Date()> now, history::AggregateAnalyticsPanel::Actions actions,
                        QObject* parent = nullptr);
  ~ProjectAnalyticsModel() override;

  QString subtitle() const { return QString::fromStdString(panel_.subtitle()); }
  ProjectAnalyticsTextLooks texts() const { return {}; }
  // AnalyticsCardRows (no subtitle).
  QVariantList cards() const;
  // HealthPillRows.
  QVariantList pills() const;
  // PassRateRows, lowest pass rate first.
  QVariantList passRateRows() const;
  // RecentRunRows, at most ten, newest first.
  QVariantList recentRows() const;
  QString passRateEmptyText() const { return QString::fromStdString(panel_.passRateEmptyText().value_or("")); }
  QString recentEmptyText() const { return QString::fromStdString(panel_.recentEmptyText().value_or("")); }
  CostSectionView costSection() const;
  bool resetConfirmationShown() const { return panel_.showResetConfirmation; }
  QString resetTitle() const;
  QString resetMessage() const;
  QString resetTooltip() const;

  Q_INVOKABLE void appear() { panel_.onAppear(); }
  Q_INVOKABLE void refresh() { panel_.refresh(); }
  // A pass-rate row: the analytics of that test take this panel's place.
  Q_INVOKABLE void selectTest(int row);
  Q_INVOKABLE void requestReset();
  Q_INVOKABLE void cancelReset();
  Q_INVOKABLE void confirmReset();

 signals:
  // The figures (the runs and what is worked out of them), the cost section and the reset
  // confirmation.
  void figuresChanged();
  void costChanged();
  void resetChanged();

 private:
  history::AggregateAnalyticsPanel panel_;
  std::vector<base::Subscription> subscriptions_;
};

struct EditorOverlaySeams {
  const history::HistoryStorage* storage = nullptr;
  // The open project's folder; none while no project is open.
  std::function<std::optional<std::filesystem::path>()> projectFolder;
  // The open project's tests.
  std::function<std::vector<model::TestPtr>()> tests;
  // The editor's reset of a test's run data; `done` once it is over.
  std::function<void(const model::Test&, std::function<void()> done)> resetTestData;
  std::function<base::Date()> now;
  const history::CostFigures* costFigures = nullptr;
  std::function<void(std::string_view)> trackView;
  // The capture service's low-disk shedding; none: no banner.
  base::Observable<bool>* lowDiskShedActive = nullptr;
  // The project's suites; none: no suite overlays.
  suites::SuiteService* suites = nullptr;
  // The editor's save of one test by its id (a promoted recovery); none: no promotion offered.
  std::function<void(const base::Uuid&)> saveTestWithId;
  // The editor's deletion of one test (a suite deleted with its tests).
  std::function<void(const model::TestPtr&)> deleteTest;
  // The editor's reset of a suite's run data; `done` once it is over.
  std::function<void(const base::Uuid& suiteId, std::function<void()> done)> resetSuiteData;
  // The tests the editor lists now (its suite and filter applied); none: every test.
  std::function<std::vector<model::TestPtr>()> listedTests;
  // The editor's reset of the whole project's run data; `done` once it is over.
  std::function<void(std::function<void()> done)> resetProjectData;
  // The editor's announcements of its changes (its tests among them): each one asks the open
  // run history's healing rows again whether their recovery can still be added.
  base::Observable<std::uint64_t>* editorChanges = nullptr;
};

// The editor's overlays: the capture playback, the run history, the test analytics, the
// project analytics, the suite analytics and the suite dialogs, in that order (later above earlier). An overlay shows while
// its value is set and a project is open (the suite dialogs need none); closing clears the
// value and nothing else.
class EditorOverlaysModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The program makes the editor's overlays.")
  Q_MOC_INCLUDE("app/ui/qt/capture/capture_playback_panel.hpp")
  Q_MOC_INCLUDE("app/ui/qt/suites/suite_panels.hpp")
  Q_PROPERTY(quarnel::ui::qt::RunHistoryModel* runHistory READ runHistory NOTIFY runHistoryChanged)
  Q_PROPERTY(quarnel::ui::qt::TestAnalyticsModel* testAnalytics READ testAnalytics NOTIFY testAnalyticsChanged)
  Q_PROPERTY(quarnel::ui::qt::CapturePlaybackPanel* playback READ playback NOTIFY playbackChanged)
  Q_PROPERTY(quarnel::ui::qt::LowDiskBanner* lowDiskBanner READ lowDiskBanner CONSTANT)
  Q_PROPERTY(quarnel::ui::qt::ProjectAnalyticsModel* projectAnalytics READ projectAnalytics NOTIFY projectAnalyticsChanged)
  Q_PROPERTY(quarnel::ui::qt::SuiteAnalyticsModel* suiteAnalytics READ suiteAnalytics NOTIFY suiteAnalyticsChanged)
  Q_PROPERTY(quarnel::ui::qt::SuiteSheetsModel* suiteSheets READ suiteSheets CONSTANT)

 public:
  explicit EditorOverlaysModel(EditorOverlaySeams seams, QObject* parent = nullptr);
  ~EditorOverlaysModel() override;

  // Null while its overlay is not shown.
  RunHistoryModel* runHistory() const { return runHistory_.get(); }
  TestAnalyticsModel* testAnalytics() const { return testAnalytics_.get(); }
  CapturePlaybackPanel* playback() const { return playback_.get(); }
  // Null without the capture service's shedding flag.
  LowDiskBanner* lowDiskBanner() const { return lowDiskBanner_.get(); }
  ProjectAnalyticsModel* projectAnalytics() const { return projectAnalytics_.get(); }
  SuiteAnalyticsModel* suiteAnalytics() const { return suiteAnalytics_.get(); }
  // Null without a suite service.
  SuiteSheetsModel* suiteSheets() const { return suiteSheets_.get(); }

  // A test of the open project by its id; an unknown id opens nothing.
  Q_INVOKABLE void openRunHistory(const QString& testId);
  Q_INVOKABLE void openTestAnalytics(const QString& testId);
  Q_INVOKABLE void closeRunHistory();
  Q_INVOKABLE void closeTestAnalytics();
  Q_INVOKABLE void closePlayback();
  // The test report's Recording button: the playback of the test's newest capture in the open
  // project; nothing opens when none can be read.
  Q_INVOKABLE void openRecording(const QString& testId);
  // The analytics of the tests the editor lists now.
  Q_INVOKABLE void openProjectAnalytics();
  Q_INVOKABLE void closeProjectAnalytics();
  // A suite by its id, over every test of the project.
  Q_INVOKABLE void openSuiteAnalytics(const QString& suiteId);
  Q_INVOKABLE void closeSuiteAnalytics();
  // The first test of the open project, for the toolbar and the tests; "" without one.
  Q_INVOKABLE QString firstTestId() const;

  // The run history's recording action: the history closes, then the playback opens.
  void viewCapture(const capture::CaptureSession& session);

  // The editor screen's departures: each closes every overlay and suite sheet, which belong to
  // the screen and must not come back over the next project. Call once, before the window loads.
  void closeWhenScreenLeaves(base::Observable<std::uint64_t>& departures);

  // A closed overlay's model is kept for its view, which leaves with its motion still showing
  // it; the view gives it back here once it has gone, and it is freed. Any other object is left
  // alone.
  Q_INVOKABLE void release(QObject* model);

 signals:
  // One per overlay: it opened, closed or was replaced.
  void runHistoryChanged();
  void testAnalyticsChanged();
  void playbackChanged();
  void projectAnalyticsChanged();
  void suiteAnalyticsChanged();

 private:
  model::TestPtr testWithId(const QString& id) const;
  // Closes an overlay: its model is kept until its view releases it.
  template <class Model>
  void leave(std::unique_ptr<Model>& model);
  EditorOverlaySeams seams_;
  base::Subscription editorChanges_, screenDepartures_;
  std::unique_ptr<RunHistoryModel> runHistory_;
  std::unique_ptr<TestAnalyticsModel> testAnalytics_;
  std::unique_ptr<CapturePlaybackPanel> playback_;
  std::unique_ptr<LowDiskBanner> lowDiskBanner_;
  std::unique_ptr<ProjectAnalyticsModel> projectAnalytics_;
  std::unique_ptr<SuiteAnalyticsModel> suiteAnalytics_;
  std::unique_ptr<SuiteSheetsModel> suiteSheets_;
  // The models of closed overlays whose views are still leaving, oldest first.
  std::vector<std::unique_ptr<QObject>> leaving_;
};

}  // namespace quarnel::ui::qt
