#include "app/inference/local/ollama_inference_engine.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/environment/http_transport.hpp"
#include "app/inference/internal/json_object.hpp"
#include "app/inference/testing/local_engine_error.hpp"
#include "app/vision/image.hpp"
#include "testing/inference_backend/inference_backend.hpp"
#include "testing/ollama/ollama_standin.hpp"

namespace quarnel::inference {
namespace {
using nlohmann::json;
using testing::OllamaStandIn;

// The order of the members matters: `engine` takes its address from `runtime.baseUrl()`, and
// members are built in the order they are declared. Destruction runs the other way, so the engine
// is gone before the runtime it talks to.
struct OllamaWorld {
  OllamaStandIn runtime;
  OllamaInferenceEngine engine{environment::makeCurlTransport(), std::make_shared<base::SystemClock>(),
                               settingsFor(runtime.baseUrl())};
  // Replaces the base address alone. The install folders and the archive tool keep their defaults,
  // "/opt" among them, so a test that installs something has to override those too.
  static OllamaRuntimeSettings settingsFor(const std::string& base) {
    OllamaRuntimeSettings settings;
    settings.base = base;
    return settings;
  }
};

// The nested case pins where the object ends: `{"a":{"b":2}}` must come back whole and not stop at
// the first closing brace. Braces in the wrong order, a bare array and braces around text that
// doesn't parse all give nothing, without an exception.
TEST(ExtractJSONObject, TakesTheOuterObjectOfTolerantText) {
  struct Case {
    const char* text;
    const char* want;  // nullptr: nothing
  };
  for (auto [text, want] : std::vector<Case>{
           {"\n\n```json\n{\"a\":1}\n```\n\n", R"({"a":1})"},
           {"Here it is: {\"a\":{\"b\":2}} as asked.", R"({"a":{"b":2}})"},
           {"} and then {", nullptr},
           {"[1,2,3]", nullptr},
           {"{not json}", nullptr},
           {"no braces at all", nullptr}}) {
    SCOPED_TRACE(text);
    auto object = internal::extractJSONObject(text);
    if (!want) {
      EXPECT_FALSE(object);
    } else {
      // An ASSERT leaves the test at once, which keeps the dereference below from touching an
      // empty optional. The cases after a failing one are then not run.
      ASSERT_TRUE(object);
      EXPECT_EQ(*object, json::parse(want));
    }
  }
}

TEST(LocalModelsManifest, EveryKeyIsRequiredAndTheOrderIsKept) {
  // The size is larger than 32 bits can hold (4294967295 at most), so reading it through a
  // narrower integer would show up here.
  const std::string good =
      R"({"pack":"1.0.0","models":[{"model":"m","displayName":"M","ollamaModel":"m:7b","approxSizeBytes":5000000000,"minRamGB":16}],"minRamGB":24})";
  auto manifest = LocalModelsManifest::decode(good);
  EXPECT_EQ(manifest.models.at(0).approxSizeBytes, 5000000000);
  // Compares text and not parsed values, so the order of the keys and the compact form are tested
  // as well.
  EXPECT_EQ(manifest.encode(), good);
  // This entry lacks "approxSizeBytes"; the next manifest quotes its "minRamGB". A number in
  // quotes is refused, not converted.
  EXPECT_ANY_THROW(LocalModelsManifest::decode(
      R"({"pack":"1.0.0","models":[{"model":"m","displayName":"M","ollamaModel":"m:7b","minRamGB":16}],"minRamGB":24})"));
  EXPECT_ANY_THROW(LocalModelsManifest::decode(R"({"pack":"1.0.0","models":[],"minRamGB":"24"})"));
}

// The runtime is a native program: an Arm machine downloads the Arm archive.
TEST(OllamaRuntimeSettings, TheDefaultDownloadIsTheArchiveOfThisMachinesProcessor) {
  struct Case {
    const char* processor;
    const char* url;
  };
  for (const auto& [processor, url] : std::vector<Case>{
           {"aarch64", "https://ollama.com/download/ollama-linux-arm64.tgz"},
           {"x86_64", "https://ollama.com/download/ollama-linux-amd64.tgz"},
       }) {
    SCOPED_TRACE(processor);
    EXPECT_EQ(OllamaRuntimeSettings::downloadURLFor(processor), url);
  }
  // Compares the default with the same two functions and not with a fixed address, so the test
  // holds on either processor.
  EXPECT_EQ(OllamaRuntimeSettings{}.downloadURL,
            OllamaRuntimeSettings::downloadURLFor(OllamaRuntimeSettings::thisMachinesProcessor()));
  EXPECT_FALSE(OllamaRuntimeSettings::thisMachinesProcessor().empty());
}

TEST(OllamaEngine, TagsTellAvailabilityAndTheInstalledNames) {
  OllamaWorld world;
  EXPECT_TRUE(world.engine.isAvailable());
  // The repeated name collapses in the set, and the entry without a name is passed over while the
  // rest of the list survives.
  world.runtime.setTagsReply(OllamaStandIn::Reply{
      200, R"({"models":[{"name":"a:1"},{"name":"a:1"},{"size":3}]})"});
  EXPECT_EQ(world.engine.listModels(), (std::set<std::string>{"a:1"}));
  // An entry that isn't an object is treated differently from one without a name: it voids the
  // whole answer, so even the valid "a:1" is not listed.
  world.runtime.setTagsReply(OllamaStandIn::Reply{200, R"({"models":[{"name":"a:1"},"b"]})"});
  EXPECT_TRUE(world.engine.listModels().empty());
  world.runtime.setTagsReply(OllamaStandIn::Reply{503, "{}"});
  EXPECT_FALSE(world.engine.isAvailable());
  EXPECT_TRUE(world.engine.listModels().empty());
}

TEST(OllamaEngine, ARuntimeThatIsNotListeningIsUnavailableAndItsChatFails) {
  OllamaRuntimeSettings settings;
  settings.base = testing::InferenceBackend::refusedUrl();
  OllamaInferenceEngine engine(environment::makeCurlTransport(), std::make_shared<base::SystemClock>(), settings);
  EXPECT_FALSE(engine.isAvailable());
  EXPECT_TRUE(engine.listModels().empty());
  // Listing hides the refused connection behind an empty set, but a chat lets the transport's
  // UrlError through instead of turning it into a LocalEngineError.
  EXPECT_THROW(engine.chat(LocalRunInput{"s", "u", std::nullopt, "m", 0.1, 10, std::nullopt, nullptr}),
               environment::UrlError);
}

TEST(OllamaEngine, APullReportsItsFractionsInOrderAndHoldsTheModel) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<double> want;
  };
  // Case one: a line without counts reports nothing, 50 of 200 gives 0.25, and "success" gives 1.
  // Case two: 300 of 200 would be 1.5 and is capped at 1. Case three: a total of 0 and a line that
  // isn't JSON are skipped, then the success line reports its own 1 of 4 before the final 1.
  for (const auto& [lines, want] : std::vector<Case>{
           {{R"({"status":"pulling manifest"})", R"({"status":"pulling x","completed":50,"total":200})",
             R"({"status":"success"})"},
            {0.25, 1.0}},
           {{R"({"completed":300,"total":200})"}, {1.0}},
           {{R"({"completed":0,"total":0})", "not json", R"({"status":"success","completed":1,"total":4})"},
            {0.25, 1.0}}}) {
    // A new world for each case, so that the model list and the first recorded pull body can only
    // come from this pull.
    OllamaWorld world;
    OllamaStandIn::PullScript script;
    for (const auto& line : lines) script.lines.push_back({line, {}});
    world.runtime.scriptPull("m:7b", script);
    std::vector<double> seen;
    world.engine.pullModel("m:7b", [&](double fraction) { seen.push_back(fraction); });
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(world.runtime.models().contains("m:7b"));
    EXPECT_EQ(json::parse(world.runtime.pullBodies().at(0)), (json{{"name", "m:7b"}, {"stream", true}}));
  }
}

