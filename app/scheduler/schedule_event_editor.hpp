// The form of the schedule event editor: what the user types and chooses, built from the
// defaults of a new event or from a stored one, and turned back into the values a save hands
// on; beside it the editor's device list (a stored pin that is gone still shows, marked
// " (not found)"), its weekday buttons and its texts. Plain values, no service behind them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/projects/schedule_event.hpp"
#include "app/projects/window_services.hpp"

namespace quarnel::scheduler {

struct ScheduleEventEditorState {
  enum class TriggerType { onRequest, recurring };

  std::string name;
  bool isEnabled = true;
  projects::ScheduleTarget::TargetType targetType = projects::ScheduleTarget::TargetType::allSuites;
  std::optional<base::Uuid> selectedTestId;
  std::optional<base::Uuid> selectedSuiteId;
  TriggerType triggerType = TriggerType::onRequest;
  // Kept, with its default, while the trigger is on request.
  projects::RecurringSchedule recurringSchedule = defaultSchedule();
  // Android, the platform that runs here, whatever the open project works on.
  core::TargetPlatform targetPlatform = core::TargetPlatform::android;
  std::optional<std::string> pinnedDeviceKey;
  std::optional<std::string> pinnedDeviceName;

  // Daily at 2:00, no weekdays at all (absent, not an empty set).
  static projects::RecurringSchedule defaultSchedule() {
    return {projects::RecurringSchedule::IntervalType::daily, 2, 0, std::nullopt};
  }
  static ScheduleEventEditorState fromEvent(const projects::ScheduleEvent& event);

  projects::ScheduleTarget target() const;
  std::optional<projects::PinnedDevice> pinnedDevice() const;
  // A name that is not blank and, for a test or suite target, a chosen test or suite.
  bool isValid() const;
  // What Save hands on: the recurring rule only when the trigger is recurring.
  projects::ScheduleTrigger trigger() const;
  std::string trimmedName() const;

  bool operator==(const ScheduleEventEditorState&) const = default;
};

// "onRequest" / "recurring"; any other text is no trigger kind.
std::string_view rawValue(ScheduleEventEditorState::TriggerType type);
std::optional<ScheduleEventEditorState::TriggerType> triggerTypeFromRawValue(std::string_view raw);

// The values a save hands to the scheduler screen, in its order.
struct ScheduleEventValues {
  std::string name;  // trimmed
  projects::ScheduleTarget target;
  projects::ScheduleTrigger trigger;
  core::TargetPlatform platform = core::TargetPlatform::iOS;
  std::optional<projects::PinnedDevice> pinnedDevice;
  bool isEnabled = true;
  bool operator==(const ScheduleEventValues&) const = default;
};

// One device as discovery reports it: a simulator (key its UDID, with its runtime) or an AVD
// (key and name its AVD name).
struct DiscoveredDevice {
  std::string key;
  std::string name;
  std::optional<std::string> runtime;  // simulators only
  bool running = false;
  bool operator==(const DiscoveredDevice&) const = default;
};

struct ScheduleDeviceOption {
  std::string key;
  std::string name;
  std::string label;  // "iPhone 16 (iOS 18.2) • running", "Pixel_7 (not found)"
  bool operator==(const ScheduleDeviceOption&) const = default;
};

// The editor's form and device list; the view binds to it and calls these on the main thread.
class ScheduleEventEditor {
 public:
  ScheduleEventEditor(std::optional<projects::ScheduleEvent> existingEvent, ScheduleEventEditorState state);

  const std::optional<projects::ScheduleEvent>& existingEvent() const { return existing_; }
  ScheduleEventEditorState state;
  const std::vector<ScheduleDeviceOption>& availableDevices() const { return devices_; }
  bool isLoadingDevices() const { return loading_; }

  std::string title() const { return existing_ ? "Edit Schedule Event" : "New Schedule Event"; }
  std::string saveTitle() const { return existing_ ? "Save Changes" : "Create Event"; }
  std::string deviceSectionTitle() const;
  // "Any available iOS device".
  std::string anyDeviceLabel() const;
  // Disabled only while a load runs with nothing from an earlier one.
  bool isDevicePickerEnabled() const { return !(loading_ && devices_.empty()); }

  // A change of platform drops the pin: it never carries over to the other platform.
  void setPlatform(core::TargetPlatform platform);
  void beginLoadingDevices() { loading_ = true; }
  // Ends a load started for `platform`; a late answer for a platform no longer chosen is dropped.
  void finishLoadingDevices(core::TargetPlatform platform, const std::vector<DiscoveredDevice>& discovered);
  // The picker's choice; none is the "Any" entry.
  void chooseDevice(const std::optional<std::string>& key);
  void toggleDay(int weekday);
  ScheduleEventValues saveValues() const { return {state.trimmedName(), state.target(), state.trigger(),
                                                   state.targetPlatform, state.pinnedDevice(), state.isEnabled}; }

 private:
  std::optional<projects::ScheduleEvent> existing_;
  std::vector<ScheduleDeviceOption> devices_;
  bool loading_ = false;
};

// "S", "M", "T", "W", "T", "F", "S" for 1 (Sunday) to 7; "?" otherwise.
std::string_view dayLabel(int weekday);
// The suites without a parent, and a suite's direct children, in list order.
std::vector<projects::Suite> topLevelSuites(const std::vector<projects::Suite>& suites);
std::vector<projects::Suite> childSuites(const std::vector<projects::Suite>& suites, const base::Uuid& parent);

}  // namespace quarnel::scheduler
