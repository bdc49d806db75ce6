// The engine's state, grouped by the road that writes it: the status texts and the focus veil
// every road shares, the screen's analysis (segmentation, the tile grid and its images), the tap
// road's, the scroll road's and the drag road's debug views, and the state of the run in
// flight. The engine holds one of each on its strand (engine_context.hpp); every group but the
// run's is mirrored whole to the main executor, where the device preview and its analysis
// panel observe it (mirrored.hpp). The status notifies when it changes; the groups that hold
// images, grids or labelled image lists cannot be compared and notify on every write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/automation/visual_memory_records.hpp"
#include "app/vision/segmentation_provider.hpp"
#include "base/geometry.hpp"
#include "base/uuid.hpp"

namespace quarnel::vision {
struct GridTile;
struct Image;
struct SegmentationResult;
}  // namespace quarnel::vision

namespace quarnel::automation {

using ImagePtr = std::shared_ptr<const vision::Image>;
using GridTiles = std::shared_ptr<const std::vector<vision::GridTile>>;

enum class MemoryValidationDebugStatus { none, pending, valid, invalid, skipped };

// An image with the tiles it was built from; either may be missing.
struct TileMap {
  ImagePtr image;
  GridTiles tiles;
};

struct LabelledImage {
  std::string label;
  ImagePtr image;
};

// What the preview says in words and where its focus veil lies; shared by every road.
struct EngineStatus {
  std::optional<std::string> currentAction;
  std::optional<std::string> lastAnalysisResult;
  std::optional<std::string> lastVisualAssertReasoning;
  // Why the step in flight failed, when a road knows (setPendingStepFailure trims it).
  std::optional<std::string> pendingStepFailureReason;
  // The region of the step in flight, and the list a scroll step found in it.
  std::optional<base::NormalizedRect> currentFocusROI;
  std::optional<base::NormalizedRect> currentFocusListBounds;
  bool operator==(const EngineStatus&) const = default;
};

// The screen's analysis: the backend's segmentation, the tile grid the roads resolve targets
// among (lastVisionMap, which the tap road also works on) and the images drawn from them.
struct ScreenAnalysis {
  std::optional<vision::AISegmentationProvider> lastSegmentationProvider;
  ImagePtr lastAnnotatedImage;
  ImagePtr lastContourImage;
  ImagePtr lastFinalContoursDebugImage;
  ImagePtr lastEmbeddedImageDetectionImage;
  ImagePtr lastSegmentationMask;
  ImagePtr lastSegmentationEdges;
  std::shared_ptr<const vision::SegmentationResult> lastSegmentationResult;
  std::optional<TileMap> lastVisionMap;
  ImagePtr lastSecondaryGridImage;
};

// The tap road's: the capture it analysed, the grid it sent to the AI, and the background
// re-check of the remembered tap.
struct TapDebug {
  ImagePtr tapAnalysisScreenshot;
  std::optional<TileMap> lastInferenceGrid;
  ImagePtr lastTapValidationImage;
  MemoryValidationDebugStatus lastTapValidationStatus = MemoryValidationDebugStatus::none;
  std::optional<std::string> lastTapValidationReason;
  std::optional<std::string> lastTapValidationActionKey;
};

// The scroll road's: the list it detected and the background re-check of remembered bounds.
struct ScrollDebug {
  ImagePtr lastListDetectionImage;
  ImagePtr lastScrollListMemoryValidationImage;
  MemoryValidationDebugStatus lastScrollListMemoryValidationStatus = MemoryValidationDebugStatus::none;
  std::optional<std::string> lastScrollListMemoryValidationReason;
  std::optional<std::string> lastScrollListMemoryValidationActionKey;
};

// The drag road's handle tournament.
struct DragDebug {
  ImagePtr tournamentCandidatesImage;
  std::vector<LabelledImage> tournamentMatchImages;
  std::optional<std::string> tournamentDebugText;
};

// The run in flight and the device it runs on; the engine's own, never mirrored.
struct ActiveRun {
  // The tap re-checks queued in this run, and the highest of them confirmed.
  std::int64_t tapValidationSequence = 0;
  std::int64_t highestValidatedTapSequence = 0;
  std::optional<base::Uuid> currentTestRunId;
  bool memoryReplayOccurredThisRun = false;
  // Remembered scroll-list bounds their re-check rejected, to be detected afresh.
  std::set<std::string> invalidatedScrollMemoryKeys;
  bool isiPhoneMirroringEnabled = false;
  std::int64_t currentStepIndex = 0;
  DeviceSize currentResolution;
  std::optional<std::filesystem::path> currentProjectPath;
  bool lastExecutionWasCancelled = false;
};

}  // namespace quarnel::automation
