/*
 * Checks the routing of local requests, first on LocalModelRegistry alone and then through
 * InferenceClient. The backend and the Ollama runtime are scripted servers that record what they
 * receive, so a test scripts replies, makes one call and compares the recorded requests. In the
 * client tests the backend hands out a local request, an engine answers it or turns out not to be
 * ready, and the backend then gets either a report or the work itself. The switches live in the
 * user defaults and must be on before a request can reach an engine.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/inference/inference_client.hpp"
#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/inference/local_engines.hpp"
#include "app/inference/testing/local_engine_error.hpp"
#include "app/inference/testing/test_fixture.hpp"
#include "base/files.hpp"
#include "testing/ollama/ollama_standin.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
using test::InferenceFixture;
using testing::InferenceBackend;
using testing::OllamaStandIn;

// Maps the model name vision-small to the runtime tag qwen:7b. Keeping the two apart matters, as
// error texts and chat bodies below are checked for one or the other.
constexpr const char* kManifest =
    R"({"pack":"1.0.0","models":[{"model":"vision-small","displayName":"Vision Small","ollamaModel":"qwen:7b",)"
    R"("approxSizeBytes":4000000000,"minRamGB":16}],"minRamGB":24})";

// The inference world with a real registry over the Ollama stand-in.
struct RegistryWorld {
  // The servers come first because the engine is built from the runtime's address. Destruction
  // runs in reverse, so the client and the engine go before the servers they talk to.
  InferenceFixture world;
  OllamaStandIn runtime;
  std::shared_ptr<OllamaInferenceEngine> engine;
  std::shared_ptr<LocalModelRegistry> registry;
  std::shared_ptr<InferenceClient> client;

  RegistryWorld() {
    OllamaRuntimeSettings settings;
    settings.base = runtime.baseUrl();
    engine = std::make_shared<OllamaInferenceEngine>(world.transport, std::make_shared<base::SystemClock>(), settings);
    // The empty second place means there is no Claude engine, so requests for it fail in this
    // world.
    registry = std::make_shared<LocalModelRegistry>(LocalModelRegistry::Dependencies{engine, nullptr, world.transport, world.idTokenReader()});
    // The fixture's own client is left as it is. Tests of the local route must use `client` from
    // this struct, which differs in having this registry.
    auto deps = world.client->dependencies();
    deps.localModels = registry;
    client = InferenceClient::create(std::move(deps));
    world.stand.backend().setLocalModelsManifest("1.0.0", kManifest);
    // Ollama on, Claude off; the Claude test at the end passes the two flags the other way round.
    world.enableLocalEngines(true, false);
  }
};

LocalModelRequest requestFor(const std::string& localRequestJson) {
  return LocalModelRequest::fromJson(json::parse(localRequestJson));
}

// Names no engine, so it goes to Ollama. It expects an image, which tests may leave out or switch
// off.
constexpr const char* kOllamaRequest =
    R"({"system":"judge","user":"is it there","tool":{"type":"function","function":{"name":"answer","parameters":{"type":"object"}}},)"
    R"("model":"vision-small","generationConfig":{"temperature":0.1,"maxTokens":256},"expectsImage":true})";

TEST(LocalModelRegistry, OffersTheSwitchedOnEnginesInTheirOrder) {
  InferenceFixture world;
  auto defaults = base::UserDefaults::standard();
  defaults.setBoolean(kLocalSupportOllamaEnabledKey, true);
  defaults.setBoolean(kLocalSupportClaudeEnabledKey, true);
  // Both engine switches are on, but the main switch is not, so nothing is offered yet.
  EXPECT_TRUE(LocalModelRegistry::enabledEngineIds().empty());
  defaults.setBoolean(kLocalSupportEnabledKey, true);
  EXPECT_EQ(LocalModelRegistry::enabledEngineIds(), (std::vector<std::string>{"ollama", "claude-subscription"}));
  defaults.setBoolean(kLocalSupportOllamaEnabledKey, false);
  EXPECT_EQ(LocalModelRegistry::enabledEngineIds(), (std::vector<std::string>{"claude-subscription"}));
}

TEST(LocalModelRegistry, FetchesTheManifestWithTheUsersTokenAndRefusesOtherStatuses) {
  RegistryWorld w;
  auto manifest = w.registry->fetchManifest("1.0.0");
  EXPECT_EQ(manifest.models.at(0).ollamaModel, "qwen:7b");
  EXPECT_EQ(w.registry->ollamaModel("vision-small"), "qwen:7b");
  EXPECT_FALSE(w.registry->ollamaModel("vision-large"));
  // Looked up before the refused statuses are queued, so just the one successful fetch is in the
  // list.
  auto seen = w.world.stand.backend().requests("GET /api/inference/local-models");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("authorization"), "Bearer " + w.world.idToken());
  // 204 and 304 carry no body and must not be taken for an empty manifest, although neither is a
  // server error.
  for (int status : {204, 304, 500}) {
    SCOPED_TRACE(status);
    w.world.stand.backend().enqueue("GET /api/inference/local-models", {status, "", "application/json", {}, {}});
    try {
      w.registry->fetchManifest("1.0.0");
      ADD_FAILURE() << "an empty manifest was accepted";
    } catch (const InferenceError& error) {
      EXPECT_EQ(error.message(), "local-models HTTP " + std::to_string(status));
    }
  }
  EXPECT_EQ(w.registry->manifest(), manifest);  // failures keep the cache
}

TEST(LocalModelRegistry, RoutesByTheRequestsEngineAndItsSwitches) {
  RegistryWorld w;
  // Without the tag in the runtime even the good case would end in modelNotReady.
  w.runtime.addModel("qwen:7b");
  // An empty `failure` means that the request has to succeed; otherwise kind and payload must both
  // match.
  struct Case {
    const char* name;
    std::string request;
    std::optional<LocalEngineError::Kind> failure;
    std::string payload;
  };
  std::string ollama = kOllamaRequest;
  auto withEngine = [&](const std::string& engine) {
    auto value = json::parse(kOllamaRequest);
    value["engine"] = engine;
    return value.dump();
  };
  auto withModel = [&](const std::string& model) {
    auto value = json::parse(kOllamaRequest);
    value["model"] = model;
    return value.dump();
  };
  for (const auto& c : std::vector<Case>{
           {"no engine id is Ollama", ollama, std::nullopt, ""},
           {"Claude switched off", withEngine("claude-subscription"), LocalEngineError::Kind::runtimeUnavailable, ""},
           {"an unknown engine", withEngine("gpt-local"), LocalEngineError::Kind::runtimeUnavailable, ""},
           {"a model the manifest lacks", withModel("vision-large"), LocalEngineError::Kind::modelNotReady,
            "vision-large"}}) {
    SCOPED_TRACE(c.name);
    try {
      // The request expects an image but gets none. That is no error; the run simply goes without.
      auto result = w.registry->runRequest(requestFor(c.request), nullptr);
      EXPECT_FALSE(c.failure);
      EXPECT_EQ(result.result.toJson(), json::parse(R"({"ok":true})"));
    } catch (const LocalEngineError& error) {
      ASSERT_TRUE(c.failure) << error.what();
      EXPECT_EQ(error.kind(), *c.failure);
      EXPECT_EQ(error.payload(), c.payload);
    }
  }
  // Only the first case reached the runtime. Its body names the tag qwen:7b and not vision-small,
  // which shows that the mapping was applied.
  auto chat = json::parse(w.runtime.chatBodies().at(0));
  EXPECT_EQ(chat["model"], "qwen:7b");
  EXPECT_EQ(chat["tools"][0]["function"]["name"], "answer");
}

TEST(LocalModelRegistry, TheEngineGetsTheImageOnlyWhenExpectedAndOnlyAnObjectAsTool) {
  RegistryWorld w;
  w.runtime.addModel("qwen:7b");
  auto image = InferenceFixture::screenshot();
  auto value = json::parse(kOllamaRequest);
  // Both runs are handed the same screenshot, so the flag alone decides whether it is sent. The
  // tool is an array the first time and a string the second, and both must be dropped.
  value["expectsImage"] = false;
  value["tool"] = json::array({1, 2});
  w.registry->runRequest(LocalModelRequest::fromJson(value), &image);
  value["expectsImage"] = true;
  value["tool"] = "answer";
  w.registry->runRequest(LocalModelRequest::fromJson(value), &image);
  auto bodies = w.runtime.chatBodies();
  ASSERT_EQ(bodies.size(), 2u);
  auto first = json::parse(bodies[0]), second = json::parse(bodies[1]);
  // The picture belongs to the second message of the chat.
  EXPECT_FALSE(first["messages"][1].contains("images"));
  EXPECT_FALSE(first.contains("tools"));
  EXPECT_TRUE(second["messages"][1].contains("images"));
  EXPECT_FALSE(second.contains("tools"));
}

TEST(LocalModelRegistry, WithoutAManifestNoModelIsReady) {
  RegistryWorld w;
  w.world.stand.backend().setLocalModelsManifest("1.0.0", "{}");  // undecodable
  // The failed fetch itself is only logged. What the caller sees is the model that could not be
  // mapped, under its request name.
  auto error = engineErrorOf([&] { w.registry->runRequest(requestFor(kOllamaRequest), nullptr); });
  EXPECT_EQ(error.what(), std::string("On-device model not downloaded yet: vision-small"));
}

// The client's local route end to end: the intent names an Ollama request, the stand-in
// runtime answers it, and the backend receives the report with the runtime's token counts.
TEST(LocalModelRegistry, AnIntentsLocalRequestIsAnsweredByTheRuntimeAndReported) {
  RegistryWorld w;
  w.runtime.addModel("qwen:7b");
  // The counts 321 and 45 come back in the report below, as input and output tokens.
  w.runtime.scriptChat({OllamaStandIn::toolCallReply(R"({"boolValue":true,"reasoning":"on device"})", 321, 45)});
  w.world.stand.scriptIntents({InferenceBackend::reply(
      200, std::string(R"({"key":"{KEY}","putUrl":"{PUT_URL}","contentType":"image/jpeg","requestId":"req-9",)"
                       R"("localRequest":)") +
               kOllamaRequest + "}")});
  auto image = InferenceFixture::screenshot();
  auto answer = w.client->visualCheck("Banner", std::nullopt, &image, InferencePlatform::iOS, false, false);
  EXPECT_TRUE(answer.boolValue);
  EXPECT_EQ(answer.reasoning, "on device");
  // The runtime answered, so the screenshot was not uploaded although the intent offered a place
  // for it.
  EXPECT_TRUE(w.world.stand.putRequests().empty());
  auto reports = w.world.stand.functionRequests();
  // The one call to the backend's functions is the report; the cloud was not asked for an answer.
  ASSERT_EQ(reports.size(), 1u);
  auto report = json::parse(reports[0].body)["localReport"];
  EXPECT_EQ(report, (json{{"requestId", "req-9"}, {"inputTokens", 321}, {"outputTokens", 45}, {"hasImage", true},
                          {"engine", "ollama"}}));
  EXPECT_TRUE(json::parse(w.runtime.chatBodies().at(0))["messages"][1].contains("images"));
}

// A tag that is not pulled yet: the model is fetched first, and only once that fetch has
// ended does the cloud answer the prompt, or the screenshot go up, in the local run's place.
TEST(LocalModelRegistry, AMissingModelIsFetchedBeforeTheCloudIsAskedOrTheScreenshotUploaded) {
  for (bool withScreenshot : {false, true}) {
    SCOPED_TRACE(withScreenshot ? "screenshot upload" : "cloud prompt");
    RegistryWorld w;
    OllamaStandIn::PullScript slow;
    slow.lines = OllamaStandIn::defaultPullLines(4096);
    // The pull stays silent for 800 ms. A client that asked the cloud without waiting would be
    // back before the tag is installed, and the check on the models below would fail.
    slow.lines.front().delayBefore = std::chrono::milliseconds(800);
    w.runtime.scriptPull("qwen:7b", slow);
    std::string handBack = std::string(R"({"success":true,"localRequest":)") + kOllamaRequest + "}";
    auto image = InferenceFixture::screenshot();
    if (withScreenshot) {
      // With a screenshot the local request comes with the intent, and one scripted cloud answer
      // is enough.
      w.world.stand.scriptIntents({InferenceBackend::reply(
          200, std::string(R"({"key":"{KEY}","putUrl":"{PUT_URL}","contentType":"image/jpeg","requestId":"req-1",)") +
                   R"("localRequest":)" + kOllamaRequest + "}")});
      w.world.stand.script("visualCheck", {InferenceBackend::answer(R"({"boolValue":false,"reasoning":"cloud"})")});
    } else {
      // Without a screenshot the first call hands the work back as a local request, so a second
      // reply is needed for the cloud's answer after the pull.
      w.world.stand.script("visualCheck", {InferenceBackend::reply(200, handBack),
                                           InferenceBackend::answer(R"({"boolValue":false,"reasoning":"cloud"})")});
    }

    auto answer = w.client->visualCheck("Banner", std::nullopt, withScreenshot ? &image : nullptr,
                                        InferencePlatform::iOS, false, false);
    EXPECT_EQ(answer.reasoning, "cloud");
    EXPECT_TRUE(w.runtime.models().contains("qwen:7b"));  // the pull had ended
    // The model is fetched once, not again for the second question.
    EXPECT_EQ(w.runtime.pullBodies().size(), 1u);
    EXPECT_EQ(w.world.stand.putRequests().size(), withScreenshot ? 1u : 0u);
  }
}

TEST(LocalModelRegistry, PullsOnlyAMissingOnDeviceModel) {
  RegistryWorld w;
  // Running reports the missing tag and pulls nothing. The error now names qwen:7b, because this
  // time the manifest is there and the mapping succeeded.
  auto error = engineErrorOf([&] { w.registry->runRequest(requestFor(kOllamaRequest), nullptr); });
  EXPECT_EQ(error.what(), std::string("On-device model not downloaded yet: qwen:7b"));
  // A Claude request never pulls; a refused pull is swallowed.
  auto claude = json::parse(kOllamaRequest);
  claude["engine"] = "claude-subscription";
  w.registry->pullMissingModel(LocalModelRequest::fromJson(claude));
  EXPECT_TRUE(w.runtime.pullBodies().empty());
  // The runtime answers with status 200 and puts the error in the body, so the pull has to read
  // the lines to notice that it failed.
  w.runtime.scriptPull("qwen:7b", OllamaStandIn::PullScript{200, {{R"({"error":"disk full"})"}}, false});
  w.registry->pullMissingModel(requestFor(kOllamaRequest));
  // The refused attempt counts as one request, and the next checks build on that number.
  EXPECT_EQ(w.runtime.pullBodies().size(), 1u);
  EXPECT_FALSE(w.runtime.models().contains("qwen:7b"));
  // Present now: nothing more to pull.
  w.runtime.addModel("qwen:7b");
  w.registry->pullMissingModel(requestFor(kOllamaRequest));
  // Still one: an installed tag stops the pull before it reaches the runtime.
  EXPECT_EQ(w.runtime.pullBodies().size(), 1u);
}

// The same road for the Claude engine: the stand-in `claude` answers, and what it was started
// with is what the engine's tables say.
TEST(LocalModelRegistry, AClaudeRequestIsAnsweredByTheToolAndReported) {
  InferenceFixture world;
  namespace fs = std::filesystem;
  auto tools = world.home.root() / "tools";
  fs::create_directories(tools);
  fs::create_symlink(QUARNEL_CLAUDE_STANDIN_PROGRAM, tools / "claude");
  auto envelope = json{{"type", "result"}, {"is_error", false}, {"structured_output", {{"boolValue", true}, {"reasoning", "claude"}}},
                       {"usage", {{"input_tokens", 100}, {"cache_read_input_tokens", 20}, {"cache_creation_input_tokens", 3},
                                  {"output_tokens", 9}}}};
  // A single step is enough, as the request leads to one start of the tool. A sign-in probe on the
  // way would use it up.
  base::writeFileAtomically(tools / "claude-script.json", json{{"steps", {json{{"stdout", envelope.dump()}}}}}.dump());
  ClaudeEngineSettings settings;
  settings.workDirectory = world.home.root() / "claude-workdir";
  settings.candidates = {(tools / "claude").string()};
  // The candidate exists, and a shell that prints nothing keeps the lookup from finding another
  // tool.
  settings.loginShell = "/bin/false";
  auto claude = std::make_shared<ClaudeSubscriptionEngine>(std::make_shared<base::SystemClock>(), settings);
  // There is no Ollama engine here, so the answer can only come from Claude.
  auto registry = std::make_shared<LocalModelRegistry>(LocalModelRegistry::Dependencies{nullptr, claude, world.transport, world.idTokenReader()});
  auto deps = world.client->dependencies();
  deps.localModels = registry;
  auto client = InferenceClient::create(std::move(deps));
  world.enableLocalEngines(false, true);
  auto request = json::parse(kOllamaRequest);
  request["engine"] = "claude-subscription";
  // Claude models need no manifest: the name goes to the command line as it is.
  request["model"] = "claude-sonnet-4-5";
  request["expectsImage"] = false;
  world.stand.script("visualCheck", {InferenceBackend::reply(200, json{{"success", true}, {"localRequest", request}}.dump())});

  auto answer = client->visualCheck("Banner", std::nullopt, nullptr, InferencePlatform::iOS, false, false);
  EXPECT_EQ(answer.reasoning, "claude");
  auto reports = world.stand.functionRequests();
  // The first request was the question that came back as a local request, and the second is the
  // report, hence index 1 below.
  ASSERT_EQ(reports.size(), 2u);
  auto report = json::parse(reports[1].body)["localReport"];
  EXPECT_EQ(report["engine"], "claude-subscription");
  // 100 fresh, 20 read from the cache and 3 written to it add up to 123.
  EXPECT_EQ(report["inputTokens"], 123);
  EXPECT_EQ(report["outputTokens"], 9);
  auto record = json::parse(*base::readFile(tools / "claude-record-0.json"));
  auto arguments = record["arguments"].get<std::vector<std::string>>();
  // Index 2 is the value after `-p` and `--model`.
  EXPECT_EQ(arguments.at(2), "claude-sonnet-4-5");
  // No image is expected, so the prompt is the last argument and standard input stays empty.
  EXPECT_EQ(arguments.back(), "is it there");
  EXPECT_EQ(record["environment"].size(), 4u);
  EXPECT_EQ(fs::path(record["cwd"].get<std::string>()), settings.workDirectory);
  EXPECT_EQ(record["stdin"], "");
}

}  // namespace
}  // namespace quarnel::inference
