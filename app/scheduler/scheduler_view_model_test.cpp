/*
 * Exercises the scheduler screen's model against a real service, and the value types around it
 * (row look, editor state, editor, progress look) on their own. In the fixture tests an action
 * goes from the model into the service, which writes through the storage and publishes back to the
 * model. That return trip needs `main.runDue()`, so expectations on events and errors come after
 * it, while the model's own state, such as the open editor, is checked at once. The clock moves
 * only when a test advances it, so dates compare exactly. The plain tests further down need no
 * executor and no project folder.
 */
#include "app/scheduler/scheduler_view_model.hpp"

#include <gtest/gtest.h>

#include "app/scheduler/scheduler_progress.hpp"
#include "app/scheduler/testing/scheduler_rigs.hpp"
#include "testing/dates.hpp"
#include "testing/instances/test_instance.hpp"
#include "testing/manual_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::scheduler {
namespace {

namespace fs = std::filesystem;
using projects::PinnedDevice;
using projects::RecurringSchedule;
using projects::ScheduleEvent;
using projects::ScheduleTarget;
using projects::ScheduleTrigger;
using std::chrono::seconds;
using TargetType = ScheduleTarget::TargetType;

using quarnel::testing::dateAt;

// The third field is the minute, so a row reads "Every hour at :15". Expected dates below come
// from this rule's own `nextRunDate` at the test clock, which ties the tests to when the date is
// recomputed and not to the rule's arithmetic.
const RecurringSchedule kHourly{RecurringSchedule::IntervalType::hourly, 0, 15, std::nullopt};

// What the editor would hand on for an enabled, unpinned event on all suites. The platform
// defaults to iOS, the opposite of a blank form's Android, so an event made here can be told apart
// from one that fell back to the form's default.
ScheduleEventValues values(const std::string& name, ScheduleTrigger trigger,
                           core::TargetPlatform platform = core::TargetPlatform::iOS) {
  // Positional, so the order matters: name, target, trigger, platform, pinned device, enabled.
  return {name, ScheduleTarget::allSuites(), std::move(trigger), platform, std::nullopt, true};
}

// Member order is part of the set-up. Members are built top to bottom and destroyed in reverse:
// the service holds on to the executor, clock, storage, preparation and registry, and the model to
// the service, so each is declared after what it uses and goes away before it.
class SchedulerViewModelTest : public ::testing::Test {
 protected:
  // Runs once the members exist. The window takes over the executor's callbacks before a project
  // is set, and the closing `runDue()` works off what that queued, so a test starts with nothing
  // left over from the set-up.
  SchedulerViewModelTest() {
    window.install(service.executor());
    service.setProject(project);
    main.runDue();
  }
  // Reads the events back through the storage, bypassing the model and the service's list, so
  // comparing the two shows that a change was really written.
  std::vector<ScheduleEvent> stored() const { return storage.loadEvents(project); }
  // Takes the same path as the screen, through the editor, and not straight into the service. Each
  // call therefore also leaves an entry in `tracked`, which a test about analytics has to count or
  // clear.
  void create(const std::string& name, ScheduleTrigger trigger) {
    model.beginNewEvent();
    model.saveEvent(values(name, std::move(trigger)));
    main.runDue();
  }

