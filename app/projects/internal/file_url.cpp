/*
 * Turns a folder path into a percent-encoded file URL and back. Writing goes through
 * standardizedPath first, so differently spelled paths to one folder, such as "/a/./b/" and
 * "/a/b", give the same URL. Reading is strict and returns nothing rather than a partly decoded
 * path.
 */
#include "app/projects/internal/file_url.hpp"
#include "base/percent_encoding.hpp"

namespace quarnel::projects::internal {
namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string standardizedPath(const fs::path& path) {
  // The normalising is purely textual: symbolic links stay unresolved, and a relative path depends
  // on the current directory.
  std::string text = fs::absolute(path).lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

std::string folderURLString(const fs::path& folder) {
  std::string url = "file://" + base::percentEncoded(standardizedPath(folder), "-._~/");
  // The root folder already ends in a slash and must not get a second one.
  if (!url.ends_with('/')) url += '/';
  return url;
}

std::optional<fs::path> pathFromFileURL(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  auto slash = url.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view host = url.substr(0, slash);
  if (!host.empty() && host != "localhost") return std::nullopt;
  url.remove_prefix(slash);
  std::string path;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (url[i] != '%') {
      path += url[i];
      continue;
    }
    // Both digits must exist: in "/a%2" the sign is at index 2 of 4 characters, and 2 + 2 >= 4
    // rejects it.
    if (i + 2 >= url.size()) return std::nullopt;
    int high = hexValue(url[i + 1]), low = hexValue(url[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "%20" this is 2 * 16 + 0 = 32, a space.
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return fs::path(path);
}

}  // namespace quarnel::projects::internal
