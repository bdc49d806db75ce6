/*
 * Opens a shared library and finds functions in it by name; either failure aborts, so callers
 * never get null.
 */
#include "base/on_first_use.hpp"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quarnel::base {

void* openOnFirstUse(const char* file, const char* purpose, const char* install, LogTag tag) {
  // RTLD_NOW makes unresolved function symbols fail here, not in a later call.
  void* opened = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!opened) {
    // Read once, since dlerror clears its message; null cannot be appended to a string.
    const char* why = ::dlerror();
    const std::string message = std::string("Quarnel could not load ") + file + " (" + (why ? why : "not found") + "), which " +
                                purpose + "; install " + install + ".";
    log(LogLevel::error, tag, "LibraryLoader", message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  return opened;
}

void* resolveOnFirstUse(void* handle, const char* file, const char* name, const char* build) {
  // Also searches the libraries this one depends on.
  void* found = ::dlsym(handle, name);
  if (!found) {
    std::fprintf(stderr, "Quarnel: %s has no %s; install %s this build was made with.\n", file, name, build);
    std::abort();
  }
  return found;
}

}  // namespace quarnel::base