  quarnel::testing::TemporaryHome home;
  fs::path project = home.root() / "Projects" / "Shop";
  base::ManualClock clock{dateAt("2026-03-04T10:20:00Z")};
  quarnel::testing::ManualExecutor main;
  quarnel::testing::TestInstance instance{home.root() / "data", clock};
  int saves = 0;
  // The callback only counts; the paths it is given are ignored.
  SchedulerStorage storage{[this](const fs::path&, const fs::path&) { ++saves; }};
  testing::ScriptedRunPreparation preparation;
  projects::ProjectSettings settings;
  SchedulerService service{SchedulerServiceCollaborators{
      .mainExecutor = main, .clock = clock, .storage = storage, .preparation = preparation, .claims = instance.registry,
      .loadSettings = [this](const fs::path& folder) {
        // Reads `settings` at the time of the call, so a test can change the member and load the
        // project again to see the effect. A folder other than the project's gets plain defaults.
        return folder == project ? settings : projects::ProjectSettings{};
      }}};
  testing::ScriptedWindow window;
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> tracked;
  // Shares the service's executor and clock, so one `runDue()` serves both and "now" is the same
  // instant on either side. The callback writes to `tracked`, which is declared above for that
  // reason.
  SchedulerViewModel model{{service, main, clock, [this](const std::string& event, const auto& properties) {
                              tracked.emplace_back(event, properties);
                            }}};
};

// A new event is appended once with a fresh id, saved once, announced to analytics once, and
// the editor closes; the model sees it one main-loop turn later, through the service.
TEST_F(SchedulerViewModelTest, SavingANewEventAppendsItOnceAndTellsAnalytics) {
  model.beginNewEvent();
  EXPECT_TRUE(model.isEditorShowing.value());
  model.saveEvent(values("Nightly", ScheduleTrigger::every(kHourly), core::TargetPlatform::android));
  EXPECT_FALSE(model.isEditorShowing.value());
  EXPECT_TRUE(model.events.value().empty());  // not within the call that made it
  main.runDue();

  ASSERT_EQ(model.events.value().size(), 1u);
  const auto event = model.events.value()[0];
  EXPECT_EQ(event.name, "Nightly");
  EXPECT_EQ(event.createdAt, clock.now());
  // Exact equality holds because the clock has not moved since the save.
  EXPECT_EQ(event.nextRunAt, kHourly.nextRunDate(clock.now()));
  EXPECT_FALSE(event.lastRunAt);
  EXPECT_EQ(stored(), model.events.value());
  EXPECT_EQ(saves, 1);
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].first, "schedule_created");
  EXPECT_EQ(tracked[0].second, (std::map<std::string, std::string>{{"trigger_kind", "recurring(Quarnel.Re"},
                                                                     {"platform", "Android"}}));

  // The counterpart in each respect checked: no recurring rule, so no next run, and the helper's
  // iOS in place of Android.
  create("Manual", ScheduleTrigger::onRequest());
  ASSERT_EQ(model.events.value().size(), 2u);
  EXPECT_NE(model.events.value()[1].id, event.id);
  EXPECT_FALSE(model.events.value()[1].nextRunAt);
  EXPECT_EQ(tracked[1].second.at("trigger_kind"), "onRequest");
  EXPECT_EQ(tracked[1].second.at("platform"), "iOS");
}

// A new event's form starts from the defaults (Android, the platform that runs here) whatever
// platform the loaded project works on; an edited event keeps its own.
TEST_F(SchedulerViewModelTest, ANewEventStartsFromTheDefaultsAndAnEditedOneKeepsItsPlatform) {
  using core::TargetPlatform;
  // The iOS pass is the telling one: with Android loaded, a form that copied the project's
  // platform would look the same as one that used the defaults.
  for (auto platform : {TargetPlatform::android, TargetPlatform::iOS}) {
    settings.activePlatform = platform;
    model.loadProject(project);
    main.runDue();
    model.beginNewEvent();
    EXPECT_EQ(model.editorState(), ScheduleEventEditorState{});
    EXPECT_EQ(model.editorState().targetPlatform, TargetPlatform::android);
    model.cancelEditing();
  }
  settings.activePlatform = TargetPlatform::android;
  // The project is on Android and the event on iOS, so the form can only show iOS by taking it
  // from the event.
  create("On iOS", ScheduleTrigger::onRequest());
  ASSERT_EQ(model.events.value().size(), 1u);
  ASSERT_EQ(model.events.value()[0].targetPlatform, TargetPlatform::iOS);
  model.beginEditing(model.events.value()[0]);
  EXPECT_EQ(model.editorState().targetPlatform, TargetPlatform::iOS);
}

TEST(SchedulerTriggerKind, IsTheFirstTwentyCharactersOfTheTriggersDescription) {
  EXPECT_EQ(triggerKindProperty(ScheduleTrigger::onRequest()), "onRequest");
  // "recurring(" is 10 characters and "Quarnel.Re" another 10, so the cut falls before anything
  // that varies with the interval, the time or the days. "onRequest" has 9 and comes through
  // whole.
  for (auto interval : projects::kAllIntervalTypes)
    EXPECT_EQ(triggerKindProperty(ScheduleTrigger::every({interval, 3, 4, std::set<int>{2}})), "recurring(Quarnel.Re");
}

