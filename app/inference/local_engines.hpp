// The local inference engines as the rest of the application sees them: the engine interface
// both engines implement, their result and error, the backend's local-model manifest, and the
// registry through which the inference client offers the engines the user switched on, runs
// a prompt the service handed back on the engine it names, and prepares a missing on-device
// model after a failed run. The engines themselves live in app/inference/local/.
//
// Every call blocks its calling thread (the client's worker); none may run on the main loop.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/inference/inference_envelope.hpp"
#include "base/cancellation.hpp"
#include "base/error.hpp"
#include "core/any_codable.hpp"

namespace quarnel::vision {
struct Image;
}
namespace quarnel::environment {
class HttpTransport;
}

namespace quarnel::inference {

inline constexpr const char* kOllamaEngineId = "ollama";
inline constexpr const char* kClaudeEngineId = "claude-subscription";

struct LocalRunResult {
  core::AnyCodable result;  // a JSON object shaped by the request's answer schema
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
};

// No case of it is an InferenceError, so the client falls back to the cloud on any of them.
class LocalEngineError : public Error {
 public:
  enum class Kind { modelNotReady, installFailed, generationFailed, invalidOutput, quotaExhausted, runtimeUnavailable };

  static LocalEngineError modelNotReady(const std::string& model) {
    return {Kind::modelNotReady, model, "On-device model not downloaded yet: " + model};
  }
  static LocalEngineError installFailed(const std::string& text) {
    return {Kind::installFailed, text, "Couldn't set up the local engine: " + text};
  }
  static LocalEngineError generationFailed(const std::string& text) {
    return {Kind::generationFailed, text, "Local generation failed: " + text};
  }
  static LocalEngineError invalidOutput(const std::string& text) {
    return {Kind::invalidOutput, text, "Local model returned unusable output: " + text};
  }
  static LocalEngineError quotaExhausted(const std::string& text) {
    return {Kind::quotaExhausted, text, "Local engine account limit: " + text};
  }
  static LocalEngineError runtimeUnavailable() { return {Kind::runtimeUnavailable, "", "The local engine isn't available."}; }

  Kind kind() const { return kind_; }
  // The case's payload (the model, or the text after the description's lead-in).
  const std::string& payload() const { return payload_; }

 private:
  LocalEngineError(Kind kind, std::string payload, const std::string& description)
      : Error(description), kind_(kind), payload_(std::move(payload)) {}
  Kind kind_;
  std::string payload_;
};

inline constexpr const char* kLocalSupportEnabledKey = "quarnel.localSupport.enabled";
inline constexpr const char* kLocalSupportOllamaEnabledKey = "quarnel.localSupport.ollama.enabled";
inline constexpr const char* kLocalSupportClaudeEnabledKey = "quarnel.localSupport.claude.enabled";

// One on-device model of the manifest. Every key is required.
struct LocalModelInfo {
  std::string model;        // the backend's name, as a LocalModelRequest carries it; identifies the entry
  std::string displayName;  // shown to the user
  std::string ollamaModel;  // the runtime's tag to pull and run
  std::int64_t approxSizeBytes = 0;
  std::int64_t minRamGB = 0;
  bool operator==(const LocalModelInfo&) const = default;
};

// What the backend publishes for a prompt pack: the models the setup downloads, in order.
struct LocalModelsManifest {
  std::string pack;
  std::vector<LocalModelInfo> models;
  std::int64_t minRamGB = 0;
  bool operator==(const LocalModelsManifest&) const = default;

