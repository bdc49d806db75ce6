// What a written video file holds, read back with libavformat: playback needs the duration of
// each file it joins, and checks of the recorder need size, codec profile and frame count.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::capture {

struct VideoFileInfo {
  int width = 0;
  int height = 0;
  std::string codecName;    // "h264"
  std::string profileName;  // "High"
  std::int64_t frameCount = 0;  // video packets in the file
  double durationSeconds = 0;
};

// Nothing when the file does not open as a video.
std::optional<VideoFileInfo> readVideoFileInfo(const std::filesystem::path& file);

}  // namespace quarnel::capture