// Editing changes the six edited fields and the next run, in place; nothing goes to analytics.
TEST_F(SchedulerViewModelTest, SavingAnEditedEventChangesItInPlace) {
  // Two events, so that an edit landing on the wrong one would show in the first event's name.
  create("First", ScheduleTrigger::onRequest());
  create("Second", ScheduleTrigger::onRequest());
  auto second = model.events.value()[1];
  // Gives the second event a past run, which the edit must leave alone. The import carries the
  // event's own id, and the checks below find this history still at index 1.
  second.lastRunAt = dateAt("2026-03-03T08:00:00Z");
  second.lastRunStatus = ScheduleEvent::RunStatus::failed;
  service.importEvents({second});
  main.runDue();
  // The two creations were announced; without clearing them the empty check at the end would say
  // nothing about the edit.
  tracked.clear();

  model.beginEditing(model.events.value()[1]);
  EXPECT_EQ(model.editorState().name, "Second");
  // Every value but the target differs from what `create` stored, so a field the save forgot would
  // keep its old value and fail below.
  ScheduleEventValues changed{"Renamed", ScheduleTarget::allSuites(), ScheduleTrigger::every(kHourly),
                              core::TargetPlatform::android, PinnedDevice{"Pixel_7", "Pixel_7"}, false};
  model.saveEvent(changed);
  main.runDue();

  auto edited = model.events.value().at(1);
  EXPECT_EQ(model.events.value().at(0).name, "First");
  EXPECT_EQ(edited.id, second.id);
  EXPECT_EQ(edited.createdAt, second.createdAt);
  EXPECT_EQ(edited.lastRunAt, second.lastRunAt);
  EXPECT_EQ(edited.lastRunStatus, second.lastRunStatus);
  EXPECT_EQ(edited.name, "Renamed");
  EXPECT_FALSE(edited.isEnabled);
  EXPECT_EQ(edited.pinnedDevice, changed.pinnedDevice);
  EXPECT_EQ(edited.nextRunAt, kHourly.nextRunDate(clock.now()));  // disabled or not
  EXPECT_TRUE(tracked.empty());
  // "Add Event" right after an edit opens a new event's form again.
  model.beginNewEvent();
  EXPECT_EQ(model.editorState(), ScheduleEventEditorState{});
}

TEST_F(SchedulerViewModelTest, TogglingKeepsTheNextRunOffAndRecomputesItOn) {
  EXPECT_FALSE(model.nextRunText());
  create("Hourly", ScheduleTrigger::every(kHourly));
  // Counts as enabled but has no next run. With the hourly event off, one enabled event remains
  // and there is still no next-run text.
  create("Manual", ScheduleTrigger::onRequest());
  auto next = model.events.value()[0].nextRunAt;
  ASSERT_TRUE(next);
  EXPECT_TRUE(model.nextRunText());
  EXPECT_EQ(model.enabledEvents().size(), 2u);

  model.toggleEvent(model.events.value()[0]);
  main.runDue();
  EXPECT_FALSE(model.events.value()[0].isEnabled);
  // Switching off leaves the stored date in place; it is the readers that skip a disabled event.
  EXPECT_EQ(model.events.value()[0].nextRunAt, next);
  EXPECT_FALSE(model.nextRunText());  // the only next run belongs to a disabled event
  EXPECT_EQ(model.enabledEvents().size(), 1u);

  // Two hours is more than one period of an hourly rule, so the kept date is out of date by now.
  // Switching on has to compute a new one from the current clock, or the last check fails.
  clock.advance(std::chrono::hours(2));
  model.toggleEvent(model.events.value()[0]);
  main.runDue();
  EXPECT_EQ(model.events.value()[0].nextRunAt, kHourly.nextRunDate(clock.now()));
}