  // Throws core::DecodingError for a missing key or a value of the wrong type (and
  // base::JsonParseError for text that is no JSON).
  static LocalModelsManifest decode(std::string_view body);
  // The same keys in the same order, compact.
  std::string encode() const;
};

// What one run is given. `tool` is the answer schema the backend sent, when it is a JSON
// object; `image` the request's screenshot, when the request expects one.
struct LocalRunInput {
  std::string system;
  std::string user;
  std::optional<core::AnyCodable> tool;
  std::string model;
  double temperature = 0;
  std::int64_t maxTokens = 0;
  std::optional<std::string> reasoningEffort;
  const vision::Image* image = nullptr;
};

// An engine that answers AI requests on the user's side. Implementations are safe to call
// from several threads at once.
class LocalInferenceEngine {
 public:
  virtual ~LocalInferenceEngine() = default;
  // Whether the engine can answer now. Never throws.
  virtual bool isAvailable(const base::CancellationToken& token = {}) = 0;
  // Throws LocalEngineError, or the transport's error where the engine's description says so.
  virtual LocalRunResult run(const LocalRunInput& input, const base::CancellationToken& token = {}) = 0;
};

class OllamaInferenceEngine;
class ClaudeSubscriptionEngine;

// The one way to the local engines. It caches the manifest, runs a request on the engine it
// names, and fetches an on-device model found missing.
class LocalModelRegistry {
 public:
  struct Dependencies {
    std::shared_ptr<OllamaInferenceEngine> engine;        // none: Ollama requests are runtimeUnavailable
    std::shared_ptr<ClaudeSubscriptionEngine> claudeEngine;  // none: Claude requests are runtimeUnavailable
    std::shared_ptr<environment::HttpTransport> transport;  // the manifest request
    // The signed-in user's ID token for the manifest request; none: it is not authenticated.
    std::function<std::optional<std::string>()> idToken;
  };

  // A registry without engines: it offers the engines switched on in the settings but runs
  // none of them, so the cloud answers every request.
  LocalModelRegistry();
  explicit LocalModelRegistry(Dependencies dependencies);
  virtual ~LocalModelRegistry();
  LocalModelRegistry(const LocalModelRegistry&) = delete;
  LocalModelRegistry& operator=(const LocalModelRegistry&) = delete;

  // Read from the user defaults on every call: empty while the master switch is off, else
  // "ollama" and then "claude-subscription" for each engine switched on.
  static std::vector<std::string> enabledEngineIds();
  virtual std::vector<std::string> enabledEngines() const { return enabledEngineIds(); }

  // Always asks the backend ("inference/local-models?pack=..." below the HTTP API, with the
  // signed-in user's ID token) and caches what it answers. Throws InferenceError
  // (notAuthenticated, requestFailed), the transport's UrlError or the manifest's decoding
  // error; a failure leaves the cache as it was.
  virtual LocalModelsManifest fetchManifest(const std::string& pack, const base::CancellationToken& token = {});
  // The runtime tag of the cached manifest's entry for a backend model name.
  std::optional<std::string> ollamaModel(const std::string& model) const;
  std::optional<LocalModelsManifest> manifest() const;

  // Runs the request on the engine it names (none means "ollama"). Throws LocalEngineError;
  // the engine's own errors pass through unchanged.
  virtual LocalRunResult runRequest(const LocalModelRequest& request, const vision::Image* screenshot,
                                    const base::CancellationToken& token = {});
  // Called after a failed local run, before the request goes to the cloud; never throws. When
  // the request's on-device model is missing from the runtime, its tag is pulled, and the
  // call returns once that fetch has ended (however it ended), so what follows it (the
  // cloud's answer, a screenshot's upload) comes after the pull.
  virtual void pullMissingModel(const LocalModelRequest& request, const base::CancellationToken& token = {});

  const std::shared_ptr<OllamaInferenceEngine>& engine() const { return deps_.engine; }
  const std::shared_ptr<ClaudeSubscriptionEngine>& claudeEngine() const { return deps_.claudeEngine; }

  static constexpr const char* kManifestPack = "1.0.0";

 private:
  void ensureManifest(const base::CancellationToken& token);
  LocalRunResult runOn(LocalInferenceEngine& engine, const LocalModelRequest& request, const std::string& model,
                       const vision::Image* screenshot, const base::CancellationToken& token);
  std::optional<std::string> missingTag(const LocalModelRequest& request, const base::CancellationToken& token);

  Dependencies deps_;
  mutable std::mutex mutex_;
  std::optional<LocalModelsManifest> manifest_;
};

}  // namespace quarnel::inference
