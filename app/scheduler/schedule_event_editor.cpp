/*
 * Converts between a stored schedule event and the editor's form, and keeps the device list in
 * step with the chosen platform. fromEvent fills the form; target(), trigger() and pinnedDevice()
 * turn it back into the values that saveValues collects. The form may hold unfinished or inactive
 * choices, so isValid has to be asked before those values are used. Device loads answer later,
 * through finishLoadingDevices, which matches the answer to the platform chosen by then.
 */
#include "app/scheduler/schedule_event_editor.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace quarnel::scheduler {

using projects::ScheduleTarget;
using TargetType = ScheduleTarget::TargetType;

// Starts from the defaults and overwrites only what the event has. An event that runs on request
// therefore still shows the daily 2:00 schedule when the user switches it to recurring.
ScheduleEventEditorState ScheduleEventEditorState::fromEvent(const projects::ScheduleEvent& event) {
  ScheduleEventEditorState state;
  state.name = event.name;
  state.isEnabled = event.isEnabled;
  state.targetPlatform = event.targetPlatform;
  switch (event.target.kind) {
    case ScheduleTarget::Kind::singleTest:
      state.targetType = TargetType::test;
      state.selectedTestId = event.target.testId;
      break;
    // A target by names selects nothing: the user picks again, and the save stores an id.
    case ScheduleTarget::Kind::testsByName: state.targetType = TargetType::test; break;
    case ScheduleTarget::Kind::suite:
      state.targetType = TargetType::suite;
      state.selectedSuiteId = event.target.suiteId;
      break;
    case ScheduleTarget::Kind::suiteByName: state.targetType = TargetType::suite; break;
    case ScheduleTarget::Kind::allSuites: state.targetType = TargetType::allSuites; break;
  }
  if (event.pinnedDevice) {
    state.pinnedDeviceKey = event.pinnedDevice->key;
    state.pinnedDeviceName = event.pinnedDevice->name;
  }
  if (event.trigger.recurring) {
    state.triggerType = TriggerType::recurring;
    state.recurringSchedule = *event.trigger.recurring;
  }
  return state;
}

// A test or suite target with nothing selected falls through to all suites. isValid is false in
// exactly that state, so it must be checked before this result is saved.
ScheduleTarget ScheduleEventEditorState::target() const {
  if (targetType == TargetType::test && selectedTestId) return ScheduleTarget::singleTest(*selectedTestId);
  if (targetType == TargetType::suite && selectedSuiteId) return ScheduleTarget::suite(*selectedSuiteId);
  return ScheduleTarget::allSuites();
}

// A key that is blank after trimming counts as no pin. The trimmed key also stands in for a
// missing name: " Pixel_7 " without a name gives key and name "Pixel_7".
std::optional<projects::PinnedDevice> ScheduleEventEditorState::pinnedDevice() const {
  if (!pinnedDeviceKey) return std::nullopt;
  std::string key(base::trimmed(*pinnedDeviceKey));
  if (key.empty()) return std::nullopt;
  return projects::PinnedDevice{key, pinnedDeviceName.value_or(key)};
}

std::string ScheduleEventEditorState::trimmedName() const { return std::string(base::trimmed(name)); }

// Only the selection belonging to the current target type counts: a test id left over from before
// does not make a suite target valid.
bool ScheduleEventEditorState::isValid() const {
  if (trimmedName().empty()) return false;
  switch (targetType) {
    case TargetType::test: return selectedTestId.has_value();
    case TargetType::suite: return selectedSuiteId.has_value();
    case TargetType::allSuites: return true;
  }
  return false;
}

projects::ScheduleTrigger ScheduleEventEditorState::trigger() const {
  if (triggerType == TriggerType::recurring) return projects::ScheduleTrigger::every(recurringSchedule);
  return projects::ScheduleTrigger::onRequest();
}

std::string_view rawValue(ScheduleEventEditorState::TriggerType type) {
  return type == ScheduleEventEditorState::TriggerType::recurring ? "recurring" : "onRequest";
}

// The exact inverse of rawValue, and case-sensitive; a kind added to one must be added to the
// other.
std::optional<ScheduleEventEditorState::TriggerType> triggerTypeFromRawValue(std::string_view raw) {
  if (raw == "onRequest") return ScheduleEventEditorState::TriggerType::onRequest;
  if (raw == "recurring") return ScheduleEventEditorState::TriggerType::recurring;
  return std::nullopt;
}

