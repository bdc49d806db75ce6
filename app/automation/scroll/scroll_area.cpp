#include "app/automation/scroll/scroll_area.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "app/automation/engine_context.hpp"
#include "app/automation/failure_classification.hpp"
#include "app/automation/internal/geometry_checks.hpp"
#include "app/automation/internal/step_bookkeeping.hpp"
#include "app/automation/scroll/collection_extraction.hpp"
#include "app/automation/scroll/collection_inventory.hpp"
#include "app/automation/scroll/internal/grid_images.hpp"
#include "app/inference/inference_client.hpp"
#include "app/vision/ai_segmentation.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/recursive_segmentation.hpp"
#include "app/vision/vision_service.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::automation::scroll {
namespace {

using automation::internal::finite;
using automation::internal::kBlack;
using automation::internal::sortedIds;
using json = nlohmann::json;
using ordered = nlohmann::ordered_json;
using inference::CandidateTilesResponse;
using inference::ScrollSurfaceGroup;
using vision::GridTile;
using ImagePtr = std::shared_ptr<const vision::Image>;

constexpr const char* kRefinedStatus = "Refined scroll area selection";

template <class T>
T required(const json& object, const char* key) {
  if (!object.is_object() || !object.contains(key)) throw core::DecodingError(key, std::string("missing key \"") + key + "\"");
  try {
    return object.at(key).get<T>();
  } catch (const json::exception&) {
    throw core::DecodingError(key, std::string("mistyped key \"") + key + "\"");
  }
}
std::optional<std::string> optionalText(const json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  if (!object.at(key).is_string()) throw core::DecodingError(key, std::string("mistyped key \"") + key + "\"");
  return object.at(key).get<std::string>();
}

std::string idList(std::vector<std::int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

std::optional<base::NormalizedRect> unionOf(const std::vector<GridTile>& tiles) {
  std::optional<base::NormalizedRect> united;
  for (const auto& tile : tiles) {
    const auto& box = tile.contour.boundingBox;
    united = united ? united->united(box) : box;
  }
  return united;
}

bool usable(const std::optional<base::NormalizedRect>& rect) {
  return rect && finite(*rect) && rect->width > 0 && rect->height > 0;
}

base::NormalizedRect clampedToScreen(base::NormalizedRect rect) {
  rect.x = std::clamp(rect.x, 0.0, 1.0);
  rect.y = std::clamp(rect.y, 0.0, 1.0);
  rect.width = std::clamp(rect.width, 0.0, 1.0 - rect.x);
  rect.height = std::clamp(rect.height, 0.0, 1.0 - rect.y);
  return rect;
}

inference::Rect hintOf(const base::NormalizedRect& rect) {
  return inference::Rect{rect.x, rect.y, std::abs(rect.width), std::abs(rect.height)};
}

std::string requestLabel(const std::string& description) {
  return "ListV2 scrollSelection: '" + std::string(base::firstGraphemes(description, 50)) + "'";
}

// The picked tiles among `tiles`, in grid order.
std::vector<GridTile> pickedTiles(const std::vector<GridTile>& tiles, const CandidateTilesResponse& answer) {
  const std::set<std::int64_t> picked(answer.tileIds.begin(), answer.tileIds.end());
  std::vector<GridTile> out;
  for (const auto& tile : tiles) {
    if (picked.contains(tile.id)) out.push_back(tile);
  }
  return out;
}

double screenWidthOf(const ImagePtr& image) { return image ? image->pointWidth : 0; }
double screenHeightOf(const ImagePtr& image) { return image ? image->pointHeight : 0; }

// The reading of one answer over `tiles` that both requests of a selection share.
struct Reading {
  bool isFullPage = false;
  std::vector<GridTile> selected;
  std::optional<std::vector<ScrollSurfaceGroup>> surfaces;
  std::vector<GridTile> refined;
};

Reading readAnswer(EngineContext& engine, const std::vector<GridTile>& tiles, const CandidateTilesResponse& answer,
                   const ScrollAreaQuery& query, bool useKeywords) {
  Reading reading;
  reading.isFullPage = answer.isFullPageScroll();
  reading.selected = pickedTiles(tiles, answer);
  reading.surfaces = validScrollSurfaces(reading.isFullPage, answer);
  reading.refined = reading.isFullPage ? reading.selected
                                       : refineScrollSelection(reading.selected, screenWidthOf(query.screenshot),
                                                               screenHeightOf(query.screenshot), useKeywords, answer);
  if (reading.selected.empty() && !reading.surfaces) engine.setPendingStepFailure(answer.userFacingReason.value_or(""));
  if (reading.refined.size() < reading.selected.size()) engine.update(&EngineStatus::currentAction, kRefinedStatus);
  return reading;
}

void failureDiagnostics(EngineContext& engine, const ScrollAreaQuery& query) {
  std::vector<std::string> samples;
  for (const auto& tile : query.tiles) {
    if (!tile.contour.ocrResult || tile.contour.ocrResult->text.empty()) continue;
    std::string text = tile.contour.ocrResult->text;
    for (auto& c : text) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    samples.push_back("Tile " + std::to_string(tile.id) + ": \"" + std::string(base::firstGraphemes(text, 60)) + "\"");
  }
  std::string joined;
  for (std::size_t i = 0; i < samples.size() && i < 12; ++i) joined += (i ? " | " : "") + samples[i];
  if (joined.empty()) joined = "(none)";
  char hint[160];
  std::snprintf(hint, sizeof hint, "- hintBBox: {x:%.3f,y:%.3f,w:%.3f,h:%.3f}", query.hintBBox.minX(),
                query.hintBBox.minY(), std::abs(query.hintBBox.width), std::abs(query.hintBBox.height));
  engine.update(&EngineStatus::lastAnalysisResult,
                "listBoundingBoxV2 FAILED (selectedIds=[]).\n- listDescription: \"" + query.listDescription +
                    "\"\n- direction: " + std::string(core::rawValue(query.direction)) +
                    "\n- tiles.count: " + std::to_string(query.tiles.size()) + " (sent all to GPT)\n" + hint +
                    "\n- OCR tile samples: " + joined +
                    "\n- Debug image: see `lastSecondaryGridImage` (composite screenshot + tile grid sent to GPT)");
}

bool isContainer(const GridTile& tile, const std::vector<GridTile>& all) {
  const auto& box = tile.contour.boundingBox;
  int inside = 0;
  for (const auto& other : all) {
    if (other.id == tile.id) continue;
    const auto& o = other.contour.boundingBox;
    if (o.minX() >= box.minX() && o.maxX() <= box.maxX() && o.minY() >= box.minY() && o.maxY() <= box.maxY()) ++inside;
  }
  return inside > 9 || tile.mergedContourCount > 9 || box.width * box.height >= 0.25;
}

// The drill-down into the largest container of the pick; nothing keeps the first pick.
std::optional<std::vector<GridTile>> drillIntoContainer(EngineContext& engine, const GridTile& container,
                                                        const ScrollAreaQuery& query,
                                                        const base::CancellationToken& token) {
  vision::RecursiveSegmentationService segmentation;  // lives for this call only
  const std::optional<vision::Image> full =
      query.regionScreenshot ? std::optional<vision::Image>(*query.regionScreenshot) : std::nullopt;
  auto children = segmentation.refineTile(container, query.tiles, full);
  if (children.empty()) return std::nullopt;
  auto childGrid = vision::ImageUtils::makeGridImage(children, 1000, 35, engine.backingScaleFactor());
  if (!childGrid) return std::nullopt;
  const auto& box = container.contour.boundingBox;
  std::optional<vision::Image> crop;
  if (query.regionScreenshot) crop = vision::ImageUtils::crop(*query.regionScreenshot, box.x, box.y, box.width, box.height);
  if (!crop && query.regionScreenshot) crop = *query.regionScreenshot;
  if (!crop) return std::nullopt;
  auto metadata = scrollTileMetadataJSON(children);
  if (!metadata) return std::nullopt;
  const auto composite = vision::ImageUtils::combineSideBySide(*crop, *childGrid, kBlack);
  auto answer = engine.aiRequests().requestScrollSelection(
      requestLabel(query.listDescription), query.listDescription, std::string(core::rawValue(query.direction)),
      query.until, sortedIds(children), hintOf(box), *metadata, composite, engine.targetIsAndroid(), token);
  if (!answer) return std::nullopt;
  const auto reading = readAnswer(engine, children, *answer, query, false);
  if (reading.refined.empty()) return std::nullopt;
  const auto united = unionOf(reading.refined);
  if (!united || !(united->height >= 0.15) || !(united->width >= 0.15)) return std::nullopt;
  return reading.refined;
}

std::optional<ListBoundingBoxV2Result> resolveSurfaces(EngineContext& engine,
                                                       const std::vector<ScrollSurfaceGroup>& surfaces,
                                                       const ListBoundingBoxV2Result& shape,
                                                       const ScrollAreaQuery& query,
                                                       const base::CancellationToken& token) {
  const auto metadata = scrollTileMetadataJSON(query.tiles);
  std::map<std::size_t, ResolvedScrollSurface> located;
  if (metadata && query.regionScreenshot && query.gridImage) {
    const auto requestImage = vision::ImageUtils::combineSideBySide(*query.regionScreenshot, *query.gridImage, kBlack);
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<SurfaceLookup> lookups;
    auto ask = [&](std::size_t index) {
      auto lookup = askForScrollSurface(engine, index, surfaces[index], query, *metadata, requestImage, token);
      std::lock_guard lock(mutex);
      lookups.push_back(std::move(lookup));
      arrived.notify_all();
    };
    std::vector<std::jthread> requests;
    for (std::size_t index = 0; index < surfaces.size(); ++index) {
      if (query.parallelSurfaces) {
        requests.emplace_back(ask, index);
      } else {
        ask(index);
      }
    }
    // Each answer is read here, on the engine's strand, in the order the answers arrive.
    for (std::size_t handled = 0; handled < surfaces.size(); ++handled) {
      SurfaceLookup lookup;
      {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return !lookups.empty(); });
        lookup = std::move(lookups.front());
        lookups.pop_front();
      }
      if (auto surface = resolveScrollSurface(engine, surfaces[lookup.index], lookup, query)) {
        located.emplace(lookup.index, std::move(*surface));
      }
    }
  }
  if (located.size() == surfaces.size()) {
    ListBoundingBoxV2Result result = shape;
    result.isFullPageScroll = false;
    result.surfaces.clear();
    std::optional<base::NormalizedRect> united;
    for (auto& [index, surface] : located) {
      united = united ? united->united(surface.bounds) : surface.bounds;
      result.surfaces.push_back(surface);
    }
    result.bounds = *united;
    return result;
  }
  std::string missing;
  for (std::size_t index = 0; index < surfaces.size(); ++index) {
    if (located.contains(index)) continue;
    missing += (missing.empty() ? "'" : ", '") + surfaces[index].label + "'";
  }
  engine.update(&EngineStatus::lastAnalysisResult,
                "Multi-surface scroll: couldn't locate " + missing + " on this screen. Aborting.");
  return std::nullopt;
}

}  // namespace

