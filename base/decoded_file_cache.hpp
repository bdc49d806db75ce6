// What a reader decoded from files that writers replace by an atomic rename, kept so that the
// next read decodes only the files that changed. A file counts as changed when its size,
// modification time or file (device and inode: a rename brings a new one) differs, or when it
// appeared or went. One thread at a time; the owner locks when several read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

namespace quarnel::base {

struct FileSignature {
  bool exists = false;  // a regular file was there
  std::uintmax_t size = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::uintmax_t device = 0, inode = 0;
  bool operator==(const FileSignature&) const = default;

  // Follows a link; anything but a regular file is an absent one.
  static FileSignature of(const std::filesystem::path& file);
};

template <class Value>
class DecodedFileCache {
 public:
  using Decode = std::function<Value(const std::filesystem::path&)>;

  // The value of `file` as `signature` finds it: decoded again only when the signature differs
  // from the one it was last decoded under; an absent file gives an empty value. The file is
  // marked as seen for forgetUnseenBelow.
  const Value& get(const std::filesystem::path& file, const FileSignature& signature, const Decode& decode) {
    auto [at, added] = entries_.try_emplace(file.lexically_normal());
    Entry& entry = at->second;
    if (added || entry.signature != signature) {
      entry.signature = signature;
      entry.value = signature.exists ? decode(file) : Value{};
      if (signature.exists) ++decodedFiles_;
    }
    entry.seen = true;
    return entry.value;
  }
  const Value& get(const std::filesystem::path& file, const Decode& decode) {
    return get(file, FileSignature::of(file), decode);
  }

  // Forgets the files below `folder` that no get asked for since the last call, so what went
  // from disk goes from memory; the marks below `folder` are cleared.
  void forgetUnseenBelow(const std::filesystem::path& folder) {
    auto prefix = folder.lexically_normal();
    if (prefix.has_relative_path() && !prefix.has_filename()) prefix = prefix.parent_path();  // "a/b/" is "a/b"
    for (auto at = entries_.lower_bound(prefix); at != entries_.end();) {
      if (std::mismatch(prefix.begin(), prefix.end(), at->first.begin(), at->first.end()).first != prefix.end())
        break;  // past the folder in the map's order
      if (!at->second.seen) {
        at = entries_.erase(at);
      } else {
        at->second.seen = false;
        ++at;
      }
    }
  }

  void clear() { entries_.clear(); }

  // Files read and decoded since the cache was made.
  std::size_t decodedFiles() const { return decodedFiles_; }

 private:
  struct Entry {
    FileSignature signature;
    Value value{};
    bool seen = false;
  };
  std::map<std::filesystem::path, Entry> entries_;
  std::size_t decodedFiles_ = 0;
};

}  // namespace quarnel::base
