// The screen map: the device screen divided into coloured regions by the backend's segmentation,
// which steps using AI segmentation resolve their targets among, cached per step while the
// screen still looks the same.
#include <memory>

#include "app/automation/engine_context.hpp"
#include "app/inference/segmentation_client.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/vision_service.hpp"
#include "base/log.hpp"

namespace quarnel::automation {
namespace {

void noteFailure(const std::string& what, const std::exception& error) {
  base::log(base::LogLevel::warn, base::LogTag::Automation, "ScreenMap", "screen map: " + what + ": " + error.what());
}

}  // namespace

void EngineContext::storeScreenMap(const vision::SegmentationResult& result, const vision::Image& image,
                                   const vision::Image& mask) {
  segmentationService_->storeSegmentation(result, image, mask);
}

void EngineContext::generateScreenMap(const std::string& key, model::AISegmentationMode mode,
                                      const base::CancellationToken& token) {
  if (analysis().lastSegmentationResult) update(&ScreenAnalysis::lastSegmentationResult, nullptr);
  if (analysis().lastSegmentationMask) update(&ScreenAnalysis::lastSegmentationMask, nullptr);
  if (analysis().lastSegmentationEdges) update(&ScreenAnalysis::lastSegmentationEdges, nullptr);

  const auto raw = screenRoad_.captureScreenshot(token);
  if (!raw) return;
  auto image = screenRoad_.captureRegionScreenshot(raw, core::RegionOfInterest::all, token);
  if (!image) image = raw;
  const auto opaque = vision::ImageUtils::flattenOnBlack(*image);
  const vision::Image& flat = opaque ? *opaque : *image;
  if (flat.empty()) return;

  vision::Image masked;
  try {
    masked = visionService_->recognizeText(flat).first;
  } catch (const std::exception& error) {
    return noteFailure("text recognition failed", error);
  }
  update(&ScreenAnalysis::lastAnnotatedImage, std::make_shared<const vision::Image>(masked));
  update(&EngineStatus::currentAction, "AI generating screen map...");

  if (mode == model::AISegmentationMode::auto_) {
    if (auto cached = segmentationService_->loadValidCachedSegmentation(key, *raw)) {
      const auto regions = cached->regions.size();
      update(&ScreenAnalysis::lastSegmentationResult,
             std::make_shared<const vision::SegmentationResult>(std::move(*cached)));
      // The mask received last, whatever its key: the cached mask file is not read back.
      if (const auto& mask = segmentationService_->lastGeneratedMask) {
        update(&ScreenAnalysis::lastSegmentationMask, std::make_shared<const vision::Image>(*mask));
      }
      update(&EngineStatus::currentAction, "Screen map ready: " + std::to_string(regions) + " regions (cached)");
      return;
    }
  }

  if (!dependencies_.segmentation) return;
  vision::Image mask;
  try {
    auto [answered, provider] = dependencies_.segmentation->segment(masked);
    mask = std::move(answered);
    if (provider) updateLastSegmentationProvider(*provider);
  } catch (const std::exception& error) {
    return noteFailure("segmentation failed", error);
  }
  segmentationService_->lastGeneratedMask = mask;
  update(&ScreenAnalysis::lastSegmentationMask, std::make_shared<const vision::Image>(mask));
  const auto resolution = activeRun().currentResolution;

  vision::SegmentationResult result;
  result.segmentationKey = key;
  result.deviceResolution = {resolution.width, resolution.height};
  result.createdAt = clock_->now();
  if (!mask.empty()) {
    // The flat-colour regions, a few per small container at most, with the outlines only the
    // mask's edges show (a white or black element on its backdrop) added where no colour region
    // covers them already; smallest first.
    using Extractor = vision::AISegmentationExtractor;
    result.regions = Extractor::mergeContourRegions(Extractor::limitNestedRegions(Extractor::extractColorRegions(mask)),
                                                    Extractor::contourRegions(mask, resolution.width, resolution.height));
  }
  result.screenshotPHash = vision::PerceptualHashService::pHash64(*raw);
  result.screenshotColorHash = vision::PerceptualHashService::colorHash(*raw);
  try {
    storeScreenMap(result, masked, mask);
  } catch (const std::exception& error) {
    return noteFailure("the map could not be stored", error);
  }
  const auto regions = result.regions.size();
  update(&ScreenAnalysis::lastSegmentationResult,
         std::make_shared<const vision::SegmentationResult>(std::move(result)));
  update(&EngineStatus::currentAction, "Screen map ready: " + std::to_string(regions) + " regions detected");
}

}  // namespace quarnel::automation
