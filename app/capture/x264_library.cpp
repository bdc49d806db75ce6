#include "app/capture/x264_library.hpp"

#include <dlfcn.h>

#include <optional>
#include <type_traits>
#include <string>

#include "base/log.hpp"

namespace quarnel::capture {
namespace {

#define QUARNEL_X264_STRING2(x) #x
#define QUARNEL_X264_STRING(x) QUARNEL_X264_STRING2(x)

std::optional<X264Library> load(std::string& why) {
  // The soname carries the build: another build's parameter structure has another layout.
  const char* soname = "libx264.so." QUARNEL_X264_STRING(X264_BUILD);
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();
    why = error ? error : std::string(soname) + " could not be loaded";
    return std::nullopt;
  }
  X264Library library;
  bool complete = true;
  const auto resolve = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(handle, name));
    if (!slot && complete) {
      complete = false;
      why = std::string(soname) + " has no function " + name;
    }
  };
  resolve(library.param_default_preset, "x264_param_default_preset");
  resolve(library.param_apply_profile, "x264_param_apply_profile");
  resolve(library.picture_init, "x264_picture_init");
  resolve(library.encoder_open, "x264_encoder_open_" QUARNEL_X264_STRING(X264_BUILD));
  resolve(library.encoder_headers, "x264_encoder_headers");
  resolve(library.encoder_encode, "x264_encoder_encode");
  resolve(library.encoder_delayed_frames, "x264_encoder_delayed_frames");
  resolve(library.encoder_close, "x264_encoder_close");
  if (!complete) return std::nullopt;
  return library;
}

}  // namespace

const X264Library* loadX264() {
  static const std::optional<X264Library> library = [] {
    std::string why;
    auto loaded = load(why);
    if (!loaded) {
      base::log(base::LogLevel::error, base::LogTag::Capture,
                "Test runs cannot be recorded: " + why + ". Install the H.264 encoder library (the Debian package "
                "libx264-" QUARNEL_X264_STRING(X264_BUILD) "; scripts/setup-debian.sh installs it).");
    }
    return loaded;
  }();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::capture
