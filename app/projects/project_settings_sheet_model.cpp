/*
 * Turns the settings record held by the view model into what the sheet shows, and each control's
 * action into a change of that record. Displayed values are worked out from the current record at
 * each call; the only display state kept here is the two expanded flags. fieldsOf maps a section
 * to its members of the record, so one body can serve both platforms. Text, picker and toggle
 * changes run edit and then save, while folder choices go to the view model's own path setters.
 * appear() must run before the record reflects the project's file.
 */
#include "app/projects/project_settings_sheet_model.hpp"

#include "app/instances/instance_identity.hpp"
#include "app/projects/internal/optional_text.hpp"
#include "base/error.hpp"

namespace quarnel::projects {
namespace {
namespace fs = std::filesystem;

using Control = SettingsFieldGroup::Control;

using internal::isSet;

// A stored field of the record the sheet edits, by section.
struct SectionFields {
  // Pointers to members rather than to values, so one SectionFields serves both the const record
  // being read and the mutable one inside an edit.
  std::optional<std::string> ProjectSettings::*folder;
  std::optional<std::string> ProjectSettings::*identifier;
  std::optional<std::string> ProjectSettings::*device;
  bool ProjectSettings::*buildBefore;
};

// The first three members share one type, so the order here must match SectionFields: a swapped
// pair would still compile and store, say, an identifier as the device.
SectionFields fieldsOf(SettingsSection section) {
  if (section == SettingsSection::iOS) {
    return {&ProjectSettings::xcodeProjectPath, &ProjectSettings::bundleIdentifier, &ProjectSettings::simulatorUDID,
            &ProjectSettings::buildBeforeScheduledRuns};
  }
  return {&ProjectSettings::androidProjectPath, &ProjectSettings::applicationId, &ProjectSettings::avdName,
          &ProjectSettings::androidBuildBeforeScheduledRuns};
}

// A text control stores no value for an empty text.
std::optional<std::string> storedText(const std::string& text) {
  // Only a text of length zero counts as empty; a single space is stored as it is.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// context_ is declared first and therefore filled first; the other initialisers read it because
// the parameter has already been moved from. The deletion model's arguments dereference both
// pointers, so neither may be null. Its callback holds this, which ties it to the object's
// address.
ProjectSettingsSheetModel::ProjectSettingsSheetModel(ProjectSettingsSheetContext context)
    : context_(std::move(context)),
      viewModel_(ProjectSettingsViewModel::create(context_.settingsServices)),
      deletion_(*context_.projectManager, *context_.editor, context_.projectName, [this] { close(); }) {
  // pickerEntries compares claim owners with this id. Left empty, it would match no owner, and
  // this instance's own claims would read as in use by another.
  if (context_.currentInstanceId.empty()) context_.currentInstanceId = instances::InstanceIdentity::current().id.string();
  // Checked once here because appear() calls the tracker without testing it.
  if (!context_.trackView) throw Error("ProjectSettingsSheetModel needs a view tracker");
}

void ProjectSettingsSheetModel::appear() {
  context_.trackView(kViewName);
  viewModel_->load(context_.projectPath);
}

void ProjectSettingsSheetModel::close() {
  // The callback is optional: without one, closing does nothing. A completed deletion also arrives
  // here, through the lambda given to deletion_.
  if (context_.close) context_.close();
}

// The bound is inclusive: 772 gives side by side, 771.9 gives stacked.
SectionArrangement ProjectSettingsSheetModel::arrangementFor(double offeredWidth) {
  return offeredWidth >= kSideBySideMinimumWidth ? SectionArrangement::sideBySide : SectionArrangement::stacked;
}

std::string_view ProjectSettingsSheetModel::sectionTitle(SettingsSection section) {
  return section == SettingsSection::iOS ? "iOS Configuration" : "Android Configuration";
}

std::string_view ProjectSettingsSheetModel::sectionIcon(SettingsSection section) {
  return section == SettingsSection::iOS ? "apple.logo" : "cpu";
}

bool ProjectSettingsSheetModel::isExpanded(SettingsSection section) const {
  return section == SettingsSection::iOS ? expandediOS_ : expandedAndroid_;
}

void ProjectSettingsSheetModel::toggleSection(SettingsSection section) {
  // A reference, so the flip reaches the member itself. The flag is not part of the record:
  // nothing is saved, and a new sheet model starts expanded again.
  bool& flag = section == SettingsSection::iOS ? expandediOS_ : expandedAndroid_;
  flag = !flag;
}

std::string_view ProjectSettingsSheetModel::chevronIcon(SettingsSection section) const {
  return isExpanded(section) ? "chevron.up" : "chevron.down";
}

bool ProjectSettingsSheetModel::isFolderPresent(SettingsSection section) const {
  const auto& settings = viewModel_->settings.value();
  return section == SettingsSection::iOS ? settings.xcodeProjectExists() : settings.androidProjectExists();
}

// Stricter than isFolderPresent: a folder on disk without an identifier is present but not ready.
bool ProjectSettingsSheetModel::isReady(SettingsSection section) const {
  const auto& settings = viewModel_->settings.value();
  return section == SettingsSection::iOS ? settings.hasXcodeProject() : settings.hasAndroidProject();
}

// The groups are a snapshot: marks and spinners are copied at the call and have to be fetched
// again after a change. The texts are views of literals and constants, so they outlive the
// record's next edit. Callers may rely on the order folder, text field, picker.
std::vector<SettingsFieldGroup> ProjectSettingsSheetModel::fieldGroups(SettingsSection section) const {
  const auto& settings = viewModel_->settings.value();
  auto fields = fieldsOf(section);
  // These two marks ask only for a non-empty stored text, unlike the folder's, which asks the
  // disk. A stored device keeps its mark even when the available list no longer holds it.
  bool identifierSet = isSet(settings.*fields.identifier);
  bool deviceSet = isSet(settings.*fields.device);
  if (section == SettingsSection::iOS) {
    return {
        {Control::folder, "Xcode Project Path", kNoFolderText, "Select the folder containing your .xcodeproj file",
         isFolderPresent(section), false},
        {Control::textField, "Bundle Identifier", kIdentifierPlaceholder,
         "Used for uninstalling old app versions before running tests", identifierSet,
         viewModel_->isDetectingBundleId.value()},
        {Control::picker, "Default Simulator", kSimulatorPlaceholder, "The iOS Simulator to use for scheduled builds",
         deviceSet, viewModel_->isLoadingSimulators.value()},
    };
  }
  return {
      {Control::folder, "Android Project Path", kNoFolderText,
       "Select the folder containing your build.gradle or build.gradle.kts file", isFolderPresent(section), false},
      {Control::textField, "Application ID", kIdentifierPlaceholder, "The package name from your app's build.gradle",
       identifierSet, viewModel_->isDetectingApplicationId.value()},
      {Control::picker, "Default AVD", kAvdPlaceholder, "The Android Virtual Device to use for scheduled builds",
       deviceSet, viewModel_->isLoadingAvds.value()},
  };
}

SettingsToggle ProjectSettingsSheetModel::toggle(SettingsSection section) const {
  // The call and the dot bind tighter than the member-pointer operator, so
  // fieldsOf(section).buildBefore is evaluated first and then applied to the record.
  bool isOn = viewModel_->settings.value().*fieldsOf(section).buildBefore;
  if (section == SettingsSection::iOS) {
    return {"Build before scheduled and Quarnel Create iOS runs",
            "Automatically build and install the iOS app for scheduled tests or Quarnel Create sessions targeting iOS",
            isOn};
  }
  return {"Build before scheduled Android runs",
          "Automatically build and install the Android app for scheduled tests targeting Android", isOn};
}

// Works on the stored text alone, so a folder that has vanished keeps its name here;
// folderDisplayTone is what shows the loss.
std::string ProjectSettingsSheetModel::folderDisplayText(SettingsSection section) const {
  // An empty stored path (only a hand-edited file holds one) names no folder, as in the
  // record's own checks.
  const auto& path = viewModel_->settings.value().*fieldsOf(section).folder;
  if (!isSet(path)) return std::string(kNoFolderText);
  // The last component of the path as written: a trailing slash does not make it empty.
  fs::path stored(*path);
  auto name = stored.filename();
  // For "/gone/Shop/" filename() is empty, parent_path() is "/gone/Shop" and its filename is
  // "Shop". For "/" both are empty, which leaves the case below.
  if (name.empty()) name = stored.parent_path().filename();
  // The root folder has no last component but itself.
  if (name.empty()) return *path;
  return name.string();
}

// Secondary covers two cases: no path stored, and a stored path whose folder is not on disk.
TextTone ProjectSettingsSheetModel::folderDisplayTone(SettingsSection section) const {
  return isFolderPresent(section) ? TextTone::primary : TextTone::secondary;
}

std::string_view ProjectSettingsSheetModel::browsePanelTitle(SettingsSection section) {
  return section == SettingsSection::iOS ? "Select iOS Project Directory" : "Select Android Project Directory";
}

void ProjectSettingsSheetModel::chooseFolder(SettingsSection section, const std::optional<std::string>& path) {
  if (!path) return;  // the panel was cancelled
  // No save() follows, unlike the other controls: the path setters see to storing the path, and
  // the iOS one also starts the bundle identifier detection.
  if (section == SettingsSection::iOS) {
    viewModel_->setXcodeProjectPath(path);
  } else {
    viewModel_->setAndroidProjectPath(path);
  }
}

std::string ProjectSettingsSheetModel::identifierText(SettingsSection section) const {
  return (viewModel_->settings.value().*fieldsOf(section).identifier).value_or("");
}

void ProjectSettingsSheetModel::editIdentifier(SettingsSection section, const std::string& text) {
  auto field = fieldsOf(section).identifier;
  // The lambda captures locals by reference, so it is valid only during this call. The edit comes
  // before save(), which has to find the new value in the record.
  viewModel_->edit([&](ProjectSettings& settings) { settings.*field = storedText(text); });
  viewModel_->save();
}

std::vector<SettingsPickerEntry> ProjectSettingsSheetModel::pickerEntries(SettingsSection section) const {
  // Gives null both for an unclaimed device and for one claimed by this instance. Otherwise the
  // pointer leads into the holders map, so it is used at once and not kept.
  auto heldElsewhere = [this](const SettingsDeviceHolders& holders,
                              const std::string& key) -> const instances::ClaimHolderInfo* {
    auto found = holders.find(key);
    if (found == holders.end() || found->second.ownerInstanceId.string() == context_.currentInstanceId) return nullptr;
    return &found->second;
  };
  std::vector<SettingsPickerEntry> entries;
  if (section == SettingsSection::iOS) {
    // The empty tag is what pickerSelection gives when no device is stored, so this entry is then
    // the selected one.
    entries.push_back({"", std::string(kSimulatorPlaceholder), std::nullopt});
    for (const auto& simulator : viewModel_->availableSimulators.value()) {
      // Name "Phone" with runtime "R", held by "B", becomes "Phone (R) — In use by B". The holder
      // is part of the text here, whereas an AVD carries it as a separate note.
      std::string text = simulator.name + " (" + simulator.runtime + ")";
      if (auto holder = heldElsewhere(viewModel_->simulatorHolders.value(), simulator.udid)) {
        text += " \u2014 In use by " + holder->ownerLabel;
      }
      entries.push_back({simulator.udid, std::move(text), std::nullopt});
    }
    return entries;
  }
  entries.push_back({"", std::string(kAvdPlaceholder), std::nullopt});
  // An AVD's name is its tag, its text and its key among the holders.
  for (const auto& name : viewModel_->availableAvds.value()) {
    std::optional<std::string> note;
    if (auto holder = heldElsewhere(viewModel_->emulatorHolders.value(), name)) note = "(In use by " + holder->ownerLabel + ")";
    entries.push_back({name, name, std::move(note)});
  }
  return entries;
}

// Returns the stored device even when no entry carries that tag, for example after the device has
// been removed.
std::string ProjectSettingsSheetModel::pickerSelection(SettingsSection section) const {
  return (viewModel_->settings.value().*fieldsOf(section).device).value_or("");
}

void ProjectSettingsSheetModel::choosePickerEntry(SettingsSection section, const std::string& tag) {
  auto field = fieldsOf(section).device;
  viewModel_->edit([&](ProjectSettings& settings) { settings.*field = storedText(tag); });
  viewModel_->save();
}

void ProjectSettingsSheetModel::setToggle(SettingsSection section, bool isOn) {
  auto field = fieldsOf(section).buildBefore;
  // Stores the given value instead of flipping the old one, so repeating a call leaves the same
  // record.
  viewModel_->edit([&](ProjectSettings& settings) { settings.*field = isOn; });
  viewModel_->save();
}

bool ProjectSettingsSheetModel::showsAndroidSDKWarning() const {
  // A collapsed section returns before the tools are looked up.
  if (!expandedAndroid_) return false;
  const auto& found = context_.settingsServices.devices.androidToolsFound;
  // A missing lookup function counts as tools not found, so the warning shows.
  return !(found && found());
}

void ProjectSettingsSheetModel::deleteProject() { deletion_.open(); }

std::string_view ProjectSettingsSheetModel::statusIcon(SettingsSection section) const {
  return isReady(section) ? kCheckMarkIcon : kNotReadyIcon;
}

std::string ProjectSettingsSheetModel::readinessLine() const {
  // Each section is checked once, so the branches below agree with each other even if a folder
  // vanishes meanwhile. The case of both comes first because either single test would also accept
  // it.
  bool iOS = isReady(SettingsSection::iOS);
  bool android = isReady(SettingsSection::android);
  if (iOS && android) return "Both platforms ready for automation";
  if (iOS) return "iOS ready \u2022 Configure Android for full support";
  if (android) return "Android ready \u2022 Configure iOS for full support";
  return "Configure platforms to enable scheduled builds";
}

}  // namespace quarnel::projects
