// The capture playback view's own words: its tabs, the frames' captions, the player's speed
// label and the notices while a video is prepared or missing.
#pragma once

#include <string_view>

namespace quarnel::capture {

struct PlaybackTexts {
  static constexpr std::string_view videoTab = "Video";
  static constexpr std::string_view framesTab = "Frames";
  static constexpr std::string_view timelineTab = "Timeline";
  static constexpr std::string_view viewFramesInstead = "View Frames Instead";
  static constexpr std::string_view preparingVideo = "Preparing video\u2026";
  // Before a frame's number in the gallery.
  static constexpr std::string_view framePrefix = "Frame ";
  // The gallery's list header and its zoom reset.
  static constexpr std::string_view framesHeader = "Frames";
  static constexpr std::string_view resetZoom = "Reset";
  static constexpr std::string_view speedLabel = "Speed:";
  // The header's mark of a session recorded with video.
  static constexpr std::string_view videoLabel = "Video";
};

}  // namespace quarnel::capture