// --- Records --------------------------------------------------------------------------------------

TileContourMetadata TileContourMetadata::of(const GridTile& tile) {
  TileContourMetadata out;
  out.tileId = tile.id;
  const auto& box = tile.contour.boundingBox;
  out.bbox = {box.x, box.y, box.width, box.height};
  out.mergedContourCount = tile.mergedContourCount;
  out.isComposedOnlyOfOCRContours = tile.isComposedOnlyOfOCRContours;
  out.hasOCR = tile.contour.ocrResult.has_value();
  if (tile.contour.ocrResult) out.ocrText = tile.contour.ocrResult->text;
  out.keywords = tile.contour.keywords;
  return out;
}

TileContourMetadata TileContourMetadata::fromJson(const json& object) {
  TileContourMetadata out;
  out.tileId = required<std::int64_t>(object, "tileId");
  const auto box = required<json>(object, "bbox");
  out.bbox = {required<double>(box, "x"), required<double>(box, "y"), required<double>(box, "width"),
              required<double>(box, "height")};
  out.mergedContourCount = required<std::int64_t>(object, "mergedContourCount");
  out.isComposedOnlyOfOCRContours = required<bool>(object, "isComposedOnlyOfOCRContours");
  out.hasOCR = required<bool>(object, "hasOCR");
  out.ocrText = optionalText(object, "ocrText");
  out.keywords = optionalText(object, "keywords");
  return out;
}

