// The platform a test targets, and the chrome around the device screen in a captured device
// window. Both are stored in documents by their exact strings.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/wire_errors.hpp"
#include "base/error.hpp"
#include "core/target_platform.hpp"

namespace quarnel::platform {

using core::TargetPlatform;
using core::displayName;
using core::storedString;
using core::targetPlatformFromStoredString;

inline constexpr const auto& kAllTargetPlatforms = core::allCases<TargetPlatform>();

using core::kPlatformThatRunsHere;

// A value in a document that is not what its field holds.
using DecodingError = core::DecodingError;

struct PlatformGeometry {
  enum class ToolbarSide { none, left, right };

  double windowBarHeight = 0;
  double topSafeAreaHeight = 0;
  double bottomSafeAreaHeight = 0;
  double sideToolbarWidth = 0;
  ToolbarSide toolbarSide = ToolbarSide::none;
  double leadingInset = 0;
  double trailingInset = 0;
  double bottomInset = 0;

  // Field by field; a NaN length makes a geometry equal to none.
  bool operator==(const PlatformGeometry&) const = default;
};

std::string_view storedString(PlatformGeometry::ToolbarSide side);
std::optional<PlatformGeometry::ToolbarSide> toolbarSideFromStoredString(std::string_view text);

// All eight keys are required when reading; a missing key or wrong kind throws DecodingError.
void to_json(nlohmann::json& json, const PlatformGeometry& geometry);
void from_json(const nlohmann::json& json, PlatformGeometry& geometry);

}  // namespace quarnel::platform

// The platform's JSON form in the device layer's documents: the stored string; reading
// anything else throws platform::DecodingError.
template <>
struct nlohmann::adl_serializer<quarnel::core::TargetPlatform> {
  static void to_json(nlohmann::json& json, quarnel::core::TargetPlatform platform);
  static void from_json(const nlohmann::json& json, quarnel::core::TargetPlatform& platform);
};
