/*
 * Converts the Qt-free sheet models into records for QML and passes QML's calls back to them. An
 * open method sets up a sheet, the setters write into it and do nothing while it is absent, and
 * the records are read again once a change signal rings. Changes are gathered in pendingSheets_ by
 * announce, which rings the signals on a later turn of the main loop. The step editor differs: its
 * sheet belongs to the launcher, and its changes arrive through a subscription made in the
 * constructor. The view model is shared by all sheets and is where their edits land.
 */
#include "app/ui/qt/editor/editor_sheets_model.hpp"

#include <stdexcept>
#include <utility>

#include "app/ui/editor/drag_drop_view_model.hpp"
#include "app/ui/editor/edit_columns.hpp"
#include "app/ui/editor/editor_screen.hpp"
#include "app/ui/step_editors/test_sheets.hpp"
#include "base/error.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::ui::qt {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
// A view need not end in a null character, so its size is passed along.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string s(const QString& text) { return text.toStdString(); }

// Stands in for the enhancer's sender where none was given: every request fails alike.
class NoEnhanceService final : public prompt_enhancer::InteractionEnhanceServicing {
 public:
  inference::EnhanceInteractionResponse enhance(const prompt_enhancer::EnhancePopoverInput&) override {
    throw std::runtime_error("no inference client");
  }
};

// The services as given, once those the sheets cannot work without are there: the enhancer
// words its request for the open project's platform, and no platform is assumed for it; every
// sheet edits through the view model; the enhancer answers on the main loop; a saved template
// is dated by the clock.
EditorSheetsModel::Services required(EditorSheetsModel::Services services) {
  // Services not tested here may be absent: a missing enhanceService is replaced in the
  // constructor, while analytics and suites are handed on as null pointers.
  if (!services.platform) throw Error("EditorSheetsModel needs the open project's platform");
  if (!services.viewModel) throw Error("EditorSheetsModel needs the editor's view model");
  if (!services.mainExecutor) throw Error("EditorSheetsModel needs the main loop's executor");
  if (!services.clock) throw Error("EditorSheetsModel needs a clock");
  return services;
}

}  // namespace

// services_ is declared before launcher_ and so is initialised first: a missing view model throws
// in required before launcher_ dereferences the pointer.
EditorSheetsModel::EditorSheetsModel(Services services, QObject* parent)
    : QObject(parent), services_(required(std::move(services))),
      launcher_(std::make_unique<step_editors::StepEditorLauncher>(*services_.viewModel, services_.suites)),
      enhanceWorker_(std::make_unique<base::SerialQueue>("prompt-enhancer")),
      stepEditorRows_(new StepEditorRowList(this)) {
  // Filled in once, so openEnhancer can pass the service on without asking whether there is one.
  if (!services_.enhanceService) services_.enhanceService = std::make_shared<NoEnhanceService>();
  // The notification does not say what changed, so every sheet is marked.
  viewModelChanges_ = services_.viewModel->changes.subscribe([this](const std::uint64_t&) { announce(kEverySheet); });
  // Only the step from shown to hidden counts as a close. A change while the sheet stays open
  // compares true with true and tells nobody; a dismissal compares true with false and tells the
  // follower once.
  sheetChanges_ = launcher_->sheet().changes.subscribe([this](const std::uint64_t&) {
    const bool shown = launcher_->sheet().isVisible();
    if (stepEditorShown_ && !shown) {
      // The sheet serves two hosts, and just the one that opened it hears of the close: the
      // columns for an embedded step, the screen otherwise. This happens at once, while QML's
      // update waits in the queue.
      if (launcher_->isEmbedded()) {
        if (followedColumns_) followedColumns_->embeddedEditorClosed();
      } else if (followedScreen_) {
        followedScreen_->stepEditorClosed();
      }
    }
    stepEditorShown_ = shown;
    announce(kStepEditor);
  });
}

// Keeps the screen's address and a reference to it in the hook, without owning it. The hook is
// assigned, so it replaces any handler the screen had before.
void EditorSheetsModel::followEditRequests(editor::EditorScreen& screen) {
  followedScreen_ = &screen;
  screen.onEditRequested = [this, &screen](const editor::InteractionEditorSheetContext& context,
                                           const model::InteractionPtr&) {
    // A step the launcher cannot open (gone, or a run started meanwhile) leaves no sheet behind.
    if (!launcher_->openStep(context.testId, context.itemId)) screen.stepEditorClosed();
  };
  screenDepartures_ = screen.departures.subscribe([this](const std::uint64_t&) { closeEverySheet(); });
}

