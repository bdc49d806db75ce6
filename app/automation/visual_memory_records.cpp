#include "app/automation/visual_memory_records.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "base/sha256.hpp"
#include "core/wire_errors.hpp"

namespace quarnel::automation {
namespace {

using nlohmann::json;
using ColorHash = vision::PerceptualHashService::ColorHash;

[[noreturn]] void fail(const std::string& key, const std::string& why) {
  throw core::DecodingError(key, "visual memory \"" + key + "\": " + why);
}

const json& required(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) fail(key, "it is missing");
  return *found;
}

const json* optional(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

double finiteNumber(const json& value, const std::string& key) {
  if (!value.is_number()) fail(key, "it isn't a number");
  double number = value.get<double>();
  if (!std::isfinite(number)) fail(key, "it isn't finite");
  return number;
}

std::string text(const json& value, const std::string& key) {
  if (!value.is_string()) fail(key, "it isn't a string");
  return value.get<std::string>();
}

bool boolean(const json& value, const std::string& key) {
  if (!value.is_boolean()) fail(key, "it isn't a boolean");
  return value.get<bool>();
}

// Never through a double: hashes above 2^53 are common.
std::uint64_t hash(const json& value, const std::string& key) {
  if (!value.is_number_unsigned()) fail(key, "it isn't an unsigned 64-bit integer");
  return value.get<std::uint64_t>();
}

std::pair<double, double> pair(const json& value, const std::string& key) {
  if (!value.is_array() || value.size() != 2) fail(key, "it isn't a pair of numbers");
  return {finiteNumber(value[0], key), finiteNumber(value[1], key)};
}

json pairJson(double a, double b) { return json::array({a, b}); }
json rectJson(const base::NormalizedRect& r) { return json::array({pairJson(r.x, r.y), pairJson(r.width, r.height)}); }

base::NormalizedRect rect(const json& value, const std::string& key) {
  if (!value.is_array() || value.size() != 2) fail(key, "it isn't a rectangle");
  auto [x, y] = pair(value[0], key);
  auto [width, height] = pair(value[1], key);
  return {x, y, width, height};
}

DeviceSize size(const json& value, const std::string& key) {
  auto [width, height] = pair(value, key);
  return {width, height};
}

base::Date date(const json& value, const std::string& key) { return dateFromReferenceSeconds(finiteNumber(value, key)); }

ColorHash colorHash(const json& value) {
  if (!value.is_object()) fail("colorHash", "it isn't an object");
  ColorHash out;
  out.r = hash(required(value, "r"), "colorHash.r");
  out.g = hash(required(value, "g"), "colorHash.g");
  out.b = hash(required(value, "b"), "colorHash.b");
  auto mean = [&](const char* key) -> std::optional<float> {
    const json* found = optional(value, key);
    if (!found) return std::nullopt;
    return static_cast<float>(finiteNumber(*found, std::string("colorHash.") + key));
  };
  out.dcR = mean("dcR");
  out.dcG = mean("dcG");
  out.dcB = mean("dcB");
  return out;
}

// The colour hash's own form, the one the segmentation records store too.
json colorHashJson(const ColorHash& hash) { return json(hash); }

void requireObject(const json& value) {
  if (!value.is_object()) throw core::DecodingError("visual memory record is not a JSON object");
}

template <class T, class Read>
std::optional<T> maybe(const json& object, const char* key, Read read) {
  const json* found = optional(object, key);
  if (!found) return std::nullopt;
  return read(*found, key);
}

std::optional<std::uint64_t> maybeHash(const json& object) {
  return maybe<std::uint64_t>(object, "pHash", [](const json& v, const char* k) { return hash(v, k); });
}
std::optional<ColorHash> maybeColorHash(const json& object) {
  return maybe<ColorHash>(object, "colorHash", [](const json& v, const char*) { return colorHash(v); });
}
std::optional<bool> maybeBool(const json& object, const char* key) {
  return maybe<bool>(object, key, [](const json& v, const char* k) { return boolean(v, k); });
}
std::optional<base::Date> maybeDate(const json& object, const char* key) {
  return maybe<base::Date>(object, key, [](const json& v, const char* k) { return date(v, k); });
}

void putHashes(json& out, const std::optional<std::uint64_t>& pHash, const std::optional<ColorHash>& color) {
  if (pHash) out["pHash"] = *pHash;
  if (color) out["colorHash"] = colorHashJson(*color);
}

}  // namespace

std::string_view rawValue(BrainActionType type) {
  switch (type) {
    case BrainActionType::tap: return "tap";
    case BrainActionType::input: return "input";
    case BrainActionType::visualAssert: return "visualAssert";
    case BrainActionType::scrollList: return "scrollList";
  }
  return "tap";
}

std::optional<BrainActionType> brainActionTypeFromRawValue(std::string_view text) {
  for (auto type : {BrainActionType::tap, BrainActionType::input, BrainActionType::visualAssert, BrainActionType::scrollList}) {
    if (rawValue(type) == text) return type;
  }
  return std::nullopt;
}

json toJson(const BrainMemorizedAction& record) {
  json out{{"actionType", rawValue(record.actionType)},
           {"description", record.description},
           {"normalizedCoordinate", pairJson(record.normalizedCoordinate.x, record.normalizedCoordinate.y)},
           {"contourBbox", rectJson(record.contourBbox)},
           {"deviceResolution", pairJson(record.deviceResolution.width, record.deviceResolution.height)},
           {"recordedAt", secondsSinceReferenceDate(record.recordedAt)}};
  if (record.ocrText) out["ocrText"] = *record.ocrText;
  putHashes(out, record.pHash, record.colorHash);
  if (record.pHashBbox) out["pHashBbox"] = rectJson(*record.pHashBbox);
  if (record.validated) out["validated"] = *record.validated;
  if (record.validatedAt) out["validatedAt"] = secondsSinceReferenceDate(*record.validatedAt);
  return out;
}

json toJson(const BrainMemorizedAssert& record) {
  json out{{"description", record.description},
           {"boolResult", record.boolResult},
           {"deviceResolution", pairJson(record.deviceResolution.width, record.deviceResolution.height)},
           {"recordedAt", secondsSinceReferenceDate(record.recordedAt)}};
  putHashes(out, record.pHash, record.colorHash);
  return out;
}

json toJson(const BrainMemorizedScrollBounds& record) {
  json out{{"description", record.description},
           {"until", record.until},
           {"regionOfInterest", record.regionOfInterest},
           {"listBounds", rectJson(record.listBounds)},
           {"isFullPageScroll", record.isFullPageScroll},
           {"deviceResolution", pairJson(record.deviceResolution.width, record.deviceResolution.height)},
           {"recordedAt", secondsSinceReferenceDate(record.recordedAt)}};
  if (record.searchType) out["searchType"] = *record.searchType;
  if (record.searchTargets) out["searchTargets"] = *record.searchTargets;
  putHashes(out, record.pHash, record.colorHash);
  if (record.validated) out["validated"] = *record.validated;
  if (record.validatedAt) out["validatedAt"] = secondsSinceReferenceDate(*record.validatedAt);
  return out;
}

BrainMemorizedAction brainMemorizedActionFromJson(const json& value) {
  requireObject(value);
  BrainMemorizedAction out;
  auto type = brainActionTypeFromRawValue(text(required(value, "actionType"), "actionType"));
  if (!type) fail("actionType", "it isn't one of the four action types");
  out.actionType = *type;
  out.description = text(required(value, "description"), "description");
  auto [x, y] = pair(required(value, "normalizedCoordinate"), "normalizedCoordinate");
  out.normalizedCoordinate = {x, y};
  out.contourBbox = rect(required(value, "contourBbox"), "contourBbox");
  out.ocrText = maybe<std::string>(value, "ocrText", [](const json& v, const char* k) { return text(v, k); });
  out.deviceResolution = size(required(value, "deviceResolution"), "deviceResolution");
  out.recordedAt = date(required(value, "recordedAt"), "recordedAt");
  out.pHash = maybeHash(value);
  out.pHashBbox = maybe<base::NormalizedRect>(value, "pHashBbox", [](const json& v, const char* k) { return rect(v, k); });
  out.colorHash = maybeColorHash(value);
  out.validated = maybeBool(value, "validated");
  out.validatedAt = maybeDate(value, "validatedAt");
  return out;
}

BrainMemorizedAssert brainMemorizedAssertFromJson(const json& value) {
  requireObject(value);
  BrainMemorizedAssert out;
  out.description = text(required(value, "description"), "description");
  out.boolResult = boolean(required(value, "boolResult"), "boolResult");
  out.deviceResolution = size(required(value, "deviceResolution"), "deviceResolution");
  out.pHash = maybeHash(value);
  out.colorHash = maybeColorHash(value);
  out.recordedAt = date(required(value, "recordedAt"), "recordedAt");
  return out;
}

BrainMemorizedScrollBounds brainMemorizedScrollBoundsFromJson(const json& value) {
  requireObject(value);
  BrainMemorizedScrollBounds out;
  out.description = text(required(value, "description"), "description");
  out.until = text(required(value, "until"), "until");
  out.regionOfInterest = text(required(value, "regionOfInterest"), "regionOfInterest");
  out.listBounds = rect(required(value, "listBounds"), "listBounds");
  out.isFullPageScroll = boolean(required(value, "isFullPageScroll"), "isFullPageScroll");
  out.searchType = maybe<std::string>(value, "searchType", [](const json& v, const char* k) { return text(v, k); });
  out.searchTargets = maybe<std::vector<std::string>>(value, "searchTargets", [](const json& v, const char* k) {
    if (!v.is_array()) fail(k, "it isn't an array");
    std::vector<std::string> targets;
    for (const auto& item : v) targets.push_back(text(item, k));
    return targets;
  });
  out.deviceResolution = size(required(value, "deviceResolution"), "deviceResolution");
  out.pHash = maybeHash(value);
  out.colorHash = maybeColorHash(value);
  out.recordedAt = date(required(value, "recordedAt"), "recordedAt");
  out.validated = maybeBool(value, "validated");
  out.validatedAt = maybeDate(value, "validatedAt");
  return out;
}

std::string assertMemoryKey(std::string_view prompt) { return base::sha256Hex("visualAssert_" + std::string(prompt)); }

std::string scrollListMemoryKey(std::string_view prompt, std::string_view until, std::string_view regionOfInterest) {
  return base::sha256Hex("scrollList_v2_" + std::string(prompt) + "_" + std::string(until) + "_" +
                         std::string(regionOfInterest));
}

}  // namespace quarnel::automation
