/*
 * Puts the scheduler's view models in a form QML can read and turns QML's calls back into changes
 * on them. SchedulerHost makes one SchedulerPanel per opening of the modal; the panel owns a view
 * model and, while the editor shows, an editor object whose state the setters change. Model
 * changes come back as signals, on which QML reads the getters again, and these build their rows
 * afresh from current values. SchedulerProgressPanel does the same for a running schedule's
 * progress, over a view model it is given. Ids cross into QML as text and are parsed on the way
 * back.
 */
#include "app/ui/qt/scheduler/scheduler_panels.hpp"
#include "app/ui/qt/internal/qt_text.hpp"
#include "app/scheduler/schedule_editor_menus.hpp"
#include "app/ui/qt/suites/suite_panels.hpp"

#include <QColor>
#include <QDateTime>
#include <QVariantMap>
#include <utility>

namespace quarnel::ui::qt {

namespace {

using scheduler::SchedulerColor;

QColor color(SchedulerColor c) { return schedulerColour(c); }

// The progress model names its colours; they resolve here to the screens' one palette.
QColor namedColor(const std::string& name) {
  // The match is exact and case-sensitive. A name not listed here, such as "blue", falls through
  // to clear, so a new colour name in the progress model needs a line here to be seen.
  if (name == "accent") return color(SchedulerColor::accent);
  if (name == "green") return color(SchedulerColor::green);
  if (name == "orange") return color(SchedulerColor::orange);
  if (name == "red") return color(SchedulerColor::red);
  if (name == "secondary") return color(SchedulerColor::secondary);
  if (name == "primary") return color(SchedulerColor::primary);
  return color(SchedulerColor::clear);
}

// Text that does not parse gives nullopt, which eventWithId treats as no match and the editor's
// selections as nothing selected.
std::optional<base::Uuid> uuid(const QString& text) { return base::Uuid::parse(text.toStdString()); }

// The product's analytics count the scheduler modal's showing under "schedule".
constexpr std::string_view kShownViewName = "schedule";

}  // namespace

// Flattens the optional fields to empty strings and calls itself for an entry's children, so a
// submenu holding two choices becomes one row whose entries list has two rows. An entry without
// children gets an empty list, which ends the recursion.
QVariantList menuEntryRows(const std::vector<scheduler::EditorMenuEntry>& entries) {
  using Kind = scheduler::EditorMenuEntry::Kind;
  QVariantList list;
  for (const auto& entry : entries) {
    // Any kind other than the three tested is passed on as "choice".
    const char* kind = entry.kind == Kind::submenu ? "submenu" : entry.kind == Kind::divider ? "divider"
                     : entry.kind == Kind::note    ? "note"    : "choice";
    ScheduleMenuEntryRow row;
    row.kind = QString::fromLatin1(kind);
    row.title = qs(entry.title);
    row.color = entry.colorHex ? suiteHexColour(*entry.colorHex) : QString();
    row.symbol = qs(entry.symbol.value_or(""));
    row.detail = qs(entry.detail.value_or(""));
    row.checked = entry.checked;
    row.value = entry.value ? qs(*entry.value) : QString();
    row.entries = menuEntryRows(entry.entries);
    list.push_back(QVariant::fromValue(row));
  }
  return list;
}

SchedulerPanel::SchedulerPanel(SchedulerPanelSeams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)) {
  // scheduler, mainExecutor and clock are dereferenced without a test, so they must be set and
  // outlive the panel. The callbacks inputs, discoverDevices, trackView, dismiss and runEvent may
  // be left empty; they are tested before use.
  model_ = std::make_unique<scheduler::SchedulerViewModel>(
      scheduler::SchedulerViewModelSeams{*seams_.scheduler, *seams_.mainExecutor, *seams_.clock, seams_.track});
  // The executing event shares the list's signal because rows() marks the running row from it.
  auto listMoved = [this](const auto&) { emit listChanged(); };
  subscriptions_.push_back(model_->events.subscribe(listMoved));
  subscriptions_.push_back(model_->executingEventId.subscribe(listMoved));
  subscriptions_.push_back(model_->lastError.subscribe([this](const auto&) { emit errorChanged(); }));
  subscriptions_.push_back(model_->eventPendingDeletion.subscribe([this](const auto&) { emit deletionChanged(); }));
  subscriptions_.push_back(model_->isEditorShowing.subscribe([this](bool) { syncEditor(); }));
  // The finest relative time counts seconds.
  clockTicks_.setInterval(1000);
  // The timer is connected here but starts in appear(), once there is a first snapshot to compare
  // with.
  connect(&clockTicks_, &QTimer::timeout, this, &SchedulerPanel::refreshRelativeTimes);
}

