// The tap road: from a described target to one tapped point (capture, the tile grid, the
// on-device text match, the automatic region of interest, triangulation, AI tile
// identification, refinement and dispatch), the memory road that replays a remembered point,
// and repeat-until tapping. One exists per engine, made with it; it works through the engine
// context it is given (its screenshots and regions, tile grid and injector) and the
// collaborators handed to it (the AI call wrappers among them), and keeps the one state of its
// own, the triangulation hint of the tap being resolved. Callers reach it as the command
// center's tap(). Engine strand only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/automation/engine_context.hpp"

namespace quarnel::automation {

struct TriangulationHint;     // tap_triangulation.hpp
struct TriangulationOutcome;  // tap_triangulation.hpp
struct TapTextMatch;          // tap_text_match.hpp

class TapRoad {
 public:
  // What the road works with beside the engine's fields and screenshots; the engine hands in its
  // own, which outlive the road.
  struct Collaborators {
    AIRequests& ai;                              // every request to the AI service
    VisualBrainService& memory;                  // remembered taps
    TapMemoryValidation& recheck;                // the background re-check of remembered taps
    vision::VisionService& vision;               // text, contours and pictures of the analysis image
    const vision::OCRContourFilter& textFilter;  // the tiles that carry the target's text
    RunRecorder& recorder;                       // replays from memory
    EngineInbox& inbox;                          // re-check verdicts, drained between repeat rounds
    base::Clock& clock;                          // every pause
    // Told the time of every dispatched tap while the frame stream is bound to the target
    // directly; nothing to tell when empty.
    std::function<void(base::Date)> noteDirectInput;
    const platform::DelayConfiguration* delays = nullptr;  // the pause before a sub-region request
    std::function<bool()> stopKeyHeld;                      // never when empty
  };

  TapRoad(EngineContext& engine, Collaborators collaborators);
  ~TapRoad();
  TapRoad(const TapRoad&) = delete;
  TapRoad& operator=(const TapRoad&) = delete;

  // --- Resolution -------------------------------------------------------------------------------
  // From a described target to one tapped point: capture, tile grid, text match, triangulation,
  // AI tile identification, refinement, final point and dispatch. True when a tap was sent;
  // throws the engine's infrastructure errors (and the cancellation error when cancelled
  // before it starts), every other failure is false.
  bool analyzeTapTarget(const std::string& target, core::RegionOfInterest regionOfInterest, int tapCount,
                        bool recordToMemory, bool useSegmentation, const base::CancellationToken& token = {});
  // The stages over the grid in lastVisionMap; `screenshot` is the full capture, `analysisImage`
  // the region-masked one, let go before a tap on a target the grid found (only the AI's search
  // for one reads it).
  bool resolveTapTarget(const std::string& target, int tapCount, bool recordToMemory,
                        core::RegionOfInterest regionOfInterest, const ImagePtr& screenshot,
                        ImagePtr analysisImage, const base::CancellationToken& token = {});
  // Drops the container tiles of lastVisionMap (see filterContainerTiles) when a grid image of
  // the rest can be composed, and says so in currentAction; otherwise leaves the grid.
  void filterContainersOfVisionMap();
  // The OCR filter over lastVisionMap with the target's match text (see tapMatchText); an
  // exact match is named in lastAnalysisResult. Candidates are the filtered tiles when a grid
  // image of them can be composed, else the whole map; nothing without a map.
  TapTextMatch matchTapTargetText(const std::string& target);
  // On a crowded grid (more than kAutoRegionMinimumTiles tiles) of an `all` or `content` step,
  // asks the AI for a narrower region and keeps the tiles inside it when the answer is confident
  // and leaves enough of them. Never fails.
  void applyAutoRegionOfInterest(const std::string& target, core::RegionOfInterest regionOfInterest,
                                 const ImagePtr& screenshot, const base::CancellationToken& token = {});
  static constexpr std::size_t kAutoRegionMinimumTiles = 15;

  // One multi-model localisation of the target; never throws.
  TriangulationOutcome triangulateTouchTarget(const std::string& prompt, const vision::Image& screenshot,
                                              const base::NormalizedRect& focus,
                                              const base::CancellationToken& token = {});
  const TriangulationHint& triangulationHint() const { return *triangulationHint_; }
  void clearTriangulationHint();
  // The grid's pick confirmed, or replaced by a tile on the point fused from the grid's vote and
  // the models' box centres.
  std::pair<vision::GridTile, std::optional<base::NormalizedPoint>> verifyTileWithTriangulation(
      const vision::GridTile& tile, std::optional<base::NormalizedPoint> offset);
  // A tile on the consensus box when the grid gave none; nothing without a hint or a template.
  std::optional<vision::GridTile> triangulationFallbackTile(const vision::GridTile* source);

