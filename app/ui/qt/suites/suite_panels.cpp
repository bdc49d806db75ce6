/*
 * Turns the state of the Qt-free suite panel and dialog forms into strings, colours and lists for
 * QML, and passes QML's clicks and edits back to them. The analytics model wraps one panel and
 * turns changes of its observable values into signals. The sheets model holds an optional for each
 * of three dialogs; its show methods clear the others before filling one, so at most one is set
 * and the getters choose by which it is. Results are built when read, so a method must change the
 * state first and emit the signal afterwards.
 */
#include "app/ui/qt/suites/suite_panels.hpp"

#include <QColor>
#include <utility>

#include "app/model/color.hpp"
#include "app/ui/qt/costs/cost_panels.hpp"
#include "app/ui/qt/history/history_panels.hpp"

namespace quarnel::ui::qt {

namespace {

using suites::Tint;

// Gives the name that systemColour() takes. The colours that share the last case have no such
// name: tintColour() handles them itself and does not ask for one.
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

// Goes through QColor so that the spellings a suite may store come out alike: "FF6B6B" is read as
// the fractions 1, 0.42 and 0.42 and leaves as "#ff6b6b".
QString suiteHexColour(const std::string& hex) {
  const auto read = model::Color::fromHex(hex);
  return QColor::fromRgbF(static_cast<float>(read.red), static_cast<float>(read.green), static_cast<float>(read.blue))
      .name(QColor::HexRgb);
}

// The result puts alpha first, as QML reads "#AARRGGBB": white at opacity 0.5 becomes "#80ffffff".
// `suiteHex` is read only when the tint is the suite's own colour.
QString tintColour(const Tint& tint, const std::string& suiteHex) {
  QColor colour;
  switch (tint.colour) {
    case Tint::Colour::suite: colour = QColor(suiteHexColour(suiteHex)); break;
    case Tint::Colour::white: colour = Qt::white; break;
    // Returns before the opacity is applied; a clear tint stays fully transparent whatever its
    // opacity says.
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
  // One handler serves the four values behind the figures. It ignores the value it is given
  // because the getters read the panel again. The handlers capture `this`, and subscriptions_ is
  // declared after panel_, so the subscriptions are destroyed before the panel they watch.
  auto figures = [this](const auto&) { emit figuresChanged(); };
  auto& model = panel_.viewModel();
  subscriptions_.push_back(model.testStats.subscribe(figures));
  subscriptions_.push_back(model.recentRuns.subscribe(figures));
  subscriptions_.push_back(model.totalRuns.subscribe(figures));
  subscriptions_.push_back(model.testCount.subscribe(figures));
  // Costs ring a signal of their own, so a change in them does not make QML rebuild the cards and
  // lists, nor the other way round.
  subscriptions_.push_back(model.costAnalytics.subscribe([this](const auto&) { emit costChanged(); }));
}

SuiteAnalyticsModel::~SuiteAnalyticsModel() = default;

CostSectionView SuiteAnalyticsModel::costSection() const { return suiteCostSection(panel_.viewModel().costAnalytics.value()); }

QVariantList SuiteAnalyticsModel::statCards() const {
  std::vector<AnalyticsCardRow> cards;
  for (const auto& card : panel_.statCards()) {
    auto& row = cards.emplace_back();
    row.title = QString::fromStdString(card.title);
    row.value = QString::fromStdString(card.value);
    row.icon = QString::fromStdString(card.icon);
    row.colour = tintColour(card.tint, panel_.suite().colorHex);
  }
  return rowList(cards);
}

// The order of these rows is a contract with selectTest(), which takes a row number and looks it
// up in sortedTestStats() again.
QVariantList SuiteAnalyticsModel::testRows() const {
  std::vector<SuiteTestRow> rows;
  for (const auto& stat : panel_.sortedTestStats()) {
    auto& row = rows.emplace_back();
    row.testId = QString::fromStdString(stat.testId.string());
    row.name = QString::fromStdString(stat.testName);
    row.passRate = QString::fromStdString(suites::percentText(stat.passRate));
    // The bare number goes along with its text, so QML can draw with it without parsing the
    // percentage.
    row.fraction = stat.passRate;
    row.runs = stat.runCount;
    row.colour = tintColour({suites::passRateColour(stat.passRate), 1}, "");
  }
  return rowList(rows);
}

QVariantList SuiteAnalyticsModel::recentRuns() const {
  std::vector<RecentRunRow> rows;
  for (const auto& recent : panel_.recentRunRows()) {
    auto& row = rows.emplace_back();
    row.colour = tintColour({recent.statusColour, 1}, panel_.suite().colorHex);
    row.name = QString::fromStdString(recent.testName);
    row.time = QString::fromStdString(recent.relativeTime);
    row.duration = QString::fromStdString(recent.duration);
  }
  return rowList(rows);
}

// With three rows, 0 to 2 are accepted, while -1 and 3 do nothing. The list is read afresh, so the
// number counts in the order of this moment.
void SuiteAnalyticsModel::selectTest(int row) {
  auto stats = panel_.sortedTestStats();
  if (row < 0 || row >= static_cast<int>(stats.size())) return;
  // The stat passed on lives in the local `stats`, not in the panel. Since the call may destroy
  // this object, no member may be touched and no signal emitted after it.
  panel_.selectTest(stats[static_cast<std::size_t>(row)]);  // may end this panel
}

// The confirmation flag is a plain field of the panel with no subscription behind it, so this
// method and the two below must emit resetChanged themselves after changing it.
void SuiteAnalyticsModel::requestReset() {
  panel_.requestReset();
  emit resetChanged();
}

void SuiteAnalyticsModel::cancelReset() {
  panel_.cancelReset();
  emit resetChanged();
}

void SuiteAnalyticsModel::confirmReset() {
  panel_.confirmReset();  // the figures follow the model's reload
  emit resetChanged();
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
  // The suites' list names the parents and tells whether an edited suite has sub-suites.
  subscriptions_.push_back(suites_.suitesList.subscribe([this](const auto&) { sheetMoved(); }));
}

SuiteSheetsModel::~SuiteSheetsModel() = default;

// Rings both signals because replacing a dialog changes its kind and its values at once. It also
// runs when the suites' list changes under an open dialog; the form is left alone then, so what
// was typed stays.
void SuiteSheetsModel::sheetMoved() {
  emit sheetChanged();
  emit formChanged();
}

QString SuiteSheetsModel::sheet() const {
  if (create_) return QStringLiteral("create");
  if (edit_) return QStringLiteral("edit");
  if (delete_) return QStringLiteral("delete");
  return {};
}

// Without an edit form both titles fall back to the create wording, even while the delete dialog
// or none is shown.
QString SuiteSheetsModel::title() const { return edit_ ? QStringLiteral("Edit Suite") : QStringLiteral("Create Suite"); }
QString SuiteSheetsModel::primaryTitle() const {
  return edit_ ? QStringLiteral("Save Changes") : QStringLiteral("Create Suite");
}

QString SuiteSheetsModel::name() const {
  if (create_) return QString::fromStdString(create_->suiteName);
  if (edit_) return QString::fromStdString(edit_->suiteName);
  return {};
}

// Writes into whichever form is open and does nothing when there is none. An equal name returns
// without a signal, which keeps a text field bound both ways from ringing in circles.
void SuiteSheetsModel::setName(const QString& name) {
  auto* typed = create_ ? &create_->suiteName : edit_ ? &edit_->suiteName : nullptr;
  if (!typed || *typed == name.toStdString()) return;
  *typed = name.toStdString();
  emit formChanged();
}

// One primary button serves both forms, so this also answers for the edit form's canSave().
bool SuiteSheetsModel::canCreate() const { return (create_ && create_->canCreate()) || (edit_ && edit_->canSave()); }

bool SuiteSheetsModel::showsParentPicker() const { return !edit_ || edit_->showsParentPicker(suites_); }
QString SuiteSheetsModel::hasSubSuitesText() const {
  // The size is passed along, so the text is taken by its length and needs no terminating null.
  return QString::fromUtf8(suites::EditSuiteForm::kHasSubSuitesText.data(),
                           static_cast<qsizetype>(suites::EditSuiteForm::kHasSubSuitesText.size()));
}
QString SuiteSheetsModel::hasSubSuitesHelp() const {
  return QString::fromUtf8(suites::EditSuiteForm::kHasSubSuitesHelp.data(),
                           static_cast<qsizetype>(suites::EditSuiteForm::kHasSubSuitesHelp.size()));
}

QString SuiteSheetsModel::previewText() const { return create_ ? QString::fromStdString(create_->previewText()) : QString(); }

QString SuiteSheetsModel::primaryColour() const {
  // No colour, either because no form is open or because the form gives none, ends as the system
  // gray below.
  auto hex = create_ ? create_->primaryButtonHex() : edit_ ? edit_->primaryButtonHex() : std::nullopt;
  return hex ? suiteHexColour(*hex) : systemColour("gray");
}

QString SuiteSheetsModel::previewColour() const {
  return create_ ? suiteHexColour(create_->previewHex()) : QString();
}

QVariantList SuiteSheetsModel::swatches() const {
  QVariantList list;
  auto swatches = create_ ? create_->swatches() : edit_ ? edit_->swatches() : std::vector<suites::ColourSwatch>{};
  // QML gives this index back to chooseSwatch(), which looks it up in kAllSuiteColors. The forms'
  // swatches() must therefore list the colours in that same order.
  int index = 0;
  for (const auto& swatch : swatches)
    list.push_back(QVariantMap{{"hex", suiteHexColour(swatch.hex)},
                               {"help", QString::fromStdString(swatch.help)},
                               {"selected", swatch.selected},
                               {"index", index++}});
  return list;
}

suites::SuiteParentPicker SuiteSheetsModel::picker() const {
  return suites::SuiteParentPicker(suites_, edit_ ? std::optional(edit_->suite().id) : std::nullopt);
}

// An empty result means the top level, but also that no form is open. Callers that must tell the
// two apart check the forms first.
std::optional<base::Uuid> SuiteSheetsModel::selectedParent() const {
  if (create_) return create_->selectedParentId;
  if (edit_) return edit_->selectedParentId;
  return std::nullopt;
}

QVariantList SuiteSheetsModel::parentEntries() const {
  QVariantList list;
  if (!create_ && !edit_) return list;
  const auto picker = this->picker();
  const bool divider = picker.hasDivider();
  bool first = true;
  for (const auto& entry : picker.entries(selectedParent())) {
    // The empty id stands for the entry without a parent, and chooseParent() reads it back that
    // way.
    list.push_back(QVariantMap{{"parentId", entry.parentId ? QString::fromStdString(entry.parentId->string()) : QString()},
                               {"title", QString::fromStdString(entry.title)},
                               {"colour", entry.colorHex ? suiteHexColour(*entry.colorHex) : QString()},
                               {"checked", entry.checked},
                               {"divider", first && divider}});
    first = false;
  }
  return list;
}

QString SuiteSheetsModel::parentLabel() const {
  // Without this check a closed layer would show the label of a suite that has no parent.
  if (!create_ && !edit_) return {};
  return QString::fromStdString(picker().label(selectedParent()).text);
}

QString SuiteSheetsModel::parentLabelColour() const {
  if (!create_ && !edit_) return {};
  auto hex = picker().label(selectedParent()).colorHex;
  return hex ? suiteHexColour(*hex) : QString();
}

QString SuiteSheetsModel::deleteSuiteName() const { return deleting_ ? QString::fromStdString(deleting_->name) : QString(); }
QString SuiteSheetsModel::deleteSuiteColour() const {
  return deleting_ ? suiteHexColour(deleting_->colorHex) : QString();
}
QString SuiteSheetsModel::deleteCountText() const { return delete_ ? QString::fromStdString(delete_->countText()) : QString(); }
bool SuiteSheetsModel::showsDeleteTestsToggle() const { return delete_ && delete_->showsDeleteTestsToggle(); }
bool SuiteSheetsModel::deleteTests() const { return delete_ && delete_->deleteTests; }

// Rings formChanged because the detail text and the confirm title follow the toggle, and both are
// announced by that signal.
void SuiteSheetsModel::setDeleteTests(bool on) {
  if (!delete_ || delete_->deleteTests == on) return;
  delete_->deleteTests = on;
  emit formChanged();
}

QString SuiteSheetsModel::toggleDetailText() const {
  return delete_ ? QString::fromStdString(delete_->toggleDetailText()) : QString();
}
QString SuiteSheetsModel::confirmTitle() const { return delete_ ? QString::fromStdString(delete_->confirmTitle()) : QString(); }

double SuiteSheetsModel::sheetWidth() const {
  if (create_) return suites::CreateSuiteForm::kWidth;
  if (edit_) return suites::EditSuiteForm::kWidth;
  return suites::DeleteSuiteConfirmation::kWidth;
}
double SuiteSheetsModel::sheetHeight() const {
  if (create_) return suites::CreateSuiteForm::kHeight;
  if (edit_) return suites::EditSuiteForm::kHeight;
  // With no dialog open the height is 0, while sheetWidth() still answers with the delete dialog's
  // width.
  return delete_ ? delete_->height() : 0;
}

void SuiteSheetsModel::showCreate() {
  delete_.reset();
  deleting_.reset();
  edit_.reset();
  // A new form each time, so nothing typed in an earlier dialog carries over. onAppear() runs
  // before sheetMoved(), so QML first reads a prepared form.
  create_.emplace();
  // Calling an empty std::function throws, so a callback that does nothing takes the place of an
  // unset trackView_.
  create_->onAppear(suites_, trackView_ ? trackView_ : std::function<void(std::string_view)>([](std::string_view) {}));
  sheetMoved();
}

void SuiteSheetsModel::showEdit(const QString& suiteId) {
  auto id = base::Uuid::parse(suiteId.toStdString());
  auto suite = id ? suites_.suite(*id) : std::nullopt;
  // The lookup comes before the resets: an id that does not parse or is not found leaves the
  // dialog now open untouched. showDelete() keeps the same order.
  if (!suite) return;
  create_.reset();
  delete_.reset();
  deleting_.reset();
  edit_.emplace(*suite);
  edit_->onAppear();
  sheetMoved();
}

void SuiteSheetsModel::showDelete(const QString& suiteId) {
  auto id = base::Uuid::parse(suiteId.toStdString());
  auto suite = id ? suites_.suite(*id) : std::nullopt;
  if (!suite) return;
  create_.reset();
  edit_.reset();
  // Set together with delete_: deleting_ keeps the suite for its name, colour and id, while
  // delete_ holds the test count and the toggle's state.
  deleting_ = suite;
  delete_.emplace(*suite, suites::deleteSheetTestCount(suites_, suite->id, tests_ ? tests_() : std::vector<model::TestPtr>{}));
  sheetMoved();
}

void SuiteSheetsModel::close() {
  create_.reset();
  edit_.reset();
  delete_.reset();
  deleting_.reset();
  sheetMoved();
}

void SuiteSheetsModel::chooseSwatch(int index) {
  // The bounds are those of the palette, not of the open form, and are checked before the index
  // becomes unsigned.
  if (index < 0 || index >= static_cast<int>(suites::kAllSuiteColors.size())) return;
  const auto colour = suites::kAllSuiteColors[static_cast<std::size_t>(index)];
  if (create_) {
    create_->selectedColor = colour;
  } else if (edit_) {
    // The create form stores the palette value itself, the edit form its hex text, hence the
    // conversion on this side only.
    edit_->selectedColorHex = std::string(suites::hex(colour));
  } else {
    return;
  }
  emit formChanged();
}

// An empty id and one that does not parse both store no parent, which puts the suite at the top
// level.
void SuiteSheetsModel::chooseParent(const QString& parentId) {
  auto* selected = create_ ? &create_->selectedParentId : edit_ ? &edit_->selectedParentId : nullptr;
  if (!selected) return;
  *selected = parentId.isEmpty() ? std::nullopt : base::Uuid::parse(parentId.toStdString());
  emit formChanged();
}

void SuiteSheetsModel::create() {
  // A form that refuses returns false and the dialog stays open with its input. close() destroys
  // the form only after its call has returned.
  if ((create_ && create_->create(suites_)) || (edit_ && edit_->save(suites_))) close();
}

void SuiteSheetsModel::confirmDelete() {
  if (!delete_ || !deleting_) return;
  // A copy, so the id used below does not refer into deleting_, which close() resets.
  const auto suite = *deleting_;
  // The lambda captures the local `suite` by reference, so it must not be kept beyond this method.
  delete_->confirm([&](bool deleteTests) {
    // The tests are fetched again here: the deletion works on the list as it is at confirmation,
    // not on the one counted when the dialog opened.
    suites_.deleteSuite(suite.id, deleteTests, tests_ ? tests_() : std::vector<model::TestPtr>{}, deleteTest_);
  });
  close();
}

}  // namespace quarnel::ui::qt
