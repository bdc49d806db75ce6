/*
 * Opens four FFmpeg libraries at run time and fills a table of function pointers from them.
 * Loading is all or nothing: a missing library or function fails the whole load, so callers
 * holding the table need not check its members. The first call does the work, and later calls get
 * the same outcome.
 */
#include "app/platform/direct_stream/ffmpeg_library.hpp"

#include <dlfcn.h>

#include <array>
#include <optional>
#include <string>

#include "base/log.hpp"

namespace quarnel::platform::direct_stream {
namespace {

// The sonames of the versions the headers describe: a library of another major version has
// other structure layouts, so it is not taken in their place.
std::array<std::string, 4> sonames() {
  // The library the other three depend on comes first.
  return {"libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
          "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR),
          "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
          "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)};
}

std::optional<FfmpegLibrary> load(std::string& why) {
  std::array<void*, 4> handles{};
  const auto names = sonames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Never unloaded: decoders and encoders on other threads keep using them until exit.
    handles[i] = ::dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* error = ::dlerror();
      why = error ? error : names[i] + " could not be loaded";
      return std::nullopt;
    }
  }
  // The function list does not say which library a name belongs to, so the handles are tried in
  // turn.
  const auto find = [&handles](const char* name) -> void* {
    for (void* handle : handles) {
      if (void* symbol = ::dlsym(handle, name)) return symbol;
    }
    return nullptr;
  };
  FfmpegLibrary library;
// Each name serves both as the member to fill, whose type drives the cast, and as the string to
// look up. The return inside leaves load itself.
#define QUARNEL_FFMPEG_RESOLVE(name)                                     \
  library.name = reinterpret_cast<decltype(library.name)>(find(#name)); \
  if (!library.name) {                                                   \
    why = "the FFmpeg libraries have no function " #name;              \
    return std::nullopt;                                                 \
  }
  QUARNEL_FFMPEG_FUNCTIONS(QUARNEL_FFMPEG_RESOLVE)
#undef QUARNEL_FFMPEG_RESOLVE
  return library;
}

}  // namespace

const FfmpegLibrary* loadFfmpeg() {
  // A local static is initialised once even when threads call at the same time; the others wait. A
  // failure is kept as well, so it is not retried until the program restarts.
  static const std::optional<FfmpegLibrary> library = [] {
    std::string why;
    auto loaded = load(why);
    if (!loaded) {
      base::log(base::LogLevel::error, base::LogTag::DirectStream,
                "Video cannot be decoded or recorded: " + why + ". Install FFmpeg's libraries (libavcodec, "
                "libavformat, libavutil, libswscale; scripts/setup-debian.sh installs them).");
    }
    return loaded;
  }();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::platform::direct_stream
