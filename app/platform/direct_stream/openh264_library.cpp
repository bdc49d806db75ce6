#include "app/platform/direct_stream/openh264_library.hpp"

#include <optional>
#include <string>

#include "base/log.hpp"
#include "base/program_module.hpp"

namespace quarnel::platform::direct_stream {
namespace {

// The soname whose structure layouts the headers describe (OpenH264 2.x keeps them within one
// soname); another is not taken in its place.
constexpr const char* openH264Soname = "libopenh264.so.7";
constexpr unsigned openH264HeaderMajor = OPENH264_MAJOR;

std::optional<OpenH264Library> openOpenH264(std::string& why) {
  // Never unloaded: decoders on other threads keep using it until exit.
  static base::SystemLibrary openH264(openH264Soname);
  OpenH264Library library;
  if (!openH264.resolve(library.WelsCreateDecoder, "WelsCreateDecoder") ||
      !openH264.resolve(library.WelsDestroyDecoder, "WelsDestroyDecoder") ||
      !openH264.resolve(library.WelsGetCodecVersion, "WelsGetCodecVersion")) {
    why = openH264.why();
    return std::nullopt;
  }
  const OpenH264Version version = library.WelsGetCodecVersion();
  if (version.uMajor != openH264HeaderMajor) {
    why = std::string(openH264Soname) + " is OpenH264 " + std::to_string(version.uMajor) + "." +
          std::to_string(version.uMinor) + ", not the " + std::to_string(openH264HeaderMajor) + ".x it was built for";
    return std::nullopt;
  }
  return library;
}

}  // namespace

const OpenH264Library* loadOpenH264() {
  static const std::optional<OpenH264Library> library = [] {
    std::string why;
    auto loaded = openOpenH264(why);
    if (!loaded) {
      base::log(base::LogLevel::error, base::LogTag::DirectStream,
                "OpenH264Library", "H.264 video cannot be decoded: " + why +
                    ". Install OpenH264 (Debian's package libopenh264-7; scripts/setup-debian.sh installs it).");
    }
    return loaded;
  }();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::platform::direct_stream