// Ends the lifetime first, so a device search that answers later finds the panel gone and touches
// no member.
SchedulerPanel::~SchedulerPanel() { lifetime_.end(); }

// The texts that can change through the passing of time alone, in one value that can be compared
// as a whole.
QVariantList SchedulerPanel::shownNow() const { return {nextRun(), rows()}; }

// Runs once a second but signals just when the texts differ from the last snapshot. A row that
// reads the same for a minute is then not rebuilt sixty times.
void SchedulerPanel::refreshRelativeTimes() {
  auto shown = shownNow();
  if (shown == shown_) return;
  shown_ = std::move(shown);
  emit listChanged();
}

// Without a callback, or when it has nothing to give, the caller gets default inputs, so rows()
// and editor() need no case for a missing project.
projects::SchedulerOverlayInputs SchedulerPanel::currentInputs() const {
  auto inputs = seams_.inputs ? seams_.inputs() : std::nullopt;
  return inputs.value_or(projects::SchedulerOverlayInputs{});
}

QString SchedulerPanel::nextRun() const {
  auto text = model_->nextRunText();
  return text ? qs(std::string(scheduler::SchedulerTexts::nextRunPrefix) + *text) : QString();
}

QVariantList SchedulerPanel::rows() const {
  auto inputs = currentInputs();
  // One reading of the clock for the whole list, so two events with the same last run cannot show
  // different relative times.
  const auto now = seams_.clock->now();
  std::vector<ScheduleEventRowView> rows;
  for (const auto& event : model_->events.value()) {
    const bool executing = model_->executingEventId.value() == event.id;
    auto look = scheduler::ScheduleEventRowLook::of(event, executing, scheduler::targetTestName(event.target, inputs.tests),
                                                    scheduler::targetSuiteName(event.target, inputs.suites), now);
    auto& row = rows.emplace_back();
    row.id = qs(event.id);
    row.name = qs(look.name);
    row.enabled = look.isEnabled;
    row.executing = look.isExecuting;
    // Without a badge both badge fields keep their defaults; the other optional texts become empty
    // strings.
    if (look.badge) {
      row.badge = qs(look.badge->text);
      row.badgeColor = color(look.badge->color);
    }
    row.targetSymbol = qs(look.targetSymbol);
    row.targetText = qs(look.targetText);
    row.platformSymbol = qs(look.platformSymbol);
    row.platformText = qs(look.platformText);
    row.pinnedName = look.pinnedName ? qs(*look.pinnedName) : QString();
    row.triggerSymbol = qs(look.triggerSymbol);
    row.triggerText = qs(look.triggerText);
    row.lastRun = qs(look.lastRunText);
    row.nextRun = look.nextRunText ? qs(*look.nextRunText) : QString();
    row.canRun = look.canRun;
  }
  return rowList(rows);
}

QString SchedulerPanel::eventCount() const { return qs(scheduler::eventCountText(model_->events.value().size())); }
QString SchedulerPanel::enabledCount() const { return qs(scheduler::enabledCountText(model_->enabledEvents().size())); }

// Empty while no deletion is pending.
QString SchedulerPanel::deletionMessage() const {
  const auto& pending = model_->eventPendingDeletion.value();
  return pending ? qs(scheduler::deletionMessage(*pending)) : QString();
}

QString SchedulerPanel::error() const { return qs(model_->lastError.value().value_or("")); }

