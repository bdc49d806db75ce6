#include "app/instances/auth_refresh_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "app/instances/instance_roots.hpp"
#include "app/instances/internal/instances_log.hpp"
#include "app/instances/internal/posix_seam.hpp"

namespace fs = std::filesystem;

namespace quarnel::instances::AuthRefreshLock {

fs::path lockFile(const fs::path& baseRoot) { return baseRoot / "MultiInstance" / "auth-refresh.lock"; }

std::optional<int> acquire(double timeoutSeconds) { return acquire(timeoutSeconds, applicationSupportRoot()); }

std::optional<int> acquire(double timeoutSeconds, const fs::path& baseRoot) {
  fs::path path = lockFile(baseRoot);
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  int descriptor = internal::seamOpen(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    int failure = errno;
    internal::instancesLog(base::LogLevel::error, internal::InstancesLogTag::Auth,
                           "❌ [AuthRefreshLock] Failed to open lock file " + path.string() + ": errno=" + std::to_string(failure));
    return std::nullopt;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return descriptor;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ::close(descriptor);
  return std::nullopt;
}

}  // namespace quarnel::instances::AuthRefreshLock
