/*
 * Builds the project side of the program in four steps and joins the pieces with callbacks: saved
 * files go out through the coordinator, recorded runs go to history and on to a cloud upload, and
 * the editor reaches the engine, costs and builds through functions handed to it. Later steps use
 * objects made by earlier ones, so the order of construction matters. Stopping first cuts the
 * sign-in subscription and then waits for the sync worker, while the members are still alive.
 */
#include "app/shell/project_services.hpp"

#include <utility>

#include "app/agent_bridge/app_name_placeholder.hpp"
#include "app/platform/adb_locator.hpp"
#include "app/automation/visual_brain_service.hpp"
#include "app/capture/capture_service.hpp"
#include "app/capture/capture_storage.hpp"
#include "app/capture/engine_capture_hooks.hpp"
#include "app/costs/cost_estimation_service.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/network_client.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/healing/transcript_store.hpp"
#include "app/history/editor_run_data.hpp"
#include "app/history/engine_run_recorder.hpp"
#include "app/history/history_storage.hpp"
#include "app/history/run_data_reset.hpp"
#include "app/history/run_recorder.hpp"
#include "app/history/test_filter_service.hpp"
#include "app/instances/multi_instance_coordinator.hpp"
#include "app/model/schema_compatibility.hpp"
#include "app/platform/android_build_pipeline_service.hpp"
#include "app/platform/build_pipeline_service.hpp"
#include "app/platform/platform_configuration_service.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/projects/project_settings.hpp"
#include "app/shell/editor_runs.hpp"
#include "app/shell/engine_services.hpp"
#include "app/shell/internal/adapters.hpp"
#include "app/suites/suite_data.hpp"
#include "app/suites/suite_service.hpp"
#include "app/sync/cloud_sync_service.hpp"
#include "app/templates/user_defined_interaction_manager.hpp"
#include "base/concurrent_runner.hpp"

