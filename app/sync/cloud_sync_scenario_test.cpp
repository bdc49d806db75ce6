// The service against the stand-in backend on a hand-driven timeline: the timers, the flows
// and the wire, end to end through the real zip and unzip.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/sync/cloud_sync_view_model.hpp"
#include "app/sync/testing/sync_world.hpp"
#include "base/concurrent_runner.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::sync {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::SyncWorld;
using testing::writeFile;

std::map<std::string, std::string> scenarioTreeOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = *base::readFile(entry.path());
  }
  return files;
}

class CloudSyncScenario : public ::testing::Test {
 protected:
  quarnel::testing::TemporaryHome home;
  std::shared_ptr<SyncWorld::Cloud> cloud = std::make_shared<SyncWorld::Cloud>(home.root() / "cloud-objects");
  SyncWorld world{cloud, home.root() / "first-mac"};

  fs::path makeProject(SyncWorld& on, const std::string& name) {
    fs::path project = on.projects() / name;
    writeFile(project, "metadata.json", R"({"name":")" + name + R"("})");
    writeFile(project, "test_A/test.json", R"({"name":"Log in"})");
    writeFile(project, "test_B/test.json", R"({"name":"Check out"})");
    writeFile(project, "Suites/suites.json", R"({"suites":[{"id":1}]})");
    writeFile(project, "History/test_A/runs.json", R"([{"timestamp":"2026-01-01T00:00:00Z","passed":true}])");
    writeFile(project, "Costs/test_A/runs.json", R"([{"timestamp":"2026-01-01T00:00:00Z","credits":2}])");
    writeFile(project, "settings.json", R"({"platform":"android"})");
    return project;
  }
  int uploads(const std::string& type) {
    int count = 0;
    for (const auto& request : world.backend().requests("POST /sync/upload-url"))
      count += json::parse(request.body)["type"] == type;
    return count;
  }
  std::vector<json> uploadBodies() {
    std::vector<json> bodies;
    for (const auto& request : world.backend().requests("POST /sync/upload-url")) bodies.push_back(json::parse(request.body));
    return bodies;
  }
};

TEST_F(CloudSyncScenario, ABackupFallsDue300SecondsAfterTheLastChange) {
  fs::path project = makeProject(world, "Shop");
  world.signIn();
  world.service->scheduleBackup(project);
  world.timeline->advance(100s);
  world.service->scheduleBackup(project);
  world.timeline->advance(100s);
  world.service->scheduleBackup(project);  // at 200 s: due at 500 s
  world.timeline->advance(299s);
  EXPECT_EQ(uploads("backup"), 0);
  EXPECT_TRUE(world.service->hasPendingSyncTask());
  world.timeline->advance(5s);  // the poll finds it within 5 s of falling due
  ASSERT_EQ(uploads("backup"), 1);
  json body = uploadBodies().back();
  EXPECT_EQ(body["projectName"], "Shop");
  EXPECT_EQ(body["testCount"], 2);
  EXPECT_EQ(body["suiteCount"], 1);
  EXPECT_EQ(body["filename"].get<std::string>().find(".zip"), std::string::npos);
  EXPECT_TRUE(world.service->status("Shop").is<CloudSyncStatus::Completed>());
  EXPECT_TRUE(world.service->pendingSyncs().empty());
  EXPECT_FALSE(world.service->hasPendingSyncTask());
  EXPECT_TRUE(world.storage->loadState("Shop").lastBackupAt);
  ASSERT_EQ(world.service->syncedProjects.value().size(), 1u);
  EXPECT_EQ(world.service->syncedProjects.value()[0].backupCount, 1);
  // Within 120 s of that backup a change is dropped for good; at 120 s it counts again.
  // The backup ran at 500 s and it is 504 s now.
  world.timeline->advance(115s);
  world.service->scheduleBackup(project);
  EXPECT_TRUE(world.service->pendingSyncs().empty());
  world.timeline->advance(1s);
  world.service->scheduleBackup(project);
  EXPECT_EQ(world.service->pendingSyncs().size(), 1u);
}

