/*
 * Builds the object graph that answers agent requests for one application instance, and takes it
 * down in a fixed order. The constructor wires bottom up: the feedback center first, then the
 * resolver and run execution that report to it, then the request paths, and near the end the
 * watcher that feeds requests to them. Optional inputs decide which parts exist, so several
 * pointers may stay null. Nothing here calls the watcher's start until start() does, after
 * recovery has settled older results.
 */
#include "app/agent_bridge/agent_services.hpp"

#include "app/agent_bridge/platform_import_builds.hpp"
#include "app/instances/claims_registry.hpp"
#include "base/clock.hpp"
#include "base/data_roots.hpp"
#include "base/error.hpp"
#include "core/agent_paths.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::agent_bridge {

bool anotherInstanceServesAgentRequests(instances::ClaimsRegistry& claims) {
  const auto& self = claims.identity().id;
  for (const auto& holder : claims.holders(instances::ClaimKind::singleton)) {
    // This instance's own claims don't count, so the answer stays right even once its own watcher
    // holds a role. One foreign claim on either role is enough for true.
    if (holder.ownerInstanceId == self) continue;
    if (holder.key == kRunRequestWatcherRole || holder.key == kTestImporterRole) return true;
  }
  return false;
}

// The parameter is moved from at once, so everything below reads inputs_. That member is declared
// before ownership_, which makes inputs_.claims valid in the initializer.
AgentServices::AgentServices(AgentServicesInputs inputs)
    : inputs_(std::move(inputs)), ownership_(std::make_unique<AgentRunOwnership>(inputs_.claims)) {
  if (inputs_.devices && !inputs_.readiness) {
    // Checked before the dereference below. A throw here skips the destructor body, and the
    // members made so far are destroyed in reverse order of declaration.
    if (!inputs_.projectSettings) throw Error("AgentServices needs the project settings store to adopt an agent's simulator");
    preflight_ = std::make_unique<AgentTargetPreflight>(inputs_.main, inputs_.clock, *inputs_.devices,
                                                        *inputs_.projectSettings, [] { return base::userHomeDirectory(); });
  }
  activity_ = std::make_unique<AgentActivityWriter>(inputs_.activitySources, inputs_.clock, inputs_.main);
  auto* probe = inputs_.identityProbe;
  if (!probe && inputs_.runner) {
    // The importer is made after the feedback center the probe serves; it is asked at each run.
    probe_ = std::make_unique<AppUnderTestProbe>(inputs_.main, *inputs_.runner, [this]() -> LastImportedApp {
      if (!importer_) return {};
      // After an Android import the application id is reported; for another platform it is the
      // bundle identifier.
      const bool android = importer_->lastTargetPlatform == core::TargetPlatform::android;
      return {importer_->lastTargetPlatform, android ? importer_->lastApplicationId : importer_->lastBundleIdentifier};
    });
    probe = probe_.get();
  }
  feedback_ = std::make_unique<AgentRunFeedbackCenter>(inputs_.main, inputs_.clock, *activity_, inputs_.credits, probe);
  feedback_->setOwnership(ownership_.get());
  unavailablePaths_ = std::make_unique<UnavailableRequestPaths>(*feedback_);
  // readiness() is asked during construction, so preflight_ must already be set, or the resolver
  // would be given the deferred answer instead.
  resolver_ = std::make_unique<ProjectResolver>(*feedback_, inputs_.scheduler,
                                                readiness(),
                                                inputs_.projectsRoot);
  resolver_->projectFiles = inputs_.projectFiles;
  resolver_->projectSettings = inputs_.projectSettings;
  runs_ = std::make_unique<AgentRunExecution>(*feedback_, inputs_.scheduler, *resolver_, inputs_.clock,
                                              UserStorageWait{inputs_.main, inputs_.userStorage});
  runs_->runTaken = inputs_.runTaken;
  contextQueue_ = std::make_unique<base::SerialQueue>("agent-context");
  // The fallback keeps its own copy of the function and calls it at each use, so a projects root
  // that changes later is followed. A root of /a/b gives /a.
  auto userRoot = inputs_.userRoot ? inputs_.userRoot : [root = inputs_.projectsRoot] { return root().parent_path(); };
  context_ = std::make_unique<AgentContextWriter>(AgentContextWriterInputs{
      inputs_.main, *contextQueue_, inputs_.clock, inputs_.claims, inputs_.bus,
      inputs_.contextSources ? *inputs_.contextSources : noContextSources_, userRoot, inputs_.appVersion.text});
  if (!inputs_.exploreRunner && inputs_.makeExploreRunner) {
    ownedExploreRunner_ = inputs_.makeExploreRunner(*feedback_, *context_);
    // Storing the owned runner in the inputs lets the test further down treat a supplied and a
    // made runner alike.
    inputs_.exploreRunner = ownedExploreRunner_.get();
  }
  AgentRequestPaths* paths = inputs_.requestPaths ? inputs_.requestPaths : unavailablePaths_.get();
  // Request paths from the caller replace the router entirely: no library actions or explore path
  // are made then, even with a library or a runner present.
  if (!inputs_.requestPaths) {
    router_ = std::make_unique<AgentRequestRouter>(*unavailablePaths_);
    if (inputs_.library) {
      libraryActions_ = std::make_unique<AgentLibraryActions>(*feedback_, *resolver_, *inputs_.library, *context_,
                                                              inputs_.editor, inputs_.clock,
                                                              UserStorageWait{inputs_.main, inputs_.userStorage});
      router_->libraryActions = libraryActions_.get();
    }
    if (inputs_.exploreRunner) {
      exploreWorker_ = std::make_unique<base::SerialQueue>("agent-explore");
      explorePath_ = std::make_unique<AgentExplorePath>(*feedback_, *resolver_, *inputs_.exploreRunner, inputs_.main,
                                                        *exploreWorker_, inputs_.clock,
                                                        inputs_.userStorage);
      router_->exploreHandler = [path = explorePath_.get()](const auto& request, auto token, auto done) {
        path->execute(request, std::move(token), std::move(done));
      };
    }
    paths = router_.get();
  }
  watcher_ = std::make_unique<AgentRunRequestWatcher>(inputs_.main, inputs_.clock, *feedback_, *activity_, *runs_, *paths);
  watcher_->stopAuthoringSession = inputs_.stopAuthoringSession;
  runReporting_ = std::make_shared<AgentRunReporting>(inputs_.main, *feedback_);
  makeImporter();
}