  // The AI picks the tile among `candidates` (wide pass, then narrowed when it names several)
  // and the pick is refined and tapped.
  bool identifyAndTapTile(const TriangulationOutcome& triangulation, const TileMap& candidates,
                          const std::string& target, int tapCount, bool recordToMemory, const ImagePtr& screenshot,
                          const base::CancellationToken& token = {});
  void reportUnmatchedTileIds(const std::string& pass, const std::vector<std::int64_t>& returned,
                              const std::vector<std::int64_t>& candidates);

  // Looks inside a chosen tile (text match, the AI's offset, or a "subTile" request) level by
  // level, then taps the tile it ends on.
  bool refineAndTapRegion(const vision::GridTile& tile, const std::vector<vision::GridTile>& universe,
                          const std::string& target, int tapCount, bool recordToMemory,
                          std::optional<base::NormalizedPoint> offset, const ImagePtr& screenshot,
                          const base::CancellationToken& token = {});
  // The point inside the tile (a segmentation region, the target's words, its text span, the
  // whole tile, or the offset snapped to a sub-element), then the dispatch with a fresh capture.
  bool tapInTile(const vision::GridTile& tile, const std::string& target, int tapCount, bool recordToMemory,
                 std::optional<base::NormalizedPoint> offset, const base::CancellationToken& token = {});
  std::optional<vision::ColorRegion> segmentationRegionForTile(const vision::GridTile& tile) const;

  // --- Dispatch ---------------------------------------------------------------------------------
  // The last phase of a resolved tap: unless the screen under the tile changed since the
  // analysis and settled that way (false, an abort text, nothing tapped), validates the
  // injector and taps the centre of `tapRect` `tapCount` times, records the tap into visual
  // memory when asked, queues its re-check and lets the screen settle. Throws
  // AutomationError::evaluationUnavailable without a capture or for a tap rectangle that is
  // not finite; the injector's errors pass through.
  bool dispatchTap(const vision::GridTile& tile, const base::NormalizedRect& tapRect, const std::string& target,
                   int tapCount, bool recordToMemory, ImagePtr preDispatchCapture,
                   const base::CancellationToken& token = {});

  // --- Memory road ------------------------------------------------------------------------------
  // A remembered tap that still fits the screen: its point, with a re-check queued unless it was
  // validated; a record that no longer fits is forgotten. Nothing without a match.
  std::optional<base::NormalizedPoint> recallTapMemory(const std::string& key, const std::string& prompt,
                                                       const base::CancellationToken& token = {});
  // The tap step's memory road: a remembered point tapped `tapCount` times without analysis;
  // false on a miss (the record is forgotten and the caller analyses afresh).
  bool tapFromMemory(const std::string& prompt, int tapCount, const base::CancellationToken& token = {});
  // The taps of the roads that need no analysis (memory, list inventory): the touch square
  // around `point` shown, then `count` times the injector checked against the target and the tap
  // sent, then the settle wait. The injector's errors end it (one that went away during the run
  // refuses every tap); taps already sent stay.
  void tapAtPoint(const base::NormalizedPoint& point, int count, const base::CancellationToken& token = {});

  // --- Repeat-until tapping ---------------------------------------------------------------------
  // Taps with `tapStep` (the ordinary tap step of the same interaction, from test execution)
  // until the AI check of `until` holds before a tap: true then; false when the observed value
  // is stuck, the tap finds no target or kRepeatUntilMaxTaps taps did not do it (each with its
  // failure reason), and silently when cancelled or the stop key is held at a round start.
  // Throws AutomationError::evaluationUnavailable when a check cannot be made; the tap step's
  // errors pass through.
  bool repeatTapUntil(const std::string& until, const std::function<bool()>& tapStep,
                      const base::CancellationToken& token = {});
  static constexpr int kRepeatUntilMaxTaps = 50;
  static constexpr double kRepeatUntilSettleTimeout = 1.8;
  // One AI check of the condition on the whole screen, asking for the value it sees.
  inference::VisualCheckResponse evaluateRepeatUntilCondition(const std::string& until,
                                                              const base::CancellationToken& token = {});

 private:
  // Steps of refineAndTapRegion once the tile has a grid of sub-regions.
  bool tapAmongSubRegions(const vision::GridTile& tile, const std::vector<vision::GridTile>& subRegions,
                          vision::Image gridImage, const std::string& target, int tapCount, bool recordToMemory,
                          std::optional<base::NormalizedPoint> offset, const ImagePtr& screenshot,
                          const base::CancellationToken& token);
  bool tapAISelectedSubRegion(const vision::GridTile& tile, const std::vector<vision::GridTile>& subRegions,
                              const vision::Image& candidateImage, const std::string& target, int tapCount,
                              bool recordToMemory, std::optional<base::NormalizedPoint> offset,
                              const ImagePtr& screenshot, const base::CancellationToken& token);
  // Keeps what the AI answered a stage of this tap, for the step's failure; a stage whose
  // request failed for good is noted with how it ended.
  void noteAIAnswer(std::string said);
  void noteAIFailure(const std::string& stage);

  EngineContext& engine_;
  Collaborators with_;
  std::unique_ptr<TriangulationHint> triangulationHint_;  // one tap resolution at a time
};

}  // namespace quarnel::automation
