/*
 * Opens the video call through an entry point looked up at run time in a separate shared module.
 * The outcome of that lookup, a function pointer or an error text, is kept for the life of the
 * process and shared by all callers.
 */
#include "app/platform/direct_stream/idb_video_call.hpp"

#include "app/platform/log_category.hpp"
#include "base/program_module.hpp"

namespace quarnel::platform::direct_stream {

namespace {

constexpr const char* kModuleFile = "libquarnel_idb_video_call.so";

using OpenFunction = decltype(&quarnelOpenIdbVideoCall);

struct LoadedModule {
  OpenFunction open = nullptr;
  std::string error;
};

LoadedModule loadModule() {
#ifdef QUARNEL_IDB_VIDEO_CALL_MODULE
  const std::string builtAt = QUARNEL_IDB_VIDEO_CALL_MODULE;
#else
  const std::string builtAt;
#endif
  const auto found = base::loadProgramModuleEntry(kModuleFile, builtAt, "quarnelOpenIdbVideoCall");
  LoadedModule loaded;
  if (found.entry) {
    loaded.open = reinterpret_cast<OpenFunction>(found.entry);
    return loaded;
  }
  loaded.error = std::string("the simulator's video stream needs ") + kModuleFile +
                 " beside the program, with gRPC's libraries (libgrpc++) installed" +
                 found.whyMissing();
  diagnose(DiagnosticLevel::error, LogCategory::DirectStream, "[IdbVideoCall] " + loaded.error);
  return loaded;
}

}  // namespace

std::shared_ptr<IdbVideoCall> openIdbVideoCall(const std::string& socketPath, IdbVideoCall::Handlers handlers,
                                               std::string& error) {
  // The initializer runs once, and concurrent first callers wait for it. A failed load is kept
  // too: later calls get the same text without another try.
  static const LoadedModule module = loadModule();
  if (!module.open) {
    error = module.error;
    return nullptr;
  }
  // The entry moves the handlers out of this function's own parameter, so they are spent
  // afterwards.
  return std::shared_ptr<IdbVideoCall>(module.open(socketPath.c_str(), &handlers));
}

}  // namespace quarnel::platform::direct_stream