TEST_F(CloudSyncScenario, RunDataGoesFiveSecondsAfterTheLastFinishedRun) {
  fs::path project = makeProject(world, "Shop");
  fs::path other = makeProject(world, "Cafe");
  world.signIn();
  world.service->scheduleDataSync(project);
  world.timeline->advance(3s);
  world.service->scheduleDataSync(project);
  world.service->scheduleDataSync(other);
  world.timeline->advance(4900ms);
  EXPECT_EQ(uploads("sync"), 0);
  world.timeline->advance(100ms);
  std::vector<std::string> files;
  for (const auto& body : uploadBodies()) {
    EXPECT_EQ(body.size(), 3u) << body.dump();  // projectName, type, filename: no counts
    files.push_back(body["projectName"].get<std::string>() + "/" + body["filename"].get<std::string>());
  }
  EXPECT_EQ(files, (std::vector<std::string>{"Shop/history.json", "Shop/costs.json", "Shop/metadata.json",
                                             "Cafe/history.json", "Cafe/costs.json", "Cafe/metadata.json"}));
  EXPECT_TRUE(world.storage->loadState("Shop").lastSyncAt);
  EXPECT_TRUE(world.service->status("Cafe").is<CloudSyncStatus::Completed>());
}

TEST_F(CloudSyncScenario, ThePeriodicPassRuns30SecondsAfterSignInThenEvery1200AfterTheLastEnded) {
  makeProject(world, "Cafe");
  makeProject(world, "Shop");
  fs::create_directories(world.projects() / ".hidden");
  writeFile(world.projects(), "notes.txt", "a file, not a project");
  world.signIn();
  world.timeline->advance(29s);
  EXPECT_EQ(uploads("sync"), 0);
  world.timeline->advance(1s);
  EXPECT_EQ(uploads("sync"), 3);  // the first project; the second waits the 2-second spacing
  world.timeline->advance(2s);
  EXPECT_EQ(uploads("sync"), 6);
  // The pass ended at 34 s (the spacing after the last project); nothing changed since.
  world.timeline->advance(1200s);
  EXPECT_EQ(uploads("sync"), 6);

  // A run recorded after the last sync makes the project due at the next pass.
  auto later = std::chrono::file_clock::from_sys(world.timeline->now() + 10s);
  writeFile(world.projects(), "Shop/History/test_B/runs.json", R"([{"timestamp":"2026-01-02T00:00:00Z"}])");
  fs::last_write_time(world.projects() / "Shop" / "History" / "test_B" / "runs.json", later);
  world.timeline->advance(1200s);
  EXPECT_EQ(uploads("sync"), 9);
  auto bodies = uploadBodies();
  for (auto body = bodies.begin() + 6; body != bodies.end(); ++body) EXPECT_EQ((*body)["projectName"], "Shop");
}

TEST_F(CloudSyncScenario, Status299IsSuccessAnd300IsFailure) {
  fs::path project = makeProject(world, "Shop");
  world.signIn();
  auto address = [&](int status) {
    return quarnel::testing::BackendResponse{
        status, json{{"uploadUrl", world.objects().presign("PUT", "u/Shop/sync/x", 900s)}, {"key", "k"}, {"expiresIn", 900}}.dump(),
        "application/json", {}, {}};
  };
  auto sync = [&] {
    std::exception_ptr outcome;
    world.service->syncProjectData(project, [&](std::exception_ptr error) { outcome = error; });
    world.timeline->runDue();
    return outcome;
  };
  for (int i = 0; i < 3; ++i) world.backend().enqueue("POST /sync/upload-url", address(299));
  world.objects().failNextTransfer(299);
  EXPECT_FALSE(sync());

  world.backend().enqueue("POST /sync/upload-url", address(300));
  auto failed = sync();
  ASSERT_TRUE(failed);
  EXPECT_EQ(errorDescription(failed).rfind("HTTP 300: ", 0), 0u) << errorDescription(failed);
  EXPECT_EQ(world.service->status("Shop"), CloudSyncStatus::failed(errorDescription(failed)));

  world.objects().failNextTransfer(300);
  failed = sync();
  EXPECT_EQ(errorDescription(failed), "HTTP 300: Upload failed");
}

