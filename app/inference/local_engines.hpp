// What the inference client needs of the local inference engines: which engines the user has
// switched on, running a prompt the service handed back on one of them, and preparing a
// model after a failed run. The engines themselves implement LocalModelRegistry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/inference/inference_envelope.hpp"
#include "base/error.hpp"
#include "core/any_codable.hpp"

namespace quarnel::vision {
struct Image;
}

namespace quarnel::inference {

struct LocalRunResult {
  core::AnyCodable result;
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
};

// No case of it is an InferenceError, so the client falls back to the cloud on any of them.
class LocalEngineError : public Error {
 public:
  enum class Kind { modelNotReady, installFailed, generationFailed, invalidOutput, quotaExhausted, runtimeUnavailable };
  LocalEngineError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
  static LocalEngineError runtimeUnavailable() { return {Kind::runtimeUnavailable, "Local inference runtime unavailable"}; }
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

inline constexpr const char* kLocalSupportEnabledKey = "quarnel.localSupport.enabled";
inline constexpr const char* kLocalSupportOllamaEnabledKey = "quarnel.localSupport.ollama.enabled";
inline constexpr const char* kLocalSupportClaudeEnabledKey = "quarnel.localSupport.claude.enabled";

class LocalModelRegistry {
 public:
  virtual ~LocalModelRegistry() = default;

  // The process's registry, as the application installed it; throws NotInstalledError before.
  static std::shared_ptr<LocalModelRegistry> shared();
  // The application's registry for shared(); nullptr uninstalls.
  static void install(std::shared_ptr<LocalModelRegistry> registry);
  // The same as install.
  static void setShared(std::shared_ptr<LocalModelRegistry> registry);

  // Without engines built into it, the registry offers the engines switched on in the settings
  // but runs none of them: every run is runtimeUnavailable, so the cloud answers.

  // Read from the user defaults on every call: empty while the master switch is off, else
  // "ollama" and then "claude-subscription" for each engine switched on.
  virtual std::vector<std::string> enabledEngines() const;
  // Throws LocalEngineError.
  virtual LocalRunResult engineForRequest(const LocalModelRequest& request, const vision::Image* screenshot);
  // Called after a failed local run; never throws.
  virtual void ollamaAvailable(const LocalModelRequest& request);
};

}  // namespace quarnel::inference
