/*
 * Watches two folders for test files written by agents, turns each into a project and, if the
 * record asks for it, builds the app and starts the run. Only the elected leader watches. An event
 * leads through checkForNewImports, listed and processNext to processRead, and endFile archives a
 * consumed file and moves on to the next. Listings and reads happen on a reading worker. The
 * `last…` members carry one record's values from importRecord to the steps after it, so files are
 * handled one at a time, under scanInProgress_.
 */
#include "app/agent_bridge/agent_test_importer.hpp"

#include <unistd.h>

#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/agent_bridge/agent_run_feedback_center.hpp"
#include "app/agent_bridge/app_name_placeholder.hpp"
#include "app/agent_bridge/directory_events.hpp"
#include "app/agent_bridge/import_progress_model.hpp"
#include "app/agent_bridge/imported_step_factory.hpp"
#include "app/agent_bridge/request_archive.hpp"
#include "app/instances/singleton_leader_elector.hpp"
#include "app/model/action_interactions.hpp"
#include "app/model/pointer_interactions.hpp"
#include "base/executor.hpp"
#include "base/files.hpp"
#include "base/iso8601.hpp"
#include "base/uuid.hpp"
#include "core/json_fields.hpp"
#include "core/result_envelope.hpp"
#include "core/result_envelope_texts.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::agent_bridge {

namespace fs = std::filesystem;
using Status = core::AgentRunStatus;
using core::AgentRunResult;

// The marker may stand anywhere in the name as long as the extension is .json: "a.quarnel.json"
// and "a.quarnel.draft.json" both pass, "a.quarnel" does not.
bool isAgentTestFileName(const std::string& fileName) {
  if (fs::path(fileName).extension() != ".json") return false;
  return fileName.find(".quarnel") != std::string::npos || fileName.find(".tavrine") != std::string::npos;
}

namespace {

bool isCommand(const model::ToolboxItemPtr& step, core::BuiltInCommand command) {
  const auto& interaction = step->interaction();
  if (!interaction || interaction->kind() != model::InteractionKind::builtIn) return false;
  // The cast is unchecked and holds only because the kind was tested just above.
  return static_cast<const model::BuiltInInteraction*>(interaction.get())->command() == command;
}

}  // namespace

// Removes the terminate and open steps at the front and the terminate step at the end when all
// three are there, and turns on the automatic scaffold in their place. Terminate, open, tap, type,
// terminate becomes tap, type. The shift of 2 keeps the link to the record: step 0 now was step 2
// there.
void AgentTestImporter::stripImportedScaffold(model::Test& test) {
  const auto& steps = test.toolboxItems();
  // The scaffold takes three steps; with fewer than four the test would be left empty.
  if (steps.size() < 4) return;
  using C = core::BuiltInCommand;
  if (!isCommand(steps.front(), C::terminateApplication) || !isCommand(steps[1], C::openApplication) ||
      !isCommand(steps.back(), C::terminateApplication)) {
    return;
  }
  test.setToolboxItems(model::ToolboxItems(steps.begin() + 2, steps.end() - 1));
  test.setAutoScaffold(true);
  test.importIndexShift = 2;
}

// The state of one pass over one folder, shared by the callbacks that carry it on. `next` is the
// index of the first file not yet taken. The handlers are copied in when the scan starts, so
// callbacks replaced by startWatching do not change a scan under way.
struct AgentTestImporter::Scan {
  fs::path folder;
  std::vector<fs::path> files;
  std::size_t next = 0;
  bool readyToRun = false;
  ImportHandler onImport;
  AutoRunHandler onAutoRun;
  std::function<void()> done;
};