// A supplied readiness wins over the preflight, and the deferred one is the last resort, so there
// is an answer for each combination of inputs.
AgentTargetReadiness& AgentServices::readiness() {
  if (inputs_.readiness) return *inputs_.readiness;
  if (preflight_) return *preflight_;
  return deferredReadiness_;
}

void AgentServices::makeImporter() {
  if (inputs_.iosBuilds && inputs_.androidBuilds && inputs_.platformConfiguration) {
    importBuilds_ = std::make_unique<PlatformImportBuilds>(PlatformImportBuilds::Services{
        .main = inputs_.main,
        .ios = *inputs_.iosBuilds,
        .android = *inputs_.androidBuilds,
        .configuration = *inputs_.platformConfiguration,
        .currentBoundDevice = inputs_.currentBoundDevice,
        .previewSelectedSimulator = inputs_.previewSelectedSimulator,
        .selectPreviewSimulator = inputs_.selectPreviewSimulator,
        .builtApp = inputs_.builtApp,
    });
  }
  auto* builds = importBuilds_.get();
  // Made even without builds, because importProgress() dereferences it unconditionally. Cancelling
  // then does nothing.
  importProgress_ = std::make_unique<AgentImportProgressModel>(inputs_.main, inputs_.clock, [builds] {
    if (builds) builds->cancelBuilds();
  });
  if (!builds) return;
  importProgress_->followPipelines(*inputs_.iosBuilds, *inputs_.androidBuilds);
  // Copied so that the folders callback needs no pointer to this object; the root is read when the
  // callback runs.
  auto projectsRoot = inputs_.projectsRoot;
  importer_ = std::make_unique<AgentTestImporter>(
      inputs_.main, *feedback_, *builds, readiness(), inputs_.claims,
      inputs_.bus, [projectsRoot] {
        return AgentTestImporter::Folders{core::AgentPaths::agentImportsDirectory(),
                                          core::AgentPaths::legacyCursorImportsDirectory(), projectsRoot(),
                                          base::userHomeDirectory() / ".quarnel" / "agent-importer.log"};
      });
  importer_->setProgress(importProgress_.get());
}

// Users go before what they hold references to. The members not reset here, among them activity_,
// preflight_ and ownership_, outlive the body and go afterwards in reverse order of declaration.
AgentServices::~AgentServices() {
  // The reporting object is shared and a holder may outlive this one, so it is detached while the
  // feedback center still exists.
  runReporting_->detach();
  importer_.reset();
  importProgress_.reset();
  importBuilds_.reset();
  watcher_.reset();
  // Must precede the explore path, the runner, the context writer and the feedback center, since a
  // session on this queue may use them until it ends.
  exploreWorker_.reset();  // joins a session still running
  explorePath_.reset();
  ownedExploreRunner_.reset();
  router_.reset();
  libraryActions_.reset();
  context_.reset();
  contextQueue_.reset();
  runs_.reset();
  resolver_.reset();
  feedback_.reset();
}

void AgentServices::start() {
  // Read once, before the watcher starts, and applied to each envelope that recovery asks about.
  const bool nobodyElseServes = !anotherInstanceServesAgentRequests(inputs_.claims);
  // True lets recovery close a live envelope. With another instance serving, the answer is false
  // for each of them, and the per-request ownership check isn't reached.
  recovery_ = recoverInterruptedResults(inputs_.clock.now(), [&](const core::AgentRunResult& envelope) {
    return nobodyElseServes && !AgentRunOwnership::answeredByLiveInstance(inputs_.claims, envelope.requestId());
  });
  watcher_->start(inputs_.claims, inputs_.bus);
  context_->start();
  activity_->write();
}

}  // namespace quarnel::agent_bridge