TEST(OllamaEngine, APullFailsOnAnErrorLineOrARefusal) {
  OllamaWorld world;
  // The reply's status is 200, so the failure shows only in the stream. The 0.5 before the error
  // line is still reported, while the "success" line after it must not add a 1.
  world.runtime.scriptPull("m", {200,
                                 {{R"({"completed":1,"total":2})", {}},
                                  {R"({"error":"pull model manifest: file does not exist"})", {}},
                                  {R"({"status":"success"})", {}}},
                                 false});
  std::vector<double> seen;
  auto error = engineErrorOf([&] { world.engine.pullModel("m", [&](double f) { seen.push_back(f); }); });
  EXPECT_EQ(error.kind(), LocalEngineError::Kind::installFailed);
  EXPECT_EQ(error.payload(), "pull model manifest: file does not exist");
  EXPECT_EQ(seen, std::vector<double>{0.5});

  world.runtime.scriptPull("gone", {404, {{R"({"error":"not found"})", {}}}, false});
  bool reported = false;
  error = engineErrorOf([&] { world.engine.pullModel("gone", [&](double) { reported = true; }); });
  // For a refused pull the payload names the status; the "error" text in the body is not used.
  EXPECT_EQ(error.payload(), "pull HTTP 404");
  EXPECT_FALSE(reported);
}

TEST(OllamaEngine, TheChatBodyCarriesExactlyTheRuntimesKeys) {
  // Comparing the whole body also catches extra keys. The empty system prompt is still sent as a
  // message, there is no "tools" key without a tool, and the effort "high" leaves "think" at
  // false.
  LocalRunInput input{"", "find it", std::nullopt, "m:7b", 0.25, 300, "high", nullptr};
  auto body = json::parse(OllamaInferenceEngine::chatBody(input));
  EXPECT_EQ(body, (json{{"model", "m:7b"},
                        {"messages", json::array({json{{"role", "system"}, {"content", ""}},
                                                  json{{"role", "user"}, {"content", "find it"}}})},
                        {"stream", false},
                        {"think", false},
                        {"keep_alive", "30m"},
                        {"options", {{"temperature", 0.25}, {"num_predict", 300}, {"num_ctx", 16384}}}}));
  input.tool = core::AnyCodable::parse(R"({"type":"function","function":{"name":"answer"}})");
  // The input holds only a pointer, so the image has to outlive the call to chatBody. Its data
  // belongs to the user message, at index 1, and not to the system message.
  auto image = vision::Image::fromPixels(cv::Mat(2000, 1000, CV_8UC4, cv::Scalar(10, 20, 30, 255)));
  input.image = &image;
  body = json::parse(OllamaInferenceEngine::chatBody(input));
  EXPECT_EQ(body["tools"], json::array({json::parse(R"({"type":"function","function":{"name":"answer"}})")}));
  ASSERT_EQ(body["messages"][1]["images"].size(), 1u);
  EXPECT_FALSE(body["messages"][1]["images"][0].get<std::string>().empty());
}