// Builds the whole form from the editor's state at each read, so a setter has to emit
// editorChanged for its change to appear. With no editor open it returns a default form.
ScheduleEditorForm SchedulerPanel::editor() const {
  if (!editor_) return {};
  const auto& state = editor_->state;
  auto inputs = currentInputs();
  // The first entry has an empty key and stands for any device. chooseDevice() turns that empty
  // key back into no pinned device, so the two must stay in step.
  QVariantList devices{QVariantMap{{"key", QString()}, {"label", qs(editor_->anyDeviceLabel())}}};
  for (const auto& option : editor_->availableDevices())
    devices.push_back(QVariantMap{{"key", qs(option.key)}, {"label", qs(option.label)}});
  QVariantList tests;
  QString testLabel;
  for (const auto& test : inputs.tests) {
    tests.push_back(QVariantMap{{"id", qs(test->id())}, {"name", qs(test->name())}});
    // Takes the first non-empty name whose id matches. The label stays empty when nothing is
    // selected or the selected test is no longer among the inputs.
    if (state.selectedTestId == test->id() && testLabel.isEmpty()) testLabel = qs(test->name());
  }
  // The test menu groups by the suite service's memberships; without the service, flat.
  auto testEntries = scheduler::testMenuEntries(seams_.suites, inputs.tests, state.selectedTestId);
  auto suiteLabel = scheduler::suiteMenuLabel(inputs.suites, state.selectedSuiteId);
  QVariantList days;
  for (int day = 1; day <= 7; ++day) {
    // The set of days may be absent, which shows as no day selected. With days 2 and 4 in the set,
    // the second and fourth entries are marked.
    const bool selected = state.recurringSchedule.daysOfWeek && state.recurringSchedule.daysOfWeek->contains(day);
    days.push_back(QVariantMap{{"day", day}, {"label", qs(scheduler::dayLabel(day))}, {"selected", selected}});
  }
  ScheduleEditorForm form;
  form.title = qs(editor_->title());
  form.saveTitle = qs(editor_->saveTitle());
  form.name = qs(state.name);
  form.enabled = state.isEnabled;
  form.platform = qs(core::storedString(state.targetPlatform));
  form.deviceTitle = qs(editor_->deviceSectionTitle());
  form.loading = editor_->isLoadingDevices();
  form.devicePickerEnabled = editor_->isDevicePickerEnabled();
  form.devices = devices;
  form.deviceKey = qs(state.pinnedDeviceKey.value_or(""));
  form.targetType = qs(projects::storedString(state.targetType));
  form.tests = tests;
  form.testLabel = testLabel;
  form.testMenu = menuEntryRows(testEntries);
  form.hasSuites = !inputs.suites.empty();
  form.suiteMenu = menuEntryRows(scheduler::suiteMenuEntries(inputs.suites, state.selectedSuiteId));
  // A placeholder is passed on as an empty label, so QML can tell it from a suite's name.
  form.suiteLabel = suiteLabel.isPlaceholder ? QString() : qs(suiteLabel.text);
  form.suiteLabelColor = suiteLabel.colorHex ? suiteHexColour(*suiteLabel.colorHex) : QString();
  form.triggerType = qs(scheduler::rawValue(state.triggerType));
  form.interval = qs(projects::storedString(state.recurringSchedule.intervalType));
  form.hour = state.recurringSchedule.hour;
  form.minute = state.recurringSchedule.minute;
  form.days = days;
  // saveEditor() tests the same isValid(), so the form and the save agree on what can be saved.
  form.valid = state.isValid();
  return form;
}

void SchedulerPanel::syncEditor() {
  // Each opening of the editor starts from the model's form and a fresh device list.
  if (model_->isEditorShowing.value()) {
    // Reads the edited event and the form while handling the change of isEditorShowing, so the
    // model must have both ready before it raises that flag.
    editor_ = std::make_unique<scheduler::ScheduleEventEditor>(model_->editingEvent.value(), model_->editorState());
    loadDevices();
  } else {
    editor_.reset();
  }
  emit editorChanged();
}

