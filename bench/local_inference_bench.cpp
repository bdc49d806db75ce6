// What routing a prompt to a local engine costs. A visual check answered by the cloud
// stand-in, against the same check handed back by it as a local request: the registry's
// checks, a chat with the stand-in Ollama runtime (which answers at once) and the usage report.
// And the Claude Code runner's own cost: one spawn draining 1 MiB of output, against the
// process runner running `/bin/true`.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/untracked_costs.hpp"
#include "app/environment/analytics_client.hpp"
#include "app/environment/auth_manager.hpp"
#include "app/environment/identity_pool_client.hpp"
#include "app/environment/keychain.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/environment/testing/recording_auth_events.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/usage_booking.hpp"
#include "app/platform/process_runner.hpp"
#include "base/secret_store.hpp"
#include "base/user_defaults.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/inline_executor.hpp"
#include "testing/ollama/ollama_standin.hpp"

namespace {
using namespace quarnel;

constexpr const char* kLocalRequest =
    R"({"system":"judge","user":"is it there","tool":{"type":"function","function":{"name":"answer","parameters":{"type":"object"}}},)"
    R"("model":"vision-small","generationConfig":{"temperature":0.1,"maxTokens":256},"expectsImage":false})";

struct World {
  std::filesystem::path root;
  std::unique_ptr<testing::InferenceBackend> stand;
  std::unique_ptr<testing::OllamaStandIn> runtime;
  environment::AnalyticsClient analytics;
  std::shared_ptr<environment::QuarnelAuthManager> auth;
  std::shared_ptr<inference::InferenceClient> client;

  World() {
    char pattern[] = "/tmp/quarnel-local-inference-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    // Set before the objects below are built, so whatever they look up through these variables
    // falls under the throw-away root. The change holds for the whole process, including
    // benchmarks that run later.
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
      ::setenv(name, (root / name).c_str(), 1);
    }
    stand = std::make_unique<testing::InferenceBackend>();
    runtime = std::make_unique<testing::OllamaStandIn>();
    // This name has to equal "ollamaModel" in the manifest below, whose "model" in turn has to
    // equal the one in kLocalRequest; that chain leads from the backend's request to the runtime's
    // model.
    runtime->addModel("qwen:7b");
    runtime->scriptChat({testing::OllamaStandIn::toolCallReply(R"({"boolValue":true,"reasoning":"local"})", 300, 20)});
    auto origin = stand->origin();
    environment::ServiceEndpoints endpoints;
    endpoints.cognitoUserPoolEndpoint = endpoints.cognitoIdentityEndpoint = origin + "/";
    endpoints.productionWebsite = endpoints.devWebsite = endpoints.qaWebsite = origin;
    // One store for both sides: the auth manager is given it for the sign-in, and the client's
    // idToken function reads from it.
    std::shared_ptr<base::SecretStore> secrets = base::makeSessionOnlyStore();
    auto config = environment::BootstrapConfigClient::decodeAndValidate(
        R"({"schema":"quarnel-bootstrap/v1","env":"prod","aws":{"region":"us-east-1","userPoolId":"us-east-1_Loopback",)"
        R"("userPoolClientId":"loopback-client","webUserPoolClientId":"web-client",)"
        R"("identityPoolId":"us-east-1:00000000-0000-0000-0000-000000000001"},"endpoints":{"httpApiBaseUrl":")" +
            origin + R"(/api","inferenceFunctionUrl":")" + stand->inferenceFunctionUrl() +
            R"(","segmentationFunctionUrl":")" + stand->inferenceFunctionUrl() + R"(","runtimeConfigUrl":")" + origin +
            R"(/runtime-config.json"},"meta":{"generatedAt":"2026-01-01T00:00:00Z"}})",
        environment::QuarnelEnvironment::prod);
    // Configured before the auth manager and the client are created.
    environment::QuarnelConfig::configure(*config);
    stand->backend().setLocalModelsManifest(
        "1.0.0", R"({"pack":"1.0.0","models":[{"model":"vision-small","displayName":"Vision Small",)"
                 R"("ollamaModel":"qwen:7b","approxSizeBytes":1,"minRamGB":16}],"minRamGB":24})");
    auto transport = environment::makeCurlTransport();
    auto clock = std::make_shared<base::SystemClock>();
    auth = environment::QuarnelAuthManager::create(
        {transport, clock, std::make_shared<quarnel::testing::InlineExecutor>(),
         std::make_shared<environment::test::RecordingAuthEvents>(), environment::makeProcessLocalRefreshLock(),
         &analytics, secrets, endpoints});
    // The account has to exist in the backend before the sign-in, with the same password in both
    // calls.
    stand->backend().addUser("bench@example.com", "Correct-Horse-9");
    auth->signIn("bench@example.com", "Correct-Horse-9");

    inference::OllamaRuntimeSettings settings;
    settings.base = runtime->baseUrl();
    auto ollama = std::make_shared<inference::OllamaInferenceEngine>(transport, clock, settings);
    inference::InferenceClient::Dependencies deps;
    deps.transport = transport;
    deps.identityPoolClient = environment::IdentityPoolClient::create(transport, clock, endpoints.cognitoIdentityEndpoint);
    // Captures this, which stays valid because World can be neither copied nor moved: it holds
    // unique_ptr members and declares a destructor.
    deps.refreshTokensCoalesced = [this] { auth->refreshTokensCoalesced(); };
    deps.idToken = [keychain = environment::QuarnelKeychain(secrets)] { return keychain.read("idToken"); };
    deps.clock = clock;
    // Comes after idToken is assigned, since the registry gets its own copy of that function;
    // built earlier, it would receive an unset one.
    deps.localModels = std::make_shared<inference::LocalModelRegistry>(
        inference::LocalModelRegistry::Dependencies{ollama, nullptr, transport, deps.idToken});
    deps.costs = quarnel::bench::untrackedCosts();
    deps.metaTracker = std::make_shared<inference::InferenceMetaTracker>();
    deps.analytics = &analytics;
    client = inference::InferenceClient::create(std::move(deps));
  }
  ~World() {
    stand.reset();
    runtime.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // Switches the shared World to one of the two roads. The setting stays until the next call, so
  // each benchmark sets its own and does not depend on which ran before.
  void route(bool local) {
    auto defaults = base::UserDefaults::standard();
    defaults.setBoolean(inference::kLocalSupportEnabledKey, local);
    defaults.setBoolean(inference::kLocalSupportOllamaEnabledKey, local);
    // For the local road the body is {"success":true,"localRequest":{...}} with kLocalRequest
    // inside; for the cloud road it is the finished verdict. Both roads end in boolValue true.
    stand->script("visualCheck",
                  {local ? testing::InferenceBackend::reply(200, std::string(R"({"success":true,"localRequest":)") +
                                                                     kLocalRequest + "}")
                         : testing::InferenceBackend::answer(R"({"boolValue":true,"reasoning":"cloud"})")});
  }
  void call() const {
    auto answer = client->visualCheck("Banner shows", std::nullopt, nullptr, inference::InferencePlatform::iOS, false,
                                      false);
    benchmark::DoNotOptimize(answer.boolValue);
  }
};

