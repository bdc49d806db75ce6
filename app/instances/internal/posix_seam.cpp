/*
 * Sends open and kill through replacements kept in one process-wide seam under a mutex, falling
 * back to the system call when none is set.
 */
#include "app/instances/internal/posix_seam.hpp"

#include <fcntl.h>
#include <signal.h>

#include <mutex>
#include <utility>

namespace quarnel::instances::internal {
namespace {

std::mutex& seamMutex() {
  static std::mutex mutex;
  return mutex;
}

PosixSeam& installed() {
  static PosixSeam seam;
  return seam;
}

}  // namespace

int seamOpen(const char* path, int flags, mode_t mode) {
  // Copied under the lock but called after it is released, so a replacement may itself use the
  // seam without deadlock.
  std::function<int(const char*, int, mode_t)> replacement;
  {
    std::lock_guard lock(seamMutex());
    replacement = installed().open;
  }
  return replacement ? replacement(path, flags, mode) : ::open(path, flags, mode);
}

int seamKill(pid_t pid, int signal) {
  std::function<int(pid_t, int)> replacement;
  {
    std::lock_guard lock(seamMutex());
    replacement = installed().kill;
  }
  return replacement ? replacement(pid, signal) : ::kill(pid, signal);
}

ScopedPosixSeam::ScopedPosixSeam(PosixSeam replacement) {
  std::lock_guard lock(seamMutex());
  // The whole seam is swapped, so nested scopes must end in reverse order.
  saved_ = std::exchange(installed(), std::move(replacement));
}

ScopedPosixSeam::~ScopedPosixSeam() {
  std::lock_guard lock(seamMutex());
  installed() = std::move(saved_);
}

}  // namespace quarnel::instances::internal