TEST_F(SchedulerViewModelTest, DeletionWaitsForConfirmation) {
  create("Doomed", ScheduleTrigger::onRequest());
  auto event = model.events.value()[0];
  model.requestDeletion(event);
  // Set within the call, with no turn of the main loop, since this is the model's own state and
  // does not come from the service.
  EXPECT_EQ(model.eventPendingDeletion.value(), event);
  EXPECT_EQ(deletionMessage(event), "Are you sure you want to delete 'Doomed'? This action cannot be undone.");
  model.cancelDeletion();
  // Gives a deletion that was queued in spite of the cancel its chance to arrive before the event
  // is counted.
  main.runDue();
  EXPECT_FALSE(model.eventPendingDeletion.value());
  EXPECT_EQ(model.events.value().size(), 1u);

  model.requestDeletion(event);
  model.confirmDeletion(event);
  main.runDue();
  EXPECT_FALSE(model.eventPendingDeletion.value());
  EXPECT_TRUE(model.events.value().empty());
  EXPECT_TRUE(stored().empty());
}

// A second run while the gate is held is refused by the service; the text shows until cleared,
// and the same failure again shows it again.
TEST_F(SchedulerViewModelTest, ARunWhileTheGateIsHeldShowsTheServicesError) {
  create("Manual", ScheduleTrigger::onRequest());
  // Kept in a local for the rest of the test, so every run attempted below meets a held gate.
  auto hold = service.gate().tryAcquireHold();
  ASSERT_TRUE(hold);
  model.runEvent(model.events.value()[0]);
  main.runDue();
  EXPECT_EQ(model.lastError.value(), "Another execution is in progress");
  EXPECT_FALSE(model.executingEventId.value());
  // The refusal comes before any test reaches the window.
  EXPECT_TRUE(window.runs.empty());

  model.clearError();
  EXPECT_FALSE(model.lastError.value());
  EXPECT_EQ(service.lastError.value(), "Another execution is in progress");
  // The same failure once more tells the user again, though the service's text is unchanged.
  model.runEvent(model.events.value()[0]);
  main.runDue();
  EXPECT_EQ(model.lastError.value(), "Another execution is in progress");
  model.clearError();

  // No stored event has this fresh id. The gate is still held, so the message also shows which
  // problem is reported first: the missing event, not the busy gate.
  ScheduleEvent gone;
  gone.id = base::Uuid::random();
  model.runEvent(gone);
  main.runDue();
  EXPECT_EQ(model.lastError.value(), "Event not found");
}

TEST(ScheduleEventRow, ReadsItsBadgeSymbolsAndTimesFromTheEvent) {
  const base::Date now = dateAt("2026-03-04T10:20:00Z");
  ScheduleEvent event;
  event.name = "Nightly";
  event.target = ScheduleTarget::suite(base::Uuid::random());
  event.trigger = ScheduleTrigger::every(kHourly);
  event.targetPlatform = core::TargetPlatform::android;
  // Key and name differ by one character, so a row that showed the key in place of the name would
  // be caught.
  event.pinnedDevice = PinnedDevice{"Pixel_7", "Pixel 7"};
  // Thirty seconds ahead is near enough to read "Imminent" and not as a length of time.
  event.nextRunAt = now + seconds(30);

  auto look = ScheduleEventRowLook::of(event, false, std::nullopt, std::string("Smoke"), now);
  EXPECT_FALSE(look.badge);
  EXPECT_EQ(look.targetSymbol, "folder");
  EXPECT_EQ(look.targetText, "Suite: Smoke");
  EXPECT_EQ(look.platformSymbol, "cpu");
  EXPECT_EQ(look.platformText, "Android");
  EXPECT_EQ(look.pinnedName, "Pixel 7");
  EXPECT_EQ(look.triggerSymbol, "clock");
  EXPECT_EQ(look.triggerText, "Every hour at :15");
  EXPECT_EQ(look.lastRunText, "Never");
  EXPECT_EQ(look.nextRunText, "Imminent");
  EXPECT_TRUE(look.canRun);

  event.isEnabled = false;
  look = ScheduleEventRowLook::of(event, false, std::nullopt, std::nullopt, now);
  EXPECT_FALSE(look.nextRunText);  // a disabled event shows no next run
  EXPECT_FALSE(look.canRun);

  // Enabled again, so that `canRun` can only be false because the event is executing. The status
  // is set for the same reason: there would be a badge to show if the event were idle.
  event.isEnabled = true;
  event.lastRunStatus = ScheduleEvent::RunStatus::success;
  look = ScheduleEventRowLook::of(event, true, std::nullopt, std::nullopt, now);
  EXPECT_FALSE(look.badge);  // the spinner instead
  EXPECT_FALSE(look.canRun);
}