AgentTestImporter::AgentTestImporter(base::Executor& main, AgentRunFeedbackCenter& feedback, ImportBuilds& builds,
                                     AgentTargetReadiness& preflight, instances::ClaimsRegistry& claims,
                                     instances::CrossProcessBus& bus, std::function<Folders()> folders,
                                     base::ForeignReads reads)
    : main_(main), feedback_(feedback), builds_(builds), preflight_(preflight), claims_(claims), bus_(bus),
      folders_(std::move(folders)),
      reader_(main, std::move(reads), "AgentImports reads") {
  auto where = folders_();
  std::error_code error;
  // Both folders are created up front because handleBecameLeader skips one that does not exist.
  fs::create_directories(where.agentImports, error);
  fs::create_directories(where.legacyCursorImports, error);
  fs::remove(where.logFile, error);  // every process starts a fresh log
  log("🔧 AgentTestImporter initialized");
  log("   AgentImports path: " + where.agentImports.string());
  log(std::string("     exists: ") + (fs::exists(where.agentImports, error) ? "true" : "false"));
  log("   Legacy CursorImports path: " + where.legacyCursorImports.string());
  log(std::string("     exists: ") + (fs::exists(where.legacyCursorImports, error) ? "true" : "false"));
}

AgentTestImporter::~AgentTestImporter() {
  // Ended first, so that callbacks already queued on the main executor find the token dead and
  // leave the members alone.
  lifetime_.end();
  reader_.stop();
  watchers_.clear();
  elector_.reset();
}

void AgentTestImporter::log(const std::string& message) {
  auto file = folders_().logFile;
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  // A failed append drops the line; the importer goes on. A link under the log's name is not
  // followed.
  (void)base::appendToOwnFile(file, "[" + base::formatIso8601(std::chrono::system_clock::now()) + "] " + message + "\n");
}

// MARK: leadership and watchers

void AgentTestImporter::startWatching(ImportHandler onImport, AutoRunHandler onAutoRun) {
  log("🔍 startWatching() called");
  log(std::string("   Already watching: ") + (watching_ ? "true" : "false"));
  // Stored before the check for an existing elector: a repeated call replaces the callbacks
  // without a second election, and the next scan to start picks them up.
  pendingOnImport = std::move(onImport);
  pendingOnAutoRun = std::move(onAutoRun);
  const auto alive = lifetime_.watch();
  if (!settleObservation_) {
    settleObservation_ = feedback_.agentControllerLabel.subscribe([this, alive](const std::optional<std::string>& label) {
      // A label with a value means agent work is still going on. A rescan follows only when the
      // label is cleared and a scan was deferred in the meantime.
      if (label || !rescanRequested_) return;
      log("▶️ Agent work settled — rescanning for deferred import files");
      // Posted, so the scan starts in a turn of its own and not inside the label's notification.
      main_.post([this, alive] {
        if (alive) scanAll();
      });
    });
  }
  if (elector_) {
    log("⏩ Elector already active; refreshed callbacks for next leadership transition");
    return;
  }
  // Wraps a member function for the elector: whatever context the elector calls from, the handler
  // runs on the main executor, and not at all once the importer is gone.
  auto onMain = [this, alive](void (AgentTestImporter::*member)()) {
    return [this, alive, member] {
      main_.post([this, alive, member] {
        if (alive) (this->*member)();
      });
    };
  };
  elector_ = std::make_unique<instances::SingletonLeaderElector>(
      std::string(kTestImporterRoleKey), 30.0, onMain(&AgentTestImporter::handleBecameLeader),
      onMain(&AgentTestImporter::handleResignedLeader), claims_, bus_);
  log("📡 startWatching() — registered for agent-test-importer leader election");
}

// One watchable folder is enough to become active. With none, watching_ stays false, so a later
// call tries again.
void AgentTestImporter::handleBecameLeader() {
  if (watching_) return;
  auto where = folders_();
  const auto alive = lifetime_.watch();
  for (const auto& folder : {where.agentImports, where.legacyCursorImports}) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      log("⚠️ Skipping watcher — directory does not exist: " + folder.string());
      continue;
    }
    // Linux watches a folder only when it may read it: the watch would be refused anyway.
    if (::access(folder.c_str(), R_OK) != 0) {
      log("⚠️ Skipping watcher — directory not readable: " + folder.string());
      continue;
    }
    // A watch that cannot be set up throws; it is caught for each folder, so the other one is
    // still tried.
    try {
      watchers_.push_back(std::make_unique<DirectoryEventSource>(folder, [this, alive, folder] {
        main_.post([this, alive, folder] {
          if (!alive) return;
          log("📢 File system event detected in: " + folder.filename().string());
          checkForNewImports(folder);
        });
      }));
      log("👀 Watching: " + folder.string() + " (FD: " + std::to_string(watchers_.back()->descriptor()) + ")");
    } catch (const std::exception&) {
      log("❌ Failed to open watcher FD for: " + folder.string());
    }
  }
  if (watchers_.empty()) {
    log("❌ CRITICAL: No watchers could be started after becoming leader");
    return;
  }
  // Set before the posted scan runs, since scanAll returns at once without it.
  watching_ = true;
  log("👑 Became agent-test-importer leader — " + std::to_string(watchers_.size()) + " watcher(s) active");
  // Files that arrived before the watch began raise no event, so they are looked for once here.
  main_.post([this, alive] {
    if (!alive) return;
    log("🔍 Initial scan of all watched directories...");
    scanAll();
  });
}