void to_json(ordered& out, const TileContourMetadata& tile) {
  out = ordered::object();
  out["tileId"] = tile.tileId;
  out["bbox"] = ordered{{"x", tile.bbox.x}, {"y", tile.bbox.y}, {"width", tile.bbox.width}, {"height", tile.bbox.height}};
  out["mergedContourCount"] = tile.mergedContourCount;
  out["isComposedOnlyOfOCRContours"] = tile.isComposedOnlyOfOCRContours;
  out["hasOCR"] = tile.hasOCR;
  if (tile.ocrText) out["ocrText"] = *tile.ocrText;
  if (tile.keywords) out["keywords"] = *tile.keywords;
}

TileInfo TileInfo::of(const GridTile& tile) {
  const auto& box = tile.contour.boundingBox;
  TileInfo out{tile.id, box.x, box.y, std::abs(box.width), std::abs(box.height), std::nullopt};
  if (tile.contour.ocrResult) out.ocr = tile.contour.ocrResult->text;
  return out;
}

TileInfo TileInfo::fromJson(const json& object) {
  TileInfo out;
  out.id = required<std::int64_t>(object, "id");
  out.x = required<double>(object, "x");
  out.y = required<double>(object, "y");
  out.width = required<double>(object, "width");
  out.height = required<double>(object, "height");
  out.ocr = optionalText(object, "ocr");
  return out;
}

