/*
 * Fills a work folder with made-up but well-formed data for the scale benchmark, saved through the
 * application's own encoders and storage classes. useWorkFolder has to run first, because the
 * paths used afterwards follow the environment variables it sets. Small builders make single
 * steps, runs, costs and media files, and the public writers loop over them according to n. Tests
 * are written before the suites, runs, captures and schedules that refer to them by id. Ids are
 * random, so two workspaces of the same size agree in shape but not in bytes, while timestamps are
 * reckoned from one shared moment.
 */
#include "bench/scale/scale_data.hpp"

#include <cstdlib>
#include <thread>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/capture/capture_records.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/capture/streaming_video_encoder.hpp"
#include "app/costs/cost_records.hpp"
#include "app/costs/cost_storage.hpp"
#include "app/environment/environment.hpp"
#include "app/healing/healing_records.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/run_record.hpp"
#include "app/model/builtin_tiles.hpp"
#include "app/model/test.hpp"
#include "app/model/toolbox_item.hpp"
#include "app/model/user_defined_interaction.hpp"
#include "app/projects/project.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/schedule_event.hpp"
#include "app/projects/test_folder.hpp"
#include "app/scheduler/scheduler_storage.hpp"
#include "app/suites/suite_data.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "app/vision/image.hpp"
#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "core/agent_paths.hpp"
#include "core/agent_test_schema.hpp"
#include "core/run_request.hpp"

