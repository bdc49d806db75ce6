// The inference tests' world: a temporary home, the configuration pointed at the loopback
// inference stand-in, a user signed in against its user pool, and an inference client over
// the real environment services, with a manual clock, a scriptable local-engine registry, a
// cost ledger and captured analytics and log lines.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/environment.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/testing/recording_auth_events.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/vision/image.hpp"
#include "base/log.hpp"
#include "base/secret_store.hpp"
#include "base/user_defaults.hpp"
#include "testing/capturing_log_sink.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/inline_executor.hpp"
#include "testing/temporary_home.hpp"

namespace quarnel::inference::test {

class CapturingAnalytics final : public environment::AnalyticsService {
 public:
  void initialize(const std::string&, std::chrono::seconds) override {}
  void registerSuperProperties(const environment::AnalyticsProperties&) override {}
  void track(const std::string& event, const std::optional<environment::AnalyticsProperties>& properties) override {
    std::lock_guard lock(mutex_);
    if (event != "error_occurred" || !properties) return;
    codes_.push_back(std::get<std::string>(properties->at("area")) + "/" + std::get<std::string>(properties->at("code")));
  }
  void identify(const std::string&) override {}
  void reset() override {}
  std::vector<std::string> codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> codes_;
};

class SilentCrashReporter final : public environment::CrashReporter {
 public:
  void log(const std::string&) override {}
  void setUserId(const std::string&) override {}
  void recordError(const std::string&, std::int64_t, const std::string&) override {}
};

using CapturingSink = testing::CapturingLogSink;

// The local engines as the registry would run them: scripted outcomes, counted calls.
class ScriptedLocalModels final : public LocalModelRegistry {
 public:
  LocalRunResult runRequest(const LocalModelRequest& request, const vision::Image* screenshot,
                            const base::CancellationToken&) override {
    ++runs;
    lastEngine = request.engine.value_or("ollama");
    sawImage = screenshot != nullptr;
    if (failure == Failure::localEngine) throw LocalEngineError::generationFailed("model crashed");
    if (failure == Failure::inference) throw InferenceError::requestFailed("quota");
    return LocalRunResult{core::AnyCodable::parse(resultJson), 12, 34};
  }
  void pullMissingModel(const LocalModelRequest&, const base::CancellationToken&) override { ++preparations; }

  enum class Failure { none, localEngine, inference };
  Failure failure = Failure::none;
  std::string resultJson = R"({"boolValue":true,"reasoning":"local"})";
  std::atomic<int> runs{0}, preparations{0};
  std::string lastEngine;
  bool sawImage = false;
};

class Ledger final : public CostAccounting {
 public:
  bool isTrackingTestRun() const override { return tracking; }
  bool selfHealingCostScopeActive() const override { return healing; }
  void appendSelfHealingRequest(AITokenUsage usage) override { selfHealing.push_back(std::move(usage)); }
  void appendCurrentInteractionRequest(AITokenUsage usage) override { current.push_back(std::move(usage)); }
  bool tracking = true, healing = false;
  std::vector<AITokenUsage> selfHealing, current;
};

inline std::string bootstrapJson(const std::string& origin, const std::string& functionUrl) {
  return R"({"schema":"quarnel-bootstrap/v1","env":"prod","aws":{"region":"us-east-1","userPoolId":"us-east-1_Loopback",)"
         R"("userPoolClientId":"loopback-client","webUserPoolClientId":"web-client",)"
         R"("identityPoolId":"us-east-1:00000000-0000-0000-0000-000000000001"},)"
         R"("endpoints":{"httpApiBaseUrl":")" + origin + R"(/api","inferenceFunctionUrl":")" + functionUrl +
         R"(","segmentationFunctionUrl":")" + functionUrl + R"(","runtimeConfigUrl":")" + origin +
         R"(/runtime-config.json"},"meta":{"generatedAt":"2026-01-01T00:00:00Z"}})";
}