void to_json(ordered& out, const TileInfo& tile) {
  out = ordered::object();
  out["id"] = tile.id;
  out["x"] = tile.x;
  out["y"] = tile.y;
  out["width"] = tile.width;
  out["height"] = tile.height;
  if (tile.ocr) out["ocr"] = *tile.ocr;
}

std::optional<std::string> scrollTileMetadataJSON(const std::vector<GridTile>& tiles) {
  ordered list = ordered::array();
  for (const auto& tile : tiles) {
    // The encoder writes a number that is not finite as null; the selection refuses it instead.
    if (!finite(tile.contour.boundingBox)) return std::nullopt;
    list.push_back(TileContourMetadata::of(tile));
  }
  try {
    return list.dump();
  } catch (const ordered::exception&) {
    return std::nullopt;  // text that is not UTF-8
  }
}

// --- Screen analysis --------------------------------------------------------------------------------

std::optional<ScrollScreenAnalysis> analyzeScrollScreen(EngineContext& engine, const ImagePtr& screenshot,
                                                        core::RegionOfInterest region, const std::string& screenshotPNG,
                                                        const base::CancellationToken& token) {
  if (!screenshot) return std::nullopt;
  try {
    ScrollScreenAnalysis analysis;
    analysis.regionScreenshot = engine.screen().captureRegionScreenshot(screenshot, region, token);
    if (!analysis.regionScreenshot) return std::nullopt;
    const auto rect = engine.screen().regionRect(region);
    auto focus = vision::ImageUtils::crop(*screenshot, rect.x, rect.y, rect.width, rect.height);
    if (!focus) return std::nullopt;
    analysis.focusImage = std::make_shared<const vision::Image>(std::move(*focus));
    const auto regionPng = vision::ImageUtils::pngData(*analysis.regionScreenshot);
    if (!regionPng) return std::nullopt;
    engine.visionService().detectEmbeddedImages(*analysis.regionScreenshot);
    ImagePtr annotated = analysis.regionScreenshot;
    try {
      auto [image, lines] = engine.visionService().recognizeText(*regionPng);
      if (!image.empty()) {
        annotated = std::make_shared<const vision::Image>(std::move(image));
        analysis.ocrResults = std::move(lines);
      }
    } catch (const std::exception& error) {
      base::log(base::LogLevel::info, base::LogTag::Automation,
                "ScrollArea", std::string("scroll analysis goes on without text: ") + error.what());
    }
    engine.update(&ScreenAnalysis::lastAnnotatedImage, annotated);
    auto [grid, tiles] = buildScrollGrid(engine, screenshotPNG, analysis.ocrResults, region, *annotated);
    engine.update(&ScreenAnalysis::lastVisionMap, TileMap{grid, tiles});
    if (!grid || !tiles || tiles->empty()) return std::nullopt;
    analysis.gridImage = grid;
    analysis.tiles = *tiles;
    return analysis;
  } catch (const std::exception& error) {
    base::log(base::LogLevel::info, base::LogTag::Automation, "ScrollArea", std::string("scroll analysis failed: ") + error.what());
    return std::nullopt;
  }
}

