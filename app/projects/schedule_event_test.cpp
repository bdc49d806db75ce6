#include "app/projects/schedule_event.hpp"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/wire_errors.hpp"
#include "testing/dates.hpp"

namespace quarnel::projects {
namespace {

using Json = nlohmann::json;
using Interval = RecurringSchedule::IntervalType;

using quarnel::testing::dateAt;

// Pins the process's local zone for one test and puts the previous one back afterwards.
class PinnedTimeZone : public ::testing::Test {
 protected:
  void pin(const char* zone) {
    if (const char* previous = std::getenv("TZ")) previous_ = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  void TearDown() override {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

RecurringSchedule rule(Interval type, int hour, int minute, std::optional<std::set<int>> days = std::nullopt) {
  return {type, hour, minute, std::move(days)};
}

// Adelaide keeps a half-hour offset (+09:30, +10:30 in summer) and changes its clocks on
// 2026-04-05 (03:00 back to 02:00) and 2026-10-04 (02:00 on to 03:00).
TEST_F(PinnedTimeZone, NextRunDatesFollowTheLocalCalendar) {
  pin("Australia/Adelaide");
  struct Case {
    const char* what;
    RecurringSchedule schedule;
    const char* after;
    const char* want;
  };
  std::set<int> monWed{2, 4};
  for (const auto& c : std::vector<Case>{
           {"hourly before the minute", rule(Interval::hourly, 3, 15), "2026-03-04T10:14:59+10:30", "2026-03-04T10:15:00+10:30"},
           {"hourly at the minute", rule(Interval::hourly, 3, 15), "2026-03-04T10:15:00+10:30", "2026-03-04T11:15:00+10:30"},
           {"hourly past the minute's start", rule(Interval::hourly, 0, 15), "2026-03-04T10:15:40+10:30", "2026-03-04T11:15:00+10:30"},
           {"hourly over midnight", rule(Interval::hourly, 0, 15), "2026-03-04T23:20:00+10:30", "2026-03-05T00:15:00+10:30"},
           {"daily before", rule(Interval::daily, 9, 30), "2026-03-04T09:29:00+10:30", "2026-03-04T09:30:00+10:30"},
           {"daily at", rule(Interval::daily, 9, 30), "2026-03-04T09:30:00+10:30", "2026-03-05T09:30:00+10:30"},
           {"daily after", rule(Interval::daily, 9, 30), "2026-03-04T09:45:00+10:30", "2026-03-05T09:30:00+10:30"},
           {"daily earlier hour", rule(Interval::daily, 9, 30), "2026-03-04T08:10:00+10:30", "2026-03-04T09:30:00+10:30"},
           // 2026-03-02 is a Monday.
           {"weekly same day before", rule(Interval::weekly, 9, 0, monWed), "2026-03-02T08:00:00+10:30", "2026-03-02T09:00:00+10:30"},
           {"weekly same day at", rule(Interval::weekly, 9, 0, monWed), "2026-03-02T09:00:00+10:30", "2026-03-04T09:00:00+10:30"},
           {"weekly from thursday", rule(Interval::weekly, 9, 0, monWed), "2026-03-05T12:00:00+10:30", "2026-03-09T09:00:00+10:30"},
           {"weekly one day, passed", rule(Interval::weekly, 9, 0, std::set<int>{2}), "2026-03-02T10:00:00+10:30", "2026-03-09T09:00:00+10:30"},
           {"weekly empty is daily", rule(Interval::weekly, 9, 30, std::set<int>{}), "2026-03-04T09:45:00+10:30", "2026-03-05T09:30:00+10:30"},
           {"weekly absent is daily", rule(Interval::weekly, 9, 30), "2026-03-04T09:29:00+10:30", "2026-03-04T09:30:00+10:30"},
           {"weekly no real day", rule(Interval::weekly, 9, 0, std::set<int>{0, 9}), "2026-03-04T08:00:00+10:30", "2026-03-11T09:00:00+10:30"},
           // Clocks go on at 02:00: the day before holds 24 wall-clock hours less one.
           {"daily into spring forward", rule(Interval::daily, 9, 30), "2026-10-03T09:45:00+09:30", "2026-10-04T09:30:00+10:30"},
           {"hourly over the skipped hour", rule(Interval::hourly, 0, 15), "2026-10-04T01:20:00+09:30", "2026-10-04T03:15:00+10:30"},
           {"weekly over spring forward", rule(Interval::weekly, 9, 0, std::set<int>{1}), "2026-10-03T09:00:00+09:30", "2026-10-04T09:00:00+10:30"},
           // Clocks go back at 03:00: 02:15 happens twice, and the second one is next.
           {"hourly in the repeated hour", rule(Interval::hourly, 0, 15), "2026-04-05T02:20:00+10:30", "2026-04-05T02:15:00+09:30"},
           {"daily out of autumn", rule(Interval::daily, 9, 30), "2026-04-04T09:45:00+10:30", "2026-04-05T09:30:00+09:30"},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(base::formatIso8601(c.schedule.nextRunDate(dateAt(c.after))), base::formatIso8601(dateAt(c.want)));
  }
}

TEST(RecurringScheduleText, ReadsTheRuleInWords) {
  struct Case {
    RecurringSchedule schedule;
    const char* want;
  };
  for (const auto& c : std::vector<Case>{
           {rule(Interval::hourly, 9, 5), "Every hour at :05"},
           {rule(Interval::daily, 9, 5), "Daily at 9:05"},
           {rule(Interval::weekly, 18, 0, std::set<int>{6, 2}), "Weekly on Mon, Fri at 18:00"},
           {rule(Interval::weekly, 7, 0), "Weekly on No days selected at 7:00"},
           {rule(Interval::weekly, 7, 0, std::set<int>{}), "Weekly on No days selected at 7:00"},
           {rule(Interval::weekly, 7, 0, std::set<int>{0, 8}), "Weekly on  at 7:00"},
       }) {
    EXPECT_EQ(c.schedule.displayText(), c.want);
  }
}

TEST(RecurringScheduleJson, ReadsDaySetsAndRefusesBadValues) {
  auto schedule = RecurringSchedule::fromJson(
      Json::parse(R"({"intervalType":"weekly","hour":9,"minute":0,"daysOfWeek":[2,2,4]})"), "");
  EXPECT_EQ(schedule.daysOfWeek, (std::set<int>{2, 4}));
  EXPECT_EQ(RecurringSchedule::fromJson(schedule.toJson(), ""), schedule);
  EXPECT_FALSE(RecurringSchedule::fromJson(Json::parse(R"({"intervalType":"daily","hour":9,"minute":0,"daysOfWeek":null})"), "")
                   .daysOfWeek);
  for (const char* bad : {R"({"intervalType":"monthly","hour":9,"minute":0})", R"({"hour":9,"minute":0})",
                          R"({"intervalType":"daily","hour":"9","minute":0})",
                          R"({"intervalType":"daily","hour":9,"minute":0,"daysOfWeek":[1.5]})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(RecurringSchedule::fromJson(Json::parse(bad), ""), core::DecodingError);
  }
}

constexpr const char* kMinimalEvent = R"({
  "id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "name": "Nightly", "isEnabled": true,
  "target": {"type": "allSuites", "testId": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
  "trigger": {"onRequest": {"ignored": 1}}, "createdAt": "2026-03-04T09:30:00Z", "extra": 5})";

TEST(ScheduleEventJson, MinimalEventReadsWithDefaultsAndWritesOnlyWhatIsPresent) {
  auto event = ScheduleEvent::fromJson(Json::parse(kMinimalEvent), "");
  EXPECT_EQ(event.targetPlatform, core::TargetPlatform::iOS);
  EXPECT_EQ(event.target, ScheduleTarget::allSuites());
  EXPECT_TRUE(event.trigger.isOnRequest());
  EXPECT_FALSE(event.pinnedDevice || event.lastRunAt || event.nextRunAt || event.lastRunStatus ||
               event.lastRunWasInfrastructure);

  Json written = event.toJson();
  EXPECT_EQ(written, Json::parse(R"({
    "id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Nightly", "isEnabled": true,
    "target": {"type": "allSuites"}, "trigger": {"onRequest": {}}, "targetPlatform": "iOS",
    "createdAt": "2026-03-04T09:30:00Z"})"));
}

TEST(ScheduleEventJson, FullEventSurvivesAWriteAndARead) {
  ScheduleEvent event;
  event.id = base::Uuid::random();
  event.name = "Morning";
  event.isEnabled = false;
  event.target = ScheduleTarget::testsByName({"Login", "Checkout"});
  event.trigger = ScheduleTrigger::every(rule(Interval::weekly, 9, 0, std::set<int>{2}));
  event.targetPlatform = core::TargetPlatform::android;
  event.pinnedDevice = PinnedDevice{"Pixel_7", "Pixel 7"};
  event.createdAt = dateAt("2026-03-04T09:30:00Z");
  event.lastRunAt = dateAt("2026-03-05T09:30:00Z");
  event.nextRunAt = dateAt("2026-03-09T09:00:00Z");
  event.lastRunStatus = ScheduleEvent::RunStatus::partial;
  event.lastRunWasInfrastructure = false;
  EXPECT_EQ(ScheduleEvent::fromJson(event.toJson(), ""), event);
  EXPECT_EQ(event.toJson()["trigger"], Json::parse(R"({"recurring":{"_0":{"intervalType":"weekly","hour":9,"minute":0,"daysOfWeek":[2]}}})"));

  // Stored dates hold whole seconds, so a fraction does not come back.
  event.createdAt += std::chrono::milliseconds(250);
  EXPECT_NE(ScheduleEvent::fromJson(event.toJson(), ""), event);
}

TEST(ScheduleEventJson, DecodingFailuresAndLenientFields) {
  auto with = [](const char* key, Json value) {
    Json json = Json::parse(kMinimalEvent);
    if (value.is_discarded())
      json.erase(key);
    else
      json[key] = std::move(value);
    return json;
  };
  Json gone = Json::value_t::discarded;
  EXPECT_EQ(ScheduleEvent::fromJson(with("lastRunStatus", "skipped"), "").lastRunStatus, ScheduleEvent::RunStatus::failed);
  EXPECT_EQ(ScheduleEvent::fromJson(with("targetPlatform", nullptr), "").targetPlatform, core::TargetPlatform::iOS);

  struct Case {
    const char* what;
    Json json;
    std::string message;  // empty: any decoding error
  };
  for (const auto& c : std::vector<Case>{
           {"status as a number", with("lastRunStatus", 3), ""},
           {"unknown platform", with("targetPlatform", "windows"), ""},
           {"no createdAt", with("createdAt", gone), ""},
           {"no name", with("name", gone), ""},
           {"empty trigger", with("trigger", Json::object()), "Invalid number of keys found, expected one."},
           {"two triggers", with("trigger", Json::parse(R"({"onRequest":{},"recurring":{"_0":{}}})")),
            "Invalid number of keys found, expected one."},
           {"onRequest true", with("trigger", Json::parse(R"({"onRequest":true})")), ""},
           {"onRequest null", with("trigger", Json::parse(R"({"onRequest":null})")), ""},
           {"suite without id", with("target", Json::parse(R"({"type":"suite"})")), ""},
           {"unknown target", with("target", Json::parse(R"({"type":"everything"})")), ""},
           {"pinned without name", with("pinnedDevice", Json::parse(R"({"key":"A"})")), ""},
       }) {
    SCOPED_TRACE(c.what);
    try {
      ScheduleEvent::fromJson(c.json, "");
      ADD_FAILURE() << "read";
    } catch (const core::DecodingError& error) {
      if (!c.message.empty()) {
        EXPECT_EQ(error.what(), c.message);
      }
    }
  }
}

TEST(ScheduleDataJson, OneBadEventFailsTheWholeList) {
  Json good = Json::parse(kMinimalEvent);
  Json bad = good;
  bad["target"] = Json::parse(R"({"type":"nothing"})");
  EXPECT_EQ(ScheduleData::fromJson(Json{{"events", {good, good}}}, "").events.size(), 2u);
  EXPECT_THROW(ScheduleData::fromJson(Json{{"events", {good, bad}}}, ""), core::DecodingError);
  EXPECT_THROW(ScheduleData::fromJson(Json::object(), ""), core::DecodingError);
  EXPECT_EQ(ScheduleData::empty().toJson(), Json::parse(R"({"events":[]})"));
}

TEST(ScheduleTargetDisplayName, NamesEachCase) {
  struct Case {
    ScheduleTarget target;
    std::optional<std::string> testName, suiteName;
    const char* want;
  };
  for (const auto& c : std::vector<Case>{
           {ScheduleTarget::singleTest(base::Uuid()), std::nullopt, "S", "Single Test"},
           {ScheduleTarget::singleTest(base::Uuid()), "Login", std::nullopt, "Test: Login"},
           {ScheduleTarget::testsByName({}), "T", std::nullopt, "0 Tests"},
           {ScheduleTarget::testsByName({"Alpha"}), std::nullopt, std::nullopt, "Test: Alpha"},
           {ScheduleTarget::testsByName({"A", "B", "C"}), std::nullopt, std::nullopt, "3 Tests"},
           {ScheduleTarget::suite(base::Uuid()), "T", std::nullopt, "Suite"},
           {ScheduleTarget::suite(base::Uuid()), std::nullopt, "Smoke", "Suite: Smoke"},
           {ScheduleTarget::suiteByName("Smoke"), std::nullopt, "Other", "Suite: Smoke"},
           {ScheduleTarget::allSuites(), "T", "S", "All Suites"},
       }) {
    EXPECT_EQ(c.target.displayName(c.testName, c.suiteName), c.want);
  }
}

TEST_F(PinnedTimeZone, RecordingARunMovesTheNextRun) {
  pin("UTC");
  base::Date now = dateAt("2026-03-04T10:20:00Z");
  ScheduleEvent hourly;
  hourly.isEnabled = false;  // a disabled event still gets its next run
  hourly.trigger = ScheduleTrigger::every(rule(Interval::hourly, 0, 15));
  hourly.recordRun(ScheduleEvent::RunStatus::success, false, now);
  EXPECT_EQ(hourly.nextRunAt, dateAt("2026-03-04T11:15:00Z"));
  EXPECT_EQ(hourly.lastRunAt, now);
  EXPECT_EQ(hourly.lastRunStatus, ScheduleEvent::RunStatus::success);
  EXPECT_EQ(hourly.lastRunWasInfrastructure, false);

  ScheduleEvent onRequest;
  onRequest.nextRunAt = now;
  onRequest.recordRun(ScheduleEvent::RunStatus::failed, true, now);
  EXPECT_FALSE(onRequest.nextRunAt);
  EXPECT_EQ(onRequest.lastRunWasInfrastructure, true);
}

TEST(ScheduleEventDescriptions, ImminentWithinAMinuteAndNeverWithoutARun) {
  base::Date now = dateAt("2026-03-04T10:00:00Z");
  ScheduleEvent event;
  EXPECT_EQ(event.lastRunDescription(now), "Never");
  EXPECT_FALSE(event.nextRunDescription(now));
  for (auto [offset, imminent] : std::vector<std::pair<int, bool>>{{59, true}, {-600, true}, {60, false}, {7200, false}}) {
    SCOPED_TRACE(offset);
    event.nextRunAt = now + std::chrono::seconds(offset);
    auto text = event.nextRunDescription(now).value();
    EXPECT_EQ(text == "Imminent", imminent) << text;
    EXPECT_FALSE(text.empty());
  }
  event.lastRunAt = now - std::chrono::minutes(5);
  EXPECT_NE(event.lastRunDescription(now), "Never");
}

}  // namespace
}  // namespace quarnel::projects
