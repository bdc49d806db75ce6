// The program's own modules: shared objects built beside a program that hold the code of a
// heavy library (gRPC, the text-recognition engine), loaded the first time that code is needed
// instead of at every start. A module exports one C entry, resolved by name.
#pragma once

#include <string>

namespace quarnel::base {

struct ProgramModuleEntry {
  void* entry = nullptr;  // the resolved symbol; nothing when no candidate loaded
  std::string reasons;    // why each candidate found was refused, "; "-separated, each with its path

  // What to append to a message saying the module is needed: the refusals, or that none was found.
  std::string whyMissing() const { return reasons.empty() ? std::string("; none was found") : reasons; }
};

// Looks for `fileName` beside the running program first (where a packaged program keeps it),
// then at `builtAt` (where the build put it; may be empty), opens the first that loads and
// resolves `entry` in it. A module once opened stays loaded for the rest of the process: the
// objects and threads it makes may outlive any one caller.
ProgramModuleEntry loadProgramModuleEntry(const std::string& fileName, const std::string& builtAt, const char* entry);

// A library of the system's, opened by its soname the first time some code needs it and never
// closed (what it makes lives on other threads until exit). After the first failure `why` says
// what was missing: the loader's own message, or the function the library lacks.
class SystemLibrary {
 public:
  explicit SystemLibrary(const char* soname);

  bool loaded() const { return handle_ != nullptr; }
  // Sets `function` to the library's `name`; false, with `why` set, when it is not there.
  template <class Function>
  bool resolve(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(symbol(name));
    return function != nullptr;
  }
  const std::string& why() const { return why_; }

 private:
  void* symbol(const char* name);

  std::string soname_;
  void* handle_ = nullptr;
  std::string why_;
};

}  // namespace quarnel::base
