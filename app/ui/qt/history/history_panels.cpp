/*
 * Turns the state of the history and analytics panels into rows, texts and signals that QML can
 * bind to, and hands the clicks of QML back to those panels. Three models each wrap one panel
 * object: subscriptions taken in the constructor turn its changes into signals, on which the
 * bindings read the getters again. The overlay owner builds these models from its seams, calls
 * appear() on them and then announces them. A closed model is parked until its view gives it back,
 * while a replaced one is dropped at once. Both are freed through the event loop, since a panel
 * may ask for its own closing from inside one of its calls.
 */
#include "app/ui/qt/history/history_panels.hpp"

#include <QColor>
#include <QPointer>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/capture/capture_storage.hpp"
#include "app/history/relative_time_text.hpp"
#include "app/shell/theme.hpp"
#include "app/suites/suite_service.hpp"
#include "app/ui/qt/capture/capture_playback_panel.hpp"
#include "app/ui/qt/costs/cost_panels.hpp"
#include "app/ui/qt/suites/suite_panels.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {


using Looks = shell::ThemeLooks;
// Ties the colour name used by a look to its value. The table built from it is constexpr, so the
// names must be literals or other storage that lasts as long as the program.
struct NamedColour {
  std::string_view name;
  shell::Rgba colour;
};
// The system colours the looks name, from the Theme (the dark appearance's values).
constexpr NamedColour kSystemColours[] = {
    {"green", Looks::green}, {"red", Looks::red},   {"orange", Looks::orange},
    {"yellow", Looks::yellow}, {"gray", Looks::gray}, {"mint", Looks::mint},
    {"blue", Looks::blue},   {"purple", Looks::purple}, {"cyan", Looks::cyan},
    {"secondary", Looks::secondaryLabel}, {"teal", Looks::teal},
};

// Frees a panel's model after the call that closed it returns: QML may still be inside it.
template <class Model>
void drop(std::unique_ptr<Model>& model) {
  // release() empties the pointer first, so the unique_ptr cannot delete the model a second time;
  // deleteLater() then frees it once control is back in the event loop.
  if (model) model.release()->deleteLater();
}

}  // namespace

// Searches the table in order for an exact, case-sensitive match and returns the colour as a hex
// string for QML. A name that is not in the table gives white instead of an error, so a new look
// colour needs its own entry above.
QString systemColour(std::string_view name) {
  for (const auto& entry : kSystemColours)
    if (entry.name == name)
      return QColor::fromRgbF(entry.colour.red, entry.colour.green, entry.colour.blue, entry.colour.alpha).name();
  return QStringLiteral("#ffffff");
}

// --- Run history ---------------------------------------------------------------------------

RunHistoryModel::RunHistoryModel(const history::HistoryStorage& storage, model::TestPtr test,
                                 std::filesystem::path projectPath, std::function<base::Date()> now,
                                 history::RunHistoryPanel::Actions actions,
                                 std::function<void(const capture::CaptureSession&)> viewCapture,
                                 HealingServices healing, QObject* parent)
    : QObject(parent),
      test_(test),
      panel_(storage, std::move(test), std::move(projectPath), std::move(now), std::move(actions)),
      viewCapture_(std::move(viewCapture)),
      healing_(std::move(healing)) {
  // test_ is declared before panel_, so it copies the pointer before the panel's initialiser moves
  // it away. Swapping the two members would leave test_ empty and break testName().
  auto& model = panel_.viewModel();
  auto detail = [this](const auto&) { emit detailChanged(); };
  auto filters = [this](const auto&) { emit filtersChanged(); };
  // The runRows property is constant: QML keeps one list object and its contents are brought up to
  // date here. This happens before the signal, so the count text and the list agree when bindings
  // read them.
  subscriptions_.push_back(model.runs.subscribe([this](const auto&) {
    runRows_.follow(panel_.runRows());
    emit runsChanged();
  }));
  // The healing rows are rebuilt before any signal goes out, because healingChanged makes QML read
  // them at once and would otherwise show the incidents of the run selected before.
  subscriptions_.push_back(model.selectedRun.subscribe([this](const auto&) {
    rebuildHealingRows();
    runRows_.follow(panel_.runRows());  // the list marks the selected row
    emit runsChanged();
    emit detailChanged();
    emit healingChanged();
  }));
  // An expanded reason and a newly found capture session both alter only what the detail getters
  // return, so they share one signal and leave the run list alone.
  subscriptions_.push_back(model.expandedFailureReasons.subscribe(detail));
  subscriptions_.push_back(model.selectedCaptureSession.subscribe(detail));
  subscriptions_.push_back(model.filterStatus.subscribe(filters));
  subscriptions_.push_back(model.filterPlatform.subscribe(filters));
}