namespace {

GridParts gridFrom(EngineContext& engine, const std::string& screenshotPNG,
                   const std::vector<vision::OCRResult>& ocrResults, core::RegionOfInterest region,
                   const vision::Image& image, bool clearContours) {
  const auto& segmentation = engine.analysis().lastSegmentationResult;
  if (segmentation && !segmentation->regions.empty()) {
    if (clearContours) engine.visionService().detectContoursObservations.set({});
    auto map = engine.buildSegmentationGrid(screenshotPNG, segmentation->regions, ocrResults, region);
    if (!map) return {};
    return {map->image, map->tiles};
  }
  try {
    engine.visionService().detectContours(image, ocrResults, engine.screen().regionRect(region));
  } catch (const std::exception& error) {
    base::log(base::LogLevel::info, base::LogTag::Automation, "ScrollArea", std::string("contour detection failed: ") + error.what());
  }
  auto [grid, tiles] =
      vision::ImageUtils::makeGridImageAsync(screenshotPNG, engine.visionService().detectContoursObservations.value(), 1000,
                                             engine.backingScaleFactor());
  GridParts out;
  if (grid) out.first = std::make_shared<const vision::Image>(std::move(*grid));
  if (tiles) out.second = std::make_shared<const std::vector<GridTile>>(std::move(*tiles));
  return out;
}

}  // namespace

GridParts buildScrollGrid(EngineContext& engine, const std::string& screenshotPNG,
                          const std::vector<vision::OCRResult>& ocrResults, core::RegionOfInterest region,
                          const vision::Image& image) {
  return gridFrom(engine, screenshotPNG, ocrResults, region, image, true);
}

GridParts buildContentScrollGrid(EngineContext& engine, const std::string& screenshotPNG,
                                 const std::vector<vision::OCRResult>& ocrResults, const vision::Image& image) {
  return gridFrom(engine, screenshotPNG, ocrResults, core::RegionOfInterest::content, image, false);
}

std::vector<OcrItemWithPosition> ocrItemsIntersecting(const std::vector<vision::OCRResult>& ocrResults,
                                                      const base::NormalizedRect& rect) {
  const auto clamped = clampedToScreen(rect);
  std::vector<OcrItemWithPosition> out;
  for (const auto& result : ocrResults) {
    if (result.rect.intersects(clamped)) out.push_back({result.text, result.rect});
  }
  return out;
}

// --- Selection ----------------------------------------------------------------------------------------

