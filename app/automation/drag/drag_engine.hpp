// The drag step: a drag between two points written into the step, or an automatic drag that
// finds the described handle on the live screen (two parallel localisation requests a pass, at
// most two passes), lets an elimination tournament of pairwise AI comparisons and a solo
// validation pick the real handle, resolves the target through the drag brain and drags once
// or, with an UNTIL condition, step by step until the condition holds. Progress goes to the
// engine's currentAction and lastAnalysisResult, pictures to lastVisionMap and the tournament
// fields.
//
// Runs on the engine's strand (a worker), blocking while screenshots, AI requests, input and
// pauses are in progress; the only parallel work is the pair of localisation requests of a
// pass. Every pause goes through the engine's clock.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/drag_records.hpp"
#include "base/cancellation.hpp"
#include "core/target_platform.hpp"

namespace quarnel::inference {
class InferenceClient;
enum class InferencePlatform;
}
namespace quarnel::model {
class DragInteraction;
}
namespace quarnel::vision {
struct Image;
}

namespace quarnel::automation {

class EngineContext;

// The platform the drag road's prompts name: the current one, iOS when none is wired.
inference::InferencePlatform inferencePlatform(const std::function<core::TargetPlatform()>& current);

class DragEngine {
 public:
  struct Dependencies {
    std::shared_ptr<inference::InferenceClient> inference;  // none: every request fails
    std::function<core::TargetPlatform()> currentPlatform;  // iOS when empty
    // Whether the Escape key is held down now (the emergency stop); never when empty.
    std::function<bool()> escapeHeld;
  };

  DragEngine(EngineContext& engine, Dependencies dependencies);

  // True when the step passed, false when it failed (with its texts); throws the injector's
  // and the active target's errors.
  bool executeDragStep(const model::DragInteraction& step, const base::CancellationToken& token = {});
  bool performHardcodedDrag(const model::DragInteraction& step, const base::CancellationToken& token = {});
  bool performAutoDrag(const model::DragInteraction& step, const base::CancellationToken& token = {});
  bool resolveDragTarget(const model::DragInteraction& step, const base::NormalizedPoint& handle,
                         const base::CancellationToken& token = {});

  // --- Target places ---------------------------------------------------------------------------
  // One box request for `what` on the current screen, asked as a handle's candidate is (with
  // retries of a transient failure): the box, or nothing. Nothing also when the AI found none
  // (its reason then becomes the step's) or could not be asked (the reason is kept for the step).
  std::optional<base::NormalizedRect> locateBox(const std::string& what, const base::CancellationToken& token = {});

  // --- Candidate passes ------------------------------------------------------------------------
  struct CandidateRequest {
    std::shared_ptr<const vision::Image> searchImage;
    std::string what;
    std::optional<std::string> locationHint;
    std::optional<std::string> regionName;               // none for the whole screen
    std::optional<base::NormalizedRect> regionBounds;    // none for the whole screen
  };
  // One pass: two requests in parallel; the usable candidates in the order they arrived.
  std::vector<HandleCandidate> generateCandidateRound(int pass, const CandidateRequest& request,
                                                      const base::CancellationToken& token = {});
  // Left and top edges inside, right and bottom edges outside; order kept.
  static std::vector<HandleCandidate> filterCandidatesToRegion(const std::vector<HandleCandidate>& candidates,
                                                               const base::NormalizedRect& region);

  // --- Tournament ------------------------------------------------------------------------------
  struct Verdict {
    PairwiseResult result = PairwiseResult::neither;  // for a validation: winnerA means valid
    std::optional<std::string> reasoning;             // none when no result text was written
    std::shared_ptr<const vision::Image> image;
  };
  std::pair<std::optional<HandleCandidate>, TournamentDebugInfo> runSequentialTournament(
      const std::vector<HandleCandidate>& candidates, const vision::Image& screenshot, const std::string& what,
      const std::vector<NamedColor>& palette, TournamentDebugInfo info, const base::CancellationToken& token = {});
  Verdict compareHandleCandidates(const HandleCandidate& a, const HandleCandidate& b, const vision::Image& screenshot,
                                  const std::string& what, const std::vector<NamedColor>& palette,
                                  const base::CancellationToken& token = {});
  Verdict validateSoloCandidate(const HandleCandidate& candidate, const vision::Image& screenshot,
                                const std::string& what, const std::vector<NamedColor>& palette,
                                const base::CancellationToken& token = {});
  // The report as lastAnalysisResult and tournamentDebugText, the labelled match and validation
  // images and a fresh candidates overview.
  void publishTournamentProgress(const TournamentDebugInfo& info, const vision::Image& screenshot);

  // --- Drag until ----------------------------------------------------------------------------
  // True when the condition was met, false when the loop gave up; throws the injector's errors.
  bool dragUntil(const std::string& until, const std::string& what, core::RegionOfInterest region,
                 const base::NormalizedPoint& handle, const base::NormalizedPoint& target,
                 const base::CancellationToken& token = {});
  // The start of the older of the two newest entries when both read the same non-empty value.
  static std::optional<base::NormalizedPoint> findReanchorPoint(const std::vector<DragHistoryEntry>& history,
                                                                int window = 1);

  static constexpr int kMaxPasses = 2;
  static constexpr int kRequestsPerPass = 2;
  static constexpr int kMaxAttempts = 3;
  static constexpr int kMaxIterations = 15;
  static constexpr int kMaxReanchors = 3;
  static constexpr std::size_t kMaxHistory = 6;
  static constexpr double kSettleTimeout = 1.8;
  static constexpr double kAtTargetTolerance = 0.01;

 private:
  bool stopRequested(const base::CancellationToken& token) const;
  // Validates the injector, drags, and tells the direct stream; coordinates that are not
  // numbers never reach the device.
  void inject(const base::NormalizedPoint& from, const base::NormalizedPoint& to, double duration);

  // The candidates overview of the last publication: a tournament publishes the same
  // candidates on the same screenshot after every match.
  std::shared_ptr<const vision::Image> candidatesOverview(const std::vector<HandleCandidate>& candidates,
                                                          const vision::Image& screenshot);

  EngineContext& engine_;
  Dependencies dependencies_;
  std::vector<HandleCandidate> overviewCandidates_;
  const vision::Image* overviewScreenshot_ = nullptr;
  std::shared_ptr<const vision::Image> overview_;
};

}  // namespace quarnel::automation
