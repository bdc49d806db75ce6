// The composition root's account group, made once the environment's bootstrap document is
// applied: the account manager with the identity pool, the cost service with the cost scopes
// test execution opens, the inference and segmentation clients, the vision service, and the
// runtime configuration, started by a launch task of its own after the start-up has returned,
// beside the one that refreshes the bootstrap document.
//
// Main executor only; the launch tasks that reach the network run on workers of their own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/environment/environment.hpp"
#include "app/environment/http_transport.hpp"
#include "app/environment/quarnel_config.hpp"
#include "base/main_loop_hop.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"

namespace quarnel::base {
class SecretStore;
class SerialQueue;
}  // namespace quarnel::base
namespace quarnel::environment {
class AnalyticsClient;
class IdentityPoolClient;
class QuarnelAuthManager;
class RuntimeConfigClient;
}  // namespace quarnel::environment
namespace quarnel::instances {
class CrossProcessBus;
}
namespace quarnel::costs {
class CostEstimationService;
}
namespace quarnel::automation {
class CostScopes;
}
namespace quarnel::inference {
class InferenceClient;
class InferenceMetaTracker;
class LocalModelRegistry;
class SegmentationClient;
}  // namespace quarnel::inference
namespace quarnel::vision {
class VisionService;
}

namespace quarnel::shell {

struct AccountInputs {
  std::filesystem::path baseRoot;
  std::shared_ptr<base::Executor> mainExecutor;
  std::shared_ptr<base::Clock> clock;
  std::shared_ptr<environment::HttpTransport> transport;
  // Where the tokens are kept.
  std::shared_ptr<base::SecretStore> secretStore;
  // The user pool, the identity pool, the websites.
  environment::ServiceEndpoints endpoints;
  // Where sign-ins and sign-outs are told to the other instances.
  instances::CrossProcessBus& bus;
  environment::AnalyticsClient& analytics;
  std::shared_ptr<inference::LocalModelRegistry> localModels;
  // The runtime configuration's 60-second refresh loop on a thread of its own; off, it is
  // fetched once, as the launch has returned.
  bool runtimeConfigLoop = true;
  // The environment whose bootstrap document the launch task fetches anew; none: no refresh.
  std::optional<environment::QuarnelEnvironment> refreshBootstrapFor;
  // Where the bootstrap document's launch task goes; none posts it to the main loop.
  std::function<void(std::function<void()>)> runAfterLaunch;
};

class AccountServices {
 public:
  explicit AccountServices(AccountInputs inputs);
  // Stops if that has not happened yet.
  ~AccountServices();
  AccountServices(const AccountServices&) = delete;
  AccountServices& operator=(const AccountServices&) = delete;

  // Stops the runtime configuration's loop and waits for a fetch in flight (bounded by its
  // timeout).
  void stop();
  // Workers that wait on the main loop (the booking of an answer's credits) stop waiting: the
  // quit calls it before it waits for them, while the main loop serves nothing more.
  void releaseMainLoopWaits();

  environment::QuarnelAuthManager& auth() { return *auth_; }
  const std::shared_ptr<environment::QuarnelAuthManager>& sharedAuth() const { return auth_; }
  costs::CostEstimationService& costs() { return *costs_; }
  const std::shared_ptr<costs::CostEstimationService>& sharedCosts() const { return costs_; }
  // The cost scopes test execution opens, booked into costs().
  const std::shared_ptr<automation::CostScopes>& costScopes() const { return costScopes_; }
  const std::shared_ptr<inference::InferenceMetaTracker>& metaTracker() const { return metaTracker_; }
  const std::shared_ptr<inference::InferenceClient>& inferenceClient() const { return inferenceClient_; }
  const std::shared_ptr<inference::SegmentationClient>& segmentationClient() const { return segmentationClient_; }
  vision::VisionService& vision() { return *vision_; }
  const std::shared_ptr<environment::RuntimeConfigClient>& runtimeConfig() const { return runtimeConfig_; }

 private:
  void makeAccount(const AccountInputs& in);
  void makeInference(const AccountInputs& in);
  void fetchRuntimeConfigAfterLaunch(const AccountInputs& in);

  std::shared_ptr<environment::QuarnelAuthManager> auth_;
  std::shared_ptr<environment::IdentityPoolClient> identityPool_;
  std::shared_ptr<costs::CostEstimationService> costs_;
  std::shared_ptr<automation::CostScopes> costScopes_;
  std::shared_ptr<inference::InferenceMetaTracker> metaTracker_;
  std::shared_ptr<base::MainLoopHop> mainLoop_;
  std::shared_ptr<inference::InferenceClient> inferenceClient_;
  std::shared_ptr<inference::SegmentationClient> segmentationClient_;
  std::unique_ptr<vision::VisionService> vision_;
  std::shared_ptr<environment::RuntimeConfigClient> runtimeConfig_;
  std::shared_ptr<base::SerialQueue> launchWork_;         // the bootstrap document's launch tasks
  std::shared_ptr<base::SerialQueue> runtimeConfigWork_;  // the runtime configuration's start
};

}  // namespace quarnel::shell
