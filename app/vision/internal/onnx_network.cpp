/*
 * Loads the detection module once per process and hands out its function table; a failed load is
 * kept with its message, so later calls throw the same error without another attempt.
 */
#include "app/vision/internal/onnx_network.hpp"

#include "app/vision/embedded_image_detection.hpp"
#include "base/log.hpp"
#include "base/program_module.hpp"

namespace quarnel::vision::internal {

namespace {

constexpr const char* kModuleFile = "libquarnel_onnx_network.so";

struct LoadedModule {
  const OnnxRuntime* runtime = nullptr;
  std::string error;
};

LoadedModule loadModule() {
#ifdef QUARNEL_ONNX_NETWORK_MODULE
  const std::string builtAt = QUARNEL_ONNX_NETWORK_MODULE;
#else
  const std::string builtAt;
#endif
  const auto found = base::loadProgramModuleEntry(kModuleFile, builtAt, "quarnelOnnxRuntime");
  LoadedModule loaded;
  if (found.entry) {
    // The cast takes its signature from the header's declaration, which is named only inside
    // decltype, so the program needs no link to the module.
    loaded.runtime = reinterpret_cast<decltype(&quarnelOnnxRuntime)>(found.entry)();
    return loaded;
  }
  loaded.error = std::string("Image detection needs ") + kModuleFile +
                 " beside the program, with OpenCV's DNN library installed (libopencv-dnn)" +
                 found.whyMissing() + ".";
  base::log(base::LogLevel::error, base::LogTag::EmbeddedImageDetection, "OnnxNetwork", loaded.error);
  return loaded;
}

}  // namespace

const OnnxRuntime& onnxRuntime() {
  // Callers that arrive while another thread is loading wait here for its result.
  static const LoadedModule module = loadModule();
  if (!module.runtime) throw EmbeddedImageDetectionError(module.error);
  return *module.runtime;
}

}  // namespace quarnel::vision::internal