TEST(OllamaEngine, TheAnswerComesFromTheFirstToolCallOrTheContent) {
  using environment::HttpResponse;
  auto withMessage = [](json message, json extra = json::object()) {
    json body{{"message", message}, {"prompt_eval_count", 11}, {"eval_count", 7}};
    body.update(extra);
    return HttpResponse{200, {}, body.dump()};
  };
  struct Case {
    const char* name;
    HttpResponse response;
    json want;
    std::int64_t input, output;
  };
  // Raw text passed here becomes a JSON string and a json object stays an object, so the first two
  // cases reach the parser as different types yet must give the same result.
  auto call = [](json arguments) { return json::array({json{{"function", {{"name", "a"}, {"arguments", arguments}}}}}); };
  for (const auto& c : std::vector<Case>{
           {"arguments as a string", withMessage({{"tool_calls", call(R"({"x":1})")}}), json{{"x", 1}}, 11, 7},
           {"arguments as an object", withMessage({{"tool_calls", call(json{{"x", 1}})}}), json{{"x", 1}}, 11, 7},
           {"fenced content", withMessage({{"content", "```json\n{\"x\":2}\n```"}}), json{{"x", 2}}, 11, 7},
           {"no counts", HttpResponse{200, {}, R"({"message":{"content":"{\"x\":3}"}})"}, json{{"x", 3}}, 0, 0}}) {
    SCOPED_TRACE(c.name);
    auto result = OllamaInferenceEngine::parseChatResponse(c.response);
    EXPECT_EQ(result.result.toJson(), c.want);
    EXPECT_EQ(result.inputTokens, c.input);
    EXPECT_EQ(result.outputTokens, c.output);
  }
}

TEST(OllamaEngine, UnusableAnswersAreTheirOwnErrors) {
  using environment::HttpResponse;
  // Longer than both limits tested below, 800 characters of raw answer and 300 of an HTTP error
  // body, so each cut is visible.
  std::string prose(1000, 'p');
  auto error = engineErrorOf([&] {
    OllamaInferenceEngine::parseChatResponse(HttpResponse{200, {}, json{{"message", {{"content", prose}}}}.dump()});
  });
  EXPECT_EQ(error.kind(), LocalEngineError::Kind::invalidOutput);
  // The excerpt is taken from the whole response body, not from the message's content, hence the
  // opening `{"message"`.
  EXPECT_TRUE(error.payload().starts_with("no tool call or parseable JSON; raw={\"message\""));
  EXPECT_EQ(error.payload().size(), std::string("no tool call or parseable JSON; raw=").size() + 800);

  error = engineErrorOf([&] { OllamaInferenceEngine::parseChatResponse(HttpResponse{500, {}, std::string(1000, 'x')}); });
  EXPECT_EQ(error.kind(), LocalEngineError::Kind::generationFailed);
  EXPECT_EQ(error.payload(), "HTTP 500: " + std::string(300, 'x'));

  // These two bytes are not valid UTF-8, so a fixed marker stands in the error text in their
  // place.
  error = engineErrorOf([&] { OllamaInferenceEngine::parseChatResponse(HttpResponse{200, {}, "\xff\xfe"}); });
  EXPECT_EQ(error.payload(), "no tool call or parseable JSON; raw=<non-utf8>");
}

TEST(OllamaEngine, ARunGoesThroughTheRuntimesChat) {
  OllamaWorld world;
  world.runtime.addModel("m:7b");
  auto tool = core::AnyCodable::parse(R"({"type":"function","function":{"name":"answer","parameters":{}}})");
  auto result = world.engine.run(LocalRunInput{"sys", "usr", tool, "m:7b", 0.1, 64, std::nullopt, nullptr});
  EXPECT_EQ(result.result.toJson(), json::parse(R"({"ok":true})"));
  EXPECT_EQ(result.inputTokens, 11);
  EXPECT_EQ(result.outputTokens, 7);
  auto error = engineErrorOf([&] { world.engine.run(LocalRunInput{"s", "u", std::nullopt, "other", 0, 1, {}, nullptr}); });
  EXPECT_EQ(error.kind(), LocalEngineError::Kind::generationFailed);
  EXPECT_TRUE(error.payload().starts_with("HTTP 404: "));
}

}  // namespace
}  // namespace quarnel::inference