namespace quarnel::bench::scale {

namespace fs = std::filesystem;

namespace {

// Every series dates its records from one fixed moment before the run, so that every record
// is recent enough for the age limits and the figures do not depend on the day.
base::Date generatedAt() {
  // Set on the first call and kept for the life of the process, so offsets between records stay
  // exact however long the writing takes.
  static const base::Date now = std::chrono::time_point_cast<base::Date::duration>(std::chrono::system_clock::now());
  return now;
}

model::ToolboxItemPtr stepOf(model::InteractionKind kind, const std::string& prompt, model::ToolboxItems children = {}) {
  auto interaction = model::makeTileInteraction(kind);
  interaction->setPrompt(prompt);
  return model::ToolboxItem::make(std::string(model::tileTitle(kind)), interaction, std::move(children),
                                  model::tileColor(kind));
}

// A tester's step library: a few templates of three steps each.
std::vector<model::UserDefinedTemplate> writeTemplates() {
  // The root is passed as a callback, and the templates land under the current user data root.
  // Call this only after useWorkFolder.
  templates::UserDefinedInteractionManager library([] { return environment::userDataRoot(); });
  std::vector<model::UserDefinedTemplate> written;
  for (int t = 0; t < 5; ++t) {
    model::UserDefinedTemplate record;
    record.id = base::Uuid::random();
    record.name = "Sign in " + std::to_string(t);
    record.toolboxItems = {stepOf(model::InteractionKind::tap, "the e-mail field"),
                           stepOf(model::InteractionKind::input, "$email"),
                           stepOf(model::InteractionKind::tap, "Sign in")};
    // Names the parameter that the second step refers to as $email, without the dollar sign.
    record.extractedParameters = {"email"};
    library.saveTemplate(record);
    // The same records are returned so that testSteps can build instances of templates that exist
    // in the saved library.
    written.push_back(record);
  }
  return written;
}

// Twenty root steps of every common kind: parameter references, a template instance every
// fifth step and a condition with two nested steps every tenth.
model::ToolboxItems testSteps(int test, const std::vector<model::UserDefinedTemplate>& library) {
  model::ToolboxItems steps;
  for (int s = 0; s < kStepsPerTest; ++s) {
    const std::string label = std::to_string(test) + "." + std::to_string(s);
    // With 20 steps, each of the five cases comes up four times.
    switch (s % 5) {
      case 0: {
        model::ToolboxItems children;
        // Only multiples of 5 reach this case, so the test holds for s = 0 and 10 and fails for 5
        // and 15. Each test gets two conditions and four nested steps.
        if (s % 10 == 0)
          children = {stepOf(model::InteractionKind::tap, "Not now on the prompt " + label),
                      stepOf(model::InteractionKind::visualAssert, "The home screen is shown")};
        steps.push_back(stepOf(model::InteractionKind::tap, "the product $product in row " + label, std::move(children)));
        break;
      }
      case 1: steps.push_back(stepOf(model::InteractionKind::input, "$email")); break;
      case 2: steps.push_back(stepOf(model::InteractionKind::visualAssert, "The basket shows $product " + label)); break;
      case 3: steps.push_back(stepOf(model::InteractionKind::waitToLoad, "The list has loaded")); break;
      default: {
        // The library must not be empty, or the remainder divides by zero. Here s is 4, 9, 14 or
        // 19, which all leave 4 when divided by 5, so with five templates a test uses the same one
        // four times: test 0 takes template 4, test 1 takes template 0.
        const auto& source = library[static_cast<std::size_t>(test + s) % library.size()];
        steps.push_back(model::ToolboxItem::make(source.name, std::make_shared<model::UserDefinedInteraction>(source)));
        break;
      }
    }
  }
  return steps;
}

// One manager, made on first use, serves all writers. It holds the root as a function rather than
// as a fixed path.
projects::ProjectFileManager& files() {
  static projects::ProjectFileManager manager(projects::currentProjectsRoot, nullptr);
  return manager;
}

void writeProjectMetadata() {
  // The project id is new on every call, so writing the metadata again gives the project another
  // identity under the same name.
  projects::Project project{base::Uuid::random(), kProjectName, projectFolder(), {}};
  files().saveData(project.encoded(), projectFolder() / "metadata.json");
}

// Five suites; test i belongs to suite i % 5.
void writeSuites(const std::vector<base::Uuid>& tests) {
  suites::SuiteData data;
  for (int s = 0; s < 5; ++s) {
    data.suites.push_back({base::Uuid::random(), "Suite " + std::to_string(s),
                           std::string(suites::hex(suites::kAllSuiteColors[static_cast<std::size_t>(s)])), generatedAt(), {}});
    // Pushed in step with the suite above, so memberships[s] belongs to suites[s]. The assignment
    // of tests below relies on these matching positions.
    data.memberships.push_back({data.suites.back().id, {}});
  }
  // With seven tests, suite 0 receives tests 0 and 5, suite 1 tests 1 and 6, and the others one
  // each. With no tests the five suites are still saved, but empty.
  for (std::size_t i = 0; i < tests.size(); ++i) data.memberships[i % 5].testIds.insert(tests[i]);
  suites::SuiteStorage({}, {}).save(data, projectFolder());
}

// A test of `steps` plain steps written to the project, for the series that need tests only
// as the owners of their records.
model::TestPtr writeSmallTest(int index) {
  model::ToolboxItems steps{stepOf(model::InteractionKind::tap, "Checkout"),
                            stepOf(model::InteractionKind::visualAssert, "The order is confirmed")};
  auto test = model::Test::make(base::Uuid::random(), "Test " + std::to_string(index), std::move(steps), index);
  projects::writeTestFolder(*test, projectFolder(), files());
  return test;
}

std::string healingIncident(int step) {
  healing::SelfHealingIncidentRecord incident;
  incident.stepIndex = step;
  incident.stepTitle = "TAP";
  incident.roundsAttempted = 2;
  incident.healed = true;
  incident.reasoning = "A notifications prompt covered the button; dismissing it let the tap through.";
  incident.incidentId = base::Uuid::random();
  // Returned as JSON text, because the run record is given its incidents in serialized form.
  return incident.toJson().dump();
}

history::TestRunRecord runRecord(const model::Test& test, int run, const std::optional<std::string>& suite) {
  history::TestRunRecord record;
  record.testId = test.id();
  record.testName = test.name();
  // Run 0 lies 1 minute back, run 1 lies 8 minutes back and run 99 lies 694, so a higher run
  // number means an older run. writeHistory depends on this for its newest-first order.
  record.timestamp = generatedAt() - std::chrono::minutes(run * 7 + 1);
  record.duration = 30.5 + run % 11;
  // Runs 0, 5, 10 and so on fail, which makes 20 failures in a full set of 100.
  record.status = run % 5 == 0 ? history::TestRunStatus::failed : history::TestRunStatus::passed;
  record.platform = run % 3 == 0 ? core::TargetPlatform::android : core::TargetPlatform::iOS;
  record.suite = suite;
  for (int step = 0; step < 8; ++step) {
    history::StepResult result;
    result.stepIndex = step;
    result.stepTitle = "TAP";
    result.stepDescription = "the button number " + std::to_string(step);
    // A failed run fails in its last step only. Steps 0 to 6 pass, so all eight have a result in
    // both kinds of run.
    result.status = record.status == history::TestRunStatus::failed && step == 7 ? history::StepStatus::failed
                                                                                 : history::StepStatus::passed;
    result.duration = 2.25;
    record.stepResults.push_back(result);
  }
  // Every fourth run carries one incident, 25 in a full set of 100. This is independent of the
  // status: run 0 failed and has one, run 4 passed and has one.
  if (run % 4 == 0) record.healingIncidents.push_back({healingIncident(3)});
  return record;
}

costs::TestRunCostRecord costRecord(const history::TestRunRecord& run) {
  costs::TestRunCostRecord record;
  // The cost record takes over the id, test and timestamp of its run, so the two files can be
  // matched run by run.
  record.id = run.id;
  record.testId = run.testId;
  record.testName = run.testName;
  record.timestamp = run.timestamp;
  for (int step = 0; step < 8; ++step) {
    costs::InteractionCostRecord interaction;
    interaction.id = base::Uuid::random();
    interaction.interactionType = "Tap";
    interaction.interactionTitle = "TAP";
    inference::AITokenUsage usage;
    usage.id = base::Uuid::random();
    usage.model = "gpt-4.1";
    // Rises from 0.25 for step 0 to 0.60 for step 7, which adds up to 3.4 credits per run.
    usage.actualCreditsUsed = 0.25 + step * 0.05;
    usage.inputTokens = 1200;
    usage.outputTokens = 80;
    usage.timestamp = run.timestamp;
    interaction.requests.push_back(usage);
    record.interactionCosts.push_back(interaction);
  }
  return record;
}

// One small real JPEG and one short real video, linked into every session rather than copied:
// a session's own files are what the recorder writes, their bytes do not matter here.
struct CaptureFiles {
  fs::path frame, video;
};

CaptureFiles captureFiles(const fs::path& folder) {
  fs::create_directories(folder);
  // OpenCV takes rows before columns, so this is a portrait picture 540 wide and 1200 high, with
  // four channels.
  cv::Mat pixels(1200, 540, CV_8UC4, cv::Scalar(245, 245, 245, 255));
  cv::rectangle(pixels, cv::Rect(40, 300, 460, 120), cv::Scalar(200, 120, 60, 255), cv::FILLED);
  std::vector<unsigned char> jpeg;
  cv::Mat bgr;
  // JPEG has no alpha channel, so it is dropped for the still picture. The video below is fed from
  // the four-channel original.
  cv::cvtColor(pixels, bgr, cv::COLOR_BGRA2BGR);
  cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 80});
  base::writeFileAtomically(folder / "frame.jpg", std::string(jpeg.begin(), jpeg.end()));
  {
    capture::StreamingVideoEncoder encoder(folder / "recording.mp4", 25);
    auto frame = std::make_shared<const vision::Image>(vision::Image::fromPixels(pixels));
    for (int i = 0; i < 25; ++i) {
      // The same shared picture is appended each time. The wait after it keeps the number of
      // unfinished frames below the encoder's limit before the next one is handed over.
      encoder.appendFrame(frame);
      while (encoder.inFlightFrames() >= capture::StreamingVideoEncoder::kMaxFramesInFlight) std::this_thread::yield();
    }
    while (encoder.inFlightFrames() > 0) std::this_thread::yield();
    // Called only once no frame is in flight. The enclosing block then destroys the encoder before
    // the path of the video is returned for linking.
    encoder.finalize();
  }
  return {folder / "frame.jpg", folder / "recording.mp4"};
}

}  // namespace

