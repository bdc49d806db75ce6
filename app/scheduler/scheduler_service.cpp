/*
 * Keeps the current project's scheduled events, checks them on a timer and runs them one at a
 * time. A run first takes the gate's hold, which keeps runs within this service apart, then
 * executeEvent takes a claim on the event, which keeps other instances off it. The executor's
 * result goes to recordResult, after which the claim and then the hold are given back through the
 * completion callbacks. Edits change a copy of the list and go through withEvents, which publishes
 * and saves it. A file change announced on the bus reloads the list.
 */
#include "app/scheduler/scheduler_service.hpp"

#include <algorithm>

#include "app/instances/project_presence_registry.hpp"
#include "base/text.hpp"

namespace quarnel::scheduler {

namespace fs = std::filesystem;
using instances::ClaimKind;
using projects::ExecutionRequest;
using projects::ExecutionResult;
using projects::ScheduleEvent;

namespace {

// The next run an edit or import leaves: none for on-request events.
void recomputeNextRun(ScheduleEvent& event, base::Date now) {
  // Clearing the date matters to nextScheduledRun, which reads nextRunAt without looking at the
  // trigger: an event switched to on-request would otherwise still be reported as upcoming.
  if (event.trigger.recurring)
    event.nextRunAt = event.trigger.recurring->nextRunDate(now);
  else
    event.nextRunAt.reset();
}

// The pointer leads into the caller's vector and is valid only until that vector grows, shrinks or
// goes away. Null means no such id; of duplicates the first is taken.
ScheduleEvent* firstWithId(std::vector<ScheduleEvent>& list, const base::Uuid& id) {
  auto found = std::find_if(list.begin(), list.end(), [&](const ScheduleEvent& event) { return event.id == id; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace

SchedulerService::SchedulerService(SchedulerServiceCollaborators collaborators)
    : deps_(std::move(collaborators)),
      gate_(deps_.mainExecutor),
      executor_(deps_.preparation, deps_.suites, deps_.clock) {
  // The bus is optional; without one, changes made by other instances show up at the next load.
  if (deps_.bus) {
    const auto alive = lifetime_.watch();
    base::Executor& main = deps_.mainExecutor;
    // The executor is captured separately so that the bus's queue can post without reading a
    // member of the service. The lifetime is then tested on the main executor, just before the
    // event is handled.
    busToken_ = deps_.bus->subscribe(instances::CrossProcessBusTopicGroup::project,
                                     [this, alive, &main](const instances::CrossProcessBusEvent& event) {
                                       // The bus calls from its own queue; the service lives on main.
                                       main.post([this, alive, event] {
                                         if (alive) handleBusEvent(event);
                                       });
                                     });
  }
  // isExecuting follows the gate rather than a single event, so it stays true between the events
  // of a queue and holds back checkDueEvents for the whole queue.
  gateWatch_ = gate_.isHeld.subscribe([this](bool held) { isExecuting.set(held); });
}

SchedulerService::~SchedulerService() {
  cancelRunningEvent();
  if (deps_.bus && busToken_) deps_.bus->unsubscribe(busToken_);
}

// Only signals the request that executeEvent started; the claim, the hold and the handle itself
// are dealt with when the executor calls back. Does nothing when no event runs.
void SchedulerService::cancelRunningEvent() {
  if (runningCancellation_) runningCancellation_->cancel();
}

// Does not cancel a running event: that run keeps its own copy of the folder, and its result is
// recorded there.
void SchedulerService::setProject(const std::optional<fs::path>& projectFolder) {
  ++timerGeneration_;  // the running timer stops
  currentProjectPath = projectFolder;
  if (deps_.onProjectChanged) deps_.onProjectChanged(projectFolder);
  // Without a project the list is emptied and no new timer starts; the increment above has already
  // ended the old one.
  if (!projectFolder) {
    events.set({});
    return;
  }
  loadEvents(projectFolder);
  startTimer();
}

// The argument wins over the current project; with neither, the list in memory stays as it is.
void SchedulerService::loadEvents(const std::optional<fs::path>& projectFolder) {
  auto folder = projectFolder ? projectFolder : currentProjectPath;
  if (!folder) return;
  events.set(deps_.storage.loadEvents(*folder));
}

// The new generation ends any earlier chain of ticks, so repeated calls leave one chain running.
// The first check is posted separately because the regular tick comes only after a full interval.
void SchedulerService::startTimer() {
  auto generation = ++timerGeneration_;
  scheduleTick(kTimerInterval, generation);
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.postAfter(kFirstCheckDelay, [this, alive] {
    if (alive) checkDueEvents();
  });
}

void SchedulerService::scheduleTick(std::chrono::nanoseconds delay, std::uint64_t generation) {
  const auto alive = lifetime_.watch();
  deps_.mainExecutor.postAfter(delay, [this, alive, generation] {
    if (!alive || timerGeneration_ != generation) return;
    // Posting the next tick before the check keeps the timer going however early checkDueEvents
    // returns. A tick of an older generation has returned above, which ends its chain.
    scheduleTick(kTimerInterval, generation);
    checkDueEvents();
  });
}

// Starts at most one event per check. Events not chosen keep their nextRunAt, remain due and are
// offered again by a later check. A missing authentication callback counts as permission.
void SchedulerService::checkDueEvents() {
  if (deps_.isAuthenticated && !deps_.isAuthenticated()) return;
  if (isExecuting.value()) return;
  base::Date now = deps_.clock.now();
  std::vector<ScheduleEvent> due;
  for (const auto& event : events.value())
    if (event.isEnabled && event.trigger.recurring && event.nextRunAt && *event.nextRunAt <= now) due.push_back(event);
  if (due.empty()) return;
  std::optional<ScheduleEvent> choice = due.front();
  // With one candidate there is nothing to choose, so the claims are not consulted here;
  // executeEvent finds out if it runs elsewhere. If the picker names none, the first due event is
  // taken.
  if (due.size() > 1) {
    auto active = deps_.activeDeviceKey ? deps_.activeDeviceKey() : std::nullopt;
    choice = SchedulerExecutor::pickDueEvent(due, active, busyDeviceKeys(), eventIdsRunningElsewhere()).value_or(due.front());
  }
  // Leaves the event due and unrecorded, so it comes up again once the outage is over.
  if (deps_.preparation.outageActive()) return;

  const auto alive = lifetime_.watch();
  deps_.mainExecutor.post([this, alive, event = *choice] {
    if (!alive) return;
    // A run may have taken the gate between the check and this callback. A timer run does not wait
    // in line for it; the event is still due at a later check.
    auto hold = gate_.tryAcquireHold();
    if (!hold) return;
    // Shared ownership lets copies of the completion callback refer to one and the same hold.
    auto shared = std::make_shared<GateHold>(std::move(*hold));
    executeEvent(event, std::nullopt, true, std::nullopt, [shared] { shared->release(); });
  });
}

// Expects the caller to hold the gate, and reaches done on every path, early returns included,
// since callers give the hold back there. quiet silences a refused claim and a retriable result,
// but not a missing project or the error of a recorded run.
void SchedulerService::executeEvent(const ScheduleEvent& event, std::optional<bool> buildFirst, bool quiet,
                                    Overrides parameterValues, Done done) {
  auto finish = [done = std::move(done)] {
    if (done) done();
  };
  if (!currentProjectPath) {
    lastError.publish(std::string(kNoProjectSelected));
    return finish();
  }
  fs::path folder = *currentProjectPath;
  // The claim's key is the event's id, which eventIdsRunningElsewhere parses back from the
  // holders.
  auto claim = deps_.claims.tryAcquire(ClaimKind::scheduleEvent, event.id.string(), kEventClaimLease,
                                       instances::ClaimPayload{{"eventName", event.name}, {"projectPath", folder.string()}});
  if (!claim) {
    if (!quiet) lastError.publish("'" + event.name + std::string(kRunningElsewhereSuffix));
    return finish();
  }
  executingEventId.set(event.id);
  lastError.set(std::nullopt);

  ExecutionRequest request;
  request.event = event;
  request.settings = settingsFor(folder);
  request.buildFirst = buildFirst;
  request.parameterOverrides = std::move(parameterValues);
  // Has to be taken before the request is moved into the executor, or cancelRunningEvent would
  // have nothing to signal.
  runningCancellation_ = request.cancellation;
  const auto alive = lifetime_.watch();
  executor_.execute(std::move(request), [this, alive, event, folder, quiet, claim, finish](ExecutionResult result) {
    // If the service is gone, recording is skipped, but the claim and the hold are still given
    // back below.
    if (alive) {
      runningCancellation_.reset();
      recordResult(event, folder, result, quiet);
    }
    // Released after recording, so that an instance waiting for this event does not get the claim
    // before the result has been handled.
    claim->release();
    finish();
  });
}

void SchedulerService::recordResult(const ScheduleEvent& event, const fs::path& folder, const ExecutionResult& result,
                                    bool quiet) {
  if (result.retriable) {
    // Left unrecorded: a due event is offered again by the next check.
    executingEventId.set(std::nullopt);
    if (!quiet) lastError.publish(result.error.value_or(std::string(kRunDeviceBusy)));
    return;
  }
  base::Date now = deps_.clock.now();
  // One change with one timestamp, applied by the storage or, if that fails, to the list in
  // memory.
  auto record = [&](ScheduleEvent& stored) { stored.recordRun(result.status, result.wasInfrastructure, now); };
  try {
    auto updated = deps_.storage.updateEvent(event.id, folder, record);
    auto list = events.value();
    // Takes over the event as the storage returned it instead of recording a second time. If the
    // project was switched during the run, the id is normally not in the list and memory stays
    // untouched.
    if (auto* mine = firstWithId(list, event.id)) {
      *mine = updated;
      events.set(std::move(list));
    }
  } catch (const SchedulerStorageError& error) {
    if (error.kind() == SchedulerStorageError::Kind::eventNotFound) {
      loadEvents(currentProjectPath);  // deleted meanwhile: never recreate it
    } else {
      auto list = events.value();
      if (auto* mine = firstWithId(list, event.id)) record(*mine);
      events.set(list);
      // An unreadable file is replaced by the list in memory; other failures keep the record here only.
      if (error.storageKind() == instances::LockedFileStorageError::Kind::decodeFailed && currentProjectPath)
        deps_.storage.saveEvents(list, *currentProjectPath);
    }
  }
  executingEventId.set(std::nullopt);
  if (result.error) lastError.publish(*result.error);
}

// Uses only the id of the argument and runs the stored version, so a caller's outdated copy does
// no harm. Reports an error instead of waiting when the gate is taken.
void SchedulerService::runEventNow(const ScheduleEvent& event, Done done) {
  auto list = events.value();
  auto* stored = firstWithId(list, event.id);
  if (!stored) {
    lastError.publish(std::string(kEventNotFound));
    if (done) done();
    return;
  }
  auto hold = gate_.tryAcquireHold();
  if (!hold) {
    lastError.publish(std::string(kAnotherExecution));
    if (done) done();
    return;
  }
  auto shared = std::make_shared<GateHold>(std::move(*hold));
  executeEvent(*stored, std::nullopt, false, std::nullopt, [shared, done] {
    // The hold goes back before done is called, so done can start another run.
    shared->release();
    if (done) done();
  });
}

// Waits for the gate instead of refusing, then runs a queue of one through runHolding.
void SchedulerService::runEvent(const base::Uuid& eventId, bool buildFirst, Overrides values, Done done) {
  auto list = events.value();
  auto* stored = firstWithId(list, eventId);
  if (!stored) {
    lastError.publish(std::string(kEventNotFound));
    if (done) done();
    return;
  }
  std::vector<ScheduleEvent> queue{*stored};  // the copy taken before waiting
  // mutable allows the captured copies to be moved on into runHolding.
  gate_.acquireHold([this, queue, buildFirst, values, done](GateHold hold) mutable {
    runHolding(std::move(queue), buildFirst, std::move(values), std::move(hold), std::move(done));
  });
}

// Ignores case, and of several events with the same name the first in the list runs. The event is
// copied before waiting, so later edits do not reach this run.
void SchedulerService::runEventNamed(const std::string& name, bool buildFirst, Overrides values, Done done) {
  const auto& list = events.value();
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const ScheduleEvent& event) { return base::equalIgnoringCase(event.name, name); });
  if (found == list.end()) {
    lastError.publish("Event '" + name + "' not found");
    if (done) done();
    return;
  }
  std::vector<ScheduleEvent> queue{*found};
  gate_.acquireHold([this, queue, buildFirst, values, done](GateHold hold) mutable {
    runHolding(std::move(queue), buildFirst, std::move(values), std::move(hold), std::move(done));
  });
}

// Takes the enabled events in list order as they are now; one disabled while the queue waits still
// runs. An empty queue calls done without touching the gate.
void SchedulerService::runAllEnabledEvents(bool buildFirst, Overrides values, Done done) {
  std::vector<ScheduleEvent> queue;
  for (const auto& event : events.value())
    if (event.isEnabled) queue.push_back(event);
  if (queue.empty()) {
    if (done) done();
    return;
  }
  gate_.acquireHold([this, queue, buildFirst, values, done](GateHold hold) mutable {
    runHolding(std::move(queue), buildFirst, std::move(values), std::move(hold), std::move(done));
  });
}

// Runs the queue one event after another under one hold of the gate, given back after the last.
void SchedulerService::runHolding(std::vector<ScheduleEvent> queue, std::optional<bool> buildFirst, Overrides values,
                                  GateHold hold, Done done) {
  // For a queue of A and B: A runs, its callback comes back with B and the same hold, and after B
  // the empty queue ends here. A failed event does not stop the rest, since executeEvent calls
  // back either way.
  if (queue.empty()) {
    hold.release();
    if (done) done();
    return;
  }
  ScheduleEvent next = queue.front();
  queue.erase(queue.begin());
  auto shared = std::make_shared<GateHold>(std::move(hold));
  const auto alive = lifetime_.watch();
  executeEvent(next, buildFirst, false, values, [this, alive, queue, buildFirst, values, shared, done]() mutable {
    // Without the service the remaining events are dropped, and the hold is released here because
    // no further round would do it.
    if (!alive) {
      shared->release();
      return;
    }
    runHolding(std::move(queue), buildFirst, std::move(values), std::move(*shared), std::move(done));
  });
}

// Publishes before saving, so observers already have the new list when the file is written.
// Without a project, or with save false, the change stays in memory.
void SchedulerService::withEvents(const std::function<void(std::vector<ScheduleEvent>&)>& change, bool save) {
  auto list = events.value();
  change(list);
  events.set(list);
  if (save && currentProjectPath) deps_.storage.saveEvents(list, *currentProjectPath);
}

// An event with a known id replaces the stored one, others are appended; if an id occurs twice in
// the import, the later one wins. All changes lead to one publish and one save, and imported
// next-run dates are replaced.
void SchedulerService::importEvents(const std::vector<ScheduleEvent>& imported) {
  base::Date now = deps_.clock.now();
  withEvents(
      [&](std::vector<ScheduleEvent>& list) {
        for (const auto& event : imported) {
          ScheduleEvent* slot = firstWithId(list, event.id);
          if (slot)
            *slot = event;
          else
            slot = &list.emplace_back(event);
          recomputeNextRun(*slot, now);
        }
      },
      true);
}

// An unknown id returns before change is called. The next run is computed after the change because
// the change may alter the trigger.
void SchedulerService::updateEvent(const base::Uuid& eventId, const std::function<void(ScheduleEvent&)>& change) {
  auto list = events.value();
  auto* event = firstWithId(list, eventId);
  if (!event) return;
  change(*event);
  recomputeNextRun(*event, deps_.clock.now());
  withEvents([&](std::vector<ScheduleEvent>& current) { current = list; }, true);
}

void SchedulerService::toggleEventEnabled(const base::Uuid& eventId) {
  auto list = events.value();
  auto* event = firstWithId(list, eventId);
  if (!event) return;
  event->isEnabled = !event->isEnabled;
  // Computed anew on enabling, since a date that passed while the event was off would make it due
  // at the next check. Disabling can leave the date, as its readers test isEnabled too.
  if (event->isEnabled) recomputeNextRun(*event, deps_.clock.now());
  withEvents([&](std::vector<ScheduleEvent>& current) { current = list; }, true);
}

// If the event is running, its result later meets eventNotFound in recordResult, which reloads the
// list.
void SchedulerService::deleteEvent(const base::Uuid& eventId) {
  auto list = events.value();
  auto found = std::find_if(list.begin(), list.end(), [&](const ScheduleEvent& event) { return event.id == eventId; });
  if (found == list.end()) return;
  list.erase(found);
  withEvents([&](std::vector<ScheduleEvent>& current) { current = list; }, true);
}

// Can return a date in the past, when an event is due but has not run yet. Nothing is returned if
// no enabled event has a date.
std::optional<base::Date> SchedulerService::nextScheduledRun() const {
  std::optional<base::Date> earliest;
  for (const auto& event : events.value())
    if (event.isEnabled && event.nextRunAt && (!earliest || *event.nextRunAt < *earliest)) earliest = event.nextRunAt;
  return earliest;
}

void SchedulerService::handleBusEvent(const instances::CrossProcessBusEvent& event) {
  if (event.type != instances::CrossProcessBusEvent::Type::projectSavedFile) return;
  if (event.relativePath != SchedulerStorage::kRelativePath) return;
  // The project id is compared with the standardized form of the path, so the raw path would not
  // do here.
  if (!currentProjectPath || instances::ProjectPresenceRegistry::standardizedPath(*currentProjectPath) != event.projectId) return;
  loadEvents(currentProjectPath);
  // The message is recognised by its wording, so a change to the published text has to be made
  // here too. Other errors stay.
  if (lastError.value() && lastError.value()->find("currently running in another Quarnel window") != std::string::npos)
    lastError.set(std::nullopt);
}

// Claims held by this instance are left out, so its own devices do not count as busy when a due
// event is picked.
std::set<std::string> SchedulerService::busyDeviceKeys() {
  std::set<std::string> keys;
  for (auto kind : {ClaimKind::simulator, ClaimKind::device, ClaimKind::emulator, ClaimKind::android})
    for (const auto& holder : deps_.claims.holders(kind))
      if (holder.ownerInstanceId != deps_.claims.identity().id) keys.insert(holder.key);
  return keys;
}

std::set<base::Uuid> SchedulerService::eventIdsRunningElsewhere() {
  std::set<base::Uuid> ids;
  for (const auto& holder : deps_.claims.holders(ClaimKind::scheduleEvent))
    if (holder.ownerInstanceId != deps_.claims.identity().id)
      if (auto id = base::Uuid::parse(holder.key)) ids.insert(*id);
  return ids;
}

}  // namespace quarnel::scheduler
