// FFmpeg's libraries (libavcodec, libavformat, libavutil, libswscale), loaded the first time
// video is decoded, encoded or read rather than when the program starts. Their chain of codec
// libraries is the largest part of loading the program (bench/ui_bench.cpp times the start),
// and nothing before the first decoded frame or the first recorded step needs it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace quarnel::platform::direct_stream {

// Every FFmpeg function this program calls.
#define QUARNEL_FFMPEG_FUNCTIONS(X)                                                                          \
  X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) \
  X(av_frame_unref) X(av_free) X(av_interleaved_write_frame) X(av_mallocz) X(av_new_packet) X(av_opt_set)   \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) X(av_read_frame)          \
  X(av_write_trailer) X(avcodec_alloc_context3) X(avcodec_descriptor_get) X(avcodec_find_decoder)            \
  X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context) \
  X(avcodec_profile_name) X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame)           \
  X(avcodec_send_packet) X(avformat_alloc_output_context2) X(avformat_close_input)                           \
  X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream) X(avformat_open_input)        \
  X(avformat_write_header) X(avio_closep) X(avio_open) X(sws_freeContext) X(sws_getCachedContext) X(sws_scale)

struct FfmpegLibrary {
#define QUARNEL_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
  QUARNEL_FFMPEG_FUNCTIONS(QUARNEL_FFMPEG_MEMBER)
#undef QUARNEL_FFMPEG_MEMBER
};

// The functions, the libraries loaded by the first call from any thread. Nothing when a
// library or one of its functions cannot be found; why is logged once.
const FfmpegLibrary* loadFfmpeg();

}  // namespace quarnel::platform::direct_stream
