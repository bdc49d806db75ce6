/*
 * Pins down the drop file formats: which run selectors read and how they are written again, which
 * inputs are refused and with what text, and what validation reports. Most tests walk a table of
 * cases, with a trace naming the case that failed.
 */
#include "app/scheduler/drop_files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/wire_errors.hpp"

namespace quarnel::scheduler {
namespace {

using Json = nlohmann::json;

// A complete trigger around the given run, so that a refusal comes from the run alone unless a
// test removes another field.
Json trigger(Json run) {
  return Json{{"projectName", "Shop"}, {"buildFirst", false}, {"run", std::move(run)}};
}

TEST(TriggerFile, ReadsEachRunSelector) {
  auto id = base::Uuid::random();
  std::string lower = id.string();
  // The cast to unsigned char keeps tolower defined where plain char is signed and negative.
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    Json run;
    TriggerRun want;
  };
  // The lower-case id must read as the same UUID. The two name cases show that the text after the
  // prefix is neither trimmed nor required.
  for (const auto& c : std::vector<Case>{
           {"allEnabled", TriggerRun::allEnabled()},
           {"eventId:" + lower, TriggerRun::byId(id)},
           {"eventName:", TriggerRun::byName("")},
           {"eventName: Nightly", TriggerRun::byName(" Nightly")},
           {Json{{"type", "allSuites"}}, TriggerRun::direct(projects::ScheduleTarget::allSuites())},
       }) {
    SCOPED_TRACE(c.run.dump());
    auto read = TriggerFileFormat::fromJson(trigger(c.run));
    EXPECT_EQ(read.run, c.want);
    // Writing the trigger and reading it again must give the same run, which ties toJson to
    // fromJson for each kind.
    EXPECT_EQ(TriggerFileFormat::fromJson(read.toJson()).run, c.want);
  }
  EXPECT_EQ(TriggerRun::byId(id).toJson(), "eventId:" + id.string());  // written upper case
}

TEST(TriggerFile, RefusesBadRunsAndAMissingBuildChoice) {
  struct Case {
    Json json;
    std::string message;  // empty: any decoding error
  };
  Json noBuild = trigger("allEnabled");
  noBuild.erase("buildFirst");
  // Keywords match exactly: a trailing space or a capital letter makes the run unknown. The number
  // and the boolean are passed on to the target reader, so only the kind of error is checked for
  // them.
  for (const auto& c : std::vector<Case>{
           {trigger("allEnabled "), "Unknown run format: allEnabled "},
           {trigger("AllEnabled"), "Unknown run format: AllEnabled"},
           {trigger("eventId:abc"), "Invalid UUID: abc"},
           {trigger("eventId:"), "Invalid UUID: "},
           {trigger(42), ""},
           {trigger(true), ""},
           {noBuild, ""},
       }) {
    SCOPED_TRACE(c.json.dump());
    try {
      TriggerFileFormat::fromJson(c.json);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const core::DecodingError& error) {
      if (!c.message.empty()) {
        EXPECT_EQ(error.what(), c.message);
      }
    }
  }
  Json optional = trigger("allEnabled");
  // An explicit null and an absent key, as with deviceKey here, both read as unset, and an unset
  // params is not written back.
  optional["params"] = nullptr;
  auto read = TriggerFileFormat::fromJson(optional);
  EXPECT_FALSE(read.params || read.deviceKey);
  EXPECT_FALSE(read.toJson().contains("params"));
}

TEST(DropFiles, ValidationListsEveryProblemAndRefusesNamesOutsideTheProjectsRoot) {
  projects::ScheduleEvent named, blank;
  named.name = "Nightly";
  // Only whitespace, so it counts as blank although it is not empty.
  blank.name = " \n";
  struct Case {
    std::string project;
    std::vector<projects::ScheduleEvent> events;
    std::vector<std::string> want;
  };
  for (const auto& c : std::vector<Case>{
           {" ", {}, {"Project name is required", "At least one event is required"}},
           {"Shop", {named, blank, blank}, {"Event 2: Name is required", "Event 3: Name is required"}},
           {"Shop", {named}, {}},
           {"../Other", {named}, {"Project name must be a single folder name"}},
           {"a/b", {named}, {"Project name must be a single folder name"}},
           {"..", {named}, {"Project name must be a single folder name"}},
       }) {
    SCOPED_TRACE(c.project);
    EXPECT_EQ((ScheduleFileFormat{c.project, c.events}.validate()), c.want);
    TriggerFileFormat trigger;
    trigger.projectName = c.project;
    // A trigger file has only its project name to check.
    std::vector<std::string> projectProblems;
    // Both project name texts start with "Project" and the event texts do not, so this leaves what
    // a trigger should report: for " " the first of the two problems.
    for (const auto& problem : c.want)
      if (problem.starts_with("Project")) projectProblems.push_back(problem);
    EXPECT_EQ(trigger.validate(), projectProblems);
  }
}

TEST(DropFiles, NamesAreRecognisedByTheirExactEnding) {
  EXPECT_TRUE(isTriggerFileName("nightly.trigger.json"));
  // The bare suffix is enough; nothing has to come before it.
  EXPECT_TRUE(isScheduleFileName(".schedule.json"));
  EXPECT_FALSE(isScheduleFileName("a.SCHEDULE.JSON"));
  EXPECT_FALSE(isTriggerFileName("a.trigger"));
}

TEST(DropFiles, AScheduleFileWithFractionalDatesDoesNotRead) {
  auto json = Json::parse(R"({"projectName":"Shop","events":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    "name":"N","isEnabled":true,"target":{"type":"allSuites"},"trigger":{"onRequest":{}},
    "createdAt":"2026-03-04T09:30:00Z"}]})");
  // The same JSON reads with whole seconds first, so the throw below can only come from the
  // fraction in the date.
  EXPECT_EQ(ScheduleFileFormat::fromJson(json).events.size(), 1u);
  json["events"][0]["createdAt"] = "2026-03-04T09:30:00.5Z";
  EXPECT_THROW(ScheduleFileFormat::fromJson(json), core::DecodingError);
}

}  // namespace
}  // namespace quarnel::scheduler