// Stops new events and rescans only; a scan already under way goes on to its last file.
void AgentTestImporter::handleResignedLeader() {
  if (!watching_) return;
  watchers_.clear();
  watching_ = false;
  log("👋 Resigned agent-test-importer leader role");
}

void AgentTestImporter::scanAll() {
  if (!watching_) return;
  // Cleared before scanning, so a deferral that happens during the scan sets it again and is not
  // lost.
  rescanRequested_ = false;
  auto where = folders_();
  const auto alive = lifetime_.watch();
  // The folders are chained through `done` and not started side by side: the second call would
  // find scanInProgress_ set and only be deferred.
  checkForNewImports(where.agentImports, [this, alive, legacy = where.legacyCursorImports] {
    if (alive) checkForNewImports(legacy);
  });
}

// MARK: scanning

void AgentTestImporter::checkForNewImports(const fs::path& folder, std::function<void()> done) {
  log("🔍 checkForNewImports() called");
  log("   Scanning: " + folder.string());
  // Nothing is queued in memory: the files stay in the folder and the flag alone is kept. endScan
  // or the label's subscription takes it up later. `done` is called all the same, so that a chain
  // of folders does not stop here.
  if (scanInProgress_ || feedback_.agentControllerLabel.value()) {
    rescanRequested_ = true;
    log(std::string("⏸️ Scan deferred — ") +
        (scanInProgress_ ? "another import pipeline is mid-flight" : "an agent request is still in flight") +
        "; queued on disk");
    if (done) done();
    return;
  }
  // Held until endScan. Any road through the scan has to end there, since a flag left set defers
  // every later scan.
  scanInProgress_ = true;
  auto scan = std::make_shared<Scan>();
  scan->folder = folder;
  scan->onImport = pendingOnImport;
  scan->onAutoRun = pendingOnAutoRun;
  scan->done = std::move(done);
  const auto alive = lifetime_.watch();
  reader_.run(
      [read = reader_.read(), folder] {
        // On the reading worker: the folder's listing and the legacy trigger, nothing of the
        // importer.
        FolderListing listing;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
          std::error_code kind;
          listing.entries.push_back({it->path(), it->is_directory(kind)});
        }
        // A failed listing returns before the trigger is touched, so the trigger is still there
        // for a later scan.
        if (error) {
          listing.error = error.message();
          return listing;
        }
        auto trigger = folder / ".run-trigger";
        auto triggerRead = read(trigger, 64 * 1024);
        // Any answer but "missing" counts as found. A trigger that is too large or unreadable is
        // thus removed too and does not turn up at every scan.
        if (triggerRead.bytes || triggerRead.problem != base::ForeignFileProblem::missing) {
          listing.foundTrigger = true;
          if (triggerRead.bytes) {
            // With the last argument false a malformed text gives a discarded value instead of an
            // exception, and the object test below turns it away.
            auto json = nlohmann::json::parse(*triggerRead.bytes, nullptr, false);
            if (json.is_object() && json.contains("simulatorName") && json["simulatorName"].is_string())
              listing.triggerSimulator = json["simulatorName"].get<std::string>();
          }
          fs::remove(trigger, error);
        }
        return listing;
      },
      [this, alive, scan](FolderListing listing) {
        if (alive) listed(scan, std::move(listing));
      });
}

