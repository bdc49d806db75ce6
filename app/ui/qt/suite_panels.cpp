/*
 * Turns the Qt-free suite panel and dialogs into strings, maps and lists that QML can bind to.
 * Getters work out their values from the current state at each read, and changed() is the one
 * signal that makes QML read them again, whether a subscription or a user action caused it. The
 * sheets model keeps at most one dialog open: opening one drops the other, and closing drops both.
 */
#include "app/ui/qt/suite_panels.hpp"

#include <QColor>
#include <utility>

#include "app/ui/qt/cost_panels.hpp"
#include "app/ui/qt/history_panels.hpp"

namespace quarnel::ui::qt {

namespace {

using suites::Tint;

// Covers the colours that systemColour is asked for. The ones tintColour settles itself give an
// empty name, and with no default case a compiler can warn when a new colour is left out.
std::string_view colourName(Tint::Colour colour) {
  switch (colour) {
    case Tint::Colour::gray: return "gray";
    case Tint::Colour::green: return "green";
    case Tint::Colour::orange: return "orange";
    case Tint::Colour::red: return "red";
    case Tint::Colour::purple: return "purple";
    case Tint::Colour::blue: return "blue";
    case Tint::Colour::secondary: return "secondary";
    case Tint::Colour::suite:
    case Tint::Colour::white:
    case Tint::Colour::clear:
    case Tint::Colour::black: break;
  }
  return "";
}

}  // namespace

// The result is "#AARRGGBB", alpha first as QML expects: black at opacity 0.5 becomes "#80000000".
QString tintColour(const Tint& tint, const std::string& suiteHex) {
  QColor colour;
  switch (tint.colour) {
    case Tint::Colour::suite: colour = QColor(QString::fromStdString(suiteHex)); break;
    case Tint::Colour::white: colour = Qt::white; break;
    // Returns early, so the tint's opacity plays no part here.
    case Tint::Colour::clear: return QStringLiteral("transparent");
    case Tint::Colour::black: colour = Qt::black; break;
    default: colour = QColor(systemColour(colourName(tint.colour))); break;
  }
  colour.setAlphaF(static_cast<float>(tint.opacity));
  return colour.name(QColor::HexArgb);
}

// --- Suite analytics -----------------------------------------------------------------------

SuiteAnalyticsModel::SuiteAnalyticsModel(const suites::SuiteService& suites, suites::Suite suite,
                                         std::vector<model::TestPtr> tests, std::filesystem::path projectPath,
                                         std::function<base::Date()> now, suites::SuiteAnalyticsPanel::Actions actions,
                                         QObject* parent)
    : QObject(parent),
      panel_(suites, std::move(suite), std::move(tests), std::move(projectPath), std::move(now), std::move(actions)) {
  // Generic because the observables carry different types; the value is ignored, as the getters
  // read it afresh.
  auto notify = [this](const auto&) { emit changed(); };
  auto& model = panel_.viewModel();
  subscriptions_.push_back(model.testStats.subscribe(notify));
  subscriptions_.push_back(model.recentRuns.subscribe(notify));
  subscriptions_.push_back(model.totalRuns.subscribe(notify));
  subscriptions_.push_back(model.testCount.subscribe(notify));
  subscriptions_.push_back(model.costAnalytics.subscribe(notify));
}

SuiteAnalyticsModel::~SuiteAnalyticsModel() = default;

QVariantMap SuiteAnalyticsModel::costSection() const { return suiteCostSection(panel_.viewModel().costAnalytics.value()); }

QVariantList SuiteAnalyticsModel::statCards() const {
  QVariantList cards;
  for (const auto& card : panel_.statCards())
    cards.push_back(QVariantMap{{"title", QString::fromStdString(card.title)},
                                {"value", QString::fromStdString(card.value)},
                                {"icon", QString::fromStdString(card.icon)},
                                {"colour", tintColour(card.tint, panel_.suite().colorHex)}});
  return cards;
}

// The rows follow sortedTestStats(), the order selectTest counts in; sorting only one of them
// differently would open the wrong test.
QVariantList SuiteAnalyticsModel::testRows() const {
  QVariantList rows;
  for (const auto& stat : panel_.sortedTestStats())
    rows.push_back(QVariantMap{{"testId", QString::fromStdString(stat.testId.string())},
                               {"name", QString::fromStdString(stat.testName)},
                               {"passRate", QString::fromStdString(suites::percentText(stat.passRate))},
                               {"runs", stat.runCount},
                               {"colour", tintColour({suites::passRateColour(stat.passRate), 1}, "")}});
  return rows;
}

QVariantList SuiteAnalyticsModel::recentRuns() const {
  QVariantList rows;
  for (const auto& row : panel_.recentRunRows())
    rows.push_back(QVariantMap{{"colour", tintColour({row.statusColour, 1}, panel_.suite().colorHex)},
                               {"name", QString::fromStdString(row.testName)},
                               {"time", QString::fromStdString(row.relativeTime)},
                               {"duration", QString::fromStdString(row.duration)}});
  return rows;
}

void SuiteAnalyticsModel::selectTest(int row) {
  auto stats = panel_.sortedTestStats();
  // An index outside the current list is ignored, for instance one from a row that has since gone.
  if (row < 0 || row >= static_cast<int>(stats.size())) return;
  panel_.selectTest(stats[static_cast<std::size_t>(row)]);  // may end this panel
}

// --- Suite dialogs -------------------------------------------------------------------------

SuiteSheetsModel::SuiteSheetsModel(suites::SuiteService& suites, std::function<std::vector<model::TestPtr>()> tests,
                                   std::function<void(const model::TestPtr&)> deleteTest,
                                   std::function<void(std::string_view)> trackView, QObject* parent)
    : QObject(parent),
      suites_(suites),
      tests_(std::move(tests)),
      deleteTest_(std::move(deleteTest)),
      trackView_(std::move(trackView)) {
  // The parent picker's entries and label are built from the suites, so a change to the list must
  // refresh an open sheet.
  auto notify = [this](const auto&) { emit changed(); };
  subscriptions_.push_back(suites_.suitesList.subscribe(notify));
}

SuiteSheetsModel::~SuiteSheetsModel() = default;

QString SuiteSheetsModel::sheet() const {
  if (create_) return QStringLiteral("create");
  if (delete_) return QStringLiteral("delete");
  return {};
}

QString SuiteSheetsModel::name() const { return create_ ? QString::fromStdString(create_->suiteName) : QString(); }

void SuiteSheetsModel::setName(const QString& name) {
  // An unchanged name emits nothing, which keeps a text field bound both ways from echoing its own
  // edits.
  if (!create_ || create_->suiteName == name.toStdString()) return;
  create_->suiteName = name.toStdString();
  emit changed();
}

bool SuiteSheetsModel::canCreate() const { return create_ && create_->canCreate(); }
QString SuiteSheetsModel::previewText() const { return create_ ? QString::fromStdString(create_->previewText()) : QString(); }

QString SuiteSheetsModel::primaryColour() const {
  // Grey stands in both when no form is open and when the form gives no button colour.
  auto hex = create_ ? create_->primaryButtonHex() : std::nullopt;
  return hex ? QString::fromStdString(*hex) : systemColour("gray");
}

QVariantList SuiteSheetsModel::swatches() const {
  QVariantList list;
  if (!create_) return list;
  int index = 0;
  // The index comes back through chooseSwatch as a position in kAllSuiteColors, so the form must
  // list its swatches in that same order.
  for (const auto& swatch : create_->swatches())
    list.push_back(QVariantMap{{"hex", QString::fromStdString(swatch.hex)},
                               {"help", QString::fromStdString(swatch.help)},
                               {"selected", swatch.selected},
                               {"index", index++}});
  return list;
}

QVariantList SuiteSheetsModel::parentEntries() const {
  QVariantList list;
  if (!create_) return list;
  suites::SuiteParentPicker picker(suites_, std::nullopt);
  const bool divider = picker.hasDivider();
  bool first = true;
  for (const auto& entry : picker.entries(create_->selectedParentId)) {
    // An entry without a parent carries an empty parentId, which chooseParent turns back into no
    // parent. Only the first entry can carry the divider flag.
    list.push_back(QVariantMap{{"parentId", entry.parentId ? QString::fromStdString(entry.parentId->string()) : QString()},
                               {"title", QString::fromStdString(entry.title)},
                               {"colour", QString::fromStdString(entry.colorHex.value_or(""))},
                               {"checked", entry.checked},
                               {"divider", first && divider}});
    first = false;
  }
  return list;
}

QString SuiteSheetsModel::parentLabel() const {
  if (!create_) return {};
  return QString::fromStdString(suites::SuiteParentPicker(suites_, std::nullopt).label(create_->selectedParentId).text);
}

QString SuiteSheetsModel::deleteSuiteName() const { return deleting_ ? QString::fromStdString(deleting_->name) : QString(); }
QString SuiteSheetsModel::deleteCountText() const { return delete_ ? QString::fromStdString(delete_->countText()) : QString(); }
bool SuiteSheetsModel::showsDeleteTestsToggle() const { return delete_ && delete_->showsDeleteTestsToggle(); }
bool SuiteSheetsModel::deleteTests() const { return delete_ && delete_->deleteTests; }

void SuiteSheetsModel::setDeleteTests(bool on) {
  if (!delete_ || delete_->deleteTests == on) return;
  delete_->deleteTests = on;
  emit changed();
}

QString SuiteSheetsModel::toggleDetailText() const {
  return delete_ ? QString::fromStdString(delete_->toggleDetailText()) : QString();
}
QString SuiteSheetsModel::confirmTitle() const { return delete_ ? QString::fromStdString(delete_->confirmTitle()) : QString(); }

double SuiteSheetsModel::sheetWidth() const {
  // With no sheet open the width is still the delete sheet's, while the height falls to 0.
  if (create_) return suites::CreateSuiteForm::kWidth;
  return suites::DeleteSuiteConfirmation::kWidth;
}
double SuiteSheetsModel::sheetHeight() const {
  if (create_) return suites::CreateSuiteForm::kHeight;
  return delete_ ? delete_->height() : 0;
}

void SuiteSheetsModel::showCreate() {
  delete_.reset();
  deleting_.reset();
  // Makes a fresh form even when one is already open, so earlier input is dropped.
  create_.emplace();
  // Calling an empty std::function throws, so a missing tracker is replaced by one that does
  // nothing.
  create_->onAppear(suites_, trackView_ ? trackView_ : std::function<void(std::string_view)>([](std::string_view) {}));
  emit changed();
}

void SuiteSheetsModel::showDelete(const QString& suiteId) {
  auto id = base::Uuid::parse(suiteId.toStdString());
  auto suite = id ? suites_.suite(*id) : std::nullopt;
  // An unreadable id or an unknown suite leaves the sheet that is open as it was, without a
  // signal.
  if (!suite) return;
  create_.reset();
  deleting_ = suite;
  // The test count is taken once, at opening; confirmDelete asks for the tests again.
  delete_.emplace(*suite, suites::deleteSheetTestCount(suites_, suite->id, tests_ ? tests_() : std::vector<model::TestPtr>{}));
  emit changed();
}

void SuiteSheetsModel::close() {
  create_.reset();
  delete_.reset();
  deleting_.reset();
  emit changed();
}

void SuiteSheetsModel::chooseSwatch(int index) {
  // The index comes from QML, so it is checked before it is used on the array.
  if (!create_ || index < 0 || index >= static_cast<int>(suites::kAllSuiteColors.size())) return;
  create_->selectedColor = suites::kAllSuiteColors[static_cast<std::size_t>(index)];
  emit changed();
}

void SuiteSheetsModel::chooseParent(const QString& parentId) {
  if (!create_) return;
  create_->selectedParentId = parentId.isEmpty() ? std::nullopt : base::Uuid::parse(parentId.toStdString());
  emit changed();
}

void SuiteSheetsModel::create() {
  // A form that reports failure stays open with its input. Closing comes after the call because it
  // destroys the form that is running it.
  if (create_ && create_->create(suites_)) close();
}

void SuiteSheetsModel::confirmDelete() {
  if (!delete_ || !deleting_) return;
  // A copy, so the suite's id does not depend on deleting_ while the deletion changes the suite
  // list and signals QML.
  const auto suite = *deleting_;
  // The callback captures locals by reference, so confirm must run it before returning and not
  // keep it.
  delete_->confirm([&](bool deleteTests) {
    suites_.deleteSuite(suite.id, deleteTests, tests_ ? tests_() : std::vector<model::TestPtr>{}, deleteTest_);
  });
  // Closes whether or not the callback ran.
  close();
}

}  // namespace quarnel::ui::qt