TEST(ScheduleEventRow, InfrastructureOutranksEveryStatus) {
  using Status = ScheduleEvent::RunStatus;
  // `infrastructure` has three states, and the table shows that unset and false read alike: a
  // success is "Passed" with either. True replaces the status's own text, but without a status
  // there is still no badge.
  struct Case {
    std::optional<Status> status;
    std::optional<bool> infrastructure;
    std::optional<ScheduleStatusBadge> want;
  };
  for (const auto& c : std::vector<Case>{
           {Status::success, true, ScheduleStatusBadge{"Infrastructure", SchedulerColor::orange}},
           {Status::failed, true, ScheduleStatusBadge{"Infrastructure", SchedulerColor::orange}},
           {std::nullopt, true, std::nullopt},
           {Status::success, std::nullopt, ScheduleStatusBadge{"Passed", SchedulerColor::green}},
           {Status::success, false, ScheduleStatusBadge{"Passed", SchedulerColor::green}},
           {Status::failed, false, ScheduleStatusBadge{"Failed", SchedulerColor::red}},
           {Status::partial, std::nullopt, ScheduleStatusBadge{"Partial", SchedulerColor::orange}},
           {Status::cancelled, std::nullopt, ScheduleStatusBadge{"Cancelled", SchedulerColor::gray}}}) {
    ScheduleEvent event;
    event.lastRunStatus = c.status;
    event.lastRunWasInfrastructure = c.infrastructure;
    SCOPED_TRACE(c.want ? c.want->text : "none");
    EXPECT_EQ(statusBadge(event), c.want);
  }
}

TEST(SchedulerScreenTexts, CountsAndTargetNames) {
  EXPECT_EQ(eventCountText(0), "0 events");
  EXPECT_EQ(eventCountText(1), "1 event");
  EXPECT_EQ(eventCountText(3), "3 events");
  EXPECT_EQ(enabledCountText(1), "1 enabled");
  projects::TestList tests{testing::oneStepTest("Login")};
  // The two lookups at the end use this one suite. Its id finds it; a target that says "Smoke" by
  // name finds nothing although the names match, because the lookup goes by id.
  projects::Suite smoke{base::Uuid::random(), "Smoke", "#ff0000", {}, std::nullopt};
  EXPECT_EQ(targetTestName(ScheduleTarget::singleTest(tests[0]->id()), tests), "Login");
  EXPECT_FALSE(targetTestName(ScheduleTarget::singleTest(base::Uuid::random()), tests));
  EXPECT_EQ(targetSuiteName(ScheduleTarget::suite(smoke.id), {smoke}), "Smoke");
  EXPECT_FALSE(targetSuiteName(ScheduleTarget::suiteByName("Smoke"), {smoke}));
}

