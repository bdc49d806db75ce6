// What visual memory remembers: a resolved tap, a visual assertion's outcome and the bounds of
// a scrollable list, each one JSON file per memory key below the project folder, filed by the
// aspect ratio of the screen. Dates count seconds since 2001-01-01 00:00:00 UTC; 64-bit hashes
// are exact unsigned integers; points, sizes and rectangles are arrays of doubles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/vision/perceptual_hash.hpp"
#include "base/geometry.hpp"
#include "base/iso8601.hpp"
#include "base/reference_date.hpp"

namespace quarnel::automation {

enum class BrainActionType { tap, input, visualAssert, scrollList };
// "tap", "input", "visualAssert", "scrollList".
std::string_view rawValue(BrainActionType type);
std::optional<BrainActionType> brainActionTypeFromRawValue(std::string_view text);

struct DeviceSize {
  double width = 0, height = 0;
  bool operator==(const DeviceSize&) const = default;
};

// Seconds since 2001-01-01 00:00:00 UTC, with a fraction.
using base::dateFromReferenceSeconds;
using base::secondsSinceReferenceDate;

struct BrainMemorizedAction {
  BrainActionType actionType = BrainActionType::tap;
  std::string description;
  base::NormalizedPoint normalizedCoordinate;
  base::NormalizedRect contourBbox;
  std::optional<std::string> ocrText;
  DeviceSize deviceResolution;
  base::Date recordedAt;
  std::optional<std::uint64_t> pHash;
  std::optional<base::NormalizedRect> pHashBbox;  // present exactly when pHash is
  std::optional<vision::PerceptualHashService::ColorHash> colorHash;
  std::optional<bool> validated;
  std::optional<base::Date> validatedAt;
  bool operator==(const BrainMemorizedAction&) const = default;
};

struct BrainMemorizedAssert {
  std::string description;
  bool boolResult = false;
  DeviceSize deviceResolution;
  std::optional<std::uint64_t> pHash;
  std::optional<vision::PerceptualHashService::ColorHash> colorHash;
  base::Date recordedAt;
  bool operator==(const BrainMemorizedAssert&) const = default;
};

struct BrainMemorizedScrollBounds {
  std::string description;
  std::string until;
  std::string regionOfInterest;  // the region's case name
  base::NormalizedRect listBounds;
  bool isFullPageScroll = false;
  std::optional<std::string> searchType;
  std::optional<std::vector<std::string>> searchTargets;
  DeviceSize deviceResolution;
  std::optional<std::uint64_t> pHash;
  std::optional<vision::PerceptualHashService::ColorHash> colorHash;
  base::Date recordedAt;
  std::optional<bool> validated;
  std::optional<base::Date> validatedAt;
  bool operator==(const BrainMemorizedScrollBounds&) const = default;
};

// Absent optionals are left out. Decoding throws core::DecodingError for a missing or mistyped
// required key, an action type outside the four, a hash that is no exact unsigned integer, or a
// number that is not finite; unknown keys are ignored.
nlohmann::json toJson(const BrainMemorizedAction& record);
nlohmann::json toJson(const BrainMemorizedAssert& record);
nlohmann::json toJson(const BrainMemorizedScrollBounds& record);
BrainMemorizedAction brainMemorizedActionFromJson(const nlohmann::json& json);
BrainMemorizedAssert brainMemorizedAssertFromJson(const nlohmann::json& json);
BrainMemorizedScrollBounds brainMemorizedScrollBoundsFromJson(const nlohmann::json& json);

// Memory keys: SHA-256, 64 lower-case hex digits, of the step's texts exactly as written.
std::string assertMemoryKey(std::string_view prompt);  // "visualAssert_" + prompt
std::string scrollListMemoryKey(std::string_view prompt, std::string_view until, std::string_view regionOfInterest);

}  // namespace quarnel::automation