// subscriptions_ is the last member and so is destroyed first, before the panel and the rows that
// its callbacks use.
RunHistoryModel::~RunHistoryModel() = default;

QString RunHistoryModel::testName() const { return QString::fromStdString(test_->name()); }

QString RunHistoryModel::countText() const { return QString::fromStdString(panel_.countText()); }

// A selection is the optional in the view model being filled; no separate flag is kept here that
// could drift from it.
bool RunHistoryModel::hasSelection() const { return panel_.viewModel().selectedRun.value().has_value(); }

// The look of the run's status supplies name, symbol and colour together, so the three cannot
// disagree.
RunBannerRow RunHistoryModel::banner() const {
  const auto& run = panel_.viewModel().selectedRun.value();
  if (!run) return {};
  auto look = history::look(run->status);
  RunBannerRow banner;
  banner.name = qs(look.name);
  banner.symbol = qs(look.symbol);
  banner.colour = systemColour(look.colour);
  // Two-way choice: any platform other than android is shown as iOS.
  banner.platform = run->platform == history::TargetPlatform::android ? QStringLiteral("Android") : QStringLiteral("iOS");
  banner.date = QString::fromStdString(panel_.detailDateText().value_or(""));
  banner.duration = QString::fromStdString(history::positionalDurationText(run->duration));
  return banner;
}

// Builds plain rows from the panel's steps. Absent values become neutral ones: no failure reason
// gives an empty string and no line limit gives 0. The id text is the one toggleFailureReason()
// parses back to find the step.
QVariantList RunHistoryModel::stepRows() const {
  std::vector<RunStepRow> rows;
  for (const auto& step : panel_.stepRows()) {
    auto& row = rows.emplace_back();
    row.id = QString::fromStdString(step.id.string());
    row.symbol = qs(step.look.symbol);
    row.colour = systemColour(step.look.colour);
    row.title = QString::fromStdString(step.title);
    row.description = QString::fromStdString(step.description);
    row.reason = QString::fromStdString(step.failureReason.value_or(""));
    row.lineLimit = step.lineLimit.value_or(0);
  }
  return rowList(rows);
}

QString RunHistoryModel::stepsSummary() const { return QString::fromStdString(panel_.stepsSummary().value_or("")); }

// The run and its session are separate observables, so a session may still belong to another run.
// Comparing the ids keeps the button from offering the wrong recording. viewRecording() relies on
// this check as well: true means that the callback is set and the session is filled.
bool RunHistoryModel::showsRecordingButton() const {
  const auto& model = panel_.viewModel();
  const auto& run = model.selectedRun.value();
  const auto& session = model.selectedCaptureSession.value();
  return viewCapture_ && run && run->captureSessionId && session && session->id == *run->captureSessionId;
}

// Counts the incidents of the run itself and not healingRows_, so the number does not depend on
// when the rows were rebuilt.
int RunHistoryModel::healingIncidentCount() const {
  const auto& run = panel_.viewModel().selectedRun.value();
  return run ? static_cast<int>(run->healingIncidents.size()) : 0;
}

// Keeps healingRows_ in step with the selected run. The rows hold state of their own, such as an
// open confirmation or a finished promotion, so they are replaced only when they no longer fit the
// run.
void RunHistoryModel::rebuildHealingRows() {
  const auto& run = panel_.viewModel().selectedRun.value();
  std::optional<base::Uuid> id = run ? std::optional(run->id) : std::nullopt;
  // The same run with the same number of incidents keeps its rows. With two rows held, a new
  // announcement of that run with two incidents returns here, while one with three falls through
  // and makes three fresh rows. Without a run the test fails, so the rows are cleared below.
  if (id == healingRun_ && run && healingRows_.size() == run->healingIncidents.size()) return;
  healingRun_ = id;
  healingRows_.clear();
  if (run) healingRows_ = history::healingIncidentRows(*run, healing_);
}

// Bounds check for indexes that come from QML, where a click may arrive after the rows have
// changed. Null means there is no such row. The pointer stays owned by healingRows_ and lasts
// until the next rebuild, so callers must not keep it.
history::HealingIncidentRow* RunHistoryModel::healingRow(int row) const {
  if (row < 0 || row >= static_cast<int>(healingRows_.size())) return nullptr;
  return healingRows_[static_cast<std::size_t>(row)].get();
}

