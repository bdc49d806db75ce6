// How the local engines send a screenshot: no side longer than this, at this JPEG quality.
#pragma once

namespace quarnel::inference::internal {

inline constexpr int kImageMaxSide = 1568;
inline constexpr double kImageQuality = 0.8;

}  // namespace quarnel::inference::internal
