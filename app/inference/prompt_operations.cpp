// The typed prompt operations: each plugs its parameters and its answer reading into the
// shared sequence of the client.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/inference/inference_client.hpp"
#include "app/inference/internal/json_reading.hpp"
#include "base/json_text.hpp"
#include "base/text.hpp"
#include "core/enum_cases.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::inference {
using namespace internal;

namespace {
constexpr const char* kNoResult = "No result in response";

json resultJson(const core::AnyCodable& result) { return result.toJson("result"); }

std::optional<std::string> lenientString(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Point pointFromJson(const json& value, const std::string& key) {
  requireObject(value, key);
  return Point{reqDouble(value, "x"), reqDouble(value, "y")};
}

Rect rectFromJson(const json& value, const std::string& key) {
  requireObject(value, key);
  return Rect{reqDouble(value, "x"), reqDouble(value, "y"), reqDouble(value, "width"), reqDouble(value, "height")};
}
}  // namespace

// --- Records -------------------------------------------------------------------------------

json toJson(const Point& point) { return json{{"x", point.x}, {"y", point.y}}; }
json toJson(const Rect& rect) {
  return json{{"x", rect.x}, {"y", rect.y}, {"width", std::fabs(rect.width)}, {"height", std::fabs(rect.height)}};
}
json toJson(const AuthoredStepDTO& step) {
  return json{{"position", step.position}, {"interactionType", step.interactionType}, {"prompt", step.prompt}};
}
json toJson(const ExistingTestDTO& test) {
  json out{{"id", test.id}, {"name", test.name}, {"stepSummaries", test.stepSummaries}};
  if (test.fullStepBodies) {
    out["fullStepBodies"] = json::array();
    for (const auto& step : *test.fullStepBodies) out["fullStepBodies"].push_back(toJson(step));
  }
  return out;
}
json toJson(const ExistingUDIDTO& udi) {
  return json{{"name", udi.name}, {"parameterNames", udi.parameterNames}, {"stepSummaries", udi.stepSummaries}};
}
json toJson(const SurroundingStepDTO& step) {
  return json{{"position", step.position}, {"relation", step.relation}, {"interactionType", step.interactionType},
              {"title", step.title},       {"prompt", step.prompt},     {"status", step.status}};
}

json toJson(const DistillStepDTO& step) {
  return json{{"index", step.index}, {"interactionType", step.interactionType}, {"prompt", step.prompt}};
}
json toJson(const SessionTestDTO& test) {
  json steps = json::array();
  for (const auto& step : test.steps) steps.push_back(toJson(step));
  return json{{"name", test.name}, {"steps", steps}};
}

DistillAuthoredTestResponse DistillAuthoredTestResponse::fromJson(const json& value) {
  requireObject(value, "result");
  DistillAuthoredTestResponse out;
  out.keepIndices = readInts(requireMember(value, "keepIndices"), "keepIndices");
  if (const json* reasons = member(value, "dropReasons")) {
    requireObject(*reasons, "dropReasons");
    std::map<std::string, std::string> map;
    for (const auto& [key, reason] : reasons->items()) map[key] = readString(reason, "dropReasons." + key);
    out.dropReasons = std::move(map);
  }
  if (const json* rewrites = member(value, "rewrites")) {
    if (!rewrites->is_array()) fail("rewrites", "it isn't an array");
    std::vector<DistillRewriteDTO> list;
    for (const auto& rewrite : *rewrites) {
      requireObject(rewrite, "rewrites");
      list.push_back({reqInt(rewrite, "index"), reqString(rewrite, "op"), optString(rewrite, "transientFragment"),
                      optString(rewrite, "stableFragment")});
    }
    out.rewrites = std::move(list);
  }
  out.userFacingReason = optString(value, "userFacingReason");
  return out;
}

ExtractSessionUDIsResponse ExtractSessionUDIsResponse::fromJson(const json& value) {
  requireObject(value, "result");
  ExtractSessionUDIsResponse out;
  const json& udis = requireMember(value, "udis");
  if (!udis.is_array()) fail("udis", "it isn't an array");
  for (const auto& udi : udis) {
    requireObject(udi, "udis");
    ProposedUDIDTO proposal{reqString(udi, "name"), {}, optString(udi, "rationale")};
    const json& occurrences = requireMember(udi, "occurrences");
    if (!occurrences.is_array()) fail("occurrences", "it isn't an array");
    for (const auto& occurrence : occurrences) {
      requireObject(occurrence, "occurrences");
      proposal.occurrences.push_back(
          {reqString(occurrence, "testName"), reqInt(occurrence, "fromIndex"), reqInt(occurrence, "toIndex")});
    }
    out.udis.push_back(std::move(proposal));
  }
  return out;
}

CandidateTilesResponse CandidateTilesResponse::fromJson(const json& value) {
  requireObject(value, "result");
  CandidateTilesResponse out;
  out.description = reqString(value, "description");
  // Models answer a single tile in either form; neither form failing is an empty choice.
  try {
    out.tileIds = readInts(requireMember(value, "tileIds"), "tileIds");
  } catch (const core::DecodingError&) {
    try {
      out.tileIds = {reqInt(value, "tileId")};
    } catch (const core::DecodingError&) {
      out.tileIds.clear();
    }
  }
  out.thoughtProcess = optString(value, "thoughtProcess");
  out.scrollSurfaceType = optString(value, "scrollSurfaceType");
  out.searchType = optString(value, "searchType");
  out.userFacingReason = optString(value, "userFacingReason");
  try {
    out.searchTargets = optStrings(value, "searchTargets");
  } catch (const core::DecodingError&) {
    out.searchTargets.reset();
  }
  try {
    if (const json* surfaces = member(value, "surfaces")) {
      if (!surfaces->is_array()) fail("surfaces", "it isn't an array");
      std::vector<ScrollSurfaceGroup> groups;
      for (const auto& group : *surfaces) {
        requireObject(group, "surfaces");
        groups.push_back({reqString(group, "label"), reqString(group, "subTarget")});
      }
      out.surfaces = std::move(groups);
    }
  } catch (const core::DecodingError&) {
    out.surfaces.reset();
  }
  if (const json* offset = member(value, "suggestedTouchOffset")) {
    out.suggestedTouchOffset = pointFromJson(*offset, "suggestedTouchOffset");
  }
  return out;
}

bool CandidateTilesResponse::isFullPageScroll() const {
  return scrollSurfaceType && base::lowercased(*scrollSurfaceType) == "fullpage";
}

TouchTargetTriangulationResponse TouchTargetTriangulationResponse::fromJson(const json& value) {
  requireObject(value, "result");
  TouchTargetTriangulationResponse out;
  if (const json* box = member(value, "consensusBbox")) out.consensusBbox = rectFromJson(*box, "consensusBbox");
  out.mode = optString(value, "mode");
  out.agreementScore = optDouble(value, "agreementScore").value_or(0);
  out.modelsResponding = optInt(value, "modelsResponding").value_or(0);
  out.contributingModels = optStrings(value, "contributingModels").value_or(std::vector<std::string>{});
  if (const json* results = member(value, "perModelResults")) {
    if (!results->is_array()) fail("perModelResults", "it isn't an array");
    for (const auto& result : *results) {
      requireObject(result, "perModelResults");
      TouchTargetPerModelResult vote;
      vote.label = reqString(result, "label");
      vote.ok = reqBool(result, "ok");
      vote.found = optBool(result, "found");
      if (const json* box = member(result, "bbox")) vote.bbox = rectFromJson(*box, "bbox");
      vote.confidence = optDouble(result, "confidence");
      vote.reasoning = optString(result, "reasoning");
      vote.error = optString(result, "error");
      out.perModelResults.push_back(std::move(vote));
    }
  }
  out.noConsensusReason = optString(value, "noConsensusReason");
  out.reasoning = optString(value, "reasoning");
  return out;
}

BoundingBoxResponse BoundingBoxResponse::fromJson(const json& value) {
  requireObject(value, "result");
  return BoundingBoxResponse{reqDouble(value, "x"),          reqDouble(value, "y"),
                             reqDouble(value, "width"),      reqDouble(value, "height"),
                             reqString(value, "confidence"), optString(value, "reasoning"),
                             optString(value, "userFacingReason")};
}

RegionOfInterestSelectionResponse RegionOfInterestSelectionResponse::fromJson(const json& value) {
  requireObject(value, "result");
  RegionOfInterestSelectionResponse out;
  out.roi = reqString(value, "roi");
  if (!core::fromRawValue<core::RegionOfInterest>(out.roi)) fail("roi", "\"" + out.roi + "\" is no screen region");
  out.confidence = reqDouble(value, "confidence");
  out.reasoning = optString(value, "reasoning");
  out.userFacingReason = optString(value, "userFacingReason");
  return out;
}

AIExtractionResponse AIExtractionResponse::fromJson(const json& value) {
  requireObject(value, "result");
  AIExtractionResponse out;
  const json& items = requireMember(value, "items");
  if (!items.is_array()) fail("items", "it isn't an array");
  for (const auto& item : items) {
    requireObject(item, "items");
    out.items.push_back(AIExtractedItem{reqInt(item, "tileId"), optString(item, "primaryText"),
                                        optString(item, "secondaryText"), optString(item, "itemType"),
                                        optString(item, "visualDescription")});
  }
  out.reasoning = optString(value, "reasoning");
  return out;
}

DragPairwiseComparisonResponse DragPairwiseComparisonResponse::fromJson(const json& value) {
  requireObject(value, "result");
  return {reqString(value, "winner"), optString(value, "reasoning"), optString(value, "userFacingReason")};
}

DirectionGuidanceResponse DirectionGuidanceResponse::fromJson(const json& value) {
  requireObject(value, "result");
  DirectionGuidanceResponse out;
  out.direction = reqString(value, "direction");
  out.scrollPlan = optStrings(value, "scrollPlan");
  out.reasoning = optString(value, "reasoning");
  out.currentStateDescription = optString(value, "currentStateDescription");
  out.currentValue = optString(value, "currentValue");
  out.userFacingReason = optString(value, "userFacingReason");
  out.rowsToTarget = optDouble(value, "rowsToTarget");
  out.giveUp = optBool(value, "giveUp");
  return out;
}

EnhanceInteractionResponse EnhanceInteractionResponse::fromJson(const json& value) {
  requireObject(value, "result");
  return {reqString(value, "improvedPrompt"), optString(value, "reasoning")};
}

GoalDecompositionResponse GoalDecompositionResponse::fromJson(const json& value) {
  requireObject(value, "result");
  GoalDecompositionResponse out;
  const json& goals = requireMember(value, "testGoals");
  if (!goals.is_array()) fail("testGoals", "it isn't an array");
  for (const auto& goal : goals) {
    requireObject(goal, "testGoals");
    out.testGoals.push_back(TestGoalDTO{reqString(goal, "name"), reqString(goal, "goalStatement"),
                                        optString(goal, "targetArtifact"), reqString(goal, "rationale"),
                                        optString(goal, "detailedDescription")});
  }
  out.suiteName = optString(value, "suiteName");
  out.sessionDirectives = optStrings(value, "sessionDirectives");
  out.userFacingReason = optString(value, "userFacingReason");
  return out;
}

// --- Answers written back -------------------------------------------------------------------
// The same keys the answers are read by; an absent optional value is left out.

namespace {
// A rectangle of an answer as the model gave it (a request's rectangle is sent as magnitudes).
json answerRect(const Rect& rect) { return json{{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}; }
}  // namespace

json CandidateTilesResponse::toJson() const {
  json out{{"description", description}, {"tileIds", tileIds}};
  putOptional(out, "thoughtProcess", thoughtProcess);
  putOptional(out, "scrollSurfaceType", scrollSurfaceType);
  putOptional(out, "searchType", searchType);
  putOptional(out, "searchTargets", searchTargets);
  if (suggestedTouchOffset) out["suggestedTouchOffset"] = inference::toJson(*suggestedTouchOffset);
  putOptional(out, "userFacingReason", userFacingReason);
  if (surfaces) {
    json groups = json::array();
    for (const auto& group : *surfaces) groups.push_back({{"label", group.label}, {"subTarget", group.subTarget}});
    out["surfaces"] = std::move(groups);
  }
  return out;
}

json TouchTargetTriangulationResponse::toJson() const {
  json votes = json::array();
  for (const auto& vote : perModelResults) {
    json one{{"label", vote.label}, {"ok", vote.ok}};
    putOptional(one, "found", vote.found);
    if (vote.bbox) one["bbox"] = answerRect(*vote.bbox);
    putOptional(one, "confidence", vote.confidence);
    putOptional(one, "reasoning", vote.reasoning);
    putOptional(one, "error", vote.error);
    votes.push_back(std::move(one));
  }
  json out{{"agreementScore", agreementScore},
           {"modelsResponding", modelsResponding},
           {"contributingModels", contributingModels},
           {"perModelResults", std::move(votes)}};
  if (consensusBbox) out["consensusBbox"] = answerRect(*consensusBbox);
  putOptional(out, "mode", mode);
  putOptional(out, "noConsensusReason", noConsensusReason);
  putOptional(out, "reasoning", reasoning);
  return out;
}

VisualCheckResponse VisualCheckResponse::fromJson(const json& value) {
  requireObject(value, "result");
  return {reqBool(value, "boolValue"), optString(value, "reasoning"), optString(value, "userFacingReason"),
          optString(value, "observedValue"), optBool(value, "inconclusive")};
}

json VisualCheckResponse::toJson() const {
  json out{{"boolValue", boolValue}};
  putOptional(out, "reasoning", reasoning);
  putOptional(out, "userFacingReason", userFacingReason);
  putOptional(out, "observedValue", observedValue);
  putOptional(out, "inconclusive", inconclusive);
  return out;
}

json BoundingBoxResponse::toJson() const {
  json out{{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"confidence", confidence}};
  putOptional(out, "reasoning", reasoning);
  putOptional(out, "userFacingReason", userFacingReason);
  return out;
}

json RegionOfInterestSelectionResponse::toJson() const {
  json out{{"roi", roi}, {"confidence", confidence}};
  putOptional(out, "reasoning", reasoning);
  putOptional(out, "userFacingReason", userFacingReason);
  return out;
}

json AIExtractionResponse::toJson() const {
  json list = json::array();
  for (const auto& item : items) {
    json one{{"tileId", item.tileId}};
    putOptional(one, "primaryText", item.primaryText);
    putOptional(one, "secondaryText", item.secondaryText);
    putOptional(one, "itemType", item.itemType);
    putOptional(one, "visualDescription", item.visualDescription);
    list.push_back(std::move(one));
  }
  json out{{"items", std::move(list)}};
  putOptional(out, "reasoning", reasoning);
  return out;
}

json DragPairwiseComparisonResponse::toJson() const {
  json out{{"winner", winner}};
  putOptional(out, "reasoning", reasoning);
  putOptional(out, "userFacingReason", userFacingReason);
  return out;
}

json DirectionGuidanceResponse::toJson() const {
  json out{{"direction", direction}};
  putOptional(out, "scrollPlan", scrollPlan);
  putOptional(out, "reasoning", reasoning);
  putOptional(out, "currentStateDescription", currentStateDescription);
  putOptional(out, "currentValue", currentValue);
  putOptional(out, "userFacingReason", userFacingReason);
  putOptional(out, "rowsToTarget", rowsToTarget);
  putOptional(out, "giveUp", giveUp);
  return out;
}

json EnhanceInteractionResponse::toJson() const {
  json out{{"improvedPrompt", improvedPrompt}};
  putOptional(out, "reasoning", reasoning);
  return out;
}

// --- Operations ----------------------------------------------------------------------------

VisualCheckResponse InferenceClient::visualCheck(const std::string& assertion,
                                                 const std::optional<std::string>& inventoryContext,
                                                 const vision::Image* screenshot, InferencePlatform platform,
                                                 bool reportValue, bool allowInconclusive, const Token& token) {
  static const std::string kExpected = "Expected VisualCheckResponse with boolValue";
  auto params = [&](const std::string& key) {
    json out{{"assertion", assertion}, {"imageS3Key", key}};
    putOptional(out, "inventoryContext", inventoryContext);
    if (reportValue) out["reportValue"] = true;
    if (allowInconclusive) out["allowInconclusive"] = true;
    return out;
  };
  json result = resultJson(performTypedPrompt(PromptType::visualCheck, platform, params, screenshot, kExpected, token));
  auto boolValue = result.is_object() ? result.find("boolValue") : result.end();
  if (!result.is_object() || boolValue == result.end() || !boolValue->is_boolean()) {
    throw InferenceError::invalidResponse(kExpected);
  }
  VisualCheckResponse out;
  out.boolValue = boolValue->get<bool>();
  out.reasoning = lenientString(result, "reasoning");
  if (auto observed = result.find("observedValue"); observed != result.end()) {
    if (observed->is_string()) {
      out.observedValue = observed->get<std::string>();
    } else if (observed->is_number_integer()) {
      out.observedValue = std::to_string(observed->get<std::int64_t>());
    } else if (observed->is_number_float()) {
      out.observedValue = base::formatJsonDouble(observed->get<double>());
    }
  }
  if (auto inconclusive = result.find("inconclusive"); inconclusive != result.end()) {
    if (inconclusive->is_boolean()) {
      out.inconclusive = inconclusive->get<bool>();
    } else if (inconclusive->is_string()) {
      out.inconclusive = base::lowercasedAscii(inconclusive->get<std::string>()) == "true";
    }
  }
  return out;
}

CandidateTilesResponse InferenceClient::itemIdentification(const std::string& description, const std::string& variant,
                                                           std::optional<std::int64_t> parentTileId,
                                                           const vision::Image* screenshot, InferencePlatform platform,
                                                           const Token& token) {
  auto params = [&](const std::string& key) {
    json out{{"description", description}, {"variant", variant}, {"imageS3Key", key}};
    putOptional(out, "parentTileId", parentTileId);
    return out;
  };
  return CandidateTilesResponse::fromJson(
      resultJson(performTypedPrompt(PromptType::itemIdentification, platform, params, screenshot, kNoResult, token)));
}

RegionOfInterestSelectionResponse InferenceClient::regionOfInterestSelection(const std::string& description,
                                                                             const vision::Image& screenshot,
                                                                             InferencePlatform platform,
                                                                             core::RegionOfInterest currentRegion,
                                                                             const Token& token) {
  auto params = [&](const std::string& key) {
    return json{{"description", description}, {"currentROI", core::rawValue(currentRegion)}, {"imageS3Key", key}};
  };
  return RegionOfInterestSelectionResponse::fromJson(resultJson(
      performTypedPrompt(PromptType::regionOfInterestSelection, platform, params, &screenshot, kNoResult, token)));
}

TouchTargetTriangulationResponse InferenceClient::touchTargetTriangulation(const std::string& description,
                                                                           const vision::Image& screenshot,
                                                                           InferencePlatform platform,
                                                                           const Token& token) {
  auto params = [&](const std::string& key) { return json{{"description", description}, {"imageS3Key", key}}; };
  return TouchTargetTriangulationResponse::fromJson(resultJson(
      performTypedPrompt(PromptType::touchTargetTriangulation, platform, params, &screenshot, kNoResult, token)));
}

CandidateTilesResponse InferenceClient::listIdentificationV2ScrollSelection(
    const std::string& listDescription, const std::string& direction, const std::string& until,
    const std::vector<std::int64_t>& availableTileIds, const Rect& hint, const std::string& tileMetadata,
    const vision::Image* screenshot, InferencePlatform platform, const Token& token) {
  auto params = [&](const std::string& key) {
    json out{{"listDescription", listDescription}, {"direction", direction},   {"availableTileIds", availableTileIds},
             {"hintBBox", toJson(hint)},           {"tileMetadata", tileMetadata}, {"imageS3Key", key}};
    if (!base::trimmed(until).empty()) out["until"] = until;
    return out;
  };
  return CandidateTilesResponse::fromJson(
      resultJson(performTypedPrompt(PromptType::listIdentificationV2, platform, params, screenshot, kNoResult, token)));
}

CandidateTilesResponse InferenceClient::listIdentificationV2CollectionDetection(
    const std::string& reference, const std::vector<std::int64_t>& availableTileIds, const std::string& tileMetadata,
    const vision::Image* screenshot, InferencePlatform platform, const Token& token) {
  auto params = [&](const std::string& key) {
    return json{{"reference", reference},
                {"availableTileIds", availableTileIds},
                {"tileMetadata", tileMetadata},
                {"imageS3Key", key}};
  };
  return CandidateTilesResponse::fromJson(
      resultJson(performTypedPrompt(PromptType::listIdentificationV2, platform, params, screenshot, kNoResult, token)));
}

BoundingBoxResponse InferenceClient::boundingBoxLocalization(const std::string& what,
                                                             const std::optional<std::string>& locationHint,
                                                             const std::optional<std::string>& regionOfInterest,
                                                             const std::optional<Rect>& roiBounds,
                                                             const vision::Image* screenshot,
                                                             InferencePlatform platform, const Token& token) {
  auto params = [&](const std::string& key) {
    json out{{"what", what}, {"imageS3Key", key}};
    putOptional(out, "locationHint", locationHint);
    putOptional(out, "regionOfInterest", regionOfInterest);
    if (roiBounds) out["roiBounds"] = toJson(*roiBounds);
    return out;
  };
  return BoundingBoxResponse::fromJson(resultJson(
      performTypedPrompt(PromptType::boundingBoxLocalization, platform, params, screenshot, kNoResult, token)));
}

AIExtractionResponse InferenceClient::collectionItemExtraction(const std::string& listDescription,
                                                               const std::vector<std::int64_t>& availableTileIds,
                                                               const std::string& tileMetadata,
                                                               const vision::Image* screenshot,
                                                               InferencePlatform platform, const Token& token) {
  auto params = [&](const std::string& key) {
    return json{{"listDescription", listDescription},
                {"availableTileIds", availableTileIds},
                {"tileMetadata", tileMetadata},
                {"imageS3Key", key}};
  };
  return AIExtractionResponse::fromJson(resultJson(
      performTypedPrompt(PromptType::collectionItemExtraction, platform, params, screenshot, kNoResult, token)));
}

DragPairwiseComparisonResponse InferenceClient::dragTournamentComparison(const std::string& target, Point candidateA,
                                                                         Point candidateB, const vision::Image& image,
                                                                         InferencePlatform platform,
                                                                         const Token& token) {
  auto params = [&](const std::string& key) {
    return json{{"target", target},
                {"mode", "comparison"},
                {"candidateA", toJson(candidateA)},
                {"candidateB", toJson(candidateB)},
                {"imageS3Key", key}};
  };
  return DragPairwiseComparisonResponse::fromJson(
      resultJson(performTypedPrompt(PromptType::dragTournament, platform, params, &image, kNoResult, token)));
}

DragPairwiseComparisonResponse InferenceClient::dragTournamentValidation(const std::string& target, Point candidate,
                                                                         const vision::Image& image,
                                                                         InferencePlatform platform,
                                                                         const Token& token) {
  auto params = [&](const std::string& key) {
    return json{{"target", target}, {"mode", "validation"}, {"candidate", toJson(candidate)}, {"imageS3Key", key}};
  };
  return DragPairwiseComparisonResponse::fromJson(
      resultJson(performTypedPrompt(PromptType::dragTournament, platform, params, &image, kNoResult, token)));
}

CandidateTilesResponse InferenceClient::dragBrainTargetResolution(const std::string& toDescription,
                                                                  const std::vector<std::int64_t>& availableTileIds,
                                                                  const std::optional<Point>& currentHandlePosition,
                                                                  const std::optional<Rect>& trackBounds,
                                                                  const vision::Image& image,
                                                                  InferencePlatform platform, const Token& token) {
  auto params = [&](const std::string& key) {
    json out{{"mode", "targetResolution"},
             {"toDescription", toDescription},
             {"availableTileIds", availableTileIds},
             {"imageS3Key", key}};
    if (currentHandlePosition) out["currentHandlePosition"] = toJson(*currentHandlePosition);
    if (trackBounds) out["trackBounds"] = toJson(*trackBounds);
    return out;
  };
  return CandidateTilesResponse::fromJson(
      resultJson(performTypedPrompt(PromptType::dragBrain, platform, params, &image, kNoResult, token)));
}

DirectionGuidanceResponse InferenceClient::dragBrainDirectionGuidance(
    const std::string& until, const std::string& whatDescription, Point handlePosition,
    const std::vector<std::map<std::string, std::string>>& dragHistory, const vision::Image& image,
    InferencePlatform platform, const Token& token) {
  auto params = [&](const std::string& key) {
    json history = json::array();
    for (const auto& step : dragHistory) history.push_back(json(step));
    json out{{"mode", "directionGuidance"},
             {"until", until},
             {"dragHistory", history},
             {"imageS3Key", key},
             {"handlePosition", toJson(handlePosition)}};
    if (!whatDescription.empty()) out["whatDescription"] = whatDescription;
    return out;
  };
  return DirectionGuidanceResponse::fromJson(
      resultJson(performTypedPrompt(PromptType::dragBrain, platform, params, &image, kNoResult, token)));
}

GoalDecompositionResponse InferenceClient::goalDecomposition(
    const std::string& userPrompt, const std::optional<std::string>& suiteName, std::optional<std::int64_t> maxGoals,
    InferencePlatform platform, const std::optional<std::string>& bundleId,
    const std::optional<std::vector<ExistingTestDTO>>& existingTests, const Token& token) {
  json params{{"userPrompt", userPrompt}, {"platform", rawValue(platform)}};
  putOptional(params, "suiteName", suiteName);
  putOptional(params, "maxGoals", maxGoals);
  putOptional(params, "bundleId", bundleId);
  if (existingTests) {
    params["existingTests"] = json::array();
    for (const auto& test : *existingTests) params["existingTests"].push_back(toJson(test));
  }
  return GoalDecompositionResponse::fromJson(
      resultJson(performAuthoringPrompt(PromptType::goalDecomposition, platform, params, token)));
}

DistillAuthoredTestResponse InferenceClient::distillAuthoredTest(const std::string& goalStatement,
                                                                const std::optional<std::string>& goalDetailedDescription,
                                                                InferencePlatform platform, bool goalReached,
                                                                const std::vector<DistillStepDTO>& committedSteps,
                                                                const Token& token) {
  json steps = json::array();
  for (const auto& step : committedSteps) steps.push_back(toJson(step));
  json params{{"goalStatement", goalStatement},
              {"platform", rawValue(platform)},
              {"goalReached", goalReached},
              {"committedSteps", steps}};
  putOptional(params, "goalDetailedDescription", goalDetailedDescription);
  return DistillAuthoredTestResponse::fromJson(
      resultJson(performAuthoringPrompt(PromptType::distillAuthoredTest, platform, params, token)));
}

ExtractSessionUDIsResponse InferenceClient::extractSessionUDIs(InferencePlatform platform,
                                                               const std::vector<SessionTestDTO>& tests,
                                                               const Token& token) {
  json list = json::array();
  for (const auto& test : tests) list.push_back(toJson(test));
  json params{{"platform", rawValue(platform)}, {"tests", list}};
  return ExtractSessionUDIsResponse::fromJson(
      resultJson(performAuthoringPrompt(PromptType::extractSessionUDIs, platform, params, token)));
}

EnhanceInteractionResponse InferenceClient::enhanceInteraction(
    const std::string& interactionType, const std::optional<std::string>& builtInCommand,
    const std::string& currentPrompt, InferencePlatform platform,
    const std::optional<std::vector<SurroundingStepDTO>>& surroundingSteps, const Token& token) {
  json params{{"interactionType", interactionType}, {"currentPrompt", currentPrompt}, {"platform", rawValue(platform)}};
  putOptional(params, "builtInCommand", builtInCommand);
  if (surroundingSteps) {
    params["surroundingSteps"] = json::array();
    for (const auto& step : *surroundingSteps) params["surroundingSteps"].push_back(toJson(step));
  }
  return EnhanceInteractionResponse::fromJson(
      resultJson(performAuthoringPrompt(PromptType::enhanceInteraction, platform, params, token)));
}

}  // namespace quarnel::inference