// Copies the current state of each row into a view row. showsPromoteButton() is asked on every
// read, which is why emitting healingChanged is enough to refresh the offer without rebuilding
// anything.
QVariantList RunHistoryModel::healingRows() const {
  std::vector<HealingIncidentRowView> rows;
  for (const auto& incident : healingRows_) {
    QColor tint(systemColour(incident->colour()));
    // The background is the row's own colour at a tenth of full opacity.
    tint.setAlphaF(0.1f);
    auto& row = rows.emplace_back();
    row.symbol = qs(incident->symbol());
    row.colour = systemColour(incident->colour());
    // HexArgb writes the alpha into the string; the default format of name() leaves it out and the
    // background would come out solid.
    row.background = tint.name(QColor::HexArgb);
    row.title = QString::fromStdString(incident->title());
    row.outcome = QString::fromStdString(incident->outcomeText());
    row.promotable = incident->showsPromoteButton();
    row.succeeded = incident->promotionSucceeded;
    row.confirming = incident->showPromoteConfirmation;
    row.confirmation = QString::fromStdString(incident->confirmationMessage().value_or(""));
    row.failed = incident->showPromotionError;
    row.errorMessage = QString::fromStdString(incident->promotionErrorMessage);
  }
  return rowList(rows);
}

// The choice without a status stands for all of them and gets an empty value, which chooseStatus()
// turns back into no filter. The other values are the raw status names that it compares with.
QVariantList RunHistoryModel::statusChoices() const {
  QVariantList choices;
  for (const auto& status : history::RunHistoryPanel::statusChoices()) {
    if (!status)
      choices.push_back(QVariantMap{{"value", QString()}, {"label", qs(history::RunHistoryTexts::allStatuses)}});
    else
      choices.push_back(QVariantMap{{"value", qs(core::rawValue(*status))}, {"label", qs(history::look(*status).name)}});
  }
  return choices;
}

// The signal is what makes QML read healingRows again, so these four row methods emit it
// themselves after touching a row. An index without a row changes nothing and costs one extra
// read.
void RunHistoryModel::requestPromotion(int row) {
  if (auto* found = healingRow(row)) found->requestPromotion();
  emit healingChanged();
}

void RunHistoryModel::cancelPromotion(int row) {
  if (auto* found = healingRow(row)) found->showPromoteConfirmation = false;
  emit healingChanged();
}

void RunHistoryModel::confirmPromotion(int row) {
  if (auto* found = healingRow(row)) {
    // The confirmation is lowered before the promotion starts, so the row no longer counts as
    // waiting for an answer while that call runs.
    found->showPromoteConfirmation = false;
    found->confirmPromotion();
  }
  emit healingChanged();
}

void RunHistoryModel::dismissPromotionError(int row) {
  if (auto* found = healingRow(row)) found->showPromotionError = false;
  emit healingChanged();
}

// Gives the same strings as the values in statusChoices(), so QML can find the current choice by
// comparing them.
QString RunHistoryModel::statusFilter() const {
  const auto& status = panel_.viewModel().filterStatus.value();
  return status ? qs(core::rawValue(*status)) : QString();
}

// These two strings must stay the same as those choosePlatform() compares with, capitals included;
// otherwise the shown filter and the chosen one would not match.
QString RunHistoryModel::platformFilter() const {
  const auto& platform = panel_.viewModel().filterPlatform.value();
  if (!platform) return {};
  return *platform == history::TargetPlatform::android ? QStringLiteral("android") : QStringLiteral("iOS");
}

// The id comes from a list row as text. Text that is no id, or an id that has left the list, does
// nothing.
void RunHistoryModel::selectRun(const QString& runId) {
  auto id = uuidOf(runId);
  if (!id) return;
  // run refers into the observable's list, which selecting may cause to change; returning with the
  // call means the loop never goes on over it.
  for (const auto& run : panel_.viewModel().runs.value())
    if (run.id == *id) return panel_.viewModel().selectRun(run);
}

void RunHistoryModel::toggleFailureReason(const QString& stepResultId) {
  if (auto id = uuidOf(stepResultId)) panel_.viewModel().toggleFailureReason(*id);
}

// Finds the status by its raw name among the offered choices and emits nothing itself:
// filtersChanged comes from the subscription to the filter.
void RunHistoryModel::chooseStatus(const QString& status) {
  if (status.isEmpty()) return panel_.chooseStatus(std::nullopt);
  for (const auto& choice : history::RunHistoryPanel::statusChoices())
    if (choice && status == qs(core::rawValue(*choice))) return panel_.chooseStatus(choice);
}