// Each sheet is cancelled while its object still exists and dropped afterwards. The presented
// flags are lowered here too, so the records read empty whatever the cancel calls did.
// closeEnhancer announces for itself, and announce merges that with the call at the end.
void EditorSheetsModel::closeEverySheet() {
  launcher_->sheet().dismiss();
  services_.viewModel->runBlocker.reset();
  if (editTest_) editTest_->cancel();
  editTest_.reset();
  editTestPresented_ = false;
  if (templateSheet_) templateSheet_->cancel();
  templateSheet_.reset();
  templateTest_.reset();
  templatePresented_ = false;
  closeEnhancer();
  announce(kEverySheet);
}

// Unlike a step opened from the screen, an embedded step is handed over as an object along with
// its ids, and its Save goes to the columns through the callback. The columns are captured by
// reference, so they must outlive any editor opened for them.
void EditorSheetsModel::followEmbeddedEdits(editor::EditColumns& columns) {
  followedColumns_ = &columns;
  columns.onEmbeddedEditRequested = [this, &columns](const editor::InteractionEditorSheetContext& context,
                                                     const model::InteractionPtr& interaction) {
    launcher_->openEmbeddedStep({context.testId, context.itemId}, interaction,
                                [&columns](const model::InteractionPtr& edited) { columns.saveEmbeddedStep(edited); });
  };
}

// A non-zero pendingSheets_ means a call is already queued, so later calls only add their bits.
// For example, kStepEditor (1) followed by kEditTest (4) leaves 5 and one queued call, which rings
// both sheets' signals and overlaysChanged once.
void EditorSheetsModel::announce(unsigned sheets) {
  const bool queued = pendingSheets_ != 0;
  pendingSheets_ |= sheets;
  if (queued) return;
  // With this as the context object, Qt drops the queued call if the model is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Emptied before any signal rings, so a change made by a signal's handler queues a new
        // round instead of being lost.
        const unsigned touched = std::exchange(pendingSheets_, 0U);
        if (touched & kStepEditor) {
          // A hidden sheet or an unsupported step gives an empty list, which clears the rows of
          // the step shown before.
          const auto* editor = launcher_->sheet().isVisible() ? launcher_->sheet().editor() : nullptr;
          stepEditorRows_->follow(editor ? editor->rows() : std::vector<step_editors::EditorRow>{});
          emit stepEditorChanged();
        }
        if (touched & kRunBlocker) emit runBlockerChanged();
        if (touched & kEditTest) emit editTestChanged();
        if (touched & kSaveAsTemplate) emit saveAsTemplateChanged();
        if (touched & kEnhancer) emit enhancerChanged();
        emit overlaysChanged();
      },
      Qt::QueuedConnection);
}

// enhancer_ is shared, so letting go of it need not destroy it; hence the explicit cancel. Members
// then go in reverse order of declaration: the subscriptions end before the launcher and the
// enhancer they listen to.
EditorSheetsModel::~EditorSheetsModel() {
  if (enhancer_) enhancer_->cancel();
}

// Lists all five sheets in a fixed order, shown or not. Each flag is read from what governs that
// sheet: the launcher's sheet, the view model's optional, a presented flag, or the enhancer's
// existence.
QVariantList EditorSheetsModel::overlays() const {
  return {QVariantMap{{"kind", "stepEditor"}, {"shown", launcher_->sheet().isVisible()}},
          QVariantMap{{"kind", "runBlocker"}, {"shown", services_.viewModel->runBlocker.has_value()}},
          QVariantMap{{"kind", "editTest"}, {"shown", editTestPresented_}},
          QVariantMap{{"kind", "saveAsTemplate"}, {"shown", templatePresented_}},
          QVariantMap{{"kind", "enhancer"}, {"shown", enhancer_ != nullptr}}};
}

// Null covers both an id that does not parse and one that no test has; the open methods answer
// false to either.
model::TestPtr EditorSheetsModel::testWithId(const QString& id) const {
  auto uuid = base::Uuid::parse(s(id));
  if (!uuid) return nullptr;
  for (const auto& test : services_.viewModel->tests)
    if (test->id() == *uuid) return test;
  return nullptr;
}