TEST(ScheduleEventEditorState, ValidityAndTheValuesASaveHandsOn) {
  ScheduleEventEditorState state;
  // Only the name is missing from a default form: it becomes valid below as soon as it has one. A
  // name of nothing but white space counts as none.
  EXPECT_FALSE(state.isValid());
  EXPECT_EQ(state.recurringSchedule, (RecurringSchedule{RecurringSchedule::IntervalType::daily, 2, 0, std::nullopt}));
  state.name = " \n\t ";
  EXPECT_FALSE(state.isValid());
  state.name = "  Nightly\n";
  EXPECT_TRUE(state.isValid());
  EXPECT_EQ(state.trimmedName(), "Nightly");

  // A single test is wanted but none is chosen. `target()` then falls back to all suites, so its
  // answer means what the user picked only when `isValid()` holds; using it unchecked would widen
  // one test to everything.
  state.targetType = TargetType::test;
  EXPECT_FALSE(state.isValid());
  EXPECT_EQ(state.target(), ScheduleTarget::allSuites());
  auto id = base::Uuid::random();
  state.selectedTestId = id;
  EXPECT_TRUE(state.isValid());
  EXPECT_EQ(state.target(), ScheduleTarget::singleTest(id));

  // Recurring and back: the form keeps the rule, the save does not pass it.
  state.triggerType = ScheduleEventEditorState::TriggerType::recurring;
  EXPECT_EQ(state.trigger(), ScheduleTrigger::every(state.recurringSchedule));
  state.triggerType = ScheduleEventEditorState::TriggerType::onRequest;
  EXPECT_EQ(state.trigger(), ScheduleTrigger::onRequest());

  struct Pin {
    std::optional<std::string> key, name;
    std::optional<PinnedDevice> want;
  };
  // The key decides and is trimmed: a blank one means no pin, even with a name beside it. A
  // missing name is filled from the trimmed key, so " Pixel_7 " gives "Pixel_7" twice, while a
  // given name is kept as it is, spaces included.
  for (const auto& c : std::vector<Pin>{{std::nullopt, std::nullopt, std::nullopt},
                                        {"  \n", "Pixel", std::nullopt},
                                        {" Pixel_7 ", std::nullopt, PinnedDevice{"Pixel_7", "Pixel_7"}},
                                        {" SIM-1", " iPhone ", PinnedDevice{"SIM-1", " iPhone "}}}) {
    state.pinnedDeviceKey = c.key;
    state.pinnedDeviceName = c.name;
    EXPECT_EQ(state.pinnedDevice(), c.want) << c.key.value_or("none");
  }

  EXPECT_EQ(rawValue(ScheduleEventEditorState::TriggerType::onRequest), "onRequest");
  EXPECT_EQ(triggerTypeFromRawValue("recurring"), ScheduleEventEditorState::TriggerType::recurring);
  // Raw values match by exact case.
  EXPECT_FALSE(triggerTypeFromRawValue("Recurring"));
}

TEST(ScheduleEventEditorState, FromAStoredEvent) {
  ScheduleEvent event;
  event.name = "By name";
  event.isEnabled = false;
  // A target by name carries no id for the form to select. The form still opens on the right kind
  // of target, but stays invalid until a test is chosen, so such an event cannot pass as valid
  // unchanged.
  event.target = ScheduleTarget::testsByName({"Login"});
  event.targetPlatform = core::TargetPlatform::android;
  event.pinnedDevice = PinnedDevice{"Pixel_7", "Pixel 7"};
  auto state = ScheduleEventEditorState::fromEvent(event);
  EXPECT_EQ(state.targetType, TargetType::test);
  EXPECT_FALSE(state.selectedTestId);
  EXPECT_FALSE(state.isValid());
  // An on-request event has no rule to show, so the form offers the default one in case the user
  // switches to recurring.
  EXPECT_EQ(state.recurringSchedule, ScheduleEventEditorState::defaultSchedule());
  EXPECT_EQ(state.triggerType, ScheduleEventEditorState::TriggerType::onRequest);
  EXPECT_EQ(state.pinnedDeviceKey, "Pixel_7");
  EXPECT_EQ(state.pinnedDeviceName, "Pixel 7");
  EXPECT_FALSE(state.isEnabled);

  event.target = ScheduleTarget::suiteByName("Smoke");
  event.trigger = ScheduleTrigger::every(kHourly);
  state = ScheduleEventEditorState::fromEvent(event);
  EXPECT_EQ(state.targetType, TargetType::suite);
  EXPECT_FALSE(state.selectedSuiteId);
  EXPECT_EQ(state.recurringSchedule, kHourly);
  EXPECT_EQ(state.triggerType, ScheduleEventEditorState::TriggerType::recurring);
}

