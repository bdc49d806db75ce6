// How much room the disk has for captures: the free space of the volume that holds them,
// behind an interface so tests can make the disk run short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>

namespace quarnel::capture {

using FreeDiskBytesProvider = std::function<std::int64_t()>;

inline constexpr std::int64_t kUnknownFreeSpace = std::numeric_limits<std::int64_t>::max();

// statvfs of $HOME (the root folder without one): blocks available to unprivileged users
// times the fragment size. A failed probe reads as unlimited space, so it never starts
// low-disk shedding.
std::int64_t freeDiskBytes();

// The same for the volume that holds `path` (its nearest existing parent when it does not
// exist yet): a project, and so its captures, may live on another disk than the home.
std::int64_t freeDiskBytes(const std::filesystem::path& path);

}  // namespace quarnel::capture
