/*
 * Decides which local engine answers a request and turns the request into that engine's input. A
 * Claude request goes through with its model name unchanged, while an Ollama request needs the
 * backend's manifest to map the name to a tag. The manifest is fetched when first needed and
 * cached under `mutex_`; the user's switches are read anew for each call. Running never pulls a
 * model: pullMissingModel() is a separate step for callers whose run failed because the tag was
 * absent.
 */
#include <set>

#include <nlohmann/json.hpp>

#include "app/environment/http_transport.hpp"
#include "app/environment/quarnel_config.hpp"
#include "app/inference/inference_error.hpp"
#include "app/inference/local/claude_subscription_engine.hpp"
#include "app/inference/local/ollama_inference_engine.hpp"
#include "app/inference/local_engines.hpp"
#include "base/log.hpp"
#include "base/user_defaults.hpp"
#include "base/percent_encoding.hpp"

namespace quarnel::inference {

namespace {

// A switch that was never set counts as off.
bool switchOn(const base::UserDefaults& defaults, const char* key) { return defaults.boolean(key).value_or(false); }

// A request that names no engine belongs to Ollama.
std::string engineIdOf(const LocalModelRequest& request) { return request.engine.value_or(kOllamaEngineId); }

std::string percentEncodeQueryValue(std::string_view value) { return base::percentEncoded(value, "-._~"); }

}  // namespace

LocalModelRegistry::LocalModelRegistry() : LocalModelRegistry(Dependencies{}) {}

LocalModelRegistry::LocalModelRegistry(Dependencies dependencies) : deps_(std::move(dependencies)) {}

LocalModelRegistry::~LocalModelRegistry() = default;

std::vector<std::string> LocalModelRegistry::enabledEngineIds() {
  auto defaults = base::UserDefaults::standard();
  // The main switch overrules the two engine switches. The order of the list is fixed, with Ollama
  // first.
  if (!switchOn(defaults, kLocalSupportEnabledKey)) return {};
  std::vector<std::string> engines;
  if (switchOn(defaults, kLocalSupportOllamaEnabledKey)) engines.emplace_back(kOllamaEngineId);
  if (switchOn(defaults, kLocalSupportClaudeEnabledKey)) engines.emplace_back(kClaudeEngineId);
  return engines;
}

// The lock is taken only once the response is decoded, so readers do not wait for the network.
// Each failure throws before the store, which leaves an earlier manifest in place.
LocalModelsManifest LocalModelRegistry::fetchManifest(const std::string& pack, const base::CancellationToken& token) {
  auto idToken = deps_.idToken ? deps_.idToken() : std::nullopt;
  if (!idToken) throw InferenceError::notAuthenticated();
  std::string base = environment::QuarnelConfig::httpApiBaseURL();
  if (!environment::parseUrl(base)) throw InferenceError::requestFailed("Bad local-models URL");
  // The path is appended as plain text, so a base ending in `/api` needs the slash to become
  // `/api/inference/local-models`.
  if (!base.ends_with('/')) base.push_back('/');
  environment::HttpRequest request;
  request.url = base + "inference/local-models?pack=" + percentEncodeQueryValue(pack);
  request.timeout = std::chrono::duration<double>(60.0);
  request.headers.set("Authorization", "Bearer " + *idToken);
  if (!deps_.transport) throw InferenceError::requestFailed("local-models HTTP -1");
  auto response = deps_.transport->send(request, token);
  // Other success codes are refused as well, as a 204 has no manifest to decode.
  if (response.statusCode != 200) {
    throw InferenceError::requestFailed("local-models HTTP " + std::to_string(response.statusCode));
  }
  auto manifest = LocalModelsManifest::decode(response.body);
  std::lock_guard lock(mutex_);
  manifest_ = manifest;
  return manifest;
}

// Empty both when no manifest is cached and when the manifest lacks the model; callers treat the
// two alike.
std::optional<std::string> LocalModelRegistry::ollamaModel(const std::string& model) const {
  std::lock_guard lock(mutex_);
  if (!manifest_) return std::nullopt;
  for (const auto& info : manifest_->models) {
    if (info.model == model) return info.ollamaModel;
  }
  return std::nullopt;
}

std::optional<LocalModelsManifest> LocalModelRegistry::manifest() const {
  std::lock_guard lock(mutex_);
  return manifest_;
}

void LocalModelRegistry::ensureManifest(const base::CancellationToken& token) {
  {
    // The lock ends with this block because fetchManifest() takes the same mutex. Two threads may
    // therefore both fetch, and the later result is kept.
    std::lock_guard lock(mutex_);
    if (manifest_) return;
  }
  try {
    fetchManifest(kManifestPack, token);
  } catch (const std::exception& error) {
    // Without a manifest no backend model maps to a tag, which the callers report themselves.
    base::log(base::LogLevel::info, base::LogTag::InferenceClient,
              "LocalModelRegistry", std::string("Manifest unavailable: ") + error.what());
  }
}

LocalRunResult LocalModelRegistry::runRequest(const LocalModelRequest& request, const vision::Image* screenshot,
                                              const base::CancellationToken& token) {
  auto defaults = base::UserDefaults::standard();
  auto id = engineIdOf(request);
  if (id == kClaudeEngineId) {
    if (!switchOn(defaults, kLocalSupportEnabledKey) || !switchOn(defaults, kLocalSupportClaudeEnabledKey) ||
        !deps_.claudeEngine || !deps_.claudeEngine->isAvailable(token))
      throw LocalEngineError::runtimeUnavailable();
    return runOn(*deps_.claudeEngine, request, request.model, screenshot, token);
  }
  if (id != kOllamaEngineId) throw LocalEngineError::runtimeUnavailable();
  if (!switchOn(defaults, kLocalSupportEnabledKey) || !switchOn(defaults, kLocalSupportOllamaEnabledKey) ||
      !deps_.engine)
    throw LocalEngineError::runtimeUnavailable();
  // The order of the checks decides the error. A model without a mapping is reported by its
  // request name, for example vision-small, and a mapped tag that is not installed by the tag, for
  // example qwen:7b.
  ensureManifest(token);
  auto tag = ollamaModel(request.model);
  if (!tag) throw LocalEngineError::modelNotReady(request.model);
  if (!deps_.engine->isAvailable(token)) throw LocalEngineError::runtimeUnavailable();
  if (!deps_.engine->listModels(token).contains(*tag)) throw LocalEngineError::modelNotReady(*tag);
  return runOn(*deps_.engine, request, *tag, screenshot, token);
}

LocalRunResult LocalModelRegistry::runOn(LocalInferenceEngine& engine, const LocalModelRequest& request,
                                         const std::string& model, const vision::Image* screenshot,
                                         const base::CancellationToken& token) {
  LocalRunInput input;
  input.system = request.system;
  input.user = request.user;
  // A tool that is not a JSON object is left out, and the run goes on without it.
  if (request.tool.toJson().is_object()) input.tool = request.tool;
  input.model = model;
  input.temperature = request.generationConfig.temperature;
  input.maxTokens = request.generationConfig.maxTokens;
  input.reasoningEffort = request.generationConfig.reasoningEffort;
  // The image is borrowed and must outlive the call. A screenshot the request does not expect is
  // withheld.
  input.image = request.expectsImage ? screenshot : nullptr;
  return engine.run(input, token);
}

// Gives a tag only if a pull is the one thing left to do. Switched-off support, an unmapped model,
// an unreachable runtime and an installed tag all give nullopt.
std::optional<std::string> LocalModelRegistry::missingTag(const LocalModelRequest& request,
                                                          const base::CancellationToken& token) {
  if (engineIdOf(request) != kOllamaEngineId || !deps_.engine) return std::nullopt;
  auto defaults = base::UserDefaults::standard();
  if (!switchOn(defaults, kLocalSupportEnabledKey) || !switchOn(defaults, kLocalSupportOllamaEnabledKey))
    return std::nullopt;
  ensureManifest(token);
  auto tag = ollamaModel(request.model);
  if (!tag || !deps_.engine->isAvailable(token) || deps_.engine->listModels(token).contains(*tag)) return std::nullopt;
  return tag;
}

// Blocks until the pull ends and logs failures instead of passing them on. Using `deps_.engine` is
// fine here because missingTag() returns a tag only when the engine is set.
void LocalModelRegistry::pullMissingModel(const LocalModelRequest& request, const base::CancellationToken& token) {
  try {
    auto tag = missingTag(request, token);
    if (!tag) return;
    deps_.engine->pullModel(*tag, {}, token);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::info, base::LogTag::InferenceClient,
              "LocalModelRegistry", std::string("Pull of a missing model failed: ") + error.what());
  }
}

}  // namespace quarnel::inference
