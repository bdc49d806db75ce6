// The model behind a project's scheduler screen: the service's events, executing event and
// last error mirrored one main-loop turn after the service publishes them, the screen's own
// state (the editor, the deletion awaiting confirmation) and its actions on the service. It
// stores nothing itself: every change goes into the service's list, which writes the project's
// schedules file. Beside it, how one event's row reads and the screen's fixed texts and looks.
// Main executor only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scheduler/schedule_event_editor.hpp"
#include "app/scheduler/scheduler_service.hpp"

#include "base/lifetime.hpp"

namespace quarnel::scheduler {

struct SchedulerViewModelSeams {
  SchedulerService& scheduler;
  base::Executor& mainExecutor;
  base::Clock& clock;
  // Product analytics: an event and its string properties. Empty: nothing is sent.
  std::function<void(const std::string& event, const std::map<std::string, std::string>& properties)> track;
};

class SchedulerViewModel {
 public:
  explicit SchedulerViewModel(SchedulerViewModelSeams seams);
  ~SchedulerViewModel();

  base::Observable<std::vector<projects::ScheduleEvent>> events;
  base::Observable<bool> isEditorShowing{false};
  base::Observable<std::optional<projects::ScheduleEvent>> editingEvent;
  base::Observable<std::optional<projects::ScheduleEvent>> eventPendingDeletion;
  base::Observable<std::optional<base::Uuid>> executingEventId;
  base::Observable<std::optional<std::string>> lastError;

  SchedulerService& scheduler() const { return seams_.scheduler; }
  // The earliest next run of an enabled event, relative to now; none without one.
  std::optional<std::string> nextRunText() const;
  std::vector<projects::ScheduleEvent> enabledEvents() const;

  void loadProject(const std::filesystem::path& projectFolder);
  void beginNewEvent();
  void beginEditing(const projects::ScheduleEvent& event);
  // The editor's form for the event being edited, or a new event's defaults on the loaded
  // project's own platform.
  ScheduleEventEditorState editorState() const;
  void saveEvent(const ScheduleEventValues& values);
  void cancelEditing() { isEditorShowing.set(false); }
  void toggleEvent(const projects::ScheduleEvent& event);
  void requestDeletion(const projects::ScheduleEvent& event);
  void cancelDeletion();
  void confirmDeletion(const projects::ScheduleEvent& event);
  void runEvent(const projects::ScheduleEvent& event);
  // Forgets the shown text only; the service keeps its own until it changes it.
  void clearError();

 private:
  SchedulerViewModelSeams seams_;
  std::optional<std::filesystem::path> projectFolder_;
  std::vector<base::Subscription> mirrors_;
  base::Lifetime lifetime_;
};

// "onRequest", or the first 20 characters of a recurring trigger's description, which is
// always "recurring(Quarnel.Re": what earlier releases sent, kept so the figures stay comparable.
std::string triggerKindProperty(const projects::ScheduleTrigger& trigger);

// The colours the scheduler screens draw with, by name: the Qt layer gives each its value from
// the window's Theme (the system colours in their dark appearance, the accent, the labels).
enum class SchedulerColor { accent, accentLight, green, red, orange, gray, secondary, primary, clear };

// The scheduler screens' sizes, once.
struct SchedulerLooks {
  static constexpr double rowSpacing = 8, rowPadding = 12, rowCornerRadius = 10, buttonDiameter = 28;
  static constexpr double enabledRowFill = 0.10, disabledRowFill = 0.05, disabledRowOpacity = 0.7;
  static constexpr double editorWidth = 420, editorHeight = 580, panelCornerRadius = 16;
  static constexpr double spinnerSize = 18, spinnerArc = 0.3;
};

struct ScheduleStatusBadge {
  std::string text;
  SchedulerColor color;
  bool operator==(const ScheduleStatusBadge&) const = default;
};

// How one event's row reads: every text and symbol it shows, from the event and the names the
// screen found for its target.
struct ScheduleEventRowLook {
  std::string name;
  bool isEnabled = true;
  bool isExecuting = false;
  std::optional<ScheduleStatusBadge> badge;  // none while executing or before any run
  std::string targetSymbol, targetText;
  std::string platformSymbol, platformText;
  std::optional<std::string> pinnedName;
  std::string triggerSymbol, triggerText;
  std::string lastRunText;
  std::optional<std::string> nextRunText;  // none for a disabled event
  bool canRun = true;

  static ScheduleEventRowLook of(const projects::ScheduleEvent& event, bool isExecuting,
                                 const std::optional<std::string>& testName,
                                 const std::optional<std::string>& suiteName, base::Date now);
};

// "Infrastructure" outranks every status; no status, no badge.
std::optional<ScheduleStatusBadge> statusBadge(const projects::ScheduleEvent& event);
// The names a row shows for its target: a single test's name, a suite's (by id) name.
std::optional<std::string> targetTestName(const projects::ScheduleTarget& target, const projects::TestList& tests);
std::optional<std::string> targetSuiteName(const projects::ScheduleTarget& target,
                                           const std::vector<projects::Suite>& suites);
// "0 events", "1 event", "3 events"; "2 enabled".
std::string eventCountText(std::size_t count);
std::string enabledCountText(std::size_t count);
std::string deletionMessage(const projects::ScheduleEvent& event);

}  // namespace quarnel::scheduler
