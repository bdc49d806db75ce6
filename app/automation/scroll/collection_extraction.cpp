/*
 * Finds the grid tiles that make up a described collection on the screen, then reads the items
 * those tiles hold, both by asking the AI with a picture pair and a JSON list of tiles.
 * Identification runs from one screenshot through text recognition and the grid to the chosen
 * tiles and their joint bounds. Extraction narrows a grid's tiles to given bounds, sends them
 * either through the engine's AI requests or directly to the inference client, and maps the answer
 * back. Tile ids link every step, so the tiles, grid image and ids of one request must come from
 * the same grid.
 */
#include "app/automation/scroll/collection_extraction.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "app/automation/engine_context.hpp"
#include "app/automation/failure_classification.hpp"
#include "app/automation/internal/geometry_checks.hpp"
#include "app/automation/scroll/internal/grid_images.hpp"
#include "app/automation/scroll/scroll_area.hpp"
#include "app/inference/inference_client.hpp"
#include "app/inference/prompt_records.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/vision_service.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

namespace quarnel::automation::scroll {
namespace {

using json = nlohmann::json;
using automation::internal::kBlack;
using automation::internal::sortedIds;
using vision::GridTile;

// Rounds to a whole percent for status text: 0.256 becomes "26%".
std::string percentText(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", fraction * 100);
  return text;
}

}  // namespace

// Keeps one box per tile in the tiles' order, so an index means the same tile in both lists.
std::vector<base::NormalizedRect> contourBounds(const std::vector<GridTile>& tiles) {
  std::vector<base::NormalizedRect> out;
  for (const auto& tile : tiles) out.push_back(tile.contour.boundingBox);
  return out;
}

// Largest first; tiles of equal area keep their earlier order because the sort is stable. Absolute
// sides let a box with a negative width or height rank by its real size: -0.2 x 0.5 counts as 0.1.
void sortByContourAreaDescending(std::vector<GridTile>& tiles) {
  std::stable_sort(tiles.begin(), tiles.end(), [](const GridTile& a, const GridTile& b) {
    auto area = [](const GridTile& tile) {
      return std::abs(tile.contour.boundingBox.width) * std::abs(tile.contour.boundingBox.height);
    };
    return area(a) > area(b);
  });
}

namespace {

// The tiles as the records the collection requests describe them with, or nothing when the
// list cannot be written whole: the encoder would put null where a number that is not finite
// belongs, and refuses text that is not UTF-8.
std::optional<std::string> encodedTileInfo(const std::vector<GridTile>& tiles) {
  // The ordered variant writes each record's fields in the order they were added, where plain json
  // would sort them by name.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& tile : tiles) {
    // One bad box drops the whole list rather than that tile, since a shortened list would no
    // longer match the ids sent beside it.
    if (!automation::internal::finite(tile.contour.boundingBox)) return std::nullopt;
    list.push_back(TileInfo::of(tile));
  }
  // Text that is not UTF-8 is only noticed here, when dump throws; adding the records does not
  // check it.
  try {
    return list.dump();
  } catch (const nlohmann::ordered_json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Turns an unwritable list into "[]", which reads the same as no tiles. A caller that must tell
// the two apart uses encodedTileInfo, as identifyCollection does.
std::string tileMetadataJSON(const std::vector<GridTile>& tiles) { return encodedTileInfo(tiles).value_or("[]"); }

// Gives a pair of null pointers when the image cannot be encoded, so callers test both before use.
// The reference has no influence on the grid.
std::pair<ImageRef, std::shared_ptr<const std::vector<GridTile>>> buildCollectionGrid(
    EngineContext& engine, const std::string& /*reference*/, const std::vector<vision::OCRResult>& lines,
    const vision::Image& image) {
  auto png = vision::ImageUtils::pngData(image);
  if (!png) return {};
  // Over the content band, from the step's screen map when it has regions: the same grid the
  // scroll engine's list search sees.
  return buildContentScrollGrid(engine, *png, lines, image);
}

// Every step that fails ends the search with nothing. An answer naming no tile is the one case
// where this method itself also records a step failure, with the reason meant for the user.
std::optional<CollectionDetectionResult> identifyCollection(EngineContext& engine, const std::string& reference,
                                                            const base::CancellationToken& token) {
  auto screenshot = engine.screen().captureScreenshot(token);
  if (!screenshot || !vision::ImageUtils::pngData(*screenshot)) return std::nullopt;
  engine.update(&EngineStatus::currentAction,
                "Identifying collection: '" + std::string(base::firstGraphemes(reference, 40)) + "'");
  // Passing the screenshot in avoids a second capture, so the content, the text and the grid all
  // show the same moment. The content image also loses the safe area's margins; the text input
  // below is masked by the band alone.
  auto content = engine.screen().captureRegionScreenshot(screenshot, core::RegionOfInterest::content, token);
  if (!content) return std::nullopt;
  // The top and bottom eighths (status and navigation bars) carry no text for the grid.
  auto textInput = vision::ImageUtils::highlightRegion(*screenshot, vision::ImageUtils::VerticalAnchor::middle,
                                                       vision::ImageUtils::HorizontalAnchor::full, 0.75, 1.0);
  if (!textInput) return std::nullopt;
  auto textPng = vision::ImageUtils::pngData(*textInput);
  if (!textPng) return std::nullopt;
  // The fallback when recognition throws: the grid is then built from the plain content image with
  // no text lines. Both values are replaced only after recognition has succeeded.
  ImageRef annotated = content;
  std::vector<vision::OCRResult> lines;
  try {
    auto [image, recognised] = engine.visionService().recognizeText(*textPng);
    annotated = std::make_shared<const vision::Image>(std::move(image));
    lines = std::move(recognised);
  } catch (const std::exception& error) {
    base::log(base::LogLevel::info, base::LogTag::Automation,
              "CollectionExtraction", std::string("collection identification continues without text: ") + error.what());
  }
  engine.update(&ScreenAnalysis::lastAnnotatedImage, annotated);
  auto [gridImage, tiles] = buildCollectionGrid(engine, reference, lines, *annotated);
  if (!gridImage || !tiles || tiles->empty()) return std::nullopt;
  // A grid that cannot be described is not sent: the answer could name no tile of it.
  const auto metadata = encodedTileInfo(*tiles);
  if (!metadata) return std::nullopt;
  // Uses the plain content image, not the annotated one the grid was built from.
  const auto aiImage = vision::ImageUtils::combineSideBySide(*content, *gridImage, kBlack);
  const auto available = sortedIds(*tiles);
  const std::string label = "ListV2 collectionDetection: '" + std::string(base::firstGraphemes(reference, 50)) + "'";
  auto answer = engine.aiRequests().requestCollectionDetection(label, reference, available, *metadata, aiImage,
                                                               engine.targetIsAndroid(), token);
  if (!answer) return std::nullopt;
  // An empty list is a real answer, unlike a missing one above. Without a reason the failure is
  // recorded with empty text.
  if (answer->tileIds.empty()) {
    engine.setPendingStepFailure(answer->userFacingReason.value_or(""));
    return std::nullopt;
  }
  // The set removes repeated ids, and ids the grid does not have match nothing. The result follows
  // the grid's order, not the answer's: 7, 3, 7, 99 over tiles 1 to 9 in order gives tiles 3 and
  // 7.
  const std::set<std::int64_t> valid(answer->tileIds.begin(), answer->tileIds.end());
  CollectionDetectionResult result;
  for (const auto& tile : *tiles) {
    if (valid.contains(tile.id)) result.tiles.push_back(tile);
  }
  if (result.tiles.empty()) return std::nullopt;
  std::optional<base::NormalizedRect> united;
  // Starts from the first box instead of an empty rectangle, which could stretch the bounds to the
  // origin. Boxes spanning x 0.1 to 0.5 and 0.5 to 0.9 give x 0.1, width 0.8.
  for (const auto& box : contourBounds(result.tiles)) united = united ? united->united(box) : box;
  // Written as "not greater than zero" so that a NaN side is rejected as well as a zero or
  // negative one.
  if (!united || !(united->width > 0) || !(united->height > 0)) return std::nullopt;
  result.bounds = *united;
  engine.update(&EngineStatus::currentAction, "Found collection (" + std::to_string(result.tiles.size()) +
                                                  " items) at (" + percentText(united->x) + ", " +
                                                  percentText(united->y) + ") size " + percentText(united->width) +
                                                  "x" + percentText(united->height));
  result.gridImage = gridImage;
  // The full screenshot is handed back, not the masked content image that was sent.
  result.screenshot = screenshot;
  return result;
}

// Copies the offered tiles and text into the request and builds the joined image, so
// extractInBackground needs nothing else from the caller's grid. Gives nothing when no tile meets
// the bounds.
std::optional<CollectionItemExtractor::Request> CollectionItemExtractor::prepare(
    const std::vector<GridTile>& tiles, const vision::Image& gridImage, const vision::Image& screenshot,
    const std::string& description, const base::NormalizedRect& collectionBounds) {
  Request request;
  for (const auto& tile : tiles) {
    // Overlap is enough, containment is not required: with a collection from y 0.2 to 0.6, a tile
    // from 0.5 to 0.7 is offered with its whole box.
    if (tile.contour.boundingBox.intersects(collectionBounds)) request.offered.push_back(tile);
  }
  if (request.offered.empty()) {
    std::string seen;
    // Five tiles at most keep the log line short while still showing where the grid lies relative
    // to the bounds.
    for (std::size_t i = 0; i < tiles.size() && i < 5; ++i) {
      const auto& box = tiles[i].contour.boundingBox;
      char line[96];
      std::snprintf(line, sizeof line, " #%lld(%.2f,%.2f %.2fx%.2f)", static_cast<long long>(tiles[i].id), box.x,
                    box.y, box.width, box.height);
      seen += line;
    }
    base::log(base::LogLevel::debug, base::LogTag::Automation, "CollectionExtraction", "extraction: no tile in the collection;" + seen);
    return std::nullopt;
  }
  // Here an unwritable list becomes "[]" and the request still goes out with the ids and the
  // image, whereas identifyCollection stops.
  request.tileMetadata = tileMetadataJSON(request.offered);
  request.offeredIds = sortedIds(request.offered);
  request.image = vision::ImageUtils::combineSideBySide(screenshot, gridImage, kBlack);
  request.description = description;
  request.label = "extraction: '" + std::string(base::firstGraphemes(description, 50)) + "'";
  return request;
}

// An empty result covers no tile in the bounds, a failed request and an answer without items
// alike; callers cannot tell them apart.
std::vector<ExtractedCollectionItem> CollectionItemExtractor::extract(const std::vector<GridTile>& tiles,
                                                                      const vision::Image& gridImage,
                                                                      const vision::Image& screenshot,
                                                                      const std::string& description,
                                                                      const base::NormalizedRect& collectionBounds,
                                                                      const base::CancellationToken& token) {
  auto request = prepare(tiles, gridImage, screenshot, description, collectionBounds);
  if (!request) return {};
  auto answer = engine_.aiRequests().requestCollectionItemExtraction(request->label, description, request->offeredIds,
                                                                     request->tileMetadata, request->image,
                                                                     engine_.targetIsAndroid(), token);
  if (!answer || answer->first.empty()) return {};
  return mapExtractedItems(answer->first, request->offered, request->offeredIds);
}

std::string CollectionItemExtractor::summary(const inference::AIExtractionResponse& answer) {
  return "Extraction: " + std::to_string(answer.items.size()) + " items, reasoning=" + answer.reasoning.value_or("N/A");
}

// Calls the client directly instead of the engine's AI requests, so it has its own retries and
// reports through account. That callback hears the final outcome, not the attempts that are
// retried.
std::vector<ExtractedCollectionItem> CollectionItemExtractor::extractInBackground(
    const Request& request, const std::function<void(bool, std::string)>& account,
    const base::CancellationToken& token) {
  auto client = engine_.inferenceClient();
  if (!client) {
    account(false, "Error: no inference client");
    return {};
  }
  const auto platform = engine_.targetIsAndroid() ? inference::InferencePlatform::android : inference::InferencePlatform::iOS;
  // The engine's AI wrapper's retries, off the strand.
  for (int attempt = 0;; ++attempt) {
    try {
      auto answer = client->collectionItemExtraction(request.description, request.offeredIds, request.tileMetadata,
                                                     &request.image, platform, token);
      account(true, request.label + "\n" + summary(answer));
      return mapExtractedItems(answer.items, request.offered, request.offeredIds);
    } catch (const std::exception& error) {
      // Only transient network errors are retried, with a pause that grows by a second each time.
      // With a limit of three attempts, the pauses would be 1 s and 2 s, and the third failure is
      // reported.
      if (isTransientNetworkError(error) && attempt + 1 < AIRequests::kMaxAttempts) {
        (void)engine_.clock().sleepFor(std::chrono::seconds(attempt + 1), token);
        continue;
      }
      account(false, std::string("Error: ") + error.what());
      return {};
    }
  }
}

// Keeps the answer's order, and two items naming the same tile both stay, each with that tile's
// box.
std::vector<ExtractedCollectionItem> CollectionItemExtractor::mapExtractedItems(
    const std::vector<inference::AIExtractedItem>& items, const std::vector<GridTile>& offered,
    const std::vector<std::int64_t>& offeredIds) {
  std::unordered_map<std::int64_t, const GridTile*> byId;
  // The pointers refer into the offered list, which must stay unchanged while the map is used. For
  // a repeated id the first tile wins.
  for (const auto& tile : offered) byId.emplace(tile.id, &tile);
  const std::set<std::int64_t> ids(offeredIds.begin(), offeredIds.end());
  std::vector<ExtractedCollectionItem> out;
  for (const auto& item : items) {
    auto found = byId.find(item.tileId);
    // An item must name a tile that was both listed and offered; others are skipped without ending
    // the mapping.
    if (!ids.contains(item.tileId) || found == byId.end()) continue;
    const GridTile& tile = *found->second;
    ExtractedCollectionItem extracted;
    extracted.primaryText = item.primaryText;
    // Recognised text fills in only when the answer has no primary text at all; an empty text that
    // is present stays.
    if (!extracted.primaryText && tile.contour.ocrResult) extracted.primaryText = tile.contour.ocrResult->text;
    extracted.secondaryText = item.secondaryText;
    extracted.itemType = item.itemType;
    extracted.visualDescription = item.visualDescription;
    // The position comes from the grid's own measurement, so the answer decides which tile but
    // never where it is.
    extracted.boundingBox = tile.contour.boundingBox;
    out.push_back(std::move(extracted));
  }
  return out;
}

}  // namespace quarnel::automation::scroll
