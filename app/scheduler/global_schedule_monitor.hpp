// Due events of the projects that are not open: once a minute (first 3 seconds after start)
// the monitor reads every project's schedules file and either switches the window to the
// project of a due event (nothing open) or raises one prompt for the due-run dialog (another
// project open). An event more than five minutes late is moved to its next occurrence without
// a prompt. Prompt state lives in memory, per instance. Confined to the main executor.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/projects/window_services.hpp"
#include "app/scheduler/scheduler_storage.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "base/lifetime.hpp"
#include "base/observable.hpp"

namespace quarnel::scheduler {

struct PendingSchedule {
  base::Uuid id;
  std::string projectName;
  std::filesystem::path projectPath;
  projects::ScheduleEvent event;
  base::Date detectedAt;
  std::optional<base::Date> snoozeUntil;
  bool isSkipped = false;

  bool operator==(const PendingSchedule& other) const {
    return id == other.id && projectName == other.projectName && event.id == other.event.id &&
           isSkipped == other.isSkipped;
  }
};

struct ProjectScheduleInfo {
  std::string name;
  std::filesystem::path path;
  std::vector<projects::ScheduleEvent> events;  // enabled recurring events, file order

  std::vector<projects::ScheduleEvent> dueEvents(base::Date now) const;
};

// The user's answer to a prompt: snooze for `minutes`, switch and run, or skip.
struct PendingScheduleAction {
  enum class Kind { snooze, switchAndRun, skip };
  Kind kind = Kind::skip;
  int minutes = 0;

  static PendingScheduleAction snooze(int minutes) { return {Kind::snooze, minutes}; }
  static PendingScheduleAction switchAndRun() { return {Kind::switchAndRun, 0}; }
  static PendingScheduleAction skip() { return {Kind::skip, 0}; }
};

struct GlobalScheduleMonitorCollaborators {
  base::Executor& mainExecutor;
  base::Clock& clock;
  SchedulerStorage& storage;
  // The projects root of the moment ("Projects" in the user root).
  std::function<std::filesystem::path()> projectsRoot;
  std::function<bool()> isAuthenticated;
  // The scheduler's executing flag: no prompt or switch while any run holds the gate.
  std::function<bool()> isExecuting;
};

class GlobalScheduleMonitor final : public projects::DueRunMonitor {
 public:
  static constexpr std::chrono::seconds kTimerInterval{60};
  static constexpr std::chrono::seconds kFirstCheckDelay{3};
  static constexpr double kLateMinutes = 5.0;

  explicit GlobalScheduleMonitor(GlobalScheduleMonitorCollaborators collaborators);

  base::Observable<std::optional<PendingSchedule>> pendingSchedule;
  base::Observable<bool> isRunning{false};

  void start(ActiveProjectProvider activeProject, SwitchToProject switchToProject) override;
  void clearPromptState(const std::string& projectName) override;
  void handleAction(const PendingScheduleAction& action);
  // The timer's tick.
  void checkDueEvents();
  void skipEvent(const PendingSchedule& pending);
  std::vector<ProjectScheduleInfo> scanProjectSchedules() const;

  const std::set<base::Uuid>& shownEventIds() const { return shownEventIds_; }

 private:
  void scheduleTick(std::uint64_t generation);

  GlobalScheduleMonitorCollaborators deps_;
  std::set<base::Uuid> shownEventIds_;
  std::map<base::Uuid, base::Date> snoozedEvents_;
  std::uint64_t timerGeneration_ = 0;
  base::Lifetime lifetime_;
};

// What the due-run card shows of the pending prompt, and its snooze options.
struct DueRunDialogModel {
  static constexpr int kSnoozeOptions[] = {5, 15, 30, 60};

  // "5 min", "1 hour", "2 hours".
  static std::string snoozeLabel(int minutes);

  struct Rows {
    std::string project, schedule, target;
    std::string targetSymbol;  // "iphone", "phone.and.waveform", or "questionmark.circle"
  };
  static Rows rows(const std::optional<PendingSchedule>& pending);
  // The notice under the rows, by whether a run holds the gate as the card is drawn.
  static std::string notice(bool isExecuting);
  static bool canSwitchAndRun(bool isExecuting) { return !isExecuting; }
};

}  // namespace quarnel::scheduler
