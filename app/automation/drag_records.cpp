// Raw values and the JSON form of the drag engine's records.
#include "app/automation/drag_records.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace quarnel::automation {
namespace {

// Both directions of the conversion read this one table. A new method needs a row here and a
// larger array size; without its row it would be written as "geometric".
constexpr std::array<std::pair<DragTargetResolutionMethod, std::string_view>, 4> kMethodNames{{
    {DragTargetResolutionMethod::geometric, "geometric"},
    {DragTargetResolutionMethod::directional, "directional"},
    {DragTargetResolutionMethod::tileTarget, "tileTarget"},
    {DragTargetResolutionMethod::fallback, "fallback"},
}};

nlohmann::json pointJson(const base::NormalizedPoint& point) { return {{"x", point.x}, {"y", point.y}}; }
// `at` throws when a coordinate is missing, so a damaged point is never read as the origin.
base::NormalizedPoint pointFrom(const nlohmann::json& json) {
  return {json.at("x").get<double>(), json.at("y").get<double>()};
}

}  // namespace

std::string_view rawValue(DragTargetResolutionMethod method) {
  for (auto [each, name] : kMethodNames)
    if (each == method) return name;
  // Reached only by an enum value without a row in the table.
  return "geometric";
}

std::optional<DragTargetResolutionMethod> dragTargetResolutionMethodFromRawValue(std::string_view raw) {
  // The match is exact: "Directional" or an empty string gives nothing.
  for (auto [method, name] : kMethodNames)
    if (name == raw) return method;
  return std::nullopt;
}

// The member names must stay equal to those read in `dragHistoryEntryFromJson`, or written entries
// can no longer be decoded.
nlohmann::json toJson(const DragHistoryEntry& entry) {
  return {{"iteration", entry.iteration},
          {"from", pointJson(entry.from)},
          {"to", pointJson(entry.to)},
          {"stateDescription", entry.stateDescription},
          {"currentValue", entry.currentValue}};
}

DragHistoryEntry dragHistoryEntryFromJson(const nlohmann::json& json) {
  DragHistoryEntry entry;
  entry.iteration = json.at("iteration").get<int>();
  entry.from = pointFrom(json.at("from"));
  entry.to = pointFrom(json.at("to"));
  entry.stateDescription = json.at("stateDescription").get<std::string>();
  entry.currentValue = json.at("currentValue").get<std::string>();
  return entry;
}

}  // namespace quarnel::automation