void RunHistoryModel::choosePlatform(const QString& platform) {
  if (platform.isEmpty()) return panel_.choosePlatform(std::nullopt);
  if (platform == QLatin1String("android")) return panel_.choosePlatform(history::TargetPlatform::android);
  if (platform == QLatin1String("iOS")) return panel_.choosePlatform(history::TargetPlatform::iOS);
}

// The confirmation flag has no subscription in the constructor, so the three reset methods
// announce it by hand after the panel has changed it.
void RunHistoryModel::requestReset() {
  panel_.requestReset();
  emit resetChanged();
}

void RunHistoryModel::cancelReset() {
  panel_.showResetConfirmation = false;
  emit resetChanged();
}

void RunHistoryModel::confirmReset() {
  panel_.confirmReset();
  emit resetChanged();
}

// Checks the button's condition again, since the selection may have changed since QML last read
// it. Both the session and the callback used below depend on this check.
void RunHistoryModel::viewRecording() {
  if (!showsRecordingButton()) return;
  // A copy, because a reference into the view model would depend on a panel that the callback
  // closes.
  auto session = *panel_.viewModel().selectedCaptureSession.value();  // the call ends this panel
  viewCapture_(session);
}

// --- Test analytics ------------------------------------------------------------------------

TestAnalyticsModel::TestAnalyticsModel(model::TestPtr test, std::filesystem::path projectPath,
                                       std::function<base::Date()> now, history::TestAnalyticsScreen::Actions actions,
                                       QObject* parent)
    : QObject(parent), test_(test), screen_(std::move(test), std::move(projectPath), std::move(now), std::move(actions)) {
  // The charts, cards and axes are worked out of the runs and the analytics, so one signal serves
  // both; costs have their own, so their arrival does not redraw the charts.
  auto figures = [this](const auto&) { emit figuresChanged(); };
  subscriptions_.push_back(screen_.viewModel().runs.subscribe(figures));
  subscriptions_.push_back(screen_.viewModel().analytics.subscribe(figures));
  subscriptions_.push_back(screen_.costAnalytics.subscribe([this](const auto&) { emit costChanged(); }));
}

TestAnalyticsModel::~TestAnalyticsModel() = default;

// An absent subtitle becomes an empty string, so QML needs no test for a missing value.
QVariantList TestAnalyticsModel::summaryCards() const {
  std::vector<AnalyticsCardRow> cards;
  for (const auto& card : screen_.summaryCards()) {
    auto& row = cards.emplace_back();
    row.title = QString::fromStdString(card.title);
    row.value = QString::fromStdString(card.value);
    row.icon = QString::fromStdString(card.icon);
    row.colour = systemColour(card.colour);
    row.subtitle = QString::fromStdString(card.subtitle.value_or(""));
  }
  return rowList(cards);
}

// The points are worked out from the current runs on each read and not stored, so they cannot lag
// behind the run list.
QVariantList TestAnalyticsModel::passRatePoints() const {
  std::vector<PassRatePointRow> points;
  for (const auto& point : history::TestAnalyticsScreen::passRatePoints(screen_.viewModel().runs.value())) {
    auto& row = points.emplace_back();
    row.index = point.index;
    row.passRate = point.passRate;
  }
  return rowList(points);
}

QVariantList TestAnalyticsModel::durationPoints() const {
  std::vector<DurationPointRow> points;
  for (const auto& point : history::TestAnalyticsScreen::durationPoints(screen_.viewModel().runs.value())) {
    auto& row = points.emplace_back();
    row.index = point.index;
    row.duration = point.duration;
    row.passed = point.passed;
  }
  return rowList(points);
}

namespace {
// Pairs each axis mark with its text. The label function receives the mark as a double, so one
// helper serves percentages, seconds and run numbers.
template <typename Label>
QVariantList axisRows(const std::vector<double>& values, Label label) {
  std::vector<AxisValueRow> rows;
  for (const double value : values) {
    auto& row = rows.emplace_back();
    row.value = value;
    row.label = QString::fromStdString(label(value));
  }
  return rowList(rows);
}
}  // namespace

// The range is fixed from 0 to 1 whatever the runs hold, so charts of different tests can be
// compared by eye.
QVariantList TestAnalyticsModel::passRateAxis() const {
  return axisRows(history::automaticAxisValues(0, 1, 0, true), history::analytics_texts::passRateAxisLabel);
}

