// The AI call wrappers: each request the engine's roads send to the inference service, repeated
// on a transient failure, with its account handed to the engine (its lastAnalysisResult). One
// exists per engine, made with it; the tap road receives it, and the other roads reach it as the
// engine context's aiRequests(). Engine strand only; the inference client runs each request on
// its own executor meanwhile.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/inference/prompt_records.hpp"
#include "base/cancellation.hpp"
#include "base/clock.hpp"
#include "base/executor.hpp"
#include "core/step_vocabulary.hpp"

namespace quarnel::inference {
class InferenceClient;
class InferenceMetaTracker;
}  // namespace quarnel::inference
namespace quarnel::vision {
struct GridTile;
struct Image;
}  // namespace quarnel::vision

namespace quarnel::automation {

struct StepBookkeeping;  // internal/step_bookkeeping.hpp

class AIRequests {
 public:
  // What the wrappers work with; the engine hands in its own, which outlive them.
  struct Collaborators {
    std::shared_ptr<inference::InferenceClient> inference;  // every call fails at once without one
    // The provider of the newest answer; "AI" without.
    std::shared_ptr<inference::InferenceMetaTracker> metaTracker;
    base::Clock& clock;                                     // the pauses between attempts
    std::function<core::TargetPlatform()> currentPlatform;  // iOS when empty
    std::function<void(std::string)> report;                // each call's account, or "Error: " and why
    StepBookkeeping& bookkeeping;                           // why the AI could not be asked
  };

  explicit AIRequests(Collaborators collaborators);
  AIRequests(const AIRequests&) = delete;
  AIRequests& operator=(const AIRequests&) = delete;

  // Each repeats a transient failure (at most kMaxAttempts attempts, pausing 1 s then 2 s on the
  // clock), reports its account and returns the answer, or nothing with "Error: " and the
  // description. Never throws.
  std::optional<inference::CandidateTilesResponse> requestItemIdentificationMultiTile(
      const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
      const base::CancellationToken& token = {});
  std::optional<inference::CandidateTilesResponse> requestItemIdentificationSingleTile(
      const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
      const base::CancellationToken& token = {});
  std::optional<inference::CandidateTilesResponse> requestSubTileIdentification(
      const std::string& label, const std::string& target, const vision::GridTile& parent, const vision::Image& grid,
      bool isAndroid, const base::CancellationToken& token = {});
  std::optional<inference::CandidateTilesResponse> requestScrollSelection(
      const std::string& label, const std::string& listDescription, const std::string& direction,
      const std::string& until, const std::vector<std::int64_t>& availableTileIds, const inference::Rect& hint,
      const std::string& tileMetadata, const vision::Image& image, bool isAndroid,
      const base::CancellationToken& token = {});
  std::optional<inference::VisualCheckResponse> requestVisualCheck(const std::string& label,
                                                                  const std::string& assertion,
                                                                  const vision::Image& image, bool isAndroid,
                                                                  const base::CancellationToken& token = {});
  std::optional<inference::TouchTargetTriangulationResponse> requestTouchTargetTriangulation(
      const std::string& label, const std::string& description, const vision::Image& image, bool isAndroid,
      const base::CancellationToken& token = {});
  std::optional<std::pair<std::vector<inference::AIExtractedItem>, std::optional<std::string>>>
  requestCollectionItemExtraction(const std::string& label, const std::string& listDescription,
                                  const std::vector<std::int64_t>& availableTileIds, const std::string& tileMetadata,
                                  const vision::Image& image, bool isAndroid,
                                  const base::CancellationToken& token = {});
  std::optional<inference::RegionOfInterestSelectionResponse> requestRegionOfInterestSelection(
      const std::string& label, const std::string& description, core::RegionOfInterest currentRegion,
      const vision::Image& image, bool isAndroid, const base::CancellationToken& token = {});
  std::optional<inference::CandidateTilesResponse> requestCollectionDetection(
      const std::string& label, const std::string& reference, const std::vector<std::int64_t>& availableTileIds,
      const std::string& tileMetadata, const vision::Image& image, bool isAndroid,
      const base::CancellationToken& token = {});
  // The scroll brain's "scrollBrain" request for the current target's platform; the account
  // names the answer's direction and plan as received.
  std::optional<inference::DirectionGuidanceResponse> requestScrollBrainGuidance(
      const std::string& label, const std::function<nlohmann::json(const std::string& imageKey)>& params,
      const vision::Image& listImage, const base::CancellationToken& token = {});

  // Whether the current target is an Android one (iOS when no platform source was given).
  bool targetIsAndroid() const;
  // The provider of the newest answer in upper case ("GEMINI"), or "AI" when none is known.
  std::string sourceTag() const;
  // Keeps the reason of a request that failed for good (StepBookkeeping::aiUnavailableReason).
  void noteUnavailable(const std::exception& error);
  // ", suggestedTouchOffset: (0.5, 1.0)", or empty without an offset.
  static std::string suggestedTouchOffsetText(const inference::CandidateTilesResponse& response);
  // "Description: …, Tiles: [4, 7]…, Thought process: …", the tiles in the answer's order: how
  // every tile request reports its answer after its label.
  static std::string tilesAccount(const inference::CandidateTilesResponse& answer);
  static constexpr int kMaxAttempts = 3;

 private:
  template <class Answer>
  std::optional<Answer> withRetries(const std::function<Answer()>& call, const base::CancellationToken& token,
                                    const std::function<std::string(const Answer&)>& describe,
                                    const std::string& label);

  Collaborators with_;
};

}  // namespace quarnel::automation
