// Folder paths as the absolute "file://" URLs that project records store, and back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::projects::internal {

// "file:///Users/me/Projects/Shop%20App/": the path made absolute and lexically normal,
// every byte outside the unreserved set and "/" percent-encoded, with a trailing slash.
std::string folderURLString(const std::filesystem::path& folder);

// The path of a "file://" URL (percent escapes decoded, trailing slash dropped); nothing for
// any other scheme, a host other than empty or "localhost", or a broken escape.
std::optional<std::filesystem::path> pathFromFileURL(std::string_view url);

// "." and ".." resolved, no trailing slash (the form the bus uses as a project id).
std::string standardizedPath(const std::filesystem::path& path);

}  // namespace quarnel::projects::internal