namespace quarnel::shell {
namespace fs = std::filesystem;

// The order is fixed by what each step dereferences or copies: the editor takes the project files
// and suite service from makeStores, and the run history takes the sync service, the history
// storage and the finished editor. Moving makeRunHistory earlier would dereference null pointers.
ProjectServices::ProjectServices(ProjectInputs in) {
  makeCloudSync(in);
  makeStores(in);
  makeEditor(in);
  makeRunHistory(in);
}

ProjectServices::~ProjectServices() { stop(); }

void ProjectServices::makeCloudSync(const ProjectInputs& in) {
  auto apiClient = std::make_shared<sync::CloudSyncAPIClient>(sync::CloudSyncAPIClient::Dependencies{
      .transport = in.transport,
      .networkClient = std::make_shared<environment::QuarnelNetworkClient>(in.transport, in.auth),
      .clock = in.clock,
      .idToken = [auth = std::weak_ptr(in.auth)]() -> std::optional<std::string> {
        // Once the auth manager is gone, a request gets no token instead of reaching a destroyed
        // object.
        auto manager = auth.lock();
        return manager ? manager->storedIdToken() : std::nullopt;
      },
      .baseUrl = [] { return environment::QuarnelConfig::httpApiBaseURL(); },
  });
  // Operations run at once: a listing or a restore never waits behind a backup being zipped
  // and sent. The service keeps its state on main, where their outcomes are posted.
  cloudSyncWorker_ = std::make_shared<base::ConcurrentRunner>("cloud sync");
  cloudSync_ = sync::CloudSyncService::create({
      .mainExecutor = in.mainExecutor,
      .worker = cloudSyncWorker_,
      .clock = in.clock,
      .apiClient = std::move(apiClient),
      .archiver = std::make_shared<sync::ProjectArchiver>(),
      .storage = std::make_shared<sync::CloudSyncStorage>(),
      .userRoot = {},  // none because the signed-in user's data root is read at each sync
  });
  // Sync is on exactly while someone is signed in: every change, and the state at launch once
  // the launch has returned.
  cloudSyncAuthSubscription_ = in.auth->isAuthenticatedObservable().subscribe(
      [sync = std::weak_ptr(cloudSync_)](const bool& signedIn) {
        if (auto service = sync.lock()) service->handleAuthChange(signedIn);
      });
  // Posted so that it runs after the constructor's caller has returned to the main loop. The
  // sign-in state is read when the task runs, not when it is queued, so a change in between is
  // seen. If either object is gone by then, the task does nothing.
  in.mainExecutor->post([sync = std::weak_ptr(cloudSync_), auth = std::weak_ptr(in.auth)] {
    auto service = sync.lock();
    auto manager = auth.lock();
    if (service && manager) service->handleAuthChange(manager->isAuthenticated());
  });
}

void ProjectServices::makeStores(const ProjectInputs& in) {
  // Callbacks kept after construction capture this reference, not `in`, which ends with the
  // constructor. The coordinator itself must therefore outlive the stores that publish through it.
  auto& coordinator = in.coordinator;
  // Every loader below reports a document written by a newer build here, for the window's alert.
  schemaCenter_ = std::make_unique<model::SchemaCompatibilityCenter>(*in.mainExecutor);
  // The root is passed as a function, so the manager can ask for the current one instead of
  // keeping the one from launch. Its saves are published relative to that root, while the settings
  // and suite stores below publish relative to a project folder.
  projectFiles_ = std::make_unique<projects::ProjectFileManager>(
      [] { return projects::currentProjectsRoot(); },
      [&coordinator](const fs::path& file, const fs::path& projectsRoot) {
        coordinator.publishSavedFileBelowRoot(file, projectsRoot);
      });
  projectSettings_ = std::make_unique<projects::ProjectSettingsStorage>(
      [&coordinator](const fs::path& file, const fs::path& projectFolder) { coordinator.publishSavedFile(file, projectFolder); });
  // The configuration lives outside this group but now holds a plain pointer into it, so it must
  // not use the settings after this group is destroyed.
  in.platformConfiguration.projectSettings = projectSettings_.get();

  capture::CaptureService::Dependencies captureDependencies;
  captureDependencies.mainExecutor = in.mainExecutor;
  captureDependencies.clock = in.clock.get();
  captureService_ = std::make_unique<capture::CaptureService>(std::move(captureDependencies));
  // The hooks can be shared with the engine, yet they are given the service by reference and do
  // not own it. The engine must have stopped using them before this group goes.
  captureHooks_ = std::make_shared<capture::EngineCaptureHooks>(in.mainExecutor, *captureService_);
  historyStorage_ = std::make_unique<history::HistoryStorage>();
  // The second callback looks up schemaCenter_ through `this` when an incident arrives. The center
  // is declared before the suite storage, so it is destroyed after it and the lookup stays valid
  // for the storage's whole life.
  suiteStorage_ = std::make_unique<suites::SuiteStorage>(
      [&coordinator](const fs::path& file, const fs::path& projectFolder) { coordinator.publishSavedFile(file, projectFolder); },
      [this](model::TooNewSchemaError incident) { schemaCenter_->report(std::move(incident)); });
  auto& analytics = in.analytics;
  suiteService_ = std::make_unique<suites::SuiteService>(suites::SuiteService::Services{
      .mainExecutor = in.mainExecutor.get(),
      .storage = suiteStorage_.get(),
      .bus = &in.bus,
      .track = [&analytics](environment::AnalyticsEvent event,
                            const environment::AnalyticsProperties& properties) { analytics.track(event, properties); },
      .now = [clock = in.clock] { return clock->now(); },
  });
}

void ProjectServices::makeEditor(const ProjectInputs& in) {
  auto& configuration = in.platformConfiguration;
  editorRuns_ = std::make_unique<EngineEditorRuns>(*in.mainExecutor, configuration);
  templates_ = std::make_unique<templates::UserDefinedInteractionManager>([] { return environment::userDataRoot(); });
  testFilter_ = std::make_unique<history::TestFilterService>();
  auto& analytics = in.analytics;
  // The editor is the interface layer's; the program brings the factory that makes it.
  editor_ = in.makeEditor({
      .mainExecutor = in.mainExecutor.get(),
      .files = projectFiles_.get(),
      .engine = editorRuns_.get(),
      .suites = suiteService_.get(),
      .filter = testFilter_.get(),
      .userDefinedManager = templates_.get(),
      .track = [&analytics](environment::AnalyticsEvent event,
                            const environment::AnalyticsProperties& properties) { analytics.track(event, properties); },
      // The transcript belongs to the engine's strand, where its incidents are closed.
      .finalizeOpenIncidents =
          [this, engine = in.engine] {
            // Two things may be absent when the editor calls this: the engine, which is made
            // later, and the transcript store, which makeRunHistory creates after the editor. In
            // either case there are no incidents to close and the call does nothing.
            auto* services = engine();
            // The task carries the store's plain pointer, taken now on the calling thread, so the
            // store must stay alive until the engine's strand has run it.
            if (services && healingTranscriptStore_)
              services->post([store = healingTranscriptStore_.get()] { store->finalizeOpenIncidents(); });
          },
      .deleteCostData = [costs = in.costs](const base::Uuid& testId,
                                           const fs::path& projectFolder) { costs->deleteCostData(testId, projectFolder); },
      // Agent-authored tests name the app "{{APP_NAME}}"; a run the user starts fills in the name
      // of the active platform's last successful build.
      .resolveAppNamePlaceholders =
          [&configuration, &ios = in.iosBuilds, &android = in.androidBuilds](const projects::Project& project) {
            // Translates between two separate enums of the same name; a value other than android
            // becomes iOS.
            auto platform = configuration.currentPlatform() == platform::TargetPlatform::android
                                ? core::TargetPlatform::android
                                : core::TargetPlatform::iOS;
            // The lookup is given the platform chosen above. With Android active and a last build
            // whose applicationId is "com.example.shop", "{{APP_NAME}}" becomes
            // "com.example.shop"; with iOS active and an appName of "Shop", it becomes "Shop".
            // Without a last result the lookup answers nullopt, so there is no name to fill in.
            agent_bridge::AppNamePlaceholder::fillFromLastBuild(
                project, platform, [&ios, &android](core::TargetPlatform built) -> std::optional<std::string> {
                  if (built == core::TargetPlatform::android) {
                    const auto& last = android.lastResult.value();
                    return last ? std::optional(last->applicationId) : std::nullopt;
                  }
                  const auto& last = ios.lastResult();
                  return last ? std::optional(last->appName) : std::nullopt;
                });
          },
      .hasStoredActions = [](const fs::path& folder) { return automation::VisualBrainService::hasStoredActions(folder); },
  });
}

void ProjectServices::makeRunHistory(const ProjectInputs& in) {
  // The engine's healing writes the transcript; each run's record reads its incidents.
  healingTranscriptStore_ = std::make_unique<healing::SelfHealingTranscriptStore>(*in.clock);
  // Gives the run recorder its view of the transcript without handing it the store itself. It
  // refers to the store, so the store is declared first and destroyed last.
  healingTranscript_ = std::make_unique<internal::TranscriptReader>(*healingTranscriptStore_);
  history::RunRecordedListeners listeners;
  listeners.recordTestResult = in.testRecorded;
  listeners.scheduleContextWrite = in.scheduleAgentContextWrite;
  // Recordings finish on the main loop, where the service lives: it only schedules the upload.
  listeners.scheduleDataSync = [sync = std::weak_ptr(cloudSync_)](const fs::path& folder) {
    // The recorder is shared and may outlive the sync service; the weak pointer then makes this
    // upload request a no-op.
    if (auto service = sync.lock()) service->scheduleDataSync(folder);
  };
  // History, transcript and suites are passed by reference although the recorder is shared, so a
  // holder must not record a run once this group is gone. The clock is captured as a shared
  // pointer and stays alive with the recorder.
  runRecorder_ = std::make_shared<history::RunRecorder>(*historyStorage_, *healingTranscript_, *suiteService_,
                                                        in.platformConfiguration, std::move(listeners),
                                                        [clock = in.clock] { return clock->now(); });
  // Runs end on the engine's thread: drafted there, finished on the main loop.
  engineRunRecorder_ = std::make_shared<internal::CaptureSessionRunRecorder>(
      std::make_shared<history::EngineRunRecorder>(runRecorder_, *in.mainExecutor), captureHooks_);
  // The costs service goes in as a plain pointer, which does not keep it alive, so its shared
  // owners must hold it for as long as a reset can run.
  runDataReset_ = std::make_unique<history::RunDataReset>(history::RunDataReset::Services{
      .history = historyStorage_.get(),
      .costs = in.costs.get(),
      .suites = suiteService_.get(),
      .deleteCaptures = &capture::CaptureStorage::deleteCaptures,
      .syncRunDataToCloud =
          [main = in.mainExecutor, sync = std::weak_ptr(cloudSync_)](const fs::path& project,
                                                                     std::function<void()> done) {
            // The hop to main is needed because the sync service keeps its state there, whichever
            // thread the reset calls from. The service is looked up inside the task, so one
            // destroyed while the task was queued is noticed. `mutable` lets `done` be moved on;
            // in a const lambda the move would silently copy.
            main->post([sync, project, done = std::move(done)]() mutable {
              auto service = sync.lock();
              // With no service there is nothing to upload, but `done` must still be called, or
              // the reset waiting on it would not finish.
              if (!service) return done();
              // A failed upload is already the project's status; the reset is done either way.
              service->syncProjectData(project, [done = std::move(done)](std::exception_ptr) { done(); });
            });
          }});
  // Both objects are dereferenced here, so the editor factory must have returned a non-null
  // editor.
  editorRunData_ = std::make_unique<history::EditorRunData>(*editor_, *runDataReset_);
}

void ProjectServices::stop() {
  // The subscription goes first, so a sign-in change cannot hand the worker new transfers during
  // the wait below. The wait blocks the calling thread. A second call, as from the destructor
  // after an explicit stop, clears an already empty subscription and returns at once if the worker
  // is idle.
  cloudSyncAuthSubscription_ = {};
  if (cloudSyncWorker_) cloudSyncWorker_->waitUntilIdle();
}

}  // namespace quarnel::shell