void AgentTestImporter::listed(std::shared_ptr<Scan> scan, FolderListing listing) {
  if (listing.error) {
    log("❌ Error checking for imports: " + *listing.error);
    // Before `done`, which may start the scan of the next folder and would find this one still in
    // progress.
    endScan();
    if (scan->done) scan->done();
    return;
  }
  log("📁 Directory contents (" + std::to_string(listing.entries.size()) + " items):");
  for (const auto& [entry, isDirectory] : listing.entries)
    log(std::string("   ") + (isDirectory ? "📂" : "📄") + " " + entry.filename().string());
  if (listing.foundTrigger) {
    log("🎯 Found trigger file - legacy auto-run mode");
    if (listing.triggerSimulator) log("📱 Target simulator: " + *listing.triggerSimulator);
  }
  for (const auto& [entry, isDirectory] : listing.entries) {
    if (isAgentTestFileName(entry.filename().string())) scan->files.push_back(entry);
  }
  log("📋 Found " + std::to_string(scan->files.size()) + " test file(s) matching .quarnel.json pattern");
  if (scan->files.empty()) {
    log("⚠️ No test files to process");
    // An empty scan takes the usual way out as well, since endOfScan is what releases
    // scanInProgress_.
    return processNext(scan);
  }
  for (const auto& file : scan->files) log("   ✓ " + file.filename().string());
  log("🎬 Showing progress UI for " + std::to_string(scan->files.size()) + " file(s)");
  if (progress_) {
    progress_->present();
    progress_->fileDetected(scan->files.front().filename().string());
  }
  processNext(scan);
}

// Takes one file and returns; whichever callback finishes that file calls this again. That keeps a
// single record in the `last…` members at a time.
void AgentTestImporter::processNext(std::shared_ptr<Scan> scan) {
  if (scan->next >= scan->files.size()) return endOfScan(scan);
  auto file = scan->files[scan->next++];
  auto name = file.filename().string();
  // Names are kept without their folder, so files of the same name in the two folders count as one
  // while either is being handled.
  if (inFlight_.count(name)) {
    log("⏩ Skipping " + name + " — already being imported");
    return processNext(scan);
  }
  inFlight_.insert(name);
  log("📦 Starting import for: " + name);
  const auto alive = lifetime_.watch();
  reader_.run([read = reader_.read(), file] { return read(file, core::wire::kMaxRecordBytes); },
              [this, alive, scan, file](base::ForeignFileRead read) {
                if (alive) processRead(scan, file, std::move(read));
              });
}

void AgentTestImporter::processRead(std::shared_ptr<Scan> scan, const fs::path& file, base::ForeignFileRead read) {
  auto name = file.filename().string();
  if (!read.bytes) {
    inFlight_.erase(name);
    if (read.problem == base::ForeignFileProblem::notRegular || read.problem == base::ForeignFileProblem::tooLarge) {
      // A FIFO, device, link or oversized file under a test file's name is never opened or
      // read whole; it leaves the folder so that no later scan meets it again.
      log("⚠️ Set aside " + name + ": " + std::string(base::describe(read.problem)));
      archiveFile(file, scan->folder / "processed");
    }
    // A file gone, or one that cannot be read yet, stays where it is: a later scan takes it up.
    return processNext(scan);
  }
  if (read.bytes->empty()) {
    // An agent may still be writing it: a later scan takes it up.
    inFlight_.erase(name);
    return processNext(scan);
  }
  // Only a text that changed recently is given more time. One that has settled and still does not
  // parse falls through to importRecord, where the failure is reported and the file archived.
  if (!parsesAsJson(*read.bytes)) {
    if (auto wait = unsettledFor(read, std::chrono::system_clock::now()); wait > std::chrono::seconds(0)) {
      // Written in parts and not whole yet: looked at again once it has had time to settle.
      log("⏳ " + name + " does not parse yet and changed just now — looking again shortly");
      inFlight_.erase(name);
      const auto alive = lifetime_.watch();
      main_.postAfter(wait, [this, alive, folder = scan->folder] {
        // Leadership may be gone by the time the delay ends, and checkForNewImports does not test
        // for that itself.
        if (alive && watching_) checkForNewImports(folder);
      });
      return processNext(scan);
    }
  }
  if (progress_) progress_->parsingStarted(name);
  std::optional<projects::Project> project;
  try {
    project = importRecord(*read.bytes);
  } catch (const std::exception& failure) {
    if (progress_) progress_->fail(AgentImportError::importFailed(failure.what()));
    reportImportFailure(*read.bytes, failure.what());
    // A record that failed is archived like a consumed one, so the same failure is not reported
    // again at every scan.
    return endFile(scan, file);
  }
  // Filled in here only if no build follows; otherwise the build's callback does it with the name
  // the build reports. A `lastBuildFirst` without a value means a build. On iOS the last built
  // app's name is preferred to the bundle identifier.
  if (!lastAutoRun || lastBuildFirst == false) {
    auto appName = lastTargetPlatform == core::TargetPlatform::android
                       ? lastApplicationId
                       : (builds_.lastIOSAppName() ? builds_.lastIOSAppName() : lastBundleIdentifier);
    if (appName) AppNamePlaceholder::fill(*project, *appName);
  }
  if (progress_) {
    progress_->testsParsed(project->tests.size());
    progress_->importStarted(project->name);
  }
  // With no handler to take the project the import counts as refused, and the file is still
  // archived.
  if (!scan->onImport) return finishImport(scan, file, false);
  const auto alive = lifetime_.watch();
  scan->onImport(*project, [this, alive, scan, file](bool accepted) {
    if (alive) finishImport(scan, file, accepted);
  });
}