// --- Step editor -----------------------------------------------------------------------------------

StepEditorSheetRecord EditorSheetsModel::stepEditor() const {
  // There are three outcomes: a default record when hidden, a notice when the step has no editor,
  // and otherwise the editor's name and widths.
  StepEditorSheetRecord record;
  const auto& sheet = launcher_->sheet();
  if (!sheet.isVisible()) return record;
  record.shown = true;
  record.margin = step_editors::StepEditor::kDefaultMargin;
  auto* editor = sheet.editor();
  // The sheet can be visible without an editor. The setters below test for the same null and then
  // do nothing.
  if (!editor) {
    record.unsupported = true;
    record.text = q(step_editors::kUnsupportedInteractionText);
    return record;
  }
  record.editor = q(step_editors::editorName(editor->kind()));
  record.maxWidth = editor->maxWidth();
  record.rowsWidth = editor->rowsWidth();
  return record;
}

bool EditorSheetsModel::openStep(const QString& testId, const QString& stepId) {
  auto test = base::Uuid::parse(s(testId));
  auto step = base::Uuid::parse(s(stepId));
  // Both ids must parse before the launcher is asked, so a malformed id leaves the sheet as it
  // was.
  return test && step && launcher_->openStep(*test, *step);
}

// The step editor's setters do not call announce; the subscription to the sheet's changes does
// that.
void EditorSheetsModel::setText(const QString& key, const QString& text) {
  if (auto* editor = launcher_->sheet().editor()) editor->setText(s(key), s(text));
}
void EditorSheetsModel::chooseTest(const QString& key, const QString& testId) {
  auto* editor = launcher_->sheet().editor();
  if (!editor) return;
  // An empty id clears the choice, whereas a malformed one leaves the current choice alone.
  if (testId.isEmpty()) return editor->chooseTest(s(key), std::nullopt);
  if (auto id = base::Uuid::parse(s(testId))) editor->chooseTest(s(key), *id);
}

void EditorSheetsModel::choose(const QString& key, int index) {
  if (auto* editor = launcher_->sheet().editor()) editor->choose(s(key), index);
}
void EditorSheetsModel::setToggle(const QString& key, bool on) {
  if (auto* editor = launcher_->sheet().editor()) editor->setToggle(s(key), on);
}
void EditorSheetsModel::press(const QString& key) {
  if (auto* editor = launcher_->sheet().editor()) editor->press(s(key));
}
void EditorSheetsModel::dismissStepEditor() { launcher_->sheet().dismiss(); }

// --- Run blocker -----------------------------------------------------------------------------------

BlockerReasonRow EditorSheetsModel::runBlocker() const {
  const auto& reason = services_.viewModel->runBlocker;
  // The empty row stands for no blocker; whether the sheet shows is told by overlays.
  if (!reason) return {};
  return {.id = q(reason->id()), .iconName = q(reason->iconName()), .title = q(reason->title()),
          .message = q(reason->message())};
}

// False means either that the test is unknown or that nothing blocks it. The announcement is made
// in both outcomes of the check, so an earlier reason is refreshed too.
bool EditorSheetsModel::checkRunBlockers(const QString& testId) {
  auto test = testWithId(testId);
  if (!test) return false;
  services_.viewModel->checkRunBlockers({test});
  announce(kRunBlocker);
  return services_.viewModel->runBlocker.has_value();
}

void EditorSheetsModel::dismissRunBlocker() {
  // runBlocker is a plain optional that rings nothing when reset, so the change is announced by
  // hand.
  services_.viewModel->runBlocker.reset();
  announce(kRunBlocker);
}

// --- Edit test -------------------------------------------------------------------------------------

static EditTestForm editTestForm(const step_editors::EditTestDialog& dialog) {
  std::vector<EditTestParameterRow> parameters;
  for (const auto& name : dialog.parameterNames()) {
    // The rows follow parameterNames, and a name without a value still gets one. With names a and
    // b and only b set to 2, the rows are a with an empty value and b with 2.
    auto found = dialog.parameterValues.find(name);
    parameters.push_back({.name = q(name), .value = q(found == dialog.parameterValues.end() ? "" : found->second)});
  }
  return {.name = q(dialog.name),
          .description = q(dialog.testDescription),
          .runCount = static_cast<int>(dialog.runCount),
          .autoScaffold = dialog.autoScaffold,
          .parameters = rowList(parameters),
          .saveEnabled = !dialog.name.empty()};
}

