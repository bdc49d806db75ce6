/*
 * Finds due recurring schedules on disk and turns at most one per check into a project switch or a
 * pending prompt. start() queues an early check and a repeating tick, and both end in
 * checkDueEvents(), which scans the projects folder, passes over shown and snoozed ids, then
 * switches, prompts or moves a late event on. While a prompt is pending, further checks return at
 * once, until handleAction() answers it. The dialog functions at the end only format text and keep
 * no state.
 */
#include "app/scheduler/global_schedule_monitor.hpp"

#include <system_error>

namespace quarnel::scheduler {

namespace fs = std::filesystem;
using projects::ScheduleEvent;

// An event is due from the exact moment of nextRunAt onwards; one without a nextRunAt is never
// due. Stored order is kept, which decides who is prompted first.
std::vector<ScheduleEvent> ProjectScheduleInfo::dueEvents(base::Date now) const {
  std::vector<ScheduleEvent> due;
  for (const auto& event : events)
    if (event.isEnabled && event.trigger.recurring && event.nextRunAt && now >= *event.nextRunAt) due.push_back(event);
  return due;
}

GlobalScheduleMonitor::GlobalScheduleMonitor(GlobalScheduleMonitorCollaborators collaborators)
    : deps_(std::move(collaborators)) {}

void GlobalScheduleMonitor::start(ActiveProjectProvider activeProject, SwitchToProject switchToProject) {
  activeProjectProvider = std::move(activeProject);
  onSwitchToProject = std::move(switchToProject);
  // A new generation retires the tick chain of an earlier start(): after a second call, a queued
  // tick carrying 1 sees 2 and returns without queueing another.
  auto generation = ++timerGeneration_;
  scheduleTick(generation);
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.postAfter(kFirstCheckDelay, [this, alive] {
    if (alive) checkDueEvents();
  });
  isRunning.set(true);
}

void GlobalScheduleMonitor::scheduleTick(std::uint64_t generation) {
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.postAfter(kTimerInterval, [this, alive, generation] {
    // The lifetime test must come first, because reading timerGeneration_ needs a living monitor.
    if (!alive || timerGeneration_ != generation) return;
    // Queued before the check, so an early return or a switch callback in the check cannot break
    // the chain.
    scheduleTick(generation);
    checkDueEvents();
  });
}

std::vector<ProjectScheduleInfo> GlobalScheduleMonitor::scanProjectSchedules() const {
  std::vector<ProjectScheduleInfo> found;
  std::error_code error;
  // A root that can't be opened gives an empty result, and a failing step ends the scan with what
  // was found so far. Errors on a single entry go to the separate probe, so they skip only that
  // entry.
  for (fs::directory_iterator it(deps_.projectsRoot(), error), end; !error && it != end; it.increment(error)) {
    std::error_code probe;
    if (!it->is_directory(probe) || !fs::exists(it->path() / "metadata.json", probe)) continue;
    // Filtered where they were read: a project's thousands of events are held once.
    auto events = deps_.storage.loadEvents(it->path());
    std::erase_if(events, [](const projects::ScheduleEvent& event) { return !event.isEnabled || !event.trigger.recurring; });
    ProjectScheduleInfo info{it->path().filename().string(), it->path(), std::move(events)};
    if (!info.events.empty()) found.push_back(std::move(info));
  }
  return found;
}

void GlobalScheduleMonitor::checkDueEvents() {
  if (deps_.isAuthenticated && !deps_.isAuthenticated()) return;
  if (pendingSchedule.value()) return;
  if (deps_.isExecuting && deps_.isExecuting()) return;
  auto open = activeProjectProvider ? activeProjectProvider() : std::nullopt;
  auto projects = scanProjectSchedules();
  base::Date now = deps_.clock.now();

  std::set<base::Uuid> dueIds;
  for (const auto& project : projects)
    for (const auto& event : project.dueEvents(now)) dueIds.insert(event.id);
  if (!dueIds.empty()) {
    std::set<base::Uuid> kept;
    for (const auto& id : shownEventIds_)
      if (dueIds.count(id)) kept.insert(id);
    shownEventIds_ = std::move(kept);
  }

  for (const auto& project : projects) {
    if (open && open->name == project.name) continue;  // the scheduler service runs those
    for (const auto& event : project.dueEvents(now)) {
      if (shownEventIds_.count(event.id)) continue;
      // Snoozing does not extend the lateness limit, which still counts from nextRunAt: due 10:00
      // and snoozed until 10:07, the event is skipped at 10:08 as eight minutes late.
      if (auto snoozed = snoozedEvents_.find(event.id); snoozed != snoozedEvents_.end()) {
        if (now < snoozed->second) continue;
        snoozedEvents_.erase(snoozed);
      }
      PendingSchedule pending{base::Uuid::random(), project.name, project.path, event, now, std::nullopt, false};
      // Exactly 5.0 minutes late still prompts; only more than that skips.
      if (event.nextRunAt && std::chrono::duration<double>(now - *event.nextRunAt).count() / 60.0 > kLateMinutes) {
        skipEvent(pending);  // too late to be worth a prompt
        continue;
      }
      if (!open) {
        // Recorded before the callback runs, so a later check does not switch for the same event
        // again.
        shownEventIds_.insert(event.id);
        if (onSwitchToProject) onSwitchToProject(project.name);
        return;
      }
      pendingSchedule.set(std::move(pending));
      return;
    }
  }
}

void GlobalScheduleMonitor::skipEvent(const PendingSchedule& pending) {
  // The full list is loaded again because scanned lists lack disabled and non-recurring events,
  // and saving one of those would delete them from the file. If the id is gone, nothing is written
  // and the id is marked as shown.
  auto events = deps_.storage.loadEvents(pending.projectPath);
  for (auto& event : events) {
    if (event.id != pending.event.id) continue;
    if (event.trigger.recurring)
      event.nextRunAt = event.trigger.recurring->nextRunDate(deps_.clock.now());
    else
      event.nextRunAt.reset();
    deps_.storage.saveEvents(events, pending.projectPath);
    return;
  }
  shownEventIds_.insert(pending.event.id);
}

void GlobalScheduleMonitor::handleAction(const PendingScheduleAction& action) {
  // A copy, since the prompt is cleared below while its id and project name are still in use.
  auto pending = pendingSchedule.value();
  if (!pending) return;
  base::Date now = deps_.clock.now();
  const auto& id = pending->event.id;
  switch (action.kind) {
    case PendingScheduleAction::Kind::snooze:
      // Widened before multiplying, so a large minute count cannot overflow int.
      snoozedEvents_[id] = now + std::chrono::seconds(static_cast<std::int64_t>(action.minutes) * 60);
      pendingSchedule.set(std::nullopt);
      return;
    case PendingScheduleAction::Kind::skip:
      skipEvent(*pending);
      pendingSchedule.set(std::nullopt);
      return;
    case PendingScheduleAction::Kind::switchAndRun:
      if (deps_.isExecuting && deps_.isExecuting()) {
        // A run may have begun after the prompt was raised, so the answer becomes a one-minute
        // snooze.
        snoozedEvents_[id] = now + std::chrono::seconds(60);
        pendingSchedule.set(std::nullopt);
        return;
      }
      shownEventIds_.insert(id);
      pendingSchedule.set(std::nullopt);
      if (onSwitchToProject) onSwitchToProject(pending->projectName);
      return;
  }
}

void GlobalScheduleMonitor::clearPromptState(const std::string& projectName) {
  for (const auto& event : deps_.storage.loadEvents(deps_.projectsRoot() / projectName)) {
    snoozedEvents_.erase(event.id);
    shownEventIds_.erase(event.id);
  }
}

std::string DueRunDialogModel::snoozeLabel(int minutes) {
  if (minutes > 59) {
    // Whole hours only: 90 gives "1 hour", 120 gives "2 hours".
    int hours = minutes / 60;
    return std::to_string(hours) + " hour" + (minutes >= 120 ? "s" : "");
  }
  return std::to_string(minutes) + " min";
}

DueRunDialogModel::Rows DueRunDialogModel::rows(const std::optional<PendingSchedule>& pending) {
  if (!pending) return {"", "", "", "questionmark.circle"};
  return {pending->projectName, pending->event.name, pending->event.target.displayName(),
          pending->event.targetPlatform == core::TargetPlatform::android ? "phone.and.waveform" : "iphone"};
}

std::string DueRunDialogModel::notice(bool isExecuting) {
  return isExecuting ? "A test is currently running. Wait for it to complete before switching."
                     : "Switching will load this project and start the scheduled tests.";
}

}  // namespace quarnel::scheduler
