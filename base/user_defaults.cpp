/*
 * Keeps settings as the members of one JSON object in a file. Nothing is cached: each getter reads
 * and parses the file again, without a lock, and so sees what other processes have written. Each
 * setter goes through update, which holds a lock file while it reads, changes and atomically
 * replaces the object, so that concurrent setters keep one another's keys.
 */
#include "base/user_defaults.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <nlohmann/json.hpp>

#include "base/data_roots.hpp"
#include "base/files.hpp"
#include "base/json_text.hpp"

namespace quarnel::base {
namespace {

// A file that is missing, does not parse or holds something other than an object reads as an empty
// object, so callers can use object operations without checking.
nlohmann::json readObject(const std::filesystem::path& file) {
  auto text = readFile(file);
  if (!text) return nlohmann::json::object();
  auto json = tryParseJson(*text);
  if (!json || !json->is_object()) return nlohmann::json::object();
  return std::move(*json);
}

std::optional<nlohmann::json> readValue(const std::filesystem::path& file, std::string_view key) {
  auto object = readObject(file);
  auto found = object.find(std::string(key));
  // A stored null counts as absent, so contains() is false for it too.
  if (found == object.end() || found->is_null()) return std::nullopt;
  return *found;
}

// Holds an exclusive flock on "<file>.lock" for the lifetime of the object.
class WriteLock {
 public:
  explicit WriteLock(const std::filesystem::path& file) {
    auto lockPath = file;
    // The lock needs a file of its own: an atomic replace puts a new file under the settings'
    // name, and a lock on the old one would no longer keep out a writer that opens the new one.
    lockPath += ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw FileError("Could not open " + lockPath.string() + ": " + std::strerror(errno));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int error = errno;
      ::close(fd_);
      throw FileError("Could not lock " + lockPath.string() + ": " + std::strerror(error));
    }
  }
  // Closing the descriptor releases the lock. O_CLOEXEC keeps programs started meanwhile from
  // inheriting it and holding the lock on.
  ~WriteLock() { ::close(fd_); }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  int fd_ = -1;
};

void update(const std::filesystem::path& file, const std::function<void(nlohmann::json&)>& change) {
  // The lock file lies in this folder, so the folder has to exist before the lock is taken.
  if (!ensureDirectory(file.parent_path()))
    throw FileError("Could not create the folder " + file.parent_path().string());
  WriteLock lock(file);
  // Read only under the lock: if two writers both started from {"a":1}, one adding "b" and the
  // other "c", the later write would drop the earlier key.
  auto object = readObject(file);
  const auto before = object;
  change(object);
  // A change that changes nothing leaves the file as it is: every write is an atomic replace
  // with an fsync, and settings are often set to what they already hold (a gate's refresh, a
  // start clearing a key it never wrote).
  if (object == before) return;
  writeFileAtomically(file, writeJson(object, JsonStyle{.pretty = true}) + "\n");
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

UserDefaults UserDefaults::standard() {
  if (const char* file = std::getenv("QUARNEL_DEFAULTS_FILE"); file != nullptr && *file != '\0')
    return UserDefaults(file);
  std::filesystem::path config;
  // A relative path is ignored, as the XDG rules ask. With "/tmp/c" the file is
  // /tmp/c/Quarnel/defaults.json.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/')
    config = xdg;
  else
    config = userHomeDirectory() / ".config";
  return UserDefaults(config / "Quarnel" / "defaults.json");
}

bool UserDefaults::contains(std::string_view key) const { return readValue(file_, key).has_value(); }

std::optional<std::string> UserDefaults::string(std::string_view key) const {
  auto value = readValue(file_, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  auto value = readValue(file_, key);
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  // Integers serve as booleans: 0 is false, 5 and -1 are true. The number 1.0 and the text "true"
  // give nullopt.
  if (value->is_number_integer()) return value->get<long long>() != 0;
  return std::nullopt;
}

std::optional<long long> UserDefaults::integer(std::string_view key) const {
  auto value = readValue(file_, key);
  // A number stored as 3.0 is a float and gives nullopt here, while number() also accepts the
  // integer 3.
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<long long>();
}

std::optional<double> UserDefaults::number(std::string_view key) const {
  auto value = readValue(file_, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

void UserDefaults::setString(std::string_view key, std::string_view value) {
  update(file_, [&](nlohmann::json& object) { object[std::string(key)] = std::string(value); });
}

void UserDefaults::setBoolean(std::string_view key, bool value) {
  update(file_, [&](nlohmann::json& object) { object[std::string(key)] = value; });
}

void UserDefaults::setInteger(std::string_view key, long long value) {
  update(file_, [&](nlohmann::json& object) { object[std::string(key)] = value; });
}

void UserDefaults::setNumber(std::string_view key, double value) {
  update(file_, [&](nlohmann::json& object) { object[std::string(key)] = value; });
}

void UserDefaults::remove(std::string_view key) {
  // Erasing an absent key changes nothing, so update returns before the write.
  update(file_, [&](nlohmann::json& object) { object.erase(std::string(key)); });
}

}  // namespace quarnel::base
