// What a written video file holds, read from its MPEG-4 index (the boxes the recorder's
// Mp4Writer writes, and any other H.264 MPEG-4 file laid out the same way): playback needs the
// duration of each file it joins, and checks of the recorder need size, codec profile and
// frame count. Only the index is read, never the pictures.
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
  std::int64_t frameCount = 0;  // video samples in the file
  double durationSeconds = 0;
};

// Nothing when the file is not an MPEG-4 file with an H.264 video track and a complete index.
std::optional<VideoFileInfo> readVideoFileInfo(const std::filesystem::path& file);

}  // namespace quarnel::capture
