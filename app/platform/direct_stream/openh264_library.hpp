// OpenH264's decoder (libopenh264), loaded the first time a stream is decoded rather than when
// the program starts: nothing before the first streamed frame needs it.
#pragma once

#include <wels/codec_api.h>
#include <wels/codec_ver.h>

namespace quarnel::platform::direct_stream {

// Every OpenH264 function this program calls; the decoder's methods are reached through the
// object these create.
struct OpenH264Library {
  decltype(&::WelsCreateDecoder) WelsCreateDecoder = nullptr;
  decltype(&::WelsDestroyDecoder) WelsDestroyDecoder = nullptr;
  decltype(&::WelsGetCodecVersion) WelsGetCodecVersion = nullptr;
};

// The functions, the library loaded by the first call from any thread. Nothing when the
// library or one of its functions cannot be found; why, and the package to install, is logged
// once.
const OpenH264Library* loadOpenH264();

}  // namespace quarnel::platform::direct_stream
