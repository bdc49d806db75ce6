/*
 * Converts PlatformGeometry and TargetPlatform to and from JSON, keeping enums as text. Reading is
 * strict: a value of the wrong kind or an unknown string throws DecodingError instead of falling
 * back to a default. nlohmann finds the geometry's functions by argument-dependent lookup, while
 * TargetPlatform is served by an adl_serializer specialization. The string that storedString gives
 * for a side must stay one that toolbarSideFromStoredString accepts, or written documents no
 * longer load.
 */
#include "app/platform/target_platform.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace quarnel::platform {

std::string_view storedString(PlatformGeometry::ToolbarSide side) {
  switch (side) {
    case PlatformGeometry::ToolbarSide::none: return "none";
    case PlatformGeometry::ToolbarSide::left: return "left";
    case PlatformGeometry::ToolbarSide::right: return "right";
  }
  // Reached only by a value outside the enum, such as one made by a cast. The switch has no
  // default, so a compiler can warn when a new side lacks its case.
  return "none";
}

// The match is exact and case-sensitive: "Left" or an empty text gives nullopt, and the caller
// decides whether that is an error.
std::optional<PlatformGeometry::ToolbarSide> toolbarSideFromStoredString(std::string_view text) {
  if (text == "none") return PlatformGeometry::ToolbarSide::none;
  if (text == "left") return PlatformGeometry::ToolbarSide::left;
  if (text == "right") return PlatformGeometry::ToolbarSide::right;
  return std::nullopt;
}

void to_json(nlohmann::json& json, const PlatformGeometry& geometry) {
  json = nlohmann::json{{"windowBarHeight", geometry.windowBarHeight},
                        {"topSafeAreaHeight", geometry.topSafeAreaHeight},
                        {"bottomSafeAreaHeight", geometry.bottomSafeAreaHeight},
                        {"sideToolbarWidth", geometry.sideToolbarWidth},
                        {"toolbarSide", std::string(storedString(geometry.toolbarSide))},
                        {"leadingInset", geometry.leadingInset},
                        {"trailingInset", geometry.trailingInset},
                        {"bottomInset", geometry.bottomInset}};
}

void from_json(const nlohmann::json& json, PlatformGeometry& geometry) {
  if (!json.is_object()) throw DecodingError("The geometry is not an object.");
  // Integers count as numbers, so a stored 57 is read as 57.0, while the text "57" throws with the
  // key in the message. Keys that nobody asks for are ignored.
  auto length = [&](const char* key) {
    auto found = json.find(key);
    if (found == json.end()) throw DecodingError(std::string("The geometry lacks the key ") + key + ".");
    if (!found->is_number()) throw DecodingError(std::string("The geometry's ") + key + " is not a number.");
    return found->get<double>();
  };
  // Filled apart from the output, so a throw halfway through leaves the caller's geometry as it
  // was.
  PlatformGeometry read;
  read.windowBarHeight = length("windowBarHeight");
  read.topSafeAreaHeight = length("topSafeAreaHeight");
  read.bottomSafeAreaHeight = length("bottomSafeAreaHeight");
  read.sideToolbarWidth = length("sideToolbarWidth");
  read.leadingInset = length("leadingInset");
  read.trailingInset = length("trailingInset");
  read.bottomInset = length("bottomInset");
  auto side = json.find("toolbarSide");
  // The end check must come first, as the end iterator may not be dereferenced.
  if (side == json.end() || !side->is_string()) throw DecodingError("The geometry's toolbarSide is missing or not a text.");
  auto parsed = toolbarSideFromStoredString(side->get<std::string>());
  if (!parsed) throw DecodingError("The geometry's toolbarSide " + side->get<std::string>() + " is not a side.");
  read.toolbarSide = *parsed;
  geometry = read;
}

}  // namespace quarnel::platform

void nlohmann::adl_serializer<quarnel::core::TargetPlatform>::to_json(nlohmann::json& json,
                                                                      quarnel::core::TargetPlatform platform) {
  json = std::string(quarnel::core::storedString(platform));
}

void nlohmann::adl_serializer<quarnel::core::TargetPlatform>::from_json(const nlohmann::json& json,
                                                                        quarnel::core::TargetPlatform& platform) {
  using quarnel::platform::DecodingError;
  if (!json.is_string()) throw DecodingError("The platform is not a text.");
  auto text = json.get<std::string>();
  auto parsed = quarnel::core::targetPlatformFromStoredString(text);
  if (!parsed) throw DecodingError("Cannot initialize TargetPlatform from invalid String value " + text);
  platform = *parsed;
}
