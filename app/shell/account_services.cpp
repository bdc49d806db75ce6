#include "app/shell/account_services.hpp"

#include <utility>

#include "app/costs/cost_estimation_service.hpp"
#include "app/costs/engine_cost_scopes.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/runtime_config.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/segmentation_client.hpp"
#include "app/instances/auth_refresh_lock.hpp"
#include "app/projects/project_file_manager.hpp"
#include "app/shell/internal/adapters.hpp"
#include "app/vision/vision_service.hpp"
#include "base/serial_queue.hpp"

namespace quarnel::shell {

AccountServices::AccountServices(AccountInputs in) {
  makeAccount(in);
  makeInference(in);
  fetchRuntimeConfigAfterLaunch(in);
}

AccountServices::~AccountServices() { stop(); }

void AccountServices::releaseMainLoopWaits() {
  mainLoop_->close();
  auth_->closeMainLoopWaits();
}

void AccountServices::makeAccount(const AccountInputs& in) {
  auth_ = environment::QuarnelAuthManager::create({
      .transport = in.transport,
      .clock = in.clock,
      .mainExecutor = in.mainExecutor,
      .bus = std::make_shared<internal::BusAuthEventPublisher>(in.bus),
      .refreshLock = environment::makeDescriptorRefreshLock(
          [root = in.baseRoot](double timeout) { return instances::AuthRefreshLock::acquire(timeout, root); }),
      .analytics = &in.analytics,
      .secretStore = in.secretStore,
      .endpoints = in.endpoints,
  });
  identityPool_ = environment::IdentityPoolClient::create(in.transport, in.clock, in.endpoints.cognitoIdentityEndpoint);
}

void AccountServices::makeInference(const AccountInputs& in) {
  metaTracker_ = std::make_shared<inference::InferenceMetaTracker>(in.mainExecutor);
  inference::BackendClientDependencies backend;
  backend.transport = in.transport;
  backend.identityPoolClient = identityPool_;
  backend.refreshTokensCoalesced = [weakAuth = std::weak_ptr(auth_)] {
    if (auto auth = weakAuth.lock()) auth->refreshTokensCoalesced();
  };
  backend.idToken = [keychain = environment::QuarnelKeychain(in.secretStore)] { return keychain.read("idToken"); };
  backend.clock = in.clock;
  // Usage is booked on the main loop, where the cost service lives.
  costs_ = std::make_shared<costs::CostEstimationService>(in.clock, [] { return projects::currentProjectsRoot(); });
  costScopes_ = std::make_shared<costs::EngineCostScopes>(costs_);
  backend.costs = costs_;
  mainLoop_ = std::make_shared<base::MainLoopHop>(in.mainExecutor);
  backend.mainLoop = mainLoop_;
  inference::InferenceClient::Dependencies client;
  static_cast<inference::BackendClientDependencies&>(client) = backend;
  client.localModels = in.localModels;
  client.metaTracker = metaTracker_;
  client.analytics = &in.analytics;
  inferenceClient_ = inference::InferenceClient::create(std::move(client));
  segmentationClient_ = inference::SegmentationClient::create(backend);
  vision_ = std::make_unique<vision::VisionService>();
}

// Launch tasks: nothing on the launch path waits for the network. The bootstrap document's refresh
// is a launch task (the window may hold it until its first frame) on a worker of its own. The runtime configuration, whose address the applied bootstrap document already
// gave, starts on another worker as soon as the launch has returned and waits on nothing else: the
// update notice and the outage blocker read its payload when they start, so a cached notice is
// held by then, and its first fetch goes out at once.
void AccountServices::fetchRuntimeConfigAfterLaunch(const AccountInputs& in) {
  runtimeConfig_ = environment::RuntimeConfigClient::create({
      .cacheDirectoryOverride = std::nullopt,  // none because the cache lives in the data folder
      .transport = in.transport,
      .clock = in.clock,
      .analytics = &in.analytics,
  });
  launchWork_ = std::make_shared<base::SerialQueue>("launch tasks");
  runtimeConfigWork_ = std::make_shared<base::SerialQueue>("runtime configuration");
  auto runAfterLaunch = in.runAfterLaunch ? in.runAfterLaunch : [main = in.mainExecutor](std::function<void()> task) {
    main->post(std::move(task));
  };
  runAfterLaunch([work = std::weak_ptr(launchWork_), bootstrap = in.refreshBootstrapFor, transport = in.transport,
                  endpoints = in.endpoints] {
    auto queue = work.lock();
    if (!queue) return;
    // A newer bootstrap document is validated and cached for the next launch.
    if (bootstrap && transport)
      queue->post([bootstrap, transport, endpoints] {
        environment::BootstrapConfigClient::refresh(*bootstrap, *transport, endpoints);
      });
  });
  in.mainExecutor->post([work = std::weak_ptr(runtimeConfigWork_), client = std::weak_ptr(runtimeConfig_),
                         loop = in.runtimeConfigLoop] {
    auto queue = work.lock();
    if (!queue) return;
    queue->post([client, loop] {
      auto strong = client.lock();
      if (!strong) return;
      if (loop) {
        strong->start();
      } else {
        strong->refresh();
      }
    });
  });
}

void AccountServices::stop() {
  if (runtimeConfig_) runtimeConfig_->stop();
  // Waits for the fetches in flight (bounded by their timeouts); the loop the runtime
  // configuration may have started has been told to stop.
  launchWork_.reset();
  runtimeConfigWork_.reset();
}

}  // namespace quarnel::shell