World& world() {
  // Built on first use and kept until the process exits. The benchmarks call world() ahead of
  // their loops, so building it is never timed.
  static World instance;
  return instance;
}

void BM_PromptAnsweredByTheCloud(benchmark::State& state) {
  auto& w = world();
  w.route(false);
  // Untimed, so work the client does only on its first call stays out of the measurement.
  w.call();
  for (auto _ : state) w.call();
}
BENCHMARK(BM_PromptAnsweredByTheCloud)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_PromptRoutedToTheLocalRuntime(benchmark::State& state) {
  auto& w = world();
  w.route(true);
  w.call();  // the first local run fetches the manifest
  for (auto _ : state) w.call();
}
BENCHMARK(BM_PromptRoutedToTheLocalRuntime)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_ClaudeRunnerDrainingOneMiB(benchmark::State& state) {
  auto& w = world();
  inference::ClaudeEngineSettings settings;
  // Inside World's root, so it is removed along with it.
  settings.workDirectory = w.root / "claude-workdir";
  inference::ClaudeSubscriptionEngine engine(std::make_shared<base::SystemClock>(), settings);
  for (auto _ : state) {
    // /dev/zero never ends, so head's limit sets the amount: 1048576 bytes is 1024 × 1024, and
    // each iteration starts a new process.
    auto output = engine.runCLI("/usr/bin/head", {"-c", "1048576", "/dev/zero"}, std::nullopt);
    // A shorter result would mean that less than the full MiB had been timed.
    if (output.size() != 1048576) state.SkipWithError("short output");
  }
}
BENCHMARK(BM_ClaudeRunnerDrainingOneMiB)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The program prints nothing and exits at once, so the time is almost all starting and reaping a
// process: the floor to read the Claude runner's figure against.
void BM_ProcessRunnerRunningTrue(benchmark::State& state) {
  platform::ProcessRunner runner;
  for (auto _ : state) {
    auto result = runner.runCommand("/bin/true", {});
    benchmark::DoNotOptimize(result.exitCode);
  }
}
BENCHMARK(BM_ProcessRunnerRunningTrue)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