// Decodes the record, overwrites the `last…` members that the build and run steps read later, and
// builds the project. Throws on a record it cannot use; processRead catches that and reports it.
projects::Project AgentTestImporter::importRecord(const std::string& text) {
  auto schema = core::AgentTestSchema::decode(text);
  // Checked before any member changes, because the project name is appended to the projects folder
  // below and becomes part of a path.
  if (auto problem = schema.projectFolderNameProblem()) throw core::DecodingError(*problem);
  if (schema.targetPlatform == "iOS") {
    lastTargetPlatform = core::TargetPlatform::iOS;
  } else if (schema.targetPlatform == "android") {
    lastTargetPlatform = core::TargetPlatform::android;
  } else {
    // Reached when the platform is absent or spelled otherwise, such as "ios". Only an Android
    // path without an iOS path gives Android; both paths, or neither, give iOS.
    lastTargetPlatform = schema.androidProjectPath && !schema.iosProjectPath ? core::TargetPlatform::android
                                                                             : core::TargetPlatform::iOS;
  }
  lastIOSProjectPath = schema.iosProjectPath;
  lastBundleIdentifier = schema.bundleIdentifier;
  lastAndroidProjectPath = schema.androidProjectPath;
  lastApplicationId = schema.applicationId;
  // A missing autoRun means true. buildFirst keeps its unset state, and the later steps compare it
  // with false, so unset leads to a build.
  lastAutoRun = schema.autoRun.value_or(true);
  log(std::string("   autoRun: ") + (lastAutoRun ? "true" : "false"));
  lastBuildFirst = schema.buildFirst;
  lastRequestId = schema.requestId;
  lastSuiteName = schema.suiteName;
  lastSimulatorUDID = schema.simulatorUDID;
  std::string platformText = lastTargetPlatform == core::TargetPlatform::iOS ? "iOS" : "android";
  if (schema.requestId) {
    // An id that is not a UUID could name a file anywhere: it is not answered.
    if (base::Uuid::parse(*schema.requestId)) {
      feedback_.trackImport(*schema.requestId, schema.projectName, platformText, schema.clientName);
    } else {
      // Without an id the steps that follow skip their reports, while the import itself goes on.
      lastRequestId.reset();
    }
    auto buildFirst = schema.buildFirst ? (*schema.buildFirst ? "Optional(true)" : "Optional(false)") : "nil";
    log("   requestId: " + *schema.requestId + " buildFirst: " + buildFirst);
  }
  builds_.selectPlatform(lastTargetPlatform);

  projects::Project project;
  // A fresh id each time: importing the same record twice gives two projects with different ids.
  project.id = base::Uuid::random();
  project.name = schema.projectName;
  project.path = folders_().projectsRoot / schema.projectName;
  for (const auto& agentTest : schema.tests) {
    model::ToolboxItems steps;
    for (const auto& interaction : agentTest.interactions) steps.push_back(ImportedStepFactory::makeInteraction(interaction));
    // Looks one level down: a run-test step counts when it is a child of another step, not when it
    // stands at the top. This has to come before `steps` is moved into the test.
    bool nestedRunTest = false;
    for (const auto& step : steps) {
      for (const auto& child : step->children()) {
        if (child->interaction() && child->interaction()->kind() == model::InteractionKind::runTest) nestedRunTest = true;
      }
    }
    auto test = model::Test::make(base::Uuid::random(), agentTest.name, std::move(steps), agentTest.index);
    if (agentTest.description) test->setTestDescription(*agentTest.description);
    if (agentTest.parameterValues) test->setParameterValues(*agentTest.parameterValues);
    // A mode given in the record wins, and an unknown one becomes off. Without one, a nested
    // run-test step selects fullTest; otherwise the test keeps its default.
    if (agentTest.selfHealingMode) {
      test->setSelfHealingMode(core::fromRawValue<model::SelfHealingMode>(*agentTest.selfHealingMode)
                                   .value_or(model::SelfHealingMode::off));
    } else if (nestedRunTest) {
      test->setSelfHealingMode(model::SelfHealingMode::fullTest);
    }
    stripImportedScaffold(*test);
    project.tests.push_back(test);
  }
  // Tests are held by pointer, so this copy and the returned project share the same test objects.
  lastImportedProject = project;
  return project;
}

