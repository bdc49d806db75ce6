#include "app/platform/direct_stream/idb_video_call.hpp"

#include <dlfcn.h>

#include <filesystem>

#include "app/platform/log_category.hpp"

namespace quarnel::platform::direct_stream {

namespace {

constexpr const char* kModuleFile = "libquarnel_idb_video_call.so";

using OpenFunction = decltype(&quarnelOpenIdbVideoCall);

struct LoadedModule {
  OpenFunction open = nullptr;
  std::string error;
};

// Beside the running program first (where a packaged program keeps it), then where the build
// put it.
std::vector<std::filesystem::path> moduleCandidates() {
  std::vector<std::filesystem::path> candidates;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) candidates.push_back(program.parent_path() / kModuleFile);
#ifdef QUARNEL_IDB_VIDEO_CALL_MODULE
  candidates.emplace_back(QUARNEL_IDB_VIDEO_CALL_MODULE);
#endif
  return candidates;
}

// The module stays loaded for the rest of the process: calls and their threads may outlive
// any one user.
LoadedModule loadModule() {
  LoadedModule loaded;
  std::string reasons;
  for (const auto& candidate : moduleCandidates()) {
    if (!std::filesystem::exists(candidate)) continue;
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      reasons += "; " + candidate.string() + ": " + (why ? why : "not loadable");
      continue;
    }
    if (auto* open = reinterpret_cast<OpenFunction>(::dlsym(handle, "quarnelOpenIdbVideoCall"))) {
      loaded.open = open;
      return loaded;
    }
    reasons += "; " + candidate.string() + " has no quarnelOpenIdbVideoCall";
  }
  loaded.error = std::string("the simulator's video stream needs ") + kModuleFile +
                 " beside the program, with gRPC's libraries (libgrpc++) installed" +
                 (reasons.empty() ? std::string("; none was found") : reasons);
  diagnose(DiagnosticLevel::error, LogCategory::DirectStream, "[IdbVideoCall] " + loaded.error);
  return loaded;
}

}  // namespace

std::shared_ptr<IdbVideoCall> openIdbVideoCall(const std::string& socketPath, IdbVideoCall::Handlers handlers,
                                               std::string& error) {
  static const LoadedModule module = loadModule();
  if (!module.open) {
    error = module.error;
    return nullptr;
  }
  return std::shared_ptr<IdbVideoCall>(module.open(socketPath.c_str(), &handlers));
}

}  // namespace quarnel::platform::direct_stream