EditTestForm EditorSheetsModel::editTest() const {
  // After a save or cancel the dialog object stays until the next opening or closeEverySheet, so
  // the flag, not the pointer alone, decides whether there is a form.
  if (!editTestPresented_ || !editTest_) return {};
  return editTestForm(*editTest_);
}

bool EditorSheetsModel::openEditTest(const QString& testId) {
  auto test = testWithId(testId);
  if (!test) return false;
  // Replaces any dialog left from before, with its unsaved text. The save callback keeps its own
  // copy of the test pointer, so the edit reaches the test this dialog was opened for. The dismiss
  // callback only lowers the flag: destroying the dialog there would delete it while its own
  // method is running.
  editTest_ = std::make_unique<step_editors::EditTestDialog>(
      test,
      [this, test](const step_editors::EditTestDialog::Edited& edited) {
        step_editors::applyEditedTest(*services_.viewModel, *test, edited);
      },
      [this] { editTestPresented_ = false; });
  editTest_->appear();
  editTestPresented_ = true;
  announce(kEditTest);
  return true;
}

void EditorSheetsModel::setEditTestText(const QString& key, const QString& text) {
  if (!editTest_) return;
  const auto name = s(key);
  // The prefix test matches at position 0 only, and substr(6) drops its six characters:
  // "param:user" sets the value of "user", adding it if absent. An unknown key changes nothing.
  if (name == "name") editTest_->name = s(text);
  else if (name == "description") editTest_->testDescription = s(text);
  else if (name.rfind("param:", 0) == 0) editTest_->parameterValues[name.substr(6)] = s(text);
  announce(kEditTest);
}

void EditorSheetsModel::setEditTestRunCount(int runCount) {
  if (!editTest_) return;
  editTest_->runCount = runCount;
  announce(kEditTest);
}

void EditorSheetsModel::setEditTestAutoScaffold(bool on) {
  if (!editTest_) return;
  editTest_->autoScaffold = on;
  announce(kEditTest);
}

void EditorSheetsModel::saveEditTest() {
  if (!editTest_) return;
  editTest_->save();
  announce(kEditTest);
}

void EditorSheetsModel::cancelEditTest() {
  if (!editTest_) return;
  editTest_->cancel();
  announce(kEditTest);
}

// --- Save as template ----------------------------------------------------------------------------

SaveAsTemplateForm EditorSheetsModel::saveAsTemplate() const {
  if (!templatePresented_ || !templateSheet_) return {};
  using Sheet = templates::SaveAsUserDefinedSheet;
  return {.title = q(Sheet::kTitle),
          .placeholder = q(Sheet::kNamePlaceholder),
          .replaceLabel = q(Sheet::kReplaceLabel),
          .replaceCaption = q(Sheet::kReplaceCaption),
          .name = q(templateSheet_->name),
          .replace = templateSheet_->replaceTestContent,
          .saveEnabled = templateSheet_->saveEnabled()};
}

bool EditorSheetsModel::openSaveAsTemplate(const QString& testId) {
  auto test = testWithId(testId);
  if (!test) return false;
  templateTest_ = test;
  // The callback reads templateTest_ when Save is pressed, so it is set beforehand.
  // templatePresented_ is handed to the sheet, and neither saveTemplate nor cancelSaveAsTemplate
  // touches it directly.
  templateSheet_ = std::make_unique<templates::SaveAsUserDefinedSheet>(
      templatePresented_, test->name(), [this](const std::string& name, bool replace) {
        step_editors::saveTestAsUserDefined(*services_.viewModel, templateTest_, name, replace, *services_.clock,
                                            services_.analytics);
      });
  templateSheet_->nameFieldAppeared();
  templatePresented_ = true;
  announce(kSaveAsTemplate);
  return true;
}

void EditorSheetsModel::setTemplateName(const QString& name) {
  if (!templateSheet_) return;
  templateSheet_->name = s(name);
  announce(kSaveAsTemplate);
}

void EditorSheetsModel::setReplaceTestContent(bool on) {
  if (!templateSheet_) return;
  templateSheet_->replaceTestContent = on;
  announce(kSaveAsTemplate);
}

void EditorSheetsModel::saveTemplate() {
  if (!templateSheet_) return;
  templateSheet_->save();
  announce(kSaveAsTemplate);
}

