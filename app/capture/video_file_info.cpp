#include "app/capture/video_file_info.hpp"

#include "app/platform/direct_stream/ffmpeg_library.hpp"

namespace quarnel::capture {

std::optional<VideoFileInfo> readVideoFileInfo(const std::filesystem::path& file) {
  const auto* lib = platform::direct_stream::loadFfmpeg();
  if (!lib) return std::nullopt;
  AVFormatContext* format = nullptr;
  if (lib->avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  struct Closer {
    const platform::direct_stream::FfmpegLibrary* lib;
    AVFormatContext*& format;
    ~Closer() { lib->avformat_close_input(&format); }
  } closer{lib, format};
  if (lib->avformat_find_stream_info(format, nullptr) < 0) return std::nullopt;
  const int index = lib->av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return std::nullopt;
  const AVStream* stream = format->streams[index];
  const AVCodecParameters* parameters = stream->codecpar;
  VideoFileInfo info;
  info.width = parameters->width;
  info.height = parameters->height;
  if (const AVCodecDescriptor* descriptor = lib->avcodec_descriptor_get(parameters->codec_id)) info.codecName = descriptor->name;
  if (const char* profile = lib->avcodec_profile_name(parameters->codec_id, parameters->profile)) info.profileName = profile;
  if (stream->duration != AV_NOPTS_VALUE)
    info.durationSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
  else if (format->duration != AV_NOPTS_VALUE)
    info.durationSeconds = static_cast<double>(format->duration) / AV_TIME_BASE;
  AVPacket* packet = lib->av_packet_alloc();
  while (packet && lib->av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) ++info.frameCount;
    lib->av_packet_unref(packet);
  }
  lib->av_packet_free(&packet);
  return info;
}

}  // namespace quarnel::capture
