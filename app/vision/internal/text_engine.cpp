#include "app/vision/internal/text_engine.hpp"

#include "app/vision/recognition.hpp"
#include "base/log.hpp"
#include "base/program_module.hpp"

namespace quarnel::vision::internal {

namespace {

constexpr const char* kModuleFile = "libquarnel_text_engine.so";

using OpenFunction = decltype(&quarnelOpenTextEngine);

struct LoadedModule {
  OpenFunction open = nullptr;
  std::string error;
};

LoadedModule loadModule() {
#ifdef QUARNEL_TEXT_ENGINE_MODULE
  const std::string builtAt = QUARNEL_TEXT_ENGINE_MODULE;
#else
  const std::string builtAt;
#endif
  const auto found = base::loadProgramModuleEntry(kModuleFile, builtAt, "quarnelOpenTextEngine");
  LoadedModule loaded;
  if (found.entry) {
    loaded.open = reinterpret_cast<OpenFunction>(found.entry);
    return loaded;
  }
  loaded.error = std::string("Text recognition needs ") + kModuleFile +
                 " beside the program, with Tesseract's library installed (libtesseract5)" +
                 found.whyMissing() + ".";
  return loaded;
}

}  // namespace

std::unique_ptr<TextEngine> openTextEngine() {
  static const LoadedModule module = [] {
    LoadedModule loaded = loadModule();
    if (!loaded.open) base::log(base::LogLevel::error, base::LogTag::OCR, loaded.error);  // once, not at every read
    return loaded;
  }();
  if (!module.open) throw VisionError("TextRecognitionError", module.error);
  std::string error;
  std::unique_ptr<TextEngine> engine(module.open(&error));
  if (!engine) throw VisionError("TextRecognitionError", error);
  return engine;
}

}  // namespace quarnel::vision::internal