void EditorSheetsModel::cancelSaveAsTemplate() {
  if (!templateSheet_) return;
  templateSheet_->cancel();
  announce(kSaveAsTemplate);
}

// --- Prompt enhancer -------------------------------------------------------------------------------

bool EditorSheetsModel::showsEnhanceButton(const QString& testId, const QString& stepId) const {
  auto test = base::Uuid::parse(s(testId));
  auto step = base::Uuid::parse(s(stepId));
  if (!test || !step) return false;
  auto item = services_.viewModel->findStep(*test, *step);
  return item && prompt_enhancer::showsEnhanceButton(*item, true);
}

EnhancerPopoverRecord EditorSheetsModel::enhancer() const {
  EnhancerPopoverRecord record;
  if (!enhancer_) return record;
  using Model = prompt_enhancer::InteractionEnhanceViewModel;
  // The anchor is stored at opening and spans the wand's height: a top of 120 and a height of 24
  // give an anchorBottom of 144.
  record.shown = true;
  record.anchorX = enhancerAnchor_.x();
  record.anchorY = enhancerAnchor_.y();
  record.anchorBottom = enhancerAnchor_.y() + enhancerAnchorHeight_;
  record.original = q(enhancer_->originalPrompt());
  record.loadingText = q(prompt_enhancer::kLoadingText);
  // Any state that is neither Ready nor Failed is reported as loading, so a new state would need
  // its own branch here.
  const auto& state = enhancer_->state();
  if (const auto* ready = std::get_if<Model::Ready>(&state)) {
    record.state = QStringLiteral("ready");
    record.improved = q(ready->response.improvedPrompt);
    record.reasoning = q(enhancer_->reasoningShown().value_or(""));
    record.applyEnabled = enhancer_->applyEnabled();
  } else if (const auto* failed = std::get_if<Model::Failed>(&state)) {
    record.state = QStringLiteral("failed");
    record.message = q(failed->message);
  } else {
    record.state = QStringLiteral("loading");
  }
  return record;
}

bool EditorSheetsModel::openEnhancer(const QString& testId, const QString& stepId, qreal anchorX, qreal anchorY,
                                     qreal anchorHeight) {
  auto test = testWithId(testId);
  auto stepUuid = base::Uuid::parse(s(stepId));
  if (!test || !stepUuid) return false;
  auto step = services_.viewModel->findStep(test->id(), *stepUuid);
  // Checked again although QML hides the wand by the same rule, since the step may have changed
  // since the button was drawn.
  if (!step || !prompt_enhancer::showsEnhanceButton(*step, true)) return false;
  // Done after the checks, so a refused call leaves an open popover in place.
  closeEnhancer();
  auto input = prompt_enhancer::makePopoverInput(*step, services_.platform(), prompt_enhancer::collectSurroundingSteps(step->id(), *test));
  // The apply callback may outlive the view model, so it holds a weak pointer and does nothing
  // once the model is gone.
  std::weak_ptr<editor::DragDropViewModel> viewModel = services_.viewModel->weak_from_this();
  enhancer_ = prompt_enhancer::InteractionEnhanceViewModel::create(
      step, std::move(input), services_.enhanceService,
      [viewModel](const model::InteractionPtr& interaction) {
        if (auto model = viewModel.lock()) model->updateInteraction(interaction);
      },
      *services_.mainExecutor, *enhanceWorker_);
  enhancerAnchor_ = {anchorX, anchorY};
  enhancerAnchorHeight_ = anchorHeight;
  // Subscribed before the request is sent, so that no state change from it is missed.
  enhancerChanges_ = enhancer_->stateObservable().subscribe([this](const auto&) { announce(kEnhancer); });
  enhancer_->requestSuggestion();
  announce(kEnhancer);
  return true;
}

void EditorSheetsModel::applyEnhancement() {
  if (!enhancer_) return;
  // The suggestion must be applied before closing, because closeEnhancer cancels and releases the
  // object that holds it.
  enhancer_->applySuggestion();
  closeEnhancer();
}

// Calling this with no popover open is harmless, which openEnhancer and closeEverySheet rely on.
void EditorSheetsModel::closeEnhancer() {
  if (!enhancer_) return;
  enhancer_->cancel();
  enhancerChanges_ = {};
  enhancer_.reset();
  announce(kEnhancer);
}

}  // namespace quarnel::ui::qt