QVariantList TestAnalyticsModel::durationAxis() const {
  // Starting from 0 covers a test without runs. Runs of 0.4 and 0.7 seconds give 0.7, which is
  // raised to 1 below, while runs of 12 and 48 seconds give 48.
  double longest = 0;
  for (const auto& point : history::TestAnalyticsScreen::durationPoints(screen_.viewModel().runs.value()))
    longest = std::max(longest, point.duration);
  // A second is the finest step: the labels read whole seconds.
  return axisRows(history::automaticAxisValues(0, std::max(longest, 1.0), 1, true), history::analytics_texts::durationAxisLabel);
}

QVariantList TestAnalyticsModel::runAxis() const {
  // Marks count runs from 1. The label goes through an integer because to_string on a double would
  // write 5 as 5.000000.
  const auto runs = static_cast<double>(screen_.viewModel().runs.value().size());
  return axisRows(history::automaticAxisValues(1, runs, 1, false),
                  [](double run) { return std::to_string(static_cast<long long>(run)); });
}

QVariantList TestAnalyticsModel::indicators() const {
  std::vector<ReliabilityIndicatorRow> list;
  for (const auto& indicator : screen_.reliabilityIndicators()) {
    auto& row = list.emplace_back();
    row.label = QString::fromStdString(indicator.label);
    row.value = QString::fromStdString(indicator.value);
    // An empty string tells QML that the indicator has no colour of its own; passing a missing
    // name to systemColour() would give white instead.
    row.colour = indicator.colour ? systemColour(*indicator.colour) : QString();
    row.tooltip = QString::fromStdString(indicator.tooltip.value_or(""));
  }
  return rowList(list);
}

CostSectionView TestAnalyticsModel::costSection() const { return testCostSection(screen_.costAnalytics.value()); }

void TestAnalyticsModel::requestReset() {
  screen_.requestReset();
  emit resetChanged();
}

void TestAnalyticsModel::cancelReset() {
  screen_.cancelReset();
  emit resetChanged();
}

// The flag, the figures and the costs are announced whether or not the subscriptions have already
// reported a change. The panel goes first, so the getters read its new state.
void TestAnalyticsModel::confirmReset() {
  screen_.confirmReset();
  // The history is gone: the figures and the costs are read again as well.
  emit resetChanged();
  emit figuresChanged();
  emit costChanged();
}

// --- The overlays --------------------------------------------------------------------------

// --- Project analytics ---------------------------------------------------------------------

ProjectAnalyticsModel::ProjectAnalyticsModel(std::vector<model::TestPtr> tests, std::filesystem::path projectPath,
                                             std::function<base::Date()> now,
                                             history::AggregateAnalyticsPanel::Actions actions, QObject* parent)
    : QObject(parent), panel_(std::move(tests), std::move(projectPath), std::move(now), std::move(actions)) {
  // Cards, pills, bars and recent runs draw on these four observables, so a change in any of them
  // refreshes all the figures together.
  auto figures = [this](const auto&) { emit figuresChanged(); };
  auto& model = panel_.viewModel();
  subscriptions_.push_back(model.totalRuns.subscribe(figures));
  subscriptions_.push_back(model.noDataTests.subscribe(figures));
  subscriptions_.push_back(model.testStats.subscribe(figures));
  subscriptions_.push_back(model.recentRuns.subscribe(figures));
  subscriptions_.push_back(model.costAnalytics.subscribe([this](const auto&) { emit costChanged(); }));
}

ProjectAnalyticsModel::~ProjectAnalyticsModel() = default;

QVariantList ProjectAnalyticsModel::cards() const {
  std::vector<AnalyticsCardRow> list;
  for (const auto& card : panel_.cards()) {
    auto& row = list.emplace_back();
    row.title = QString::fromStdString(card.title);
    row.value = QString::fromStdString(card.value);
    row.icon = QString::fromStdString(card.icon);
    row.colour = systemColour(card.colour);
  }
  return rowList(list);
}

QVariantList ProjectAnalyticsModel::pills() const {
  std::vector<HealthPillRow> list;
  for (const auto& pill : panel_.pills()) {
    auto& row = list.emplace_back();
    row.label = QString::fromStdString(pill.label);
    row.count = pill.count;
    row.colour = systemColour(pill.colour);
  }
  return rowList(list);
}

// Carries the pass rate twice: as a fraction for the length of the bar and as rounded text beside
// it.
QVariantList ProjectAnalyticsModel::passRateRows() const {
  std::vector<PassRateRow> list;
  for (const auto& stat : panel_.passRateRows()) {
    char percent[32];
    // Rounds to whole percent for display only. Two passes in three runs give 0.667 and the text
    // 67%, and 0.996 reads 100% while the bar still gets 0.996.
    std::snprintf(percent, sizeof percent, "%.0f%%", stat.passRate * 100);
    auto& row = list.emplace_back();
    row.name = QString::fromStdString(stat.testName);
    row.passRate = stat.passRate;
    row.percent = QString::fromLatin1(percent);
    row.runs = QString::number(stat.runCount) + QStringLiteral(" runs");
    row.colour = systemColour(history::passRateColourName(stat.passRate));
  }
  return rowList(list);
}

