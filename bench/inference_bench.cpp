// The client's own cost per typed prompt call: a visual check against the loopback inference
// stand-in, which answers at once, so the figure is signing, the token and credential checks,
// the HTTP exchange on loopback and the envelope decoding. Reported as p50 and p99 of single
// calls, and as the wall time of five calls made at the same time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <vector>

#include "bench/untracked_costs.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/testing/recording_auth_events.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/usage_booking.hpp"
#include "base/secret_store.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/inline_executor.hpp"

namespace {
using namespace quarnel;

// Holds a signed-in client and the loopback backend it talks to. Analytics is declared before auth
// and client because both are given its address, and reverse destruction then lets it outlive this
// object's own references to them.
struct World {
  std::filesystem::path root;
  std::unique_ptr<testing::InferenceBackend> stand;
  environment::AnalyticsClient analytics;
  std::shared_ptr<environment::QuarnelAuthManager> auth;
  std::shared_ptr<inference::InferenceClient> client;

  World() {
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/quarnel-inference-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    // The redirection comes before any service is created, so code that takes its folders from
    // these variables ends up under the temporary root instead of the user's home.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, (root / name).c_str(), 1);
    }
    stand = std::make_unique<testing::InferenceBackend>();
    auto origin = stand->origin();
    environment::ServiceEndpoints endpoints;
    endpoints.cognitoUserPoolEndpoint = endpoints.cognitoIdentityEndpoint = origin + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = origin;
    // One secret store serves both the auth manager and the token reader further down, which is
    // how the token from signing in reaches the client. A separate store for either would leave
    // the client without it.
    std::shared_ptr<base::SecretStore> secrets = base::makeSessionOnlyStore();
    // The configuration goes through the regular decoding and validation, with the loopback origin
    // spliced into its URLs. The inference and segmentation functions share one address here.
    auto config = environment::BootstrapConfigClient::decodeAndValidate(
        R"({"schema":"quarnel-bootstrap/v1","env":"prod","aws":{"region":"us-east-1","userPoolId":"us-east-1_Loopback",)"
        R"("userPoolClientId":"loopback-client","webUserPoolClientId":"web-client",)"
        R"("identityPoolId":"us-east-1:00000000-0000-0000-0000-000000000001"},"endpoints":{"httpApiBaseUrl":")" +
            origin + R"(/api","inferenceFunctionUrl":")" + stand->inferenceFunctionUrl() +
            R"(","segmentationFunctionUrl":")" + stand->inferenceFunctionUrl() + R"(","runtimeConfigUrl":")" + origin +
            R"(/runtime-config.json"},"meta":{"generatedAt":"2026-01-01T00:00:00Z"}})",
        environment::QuarnelEnvironment::prod);
    environment::QuarnelConfig::configure(*config);
    auto transport = environment::makeCurlTransport();
    auto clock = std::make_shared<base::SystemClock>();
    auth = environment::QuarnelAuthManager::create(
        {transport, clock, std::make_shared<quarnel::testing::InlineExecutor>(),
         std::make_shared<environment::test::RecordingAuthEvents>(), environment::makeProcessLocalRefreshLock(),
         &analytics, secrets, endpoints});
    // The account has to exist in the backend before the sign-in, and the sign-in has to come
    // before the first call, which needs an ID token.
    stand->backend().addUser("bench@example.com", "Correct-Horse-9");
    auth->signIn("bench@example.com", "Correct-Horse-9");
    stand->script("visualCheck", {testing::InferenceBackend::answer(R"({"boolValue":true,"reasoning":"ok"})")});

    inference::InferenceClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = environment::IdentityPoolClient::create(transport, clock, endpoints.cognitoIdentityEndpoint);
    // Captures this, so the object must stay at its address for as long as the client lives. The
    // static instance in world() sees to that.
    deps.refreshTokensCoalesced = [this] { auth->refreshTokensCoalesced(); };
    deps.idToken = [keychain = environment::QuarnelKeychain(secrets)] { return keychain.read("idToken"); };
    deps.clock = clock;
    deps.localModels = std::make_shared<inference::LocalModelRegistry>();
    deps.costs = quarnel::bench::untrackedCosts();
    deps.metaTracker = std::make_shared<inference::InferenceMetaTracker>();
    deps.analytics = &analytics;
    client = inference::InferenceClient::create(std::move(deps));
  }
  // The backend is shut down before its folder goes. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~World() {
    stand.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  void call() const {
    auto answer = client->visualCheck("Banner shows", std::nullopt, nullptr, inference::InferencePlatform::iOS, false,
                                      false);
    benchmark::DoNotOptimize(answer.boolValue);
  }
};

// Both benchmarks share one instance, so the setup and the sign-in happen once, on first use and
// outside the timed loops.
World& world() {
  static World instance;
  return instance;
}

// Sorts the caller's samples in place and picks by truncated rank: of 400 samples, p50 is index
// 200 and p99 index 396. Of 100 samples, p99 is index 99, the slowest one. Without samples it
// returns early, as size() - 1 would wrap around.
void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

void BM_TypedPromptCall(benchmark::State& state) {
  auto& w = world();
  w.call();  // the first call fetches the identity credentials
  std::vector<double> micros;
  for (auto _ : state) {
    // Each call is timed by hand because the library reports only a mean over the iterations,
    // which says nothing about the slow tail.
    auto start = std::chrono::steady_clock::now();
    w.call();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  reportPercentiles(state, micros);
}
// A fixed count gives the percentiles the same number of samples in every run.
BENCHMARK(BM_TypedPromptCall)->Unit(benchmark::kMicrosecond)->Iterations(400);

void BM_FiveConcurrentTypedPromptCalls(benchmark::State& state) {
  auto& w = world();
  // Repeats the warm-up because a filter may run this benchmark alone; otherwise the first batch
  // would also pay for fetching the credentials.
  w.call();
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::vector<std::future<void>> calls;
    // The async policy forces a thread per call. A deferred one would run the calls one after
    // another inside get().
    for (int i = 0; i < 5; ++i) calls.push_back(std::async(std::launch::async, [&w] { w.call(); }));
    // Waits for the slowest of the five and rethrows an exception from any call it collects. The
    // sample is therefore the time of a whole batch, thread start included.
    for (auto& call : calls) call.get();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  reportPercentiles(state, micros);
}
// The main thread mostly sleeps in get(), so its CPU time would show next to nothing of the batch.
BENCHMARK(BM_FiveConcurrentTypedPromptCalls)->Unit(benchmark::kMicrosecond)->Iterations(100)->UseRealTime();

}  // namespace
