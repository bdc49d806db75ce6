#include "base/program_module.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace quarnel::base {

namespace {

std::vector<std::filesystem::path> moduleCandidates(const std::string& fileName, const std::string& builtAt) {
  std::vector<std::filesystem::path> candidates;
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) candidates.push_back(program.parent_path() / fileName);
  if (!builtAt.empty() && (candidates.empty() || candidates.front() != builtAt)) candidates.emplace_back(builtAt);
  return candidates;
}

}  // namespace

ProgramModuleEntry loadProgramModuleEntry(const std::string& fileName, const std::string& builtAt, const char* entry) {
  ProgramModuleEntry loaded;
  for (const auto& candidate : moduleCandidates(fileName, builtAt)) {
    std::error_code error;
    if (!std::filesystem::exists(candidate, error)) continue;
    // Its own symbols stay its own: a module's copy of a library's inline code never stands in
    // for the program's.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      loaded.reasons += "; " + candidate.string() + ": " + (why ? why : "not loadable");
      continue;
    }
    if (void* symbol = ::dlsym(handle, entry)) {
      loaded.entry = symbol;
      return loaded;
    }
    loaded.reasons += "; " + candidate.string() + " has no " + entry;
    ::dlclose(handle);
  }
  return loaded;
}

SystemLibrary::SystemLibrary(const char* soname) : soname_(soname) {
  handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* error = ::dlerror();
    why_ = error ? error : soname_ + " could not be loaded";
  }
}

void* SystemLibrary::symbol(const char* name) {
  if (!handle_) return nullptr;
  void* found = ::dlsym(handle_, name);
  if (!found && why_.empty()) why_ = soname_ + " has no function " + name;
  return found;
}

}  // namespace quarnel::base