ScheduleEventEditor::ScheduleEventEditor(std::optional<projects::ScheduleEvent> existingEvent,
                                         ScheduleEventEditorState initial)
    : state(std::move(initial)), existing_(std::move(existingEvent)) {}

std::string ScheduleEventEditor::deviceSectionTitle() const {
  return state.targetPlatform == core::TargetPlatform::iOS ? "Simulator" : "Emulator";
}

std::string ScheduleEventEditor::anyDeviceLabel() const {
  return "Any available " + std::string(core::displayName(state.targetPlatform)) + " device";
}

void ScheduleEventEditor::setPlatform(core::TargetPlatform platform) {
  // Choosing the current platform again must return here, or it would drop the pin.
  if (platform == state.targetPlatform) return;
  state.targetPlatform = platform;
  state.pinnedDeviceKey.reset();
  state.pinnedDeviceName.reset();
}

// Replaces the whole list and ends the loading state. An answer for another platform changes
// neither, so the picker goes on waiting for the load that matches.
void ScheduleEventEditor::finishLoadingDevices(core::TargetPlatform platform,
                                               const std::vector<DiscoveredDevice>& discovered) {
  // A load for a platform the user has left since would replace the newer list.
  if (platform != state.targetPlatform) return;
  std::vector<ScheduleDeviceOption> options;
  for (const auto& device : discovered) {
    std::string label = device.name;
    if (device.runtime) label += " (" + *device.runtime + ")";
    if (device.running) label += " \u2022 running";
    options.push_back({device.key, device.name, std::move(label)});
  }
  // A stored pin whose device is gone stays choosable, so saving unchanged keeps it.
  if (state.pinnedDeviceKey && !state.pinnedDeviceKey->empty() &&
      std::none_of(options.begin(), options.end(), [&](const auto& option) { return option.key == *state.pinnedDeviceKey; })) {
    std::string name = state.pinnedDeviceName.value_or(*state.pinnedDeviceKey);
    options.push_back({*state.pinnedDeviceKey, name, name + " (not found)"});
  }
  devices_ = std::move(options);
  loading_ = false;
}

// The old name is cleared first, so it can't stick to a new key. If the key is not in the list the
// pin stays nameless, and pinnedDevice() uses the key as the name.
void ScheduleEventEditor::chooseDevice(const std::optional<std::string>& key) {
  state.pinnedDeviceKey = key;
  state.pinnedDeviceName.reset();
  if (!key) return;
  for (const auto& option : devices_)
    if (option.key == *key) {
      state.pinnedDeviceName = option.name;
      return;
    }
}

void ScheduleEventEditor::toggleDay(int weekday) {
  auto days = state.recurringSchedule.daysOfWeek.value_or(std::set<int>{});
  // erase returns how many days it removed, so 0 means the day was off and has to be added. With
  // {2, 4}, toggling 2 leaves {4}, and toggling 4 after that leaves no set.
  if (!days.erase(weekday)) days.insert(weekday);
  // The last day turned off leaves no set at all, not an empty one.
  if (days.empty()) state.recurringSchedule.daysOfWeek.reset();
  else state.recurringSchedule.daysOfWeek = std::move(days);
}

// Weekdays count from 1 and the array from 0, so 7 reads index 6. The range is tested before the
// array is touched.
std::string_view dayLabel(int weekday) {
  static constexpr std::string_view labels[] = {"S", "M", "T", "W", "T", "F", "S"};
  return weekday >= 1 && weekday <= 7 ? labels[weekday - 1] : "?";
}

std::vector<projects::Suite> topLevelSuites(const std::vector<projects::Suite>& suites) {
  std::vector<projects::Suite> top;
  for (const auto& suite : suites)
    if (!suite.parentId) top.push_back(suite);
  return top;
}

// A top-level suite has no parentId, which never equals an id, so it can't turn up as a child.
std::vector<projects::Suite> childSuites(const std::vector<projects::Suite>& suites, const base::Uuid& parent) {
  std::vector<projects::Suite> children;
  for (const auto& suite : suites)
    if (suite.parentId == parent) children.push_back(suite);
  return children;
}

}  // namespace quarnel::scheduler