QVariantList ProjectAnalyticsModel::recentRows() const {
  std::vector<RecentRunRow> list;
  for (const auto& recent : panel_.recentRows()) {
    auto& row = list.emplace_back();
    row.colour = systemColour(recent.statusColour);
    row.name = QString::fromStdString(recent.testName);
    row.time = QString::fromStdString(recent.relativeTime);
    row.duration = QString::fromStdString(recent.duration);
  }
  return rowList(list);
}

CostSectionView ProjectAnalyticsModel::costSection() const {
  return suiteCostSection(panel_.viewModel().costAnalytics.value());
}

QString ProjectAnalyticsModel::resetTitle() const { return qs(history::AggregateAnalyticsPanel::kResetTitle); }
QString ProjectAnalyticsModel::resetMessage() const { return qs(history::AggregateAnalyticsPanel::kResetMessage); }
QString ProjectAnalyticsModel::resetTooltip() const { return qs(history::AggregateAnalyticsPanel::kResetTooltip); }

// The index refers to the rows in the order of passRateRows(), which are asked for again here; one
// that no longer fits is ignored. rows is a local copy, so the row handed over outlives a panel
// that closes during the call.
void ProjectAnalyticsModel::selectTest(int row) {
  auto rows = panel_.passRateRows();
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  panel_.selectTest(rows[static_cast<std::size_t>(row)]);  // may end this panel
}

// As in the other models, the reset flag is a plain member of the panel and QML learns of it
// through this signal alone.
void ProjectAnalyticsModel::requestReset() {
  panel_.requestReset();
  emit resetChanged();
}

void ProjectAnalyticsModel::cancelReset() {
  panel_.cancelReset();
  emit resetChanged();
}

void ProjectAnalyticsModel::confirmReset() {
  panel_.confirmReset();
  // The history is gone: the figures and the costs are read again as well.
  emit resetChanged();
  emit figuresChanged();
  emit costChanged();
}

// --- The overlays --------------------------------------------------------------------------

EditorOverlaysModel::EditorOverlaysModel(EditorOverlaySeams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)) {
  // The banner and the suite sheets are constant properties, so they are made here, before QML can
  // read them, and are not replaced later. Without their seam they stay null.
  if (seams_.lowDiskShedActive) lowDiskBanner_ = std::make_unique<LowDiskBanner>(*seams_.lowDiskShedActive);
  if (seams_.suites) suiteSheets_ = std::make_unique<SuiteSheetsModel>(*seams_.suites, seams_.tests, seams_.deleteTest, seams_.trackView);
  // A row offers its promotion only while the editor's tests allow it: a run's scaffold steps,
  // branch steps given elsewhere or the test's deletion take the offer away, so every change of
  // the editor redraws the rows.
  if (seams_.editorChanges)
    editorChanges_ = seams_.editorChanges->subscribe([this](const auto&) {
      // Only the signal is needed: the rows keep their state and work out their offer again when
      // QML reads them.
      if (runHistory_) emit runHistory_->healingChanged();
    });
}

void EditorOverlaysModel::closeWhenScreenLeaves(base::Observable<std::uint64_t>& departures) {
  // Holds one subscription; a second call would replace the first. The close methods accept an
  // overlay that is not open, so no check is needed for them, while the suite sheets may be null
  // and are closed but kept.
  screenDepartures_ = departures.subscribe([this](const std::uint64_t&) {
    closePlayback();
    closeRunHistory();
    closeTestAnalytics();
    closeProjectAnalytics();
    closeSuiteAnalytics();
    if (suiteSheets_) suiteSheets_->close();
  });
}

