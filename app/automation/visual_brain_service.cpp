/*
 * Keeps answers about actions, asserts and scroll lists as JSON files in a project folder, and
 * decides whether a stored answer still holds for a new screenshot. A record's path comes from its
 * kind, the aspect ratio of the screen and a key, so recording, loading, validating and forgetting
 * meet at the same file only when key and aspect bucket agree. Loading just reads the record; the
 * caller then passes it with the current screenshot to the matching methods, which compare
 * perceptual hash, then colours, then text where there is any. A mismatch yields nullopt, as a
 * missing record does. The base folder must be set before anything can be stored or loaded, while
 * the static methods at the end take the project folder as an argument instead.
 */
#include "app/automation/visual_brain_service.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "app/projects/project_file_manager.hpp"
#include "app/vision/image_utils.hpp"
#include "app/vision/perceptual_hash.hpp"
#include "app/vision/recognition.hpp"
#include "app/vision/vision_records.hpp"
#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/sha256.hpp"
#include "base/text.hpp"

namespace quarnel::automation {
namespace {

namespace fs = std::filesystem;
using vision::PerceptualHashService;

// The first 32 characters of the key name the file, so two keys that agree that far share one
// record. A shorter key is used whole, since substr stops at its end.
std::string fileName(std::string_view key) { return std::string(key.substr(0, 32)) + ".json"; }

// Absent path, unreadable file, malformed JSON and a failing decode all end as nullopt, so callers
// handle a single kind of miss. Only Error is caught here; a decode that throws another type
// passes through to the caller.
template <class Record, class Decode>
std::optional<Record> readRecord(const std::optional<fs::path>& file, Decode decode) {
  if (!file) return std::nullopt;
  auto bytes = base::readFile(*file);
  if (!bytes) return std::nullopt;
  auto json = base::tryParseJson(*bytes);
  if (!json) return std::nullopt;
  try {
    return decode(*json);
  } catch (const Error& error) {
    // An unreadable memory is no memory; it stays until a new record or a forget replaces it.
    base::log(base::LogLevel::debug, base::LogTag::Memory, "VisualBrainService", std::string("unreadable memory: ") + error.what());
    return std::nullopt;
  }
}

// XOR leaves a 1 wherever the hashes differ and popcount counts them: 1011 against 0010 gives
// 1001, which is 2 differing bits. The limit itself still counts as alike.
bool hashesAlike(std::uint64_t a, std::uint64_t b) {
  return std::popcount(a ^ b) <= VisualBrainService::kMaxDifferingHashBits;
}

double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

std::string lowerTrimmed(std::string_view text) {
  return base::lowercased(std::string(base::trimmed(text, base::TrimSet::whitespaceAndNewlines)));
}

// The flag is only ever raised, so one variable can collect the outcome over several files. A file
// that is already gone makes fs::remove return false with no error, which neither raises the flag
// nor logs.
void removeQuietly(const fs::path& file, bool& removed) {
  std::error_code error;
  if (fs::remove(file, error)) {
    removed = true;
  } else if (error) {
    base::log(base::LogLevel::debug, base::LogTag::Memory, "VisualBrainService", "could not remove " + file.string() + ": " + error.message());
  }
}

}  // namespace

VisualBrainService::VisualBrainService(const projects::ProjectFileManager& fileManager, base::Clock& clock,
                                       std::shared_ptr<vision::TextRecognizer> recognizer)
    : fileManager_(fileManager), clock_(clock), recognizer_(std::move(recognizer)) {}

VisualBrainService::~VisualBrainService() = default;

// Returns whether the folder changed. Passing nullopt switches the memory off: every path lookup
// then gives nullopt, so loads miss and records are dropped without an error.
bool VisualBrainService::setMemoryBaseURL(std::optional<fs::path> folder) {
  if (folder == memoryBaseURL_) return false;
  memoryBaseURL_ = std::move(folder);
  return true;
}

// --- Locations ---------------------------------------------------------------------------

std::optional<fs::path> VisualBrainService::memoryFileURL(std::string_view key, std::string_view bucket,
                                                          std::string_view kindFolder) const {
  // The layout is base, brain folder, kind, bucket, file. memoryFiles walks the same layout, so a
  // change here has to be made there too.
  if (!memoryBaseURL_) return std::nullopt;
  return *memoryBaseURL_ / brainDirName / kindFolder / bucket / fileName(key);
}
std::optional<fs::path> VisualBrainService::actionFileURL(std::string_view key, std::string_view bucket) const {
  return memoryFileURL(key, bucket, actionsDirName);
}
std::optional<fs::path> VisualBrainService::assertFileURL(std::string_view key, std::string_view bucket) const {
  return memoryFileURL(key, bucket, assertsDirName);
}
std::optional<fs::path> VisualBrainService::scrollBoundsFileURL(std::string_view key, std::string_view bucket) const {
  return memoryFileURL(key, bucket, scrollListsDirName);
}

// --- Records -----------------------------------------------------------------------------

bool VisualBrainService::save(const fs::path& file, const nlohmann::json& record) const {
  // The parent folder is created first because a bucket's folder does not exist until the first
  // record for that aspect ratio is written.
  try {
    fileManager_.createDirectory(file.parent_path());
    fileManager_.save(record, file);
    return true;
  } catch (const Error& error) {
    // A memory that cannot be written is only a missed shortcut: the step resolves afresh.
    base::log(base::LogLevel::warn, base::LogTag::Memory, "VisualBrainService", "memory not saved: " + std::string(error.what()));
  }
  return false;
}

// Stores the outcome together with hashes of the whole screenshot. Without a screenshot the hashes
// stay unset, and recallAssert refuses a record that has no pHash, so such a record can be loaded
// but not recalled.
void VisualBrainService::recordAssert(const std::string& key, const std::string& description, bool outcome,
                                      const vision::Image* screenshot, double width, double height) {
  auto file = assertFileURL(key, aspectBucket(width, height));
  if (!file) return;
  BrainMemorizedAssert record;
  record.description = description;
  record.boolResult = outcome;
  record.deviceResolution = {width, height};
  if (screenshot) {
    record.pHash = PerceptualHashService::pHash64(*screenshot);
    record.colorHash = PerceptualHashService::colorHash(*screenshot);
  }
  record.recordedAt = clock_.now();
  save(*file, toJson(record));
}

void VisualBrainService::recordScrollBounds(const std::string& key, const std::string& description,
                                            const std::string& until, const base::NormalizedRect& listBounds,
                                            double width, double height, const std::string& regionOfInterest,
                                            bool isFullPageScroll, const std::optional<std::string>& searchType,
                                            const std::optional<std::vector<std::string>>& searchTargets,
                                            const vision::Image* screenshot) {
  auto file = scrollBoundsFileURL(key, aspectBucket(width, height));
  if (!file) return;
  BrainMemorizedScrollBounds record;
  record.description = description;
  record.until = until;
  record.regionOfInterest = regionOfInterest;
  record.listBounds = listBounds;
  record.isFullPageScroll = isFullPageScroll;
  record.searchType = searchType;
  record.searchTargets = searchTargets;
  record.deviceResolution = {width, height};
  // The hashes cover the full screen, not just the list, because matchScrollBounds hashes the full
  // screen as well; hashing different areas on the two sides would make them incomparable.
  if (screenshot) {
    record.pHash = PerceptualHashService::pHash64(*screenshot);
    record.colorHash = PerceptualHashService::colorHash(*screenshot);
  }
  record.recordedAt = clock_.now();
  save(*file, toJson(record));
}

// The caller supplies the finished record, hashes included. The bucket comes from the record's own
// deviceResolution, so a later load has to pass a size that falls in the same bucket. False means
// that no base folder is set or that the write failed.
bool VisualBrainService::recordAction(const std::string& key, const BrainMemorizedAction& record) {
  auto file = actionFileURL(key, aspectBucket(record.deviceResolution.width, record.deviceResolution.height));
  return file && save(*file, toJson(record));
}

std::optional<BrainMemorizedScrollBounds> VisualBrainService::loadScrollBounds(const std::string& key, double width,
                                                                               double height) const {
  return readRecord<BrainMemorizedScrollBounds>(scrollBoundsFileURL(key, aspectBucket(width, height)),
                                                brainMemorizedScrollBoundsFromJson);
}

// The size selects the bucket and is not compared with the stored resolution: a record made at
// 1080 by 2400 also loads at 540 by 1200, as both fall in ar045. Whether it fits the current
// screen is for matchAction to decide.
std::optional<BrainMemorizedAction> VisualBrainService::loadAction(const std::string& key, double width,
                                                                   double height) const {
  return readRecord<BrainMemorizedAction>(actionFileURL(key, aspectBucket(width, height)), brainMemorizedActionFromJson);
}

std::optional<BrainMemorizedAssert> VisualBrainService::loadAssert(const std::string& key, double width,
                                                                   double height) const {
  return readRecord<BrainMemorizedAssert>(assertFileURL(key, aspectBucket(width, height)), brainMemorizedAssertFromJson);
}

// Reads the record, sets the two validation fields and writes it back, leaving hashes, coordinate
// and resolution as recorded. If the record is missing or unreadable nothing is written, so
// validation cannot create a memory.
void VisualBrainService::markActionValidated(const std::string& key, double width, double height) {
  auto file = actionFileURL(key, aspectBucket(width, height));
  auto record = readRecord<BrainMemorizedAction>(file, brainMemorizedActionFromJson);
  if (!record) return;
  record->validated = true;
  record->validatedAt = clock_.now();
  save(*file, toJson(*record));
}

void VisualBrainService::markScrollBoundsValidated(const std::string& key, double width, double height) {
  auto file = scrollBoundsFileURL(key, aspectBucket(width, height));
  auto record = readRecord<BrainMemorizedScrollBounds>(file, brainMemorizedScrollBoundsFromJson);
  if (!record) return;
  record->validated = true;
  record->validatedAt = clock_.now();
  save(*file, toJson(*record));
}

// A missing file counts as already forgotten. The removal result is dropped because the forget
// methods report nothing; a failure shows up only in the debug log.
void VisualBrainService::deleteMemoryFile(const std::optional<fs::path>& file) const {
  if (!file || !fs::exists(*file)) return;
  bool removed = false;
  removeQuietly(*file, removed);
}

void VisualBrainService::forgetAction(const std::string& key, double width, double height) {
  deleteMemoryFile(actionFileURL(key, aspectBucket(width, height)));
}
void VisualBrainService::forgetAssert(const std::string& key, double width, double height) {
  deleteMemoryFile(assertFileURL(key, aspectBucket(width, height)));
}
void VisualBrainService::forgetScrollBounds(const std::string& key, double width, double height) {
  deleteMemoryFile(scrollBoundsFileURL(key, aspectBucket(width, height)));
}

// --- Matching ----------------------------------------------------------------------------

bool VisualBrainService::colorGatePasses(const std::optional<PerceptualHashService::ColorHash>& remembered,
                                         const vision::Image& screenshot,
                                         const std::optional<base::NormalizedRect>& region) const {
  // A record without a colour hash is not held back by colour, so the pHash verdict stands alone.
  if (!remembered) return true;
  // A stored hash that lacks one of its three dc values is rejected, unlike one that is absent
  // altogether.
  if (!remembered->dcR || !remembered->dcG || !remembered->dcB) return false;
  // The region has to be the one the stored hash was taken from; nullopt means the whole
  // screenshot.
  auto current = PerceptualHashService::colorHash(screenshot, region);
  if (!current) return true;
  return PerceptualHashService::similarity(*remembered, *current) >= 0.5;
}

// Returns the stored tap point only if the remembered region still looks the same. The checks
// compare just pHashBbox, so changes elsewhere on the screen do not matter. Text recognition runs
// last, and only for records that carry text, so that a hash or colour mismatch ends the call
// before that work starts.
std::optional<base::NormalizedPoint> VisualBrainService::matchAction(const BrainMemorizedAction& memory,
                                                                     const vision::Image& screenshot) {
  if (!memory.pHash || !memory.pHashBbox) return std::nullopt;
  auto current = PerceptualHashService::pHash64(screenshot, *memory.pHashBbox);
  if (!current || !hashesAlike(*memory.pHash, *current)) return std::nullopt;
  if (!colorGatePasses(memory.colorHash, screenshot, *memory.pHashBbox)) return std::nullopt;
  if (memory.ocrText && !memory.ocrText->empty()) {
    auto read = recognizeText(screenshot, *memory.pHashBbox);
    // A failed recognition counts as a mismatch: stored text that cannot be confirmed must not
    // lead to a tap.
    if (!read || !ocrTextMatches(*memory.ocrText, *read)) return std::nullopt;
  }
  // A stored file may have been edited by hand; a tap never leaves the screen.
  return base::NormalizedPoint{clampUnit(memory.normalizedCoordinate.x), clampUnit(memory.normalizedCoordinate.y)};
}

std::optional<base::NormalizedRect> VisualBrainService::matchScrollBounds(const BrainMemorizedScrollBounds& memory,
                                                                          const vision::Image& screenshot) {
  if (!memory.pHash) return std::nullopt;
  auto current = PerceptualHashService::pHash64(screenshot);
  if (!current || !hashesAlike(*memory.pHash, *current)) return std::nullopt;
  if (!colorGatePasses(memory.colorHash, screenshot, std::nullopt)) return std::nullopt;
  const auto& b = memory.listBounds;
  const double x = clampUnit(b.x), y = clampUnit(b.y);
  // The size is limited by what remains right of x and below y, which keeps the rectangle on the
  // screen: x 0.8 with width 0.5 becomes width 0.2. Since x and y are clamped first, the upper
  // limits cannot fall below 0, as std::clamp requires.
  return base::NormalizedRect{x, y, std::clamp(b.width, 0.0, 1.0 - x), std::clamp(b.height, 0.0, 1.0 - y)};
}

// nullopt means that the memory cannot answer, which callers must keep apart from a remembered
// false. With a required text, the remembered outcome, true or false, is returned only while that
// text is still on the screen.
std::optional<bool> VisualBrainService::recallAssert(const BrainMemorizedAssert& memory, const vision::Image& screenshot,
                                                     const std::optional<std::string>& requiredText,
                                                     const std::vector<vision::OCRResult>& recognisedLines) const {
  if (!memory.pHash) return std::nullopt;
  auto current = PerceptualHashService::pHash64(screenshot);
  if (!current || !hashesAlike(*memory.pHash, *current)) return std::nullopt;
  if (!colorGatePasses(memory.colorHash, screenshot, std::nullopt)) return std::nullopt;
  if (!requiredText || requiredText->empty()) return memory.boolResult;
  // Lines are joined with a space so that a required text that wraps is still found: "Sign" and
  // "in" on two lines match "sign in".
  std::string joined;
  for (std::size_t i = 0; i < recognisedLines.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += recognisedLines[i].text;
  }
  if (base::lowercased(joined).find(base::lowercased(*requiredText)) == std::string::npos) return std::nullopt;
  return memory.boolResult;
}

namespace {
// Each channel's median over the pixels of the image's outer rows and columns: the background a
// region's text sits on, whatever glyphs touch its edge.
cv::Scalar edgeColour(const cv::Mat& pixels) {
  // Holds pointers into the image, so pixels must stay alive and unchanged until the medians are
  // taken. The image must be non-empty with four 8-bit channels.
  std::vector<const cv::Vec4b*> edge;
  for (int x = 0; x < pixels.cols; ++x) {
    edge.push_back(&pixels.at<cv::Vec4b>(0, x));
    edge.push_back(&pixels.at<cv::Vec4b>(pixels.rows - 1, x));
  }
  // Starts at 1 and stops before the last row because the corners were already taken with the top
  // and bottom rows. An image 4 wide and 3 high gives 8 + 2 = 10 samples.
  for (int y = 1; y + 1 < pixels.rows; ++y) {
    edge.push_back(&pixels.at<cv::Vec4b>(y, 0));
    edge.push_back(&pixels.at<cv::Vec4b>(y, pixels.cols - 1));
  }
  cv::Scalar colour;
  std::vector<unsigned char> channel(edge.size());
  for (int c = 0; c < 4; ++c) {
    for (std::size_t i = 0; i < edge.size(); ++i) channel[i] = (*edge[i])[c];
    // nth_element puts only the middle value in its place, which is enough for a median without a
    // full sort. With 10 samples index 5 is taken, the upper of the two middle values. The
    // channels are handled separately, so the result may be a colour that no single pixel has.
    std::nth_element(channel.begin(), channel.begin() + channel.size() / 2, channel.end());
    colour[c] = channel[channel.size() / 2];
  }
  return colour;
}
}  // namespace

// nullopt means the region could not be read: no image, no recognizer, an empty crop or a
// VisionError. An empty string means recognition ran and found nothing. matchAction relies on
// getting nullopt here rather than an exception.
std::optional<std::string> VisualBrainService::recognizeText(const vision::Image& screenshot,
                                                             const base::NormalizedRect& region) const {
  if (screenshot.empty() || !recognizer_) return std::nullopt;
  // Exactly the region: what lies beside it on the screen is not read.
  auto exact = vision::ImageUtils::crop(screenshot, region.x, region.y, region.width, region.height);
  if (!exact || exact->empty()) return std::nullopt;
  // Text recognition finds no line in a crop that ends at the glyphs' edges: the crop gets a
  // border (half its height, at least 8 pixels) of its edge's usual colour, which adds no text.
  // Not the edge pixels repeated: a stroke that touches the edge would become a bar.
  const int margin = std::max(8, exact->pixelHeight() / 2);
  // The margin goes on all four sides: a crop 40 pixels high gets 20 on each and becomes 80 high,
  // while one 10 high gets the minimum of 8 and becomes 26.
  cv::Mat padded;
  cv::copyMakeBorder(exact->pixels, padded, margin, margin, margin, margin, cv::BORDER_CONSTANT,
                     edgeColour(exact->pixels));
  auto crop = std::optional<vision::Image>(vision::Image::fromPixels(std::move(padded)));
  try {
    std::string joined;
    for (const auto& line : recognizer_->recognize(*crop)) {
      if (!joined.empty()) joined += ' ';
      joined += line.text;
    }
    return joined;
  } catch (const vision::VisionError& error) {
    base::log(base::LogLevel::debug, base::LogTag::Memory, "VisualBrainService", std::string("region recognition failed: ") + error.what());
    return std::nullopt;
  }
}

// Containment counts in both directions because recognition may pick up a neighbouring word or
// lose part of the text: stored "Save" matches "save changes", and the reverse holds too.
bool VisualBrainService::ocrTextMatches(std::string_view stored, std::string_view recognised) {
  const std::string a = lowerTrimmed(stored), b = lowerTrimmed(recognised);
  // Without this check an empty reading would match everything, because find of an empty string
  // succeeds at position 0.
  if (b.empty()) return a.empty();
  return a == b || b.find(a) != std::string::npos || a.find(b) != std::string::npos;
}

// --- Without an instance ------------------------------------------------------------------

std::string VisualBrainService::aspectBucket(double width, double height) {
  // Written as a negated comparison so that NaN lands here as well as zero and negative sizes.
  if (!(width > 0) || !(height > 0)) return "ar000";
  const double ratio = width / height;
  if (!std::isfinite(ratio)) return "ar000";
  const double steps = std::round(ratio / 0.05);
  // No real screen is a thousand times wider than tall; a size that absurd still names a folder.
  const double hundredths = std::min(std::round(steps * 0.05 * 100), 1.0e9);
  char name[32];
  std::snprintf(name, sizeof name, "ar%03lld", static_cast<long long>(hundredths));
  return name;
}

// The type is hashed along with the description, so the same words used for two action types get
// separate records. Recording and clearing must build the key from the same text, as any
// difference in case or spacing gives another hash.
std::string VisualBrainService::actionMemoryKey(BrainActionType type, std::string_view description) {
  return base::sha256Hex(std::string(rawValue(type)) + "_" + std::string(description));
}

// Stops at the first .json file, at any depth and without opening it, so an unreadable record
// counts too. A missing folder or an error during the walk gives false.
bool VisualBrainService::hasStoredActions(const fs::path& projectFolder) {
  const fs::path folder = projectFolder / brainDirName / actionsDirName;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".json") return true;
  }
  return false;
}