void SchedulerPanel::loadDevices() {
  if (!editor_ || !seams_.discoverDevices) return;
  // Marks the load as begun before the search starts, so an answer that comes at once still finds
  // it begun. This emits nothing itself; both callers emit editorChanged afterwards, which shows
  // the loading state.
  editor_->beginLoadingDevices();
  auto platform = editor_->state.targetPlatform;
  auto* editor = editor_.get();
  seams_.discoverDevices(platform, [this, editor, platform, alive = lifetime_.watch()](
                                       std::vector<scheduler::DiscoveredDevice> devices) {
    // The panel, or the editor the load was for, may be gone by now.
    if (!alive || editor_.get() != editor) return;
    // The platform goes back with the result because setPlatform() can start a second search on
    // the same editor, and the pointer test above lets answers to both through.
    editor_->finishLoadingDevices(platform, devices);
    emit editorChanged();
  });
}

// Returns a copy, so the event handed to the model stays intact even if the model changes its list
// during the call. An unknown or malformed id gives nullopt, and the callers then do nothing.
std::optional<projects::ScheduleEvent> SchedulerPanel::eventWithId(const QString& id) const {
  auto wanted = uuid(id);
  for (const auto& event : model_->events.value())
    if (wanted && event.id == *wanted) return event;
  return std::nullopt;
}

void SchedulerPanel::appear() {
  // Reports the showing even when there is no project to load.
  if (seams_.trackView) seams_.trackView(kShownViewName);
  // The panel lives as long as the modal is shown: its host drops it when the modal goes.
  shown_ = shownNow();
  // Started after the first snapshot is taken; otherwise the first tick would compare with an
  // empty list and signal without need.
  clockTicks_.start();
  auto inputs = seams_.inputs ? seams_.inputs() : std::nullopt;
  // Without inputs there is no project path, and the model is left as it is.
  if (inputs) model_->loadProject(inputs->projectPath);
}

void SchedulerPanel::close() {
  if (seams_.dismiss) seams_.dismiss();
}

void SchedulerPanel::addEvent() { model_->beginNewEvent(); }

void SchedulerPanel::toggle(const QString& id) {
  if (auto event = eventWithId(id)) model_->toggleEvent(*event);
}

void SchedulerPanel::run(const QString& id) {
  auto event = eventWithId(id);
  if (!event) return;
  // A runEvent callback takes the run over completely; the model's own run is the fallback, so an
  // event is never started through both.
  if (seams_.runEvent) return seams_.runEvent(*event);
  model_->runEvent(*event);
}

void SchedulerPanel::edit(const QString& id) {
  if (auto event = eventWithId(id)) model_->beginEditing(*event);
}

void SchedulerPanel::requestDeletion(const QString& id) {
  if (auto event = eventWithId(id)) model_->requestDeletion(*event);
}

void SchedulerPanel::cancelDeletion() { model_->cancelDeletion(); }

void SchedulerPanel::confirmDeletion() {
  // auto makes a copy here, so the argument does not depend on the model's pending value, which
  // confirming may reset.
  if (auto pending = model_->eventPendingDeletion.value()) model_->confirmDeletion(*pending);
}

void SchedulerPanel::clearError() { model_->clearError(); }

void SchedulerPanel::setName(const QString& name) {
  if (!editor_) return;
  editor_->state.name = name.toStdString();
  emit editorChanged();
}

void SchedulerPanel::setPlatform(const QString& platform) {
  auto chosen = core::targetPlatformFromStoredString(platform.toStdString());
  // Choosing the current platform again stops here, before the editor is touched or a new device
  // search begins.
  if (!editor_ || !chosen || *chosen == editor_->state.targetPlatform) return;
  editor_->setPlatform(*chosen);
  // The new platform needs its own device list; this comes after setPlatform() because the search
  // reads the platform from the editor's state.
  loadDevices();
  emit editorChanged();
}

void SchedulerPanel::chooseDevice(const QString& key) {
  if (!editor_) return;
  editor_->chooseDevice(key.isEmpty() ? std::nullopt : std::optional<std::string>(key.toStdString()));
  emit editorChanged();
}

