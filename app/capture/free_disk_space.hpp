// How much room the disk has for captures: the free space of the volume that holds the home
// folder, behind an interface so tests can make the disk run short.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace quarnel::capture {

using FreeDiskBytesProvider = std::function<std::int64_t()>;

inline constexpr std::int64_t kUnknownFreeSpace = std::numeric_limits<std::int64_t>::max();

// statvfs of $HOME (the root folder without one): blocks available to unprivileged users
// times the fragment size. A failed probe reads as unlimited space, so it never starts
// low-disk shedding.
std::int64_t freeDiskBytes();

}  // namespace quarnel::capture