void EditorOverlaysModel::openSuiteAnalytics(const QString& suiteId) {
  auto id = uuidOf(suiteId);
  // Suite and folder are looked up before anything is touched, so an unknown id or a closed
  // project leaves the analytics already shown in place.
  auto suite = id && seams_.suites ? seams_.suites->suite(*id) : std::nullopt;
  auto folder = seams_.projectFolder ? seams_.projectFolder() : std::nullopt;
  if (!suite || !folder) return;
  // A model being replaced is not parked for its view as a closed one is. The pointer is null
  // until the new model is stored, and the signal goes out only after that.
  drop(suiteAnalytics_);
  // A dropped or parked panel may still run its callbacks after this object is gone. QPointer
  // turns null when its object is destroyed, so they test it first.
  QPointer<EditorOverlaysModel> self(this);
  suites::SuiteAnalyticsPanel::Actions actions;
  actions.onClose = [self] {
    if (self) self->closeSuiteAnalytics();
  };
  // Two writes: the suite's analytics go, the chosen test's come.
  actions.onSelectTest = [self](const model::TestPtr& test) {
    if (!self) return;
    // Closing parks the panel and does not destroy it, so this callback, which that panel is
    // running, and its test argument remain valid for the next step.
    self->closeSuiteAnalytics();
    // The test is looked up again by its id; if the project no longer has it, the suite's
    // analytics close and nothing takes their place.
    self->openTestAnalytics(QString::fromStdString(test->id().string()));
  };
  actions.resetSuiteData = seams_.resetSuiteData;
  actions.trackView = seams_.trackView;
  actions.costFigures = seams_.costFigures;
  auto tests = seams_.tests ? seams_.tests() : std::vector<model::TestPtr>{};
  auto panel = std::make_unique<SuiteAnalyticsModel>(*seams_.suites, *suite, std::move(tests), *folder, seams_.now,
                                                     std::move(actions));
  // The panel has appeared before it is stored and announced, so the first read by QML finds it
  // started.
  panel->appear();
  suiteAnalytics_ = std::move(panel);
  emit suiteAnalyticsChanged();
}

void EditorOverlaysModel::openProjectAnalytics() {
  auto folder = seams_.projectFolder ? seams_.projectFolder() : std::nullopt;
  if (!folder) return;
  drop(projectAnalytics_);
  QPointer<EditorOverlaysModel> self(this);
  history::AggregateAnalyticsPanel::Actions actions;
  actions.onClose = [self] {
    if (self) self->closeProjectAnalytics();
  };
  // Two writes: the project's analytics go, the chosen test's come.
  actions.onSelectTest = [self](const model::TestPtr& test) {
    if (!self) return;
    self->closeProjectAnalytics();
    self->openTestAnalytics(QString::fromStdString(test->id().string()));
  };
  actions.resetProjectData = seams_.resetProjectData;
  actions.trackView = seams_.trackView;
  actions.costFigures = seams_.costFigures;
  // Falls back in order: the tests the editor lists, then all tests of the project, then an empty
  // list. A filter in the editor therefore narrows these analytics too.
  auto tests = seams_.listedTests ? seams_.listedTests() : seams_.tests ? seams_.tests() : std::vector<model::TestPtr>{};
  projectAnalytics_ = std::make_unique<ProjectAnalyticsModel>(std::move(tests), *folder, seams_.now, std::move(actions));
  projectAnalytics_->appear();
  emit projectAnalyticsChanged();
}

// Moves the model into leaving_ and so leaves the overlay's pointer null. Model must be a complete
// type derived from QObject, whose virtual destructor lets the list own different models.
template <class Model>
void EditorOverlaysModel::leave(std::unique_ptr<Model>& model) {
  if (!model) return;
  leaving_.push_back(std::move(model));
  // A view gives its model back as soon as it has left, a fifth of a second later; one that never
  // does (its screen went first) costs no more than one model of each overlay.
  constexpr std::size_t kMostLeaving = 5;
  // Checked after adding: a sixth parked model makes the size 6, the oldest is freed and five
  // remain. The newest, whose view is most likely still moving, is kept.
  if (leaving_.size() > kMostLeaving) {
    leaving_.front().release()->deleteLater();
    leaving_.erase(leaving_.begin());
  }
}

// Compares addresses and does not read through the argument. A null pointer, a model still open,
// or one already given back matches nothing in leaving_, so a repeated call is harmless.
void EditorOverlaysModel::release(QObject* model) {
  auto found = std::find_if(leaving_.begin(), leaving_.end(), [model](const auto& kept) { return kept.get() == model; });
  if (found == leaving_.end()) return;
  // The pointer is emptied before the erase, which would otherwise delete the model at once while
  // QML may still be calling from it.
  found->release()->deleteLater();
  leaving_.erase(found);
}

// The signal goes out even when nothing was open; QML then reads null again.
void EditorOverlaysModel::closeProjectAnalytics() {
  leave(projectAnalytics_);
  emit projectAnalyticsChanged();
}

void EditorOverlaysModel::closeSuiteAnalytics() {
  leave(suiteAnalytics_);
  emit suiteAnalyticsChanged();
}