// Finds the key's record in every aspect bucket, and also directly in the kind's folder, so that
// clearing a prompt covers all screen shapes at once. The paths are collected before any removal,
// so the directory is not changed while it is being iterated.
std::vector<fs::path> VisualBrainService::memoryFiles(std::string_view key, std::string_view kindFolder,
                                                      const fs::path& projectFolder) {
  const std::string name = fileName(key);
  const fs::path folder = projectFolder / brainDirName / kindFolder;
  std::vector<fs::path> found;
  std::error_code error;
  if (fs::is_regular_file(folder / name, error)) found.push_back(folder / name);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // A separate error code keeps one unreadable entry from ending the loop, which stops as soon
    // as the outer error is set.
    std::error_code entryError;
    if (it->is_directory(entryError) && fs::is_regular_file(it->path() / name, entryError)) {
      found.push_back(it->path() / name);
    }
  }
  return found;
}

// Returns true if at least one file was removed, even when removing another one failed.
bool VisualBrainService::clearActionMemory(BrainActionType type, std::string_view prompt, const fs::path& projectFolder) {
  bool removed = false;
  for (const auto& file : memoryFiles(actionMemoryKey(type, prompt), actionsDirName, projectFolder)) {
    removeQuietly(file, removed);
  }
  return removed;
}

bool VisualBrainService::clearAssertMemory(std::string_view prompt, const fs::path& projectFolder) {
  bool removed = false;
  for (const auto& file : memoryFiles(assertMemoryKey(prompt), assertsDirName, projectFolder)) removeQuietly(file, removed);
  return removed;
}

}  // namespace quarnel::automation
