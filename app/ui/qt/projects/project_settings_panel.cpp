/*
 * Turns the settings sheet model's state into plain rows for QML and passes QML's calls back to
 * that model, with a host that makes one panel at a time. Reads flow outward: a change in the
 * settings model, or a call that alters the sheet, raises the revision and emits
 * `settingsChanged`, upon which the bindings fetch the sections again. The deletion sheet has its
 * own signal, emitted by hand after each call that touches it. The host replaces its panel on each
 * opening and defers the old one's destruction to the event loop.
 */
#include "app/ui/qt/projects/project_settings_panel.hpp"

#include <QVariantMap>
#include <utility>

#include "app/projects/project_manager_view_model.hpp"
#include "app/projects/project_manager_view_presentation.hpp"
#include "app/ui/qt/internal/qt_text.hpp"

namespace quarnel::ui::qt {

namespace {

using projects::ProjectSettingsSheetModel;
using projects::SettingsSection;


// Compares exactly, case included: only "android" gives Android, and any other key, an empty one
// too, gives iOS.
SettingsSection sectionOf(const QString& key) {
  return key == QLatin1String("android") ? SettingsSection::android : SettingsSection::iOS;
}

// The strings are the `kind` values of ProjectSettingsFieldRow, so QML and this switch must change
// together. The picker leaves the switch to reach the final return, which gives the function a
// value on every path.
const char* kindOf(projects::SettingsFieldGroup::Control control) {
  switch (control) {
    case projects::SettingsFieldGroup::Control::folder: return "folder";
    case projects::SettingsFieldGroup::Control::textField: return "text";
    case projects::SettingsFieldGroup::Control::picker: break;
  }
  return "picker";
}

}  // namespace

ProjectSettingsPanel::ProjectSettingsPanel(projects::ProjectSettingsSheetContext context,
                                           std::function<std::optional<std::string>(const std::string&)> chooseDirectory,
                                           QObject* parent)
    : QObject(parent), sheet_(std::move(context)), chooseDirectory_(std::move(chooseDirectory)) {
  // The new value is ignored, since QML reads the whole section again. The callback holds `this`;
  // `subscriptions_` is declared after `sheet_`, so it is destroyed first, while the model is
  // still there.
  auto notify = [this](const auto&) { bump(); };
  auto& model = sheet_.settingsModel();
  subscriptions_.push_back(model.settings.subscribe(notify));
  subscriptions_.push_back(model.isDetectingBundleId.subscribe(notify));
  subscriptions_.push_back(model.isDetectingApplicationId.subscribe(notify));
  subscriptions_.push_back(model.isLoadingSimulators.subscribe(notify));
  subscriptions_.push_back(model.availableSimulators.subscribe(notify));
  subscriptions_.push_back(model.simulatorHolders.subscribe(notify));
  subscriptions_.push_back(model.isLoadingAvds.subscribe(notify));
  subscriptions_.push_back(model.availableAvds.subscribe(notify));
  subscriptions_.push_back(model.emulatorHolders.subscribe(notify));
}

ProjectSettingsPanel::~ProjectSettingsPanel() = default;

// `section()` is a call with no change signal of its own, so a binding refreshes by also reading
// `revision`. The number rises before the signal, so that a binding run by it sees a new value: 0
// becomes 1 on the first bump.
void ProjectSettingsPanel::bump() {
  ++revision_;
  emit settingsChanged();
}

QVariantList ProjectSettingsPanel::statusIcons() const {
  QVariantList icons;
  // The order here is the order of the icons QML receives: iOS, then Android.
  for (auto section : {SettingsSection::iOS, SettingsSection::android})
    icons.push_back(QVariant::fromValue(ProjectSettingsStatusRow{.platformIcon = qs(ProjectSettingsSheetModel::sectionIcon(section)),
                                                                 .icon = qs(sheet_.statusIcon(section)),
                                                                 .ready = sheet_.isReady(section)}));
  return icons;
}

ProjectDeletionRows ProjectSettingsPanel::deletion() const {
  using Sheet = projects::ProjectDeletionSheetModel;
  const auto& deletion = sheet_.deletionSheet();
  return {.title = qs(Sheet::kTitle),
          .explanation = QString::fromStdString(deletion.explanation()),
          .instruction = qs(Sheet::kInstruction),
          .phrase = QString::fromStdString(deletion.confirmationPhrase()),
          .placeholder = qs(Sheet::kPlaceholder),
          .text = QString::fromStdString(deletion.confirmationText),
          .error = QString::fromStdString(deletion.attemptError.value_or("")),
          .enabled = deletion.isDeleteEnabled(),
          .cancel = qs(Sheet::kCancelButton),
          .confirm = qs(Sheet::kDeleteButton)};
}

// Builds a snapshot by value; a row already handed out does not follow later changes. `key` is
// echoed as it came in, even where `sectionOf` fell back to iOS.
ProjectSettingsSectionRow ProjectSettingsPanel::section(const QString& key) const {
  const auto section = sectionOf(key);
  QVariantList fields;
  for (const auto& group : sheet_.fieldGroups(section)) {
    ProjectSettingsFieldRow field{.kind = QString::fromLatin1(kindOf(group.control)),
                                  .label = qs(group.label),
                                  .emptyText = qs(group.emptyText),
                                  .help = qs(group.helpText),
                                  .checkMark = group.showsCheckMark,
                                  .spinner = group.showsSpinner};
    // Only the members that suit the control are filled: a picker leaves `value` empty, a text
    // field leaves `entries` and `selection` empty.
    switch (group.control) {
      case projects::SettingsFieldGroup::Control::folder:
        field.value = QString::fromStdString(sheet_.folderDisplayText(section));
        field.primaryTone = sheet_.folderDisplayTone(section) == projects::TextTone::primary;
        break;
      case projects::SettingsFieldGroup::Control::textField:
        field.value = QString::fromStdString(sheet_.identifierText(section));
        break;
      case projects::SettingsFieldGroup::Control::picker: {
        QVariantList entries;
        for (const auto& entry : sheet_.pickerEntries(section))
          entries.push_back(QVariantMap{{"tag", QString::fromStdString(entry.tag)},
                                        {"text", QString::fromStdString(entry.text)},
                                        {"holderNote", QString::fromStdString(entry.holderNote.value_or(""))}});
        field.entries = entries;
        field.selection = QString::fromStdString(sheet_.pickerSelection(section));
        break;
      }
    }
    fields.push_back(QVariant::fromValue(field));
  }
  auto toggle = sheet_.toggle(section);
  return {.key = key,
          .title = qs(ProjectSettingsSheetModel::sectionTitle(section)),
          .icon = qs(ProjectSettingsSheetModel::sectionIcon(section)),
          .expanded = sheet_.isExpanded(section),
          .ready = sheet_.isReady(section),
          .chevron = qs(sheet_.chevronIcon(section)),
          .fields = fields,
          .toggleTitle = qs(toggle.title),
          .toggleDescription = qs(toggle.description),
          .toggleIsOn = toggle.isOn,
          .sdkWarning = section == SettingsSection::android && sheet_.showsAndroidSDKWarning()};
}

void ProjectSettingsPanel::appear() {
  sheet_.appear();
  bump();
}

void ProjectSettingsPanel::close() { sheet_.close(); }

// Which sections are expanded is not among the constructor's subscriptions, so the bump is what
// makes the chevron and fields refresh.
void ProjectSettingsPanel::toggleSection(const QString& key) {
  sheet_.toggleSection(sectionOf(key));
  bump();
}

void ProjectSettingsPanel::browse(const QString& key) {
  if (!chooseDirectory_) return;
  const auto section = sectionOf(key);
  auto chosen = chooseDirectory_(std::string(ProjectSettingsSheetModel::browsePanelTitle(section)));
  // `chosen` goes on even when it holds no path, so the model handles the cancelled case; the
  // revision still rises then, and QML reads the same values again.
  sheet_.chooseFolder(section, chosen);
  bump();
}

// No bump here, unlike `browse`: the refresh comes from the subscription to the model's settings.
// The same holds for the picker and the switch below.
void ProjectSettingsPanel::editIdentifier(const QString& key, const QString& text) {
  sheet_.editIdentifier(sectionOf(key), text.toStdString());
}

void ProjectSettingsPanel::choosePickerEntry(const QString& key, const QString& tag) {
  sheet_.choosePickerEntry(sectionOf(key), tag.toStdString());
}

void ProjectSettingsPanel::setToggle(const QString& key, bool isOn) { sheet_.setToggle(sectionOf(key), isOn); }

void ProjectSettingsPanel::deleteProject() {
  sheet_.deleteProject();
  emit deletionChanged();
}

// The phrase is a plain member that notifies nobody, so the signal is needed for QML to read
// `enabled` again as the user types.
void ProjectSettingsPanel::setConfirmationText(const QString& text) {
  sheet_.deletionSheet().confirmationText = text.toStdString();
  emit deletionChanged();
}

void ProjectSettingsPanel::cancelDeletion() {
  sheet_.deletionSheet().cancel();
  emit deletionChanged();
}

void ProjectSettingsPanel::confirmDeletion() {
  // A successful deletion closes the settings sheet too, which ends this panel after the call.
  sheet_.deletionSheet().confirm();
  // Still uses this panel after the sheet may have closed, which works because the host destroys
  // panels through `deleteLater` and not at once.
  emit deletionChanged();
}

// --- The host ------------------------------------------------------------------------------

ProjectSettingsHost::ProjectSettingsHost(Seams seams, QObject* parent) : QObject(parent), seams_(std::move(seams)) {}

// A panel still open goes with `current_`, before the QObject base deletes its children; its
// destructor takes it off the parent's list, so it is not deleted twice.
ProjectSettingsHost::~ProjectSettingsHost() = default;

QObject* ProjectSettingsHost::open() {
  // Runs before the inputs are checked, so a call that returns null also leaves `current()` null.
  if (current_) current_.release()->deleteLater();
  auto inputs = seams_.presentation->projectSettingsInputs();
  if (!inputs) return nullptr;
  projects::ProjectSettingsSheetContext context;
  context.projectPath = inputs->projectPath;
  context.projectName = inputs->projectName;
  context.projectManager = seams_.presentation->viewModel().get();
  context.editor = seams_.editor;
  auto* presentation = seams_.presentation;
  // Captures the presentation pointer and not the host, so the presentation must outlive the
  // panel's use of this callback.
  context.close = [presentation] { presentation->flag(projects::PresentationFlag::projectSettings).set(false); };
  context.settingsServices = seams_.settingsServices;
  // An unset tracker becomes an empty function, so the context always carries one that can be
  // called.
  context.trackView = seams_.trackView ? seams_.trackView : [](std::string_view) {};
  // The seams are copied, not moved, as the next opening needs them again. The parent matters too:
  // QML's engine may take ownership of a parentless object returned from an invokable.
  current_ = std::make_unique<ProjectSettingsPanel>(std::move(context), seams_.chooseDirectory, this);
  return current_.get();
}

// Acts only on the current panel. If A was replaced by B, a late `release(A)` does nothing, as
// `open` already scheduled A's deletion, and B stays; null is ignored likewise.
void ProjectSettingsHost::release(QObject* panel) {
  if (current_ && current_.get() == panel) current_.release()->deleteLater();
}

}  // namespace quarnel::ui::qt