// Defined here because the header only forward-declares some of the owned models, and unique_ptr
// needs their full types to delete them.
EditorOverlaysModel::~EditorOverlaysModel() = default;

// Null stands for all three failures: text that is no id, no source of tests, and an id no test
// has. The list is fetched on each call, so a deleted test is not found.
model::TestPtr EditorOverlaysModel::testWithId(const QString& id) const {
  auto uuid = uuidOf(id);
  if (!uuid || !seams_.tests) return nullptr;
  for (const auto& test : seams_.tests())
    if (test->id() == *uuid) return test;
  return nullptr;
}

QString EditorOverlaysModel::firstTestId() const {
  auto tests = seams_.tests ? seams_.tests() : std::vector<model::TestPtr>{};
  return tests.empty() ? QString() : QString::fromStdString(tests.front()->id().string());
}

void EditorOverlaysModel::openRunHistory(const QString& testId) {
  auto test = testWithId(testId);
  auto folder = seams_.projectFolder ? seams_.projectFolder() : std::nullopt;
  // The storage is dereferenced below, so this overlay needs it as well as the test and the
  // folder; the test analytics do without it.
  if (!test || !folder || !seams_.storage) return;
  drop(runHistory_);
  QPointer<EditorOverlaysModel> self(this);
  // The actions are filled by position: first what closes the panel, then the reset.
  history::RunHistoryPanel::Actions actions{[self] {
                                              if (self) self->closeRunHistory();
                                            },
                                            seams_.resetTestData};
  // Copies the two functions instead of capturing this object, so a healing row does not depend on
  // it. It is the function that is passed on, not a list of tests taken now.
  history::IncidentServices healing = [tests = seams_.tests, save = seams_.saveTestWithId](
                                          const healing::SelfHealingIncidentRecord& record) {
    return history::promotionServices(record, tests, save);
  };
  runHistory_ = std::make_unique<RunHistoryModel>(
      *seams_.storage, test, *folder, seams_.now, std::move(actions),
      [self](const capture::CaptureSession& session) {
        if (self) self->viewCapture(session);
      },
      std::move(healing));
  runHistory_->appear();
  emit runHistoryChanged();
}

void EditorOverlaysModel::openTestAnalytics(const QString& testId) {
  auto test = testWithId(testId);
  auto folder = seams_.projectFolder ? seams_.projectFolder() : std::nullopt;
  if (!test || !folder) return;
  drop(testAnalytics_);
  QPointer<EditorOverlaysModel> self(this);
  history::TestAnalyticsScreen::Actions actions{[self] {
                                                  if (self) self->closeTestAnalytics();
                                                },
                                                seams_.resetTestData, seams_.trackView, seams_.costFigures};
  testAnalytics_ = std::make_unique<TestAnalyticsModel>(test, *folder, seams_.now, std::move(actions));
  testAnalytics_->appear();
  emit testAnalyticsChanged();
}

void EditorOverlaysModel::closeRunHistory() {
  leave(runHistory_);
  emit runHistoryChanged();
}

void EditorOverlaysModel::closeTestAnalytics() {
  leave(testAnalytics_);
  emit testAnalyticsChanged();
}

void EditorOverlaysModel::closePlayback() {
  leave(playback_);
  emit playbackChanged();
}

// Only the test is required here. The folder goes to the search as an optional, and without a
// session the overlays stay as they are.
void EditorOverlaysModel::openRecording(const QString& testId) {
  auto test = testWithId(testId);
  auto folder = seams_.projectFolder ? seams_.projectFolder() : std::nullopt;
  if (!test) return;
  if (auto session = capture::latestCaptureSession(test->id(), folder)) viewCapture(*session);
}

// Also reached from the run history's own viewRecording(), which is still running; parking that
// model instead of deleting it lets the call return.
void EditorOverlaysModel::viewCapture(const capture::CaptureSession& session) {
  // Two writes in one update: the history goes, the playback of that capture comes.
  leave(runHistory_);
  drop(playback_);
  auto folder = seams_.projectFolder ? seams_.projectFolder() : std::nullopt;
  // Without an open project no playback is made, yet the history has closed and the old playback
  // is gone, so both signals below are still due.
  if (folder) {
    QPointer<EditorOverlaysModel> self(this);
    playback_ = std::make_unique<CapturePlaybackPanel>(session, *folder, [self] {
      if (self) self->closePlayback();
    });
  }
  // Both signals wait until both pointers are final, so a binding that reads the two overlays
  // never sees the history still open beside the new playback.
  emit runHistoryChanged();
  emit playbackChanged();
}

}  // namespace quarnel::ui::qt