std::vector<GridTile> refineScrollSelection(const std::vector<GridTile>& tiles, double screenWidth,
                                            double screenHeight, bool useKeywords,
                                            const CandidateTilesResponse& answer) {
  if (tiles.size() < 3) return tiles;
  const std::size_t n = tiles.size();
  const double longer = std::max(screenWidth, screenHeight);
  std::vector<std::vector<std::size_t>> neighbours(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const auto& a = tiles[i].contour.boundingBox;
      const auto& b = tiles[j].contour.boundingBox;
      double dx = a.minX() > b.maxX() ? a.minX() - b.maxX() : (b.minX() > a.maxX() ? b.minX() - a.maxX() : 0);
      double dy = a.minY() > b.maxY() ? a.minY() - b.maxY() : (b.minY() > a.maxY() ? b.minY() - a.maxY() : 0);
      if (!useKeywords && longer > 0) {
        dx = dx * screenWidth / longer;
        dy = dy * screenHeight / longer;
      }
      if (a.intersects(b) || std::max(dx, dy) <= 0.05) {
        neighbours[i].push_back(j);
        neighbours[j].push_back(i);
      }
    }
  }
  std::vector<std::vector<std::size_t>> clusters;
  std::vector<bool> visited(n, false);
  for (std::size_t start = 0; start < n; ++start) {
    if (visited[start]) continue;
    std::vector<std::size_t> cluster, stack{start};
    visited[start] = true;
    while (!stack.empty()) {
      const auto tile = stack.back();
      stack.pop_back();
      cluster.push_back(tile);
      for (auto next : neighbours[tile]) {
        if (!visited[next]) {
          visited[next] = true;
          stack.push_back(next);
        }
      }
    }
    clusters.push_back(std::move(cluster));
  }
  std::set<std::string> keywords;
  if (useKeywords && answer.thoughtProcess) {
    for (auto& word : words(base::lowercased(*answer.thoughtProcess))) keywords.insert(std::move(word));
  }
  struct Ranked {
    std::size_t cluster;
    std::size_t score;
    double area;
  };
  std::vector<Ranked> ranked;
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    std::set<std::string> seen;
    double area = 0;
    for (auto tile : clusters[c]) {
      const auto& box = tiles[tile].contour.boundingBox;
      area += box.width * box.height;
      if (!keywords.empty() && tiles[tile].contour.ocrResult) {
        for (auto& word : words(base::lowercased(tiles[tile].contour.ocrResult->text))) {
          if (keywords.contains(word)) seen.insert(std::move(word));
        }
      }
    }
    ranked.push_back({c, seen.size(), area});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked& a, const Ranked& b) {
    if (a.score != b.score) return a.score > b.score;
    if (clusters[a.cluster].size() != clusters[b.cluster].size())
      return clusters[a.cluster].size() > clusters[b.cluster].size();
    return a.area > b.area;
  });
  std::vector<GridTile> out;
  for (auto tile : clusters[ranked.front().cluster]) out.push_back(tiles[tile]);
  return out;
}

std::optional<std::vector<ScrollSurfaceGroup>> validScrollSurfaces(bool isFullPage,
                                                                   const CandidateTilesResponse& answer) {
  if (isFullPage || !answer.surfaces) return std::nullopt;
  std::vector<ScrollSurfaceGroup> valid;
  for (const auto& surface : *answer.surfaces) {
    if (base::trimmed(surface.label).empty() || base::trimmed(surface.subTarget).empty()) continue;
    valid.push_back(surface);
  }
  if (valid.size() < 2) return std::nullopt;
  return valid;
}

SurfaceLookup askForScrollSurface(EngineContext& engine, std::size_t index, const ScrollSurfaceGroup& surface,
                                  const ScrollAreaQuery& query, const std::string& tileMetadata,
                                  const vision::Image& requestImage, const base::CancellationToken& token) {
  SurfaceLookup lookup{index, std::nullopt, "no inference client", std::nullopt, std::nullopt};
  auto client = engine.inferenceClient();
  if (!client) {
    lookup.unavailable = "The AI service could not be asked: no AI service is configured.";
    lookup.unavailableFailure = AIFailure{"no AI service is configured", false, "Configure the AI service."};
  }
  const auto platform = engine.targetIsAndroid() ? inference::InferencePlatform::android : inference::InferencePlatform::iOS;
  for (int attempt = 0; client && attempt < AIRequests::kMaxAttempts; ++attempt) {
    try {
      lookup.answer = client->listIdentificationV2ScrollSelection(surface.label, std::string(core::rawValue(query.direction)),
                                                                  "", sortedIds(query.tiles), hintOf(query.hintBBox),
                                                                  tileMetadata, &requestImage, platform, token);
      return lookup;
    } catch (const std::exception& error) {
      lookup.failure = error.what();
      if (!isTransientNetworkError(error) || attempt + 1 >= AIRequests::kMaxAttempts) {
        if (!token.isCancelled()) {
          lookup.unavailable = aiUnavailableReason(error);
          lookup.unavailableFailure = describeAIFailure(error);
        }
        break;
      }
      // A pause cut short by cancellation counts as finished; the next attempt sees the token.
      (void)engine.clock().sleepFor(std::chrono::seconds(attempt + 1), token);
    }
  }
  return lookup;
}

