// The wire vocabulary of the cloud inference function: the prompt types, the target
// platform, the request envelope and the answer envelope with its usage, credits, metadata
// and the local-model request the service may send back instead of an answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/any_codable.hpp"

namespace quarnel::inference {

class InferenceMetaTracker;

enum class PromptType {
  itemIdentification,
  listIdentificationV2,
  visualCheck,
  scrollItemExtraction,
  collectionItemExtraction,
  boundingBoxLocalization,
  dragPairwiseComparison,
  dragTournament,
  scrollBrain,
  dragBrain,
  selfHealingPlanner,
  enhanceInteraction,
  goalDecomposition,
  goalPlanner,
  explorationPlanner,
  progressEvaluation,
  distillAuthoredTest,
  extractSessionUDIs,
  regionOfInterestSelection,
  touchTargetTriangulation,
};
inline constexpr int kPromptTypeCount = 20;

// The case name, character for character. The client only writes prompt types.
std::string_view wireName(PromptType type);

enum class InferencePlatform { iOS, android };
std::string_view rawValue(InferencePlatform platform);
// Exactly "iOS" or "android".
std::optional<InferencePlatform> inferencePlatformFromRawValue(std::string_view raw);

struct InferenceUsage {
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
};

struct CreditsInfo {
  double used = 0;
  double remaining = 0;
  double creditToDollar = 0;
};

enum class ResolvedVia { pack, promotion, killSwitch, userPin, experiment, fallback };
std::string_view rawValue(ResolvedVia via);

struct InferenceMeta {
  std::string promptId;
  std::string packVersion;
  std::optional<std::string> packIntent;
  ResolvedVia resolvedVia = ResolvedVia::pack;
  std::string model;
  std::string provider;
  std::string schemaHash;
  std::string backendVersion;
  std::optional<std::string> runtimeConfigUpdatedAt;
  bool operator==(const InferenceMeta&) const = default;
};

struct LocalGenerationConfig {
  double temperature = 0;
  std::int64_t maxTokens = 0;
  std::optional<std::string> reasoningEffort;
};

struct LocalModelRequest {
  std::string system;
  std::string user;
  core::AnyCodable tool;
  std::string model;
  std::optional<std::string> engine;  // none means "ollama"
  LocalGenerationConfig generationConfig;
  bool expectsImage = false;

  static LocalModelRequest fromJson(const nlohmann::json& json);
};

struct InferenceResponse {
  bool success = false;
  std::optional<core::AnyCodable> result;
  std::optional<std::string> error;
  std::optional<InferenceUsage> usage;
  std::optional<CreditsInfo> credits;
  std::optional<InferenceMeta> meta;
  std::optional<LocalModelRequest> localRequest;

  // Throws core::DecodingError (or base::JsonParseError for text that is no JSON) when
  // "success" is missing or any present block has the wrong shape.
  static InferenceResponse decode(std::string_view body);
  static InferenceResponse fromJson(const nlohmann::json& json);

  // Hands the metadata, if any, to `tracker` under the prompt's wire name. Never fails and
  // never waits.
  void recordMeta(InferenceMetaTracker& tracker, std::string_view promptType, std::optional<double> latency) const;
};

// The nine members of the request envelope. Both the typed and the dictionary form of the
// envelope put this object on the wire; key order carries no meaning.
nlohmann::json makeInferenceEnvelope(PromptType type, InferencePlatform platform, const nlohmann::json& params,
                                     bool hasLocalSupport, const std::vector<std::string>& localEngines);

// The request body as it is sent: compact JSON.
std::string serializeJson(const nlohmann::json& value);

}  // namespace quarnel::inference
