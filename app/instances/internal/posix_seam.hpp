// The two system calls whose permission failures the layer must handle: opening a lock or
// claim file (EACCES) and probing a process (EPERM for another user's process). Tests run as
// root, where neither failure can happen for real, so they replace the calls here.
#pragma once

#include <sys/types.h>

#include <functional>

namespace quarnel::instances::internal {

struct PosixSeam {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<int(pid_t pid, int signal)> kill;
};

int seamOpen(const char* path, int flags, mode_t mode);
int seamKill(pid_t pid, int signal);

// Installs replacements for its lifetime; an empty function keeps the real call.
class ScopedPosixSeam {
 public:
  explicit ScopedPosixSeam(PosixSeam replacement);
  ~ScopedPosixSeam();
  ScopedPosixSeam(const ScopedPosixSeam&) = delete;
  ScopedPosixSeam& operator=(const ScopedPosixSeam&) = delete;

 private:
  PosixSeam saved_;
};

}  // namespace quarnel::instances::internal
