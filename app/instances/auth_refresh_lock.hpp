// One token refresh at a time on this machine: the instance that refreshes holds an exclusive
// flock on "MultiInstance/auth-refresh.lock" below the base root for the whole refresh.
#pragma once

#include <filesystem>
#include <optional>

namespace quarnel::instances::AuthRefreshLock {

// The lock file below `baseRoot`.
std::filesystem::path lockFile(const std::filesystem::path& baseRoot);

// A descriptor holding the lock, tried every 25 ms for at most `timeoutSeconds` (none at all
// for zero or less); none on time-out or when the file cannot be opened. The holder unlocks and
// closes it; the operating system drops it when the process ends.
std::optional<int> acquire(double timeoutSeconds);
std::optional<int> acquire(double timeoutSeconds, const std::filesystem::path& baseRoot);

}  // namespace quarnel::instances::AuthRefreshLock