struct InferenceFixture {
  testing::TemporaryHome home;
  testing::InferenceBackend stand;
  std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
  std::shared_ptr<base::LogSink> previousSink;
  std::shared_ptr<environment::HttpTransport> transport = environment::makeCurlTransport();
  std::shared_ptr<base::ManualClock> clock = std::make_shared<base::ManualClock>(std::chrono::system_clock::now());
  std::shared_ptr<CapturingAnalytics> analyticsService = std::make_shared<CapturingAnalytics>();
  environment::AnalyticsClient analytics;
  std::shared_ptr<environment::QuarnelAuthManager> auth;
  std::shared_ptr<ScriptedLocalModels> localModels = std::make_shared<ScriptedLocalModels>();
  std::shared_ptr<Ledger> ledger = std::make_shared<Ledger>();
  std::shared_ptr<InferenceMetaTracker> tracker = std::make_shared<InferenceMetaTracker>();
  std::atomic<int> refreshes{0};
  // The session-only secret store the sign-in writes and the clients read.
  std::shared_ptr<base::SecretStore> secrets = base::makeSessionOnlyStore();
  environment::QuarnelKeychain keychain{secrets};
  environment::ServiceEndpoints endpoints;
  std::shared_ptr<InferenceClient> client;

  explicit InferenceFixture(std::string functionUrl = "") {
    previousSink = base::setLogSink(sink);
    environment::QuarnelConfig::resetToPlaceholders();
    endpoints.cognitoUserPoolEndpoint = stand.origin() + "/";
    endpoints.cognitoIdentityEndpoint = stand.origin() + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = stand.origin();
    environment::setCurrentUserId(std::nullopt);
    if (functionUrl.empty()) functionUrl = stand.inferenceFunctionUrl();
    auto config = environment::BootstrapConfigClient::decodeAndValidate(bootstrapJson(stand.origin(), functionUrl),
                                                                        environment::QuarnelEnvironment::prod);
    environment::QuarnelConfig::configure(*config);

    auto bundle = environment::ApplicationBundle::fromBuild();
    bundle.infoDictionary["MIXPANEL_TOKEN"] = "loopback";
    analytics.start(bundle, analyticsService, std::make_shared<SilentCrashReporter>());

    auth = environment::QuarnelAuthManager::create(
        {transport, std::make_shared<base::SystemClock>(), std::make_shared<quarnel::testing::InlineExecutor>(),
         std::make_shared<environment::test::RecordingAuthEvents>(), environment::makeProcessLocalRefreshLock(),
         &analytics, secrets, endpoints});
    stand.backend().addUser("tester@example.com", "Correct-Horse-9");
    auth->signIn("tester@example.com", "Correct-Horse-9");

    client = makeClient(ledger, nullptr);
  }

  // A client of this world that books its answers' usage into `costs`, on `mainExecutor` when
  // one is given (as the application's clients do), else on the calling thread.
  std::shared_ptr<InferenceClient> makeClient(std::shared_ptr<CostAccounting> costs,
                                              std::shared_ptr<base::Executor> mainExecutor) {
    InferenceClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = environment::IdentityPoolClient::create(transport, std::make_shared<base::SystemClock>(),
                                                                      endpoints.cognitoIdentityEndpoint);
    deps.refreshTokensCoalesced = [this] {
      ++refreshes;
      auth->refreshTokensCoalesced();
    };
    deps.idToken = idTokenReader();
    deps.clock = clock;
    deps.costs = std::move(costs);
    if (mainExecutor) deps.mainLoop = std::make_shared<base::MainLoopHop>(std::move(mainExecutor));
    deps.localModels = localModels;
    deps.metaTracker = tracker;
    deps.analytics = &analytics;
    return InferenceClient::create(std::move(deps));
  }

  ~InferenceFixture() {
    base::setLogSink(previousSink);
    environment::QuarnelConfig::resetToPlaceholders();
    environment::setCurrentUserId(std::nullopt);
  }

  std::string idToken() const { return keychain.read("idToken").value_or(""); }
  // How the clients under test read the stored ID token.
  std::function<std::optional<std::string>()> idTokenReader() const {
    return [keychain = keychain] { return keychain.read("idToken"); };
  }

  void enableLocalEngines(bool ollama, bool claude) {
    auto defaults = base::UserDefaults::standard();
    defaults.setBoolean(kLocalSupportEnabledKey, true);
    defaults.setBoolean(kLocalSupportOllamaEnabledKey, ollama);
    defaults.setBoolean(kLocalSupportClaudeEnabledKey, claude);
  }

  static vision::Image screenshot(int width = 30, int height = 40) {
    return vision::Image::fromPixels(cv::Mat(height, width, CV_8UC4, cv::Scalar(200, 120, 40, 255)));
  }
};

}  // namespace quarnel::inference::test