void AgentTestImporter::reportImportFailure(const std::string& text, const std::string& description) {
  log("❌ Import failed: " + description);
  // The text is parsed a second time, loosely, because decoding may have failed before any id was
  // kept. Without a JSON object and a string id there is nobody to answer, and the log line is all
  // that remains.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object() || !json.contains("requestId") || !json["requestId"].is_string()) return;
  auto id = json["requestId"].get<std::string>();
  if (!base::Uuid::parse(id)) return;
  AgentRunResult::Fields fields;
  fields.requestId = id;
  fields.source = std::string(core::envelope_source::createTest);
  fields.status = Status::importFailed;
  fields.updatedAt = std::chrono::system_clock::now();
  fields.message = core::importUndecodableMessage(description);
  try {
    // Written directly and not through feedback_: a record that does not decode never reached
    // trackImport.
    AgentRunResult(fields).write();
  } catch (const std::exception&) {
    // The agent's poll turns stale instead; the file is archived all the same.
  }
}

// MARK: after the window's answer

void AgentTestImporter::finishImport(std::shared_ptr<Scan> scan, const fs::path& file, bool accepted) {
  // Set by importRecord, which has succeeded whenever this is called.
  const auto& project = *lastImportedProject;
  if (!accepted) {
    log("⛔️ onImport reported failure for '" + project.name + "' — skipping build/run tail");
    if (progress_) progress_->hide();
    return endFile(scan, file);
  }
  if (progress_) progress_->appendLog("✅ Project imported successfully", AgentImportProgressModel::LogType::success);
  if (!lastAutoRun) {
    log("⏹  autoRun=false — skipping build pipeline + run. Project is imported; user can click Run manually.");
    if (progress_) progress_->hide();
    // No run will follow to answer the agent, so the import's own outcome is reported here.
    if (lastRequestId) feedback_.reportImportOutcome(*lastRequestId, std::string(core::envelope_message::importedWithoutRun));
    return endFile(scan, file);
  }
  if (lastBuildFirst == false) return installedAppPath(scan, file);
  buildPath(scan, file);
}

