// libx264, loaded with the first recording rather than when the program starts: nothing before
// the first recorded frame needs the encoder, and a program that never records never maps it.
#pragma once

#include <cstdint>

extern "C" {
#include <x264.h>
}

namespace quarnel::capture {

// The functions the recorder calls. x264_encoder_open is exported under its build number
// (x264_encoder_open_164), so only a library of the build the header describes is taken.
struct X264Library {
  decltype(&::x264_param_default_preset) param_default_preset = nullptr;
  decltype(&::x264_param_apply_profile) param_apply_profile = nullptr;
  decltype(&::x264_picture_init) picture_init = nullptr;
  decltype(&::x264_encoder_open) encoder_open = nullptr;
  decltype(&::x264_encoder_headers) encoder_headers = nullptr;
  decltype(&::x264_encoder_encode) encoder_encode = nullptr;
  decltype(&::x264_encoder_delayed_frames) encoder_delayed_frames = nullptr;
  decltype(&::x264_encoder_close) encoder_close = nullptr;
};

// Loaded by the first call from any thread and never unloaded. Nothing when the library or one
// of its functions is missing; why, and what to install, is logged once.
const X264Library* loadX264();

}  // namespace quarnel::capture
