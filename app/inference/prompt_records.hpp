// The parameters and answer records of the prompts the client sends with a typed operation.
// Answers are read by each record's own rules; where a rule is lenient it says so.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/any_codable.hpp"

namespace quarnel::inference {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Origin and size; a negative size is sent as its magnitude.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// One scrollable surface of a multi-surface answer.
struct ScrollSurfaceGroup {
  std::string label;
  std::string subTarget;
  bool operator==(const ScrollSurfaceGroup&) const = default;
};

struct CandidateTilesResponse {
  std::string description;
  // From "tileIds", else a single "tileId", else empty; never an error.
  std::vector<std::int64_t> tileIds;
  std::optional<std::string> thoughtProcess, scrollSurfaceType, searchType, userFacingReason;
  // A value that is no array of strings counts as absent.
  std::optional<std::vector<std::string>> searchTargets;
  // A value that is no array of valid groups (one bad group is enough) counts as absent.
  std::optional<std::vector<ScrollSurfaceGroup>> surfaces;
  std::optional<Point> suggestedTouchOffset;  // malformed fails the decoding
  // The answer names the whole page as the list: `scrollSurfaceType` is "fullpage" in any
  // letter case.
  bool isFullPageScroll() const;
  bool operator==(const CandidateTilesResponse&) const = default;
  static CandidateTilesResponse fromJson(const nlohmann::json& json);
  // Writes `tileIds`, never the single `tileId` an answer may have given.
  nlohmann::json toJson() const;
};

// One model's vote in a triangulation; `label` and `ok` are required.
struct TouchTargetPerModelResult {
  std::string label;
  bool ok = false;
  std::optional<bool> found;
  std::optional<Rect> bbox;
  std::optional<double> confidence;
  std::optional<std::string> reasoning, error;
  bool operator==(const TouchTargetPerModelResult&) const = default;
};

struct TouchTargetTriangulationResponse {
  std::optional<Rect> consensusBbox;
  std::optional<std::string> mode;
  double agreementScore = 0;
  std::int64_t modelsResponding = 0;
  std::vector<std::string> contributingModels;
  // A vote that does not decode fails the whole answer.
  std::vector<TouchTargetPerModelResult> perModelResults;
  std::optional<std::string> noConsensusReason, reasoning;
  bool operator==(const TouchTargetTriangulationResponse&) const = default;
  static TouchTargetTriangulationResponse fromJson(const nlohmann::json& json);
  // The four defaulted fields are always written.
  nlohmann::json toJson() const;
};

// The inference client builds a "visualCheck" answer field by field, with its own tolerance;
// fromJson reads the record by its key list, strictly.
struct VisualCheckResponse {
  bool boolValue = false;
  std::optional<std::string> reasoning, userFacingReason, observedValue;
  std::optional<bool> inconclusive;
  bool operator==(const VisualCheckResponse&) const = default;
  static VisualCheckResponse fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct BoundingBoxResponse {
  double x = 0, y = 0, width = 0, height = 0;
  std::string confidence;
  std::optional<std::string> reasoning, userFacingReason;
  bool operator==(const BoundingBoxResponse&) const = default;
  static BoundingBoxResponse fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct RegionOfInterestSelectionResponse {
  std::string roi;  // a RegionOfInterest raw value; any other text fails the decoding
  double confidence = 0;
  std::optional<std::string> reasoning, userFacingReason;
  bool operator==(const RegionOfInterestSelectionResponse&) const = default;
  static RegionOfInterestSelectionResponse fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct AIExtractedItem {
  std::int64_t tileId = 0;
  std::optional<std::string> primaryText, secondaryText, itemType, visualDescription;
  bool operator==(const AIExtractedItem&) const = default;
};
struct AIExtractionResponse {
  std::vector<AIExtractedItem> items;
  std::optional<std::string> reasoning;
  bool operator==(const AIExtractionResponse&) const = default;
  static AIExtractionResponse fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct DragPairwiseComparisonResponse {
  std::string winner;
  std::optional<std::string> reasoning, userFacingReason;
  bool operator==(const DragPairwiseComparisonResponse&) const = default;
  static DragPairwiseComparisonResponse fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct DirectionGuidanceResponse {
  std::string direction;
  std::optional<std::vector<std::string>> scrollPlan;
  std::optional<std::string> reasoning, currentStateDescription, currentValue, userFacingReason;
  std::optional<double> rowsToTarget;  // models answer fractions of a row too
  std::optional<bool> giveUp;
  bool operator==(const DirectionGuidanceResponse&) const = default;
  static DirectionGuidanceResponse fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

struct EnhanceInteractionResponse {
  std::string improvedPrompt;
  std::optional<std::string> reasoning;
  bool operator==(const EnhanceInteractionResponse&) const = default;
  static EnhanceInteractionResponse fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

// Authoring records, encoded only.
struct AuthoredStepDTO {
  std::int64_t position = 0;
  std::string interactionType;
  std::string prompt;
};
struct ExistingTestDTO {
  std::string id;
  std::string name;
  std::vector<std::string> stepSummaries;
  std::optional<std::vector<AuthoredStepDTO>> fullStepBodies;
};
struct ExistingUDIDTO {
  std::string name;
  std::vector<std::string> parameterNames;
  std::vector<std::string> stepSummaries;
};

struct TestGoalDTO {
  std::string name;
  std::string goalStatement;
  std::optional<std::string> targetArtifact;
  std::string rationale;
  std::optional<std::string> detailedDescription;
};
struct GoalDecompositionResponse {
  std::vector<TestGoalDTO> testGoals;
  std::optional<std::string> suiteName;
  std::optional<std::vector<std::string>> sessionDirectives;
  std::optional<std::string> userFacingReason;
  static GoalDecompositionResponse fromJson(const nlohmann::json& json);
};

// One step of an authored test; `index` counts every step of the test from 0.
struct DistillStepDTO {
  std::int64_t index = 0;
  std::string interactionType;
  std::string prompt;
};
struct DistillRewriteDTO {
  std::int64_t index = 0;
  std::string op;
  std::optional<std::string> transientFragment, stableFragment;
};
struct DistillAuthoredTestResponse {
  std::vector<std::int64_t> keepIndices;
  std::optional<std::map<std::string, std::string>> dropReasons;  // decimal index -> reason
  std::optional<std::vector<DistillRewriteDTO>> rewrites;
  std::optional<std::string> userFacingReason;
  static DistillAuthoredTestResponse fromJson(const nlohmann::json& json);
};

struct SessionTestDTO {
  std::string name;
  std::vector<DistillStepDTO> steps;
};
struct UDIOccurrenceDTO {
  std::string testName;
  std::int64_t fromIndex = 0;
  std::int64_t toIndex = 0;
};
struct ProposedUDIDTO {
  std::string name;
  std::vector<UDIOccurrenceDTO> occurrences;
  std::optional<std::string> rationale;
};
struct ExtractSessionUDIsResponse {
  std::vector<ProposedUDIDTO> udis;
  static ExtractSessionUDIsResponse fromJson(const nlohmann::json& json);
};

// One other step of a test, as the healing planner and the step-prompt enhancer see it.
struct SurroundingStepDTO {
  std::int64_t position = 0;  // counted from 1
  std::string relation;       // "previous" or "upcoming"
  std::string interactionType;
  std::string title;
  std::string prompt;
  std::string status;        // "succeeded", "warning", "failed" or "pending"
};

nlohmann::json toJson(const Point& point);
nlohmann::json toJson(const Rect& rect);  // magnitudes for width and height
nlohmann::json toJson(const AuthoredStepDTO& step);
nlohmann::json toJson(const ExistingTestDTO& test);
nlohmann::json toJson(const ExistingUDIDTO& udi);
nlohmann::json toJson(const SurroundingStepDTO& step);
nlohmann::json toJson(const DistillStepDTO& step);
nlohmann::json toJson(const SessionTestDTO& test);

}  // namespace quarnel::inference