void AgentTestImporter::buildPath(std::shared_ptr<Scan> scan, const fs::path& file) {
  // Copied, because the build answers later through a callback and must report under the id it was
  // started for.
  auto requestId = lastRequestId;
  auto blockMissing = [&](const std::string& message, const std::string& blocked) {
    if (requestId) {
      feedback_.reportFailure(*requestId, Status::blocked, message,
                              AgentRunResult::BlockedInfo{std::string(core::blocked_code::missingAppIdentifier), blocked});
    }
    endFile(scan, file);
  };
  // An empty text counts as missing, so a build is not started with a blank path or identifier.
  auto present = [](const std::optional<std::string>& text) { return text && !text->empty(); };
  const auto alive = lifetime_.watch();
  if (lastTargetPlatform == core::TargetPlatform::android) {
    if (!present(lastAndroidProjectPath) || !present(lastApplicationId)) {
      return blockMissing("autoRun with buildFirst=true needs androidProjectPath + applicationId — pass them in "
                          "create_test, or use buildFirst=false against an installed binary.",
                          "No Android project path / application id available for the build.");
    }
    if (progress_) progress_->buildStarted(*lastAndroidProjectPath, *lastApplicationId);
    // Written before the build starts, so the request already shows as building while the build
    // runs.
    if (requestId) feedback_.writeResult(*requestId, Status::building, core::buildingAppMessage(core::TargetPlatform::android));
    builds_.buildAndroid(*lastAndroidProjectPath, *lastApplicationId,
                         [this, alive, scan, file, requestId](base::Expected<ImportBuilds::AndroidBuilt, std::string> built) {
                           if (!alive) return;
                           auto& importer = *this;
                           if (!built) {
                             if (importer.progress_) importer.progress_->reportBuildFailure(built.error());
                             if (requestId) {
                               importer.feedback_.reportFailure(
                                   *requestId, Status::buildFailed,
                                   core::importBuildFailedMessage(core::TargetPlatform::android, built.error()));
                             }
                             return importer.endFile(scan, file);
                           }
                           if (importer.progress_) {
                             importer.progress_->buildCompleted(fs::path(built->apkPath).filename().string(),
                                                                "Android Emulator");
                           }
                           // The placeholder that processRead left open is filled once the build
                           // has named the app, and before endFile, which can lead straight to the
                           // run.
                           AppNamePlaceholder::fill(*importer.lastImportedProject, built->applicationId);
                           importer.endFile(scan, file, true);
                         });
    return;
  }
  if (!present(lastIOSProjectPath) || !present(lastBundleIdentifier)) {
    return blockMissing("autoRun with buildFirst=true needs iosProjectPath + bundleIdentifier — pass them in "
                        "create_test, or use buildFirst=false against an installed binary.",
                        "No iOS project path / bundle identifier available for the build.");
  }
  if (progress_) progress_->buildStarted(*lastIOSProjectPath, *lastBundleIdentifier);
  if (requestId) feedback_.writeResult(*requestId, Status::building, core::buildingAppMessage(core::TargetPlatform::iOS));
  // The simulator the record names comes first, then the one already bound; with neither, the
  // build is started without one.
  auto simulator = lastSimulatorUDID ? lastSimulatorUDID : builds_.boundSimulatorUDID();
  builds_.buildIOS(*lastIOSProjectPath, *lastBundleIdentifier, simulator,
                   [this, alive, scan, file, requestId](base::Expected<ImportBuilds::IOSBuilt, std::string> built) {
                     if (!alive) return;
                     auto& importer = *this;
                     if (!built) {
                       if (importer.progress_) importer.progress_->reportBuildFailure(built.error());
                       if (requestId) {
                         importer.feedback_.reportFailure(
                             *requestId, Status::buildFailed,
                             core::importBuildFailedMessage(core::TargetPlatform::iOS, built.error()));
                       }
                       return importer.endFile(scan, file);
                     }
                     if (importer.progress_) {
                       importer.progress_->buildCompleted(built->appName,
                                                          built->simulatorName + " (iOS " + built->iosVersion + ")");
                     }
                     AppNamePlaceholder::fill(*importer.lastImportedProject, built->appName);
                     // Before endFile marks the scan ready, so the simulator that received the
                     // build is the adopted one when the run begins.
                     importer.builds_.adoptBuiltSimulator(*built);
                     importer.endFile(scan, file, true);
                   });
}

