/*
 * The model stands between the scheduler service and its views: user actions go to the service,
 * and the service's events, running event and last error come back through mirrored observables.
 * Those mirrors lag by at least one turn of the main loop, so an action's effect is not visible in
 * them when the call returns. Editor and deletion state belongs to the model itself and changes at
 * once. The free functions at the end turn events and counts into text, symbols and colours
 * without touching the model.
 */
#include "app/scheduler/scheduler_view_model.hpp"

#include <string>
#include <utility>

#include "core/target_platform.hpp"

namespace quarnel::scheduler {

using projects::ScheduleEvent;
using projects::ScheduleTarget;

SchedulerViewModel::SchedulerViewModel(SchedulerViewModelSeams seams) : seams_(std::move(seams)) {
  // Each mirror delivers on a later turn of the main loop, so a change the model itself makes
  // reaches it the same way as one made by the engine or another instance.
  auto mirror = [this](auto& source, auto& target) {
    using Value = std::decay_t<decltype(source.value())>;
    // The value is copied into the posted task, while the target is a reference to a member of
    // this model. The lifetime watch is therefore tested when the task runs, not when it is
    // posted.
    auto deliver = [this, &target, alive = lifetime_.watch()](const Value& value) {
      seams_.mainExecutor.post([&target, alive, value] {
        if (alive) target.set(value);
      });
    };
    // The current value takes the same posted route, so the mirrors hold their initial values
    // until the main loop first runs after construction.
    deliver(source.value());
    mirrors_.push_back(source.subscribe(deliver));
  };
  mirror(seams_.scheduler.events, events);
  mirror(seams_.scheduler.executingEventId, executingEventId);
  mirror(seams_.scheduler.lastError, lastError);
}

// Tasks already posted may run after this point; ending the lifetime makes them skip their write
// to members that no longer exist.
SchedulerViewModel::~SchedulerViewModel() { lifetime_.end(); }

// Asks the service directly instead of going through a mirror. The text is relative to the clock's
// present time, so it ages and has to be fetched again to stay right.
std::optional<std::string> SchedulerViewModel::nextRunText() const {
  auto next = seams_.scheduler.nextScheduledRun();
  if (!next) return std::nullopt;
  return projects::relativeDateText(*next, seams_.clock.now());
}

// Filters the mirrored list, so an event just toggled moves in or out only after the service's
// change has been delivered. The order of the list is kept.
std::vector<ScheduleEvent> SchedulerViewModel::enabledEvents() const {
  std::vector<ScheduleEvent> enabled;
  for (const auto& event : events.value())
    if (event.isEnabled) enabled.push_back(event);
  return enabled;
}

void SchedulerViewModel::loadProject(const std::filesystem::path& projectFolder) {
  projectFolder_ = projectFolder;
  seams_.scheduler.setProject(projectFolder);
}

void SchedulerViewModel::beginNewEvent() {
  // An empty `editingEvent` is what marks the form as one for a new event. It is set before the
  // editor shows, so an observer of `isEditorShowing` that asks for `editorState` gets the right
  // form.
  editingEvent.set(std::nullopt);
  isEditorShowing.set(true);
}

void SchedulerViewModel::beginEditing(const ScheduleEvent& event) {
  editingEvent.set(event);
  isEditorShowing.set(true);
}

ScheduleEventEditorState SchedulerViewModel::editorState() const {
  const auto& editing = editingEvent.value();
  if (editing) return ScheduleEventEditorState::fromEvent(*editing);
  // A new event's form starts from the defaults; the user picks its platform there.
  return ScheduleEventEditorState{};
}

// Creates or updates depending on `editingEvent`, then closes the editor. That field is left as it
// is; both ways of opening the editor set it anew.
void SchedulerViewModel::saveEvent(const ScheduleEventValues& values) {
  // Shared by both branches, so a new and an edited event take the same six fields from the form.
  auto apply = [&values](ScheduleEvent& event) {
    event.name = values.name;
    event.target = values.target;
    event.trigger = values.trigger;
    event.targetPlatform = values.platform;
    event.pinnedDevice = values.pinnedDevice;
    event.isEnabled = values.isEnabled;
  };
  // The service gets the id and the change, not the copy taken when the editor opened, so that
  // copy's other fields are never sent back.
  if (const auto& editing = editingEvent.value()) {
    // Id, creation and the last run's record stay; the service recomputes the next run.
    seams_.scheduler.updateEvent(editing->id, apply);
  } else {
    ScheduleEvent event;
    event.id = base::Uuid::random();
    event.createdAt = seams_.clock.now();
    apply(event);
    // Appended with its next run and saved when the service has a project folder.
    seams_.scheduler.importEvents({event});
    // Tracking is optional, and only creation is reported; saving an edit sends nothing.
    if (seams_.track)
      seams_.track("schedule_created", {{"trigger_kind", triggerKindProperty(values.trigger)},
                                        {"platform", values.platform == core::TargetPlatform::android ? "Android" : "iOS"}});
  }
  isEditorShowing.set(false);
}

void SchedulerViewModel::toggleEvent(const ScheduleEvent& event) { seams_.scheduler.toggleEventEnabled(event.id); }

// Deletion takes two steps: this only records the event to ask about, and nothing reaches the
// service until `confirmDeletion`.
void SchedulerViewModel::requestDeletion(const ScheduleEvent& event) { eventPendingDeletion.set(event); }

void SchedulerViewModel::cancelDeletion() { eventPendingDeletion.set(std::nullopt); }

// Deletes the event passed in, without consulting `eventPendingDeletion`, which is then cleared to
// end the question.
void SchedulerViewModel::confirmDeletion(const ScheduleEvent& event) {
  seams_.scheduler.deleteEvent(event.id);
  eventPendingDeletion.set(std::nullopt);
}

void SchedulerViewModel::runEvent(const ScheduleEvent& event) { seams_.scheduler.runEventNow(event, {}); }

// Clears the model's own mirror, not the service's value; the next error delivered fills it again.
void SchedulerViewModel::clearError() { lastError.set(std::nullopt); }

std::string triggerKindProperty(const projects::ScheduleTrigger& trigger) {
  return trigger.isOnRequest() ? "onRequest" : "recurring(Quarnel.Re";
}

// An event that has never run has no badge. The infrastructure mark is tested before the status
// and wins over it: a failed run with the mark shows an orange "Infrastructure", not a red
// "Failed". An absent mark counts as false.
std::optional<ScheduleStatusBadge> statusBadge(const ScheduleEvent& event) {
  if (!event.lastRunStatus) return std::nullopt;
  if (event.lastRunWasInfrastructure.value_or(false)) return ScheduleStatusBadge{"Infrastructure", SchedulerColor::orange};
  switch (*event.lastRunStatus) {
    case ScheduleEvent::RunStatus::success: return ScheduleStatusBadge{"Passed", SchedulerColor::green};
    case ScheduleEvent::RunStatus::failed: return ScheduleStatusBadge{"Failed", SchedulerColor::red};
    case ScheduleEvent::RunStatus::partial: return ScheduleStatusBadge{"Partial", SchedulerColor::orange};
    case ScheduleEvent::RunStatus::cancelled: return ScheduleStatusBadge{"Cancelled", SchedulerColor::gray};
  }
  return std::nullopt;
}

// Depends on nothing but its arguments, including the time. The caller looks up the test and suite
// names beforehand, because an event that targets by id does not carry them.
ScheduleEventRowLook ScheduleEventRowLook::of(const ScheduleEvent& event, bool isExecuting,
                                              const std::optional<std::string>& testName,
                                              const std::optional<std::string>& suiteName, base::Date now) {
  ScheduleEventRowLook look;
  look.name = event.name;
  look.isEnabled = event.isEnabled;
  look.isExecuting = isExecuting;
  // While the event runs, the badge of its previous run is withheld so that it is not taken for
  // the current result.
  if (!isExecuting) look.badge = statusBadge(event);
  switch (event.target.kind) {
    case ScheduleTarget::Kind::singleTest:
    case ScheduleTarget::Kind::testsByName: look.targetSymbol = "doc.text"; break;
    case ScheduleTarget::Kind::suite:
    case ScheduleTarget::Kind::suiteByName: look.targetSymbol = "folder"; break;
    case ScheduleTarget::Kind::allSuites: look.targetSymbol = "folder.fill.badge.gearshape"; break;
  }
  look.targetText = event.target.displayName(testName, suiteName);
  const bool android = event.targetPlatform == core::TargetPlatform::android;
  look.platformSymbol = android ? "cpu" : "apple.logo";
  look.platformText = std::string(core::displayName(event.targetPlatform));
  if (event.pinnedDevice) look.pinnedName = event.pinnedDevice->name;
  look.triggerSymbol = event.trigger.recurring ? "clock" : "hand.tap";
  look.triggerText = event.trigger.recurring ? event.trigger.recurring->displayText() : "On Request";
  look.lastRunText = event.lastRunDescription(now);
  // A disabled event shows no next run even if one is stored, and cannot be started. An enabled
  // one that is executing keeps its next run text but has `canRun` false.
  if (event.isEnabled) look.nextRunText = event.nextRunDescription(now);
  look.canRun = event.isEnabled && !isExecuting;
  return look;
}

// Resolves only targets that refer to one test by id; other kinds give nothing. Null entries in
// the list are skipped, and an id no longer in the list also gives nothing.
std::optional<std::string> targetTestName(const ScheduleTarget& target, const projects::TestList& tests) {
  if (target.kind != ScheduleTarget::Kind::singleTest) return std::nullopt;
  for (const auto& test : tests)
    if (test && test->id() == target.testId) return test->name();
  return std::nullopt;
}

// The counterpart for suites: a target that names its suite directly gives nothing here, as does
// an id without a matching suite.
std::optional<std::string> targetSuiteName(const ScheduleTarget& target, const std::vector<projects::Suite>& suites) {
  if (target.kind != ScheduleTarget::Kind::suite) return std::nullopt;
  for (const auto& suite : suites)
    if (suite.id == target.suiteId) return suite.name;
  return std::nullopt;
}

// Only exactly one is singular: 0 gives "0 events", 1 gives "1 event".
std::string eventCountText(std::size_t count) { return std::to_string(count) + (count == 1 ? " event" : " events"); }

std::string enabledCountText(std::size_t count) { return std::to_string(count) + " enabled"; }

std::string deletionMessage(const ScheduleEvent& event) {
  return "Are you sure you want to delete '" + event.name + "'? This action cannot be undone.";
}

}  // namespace quarnel::scheduler