TEST_F(CloudSyncScenario, ADeleteAnswered204WithAnEmptyBodyFailsToDecode) {
  fs::path project = makeProject(world, "Shop");
  world.signIn();
  CloudSyncViewModel model(world.service, world.timeline, world.trackError());
  model.backupNow(project);
  world.timeline->runDue();
  ASSERT_EQ(model.successMessage.value(), "Backup created successfully");
  model.loadBackups("Shop");
  world.timeline->runDue();
  ASSERT_EQ(model.backups.value().size(), 1u);

  auto backups = model.backups.value();
  world.backend().enqueue("DELETE /sync/projects/Shop/backups/" + backups[0].filename,
                          quarnel::testing::BackendResponse{204, "", "application/json", {}, {}});
  model.deleteBackup(backups[0], "Shop");
  world.timeline->runDue();
  ASSERT_TRUE(model.errorMessage.value());
  EXPECT_EQ(model.errorMessage.value()->rfind("Delete failed: Failed to decode response: ", 0), 0u) << *model.errorMessage.value();
  EXPECT_EQ(model.backups.value(), backups);  // a failed deletion reloads nothing

  model.deleteBackup(backups[0], "Shop");  // answered {"deleted":true}
  world.timeline->runDue();
  EXPECT_FALSE(model.errorMessage.value());
  EXPECT_TRUE(model.backups.value().empty());
}

TEST_F(CloudSyncScenario, RequestsCarryTheBearerTokenAndJsonTypeAndEncodedNames) {
  world.signedIn = true;
  EXPECT_EQ(encodeUrlPath("My Shop/ä;?#%"), "My%20Shop/%C3%A4%3B%3F%23%25");
  EXPECT_EQ(encodeUrlPath("a-b._~!$&'()*+,=:@"), "a-b._~!$&'()*+,=:@");
  world.api->listBackups("My Shop");
  EXPECT_THROW(world.api->deleteBackup("My Shop", "2026-01-01T00-00-00Z.zip"), std::exception);  // no such backup: 404
  for (const auto& route : {"GET /sync/projects/My Shop/backups", "DELETE /sync/projects/My Shop/backups/2026-01-01T00-00-00Z.zip"}) {
    auto seen = world.backend().requests(route);
    ASSERT_EQ(seen.size(), 1u) << route;
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer " + cloud->token);
    EXPECT_TRUE(seen[0].body.empty());
  }
  world.api->requestUploadUrl("Shop", "backup", "t", 2, 3);
  auto body = json::parse(world.backend().requests("POST /sync/upload-url").back().body);
  EXPECT_TRUE(body["testCount"].is_number_integer());
  EXPECT_EQ(body["suiteCount"], 3);
}

TEST_F(CloudSyncScenario, WithoutATokenJsonCallsFailButPresignedTransfersWork) {
  world.signedIn = false;
  try {
    world.api->listProjects();
    FAIL();
  } catch (const CloudSyncAPIError& error) {
    EXPECT_STREQ(error.what(), "Not authenticated");
  }
  EXPECT_EQ(world.backend().count("GET /sync/projects"), 0);
  world.api->uploadData("bytes", world.objects().presign("PUT", "any/key", 60s), "application/json");
  world.api->downloadData(world.objects().presign("GET", "any/key", 60s), home.root() / "deep" / "down" / "file");
  EXPECT_EQ(*base::readFile(home.root() / "deep" / "down" / "file"), "bytes");
  EXPECT_THROW(world.api->uploadData("x", "not a url", "application/json"), CloudSyncAPIError);
  // A failed download leaves an existing destination as it was.
  world.objects().failNextTransfer(404);
  EXPECT_THROW(world.api->downloadData(world.objects().presign("GET", "any/key", 60s), home.root() / "deep" / "down" / "file"),
               CloudSyncAPIError);
  EXPECT_EQ(*base::readFile(home.root() / "deep" / "down" / "file"), "bytes");
}

