// A library of the installation that the program opens the first time one of its functions is
// called instead of having the loader map and bind it before main (bench/README.md: each costs
// the window's first frame its page faults). The functions the program calls are defined with
// the library header's own declaration (a signature that drifted from it does not compile) and
// forward to the library's, resolved once:
//
//   void* resolve(const char* name) {
//     static void* const handle = base::openOnFirstUse(kLibrary, "does X", "Y (package)", tag);
//     return base::resolveOnFirstUse(handle, kLibrary, name, "the Y");
//   }
//   QUARNEL_ON_FIRST_USE(resolve, int, some_function, (int a), (a))
//
// A library that does not load, or lacks a function, stops the program with what to install,
// where the loader would have refused to start it.
#pragma once

#include "base/log.hpp"

namespace quarnel::base {

// Opens `file`; failing that, logs and prints that the program could not load it, which
// `purpose`, and that `install` should be installed, then aborts.
void* openOnFirstUse(const char* file, const char* purpose, const char* install, LogTag tag);

// `name` in the opened library; failing that, prints that `build` this build was made with
// should be installed, then aborts.
void* resolveOnFirstUse(void* handle, const char* file, const char* name, const char* build);

}  // namespace quarnel::base

#define QUARNEL_ON_FIRST_USE(resolve, result, name, parameters, arguments)   \
  extern "C" result name parameters {                                        \
    static const auto real = reinterpret_cast<decltype(&::name)>(resolve(#name)); \
    return real arguments;                                                   \
  }