std::optional<ResolvedScrollSurface> resolveScrollSurface(EngineContext& engine, const ScrollSurfaceGroup& surface,
                                                          const SurfaceLookup& lookup, const ScrollAreaQuery& query) {
  if (!lookup.answer) {
    engine.update(&EngineStatus::lastAnalysisResult, "Error: " + lookup.failure);
    if (lookup.unavailable) bookkeepingOf(engine).aiUnavailableReason = lookup.unavailable;
    if (lookup.unavailableFailure) bookkeepingOf(engine).lastAIFailure = lookup.unavailableFailure;
    return std::nullopt;
  }
  engine.update(&EngineStatus::lastAnalysisResult, "[" + engine.aiRequests().sourceTag() + "] " +
                                                       requestLabel(surface.label) + "\n" +
                                                       AIRequests::tilesAccount(*lookup.answer));
  const auto reading = readAnswer(engine, query.tiles, *lookup.answer, query, true);
  if (reading.refined.empty()) return std::nullopt;
  const auto united = unionOf(reading.refined);
  if (!usable(united)) return std::nullopt;
  return ResolvedScrollSurface{clampedToScreen(*united), surface.subTarget};
}

std::optional<ListBoundingBoxV2Result> findScrollArea(EngineContext& engine, const ScrollAreaQuery& query,
                                                      const base::CancellationToken& token) {
  try {
    engine.update(&EngineStatus::currentAction, "Finding scroll area: '" + query.listDescription + "'");
    const auto metadata = scrollTileMetadataJSON(query.tiles);
    if (!metadata || !query.regionScreenshot || !query.gridImage) {
      failureDiagnostics(engine, query);
      return std::nullopt;
    }
    const auto requestImage = vision::ImageUtils::combineSideBySide(*query.regionScreenshot, *query.gridImage, kBlack);
    auto answer = engine.aiRequests().requestScrollSelection(requestLabel(query.listDescription), query.listDescription,
                                                             std::string(core::rawValue(query.direction)), query.until,
                                                             sortedIds(query.tiles), hintOf(query.hintBBox), *metadata,
                                                             requestImage, engine.targetIsAndroid(), token);
    if (!answer) {
      failureDiagnostics(engine, query);
      return std::nullopt;
    }
    const auto reading = readAnswer(engine, query.tiles, *answer, query, false);

    ListBoundingBoxV2Result result;
    result.isFullPageScroll = reading.isFullPage;
    if (answer->searchType && *answer->searchType == "itemScan") {
      result.searchType = core::ScrollSearchType::itemScan;
      result.searchTargets = answer->searchTargets.value_or(std::vector<std::string>{});
    }

    if (reading.refined.empty() && !reading.surfaces) {
      failureDiagnostics(engine, query);
      return std::nullopt;
    }
    std::vector<GridTile> final = reading.refined;
    if (reading.isFullPage) {
      const auto united = unionOf(reading.refined);
      if (!united || united->height < 0.4 || united->width < 0.4) final = query.tiles;
    } else if (reading.surfaces) {
      return resolveSurfaces(engine, *reading.surfaces, result, query, token);
    } else {
      std::vector<GridTile> containers;
      for (const auto& tile : reading.refined) {
        if (isContainer(tile, query.tiles)) containers.push_back(tile);
      }
      if (!containers.empty()) {
        sortByContourAreaDescending(containers);
        if (auto children = drillIntoContainer(engine, containers.front(), query, token)) final = std::move(*children);
      }
    }
    const auto united = unionOf(final);
    if (!usable(united)) return std::nullopt;
    std::vector<std::int64_t> finalIds;
    for (const auto& tile : final) finalIds.push_back(tile.id);
    engine.update(&EngineStatus::lastAnalysisResult, "listIdentificationPromptV2: selectedIds=" + idList(finalIds));
    result.bounds = *united;
    result.surfaces = {ResolvedScrollSurface{*united, ""}};
    return result;
  } catch (const std::exception& error) {
    base::log(base::LogLevel::info, base::LogTag::Automation, "ScrollArea", std::string("scroll area selection failed: ") + error.what());
    return std::nullopt;
  }
}

}  // namespace quarnel::automation::scroll
