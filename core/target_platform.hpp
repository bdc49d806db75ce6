// The platform a test, a project or a run targets. Every module names it by this one type;
// each document and text keeps its own spelling of it through its own coder.
#pragma once

#include <optional>
#include <string_view>

#include "core/enum_cases.hpp"

namespace quarnel::core {

// Case-sensitive raw names, the form most records store: "ios" is not a platform.
#define QUARNEL_TARGET_PLATFORM_CASES(X) X(iOS) X(android)
QUARNEL_DECLARE_ENUM(TargetPlatform, QUARNEL_TARGET_PLATFORM_CASES)

// The name agent-authored test files and the validator know the platform by.
using AgentTargetPlatform = TargetPlatform;

// "iOS" / "android": the stored string and the identity.
constexpr std::string_view storedString(TargetPlatform platform) { return rawValue(platform); }

// "iOS" / "Android": the text the interface and the prompts show.
constexpr std::string_view displayName(TargetPlatform platform) {
  return platform == TargetPlatform::iOS ? "iOS" : "Android";
}

// Exactly one of the two stored strings, case-sensitively.
constexpr std::optional<TargetPlatform> targetPlatformFromStoredString(std::string_view text) {
  return fromRawValue<TargetPlatform>(text);
}

}  // namespace quarnel::core
