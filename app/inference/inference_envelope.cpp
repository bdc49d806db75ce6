/*
 * Turns prompt types, platforms and resolution routes into their wire strings, builds the request
 * envelope from them and decodes the service's answer. An answer travels from text through decode
 * to InferenceResponse::fromJson, which passes the metadata and local-model blocks to readers of
 * their own. Decoding is all or nothing: one malformed block throws, so the caller gets no partly
 * filled response. The enum conversions share two name tables indexed by enumerator value, so
 * table order and enum order have to change together.
 */
#include "app/inference/inference_envelope.hpp"

#include <array>

#include "app/environment/quarnel_config.hpp"
#include "app/inference/inference_meta_tracker.hpp"
#include "app/inference/inference_platform.hpp"
#include "app/inference/internal/json_reading.hpp"
#include "base/json_text.hpp"

namespace quarnel::inference {
using namespace internal;

namespace {
// Position is the key: entry i names the PromptType whose value is i, so goalPlanner, value 13,
// reads the fourteenth string. A name too many does not compile, but one too few leaves an empty
// string at the end, and swapped names go unnoticed by the compiler.
constexpr std::array<std::string_view, kPromptTypeCount> kWireNames{
    "itemIdentification", "listIdentificationV2",  "visualCheck",       "scrollItemExtraction",
    "collectionItemExtraction", "boundingBoxLocalization", "dragPairwiseComparison", "dragTournament",
    "scrollBrain",        "dragBrain",             "selfHealingPlanner", "enhanceInteraction",
    "goalDecomposition",  "goalPlanner",           "explorationPlanner", "progressEvaluation",
    "distillAuthoredTest", "extractSessionUDIs",   "regionOfInterestSelection", "touchTargetTriangulation"};
// Read in both directions, by index in rawValue and by search in metaFromJson, so it must follow
// the order of ResolvedVia.
constexpr std::array<std::string_view, 6> kResolvedVia{"pack", "promotion", "killSwitch", "userPin", "experiment", "fallback"};

InferenceMeta metaFromJson(const json& value) {
  requireObject(value, "meta");
  InferenceMeta meta;
  meta.promptId = reqString(value, "promptId");
  meta.packVersion = reqString(value, "packVersion");
  meta.packIntent = optString(value, "packIntent");
  std::string via = reqString(value, "resolvedVia");
  bool known = false;
  // The index of the matching name becomes the enum value: "userPin" is found at 3 and gives
  // ResolvedVia::userPin. The names are distinct, so running on after a match changes nothing.
  for (std::size_t i = 0; i < kResolvedVia.size(); ++i) {
    if (kResolvedVia[i] == via) {
      meta.resolvedVia = static_cast<ResolvedVia>(i);
      known = true;
    }
  }
  // An unknown route is refused instead of keeping the default `pack`, which would misreport how
  // the prompt was chosen. A new route on the service therefore needs a new enumerator and table
  // entry here first.
  if (!known) fail("resolvedVia", "\"" + via + "\" is not a known way of resolving a prompt");
  meta.model = reqString(value, "model");
  meta.provider = reqString(value, "provider");
  meta.schemaHash = reqString(value, "schemaHash");
  meta.backendVersion = reqString(value, "backendVersion");
  meta.runtimeConfigUpdatedAt = optString(value, "runtimeConfigUpdatedAt");
  return meta;
}
}  // namespace

// The index is not range-checked, so `type` must be one of the declared enumerators.
std::string_view wireName(PromptType type) { return kWireNames[static_cast<std::size_t>(type)]; }

std::string_view rawValue(InferencePlatform platform) { return platform == InferencePlatform::iOS ? "iOS" : "android"; }

std::optional<InferencePlatform> inferencePlatformFromRawValue(std::string_view raw) {
  if (raw == "iOS") return InferencePlatform::iOS;
  if (raw == "android") return InferencePlatform::android;
  return std::nullopt;
}

// Every target other than android maps to iOS, including any added to core::TargetPlatform later.
InferencePlatform inferencePlatformOf(core::TargetPlatform platform) {
  return platform == core::TargetPlatform::android ? InferencePlatform::android : InferencePlatform::iOS;
}

std::string_view rawValue(ResolvedVia via) { return kResolvedVia[static_cast<std::size_t>(via)]; }

LocalModelRequest LocalModelRequest::fromJson(const json& value) {
  requireObject(value, "localRequest");
  LocalModelRequest request;
  request.system = reqString(value, "system");
  request.user = reqString(value, "user");
  auto tool = value.find("tool");
  // Must come before `*tool`, since the end iterator cannot be dereferenced. Only absence is
  // refused here; an empty object is a valid tool.
  if (tool == value.end()) fail("tool", "it is missing");
  request.tool = core::AnyCodable::fromJson(*tool, "tool");
  request.model = reqString(value, "model");
  request.engine = optString(value, "engine");
  const json& config = requireObject(requireMember(value, "generationConfig"), "generationConfig");
  request.generationConfig.temperature = reqDouble(config, "temperature");
  request.generationConfig.maxTokens = reqInt(config, "maxTokens");
  request.generationConfig.reasoningEffort = optString(config, "reasoningEffort");
  request.expectsImage = reqBool(value, "expectsImage");
  return request;
}

InferenceResponse InferenceResponse::decode(std::string_view body) {
  return fromJson(base::parseJson(body));
}

InferenceResponse InferenceResponse::fromJson(const json& value) {
  requireObject(value, "");
  InferenceResponse response;
  response.success = reqBool(value, "success");
  // An explicit null counts as absent for this and the other optional blocks, so `"result":null`
  // leaves the field empty.
  if (const json* result = member(value, "result")) response.result = core::AnyCodable::fromJson(*result, "result");
  response.error = optString(value, "error");
  if (const json* usage = member(value, "usage")) {
    requireObject(*usage, "usage");
    // Once the block is there both counts are required; `{"inputTokens":1}` alone fails the whole
    // answer.
    response.usage = InferenceUsage{reqInt(*usage, "inputTokens"), reqInt(*usage, "outputTokens")};
  }
  if (const json* credits = member(value, "credits")) {
    requireObject(*credits, "credits");
    response.credits = CreditsInfo{reqDouble(*credits, "used"), reqDouble(*credits, "remaining"),
                                   reqDouble(*credits, "creditToDollar")};
  }
  if (const json* meta = member(value, "meta")) response.meta = metaFromJson(*meta);
  if (const json* local = member(value, "localRequest")) response.localRequest = LocalModelRequest::fromJson(*local);
  return response;
}

void InferenceResponse::recordMeta(InferenceMetaTracker& tracker, std::string_view promptType,
                                   std::optional<double> latency) const {
  tracker.recordMeta(*this, promptType, latency);
}

json makeInferenceEnvelope(PromptType type, InferencePlatform platform, const json& params, bool hasLocalSupport,
                           const std::vector<std::string>& localEngines) {
  // Each inner pair starts with a string, so nlohmann::json builds an object and not an array of
  // arrays. An empty `localEngines` still goes out as `[]`.
  return json{{"promptType", wireName(type)},
              {"platform", rawValue(platform)},
              {"params", params},
              {"clientPromptPack", environment::QuarnelConfig::promptPackVersion},
              {"clientAcceptsUpTo", environment::QuarnelConfig::promptPackAcceptsUpTo},
              {"appVersion", environment::QuarnelConfig::appVersion()},
              {"appBuild", environment::QuarnelConfig::appBuild()},
              {"hasLocalSupport", hasLocalSupport},
              {"localEngines", localEngines}};
}

std::string serializeJson(const json& value) { return base::writeJson(value); }

}  // namespace quarnel::inference
