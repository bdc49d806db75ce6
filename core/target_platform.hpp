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

// The platform whose devices this machine can drive: a project that never chose one opens on
// it. iOS needs Xcode, which exists only on macOS; everywhere else that is Android.
#ifdef __APPLE__
inline constexpr TargetPlatform kPlatformThatRunsHere = TargetPlatform::iOS;
#else
inline constexpr TargetPlatform kPlatformThatRunsHere = TargetPlatform::android;
#endif

// Exactly one of the two stored strings, case-sensitively.
constexpr std::optional<TargetPlatform> targetPlatformFromStoredString(std::string_view text) {
  return fromRawValue<TargetPlatform>(text);
}

}  // namespace quarnel::core