// No fallback to a process-wide transport or a service of its own: a collaborator the root forgot
// to give is a fault to see.
TEST(CloudSyncApiClient, RefusesToBeMadeWithoutEachCollaborator) {
  auto transport = environment::makeCurlTransport();
  const CloudSyncAPIClient::Dependencies complete{
      .transport = transport,
      .networkClient =
          std::make_shared<environment::QuarnelNetworkClient>(transport, std::weak_ptr<environment::QuarnelAuthManager>{}),
      .clock = std::make_shared<base::SystemClock>(),
      .idToken = [] { return std::optional<std::string>("token"); },
      .baseUrl = [] { return std::string("http://127.0.0.1:9"); },
  };
  EXPECT_NO_THROW(CloudSyncAPIClient{complete});
  struct Case {
    std::function<void(CloudSyncAPIClient::Dependencies&)> drop;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {[](auto& d) { d = {}; }, "CloudSyncAPIClient needs an HTTP transport"},
           {[](auto& d) { d.transport = nullptr; }, "CloudSyncAPIClient needs an HTTP transport"},
           {[](auto& d) { d.networkClient = nullptr; }, "CloudSyncAPIClient needs a network client"},
           {[](auto& d) { d.clock = nullptr; }, "CloudSyncAPIClient needs a clock"},
           {[](auto& d) { d.idToken = nullptr; }, "CloudSyncAPIClient needs an ID token source"},
           {[](auto& d) { d.baseUrl = nullptr; }, "CloudSyncAPIClient needs a base URL source"}}) {
    SCOPED_TRACE(c.error);
    auto dependencies = complete;
    c.drop(dependencies);
    try {
      CloudSyncAPIClient client(std::move(dependencies));
      ADD_FAILURE() << "made";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
}

TEST_F(CloudSyncScenario, RestoreOnASecondMachineByMergeAndByReplaceGivesTheSameTests) {
  fs::path project = makeProject(world, "Shop");
  world.signIn();
  std::exception_ptr outcome;
  world.service->backupProject(project, [&](std::exception_ptr error) { outcome = error; });
  world.timeline->runDue();
  ASSERT_FALSE(outcome) << errorDescription(outcome);

  SyncWorld second{cloud, home.root() / "second-mac"};
  second.signIn();
  fs::path local = second.projects() / "Shop";
  writeFile(local, "test_Local/test.json", R"({"name":"Only here"})");
  writeFile(local, "settings.json", R"({"platform":"ios"})");
  BackupsListResponse listing = second.api->listBackups("Shop");
  ASSERT_EQ(listing.backups.size(), 1u);

  auto testsOf = [](const fs::path& folder) {
    std::map<std::string, std::string> tests;
    for (const auto& [path, text] : scenarioTreeOf(folder))
      if (path.starts_with("test_")) tests[path] = text;
    return tests;
  };
  auto restore = [&](bool merge) {
    second.service->restoreBackup("Shop", listing.backups[0], local, merge, [&](std::exception_ptr error) { outcome = error; });
    second.timeline->runDue();
    ASSERT_FALSE(outcome) << errorDescription(outcome);
  };
  restore(true);
  auto merged = testsOf(local);
  EXPECT_EQ(merged.count("test_Local/test.json"), 1u);
  merged.erase("test_Local/test.json");
  EXPECT_EQ(merged, testsOf(project));
  restore(false);
  EXPECT_EQ(testsOf(local), testsOf(project));
  EXPECT_EQ(*base::readFile(local / "settings.json"), R"({"platform":"ios"})");
  EXPECT_EQ(scenarioTreeOf(local / "History"), scenarioTreeOf(project / "History"));
  EXPECT_TRUE(second.service->status("Shop").is<CloudSyncStatus::Completed>());

  // A project only in the cloud comes to the second machine from its latest backup.
  CloudSyncViewModel model(second.service, second.timeline, second.trackError());
  fs::remove_all(local);
  model.restoreCloudProject("Shop");
  second.timeline->runDue();
  EXPECT_EQ(model.successMessage.value(), "'Shop' restored successfully");
  EXPECT_EQ(testsOf(local), testsOf(project));

  model.restoreCloudProject("Nothing");
  second.timeline->runDue();
  EXPECT_EQ(model.errorMessage.value(),
            "Restore failed: HTTP 404: No backups available for 'Nothing'. Only sync data exists, which does not include tests.");
  EXPECT_FALSE(fs::exists(second.projects() / "Nothing"));
}

TEST_F(CloudSyncScenario, ABackupHoldsTheProjectAsItWasWhenItStarted) {
  fs::path project = makeProject(world, "Shop");
  world.signIn();
  std::exception_ptr outcome;
  world.service->backupProject(project, [&](std::exception_ptr error) { outcome = error; });
  // A save lands while the backup is still on its way: it is not half in the archive.
  writeFile(project, "test_A/test.json", R"({"name":"Log in again"})");
  writeFile(project, "test_A/step_0.json", R"({"tap":"Continue"})");
  world.timeline->runDue();
  ASSERT_FALSE(outcome) << errorDescription(outcome);
  auto backups = world.api->listBackups("Shop").backups;
  ASSERT_EQ(backups.size(), 1u);
  fs::path archive = world.objects().objectPath(backups[0].key);
  auto entries = world.archiver->listEntries(archive);
  EXPECT_EQ(std::ranges::count(entries, "test_A/step_0.json"), 0);
  auto shown = world.runner.runCommand("/usr/bin/unzip", {"-p", archive.string(), "test_A/test.json"});
  EXPECT_EQ(shown.stdoutText, R"({"name":"Log in"})");
}

// A backup whose archive cannot be made fails with the archiver's words and leaves the archive's
// folder as the archiver left it (the copy of the project taken for it goes); an upload that
// fails leaves nothing.
TEST_F(CloudSyncScenario, AFailedArchiveLeavesItsFolderAsTheArchiverLeftIt) {
  const fs::path temporary = home.root() / "tmp";
  fs::create_directories(temporary);
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous ? previous : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  const fs::path tool = home.root() / "half-zip";
  // Writes part of its archive ("-r <output> …"), then fails.
  base::writeFileAtomically(tool, "#!/bin/sh\nprintf 'PK partial' > \"$2\"\necho 'zip error: disk full' >&2\nexit 15\n");
  fs::permissions(tool, fs::perms::owner_all);
  SyncWorld failing{cloud, home.root() / "second-mac", tool.string()};
  fs::path project = makeProject(failing, "Shop");
  failing.signIn();
  std::exception_ptr outcome;
  failing.service->backupProject(project, [&](std::exception_ptr error) { outcome = error; });
  failing.timeline->runDue();
  if (previous) ::setenv("TMPDIR", kept.c_str(), 1); else ::unsetenv("TMPDIR");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(errorDescription(outcome), "Archive failed: zip error: disk full\n");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(temporary))
    left.push_back(entry.path().lexically_relative(temporary).generic_string());
  ASSERT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
  std::sort(left.begin(), left.end());
  EXPECT_TRUE(left[0].starts_with("quarnel-backup-")) << left[0];
  EXPECT_TRUE(left[1].ends_with(".zip")) << left[1];
  EXPECT_EQ(*base::readFile(temporary / left[1]), "PK partial");
}