void SchedulerPanel::setTargetType(const QString& type) {
  if (!editor_) return;
  using TargetType = projects::ScheduleTarget::TargetType;
  // Compares with the stored strings that editor() puts in the form, so the value QML was given
  // finds its way back. Text that matches none leaves the target type as it was.
  for (auto candidate : {TargetType::test, TargetType::suite, TargetType::allSuites})
    if (qs(projects::storedString(candidate)) == type) editor_->state.targetType = candidate;
  emit editorChanged();
}

void SchedulerPanel::selectTest(const QString& id) {
  if (!editor_) return;
  // Text that is not an id, the empty string included, clears the selection.
  editor_->state.selectedTestId = uuid(id);
  emit editorChanged();
}

void SchedulerPanel::selectSuite(const QString& id) {
  if (!editor_) return;
  editor_->state.selectedSuiteId = uuid(id);
  emit editorChanged();
}

void SchedulerPanel::setTriggerType(const QString& raw) {
  auto type = scheduler::triggerTypeFromRawValue(raw.toStdString());
  // Raw text that names no trigger type is dropped without a signal, so the form keeps its value.
  if (!editor_ || !type) return;
  editor_->state.triggerType = *type;
  emit editorChanged();
}

void SchedulerPanel::setInterval(const QString& interval) {
  auto type = projects::intervalTypeFromStoredString(interval.toStdString());
  if (!editor_ || !type) return;
  editor_->state.recurringSchedule.intervalType = *type;
  emit editorChanged();
}

void SchedulerPanel::setHour(int hour) {
  // Accepts 0 to 23. An hour of 24 is ignored, not clamped or wrapped to 0.
  if (!editor_ || hour < 0 || hour > 23) return;
  editor_->state.recurringSchedule.hour = hour;
  emit editorChanged();
}

void SchedulerPanel::setMinute(int minute) {
  if (!editor_ || minute < 0 || minute > 59) return;
  editor_->state.recurringSchedule.minute = minute;
  emit editorChanged();
}

void SchedulerPanel::toggleDay(int day) {
  if (!editor_) return;
  editor_->toggleDay(day);
  emit editorChanged();
}

void SchedulerPanel::setEnabled(bool enabled) {
  if (!editor_) return;
  editor_->state.isEnabled = enabled;
  emit editorChanged();
}

void SchedulerPanel::cancelEditor() { model_->cancelEditing(); }

void SchedulerPanel::saveEditor() {
  if (!editor_ || !editor_->state.isValid()) return;  // the button is disabled
  // The editor is not closed here: syncEditor() drops it when the model lowers isEditorShowing.
  model_->saveEvent(editor_->saveValues());
}