// Runs against an app that is already installed. On iOS the preflight first checks simulator and
// app, then the device is made ready; on Android only the device step applies.
void AgentTestImporter::installedAppPath(std::shared_ptr<Scan> scan, const fs::path& file) {
  log("⏩ buildFirst=false — skipping build pipeline; running against the installed binary");
  auto requestId = lastRequestId;
  auto platform = lastTargetPlatform;
  const auto alive = lifetime_.watch();
  // Holds its captures by value, as it is either called at once or kept by the preflight's
  // callback until that answers.
  auto makeReady = [this, alive, scan, file, requestId, platform] {
    if (!alive) return;
    builds_.ensureDeviceReady(platform, [this, alive, scan, file, requestId, platform](bool ready) {
      if (!alive) return;
      auto& importer = *this;
      if (!ready && requestId) {
        std::string device = platform == core::TargetPlatform::iOS ? "simulator" : "emulator";
        importer.feedback_.reportFailure(
            *requestId, Status::blocked, "No " + device + " could be made ready for the run.",
            AgentRunResult::BlockedInfo{std::string(core::blocked_code::appNotInstalled),
                                        "No bound device was available. Boot the device, install your build on it, "
                                        "and retry run_test with buildFirst=false."});
      }
      // Reached with and without a device: the file is archived either way, and `ready` alone
      // decides whether it asks for a run.
      importer.endFile(scan, file, ready);
    });
  };
  if (platform == core::TargetPlatform::android) return makeReady();
  preflight_.verifySimulatorAppIdentity(
      lastSimulatorUDID, lastBundleIdentifier, lastImportedProject->path,
      [this, alive, scan, file, requestId, makeReady](std::optional<AgentTargetReadiness::AppProblem> problem) {
        if (!alive) return;
        auto& importer = *this;
        if (!problem) return makeReady();
        importer.log("⛔️ " + problem->problem);
        if (requestId) {
          importer.feedback_.reportFailure(
              *requestId, Status::blocked, problem->problem,
              AgentRunResult::BlockedInfo{std::string(core::blocked_code::appNotInstalled), problem->remedy});
        }
        importer.endFile(scan, file);
      });
}

void AgentTestImporter::endFile(std::shared_ptr<Scan> scan, const fs::path& file, bool ready) {
  // The one archiver: an older file of the same name in "processed" gives way, so a consumed
  // file never stays behind to be imported again at every scan.
  archiveFile(file, scan->folder / "processed");
  inFlight_.erase(file.filename().string());
  // Set and never cleared: of three files one that is ready is enough for a run, and a later one
  // that is not does not undo it.
  if (ready) scan->readyToRun = true;
  processNext(scan);
}

// Closes the scan, after at most one run however many files were ready. During the run delay
// scanInProgress_ stays set, so files that arrive then are deferred and not imported into the
// `last…` members the run is about to read.
void AgentTestImporter::endOfScan(std::shared_ptr<Scan> scan) {
  auto finish = [this, scan] {
    endScan();
    if (scan->done) scan->done();
  };
  if (!scan->readyToRun) return finish();
  if (progress_ && lastImportedProject) {
    progress_->testsStarting(lastImportedProject->tests.size(), builds_.lastIOSAppName().value_or("App"));
  }
  const auto alive = lifetime_.watch();
  main_.postAfter(kRunDelay, [this, alive, scan] {
    if (!alive) return;
    auto& importer = *this;
    if (scan->onAutoRun) {
      // Called before endScan: if the run sets the agent's label, endScan sees it and leaves the
      // rescan until that work has settled.
      scan->onAutoRun(importer.lastImportedProject ? importer.lastImportedProject->tests : projects::TestList{});
    }
    importer.endScan();
    if (scan->done) scan->done();
  });
}

void AgentTestImporter::endScan() {
  scanInProgress_ = false;
  // While agent work is in flight the request stays noted, and the subscription made in
  // startWatching takes it up when the label clears.
  if (!rescanRequested_ || feedback_.agentControllerLabel.value()) return;
  const auto alive = lifetime_.watch();
  // Posted and not called, so the caller's `done` runs first and can go on to the next folder.
  main_.post([this, alive] {
    if (alive) scanAll();
  });
}

}  // namespace quarnel::agent_bridge