// The device list labels running devices, keeps a stored pin that is gone as its last entry,
// and a change of platform drops the pin before the new list arrives.
TEST(ScheduleEventEditor, DeviceListAndPins) {
  ScheduleEvent event;
  event.targetPlatform = core::TargetPlatform::android;
  event.pinnedDevice = PinnedDevice{"Old_AVD", "Old phone"};
  // The event decides the wording ("Edit", "Save Changes") and the state holds what the form
  // edits; without an event, as near the end of this test, the same class titles itself for a new
  // one.
  ScheduleEventEditor editor(event, ScheduleEventEditorState::fromEvent(event));
  EXPECT_EQ(editor.title(), "Edit Schedule Event");
  EXPECT_EQ(editor.saveTitle(), "Save Changes");
  EXPECT_EQ(editor.deviceSectionTitle(), "Emulator");
  editor.beginLoadingDevices();
  // Nothing is listed yet, so there is nothing to pick from. The later load differs: earlier
  // entries are there and the picker stays enabled.
  EXPECT_FALSE(editor.isDevicePickerEnabled());
  editor.finishLoadingDevices(core::TargetPlatform::android,
                              {{"Pixel_7", "Pixel_7", std::nullopt, true}, {"Tablet", "Tablet", std::nullopt, false}});
  // Each option is key, name and label. Found devices keep the order they came in, and the stored
  // pin follows them because its key "Old_AVD" matches neither.
  EXPECT_EQ(editor.availableDevices(), (std::vector<ScheduleDeviceOption>{{"Pixel_7", "Pixel_7", "Pixel_7 \u2022 running"},
                                                                          {"Tablet", "Tablet", "Tablet"},
                                                                          {"Old_AVD", "Old phone", "Old phone (not found)"}}));
  EXPECT_EQ(editor.saveValues().pinnedDevice, event.pinnedDevice);  // unchanged, the pin stays

  // Choosing passes the key alone; the name is looked up in the list. Choosing none clears the
  // pin.
  editor.chooseDevice(std::string("Pixel_7"));
  EXPECT_EQ(editor.state.pinnedDeviceName, "Pixel_7");
  editor.chooseDevice(std::nullopt);
  EXPECT_FALSE(editor.state.pinnedDeviceKey);
  EXPECT_FALSE(editor.saveValues().pinnedDevice);

  // Pins a device first, so that the change of platform has something to drop.
  editor.chooseDevice(std::string("Tablet"));
  editor.setPlatform(core::TargetPlatform::iOS);
  EXPECT_FALSE(editor.state.pinnedDeviceKey);
  EXPECT_FALSE(editor.state.pinnedDeviceName);
  EXPECT_EQ(editor.anyDeviceLabel(), "Any available iOS device");
  editor.beginLoadingDevices();
  EXPECT_TRUE(editor.isDevicePickerEnabled());  // the earlier entries stay usable
  // An answer names the platform it was asked for. One that does not match the form's current
  // platform is dropped and loading goes on, otherwise Android devices would be offered for an iOS
  // event.
  editor.finishLoadingDevices(core::TargetPlatform::android, {});  // a late answer for the old platform
  EXPECT_TRUE(editor.isLoadingDevices());
  // Replaces the Android entries. There is no "(not found)" entry this time, as the pin went with
  // the platform, and the system version appears in the label because this device has one.
  editor.finishLoadingDevices(core::TargetPlatform::iOS, {{"SIM-1", "iPhone 16", "iOS 18.2", false}});
  EXPECT_EQ(editor.availableDevices(), (std::vector<ScheduleDeviceOption>{{"SIM-1", "iPhone 16", "iPhone 16 (iOS 18.2)"}}));

  // A pin with a key only names itself by the key.
  ScheduleEventEditorState keyOnly;
  keyOnly.targetPlatform = core::TargetPlatform::iOS;
  keyOnly.pinnedDeviceKey = "SIM-9";
  ScheduleEventEditor fresh(std::nullopt, keyOnly);
  EXPECT_EQ(fresh.title(), "New Schedule Event");
  // The list is empty, yet `back()` below is valid: the pin that was not found is appended as the
  // only entry.
  fresh.finishLoadingDevices(core::TargetPlatform::iOS, {});
  EXPECT_EQ(fresh.availableDevices().back().label, "SIM-9 (not found)");
}