// Changes the environment of the whole process, replacing values already set, and child processes
// started later inherit it. Call it before anything that asks for a product path.
void useWorkFolder(const fs::path& work) {
  for (const char* sub : {"home", "data", "state", "config"}) fs::create_directories(work / sub);
  ::setenv("HOME", (work / "home").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
}

fs::path projectFolder() { return projects::currentProjectsRoot() / kProjectName; }

void writeProject(int n) {
  writeProjectMetadata();
  // The templates come before the tests, because testSteps copies them into the template steps.
  const auto library = writeTemplates();
  std::vector<base::Uuid> ids;
  for (int t = 0; t < n; ++t) {
    auto test = model::Test::make(base::Uuid::random(), "Checkout " + std::to_string(t), testSteps(t, library), t);
    // Supplies values for the two names that testSteps writes into its prompts as $email and
    // $product.
    test->setParameterValues({{"email", "shopper" + std::to_string(t) + "@example.com"}, {"product", "Blue mug"}});
    test->setTestDescription("Buys one item with the saved card and sees the confirmation.");
    projects::writeTestFolder(*test, projectFolder(), files());
    ids.push_back(test->id());
  }
  writeSuites(ids);
}

void writeHistory(int n) {
  writeProjectMetadata();
  // Rounds up, so 250 runs need (250 + 99) / 100 = 3 tests. The lower bound of 1 keeps one test
  // even when n is 0.
  const int tests = std::max(1, (n + kRunsPerTest - 1) / kRunsPerTest);
  std::vector<base::Uuid> ids;
  for (int t = 0; t < tests; ++t) {
    auto test = writeSmallTest(t);
    ids.push_back(test->id());
    // The last test takes what is left: for n = 250 the tests get 100, 100 and 50 runs. For n = 0
    // the single test gets an empty runs file.
    const int runs = std::min(kRunsPerTest, n - t * kRunsPerTest);
    // The same t % 5 by which writeSuites assigns its members, so a run names the suite its test
    // belongs to.
    const std::optional<std::string> suite = "Suite " + std::to_string(t % 5);
    std::vector<history::TestRunRecord> records;  // newest first, as the file keeps them
    for (int r = 0; r < runs; ++r) records.push_back(runRecord(*test, r, suite));
    auto file = history::HistoryStorage::runsFile(test->id(), projectFolder());
    fs::create_directories(file.parent_path());
    // A test's whole history is encoded and written once, instead of rewriting the file for each
    // added run.
    base::writeFileAtomically(file, history::encodeRunsFile(records));
    std::vector<costs::TestRunCostRecord> costs;
    // Costs are kept for at most kMaxRunsPerTest runs. As the records are newest first, stopping
    // early leaves out the oldest ones.
    for (std::size_t r = 0; r < records.size() && r < costs::CostEstimationStorage::kMaxRunsPerTest; ++r)
      costs.push_back(costRecord(records[r]));
    auto costsFile = costs::CostEstimationStorage::runsFile(test->id(), projectFolder());
    fs::create_directories(costsFile.parent_path());
    base::writeFileAtomically(costsFile, costs::encodeRunsFile(costs));
  }
  writeSuites(ids);
}

void writeCaptures(int n) {
  writeProjectMetadata();
  auto test = writeSmallTest(0);
  // Relies on HOME being set, which useWorkFolder does. The media lie outside the project folder,
  // so they are not counted as part of its captures.
  const auto media = captureFiles(fs::path(std::getenv("HOME")) / "capture-media");
  for (int s = 0; s < n; ++s) {
    capture::CaptureSession session;
    session.id = base::Uuid::random();
    session.testId = test->id();
    session.testName = test->name();
    // Sessions start one minute apart and last 40 seconds, so they never overlap. Session 0 is the
    // newest and ended 20 seconds before the shared moment.
    session.startTime = generatedAt() - std::chrono::minutes(s + 1);
    session.endTime = session.startTime + std::chrono::seconds(40);
    session.finalStatus = capture::CaptureSessionStatus::completed;
    session.videoFileName = "recording.mp4";
    const auto folder = capture::CaptureStorage::sessionFolder(session, projectFolder());
    fs::create_directories(folder);
    for (int f = 0; f < 4; ++f) {
      capture::CapturedFrame frame;
      frame.id = base::Uuid::random();
      // The frames fall at 0, 10, 20 and 30 seconds, inside the session's 40.
      frame.timestamp = session.startTime + std::chrono::seconds(f * 10);
      frame.stepIndex = f;
      frame.stepTitle = "TAP";
      frame.stepDescription = "the button number " + std::to_string(f);
      // Gives frame_0001 to frame_0004. The three zeros are fixed text, so the number is four
      // digits wide only while f + 1 stays below 10.
      frame.imageFileName = "frame_000" + std::to_string(f + 1) + "_beforeStep.jpg";
      // A hard link needs both names on one file system, which holds as long as the work folder's
      // home and data folders share one. Deleting a session leaves the other links intact, but
      // changing a linked file in place would change it for every session.
      fs::create_hard_link(media.frame, folder / frame.imageFileName);
      session.frames.push_back(frame);
    }
    fs::create_hard_link(media.video, folder / "recording.mp4");
    // Written last, when the frame list is complete and the files it names are in place.
    base::writeFileAtomically(folder / capture::kSessionFileName, capture::encodeSessionFile(session));
  }
}

void writeAgentRequests(int n) {
  fs::create_directories(projectFolder());
  writeProjectMetadata();
  // Nothing is put in this folder here, but the driver lists it after draining, and listing a
  // folder that does not exist throws.
  fs::create_directories(core::AgentPaths::agentResultsDirectory());
  for (int i = 0; i < n; ++i) {
    core::AgentRunRequest request;
    request.requestId = base::Uuid::random().string();
    request.projectName = kProjectName;
    request.write();
  }
}

void writeScheduleEvents(int n) {
  writeProjectMetadata();
  auto test = writeSmallTest(0);
  std::vector<projects::ScheduleEvent> events;
  for (int e = 0; e < n; ++e) {
    projects::ScheduleEvent event;
    event.id = base::Uuid::random();
    event.name = "Nightly " + std::to_string(e);
    // Odd events target the one test and even ones all suites, so both kinds of target are present
    // from n = 2 on.
    event.target = e % 2 ? projects::ScheduleTarget::singleTest(test->id()) : projects::ScheduleTarget::allSuites();
    projects::RecurringSchedule rule;
    // Events 0, 3, 6 and so on are hourly, the rest daily.
    rule.intervalType = e % 3 ? projects::RecurringSchedule::IntervalType::daily : projects::RecurringSchedule::IntervalType::hourly;
    // Hour and minute wrap separately, so event 25 gets hour 1 and minute 25, and both stay in
    // range for any n.
    rule.hour = e % 24;
    rule.minute = e % 60;
    event.trigger = projects::ScheduleTrigger::every(rule);
    event.createdAt = generatedAt() - std::chrono::hours(48);
    event.lastRunAt = generatedAt() - std::chrono::hours(24);
    event.lastRunStatus = projects::ScheduleEvent::RunStatus::success;
    event.nextRunAt = rule.nextRunDate(generatedAt());
    events.push_back(event);
  }
  // All events go into the project in one save, after the loop, so the cost of writing does not
  // grow with every added event.
  scheduler::SchedulerStorage(nullptr).saveEvents(events, projectFolder());
}

void writeImportFiles(int n) {
  for (int i = 0; i < n; ++i) {
    core::AgentTestSchema file;
    file.version = "1.0";
    // Each file names a project of its own instead of the shared one, which is why this writer
    // needs no project metadata.
    file.projectName = "Imported " + std::to_string(i);
    file.targetPlatform = "android";
    file.applicationId = "com.example.shop";
    file.createdAt = generatedAt();
    file.autoRun = false;
    file.requestId = base::Uuid::random().string();
    core::AgentTestSchema::AgentTest test;
    test.name = "Checkout";
    for (int s = 0; s < 5; ++s)
      test.interactions.push_back({.type = "tap", .description = "the button number " + std::to_string(s)});
    file.tests.push_back(test);
    file.write(generatedAt());
  }
}

fs::path seriesData(const std::string& series) {
  if (series == "agent") return core::AgentPaths::applicationSupport();
  if (series == "import") return core::AgentPaths::agentImportsDirectory();
  return projectFolder();
}

}  // namespace quarnel::bench::scale