TEST_F(CloudSyncScenario, PendingBackupsOfGoneOrOptedOutProjectsAndFailedPassesGoQuietly) {
  fs::path shop = makeProject(world, "Shop");
  fs::path cafe = makeProject(world, "Cafe");
  fs::path gone = makeProject(world, "Gone");
  world.storage->updateState("Cafe", [](LocalSyncState& state) { state.autoSyncEnabled = false; });
  world.signIn();
  for (const auto& project : {shop, cafe, gone}) world.service->scheduleBackup(project);
  EXPECT_EQ(world.service->pendingSyncs().size(), 2u);  // automatic backups are off for Cafe
  fs::remove_all(gone);
  // The first upload address of the periodic pass fails: that project shows the failure and
  // the pass goes on with the next one after its pause.
  world.backend().enqueue("POST /sync/upload-url", quarnel::testing::BackendResponse{503, "busy", "text/plain", {}, {}});
  world.timeline->advance(31s);
  auto failed = CloudSyncStatus::failed("HTTP 503: busy");
  EXPECT_TRUE(world.service->status("Shop") == failed || world.service->status("Cafe") == failed);
  world.timeline->advance(2s);
  EXPECT_TRUE(world.service->status("Shop").is<CloudSyncStatus::Completed>() ||
              world.service->status("Cafe").is<CloudSyncStatus::Completed>());
  world.timeline->advance(300s);
  EXPECT_EQ(uploads("backup"), 1);  // Shop only: Gone's entry went without a request
  EXPECT_TRUE(world.service->pendingSyncs().empty());
  // A listing that fails leaves the lists as they were.
  auto before = world.service->syncedProjects.value();
  world.backend().enqueue("GET /sync/projects", quarnel::testing::BackendResponse{500, "", "text/plain", {}, {}});
  world.service->refreshSyncedProjects();
  world.timeline->runDue();
  EXPECT_EQ(world.service->syncedProjects.value(), before);
}

TEST_F(CloudSyncScenario, SignOutCancelsTheTimersAndEmptiesTheListsButKeepsPendingBackups) {
  fs::path project = makeProject(world, "Shop");
  world.signIn();
  world.service->scheduleBackup(project);
  world.service->scheduleDataSync(project);
  world.timeline->runDue();
  world.signOut();
  world.timeline->advance(2000s);
  EXPECT_EQ(uploads("sync") + uploads("backup"), 0);
  EXPECT_EQ(world.service->pendingSyncs().size(), 1u);
  EXPECT_TRUE(world.service->projectStatuses.value().empty());
  world.service->scheduleDataSync(project);  // signed out: nothing
  world.timeline->advance(10s);
  EXPECT_EQ(uploads("sync"), 0);
  // After a new sign-in the old entry waits for the next qualifying change.
  world.signIn();
  world.timeline->advance(10s);
  EXPECT_EQ(uploads("backup"), 0);
  world.service->scheduleBackup(project);
  world.timeline->advance(305s);
  EXPECT_EQ(uploads("backup"), 1);
}