SchedulerHost::SchedulerHost(SchedulerPanelSeams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {}

SchedulerHost::~SchedulerHost() = default;

// Returns a new panel, or null when there is no project to schedule for. An earlier panel is given
// up first, so after a null result the host has no current panel.
QObject* SchedulerHost::open() {
  // Deletion waits for the event loop, since QML may still be inside a call on the old panel.
  // release() takes it from the unique_ptr so that it is not deleted twice.
  if (current_) current_.release()->deleteLater();
  if (!seams_.inputs || !seams_.inputs()) return nullptr;
  // The seams are copied, not moved, so the host can open another panel later.
  current_ = std::make_unique<SchedulerPanel>(seams_, this);  // a parent: QML never takes it for its own
  return current_.get();
}

void SchedulerHost::release(QObject* panel) {
  // A late call for a panel that open() has already replaced does not match, and leaves the new
  // one alone.
  if (current_ && current_.get() == panel) current_.release()->deleteLater();
}

SchedulerProgressPanel::SchedulerProgressPanel(scheduler::SchedulerProgressViewModel& progress, QObject* parent)
    : QObject(parent), progress_(progress) {
  auto headerMoved = [this](const auto&) { emit headerChanged(); };
  subscriptions_.push_back(progress_.isPresented.subscribe([this](const auto&) { emit presentedChanged(); }));
  subscriptions_.push_back(progress_.autoDismissCountdown.subscribe(headerMoved));
  // The stage feeds the header as well as the steps and the footer, so its change sends both
  // signals.
  subscriptions_.push_back(progress_.stage.subscribe([this](const auto&) {
    emit headerChanged();
    emit stageChanged();
  }));
  subscriptions_.push_back(progress_.detailMessage.subscribe(headerMoved));
  subscriptions_.push_back(progress_.log.subscribe([this](const auto&) { emit logsChanged(); }));
}

SchedulerProgressPanel::~SchedulerProgressPanel() = default;

// Joins the stage, the detail message and the countdown, the three values whose changes emit
// headerChanged. The countdown is empty when there is no text for it.
ProgressHeaderRow SchedulerProgressPanel::header() const {
  using Look = scheduler::SchedulerProgressLook;
  const auto& stage = progress_.stage.value();
  ProgressHeaderRow header;
  header.title = qs(stage.title());
  header.detail = qs(progress_.detailMessage.value());
  header.color = namedColor(Look::stageColor(stage));
  header.symbol = qs(Look::stageSymbol(stage));
  header.pulses = Look::stagePulses(stage);
  header.countdown = qs(Look::countdownText(progress_.autoDismissCountdown.value()).value_or(""));
  return header;
}

// The steps are derived from the current stage at each read; nothing is remembered between stages.
QVariantList SchedulerProgressPanel::steps() const {
  std::vector<ProgressStepRow> steps;
  for (const auto& step : scheduler::SchedulerProgressLook::steps(progress_.stage.value())) {
    auto& row = steps.emplace_back();
    row.name = qs(step.name);
    row.completed = step.completed;
    row.active = step.active;
    row.failed = step.failed;
  }
  return rowList(steps);
}

QVariantList SchedulerProgressPanel::logs() const {
  std::vector<ProgressLogRow> logs;
  for (const auto& entry : progress_.log.value()) {
    // Qt counts milliseconds from the start of 1970 in UTC, so the timestamp's clock must use the
    // same epoch. The text below is in local time.
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(entry.timestamp.time_since_epoch()).count();
    auto& row = logs.emplace_back();
    row.id = qs(entry.id);
    row.time = QDateTime::fromMSecsSinceEpoch(millis).toString(QString::fromLatin1(scheduler::SchedulerProgressLook::timestampPattern));
    row.message = qs(entry.message);
    row.color = namedColor(scheduler::SchedulerProgressLook::logColor(entry.type));
  }
  return rowList(logs);
}

ProgressFooterRow SchedulerProgressPanel::footer() const {
  using Look = scheduler::SchedulerProgressLook;
  const auto& stage = progress_.stage.value();
  // Three cases follow. With no button the title is empty and cancels is false; a plain button has
  // cancels true; a prominent one has prominent true and cancels false.
  const auto button = Look::buttonTitle(stage);
  ProgressFooterRow footer;
  footer.button = qs(button.value_or(""));
  // The plain button cancels the run; the prominent one, once the run is over, closes.
  footer.prominent = Look::buttonIsProminent(stage);
  footer.cancels = button && !Look::buttonIsProminent(stage);
  // Without a build status the flag and its fields keep their defaults, so hasBuildStatus is the
  // one to test before reading the others.
  if (auto status = Look::buildStatus(stage)) {
    footer.hasBuildStatus = true;
    footer.statusSymbol = qs(status->symbol);
    footer.statusColor = namedColor(status->color);
    footer.statusText = qs(status->text);
    footer.statusPulses = status->pulses;
  }
  return footer;
}

void SchedulerProgressPanel::cancel() { progress_.cancelRun(); }

void SchedulerProgressPanel::dismiss() { progress_.dismiss(); }

void SchedulerProgressPanel::backdropClicked() {
  // The stage decides whether a click outside the panel closes it; in the other stages the click
  // is ignored. It never cancels the run.
  if (scheduler::SchedulerProgressLook::backdropDismisses(progress_.stage.value())) progress_.dismiss();
}

}  // namespace quarnel::ui::qt
