// Collection work on one captured screen: finding the collection a prompt names among the
// screen's tiles, and turning the collection's tiles into extracted items with the AI.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/automation/scroll/collection_inventory.hpp"
#include "app/vision/vision_records.hpp"
#include "base/cancellation.hpp"
#include "base/geometry.hpp"

namespace quarnel::inference {
struct AIExtractedItem;
struct AIExtractionResponse;
}  // namespace quarnel::inference

namespace quarnel::automation {
class EngineContext;
}

namespace quarnel::automation::scroll {

using ImageRef = std::shared_ptr<const vision::Image>;

struct CollectionDetectionResult {
  base::NormalizedRect bounds;
  std::vector<vision::GridTile> tiles;  // in grid order
  ImageRef gridImage;
  ImageRef screenshot;
};

// Each tile's contour box, in order.
std::vector<base::NormalizedRect> contourBounds(const std::vector<vision::GridTile>& tiles);
// Largest contour box first; equal areas keep their order.
void sortByContourAreaDescending(std::vector<vision::GridTile>& tiles);
// [{"id":..,"x":..,"y":..,"width":..,"height":..,"ocr":..}] in the tiles' order, compact: each
// tile's record (its box's size as an extent); "ocr" only for tiles with recognised text. "[]"
// when the list cannot be written whole (a number that is not finite, text that is not UTF-8).
std::string tileMetadataJSON(const std::vector<vision::GridTile>& tiles);

// The numbered grid of the content band of an image: from the engine's last segmentation when
// it holds regions, otherwise from the image's contours and recognised lines; either part may
// be missing when the grid cannot be built.
std::pair<ImageRef, std::shared_ptr<const std::vector<vision::GridTile>>> buildCollectionGrid(
    EngineContext& engine, const std::string& reference, const std::vector<vision::OCRResult>& lines,
    const vision::Image& image);

// Captures the screen, builds its grid and asks the AI which tiles make up the collection the
// reference names. Nothing when none was identified; the status fields tell how far it got.
std::optional<CollectionDetectionResult> identifyCollection(EngineContext& engine, const std::string& reference,
                                                            const base::CancellationToken& token = {});

class CollectionItemExtractor {
 public:
  explicit CollectionItemExtractor(EngineContext& engine) : engine_(engine) {}

  // What to ask: the tiles meeting the collection, their ids ascending, their metadata and
  // the screenshot beside the grid image. Nothing when no tile meets the collection.
  struct Request {
    std::vector<vision::GridTile> offered;
    std::vector<std::int64_t> offeredIds;
    std::string tileMetadata;
    vision::Image image;
    std::string description;
    std::string label;
  };
  static std::optional<Request> prepare(const std::vector<vision::GridTile>& tiles, const vision::Image& gridImage,
                                        const vision::Image& screenshot, const std::string& description,
                                        const base::NormalizedRect& collectionBounds);

  // On the engine's strand: the request through the engine's AI wrapper (its account in
  // lastAnalysisResult). Empty on every failure.
  std::vector<ExtractedCollectionItem> extract(const std::vector<vision::GridTile>& tiles,
                                               const vision::Image& gridImage, const vision::Image& screenshot,
                                               const std::string& description,
                                               const base::NormalizedRect& collectionBounds,
                                               const base::CancellationToken& token = {});

  // Beside the strand: the same request with the same retries, touching no engine field. The
  // account is handed to `account`: answered, the label and summary (the strand puts the
  // provider tag before them); otherwise "Error: " and the description.
  std::vector<ExtractedCollectionItem> extractInBackground(const Request& request,
                                                           const std::function<void(bool, std::string)>& account,
                                                           const base::CancellationToken& token);

  // Answered items onto the offered tiles' boxes; items naming a tile that was not offered
  // are dropped, and a missing primary text falls back to the tile's recognised text.
  static std::vector<ExtractedCollectionItem> mapExtractedItems(const std::vector<inference::AIExtractedItem>& items,
                                                                const std::vector<vision::GridTile>& offered,
                                                                const std::vector<std::int64_t>& offeredIds);
  static std::string summary(const inference::AIExtractionResponse& answer);

 private:
  EngineContext& engine_;
};

}  // namespace quarnel::automation::scroll