// The program's worker runs operations at once: with one backup held in its zip, a listing of
// the project's backups, a data sync and a deletion all end meanwhile. The API client and the
// service are used from several threads at once here, so this case is also one for TSan.
TEST_F(CloudSyncScenario, OperationsRunAtOnceSoAListingIsNotHeldBehindABackupsZip) {
  fs::path first = makeProject(world, "Shop");
  world.signIn();
  std::exception_ptr outcome;
  for (int i = 0; i < 2; ++i) {  // two earlier backups, one of them to delete
    world.service->backupProject(first, [&](std::exception_ptr error) { outcome = error; });
    world.timeline->runDue();
    ASSERT_FALSE(outcome) << errorDescription(outcome);
    world.timeline->advance(1s);  // backups are named by the second
  }
  const fs::path gate = home.root() / "zip-gate";
  fs::create_directories(gate);
  const fs::path tool = home.root() / "held-zip";
  // Says it has started, waits until the test opens the gate, then zips as the system's does.
  base::writeFileAtomically(tool, "#!/bin/sh\ntouch '" + (gate / "started").string() + "'\nwhile [ ! -e '" +
                                      (gate / "open").string() + "' ]; do sleep 0.02; done\nexec /usr/bin/zip \"$@\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  SyncWorld held{cloud, home.root() / "second-mac", tool.string(), std::make_shared<base::ConcurrentRunner>("cloud sync")};
  fs::path project = makeProject(held, "Shop");
  fs::path other = makeProject(held, "Cafe");
  held.signIn();
  held.timeline->advance(10s);  // its backup's name differs from the two above
  // The test's thread is the main loop: it runs what the worker posts back until `done`.
  auto runMainUntil = [&](const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
      held.timeline->runDue();
      std::this_thread::sleep_for(5ms);
    }
    held.timeline->runDue();
    return done();
  };

  std::optional<std::exception_ptr> backedUp;
  held.service->backupProject(project, [&](std::exception_ptr error) { backedUp = error; });
  ASSERT_TRUE(runMainUntil([&] { return fs::exists(gate / "started"); }));

  std::optional<std::exception_ptr> listed, synced, deleted;
  BackupsListResponse listing;
  held.service->listBackups("Shop", [&](std::exception_ptr error, BackupsListResponse answer) {
    listed = error;
    listing = std::move(answer);
  });
  held.service->syncProjectData(other, [&](std::exception_ptr error) { synced = error; });
  // The deletion goes out once the listing is answered: the two run at once, so a deletion sent
  // beside it could take its backup out of the listing first.
  const bool listedMeanwhile = runMainUntil([&] { return listed.has_value(); });
  auto earlier = world.api->listBackups("Shop").backups;
  ASSERT_EQ(earlier.size(), 2u);
  held.service->deleteBackup("Shop", earlier.back().filename, [&](std::exception_ptr error) { deleted = error; });
  const bool endedMeanwhile = listedMeanwhile && runMainUntil([&] { return listed && synced && deleted; });
  const bool zipStillHeld = !backedUp;
  base::writeFileAtomically(gate / "open", "");  // let the backup go on in any case
  ASSERT_TRUE(runMainUntil([&] { return backedUp.has_value(); }));

  ASSERT_TRUE(endedMeanwhile) << "operations waited behind the backup's zip";
  EXPECT_TRUE(zipStillHeld);
  EXPECT_FALSE(*listed) << errorDescription(*listed);
  EXPECT_EQ(listing.backups.size(), 2u);
  EXPECT_FALSE(*synced) << errorDescription(*synced);
  EXPECT_TRUE(held.service->status("Cafe").is<CloudSyncStatus::Completed>());
  EXPECT_FALSE(*deleted) << errorDescription(*deleted);
  EXPECT_FALSE(*backedUp) << errorDescription(*backedUp);
  EXPECT_EQ(held.api->listBackups("Shop").backups.size(), 2u);  // two earlier, one deleted, one new
  EXPECT_TRUE(held.service->status("Shop").is<CloudSyncStatus::Completed>());
}

}  // namespace
}  // namespace quarnel::sync
