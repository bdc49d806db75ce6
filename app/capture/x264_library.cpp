/*
 * Opens libx264 at run time and fills a table of function pointers, all or nothing: if one symbol
 * cannot be resolved, callers get a null pointer instead of a half-filled table. The outcome of
 * the first attempt, good or bad, is kept for the life of the process.
 */
#include "app/capture/x264_library.hpp"

#include <optional>
#include <string>

#include "base/log.hpp"
#include "base/program_module.hpp"

namespace quarnel::capture {
namespace {

// Two steps are needed: # does not expand its argument, so a single macro would yield the text
// "X264_BUILD" instead of its number, such as "164".
#define QUARNEL_X264_STRING2(x) #x
#define QUARNEL_X264_STRING(x) QUARNEL_X264_STRING2(x)

std::optional<X264Library> load(std::string& why) {
  // The soname carries the build: another build's parameter structure has another layout.
  static base::SystemLibrary x264("libx264.so." QUARNEL_X264_STRING(X264_BUILD));
  X264Library library;
  // The && chain stops at the first symbol that fails.
  const bool complete = x264.resolve(library.param_default_preset, "x264_param_default_preset") &&
                        x264.resolve(library.param_apply_profile, "x264_param_apply_profile") &&
                        x264.resolve(library.picture_init, "x264_picture_init") &&
                        x264.resolve(library.encoder_open, "x264_encoder_open_" QUARNEL_X264_STRING(X264_BUILD)) &&
                        x264.resolve(library.encoder_headers, "x264_encoder_headers") &&
                        x264.resolve(library.encoder_encode, "x264_encoder_encode") &&
                        x264.resolve(library.encoder_delayed_frames, "x264_encoder_delayed_frames") &&
                        x264.resolve(library.encoder_close, "x264_encoder_close");
  if (!complete) {
    why = x264.why();
    return std::nullopt;
  }
  return library;
}

}  // namespace

const X264Library* loadX264() {
  // A failure is remembered too, so a library installed later is not noticed until the program
  // restarts.
  static const std::optional<X264Library> library = [] {
    std::string why;
    auto loaded = load(why);
    if (!loaded) {
      base::log(base::LogLevel::error, base::LogTag::Capture,
                "X264Library", "Test runs cannot be recorded: " + why + ". Install the H.264 encoder library (the Debian package "
                "libx264-" QUARNEL_X264_STRING(X264_BUILD) "; scripts/setup-debian.sh installs it).");
    }
    return loaded;
  }();
  return library ? &*library : nullptr;
}

}  // namespace quarnel::capture