TEST(ScheduleEventEditor, WeekdayButtons) {
  ScheduleEventEditor editor(std::nullopt, {});
  editor.toggleDay(2);
  editor.toggleDay(6);
  EXPECT_EQ(editor.state.recurringSchedule.daysOfWeek, (std::set<int>{2, 6}));
  editor.toggleDay(2);
  editor.toggleDay(6);
  EXPECT_FALSE(editor.state.recurringSchedule.daysOfWeek);  // none, not an empty set
  std::string labels;
  // Days run from 1 for Sunday to 7 for Saturday, so the 2 and 6 toggled above are Monday and
  // Friday. The loop goes one past either end, where the label is "?".
  for (int day = 0; day <= 8; ++day) labels += dayLabel(day);
  EXPECT_EQ(labels, "?SMTWTFS?");
}

TEST(SchedulerProgressLook, StepsFollowTheStage) {
  struct Case {
    SchedulerRunStage stage;
    std::string want;  // per step: c(ompleted), a(ctive), f(ailed) or -
  };
  // A failed stage is given only its message, and the step that gets the mark follows from that
  // text: "Build failed" marks the second, the two about tests and the executor the third,
  // "Cancelled by user" the first. Rewording one of these messages can therefore move the mark.
  for (const auto& c : std::vector<Case>{{SchedulerRunStage::idle(), "---"},
                                         {SchedulerRunStage::preparing("Nightly"), "a--"},
                                         {SchedulerRunStage::resolvingTests(), "a--"},
                                         {SchedulerRunStage::building(), "ca-"},
                                         {SchedulerRunStage::startingTests(2), "cca"},
                                         {SchedulerRunStage::completed(2), "ccc"},
                                         {SchedulerRunStage::failed("Build failed"), "cf-"},
                                         {SchedulerRunStage::failed("No tests found for target"), "ccf"},
                                         {SchedulerRunStage::failed("Test executor not configured"), "ccf"},
                                         {SchedulerRunStage::failed("Cancelled by user"), "f--"}}) {
    std::string got;
    // One letter per step, with failure first, then completion, then activity, so a step with
    // several flags set shows the strongest.
    for (const auto& step : SchedulerProgressLook::steps(c.stage))
      got += step.failed ? 'f' : step.completed ? 'c' : step.active ? 'a' : '-';
    EXPECT_EQ(got, c.want) << c.stage.title() << " " << c.stage.failure;
  }
  using Step = platform::BuildPipelineState::Step;
  // Being in the building stage is not enough for a status line; it needs a pipeline step to
  // describe, as in the next check.
  EXPECT_FALSE(SchedulerProgressLook::buildStatus(SchedulerRunStage::building()));
  EXPECT_EQ(SchedulerProgressLook::buildStatus(SchedulerRunStage::building({Step::buildingApp, std::nullopt}))->text,
            "Compiling... please wait");
  EXPECT_FALSE(SchedulerProgressLook::buildStatus(SchedulerRunStage::startingTests(1)));
  EXPECT_EQ(SchedulerProgressLook::buttonTitle(SchedulerRunStage::building()), "Cancel");
  EXPECT_EQ(SchedulerProgressLook::buttonTitle(SchedulerRunStage::completed(1)), "Close");
  EXPECT_EQ(SchedulerProgressLook::buttonTitle(SchedulerRunStage::failed("x")), "Dismiss");
  EXPECT_FALSE(SchedulerProgressLook::buttonTitle(SchedulerRunStage::idle()));
  // A click outside the panel must not dismiss a run in progress, but may dismiss one that has
  // failed.
  EXPECT_FALSE(SchedulerProgressLook::backdropDismisses(SchedulerRunStage::building()));
  EXPECT_TRUE(SchedulerProgressLook::backdropDismisses(SchedulerRunStage::failed("x")));
  // Zero seconds left gives no text at all, not "Closing in 0s".
  EXPECT_FALSE(SchedulerProgressLook::countdownText(0));
  EXPECT_EQ(SchedulerProgressLook::countdownText(2), "Closing in 2s");
}

}  // namespace
}  // namespace quarnel::scheduler
